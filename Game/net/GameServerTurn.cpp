#include "core/StubTrace.h"
#include "core/TurnChange.h"
#include "net/GameServer.h"
#include "scenario/GameStateStruct.h"

void GameServer::EndTurn(int flag, int player) {
  StubTrace("GameServer::EndTurn %d %d", flag, player);
  const int next = theGameStateStruct().TurnAlliance() == 0 ? 1 : 0;
  StartAllianceTurn(next, ComputeTurnTimeLimit(next), false);
}
