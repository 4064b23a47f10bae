#pragma once
// Per player, the kind of command that the player's AI last gave and a value for it; the units'
// real-time steps read it to know whether an action they started still runs. One global table.
#include <cstdint>

class TAICommandState {
 public:
  // Kinds, with the trace texts of the unit step.
  enum : int32_t {
    COMMAND_NOTHINK = 0,       // " -> command_nothink"
    COMMAND_START_ATTACK = 1,  // " -> command_start_attack"
    COMMAND_NONE_2 = 2,        // no text
    WORK_ACTION = 3,           // " -> work_action"
    COMMAND_START_MOVE = 4,    // " -> command_start_move"
    COMMAND_RUN_MOVE = 5       // " -> command_run_move"
  };
  static constexpr int kPlayers = 13;

  virtual ~TAICommandState() = default;

  // A human player's entry is never set; players outside 0..12 change nothing.
  static void Set(int player, int32_t kind, int32_t value);
  static void SetCommand(int player, int32_t kind);
  // Whatever the player's control type.
  static void Clear(int player);
  static int32_t GetCommand(int player);
  static int32_t GetValue(int player);

  int32_t command[kPlayers] = {};
  int32_t value[kPlayers] = {};
};

TAICommandState& theTAICommandState();
