#pragma once
// STUB: the local player's energy net of the buildings subsystem, reduced to what the placement
// preview reads.
#include <cstdint>
#include <vector>

class Entity;

class EnergyNet {
 public:
  // Whether (x, z) lies within the default link range of a node of the net.
  bool IsInLinkRange(int x, int z) const;
  // Stand-in: points within linkRange world units of a node are in range.
  struct Node { int x, z; };
  std::vector<Node> nodes;
  int linkRange = 200;
  // Whether (x, z) lies within range (the link range when negative) of a supplier of the net.
  bool IsInSupplyRange(int x, int z, int range) const;
  // The nearest supplier within range (the link range when negative) of (x, z) and, unless
  // maxDistSq is negative, at most that squared distance away; null when none.
  Entity* FindNearestSupplier(int x, int z, int range, int64_t maxDistSq = -1) const;
  // STUB: the net's headquarters and energy-node buildings; the energy net's own node list
  // replaces these.
  std::vector<Entity*> suppliers;
};

// STUB: the player record's economy controller owns it; until then one for the local player.
EnergyNet& theLocalEnergyNet();
