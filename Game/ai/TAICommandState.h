#pragma once
// STUB: the per-player command state of the tactical AI, reduced to its table of kind and value;
// the computer player AI replaces it with the state its group machine reads.
#include <cstdint>

class TAICommandState {
 public:
  // Kinds.
  enum : int {
    COMMAND_NOTHINK = 0, COMMAND_START_ATTACK = 1, WORK_ACTION = 3, COMMAND_START_MOVE = 4, COMMAND_RUN_MOVE = 5
  };
  static constexpr int kPlayers = 13;
  struct Entry {
    int kind = COMMAND_NOTHINK;
    uint32_t value = 0;
  };
  // Human players' entries are left alone; players outside 0..12 change nothing.
  static void Set(int player, int kind, uint32_t value);
  static void SetCommand(int player, int kind);
  static void Clear(int player);
  static int GetCommand(int player);
  static Entry Get(int player);
};
