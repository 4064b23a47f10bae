// The computer players' step of the in-game frame: each computer player of the alliance that has
// the turn takes the steps of its tactical AI's real-time machine that the frame allows.
#include "screens/ComputerPlayers.h"

#include <optional>

#include "ai/AIT.h"
#include "core/PlayerTable.h"
#include "net/GameServer.h"
#include "scenario/GameStateStruct.h"
#include "screens/GameView.h"

namespace {

// A machine that thinks goes on within the frame up to this many steps; one that waits on the game
// (its units act, its turn's minimal time runs) takes one. A step a frame made a computer turn
// as long as its steps times the frame time: the slower the machine, the longer the turn.
constexpr int kStepsPerFrame = 64;

// A turn that ends within the frame ends the frame's steps: the next alliance's begin with the
// next frame.
bool Steps(const PlayerRecord& rec, int alliance) {
  return rec.control == PLAYER_COMPUTER && rec.alliance == alliance &&
         theGameStateStruct().TurnAlliance() == alliance && rec.tactical_ai && rec.tactical_ai->IsRealTimeRunning();
}

}  // namespace

void TickComputerPlayers() {
  PlayerTable& players = thePlayerTable();
  const int alliance = theGameStateStruct().TurnAlliance();
  // The thinking takes no time of the mission clock that production, units and the turn's minimal
  // time run on, so that a slow machine does not give the computer longer turns or more units. A
  // network session keeps the clock as its peers have it.
  std::optional<GameClockHold> hold;
  for (int p = 0; p < players.count && p < PlayerTable::kPlayers; ++p) {
    PlayerRecord& rec = players.records[p];
    for (int n = 0; n < kStepsPerFrame && Steps(rec, alliance); ++n) {
      if (!hold) hold.emplace(!theGameServer().NetworkGameActive);
      rec.tactical_ai->RealTimeStep();
      if (rec.tactical_ai->WaitsOnGame() || !rec.tactical_ai->running) break;
    }
  }
}
