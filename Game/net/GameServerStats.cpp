// The session's player statistics and small per-player values.
#include <algorithm>
#include <cstring>

#include "core/PlayerTable.h"
#include "core/StubTrace.h"
#include "net/GameMessages.h"
#include "net/GameServer.h"
#include "scenario/EndOfGame.h"
#include "services/CLogManager.h"

bool GameServer::IsComputerPlayer(int player) const {
  for (int id : computerPlayers) {
    if (id < 0) return false;
    if (id == player) return true;
  }
  return false;
}

std::vector<int> GameServer::ListActivePlayers() {
  std::vector<int> list;
  PlayerTable& players = thePlayerTable();
  if (!NetworkGameActive) {
    // Single play: every player in the game, the neutral and marker players included.
    for (int p = 0; p < players.count; ++p)
      if (players.records[p].control != PLAYER_PASSIVE) list.push_back(p);
    return list;
  }
  for (int p = 0; p < players.count; ++p)
    if (p != kNeutralPlayer && players.records[p].control != PLAYER_PASSIVE && !players.records[p].lost) list.push_back(p);
  return list;
}

const GameServer::PlayerStatistics* GameServer::GetPlayerStatistics(int id) {
  if (id < 0 || id >= 7) return nullptr;
  const PlayerRecord* rec = thePlayerTable().get(id);
  if (!rec || rec->control == PLAYER_PASSIVE) return nullptr;
  PlayerStatistics& s = playerStatistics[id];
  std::copy(std::begin(resourceStatistics[id]), std::end(resourceStatistics[id]), s.resources);
  return &s;
}

namespace {

// KVMSG_PlayerCommand: +4 player, +8 first value, +12 command (2 unit speed, 4 tubes), +16 the
// second value or the data's length, +20 the data.
void SendPlayerCommand(GameServer& server, int player, int command, uint32_t a, uint32_t b, const void* data,
                       int length) {
  uint8_t m[kMaxGameMessage] = {KVMSG_PlayerCommand, 0};
  if (length < 0 || length > kMaxGameMessage - 20) {
    LogNet("\nGS: PlayerCommand: %d bytes of data for player %d do not fit a message; not sent", length, player);
    return;
  }
  PutNetU32(m + 4, static_cast<uint32_t>(player));
  PutNetU32(m + 8, a);
  m[12] = static_cast<uint8_t>(command);
  PutNetU32(m + 16, data ? static_cast<uint32_t>(length) : b);
  if (data && length > 0) std::memcpy(m + 20, data, static_cast<size_t>(length));
  server.SendMessage(m, 20 + (data ? length : 0), CNetDriver::kToOthers);
}

}  // namespace

void GameServer::SetPlayerValue(int player, int kind, int value) {
  StubTrace("GameServer::SetPlayerValue %d %d %d", player, kind, value);
  if (recordPlayerValues) recordPlayerValues->push_back({player, kind, value});
  if (NetworkGameActive)
    SendPlayerCommand(*this, player, 2, static_cast<uint32_t>(kind), static_cast<uint32_t>(value), nullptr, 0);
  else
    ApplyPlayerUnitSpeed(player, kind, value);
}

void GameServer::RebuildPlayerTubes(int player, const void* data, int length) {
  if (NetworkGameActive)
    SendPlayerCommand(*this, player, 4, 0, 0, data ? data : "", data ? length : 0);
  else
    ApplyPlayerTubeChange(player);
}
