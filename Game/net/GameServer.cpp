#include "net/GameServer.h"

#include "core/StubTrace.h"
#include "services/CLogManager.h"

GameServer& theGameServer() {
  static GameServer server;
  return server;
}

// STUB: the UDP session driver and the game message layer replace everything below.
void GameServer::PumpNetwork() { StubTrace("GameServer::PumpNetwork"); }

void GameServer::StartMission(const char* scenario, const char* mission, const char* saveName) {
  StubTrace("GameServer::StartMission %s %s %s", scenario ? scenario : "", mission ? mission : "",
            saveName ? saveName : "-");
  LogGeneral("\nGameServer::StartMission: missions cannot be loaded yet (%s %s)", scenario ? scenario : "",
             mission ? mission : "");
}

Entity* GameServer::FindEntityById(uint32_t id) {
  StubTrace("GameServer::FindEntityById %08x", id);
  return nullptr;
}

void GameServer::OrderAttack(Entity*, Entity*, int flags) { StubTrace("GameServer::OrderAttack %d", flags); }

int GameServer::OpenSession(int, int, int lobbySession) {
  StubTrace("GameServer::OpenSession %d", lobbySession);
  LogNet("\nGameServer::OpenSession: no network session in this build");
  return 0;
}

void InstallPlayerChangeHandler() { StubTrace("InstallPlayerChangeHandler"); }

void ShowNetMessageBox(int index) {
  StubTrace("ShowNetMessageBox %d", index);
  LogGeneral("\nShowNetMessageBox: %d", index);
}
