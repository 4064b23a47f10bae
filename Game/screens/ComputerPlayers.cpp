// The computer players' step of the in-game frame: each computer player of the alliance that has
// the turn takes one step of its tactical AI's real-time machine.
#include "screens/ComputerPlayers.h"

#include "ai/AIT.h"
#include "core/PlayerTable.h"
#include "scenario/GameStateStruct.h"

void TickComputerPlayers() {
  PlayerTable& players = thePlayerTable();
  const int alliance = theGameStateStruct().TurnAlliance();
  for (int p = 0; p < players.count && p < PlayerTable::kPlayers; ++p) {
    PlayerRecord& rec = players.records[p];
    if (rec.control != PLAYER_COMPUTER || rec.alliance != alliance || !rec.tactical_ai) continue;
    if (rec.tactical_ai->IsRealTimeRunning()) rec.tactical_ai->RealTimeStep();
  }
}
