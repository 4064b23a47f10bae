/*
 * Builds unit paths and puts one process into a fixed four-player session, as the server or as a
 * client. A test calls Session first, places tanks, then hands raw messages to Dispatch under
 * whatever sender number it likes. Whatever the game sends in reply collects in the inherited sent
 * list, which Sent filters by type.
 */
#pragma once
// The machine that a command test plays in a fixed session of four players: 0 the server, 1 and
// 2 clients, 3 a computer player; the test chooses which of them it is.
#include <array>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "core/PlayerTable.h"
#include "net/GameServer.h"
#include "units/UnitPath.h"

#include "NetSessionFixture.h"

namespace nettest {

using Bytes = std::vector<uint8_t>;

// Steps of a path: {kind, direction, count}; an end step is added.
inline std::unique_ptr<UnitPath> CmdPath(std::vector<std::array<int, 3>> steps, uint32_t finalAp = 40) {
  auto p = std::make_unique<UnitPath>();
  int i = 0, moves = 0;
  for (const auto& s : steps) {
    p->SetKindAt(i, static_cast<uint32_t>(s[0]));
    p->SetDirAt(i, static_cast<uint32_t>(s[1]));
    p->SetCountAt(i, static_cast<uint32_t>(s[2]));
    p->SetValueAt(i, 7);
    // AP and energy are indexed by move, not by step: turn, move, move stores 100 and 90 AP at
    // indices 0 and 1.
    if (s[0] == UnitPath::kMove) {
      p->StoreAPAt(moves, static_cast<uint32_t>(100 - 10 * moves));
      p->StoreEnergyAt(moves, static_cast<uint32_t>(50 - moves));
      ++moves;
    }
    ++i;
  }
  // The end step inherits direction, count and value from the last step; an empty list leaves just
  // an end at index 0.
  if (i > 0) p->steps[i] = p->steps[i - 1];
  p->SetKindAt(i, UnitPath::kEnd);
  p->SetMoveCount(static_cast<uint32_t>(moves));
  p->SetFinalAP(finalAp);
  p->SetFinalEnergy(9);
  return p;
}

struct NetCommands : NetSession {
  // Four players, 0 the server; 3 is a computer player.
  void Session(int own, bool server) {
    GameServer& s = gs();
    s.NetworkGameActive = 1;
    s.missionRunning = 1;
    s.SessionPhase = 2;
    s.SetServer(server);
    roster.ownId = own;
    roster.serverId = 0;
    // Clearing every slot first lets a test call Session again to switch roles.
    for (int& id : s.computerPlayers) id = -1;
    s.computerPlayers[0] = 3;
    PlayerTable& players = thePlayerTable();
    players.local_player = own;
    for (int p = 0; p < 4; ++p) {
      s.sessionPlayers[p] = {static_cast<uint8_t>(p & 1), 1, 0};
      // The server is linked to the other humans, a client to player 0 alone.
      roster.connected[p] = p != own && p != 3 && (server || p == 0);
      roster.names[p] = "player" + std::to_string(p);
      players.records[p].alliance = p & 1;
      players.records[p].control = p == 3 ? PLAYER_COMPUTER : PLAYER_HUMAN;
    }
  }
  Entity* Tank(int owner, int x, int y) {
    // The qualified call avoids recursion, since this Tank hides the base one.
    Entity* e = NetSession::Tank(owner, x, y);
    if (e) {
      e->props.speed = 1.0f;
      e->props.ap = 200;
      e->props.energy = 200;
    }
    return e;
  }
  int Dispatch(const Bytes& m, int sender) { return gs().DispatchMessage(m.data(), static_cast<int>(m.size()), sender); }
  // Returns copies, so results outlive sent.clear().
  std::vector<GameServer::NetMessage> Sent(int type) const {
    std::vector<GameServer::NetMessage> out;
    for (const GameServer::NetMessage& m : sent)
      if (m.bytes[0] == type) out.push_back(m);
    return out;
  }
  static bool Moving(const Entity* e) { return !e->props.keyframes.empty(); }
  // Type in byte 0, three zero bytes, then a at offset 4 and b at 8, in host byte order.
  static Bytes Short(uint8_t type, uint32_t a, uint32_t b) {
    Bytes m(12, 0);
    m[0] = type;
    std::memcpy(m.data() + 4, &a, 4);
    std::memcpy(m.data() + 8, &b, 4);
    return m;
  }
};

}  // namespace nettest
