#pragma once
// STUB: the buildings subsystem's tube centre class replaces this query, on its own connection
// word; until then the word is the one BuildingBase::SetConnections keeps.
#include <cstdint>

class Entity;

constexpr int kTypeTubeCenterId = 72;

class BTubeCenter {
 public:
  // A tube centre blocks movement when bit 30 or 31 of its connection word is set; false for
  // anything that is not a tube centre building.
  static bool IsSolid(const Entity* e);
};
