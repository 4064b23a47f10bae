// The turns: single play passes them between the human's alliance and the computers'; in a network
// game the server keeps who of the alliance on turn has ended and starts the other alliance.
#include <algorithm>
#include <iterator>

#include "core/PlayerTable.h"
#include "core/CallTrace.h"
#include "core/TurnChange.h"
#include "net/GameMessages.h"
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

bool IsAlliance(int a) { return a == 0 || a == 1; }

}  // namespace

// ---- TurnManager ----

void TurnManager::Init(int count0, int count1) {
  const int counts[2] = {count0, count1};
  for (int a = 0; a < 2; ++a) {
    capacity_[a] = static_cast<uint32_t>(counts[a] > 0 ? counts[a] : 0);
    count_[a] = 0;
    players_[a].assign(capacity_[a], -1);
    ended_[a].assign(capacity_[a], 0);
  }
}

void TurnManager::AddPlayer(int player, int alliance) {
  if (!IsAlliance(alliance) || count_[alliance] >= capacity_[alliance]) {
    LogNet("\nTurnManager: no room for player %d in alliance %d", player, alliance);
    return;
  }
  players_[alliance][count_[alliance]] = player;
  ended_[alliance][count_[alliance]] = 0;
  ++count_[alliance];
}

void TurnManager::RemovePlayer(int player) {
  if (player < 0 || player >= CNetDriver::kGameIds) return;
  const int a = server_.sessionPlayers[player].alliance;
  if (!IsAlliance(a)) return;
  for (uint32_t i = 0; i < count_[a]; ++i) {
    if (players_[a][i] != player) continue;
    const uint32_t last = count_[a] - 1;
    players_[a][i] = players_[a][last];
    ended_[a][i] = ended_[a][last];
    --count_[a];
    return;
  }
}

void TurnManager::MarkEnded(int player, int alliance) {
  if (!IsAlliance(alliance)) return;
  bool found = false;
  for (uint32_t i = 0; i < count_[alliance]; ++i) found = found || players_[alliance][i] == player;
  if (!found) return;
  for (uint32_t i = 0; i < count_[alliance]; ++i)
    if (players_[alliance][i] == player || server_.IsComputerPlayer(players_[alliance][i])) ended_[alliance][i] = 1;
}

bool TurnManager::AllEnded(int alliance) const {
  if (!IsAlliance(alliance)) return false;
  for (uint32_t i = 0; i < count_[alliance]; ++i)
    if (!ended_[alliance][i]) return false;
  return true;
}

void TurnManager::ResetEnded() {
  for (int a = 0; a < 2; ++a)
    for (uint32_t i = 0; i < count_[a]; ++i) ended_[a][i] = 0;
}

// ---- GameServer ----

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

void GameServer::BuildTurnManager() {
  turnManager.reset();
  int counts[2] = {};
  auto inTurns = [this](int p) { return sessionPlayers[p].present || IsComputerPlayer(p); };
  for (int p = 0; p < kGameIds; ++p)
    if (inTurns(p) && IsAlliance(sessionPlayers[p].alliance)) ++counts[sessionPlayers[p].alliance];
  turnManager = std::make_unique<TurnManager>(*this);
  turnManager->Init(counts[0], counts[1]);
  for (int p = 0; p < kGameIds; ++p)
    if (inTurns(p) && IsAlliance(sessionPlayers[p].alliance)) turnManager->AddPlayer(p, sessionPlayers[p].alliance);
}

bool GameServer::CheckTurnComplete() {
  if (!turnManager) return false;
  const int current = theGameStateStruct().TurnAlliance();
  if (!turnManager->AllEnded(current)) return false;
  EndTurnForAll(current);
  return true;
}

void GameServer::EndTurnForAll(int alliance) {
  const uint8_t m[3] = {KVMSG_EndTurn, 0, static_cast<uint8_t>(alliance)};
  SendMessage(m, sizeof m, kToOthers);
  if (turnManager) turnManager->ResetEnded();
  StartNewTurn(alliance, 0);
}

void GameServer::BreakEmptyTurn() {
  const int now = theGameStateStruct().TurnAlliance();
  if (!turnManager || turnManager->Count(now) != 0) return;
  Log(now == 0 ? "\nBreak turn for alliance 0\n" : "\nBreak turn for alliance 1\n");
  // The clients hear of it as of every turn change; without the message they would keep the
  // empty alliance's turn.
  EndTurnForAll(now);
}

void GameServer::EndTurn(int kind, int player) {
  CallTrace("GameServer::EndTurn %d %d", kind, player);
  const bool network = NetworkGameActive && missionRunning;
  // A reconnection's repair rebuilds the turn manager; the end waits for it.
  if (network && IsServer() && !turnManager) {
    endTurnPending = 1;
    endTurnPendingKind = kind;
    endTurnPendingPlayer = player;
    return;
  }
  if (network && savePhase != 0 && notDispatching) {
    saveEndTurnPending = 1;
    saveEndTurnKind = kind;
    saveEndTurnPlayer = player;
    return;
  }
  const int current = theGameStateStruct().TurnAlliance();
  if (network) {
    const uint8_t m[3] = {KVMSG_EndTurn, 0, static_cast<uint8_t>(current)};
    if (kind == 1) {
      if (!IsServer()) {
        breakTurnRequested = 1;
        return;
      }
      EndTurnForAll(current);
    } else if (IsServer()) {
      const int who = player == -1 ? GetID() : player;
      const PlayerRecord* rec = thePlayerTable().get(who);
      if (rec && rec->alliance == current) {
        turnManager->MarkEnded(who, current);
        CheckTurnComplete();
      }
    } else {
      // A client speaks for its own player only.
      if (player != -1 && player != GetID()) return;
      const PlayerRecord* own = thePlayerTable().get(GetID());
      if (!own || own->alliance != current) return;
      ownTurnEnded = ownTurnEnded ? 0 : 1;
      SendMessage(m, sizeof m, kToServer);
      return;
    }
    // An alliance with nobody left in the turns hands it straight back.
    BreakEmptyTurn();
    return;
  }
  const int human = SinglePlayHuman();
  if (kind == 1 || player == -1 || player == human) {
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
  ownTurnEnded = 0;
  const int next = 1 - alliance;
  const int limit = ComputeTurnTimeLimit(next);
  StartAllianceTurn(next, limit, flag != 0);
  Log("\nStart new turn with alliance %d for %d", next, limit);
  const PlayerRecord* local = thePlayerTable().get(thePlayerTable().local_player);
  if (local && local->alliance == next) FreeClientRequests();
  if (onTurnStart) onTurnStart(next);
  return 0;
}

void GameServer::EndOwnTurnOnServer() {
  if (!turnManager) return;
  turnManager->MarkEnded(GetID(), theGameStateStruct().TurnAlliance());
  CheckTurnComplete();
}

int GameServer::OnEndTurn(const uint8_t* m, int, int sender) {
  if (IsServer()) {
    if (!IsPlayerConnected(sender) && !IsComputerPlayer(sender)) {
      Log("\nGS: KVMSG_EndTurn from player %d, who is not connected; ignored", sender);
      return 0;
    }
    if (!turnManager) {
      endTurnPending = 1;
      endTurnPendingKind = 0;
      endTurnPendingPlayer = sender;
      return 0;
    }
    turnManager->MarkEnded(sender, theGameStateStruct().TurnAlliance());
    CheckTurnComplete();
    return 0;
  }
  // Only the server ends turns for everybody.
  if (sender != ServerGameId()) {
    Log("\nGS: KVMSG_EndTurn from player %d, who is not the server; ignored", sender);
    return 0;
  }
  const int64_t safeId = receivedSafeId_;
  const int64_t* taken = std::find(std::begin(takenEndSafeIds), std::end(takenEndSafeIds), safeId);
  if (safeId >= 0 && taken != std::end(takenEndSafeIds)) {
    Log("\nGS: KVMSG_EndTurn with SafeID == %d taken before; ignored", int(safeId));
    return 0;
  }
  breakTurnRequested = 0;
  // The end of a turn this machine has left already: the old server's end reached it before the
  // server went, and the new server ends that turn again. Taken twice it would hand the turn back.
  if (m[2] != theGameStateStruct().TurnAlliance()) {
    Log("\nGS: KVMSG_EndTurn for alliance %d, whose turn is over here; ignored", m[2]);
    return 0;
  }
  if (safeId >= 0) takenEndSafeIds[takenEndCursor++ % std::size(takenEndSafeIds)] = safeId;
  StartNewTurn(m[2], 0);
  return 0;
}

void GameServer::OnTurnTimeExpired(GuiTurnTimer*, void* data) {
  auto* server = static_cast<GameServer*>(data);
  if (!server) return;
  server->Log("\nTurn time for alliance %d has expired !\n", theGameStateStruct().TurnAlliance());
  server->EndTurn(1, -1);
}
