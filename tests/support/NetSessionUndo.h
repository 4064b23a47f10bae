#pragma once
// Puts the game server back as a program without a network game has it, whatever a test that
// played one as host left in it.
#include "net/GameServer.h"

namespace testsupport {

struct NetSessionUndo {
  NetSessionUndo() = default;
  NetSessionUndo(const NetSessionUndo&) = delete;
  NetSessionUndo& operator=(const NetSessionUndo&) = delete;
  ~NetSessionUndo() {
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
