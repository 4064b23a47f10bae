#pragma once
// STUB: the building base class, reduced to the values the core reads and writes; the buildings
// subsystem replaces it.
#include <cstdint>

#include "objects/Entity.h"

class BuildingBase : public Entity {
 public:
  bool IsBuilding() const override { return true; }
  int state = 0;         // building state; 4 while it works
  uint8_t busy = 0;      // academy: something is being trained
};
