#include "buildings/EconomyNets.h"

// STUB: the energy net's link search replaces this distance test.
bool EnergyNet::IsInLinkRange(int x, int z) const {
  for (const Node& n : nodes) {
    long dx = x - n.x, dz = z - n.z;
    if (dx * dx + dz * dz <= long(linkRange) * linkRange) return true;
  }
  return false;
}

// STUB: the tube net's building-area test replaces this fixed share.
float TubesNet::GetLineFreeShare(const TubeSegment&) const { return free_share; }

EnergyNet& theLocalEnergyNet() {
  static EnergyNet n;
  return n;
}

TubesNet& theLocalTubePlan() {
  static TubesNet t;
  return t;
}
