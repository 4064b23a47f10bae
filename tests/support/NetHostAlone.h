#pragma once
// The game server as the host of a network session without clients, its messages recorded; at the
// end the server is put back as a program without a network game has it, whatever the test left.
#include <cstdio>
#include <vector>

#include "net/CNetDriver.h"
#include "net/GameServer.h"

namespace testsupport {

struct NetHostAlone {
  CNetDriver::Roster roster;
  std::vector<GameServer::NetMessage> sent;

  NetHostAlone() {
    roster.ownId = roster.serverId = 0;
    roster.connected[0] = true;
    GameServer& s = theGameServer();
    s.roster = &roster;
    s.recordMessages = &sent;
  }
  NetHostAlone(const NetHostAlone&) = delete;
  NetHostAlone& operator=(const NetHostAlone&) = delete;
  ~NetHostAlone() {
    GameServer& s = theGameServer();
    if (s.NetworkGameActive) s.EndSession();
    s.NetworkGameActive = 0;
    s.roster = nullptr;
    s.recordMessages = nullptr;
    s.SetServer(false);
    for (int& id : s.computerPlayers) id = -1;
    for (GameServer::SessionPlayer& p : s.sessionPlayers) p = GameServer::SessionPlayer();
    s.scenarioName[0] = s.missionName[0] = 0;
    s.syncExpected = 0;
  }
};

// The room's start of the skirmish on the host: game id 0 alone, computer players 1 and 3 in
// alliance 1, place 2 "Not used".
inline void HostSkirmishWithComputers(GameServer& server) {
  server.SetServer(true);
  server.NetworkGameActive = 1;
  for (int& id : server.computerPlayers) id = -1;
  server.computerPlayers[0] = 1;
  server.computerPlayers[1] = 3;
  for (GameServer::SessionPlayer& p : server.sessionPlayers) p = GameServer::SessionPlayer();
  for (int p : {0, 1, 3}) server.sessionPlayers[p] = {static_cast<uint8_t>(p & 1), 1, 0};
  std::snprintf(server.scenarioName, sizeof server.scenarioName, "multi");
  std::snprintf(server.missionName, sizeof server.missionName, "skirmish");
  server.syncExpected = 1;
}

}  // namespace testsupport
