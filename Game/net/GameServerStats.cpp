// The session's players: who is in the game, their statistics (sent to the peers every 10
// seconds), their defeats and lost connections, and small per-player values.
#include <algorithm>
#include <cstring>
#include <string>

#include "buildings/BTubeCenter.h"
#include "core/GameState.h"
#include "core/PlayerTable.h"
#include "core/CallTrace.h"
#include "gui/GuiServices.h"
#include "net/GameMessages.h"
#include "net/GameServer.h"
#include "objects/Entity.h"
#include "scenario/EndOfGame.h"
#include "scenario/UnitTemplate.h"
#include "services/CLogManager.h"
#include "services/TextDatabase.h"
#include "terrain/Grid.h"
#include "terrain/GridCluster.h"

// Keeps track of who takes part in a session, what each player has counted up, and how a player
// goes out. StartStatistics clears the counters, CountEntityStatistic and SetPlayerStatistics fill
// them, SendStatistics broadcasts them and OnPlayerStatistics stores what a peer sent. The defeat
// of another human player is scheduled rather than carried out on the spot: a time goes into
// defeatTime, and PeriodicUpdate later marks the player lost, reports it and lets
// CheckAllianceEmpty decide whether the session ends. Single play skips the messages and works on
// the player table directly.
static_assert(sizeof(GameServer::PlayerStatistics) == 80, "a statistics record is 80 bytes");

namespace {

// Iron-ore and aldinium mines report their deposits.
constexpr int kTypeIronMine = 48;
constexpr int kTypeAldiniumMine = 49;
// Marks an empty defeatTime entry. PeriodicUpdate skips entries with this value and writes it back
// once a defeat has been handled.
constexpr uint32_t kNoDefeat = 0xFFFFFFFFu;

bool IsSlot(int player) { return player >= 0 && player < GameServer::kStatisticsSlots; }

}  // namespace

// ---- Who is in the game ----

bool GameServer::IsComputerPlayer(int player) const {
  for (int id : computerPlayers) {
    // The list is filled from the front and its first negative entry ends it, so a negative player
    // number never matches.
    if (id < 0) return false;
    if (id == player) return true;
  }
  return false;
}

bool GameServer::IsRemoteHuman(int player) const { return IsServer() && !IsComputerPlayer(player); }

// Without a network game every player that is not passive counts as local, computer players
// included. In a network game that is this machine's own player and, on the server, the computer
// players too.
bool GameServer::IsLocallyControlled(int player) const {
  if (!NetworkGameActive) {
    const PlayerRecord* rec = thePlayerTable().get(player);
    return rec && rec->control != PLAYER_PASSIVE;
  }
  return player == GetID() || (IsServer() && IsComputerPlayer(player));
}

std::vector<int> GameServer::ListActivePlayers() {
  std::vector<int> list;
  if (NetworkGameActive) {
    PlayerTable& players = thePlayerTable();
    // Either lost flag takes a player out of the list. The two are set at different moments, and
    // CheckAllianceEmpty copies the table's flag into the session's only when it runs.
    for (int p = 0; p < kGameIds; ++p)
      if (sessionPlayers[p].present && !sessionPlayers[p].lost && !players.records[p].lost) list.push_back(p);
    return list;
  }
  // Single play: every player in the game, the neutral and marker players included.
  PlayerTable& players = thePlayerTable();
  for (int p = 0; p < players.count; ++p)
    if (players.records[p].control != PLAYER_PASSIVE) list.push_back(p);
  return list;
}

// Unlike ListActivePlayers, this keeps players who have lost, as long as their session entry is
// present.
std::vector<int> GameServer::ListSessionPlayers() {
  if (!NetworkGameActive) return ListActivePlayers();
  std::vector<int> list;
  for (int p = 0; p < kGameIds; ++p)
    if (sessionPlayers[p].present) list.push_back(p);
  return list;
}

// ---- Statistics ----

void GameServer::SetPlayerStatistics(int player, const float values[6]) {
  if (!IsSlot(player) || !values) return;
  // The caller's values are in resource order, and StatisticsCounterOf gives the place of each in
  // the record. The cast drops the fraction, so 12.9 is stored as 12.
  for (int r = 0; r < RES_COUNT; ++r)
    playerStatistics[player].resources[StatisticsCounterOf(r)] = static_cast<int32_t>(values[r]);
}

void GameServer::StartStatistics() {
  // Each mission counts from zero: the counts of a game before it in this program run are not
  // its own.
  for (PlayerStatistics& s : playerStatistics) s = PlayerStatistics();
  for (auto& table : mineRecords)
    for (MineRecord& r : table) r = MineRecord();
  // Clears the kept places as well, so SetStatisticsPlaces has to be called after this method, not
  // before it.
  networkStatistics_ = false;
  for (bool& p : statisticsPlaces_) p = false;
}

void GameServer::SetStatisticsPlaces(bool network) {
  // The places that play this mission: in a network game the session's players and computer
  // players (a place set to "Not used" is neither), kept for the statistics shown after the
  // session has ended.
  networkStatistics_ = network;
  PlayerTable& players = thePlayerTable();
  for (int p = 0; p < kStatisticsSlots; ++p) {
    const PlayerRecord* rec = players.get(p);
    statisticsPlaces_[p] = network ? sessionPlayers[p].present || IsComputerPlayer(p)
                                   : rec && rec->control != PLAYER_PASSIVE;
  }
}

// Null means that the player has no place in the game, so callers must check. Otherwise the
// pointer leads to the live record, whose numbers go on changing as the mission counts.
const GameServer::PlayerStatistics* GameServer::GetPlayerStatistics(int id) {
  if (!IsSlot(id)) return nullptr;
  // A network mission's statistics keep its places once the session is over (the statistics
  // screen comes after it).
  if (networkStatistics_ && !NetworkGameActive) return statisticsPlaces_[id] ? &playerStatistics[id] : nullptr;
  if (NetworkGameActive) {
    // This machine's own player is accepted even when its session entry is not marked present.
    if (!sessionPlayers[id].present && !IsComputerPlayer(id) && id != GetID()) return nullptr;
  } else {
    const PlayerRecord* rec = thePlayerTable().get(id);
    if (!rec || rec->control == PLAYER_PASSIVE) return nullptr;
  }
  return &playerStatistics[id];
}

// Kind 1 counts as created and every other kind as destroyed. Kind 0 also goes to ExpectWreck,
// ahead of the filters below, so that call sees entities that are not counted here.
void GameServer::CountEntityStatistic(Entity* e, int kind) {
  if (kind == 0) ExpectWreck(e);
  if (!e || !e->tmpl || !IsSlot(e->props.owner)) return;
  // Tube centres are left out, and so are ids with the top bit set, which turn negative in the
  // cast: 0x80000001 is not counted.
  if (e->tmpl->type_id == kTypeTubeCenterId || static_cast<int32_t>(e->props.id) < 0) return;
  PlayerStatistics& s = playerStatistics[e->props.owner];
  if (e->tmpl->kind == TEMPLATE_UNIT) {
    const int type = e->tmpl->unit_type;
    // There are counters for unit types 0 to 5 only; the type is used as an index on the next
    // line.
    if (type < 0 || type >= 6) return;
    ++(kind == 1 ? s.created : s.destroyed)[type];
  } else if (e->tmpl->kind == TEMPLATE_BUILDING) {
    ++(kind == 1 ? s.buildingsCreated : s.buildingsDestroyed);
  }
}

// Each machine reports its own player. The server reports the computer players as well, one
// message for each.
void GameServer::SendStatistics() {
  if (!NetworkGameActive) return;
  auto sendFor = [this](int player) {
    if (!IsSlot(player)) return;
    // Sized for a full mine table, though only the used part is sent: five mines make 88 + 60 =
    // 148 bytes. The six resource counters start at byte 4, the player is at 84, the number of
    // mines at 85 and the 12-byte mine records start at 88. The bytes between stay zero.
    uint8_t m[88 + 12 * kMaxMineRecords] = {KVMSG_PlayerStatistics, 0};
    for (int i = 0; i < 6; ++i) PutNetU32(m + 4 + 4 * i, static_cast<uint32_t>(playerStatistics[player].resources[i]));
    m[84] = static_cast<uint8_t>(player);
    int n = 0;
    const PlayerRecord* rec = thePlayerTable().get(player);
    // The walk ends when the message is full, so mines further down the player's list are not
    // reported.
    for (Entity* e = rec ? rec->first_entity : nullptr; e && n < kMaxMineRecords; e = e->next) {
      if (!e->tmpl || e->tmpl->kind != TEMPLATE_BUILDING) continue;
      if (e->tmpl->type_id != kTypeIronMine && e->tmpl->type_id != kTypeAldiniumMine) continue;
      float iron = 0.0f, aldinium = 0.0f;
      if (theGrid) {
        unsigned gx = 0, gy = 0;
        theGrid->world_to_grid(e->props.x, e->props.y, &gx, &gy);
        // Reduces the grid position to a block of eight cells within a stretch of 64: gx = 100
        // leaves 36, which is block 4. Without a cluster both deposits stay 0.
        if (GridCluster* c = theGrid->get_cluster(gx, gy)) c->get_deposits(int(gx % 64) / 8, int(gy % 64) / 8, &iron, &aldinium);
      }
      uint8_t* r = m + 88 + 12 * n++;
      PutNetU32(r, e->props.id);
      // The floats travel as raw bytes, and OnPlayerStatistics copies them back the same way, so
      // both sides must change together.
      std::memcpy(r + 4, &iron, 4);
      std::memcpy(r + 8, &aldinium, 4);
    }
    m[85] = static_cast<uint8_t>(n);
    SendMessage(m, 88 + 12 * n, kToOthers);
    Log("\nSend player %d statistic table to all players at %d \n", player, int(Now()));
  };
  sendFor(GetID());
  if (IsServer())
    for (int id : computerPlayers) {
      if (id < 0) break;
      sendFor(id);
    }
}

int GameServer::OnPlayerStatistics(const uint8_t* m, int, int sender) {
  if (!ActsFor(m[84], sender)) {
    Log("\nGS: Statistics of player %d from player %d refused", m[84], sender);
    return 0;
  }
  PlayerStatistics& s = playerStatistics[m[84]];
  // Only the resource counters come from the peer. The created and destroyed counts in the record
  // stay as this machine counted them.
  for (int i = 0; i < 6; ++i) s.resources[i] = static_cast<int32_t>(GetNetU32(m + 4 + 4 * i));
  MineRecord* table = mineRecords[sender];
  const int n = m[85];
  // Runs over the whole table, not just the n records received: with n = 3, entries from index 3
  // on are reset, so mines that are gone do not linger. A count above the table's size is cut off
  // by the loop.
  for (int i = 0; i < kMaxMineRecords; ++i) {
    if (i >= n) {
      table[i] = MineRecord();
      continue;
    }
    const uint8_t* r = m + 88 + 12 * i;
    table[i].id = GetNetU32(r);
    std::memcpy(&table[i].iron, r + 4, 4);
    std::memcpy(&table[i].aldinium, r + 8, 4);
  }
  return 0;
}

// ---- Defeats and lost players ----

void GameServer::SchedulePlayerDefeat(int player) {
  if (player < 0 || player >= kGameIds) return;
  defeatTime[player] = Now();
}

void GameServer::DefeatOwner(int owner) {
  if (!NetworkGameActive) {
    if (owner == 0) {
      PrintGameStatistics();
      return;
    }
    // Single play runs no pump: the player is out at once.
    SchedulePlayerDefeat(owner);
    if (PlayerRecord* rec = thePlayerTable().get(owner)) rec->lost = 1;
    return;
  }
  if (owner < 0 || owner >= kGameIds) return;
  if (IsComputerPlayer(owner)) {
    sessionPlayers[owner].lost = 1;
  } else if (owner == GetID()) {
    sessionPlayers[owner].lost = 1;
    // These flags are set before EndSession. With lostAnnounced set for the own player,
    // OnConnectionLost adds no message lines for connections that close afterwards.
    ownDefeated = 1;
    lostAnnounced[owner] = 1;
    PrintGameStatistics();
    EndSession();
    return;
  } else {
    SchedulePlayerDefeat(owner);
  }
  lostAnnounced[owner] = 1;
}

void GameServer::OnPlayerLost(Entity* e) {
  CallTrace("GameServer::OnPlayerLost %08x", e ? e->props.id : 0);
  if (e) DefeatOwner(e->props.owner);
}

// Applies only to network games with combatMode 2. The owner is defeated when no other living unit
// or building of theirs is left.
void GameServer::CheckPlayerEliminated(Entity* e) {
  CallTrace("GameServer::CheckPlayerEliminated %08x", e ? e->props.id : 0);
  if (!e || !NetworkGameActive || combatMode != 2) return;
  const int owner = e->props.owner;
  if (owner < 0 || owner >= kGameIds) return;
  if (!sessionPlayers[owner].present && !IsPlayerConnected(owner) && !IsComputerPlayer(owner) && owner != GetID())
    return;
  const PlayerRecord* rec = thePlayerTable().get(owner);
  for (Entity* x = rec ? rec->first_entity : nullptr; x; x = x->next) {
    // The entity being checked may still be in its owner's list, so it is passed over along with
    // those already dead.
    if (x == e || x->props.is_dead != 0.0f || !x->tmpl) continue;
    if (x->tmpl->kind == TEMPLATE_BUILDING || x->tmpl->kind == TEMPLATE_UNIT) return;
  }
  DefeatOwner(owner);
}

void GameServer::PeriodicUpdate() {
  if (!missionRunning) return;
  const uint32_t now = Now();
  // The first call only starts the clock, so the first statistics go out a full period into the
  // mission.
  if (!statisticsClockStarted) {
    statisticsClockStarted = true;
    lastStatisticsTime = now;
  }
  // The unsigned difference stays right when the clock wraps: from 0xFFFFFFF0 to 0x10 it gives 32.
  // Sending pauses while a save is in progress and stops after the own defeat.
  if (!ownDefeated && savePhase == 0 && now - lastStatisticsTime >= kStatisticsPeriod) {
    lastStatisticsTime = now;
    SendStatistics();
  }
  NetSaveStep();
  // missionRunning is tested again for each player because CheckAllianceEmpty can end the session
  // in the middle of the loop.
  for (int p = 0; p < kGameIds && missionRunning; ++p) {
    if (defeatTime[p] == kNoDefeat || defeatTime[p] > now) continue;
    // Must come before CheckAllianceEmpty, which would otherwise still count this player. Clearing
    // the time as well makes sure that the defeat is handled once.
    sessionPlayers[p].lost = 1;
    defeatTime[p] = kNoDefeat;
    OnPlayerDefeated(p);
    CheckAllianceEmpty();
  }
}

void GameServer::OnPlayerDropped(int slot, int) {
  const int player = GameIdOfNet(slot);
  if (player < 0 || player >= kGameIds) return;
  Log("\nGS: Player %d dropped", player);
  // In this phase the drop is only noted and no defeat is scheduled.
  if (SessionPhase == 3)
    droppedDuringLoading[player] = 1;
  else
    SchedulePlayerDefeat(player);
}

void GameServer::OnConnectionLost(const char* name, int player) {
  if (!missionRunning || player < 0 || player >= kGameIds) return;
  sessionPlayers[player].lost = 1;
  const int own = GetID();
  const bool ownAnnounced = own >= 0 && own < kGameIds && lostAnnounced[own];
  // No line appears for a player whose defeat was already announced, nor for anybody once the own
  // defeat was.
  if (!lostAnnounced[player] && !ownAnnounced) {
    TextDatabase& texts = theTextDatabase();
    const std::string line = std::string(texts.GetText("nt_ConWith")) + " " + HudLiteralText(name ? name : "") + " " +
                             texts.GetText("nt_lost");
    theMessageLines().AddLine(line.c_str(), -1.0f, -1.0f, -1, false, false);
  }
  if (theGameState == GS_InGame) {
    if (PlayerRecord* rec = thePlayerTable().get(player)) rec->lost = 1;
    UpdateHudPlayerLists();
  }
}

// Looks only at the alliance opposite to ownAlliance: with 0 here, alliance 1 is checked. If
// nobody there is both present and not lost, the session is ended and the result is true.
bool GameServer::CheckAllianceEmpty() {
  PlayerTable& players = thePlayerTable();
  // Brings in losses recorded only in the player table, since the search below reads the session's
  // flags alone.
  for (int p = 0; p < kGameIds; ++p)
    if (const PlayerRecord* rec = players.get(p); rec && rec->lost) sessionPlayers[p].lost = 1;
  const int other = 1 - ownAlliance;
  for (int p = 0; p < kGameIds; ++p)
    if (sessionPlayers[p].present && !sessionPlayers[p].lost && sessionPlayers[p].alliance == other) return false;
  Log("\nGS: 0 players in alliance %d - game stopped !", other);
  EndSession();
  return true;
}

// ---- Per-player values ----

namespace {

// KVMSG_PlayerCommand: +4 player, +8 first value, +12 command (2 unit speed, 4 tubes), +16 the
// second value or the data's length, +20 the data.
void SendPlayerCommand(GameServer& server, int player, int command, uint32_t a, uint32_t b, const void* data,
                       int length) {
  uint8_t m[kMaxGameMessage] = {KVMSG_PlayerCommand, 0};
  // The data's length is the caller's choice, so it is checked against the room behind the 20-byte
  // header before anything is copied.
  if (length < 0 || length > kMaxGameMessage - 20) {
    LogNet("\nGS: PlayerCommand: %d bytes of data for player %d do not fit a message; not sent", length, player);
    return;
  }
  PutNetU32(m + 4, static_cast<uint32_t>(player));
  PutNetU32(m + 8, a);
  m[12] = static_cast<uint8_t>(command);
  // Whether data is null decides the meaning of this field, so a command carries either a second
  // value or data, not both.
  PutNetU32(m + 16, data ? static_cast<uint32_t>(length) : b);
  if (data && length > 0) std::memcpy(m + 20, data, static_cast<size_t>(length));
  server.SendMessage(m, 20 + (data ? length : 0), CNetDriver::kToOthers);
}

}  // namespace

void GameServer::SetPlayerValue(int player, int kind, int value) {
  // Recorded before the modes part, so the recorder sees the call in single play and network games
  // alike.
  if (recordPlayerValues) recordPlayerValues->push_back({player, kind, value});
  if (NetworkGameActive)
    SendPlayerCommand(*this, player, 2, static_cast<uint32_t>(kind), static_cast<uint32_t>(value), nullptr, 0);
  else
    ApplyPlayerUnitSpeed(player, kind, value);
}

// The data is used only for the message; in single play ApplyPlayerTubeChange is given just the
// player.
void GameServer::RebuildPlayerTubes(int player, const void* data, int length) {
  if (NetworkGameActive)
    SendPlayerCommand(*this, player, 4, 0, 0, data ? data : "", data ? length : 0);
  else
    ApplyPlayerTubeChange(player);
}


