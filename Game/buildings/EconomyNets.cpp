#include "buildings/EconomyNets.h"

#include <cstdint>

#include "objects/Entity.h"

// STUB: the energy net's link search replaces this distance test.
bool EnergyNet::IsInLinkRange(int x, int z) const {
  for (const Node& n : nodes) {
    long dx = x - n.x, dz = z - n.z;
    if (dx * dx + dz * dz <= long(linkRange) * linkRange) return true;
  }
  return false;
}

// STUB: the energy net's walk over its root and connected energy nodes replaces this.
bool EnergyNet::IsInSupplyRange(int x, int z, int range) const {
  const int64_t r = range < 0 ? linkRange : range;
  for (const Entity* e : suppliers) {
    if (!e) continue;
    const int64_t dx = int64_t{x} - e->props.x, dz = int64_t{z} - e->props.y;
    if (dx * dx + dz * dz <= r * r) return true;
  }
  return false;
}

// STUB: the energy net's walk over its root and connected energy nodes replaces this.
Entity* EnergyNet::FindNearestSupplier(int x, int z, int range, int64_t maxDistSq) const {
  const int64_t r = range < 0 ? linkRange : range;
  Entity* best = nullptr;
  int64_t bestSq = 0;
  for (Entity* e : suppliers) {
    if (!e) continue;
    const int64_t dx = int64_t{x} - e->props.x, dz = int64_t{z} - e->props.y;
    const int64_t sq = dx * dx + dz * dz;
    if (sq > r * r || (maxDistSq >= 0 && sq > maxDistSq)) continue;
    if (!best || sq < bestSq) best = e, bestSq = sq;
  }
  return best;
}

EnergyNet& theLocalEnergyNet() {
  static EnergyNet n;
  return n;
}
