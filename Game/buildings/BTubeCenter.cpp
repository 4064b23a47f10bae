#include "buildings/BTubeCenter.h"

#include "buildings/BuildingBase.h"

bool BTubeCenter::IsSolid(const Entity* e) {
  const auto* b = dynamic_cast<const BuildingBase*>(e);
  return b && b->TypeId() == kTypeTubeCenterId && (b->tube_connections & 0xC0000000u) != 0;
}
