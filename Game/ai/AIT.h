#pragma once
// STUB: the tactical AI of a computer player, reduced to the turn start and close the core calls
// and the ready flag; the computer player AI replaces it.
#include <cstdint>

class AIT {
 public:
  AIT() = default;
  void StartTurn();
  void CloseTurn();
  uint8_t ready = 0;  // the AI has finished computing its turn start
};
