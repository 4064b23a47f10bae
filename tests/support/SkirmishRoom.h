#pragma once
// The map the room tests play on: the demo's four-player "Skirmish" of the "multi" set, named by
// the session as the create page names it, with its mission's files from the demo archive (a room
// starts no game whose mission is missing).
#include <cstdio>

#include "net/GameServer.h"
#include "net/MapDescription.h"
#include "services/FileLibrary.h"
#include "support/DemoDevice.h"

namespace testsupport {

inline void DescribeSkirmishMap() {
  MapDescription& map = theMapDescription();
  map.Clear();
  map.mapName = "Skirmish";
  map.setName = "multi";
  map.playerCount = 4;
  map.islandNames = {"North cape", "South", "East bay", "West hill", "", "", "", ""};
  GameServer& server = theGameServer();
  std::snprintf(server.scenarioName, sizeof server.scenarioName, "%s", "multi");
  std::snprintf(server.missionName, sizeof server.missionName, "%s", "Skirmish");
  if (!theFileLibrary().FileExists("data\\scenarios\\multi\\skirmish\\res")) MountDemoArchive();
}

}  // namespace testsupport
