#pragma once
// The tube centre: a junction of the tubes net.
// STUB: its own models, connection word and direction bits, save line and idle animation come
// with "The building classes at work"; until then the connection word is the one
// BuildingBase::SetConnections keeps.
#include <cstdint>

#include "buildings/BuildingBase.h"

constexpr int kTypeTubeCenterId = 72;

class BTubeCenter : public BuildingBase {
 public:
  BTubeCenter() { flags |= kBuildingNoTubeConnect; }
  bool CanTurnOnOff() override { return false; }
  // A tube centre blocks movement when bit 30 or 31 of its connection word is set; false for
  // anything that is not a tube centre building.
  static bool IsSolid(const Entity* e);
};
