// The room's start record in the session driver's id tables: every network id plays the player of
// its island. As a table on the game server's own tables; on real loopback sockets with bare
// drivers for the other machines (what they send arrives from the right players, before and after
// the host is lost); and with one game process per peer (net_room_peer) that choose islands in
// another order than their network ids, play a turn each and agree on the state. Logs of the
// processes: build/test-output/net/room_ids/.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/net/NetStack.h"
#include "NetSessionFixture.h"
#include "BarePeer.h"
#include "NetTestPeer.h"
#include "PeerLogs.h"
#include "RoomRun.h"
#include "net/CNetDriver.h"
#include "net/GameMessages.h"
#include "net/GameServer.h"
#include "net/MapDescription.h"
#include "platform/process/Process.h"
#include "support/ProcessWait.h"
#include "support/SkirmishRoom.h"
#include "support/TestSupport.h"

namespace {
// Unity batches put this file beside the other tests of the folder.
namespace roomids {

using Slot = GameServer::RoomSlot;

struct RoomIds : nettest::NetSession {
  void SetUp() override {
    NetSession::SetUp();
    gs().roster = nullptr;
    testsupport::DescribeSkirmishMap();
  }
  void TearDown() override {
    GameServer& s = gs();
    s.ResetIdTable();
    // No game id is left behind as the server's.
    const int none[8] = {-1, -1, -1, -1, -1, -1, -1, -1};
    s.MapGameIds(none, -1);
    s.roomStart = GameServer::RoomStart();
    s.ownAlliance = 0;
    theMapDescription().Clear();
    NetSession::TearDown();
  }
  // The tables of a fresh session as the driver leaves them: the host game id 0, client slot s
  // game id s + 1.
  void Established(int clients) {
    GameServer& s = gs();
    s.ResetIdTable();
    ::NetSession& tables = s.Session();
    tables.netIds[7] = tables.gameIds[7] = 7;
    for (int c = 0; c < clients; ++c) tables.netIds[c] = tables.gameIds[c] = c;
    s.ShiftGameIds();
  }
};

TEST_F(RoomIds, TheStartRecordGivesEveryNetworkIdItsIslandsPlayerOrIsRefusedWhole) {
  struct Case {
    const char* what;
    int clients;
    std::vector<Slot> slots;
    int ownSlot;
    const char* refused;              // null: taken
    std::map<int, int> playerOfSlot;  // network slot (7 the host) -> player
    std::vector<int> computers;
    int ownAlliance;
  };
  const Case cases[] = {
      {"islands in another order than the ids", 3, {{0, 0, 2}, {1, 1, 0}, {2, 0, 3}, {3, 1, 1}}, 0, nullptr,
       {{7, 2}, {0, 0}, {1, 3}, {2, 1}}, {}, 0},
      {"computers between humans, an empty slot", 2, {{0, 1, 3}, {100, 0, 0}, {255, 9, 9}, {2, 0, 1}, {1, 1, 2}}, 3,
       nullptr, {{7, 3}, {0, 2}, {1, 1}}, {0}, 0},
      {"no record: the driver's numbering stands", 2, {}, -1, nullptr, {{7, 0}, {0, 1}, {1, 2}}, {}, 7},
      {"an island past the map", 1, {{0, 0, 4}, {1, 1, 0}}, 0, "slot 0: island 4, the map has 4", {}, {}, 7},
      {"two slots on one island", 1, {{0, 0, 1}, {100, 1, 1}, {1, 1, 0}}, 0, "slot 1: island 1 is taken twice", {}, {}, 7},
      {"a network id between the humans' and the computers'", 1, {{0, 0, 0}, {50, 1, 1}}, 0,
       "slot 1: network id 50 is neither a player's nor a computer's", {}, {}, 7},
      {"an alliance other than 0 or 1", 1, {{0, 0, 0}, {1, 2, 1}}, 0, "slot 1: alliance 2", {}, {}, 7},
      {"one network id in two slots", 1, {{0, 0, 0}, {1, 1, 1}, {1, 0, 2}}, 0, "slot 2: network id 1 comes twice", {}, {}, 7},
      {"no slot of the host", 1, {{1, 0, 0}, {100, 1, 1}}, 0, "no slot of the host", {}, {}, 7},
      {"the own slot is a computer's", 1, {{0, 0, 0}, {100, 1, 1}, {1, 1, 2}}, 1, "no slot of this player (own slot 1)",
       {}, {}, 7},
      {"a player of the session without a slot", 2, {{0, 0, 0}, {1, 1, 1}}, 0,
       "a player of the session has no slot in it", {}, {}, 7},
  };
  GameServer& s = gs();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    log.clear();
    Established(c.clients);
    s.ownAlliance = 7;
    s.roomStart = GameServer::RoomStart();
    for (size_t i = 0; i < c.slots.size(); ++i) s.roomStart.slots[i] = c.slots[i];
    s.roomStart.ownSlot = c.ownSlot;
    const bool taken = s.ApplyRoomSlots();
    EXPECT_EQ(taken, c.refused == nullptr) << log;
    if (!taken) {
      EXPECT_NE(log.find(std::string("\nGS: the room's start record is refused: ") + c.refused), std::string::npos) << log;
      // Nothing of it was applied.
      EXPECT_EQ(s.ServerGameId(), 0);
      for (int slot = 0; slot < c.clients; ++slot) EXPECT_EQ(s.GameIdOfNet(slot), slot + 1);
      EXPECT_EQ(s.ownAlliance, 7);
      continue;
    }
    for (const auto& [slot, player] : c.playerOfSlot) {
      EXPECT_EQ(s.GameIdOfNet(slot), player) << "slot " << slot;
      EXPECT_EQ(s.NetIdOfGame(player), slot) << "player " << player;
    }
    EXPECT_EQ(s.ServerGameId(), c.playerOfSlot.at(7));
    EXPECT_EQ(s.ownAlliance, c.ownAlliance);
    std::vector<int> computers;
    for (int id : s.computerPlayers)
      if (id >= 0) computers.push_back(id);
    EXPECT_EQ(computers, c.computers);
    // The session's players are the occupied slots' islands, each in its slot's alliance.
    for (const Slot& slot : c.slots) {
      if (slot.netId == 255) continue;
      EXPECT_EQ(s.sessionPlayers[slot.playerId].present, 1) << "player " << int(slot.playerId);
      EXPECT_EQ(s.sessionPlayers[slot.playerId].alliance, slot.alliance) << "player " << int(slot.playerId);
    }
  }
}

using Bytes = std::vector<uint8_t>;

using nettest::BarePeer;
using nettest::RoomRun;

// The game server of this process is the first client; the host and a second client are bare
// drivers, which take the room's numbering by hand as the game would.
struct RoomIdsOnLoopback : RoomIds {
  std::unique_ptr<BarePeer> host, other;
  uint32_t savedIp = 0;
  std::vector<std::pair<int, int>> dispatched;  // (type, sender) of what this machine's game took

  void SetUp() override {
    RoomIds::SetUp();
    GameServer& s = gs();
    s.recordMessages = nullptr;
    savedIp = s.Session().stack.LocalIp();
    s.Session().stack.SetLocalIp(nettest::BlockIp(94));
    s.Session().stack.SetLoopbackOnly(true);
    s.onDispatch = [this](const uint8_t* m, int, int sender) { dispatched.push_back({m[0], sender}); };
  }
  void TearDown() override {
    host.reset();
    other.reset();
    GameServer& s = gs();
    s.onDispatch = nullptr;
    s.DestroyTransport();
    s.SetShiftFlag(true);
    s.Session().roomPhase = true;
    s.Session().stack.SetLocalIp(savedIp);
    RoomIds::TearDown();
  }
  void Step() { nettest::StepMachines({host.get(), other.get()}, gs()); }
  bool RunUntil(const std::function<bool()>& done, uint32_t limitMs = 10000) {
    return nettest::StepUntil(done, [this] { Step(); }, limitMs);
  }
  // The host, this machine as client slot 0 (game id 1 in the room), the other as slot 1 (game id
  // 2) when there is one; the session formed. Back when this machine has taken the record or
  // refused it.
  ::testing::AssertionResult Form(bool withOther) {
    host = std::make_unique<BarePeer>(95, [] { return nettest::netTick; });
    if (!host->driver->Create(0, 1) || !host->driver->StartListening()) return ::testing::AssertionFailure() << "no host";
    GameServer& s = gs();
    if (s.Create(0, 0) != 1) return ::testing::AssertionFailure() << "no client";
    s.SetTimeout(250);
    s.NetworkGameActive = 1;
    if (!s.ConnectToIp(host->ip) || !RunUntil([&] { return s.IsConnected(); }))
      return ::testing::AssertionFailure() << "not connected\n" << log;
    if (withOther) {
      other = std::make_unique<BarePeer>(96, [] { return nettest::netTick; });
      if (!other->driver->Create(0, 0) || !other->driver->ConnectToIp(host->ip) ||
          !RunUntil([&] { return other->driver->IsConnected() && host->driver->GetConnectedCount() == 2; }))
        return ::testing::AssertionFailure() << "the other client did not connect";
    }
    host->driver->StartSession(withOther ? 3 : 2);
    if (!RunUntil([&] {
          return host->driver->IsEstablished() && (!other || other->driver->IsEstablished()) &&
                 (!s.ShiftFlag() || !s.NetworkGameActive);
        }))
      return ::testing::AssertionFailure() << "no session\n" << log;
    return ::testing::AssertionSuccess();
  }
};

TEST_F(RoomIdsOnLoopback, EveryMachinePlaysItsIslandsPlayerBeforeAndAfterTheHostIsLost) {
  // The host on island 2 in alliance 0, this machine (network id 1) on island 0 in alliance 1,
  // the other client (network id 2) on island 3, and a computer player on island 1.
  GameServer& s = gs();
  GameServer::RoomStart& room = s.roomStart;
  room.slots[0] = {0, 0, 2};
  room.slots[1] = {100, 0, 1};
  room.slots[2] = {1, 1, 0};
  room.slots[3] = {2, 1, 3};
  room.ownSlot = 2;
  ASSERT_TRUE(Form(true));
  // The bare drivers take the same numbering, and their first connection is over, as the game's.
  const int playerOf[8] = {2, 0, 3, -1, -1, -1, -1, -1};
  for (BarePeer* p : {host.get(), other.get()}) {
    ASSERT_TRUE(p->driver->MapGameIds(playerOf, 2));
    p->driver->SetShiftFlag(false);
  }
  EXPECT_EQ(s.GetID(), 0);
  EXPECT_EQ(s.ServerGameId(), 2);
  EXPECT_EQ(s.ownAlliance, 1);
  EXPECT_TRUE(s.IsComputerPlayer(1));
  EXPECT_EQ(host->driver->GetID(), 2);
  EXPECT_EQ(other->driver->GetID(), 3);
  EXPECT_NE(log.find("\nGS: room slot 2: network id 1 plays player 0 in alliance 1"), std::string::npos) << log;

  // This machine reports as player 0 to the server, whose driver says it came from player 0.
  ASSERT_TRUE(RunUntil([&] { return !host->From(KVMSG_PlayerInfo).empty(); }));
  EXPECT_EQ(host->From(KVMSG_PlayerInfo), std::vector<int>{0});
  const Bytes info = host->Of(KVMSG_PlayerInfo).back().bytes;
  ASSERT_EQ(info.size(), 5u);
  EXPECT_EQ(info[2], 0);
  EXPECT_EQ(info[3], 1);

  // A chat text from the other client to player 0 comes from player 3; one from the host, from 2.
  const Bytes chat = {KVMSG_ChatText, 0, 1, 0, 'x'};
  ASSERT_GT(other->driver->Send(chat.data(), int(chat.size()), 0), 0);
  ASSERT_GT(host->driver->Send(chat.data(), int(chat.size()), 0), 0);
  ASSERT_TRUE(RunUntil([&] {
    int n = 0;
    for (const auto& [type, sender] : dispatched) n += type == KVMSG_ChatText;
    return n == 2;
  }));
  std::vector<int> senders;
  for (const auto& [type, sender] : dispatched)
    if (type == KVMSG_ChatText) senders.push_back(sender);
  std::sort(senders.begin(), senders.end());
  EXPECT_EQ(senders, (std::vector<int>{2, 3}));
  // What this machine sends player 3 reaches the other client only.
  ASSERT_GT(s.SendChatText("to three", 3), 0);
  ASSERT_TRUE(RunUntil([&] { return !other->From(KVMSG_ChatText).empty(); }));
  EXPECT_EQ(other->From(KVMSG_ChatText), std::vector<int>{0});

  // The host is lost; this machine, the first to join, takes over and stays player 0, the server
  // player's game id is its own, and the other client still comes as player 3.
  s.missionRunning = 1;
  host->gone = true;
  ASSERT_TRUE(RunUntil([&] {
    return s.IsServer() && s.IsEstablished() && log.find("End of posible lost data resending") != std::string::npos &&
           other->driver->IsEstablished() && other->driver->ServerGameId() == 0;
  }, 40000)) << log;
  EXPECT_EQ(s.GetID(), 0);
  EXPECT_EQ(s.ServerGameId(), 0);
  EXPECT_EQ(s.PreviousServerGameId(), 2);
  EXPECT_EQ(other->driver->GetID(), 3);
  EXPECT_EQ(s.GameIdOfNet(kNetServerSlot), 0);
  // The old server's player is gone from the session, nobody else.
  EXPECT_NE(log.find("\nGS: Player 2 has gone"), std::string::npos) << log;
  EXPECT_EQ(s.sessionPlayers[3].present, 1);
  // A client speaks for its own player only: a report in the old server's name changes nothing.
  const Bytes claim = {KVMSG_PlayerInfo, 0, 2, 1, 0};
  ASSERT_GT(other->driver->Send(claim.data(), int(claim.size()), CNetDriver::kToServer), 0);
  ASSERT_TRUE(RunUntil([&] { return log.find("\nGS: KVMSG_PlayerInfo of player 2 from player 3 ignored") != std::string::npos; }))
      << log;
  EXPECT_EQ(s.sessionPlayers[2].present, 0);
  dispatched.clear();
  const Bytes again = {KVMSG_ChatText, 0, 1, 0, 'y'};
  ASSERT_GT(other->driver->Send(again.data(), int(again.size()), CNetDriver::kToServer), 0);
  ASSERT_TRUE(RunUntil([&] { return !dispatched.empty(); }));
  EXPECT_EQ(dispatched[0], std::make_pair(int(KVMSG_ChatText), 3));
  s.missionRunning = 0;
}

TEST_F(RoomIdsOnLoopback, AClientRefusesAStartRecordThatCannotBePlayedAndLeaves) {
  // Island 6 on a map of four.
  GameServer& s = gs();
  s.roomStart.slots[0] = {0, 0, 0};
  s.roomStart.slots[1] = {1, 1, 6};
  s.roomStart.ownSlot = 1;
  ASSERT_TRUE(Form(false));
  EXPECT_EQ(s.NetworkGameActive, 0);
  EXPECT_NE(log.find("\nGS: the room's start record is refused: slot 1: island 6, the map has 4"), std::string::npos)
      << log;
  EXPECT_EQ(host->From(KVMSG_PlayerInfo), std::vector<int>{});
}

// ---- One game process per peer ----

constexpr int kPeers = 4;
// Peer N takes island kIslands[N]: nobody plays the player of its network id.
constexpr const char* kIslands = "2031";

using peerlogs::Name;
using peerlogs::ReadText;
using peerlogs::Tail;

// The text after "key" up to the line's end, or "none".
std::string After(const std::string& log, const std::string& key) {
  const size_t at = log.find(key);
  if (at == std::string::npos) return "none";
  const size_t from = at + key.size();
  return log.substr(from, log.find('\n', from) - from);
}

TEST(RoomIdsProcesses, EveryPeerPlaysTheIslandItChoseInTheRoomAndAllAgree) {
  RoomRun run;
  run.dir = testsupport::TestOutputRoot() + "/net/room_ids/";
  run.firstHost = 200;
  run.extra = {"--islands", kIslands};
  namespace fs = std::filesystem;
  fs::create_directories(run.dir);
  std::error_code ec;
  for (int id = 0; id < kPeers; ++id) fs::remove(run.LogOf(id), ec);
  // One after the other, so that client k has network id k.
  ASSERT_TRUE(run.StartAll());
  // Alliance 0 (peers 0 and 2) moves in turn 1, alliance 1 in turn 2: by turn 3 every move is over.
  for (int id = 0; id < kPeers; ++id)
    ASSERT_TRUE(run.WaitFor(id, "PEER: turn 3 player 3 ", 120000)) << Name(id) << ":\n" << Tail(ReadText(run.LogOf(id)));
  for (pproc::Process& p : run.procs) kill(p.pid, SIGTERM);
  for (int id = 0; id < kPeers; ++id) EXPECT_EQ(testsupport::WaitOrKill(&run.procs[size_t(id)], testsupport::kEndTimeoutMs), 0) << Name(id);

  std::vector<std::string> logs;
  for (int id = 0; id < kPeers; ++id) logs.push_back(ReadText(run.LogOf(id)));
  for (int id = 0; id < kPeers; ++id) {
    SCOPED_TRACE(Name(id));
    const std::string& log = logs[size_t(id)];
    const std::string own = std::string(1, kIslands[id]);
    EXPECT_EQ(log.find("PEER: failed"), std::string::npos) << Tail(log);
    // It plays its island's player and steers that player's entities only.
    EXPECT_NE(log.find("PEER: mission running as player " + own + ":"), std::string::npos) << Tail(log);
    EXPECT_EQ(After(log, "PEER: playing player "), own + ", local player " + own + ", steering the entities of players " + own)
        << Tail(log);
    // The server's player is the host's island on every peer.
    EXPECT_NE(log.find("\nGS: room slot 0: network id 0 plays player 2 in alliance 0"), std::string::npos) << Tail(log);
    // Its move was of its own player's unit.
    EXPECT_NE(log.find("PEER: ordering a move of unit "), std::string::npos) << Tail(log);
    EXPECT_NE(After(log, "PEER: ordering a move of unit ").find(" of player " + own + " from "), std::string::npos);
    EXPECT_NE(log.find("PEER: move over at"), std::string::npos) << Tail(log);
  }
  for (int turn = 1; turn <= 3; ++turn) {
    const std::string key = "PEER: turn " + std::to_string(turn) + " of alliance ";
    for (int id = 1; id < kPeers; ++id) EXPECT_EQ(After(logs[size_t(id)], key), After(logs[0], key)) << Name(id) << " turn " << turn;
  }
  // Every player's first unit stands in turn 3 where the host has it, east of where it began: each
  // peer's move reached every peer for its own player.
  for (int player = 0; player < kPeers; ++player) {
    SCOPED_TRACE("player " + std::to_string(player));
    const std::string at1 = After(logs[0], "PEER: turn 1 player " + std::to_string(player) + " unit ");
    const std::string at3 = After(logs[0], "PEER: turn 3 player " + std::to_string(player) + " unit ");
    ASSERT_NE(at1.find(" at "), std::string::npos) << at1;
    EXPECT_NE(at1, at3);
    for (int id = 1; id < kPeers; ++id)
      EXPECT_EQ(After(logs[size_t(id)], "PEER: turn 3 player " + std::to_string(player) + " unit "), at3) << Name(id);
  }
}

}  // namespace roomids
}  // namespace
