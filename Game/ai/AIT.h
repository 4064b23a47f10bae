#pragma once
// STUB: the tactical AI of a computer player, reduced to the turn start and close the core calls
// and the ready flag; the computer player AI replaces it.
#include <cstdint>

struct GridCell;

class AIT {
 public:
  AIT() = default;
  void StartTurn();
  void CloseTurn();
  // Recomputes the clear and total square counts of a cell after a terrain change.
  void UpdateCellTerrainInfo(GridCell* cell);
  bool running = false;  // the alliance has the turn: the real-time step may run
};
