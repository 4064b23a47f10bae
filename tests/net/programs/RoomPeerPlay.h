#pragma once
// What a room peer does in its mission when the test has given the peers' islands: it says which
// player it plays and whose entities it steers, moves its player's first unit 10 cells east on its
// alliance's first turn and ends its turns; at every turn start it says the state hash and where
// the first unit of each player stands ("turn T player P unit ID at X,Y").
#include <cstdint>
#include <string>

#include "PeerLog.h"
#include "PeerPaths.h"
#include "core/PlayerTable.h"
#include "net/GameServer.h"
#include "objects/Entity.h"
#include "scenario/GameStateStruct.h"
#include "support/StateHash.h"
#include "units/UnitBase.h"
#include "units/UnitPath.h"

namespace roomplay {

inline UnitBase* FirstUnit(int player) {
  const PlayerRecord* rec = thePlayerTable().get(player);
  for (Entity* e = rec ? rec->first_entity : nullptr; e; e = e->next)
    if (auto* u = dynamic_cast<UnitBase*>(e)) return u;
  return nullptr;
}

class Play {
 public:
  static constexpr int kPlayers = 4;

  explicit Play(GameServer& gs) : gs_(gs) {
    gs.onTurnStart = [this](int alliance) { OnTurnStart(alliance); };
  }

  // Once, when the mission runs.
  void Start() {
    const int own = gs_.GetID();
    std::string steered;
    const PlayerTable& players = thePlayerTable();
    for (int p = 0; p < players.count; ++p) {
      int n = 0;
      for (const Entity* e = players.records[p].first_entity; e; e = e->next) n += e->is_local ? 1 : 0;
      if (n) steered += " " + std::to_string(p);
    }
    Say("playing player " + std::to_string(own) + ", local player " + std::to_string(players.local_player) +
        ", steering the entities of players" + steered);
  }

  void Frame(uint64_t now) {
    const int own = gs_.GetID();
    const PlayerRecord* rec = thePlayerTable().get(own);
    if (!rec || turn_ == 0 || rec->alliance != theGameStateStruct().TurnAlliance() || ended_) return;
    if (!mover_ && now - turnStart_ > 20) {
      mover_ = FirstUnit(own);
      if (!mover_) {
        Say("failed: player " + std::to_string(own) + " has no unit");
        return;
      }
      UnitPath* path = StraightPath(*mover_, 0, 10, true);
      Say("ordering a move of unit " + std::to_string(mover_->props.id) + " of player " +
          std::to_string(mover_->props.owner) + " from " + std::to_string(mover_->props.x) + "," +
          std::to_string(mover_->props.y));
      gs_.OrderMove(mover_, path, -1);
      movedTurn_ = turn_;
      movedAt_ = now;
      return;
    }
    // A turn with the move ends once the move is over here; the others a little after they begin.
    const bool moveOver = movedTurn_ != turn_ || (now - movedAt_ > 1500 && mover_ && mover_->props.keyframes.empty() &&
                                                  gs_.clientRequests.empty());
    if (mover_ && moveOver && now - turnStart_ > uint64_t(150 + 60 * own)) {
      ended_ = true;
      if (movedTurn_ == turn_)
        Say("move over at " + std::to_string(mover_->props.x) + "," + std::to_string(mover_->props.y));
      Say("ending turn " + std::to_string(turn_));
      gs_.EndTurn(0, -1);
    }
  }

 private:
  void OnTurnStart(int alliance) {
    ++turn_;
    turnStart_ = RealMs();
    ended_ = false;
    Say("turn " + std::to_string(turn_) + " of alliance " + std::to_string(alliance) + " hash " +
        testsupport::StateHashText(turn_));
    for (int p = 0; p < kPlayers; ++p) {
      if (turn_ == 1) {
        const UnitBase* u = FirstUnit(p);
        firstUnits_[p] = u ? u->props.id : 0;
      }
      const Entity* e = firstUnits_[p] ? gs_.FindEntityById(firstUnits_[p]) : nullptr;
      Say("turn " + std::to_string(turn_) + " player " + std::to_string(p) + " unit " + std::to_string(firstUnits_[p]) +
          (e ? " at " + std::to_string(e->props.x) + "," + std::to_string(e->props.y) : std::string(" gone")));
    }
  }

  GameServer& gs_;
  int turn_ = 0;
  uint64_t turnStart_ = 0;
  bool ended_ = false;
  UnitBase* mover_ = nullptr;
  int movedTurn_ = -1;
  uint64_t movedAt_ = 0;
  uint32_t firstUnits_[kPlayers] = {};
};

}  // namespace roomplay
