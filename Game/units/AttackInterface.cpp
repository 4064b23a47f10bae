#include "units/AttackInterface.h"

#include "scenario/UnitTemplate.h"
#include "services/NumberUtils.h"
#include "services/Vec3.h"

// STUB: the units subsystem's attack interface replaces this.
int AttackInterface::GetPlacementStep(const UnitTemplate* t) {
  if (!t) return 0;
  if (t->move_type == 0) return 6;
  if (t->move_type == 5 || t->move_type == 6) return 9;
  return 3;
}

// STUB: "Entity attributes and experience, orders and click actions, headings and exits, destruction and scrap, weapon effects and explosions"
// replaces this with the exit mask search; until then every snapped point is free, facing 0.
bool AttackInterface::FindExitDirection(Vec3* point, float, const UnitTemplate* t, Vec3* place, int* direction,
                                        int* bits) {
  const int step = GetPlacementStep(t);
  if (!point || step <= 0) return false;
  point->x = float(step * TruncToInt(point->x / float(step)));
  point->z = float(step * TruncToInt(point->z / float(step)));
  if (place) *place = *point;
  if (direction) *direction = 0;
  if (bits) *bits = 0xF;
  return true;
}
