// The session's player statistics and small per-player values.
#include <algorithm>

#include "core/PlayerTable.h"
#include "core/StubTrace.h"
#include "net/GameServer.h"
#include "scenario/EndOfGame.h"

bool GameServer::IsComputerPlayer(int) const { return false; }

std::vector<int> GameServer::ListActivePlayers() {
  std::vector<int> list;
  PlayerTable& players = thePlayerTable();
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

void GameServer::SetPlayerValue(int player, int kind, int value) {
  StubTrace("GameServer::SetPlayerValue %d %d %d", player, kind, value);
  if (recordPlayerValues) recordPlayerValues->push_back({player, kind, value});
  ApplyPlayerUnitSpeed(player, kind, value);
}
