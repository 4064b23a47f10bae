#pragma once
// STUB: the attack interface of the units subsystem, reduced to the placement step the move
// marker reads.
struct UnitTemplate;

class AttackInterface {
 public:
  // The placement grid step by movement type: air 6, ships 9, others 3.
  static int GetPlacementStep(const UnitTemplate* t);
};
