#include "core/StubTrace.h"
#include "net/GameServer.h"
#include "scenario/GameStateStruct.h"
#include "services/CLogManager.h"

void GameServer::EndTurn(int flag, int player) { StubTrace("GameServer::EndTurn %d %d", flag, player); }

void GameServer::OnTurnTimerExpired(GuiTurnTimer*, void* data) {
  auto* server = static_cast<GameServer*>(data);
  if (!server) return;
  LogGeneral("Turn time for alliance %d has expired !\n", static_cast<int>(theGameStateStruct().turnWord & 0xFFFFu));
  server->EndTurn(1, -1);
}
