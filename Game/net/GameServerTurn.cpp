#include "core/PlayerTable.h"
#include "core/StubTrace.h"
#include "core/TurnChange.h"
#include "net/GameServer.h"
#include "scenario/GameStateStruct.h"
#include "services/CLogManager.h"

namespace {

// The human player of single play; without one (computer players only) the local player stands in.
int SinglePlayHuman() {
  PlayerTable& players = thePlayerTable();
  for (int p = 0; p < players.count; ++p)
    if (players.records[p].control == PLAYER_HUMAN) return p;
  return players.local_player;
}

}  // namespace

void GameServer::CountSinglePlayTurnEnders() {
  PlayerTable& players = thePlayerTable();
  const PlayerRecord* human = players.get(SinglePlayHuman());
  const int alliance = human ? human->alliance : 0;
  // Only players that end turns count: the neutral player and the markers' owner never do.
  singlePlayTurnEndTarget = 0;
  for (int p = 0; p < players.count; ++p) {
    const PlayerRecord& rec = players.records[p];
    if ((rec.control == PLAYER_COMPUTER || rec.control == PLAYER_HUMAN) && rec.alliance != alliance)
      ++singlePlayTurnEndTarget;
  }
  singlePlayTurnEnds = 0;
}

void GameServer::EndTurn(int flag, int player) {
  StubTrace("GameServer::EndTurn %d %d", flag, player);
  // STUB: the network turns of network mission start on every peer replace the network form;
  // single play is below.
  if (NetworkGameActive && missionRunning) return;
  const int current = theGameStateStruct().TurnAlliance();
  const int human = SinglePlayHuman();
  if (flag == 1 || player == -1 || player == human) {
    singlePlayTurnEnds = 0;
    StartNewTurn(current, 0);
    return;
  }
  const PlayerRecord* rec = thePlayerTable().get(human);
  if (rec && rec->alliance == current) return;
  if (++singlePlayTurnEnds < singlePlayTurnEndTarget) return;
  singlePlayTurnEnds = 0;
  StartNewTurn(current, 0);
}

int GameServer::StartNewTurn(int alliance, int flag) {
  const int next = 1 - alliance;
  const int limit = ComputeTurnTimeLimit(next);
  StartAllianceTurn(next, limit, flag != 0);
  LogNet("\nStart new turn with alliance %d for %d", next, limit);
  return 0;
}

void GameServer::OnTurnTimeExpired(GuiTurnTimer*, void* data) {
  auto* server = static_cast<GameServer*>(data);
  if (!server) return;
  LogGeneral("Turn time for alliance %d has expired !\n", static_cast<int>(theGameStateStruct().turnWord & 0xFFFFu));
  server->EndTurn(1, -1);
}
