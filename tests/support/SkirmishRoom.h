#pragma once
// The map the room tests play on: the demo's four-player "Skirmish" of the "multi" set.
#include "net/MapDescription.h"

namespace testsupport {

inline void DescribeSkirmishMap() {
  MapDescription& map = theMapDescription();
  map.Clear();
  map.mapName = "Skirmish";
  map.setName = "multi";
  map.playerCount = 4;
  map.islandNames = {"North cape", "South", "East bay", "West hill", "", "", "", ""};
}

}  // namespace testsupport
