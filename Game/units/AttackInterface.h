#pragma once
// STUB: the attack interface of the units subsystem, reduced to the placement step the move
// marker reads.
struct UnitTemplate;
struct Vec3;

class AttackInterface {
 public:
  // The placement grid step by movement type: air 6, ships 9, others 3.
  static int GetPlacementStep(const UnitTemplate* t);
  // A free place near point (x, height, y; snapped to the placement step) where a unit of the
  // template can stand, with its exit direction and exit bits; false when there is none.
  static bool FindExitDirection(Vec3* point, float height, const UnitTemplate* t, Vec3* place, int* direction,
                                int* bits);
};
