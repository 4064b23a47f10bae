#include "units/AttackInterface.h"

#include "scenario/UnitTemplate.h"

// STUB: the units subsystem's attack interface replaces this.
int AttackInterface::GetPlacementStep(const UnitTemplate* t) {
  if (!t) return 0;
  if (t->move_type == 0) return 6;
  if (t->move_type == 5 || t->move_type == 6) return 9;
  return 3;
}
