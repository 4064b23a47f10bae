#pragma once
// The per-player command state of the tactical AI: what each computer player's units are doing.
#include <cstdint>

class TAICommandState {
 public:
  enum Kind { COMMAND_NOTHINK = 0, COMMAND_START_ATTACK = 1, WORK_ACTION = 3, COMMAND_START_MOVE = 4, COMMAND_RUN_MOVE = 5 };
  // Human players are left alone.
  static void Set(int player, int kind, uint32_t value);
};
