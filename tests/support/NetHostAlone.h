#pragma once
// The game server as the host of a network session without clients, its messages recorded; at the
// end the server is put back as a program without a network game has it, whatever the test left.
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

}  // namespace testsupport
