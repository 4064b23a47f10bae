#pragma once
// Unit tests that need a supplier nearby: the player's energy net holding the given entities as
// connected nodes at their game positions, the first as its root, without a scan.
#include <vector>

class Entity;

namespace testsupport {

// An empty list empties the player's net (it must be called while its entities still live).
void SetSupplyNet(int player, const std::vector<Entity*>& suppliers);

}  // namespace testsupport
