#include "buildings/EconomyNets.h"

#include <cstdint>

#include "objects/Entity.h"

// STUB: the tube net's building-area test replaces this fixed share.
float TubesNet::GetLineFreeShare(const TubeSegment&) const { return free_share; }

TubesNet& theLocalTubePlan() {
  static TubesNet t;
  return t;
}

void TubesNet::RegisterTubeEntity(Entity* e, uint16_t connection, int netCode) {
  if (e) tube_entities.push_back({e, connection, netCode});
}
