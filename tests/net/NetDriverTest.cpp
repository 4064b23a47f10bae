// Session drivers of this test process on real loopback sockets (each on its own address of the
// process's 127.x.y.0/24 block, on a fake clock): SafeIDs and repeats, the room-phase mapping, the
// shifted game ids, lost players, the linger loop and the host change.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "NetTestPeer.h"
#include "net/CNetDriver.h"
#include "platform/net/NetStack.h"

namespace {

struct Received {
  std::vector<uint8_t> bytes;
  int sender;
};

struct DriverPeer {
  DriverPeer(int id, std::function<uint32_t()> clock) : ip(nettest::BlockIp(40 + id)) {
    stack = std::make_unique<pnet::Stack>();
    stack->SetLocalIp(ip);
    stack->SetLoopbackOnly(true);
    stack->SetClock(std::move(clock));
    session = std::make_unique<NetSession>(*stack);
    session->log = [this](const char* text) { log += text; };
    driver = std::make_unique<CNetDriver>(*session);
    driver->SetPlayerName(("peer" + std::to_string(id)).c_str());
  }
  ~DriverPeer() { driver.reset(); }
  uint32_t ip;
  std::unique_ptr<pnet::Stack> stack;
  std::unique_ptr<NetSession> session;
  std::unique_ptr<CNetDriver> driver;
  std::string log;
  std::vector<int> codes;
  std::vector<NetPollOut> outs;
  std::vector<Received> messages;
  bool frozen = false;  // neither updated nor read: a peer that is gone
};

class NetDriver : public ::testing::Test {
 protected:
  DriverPeer& Add() {
    peers.push_back(std::make_unique<DriverPeer>(int(peers.size()), [this] { return clock; }));
    return *peers.back();
  }
  DriverPeer& P(int i) { return *peers[size_t(i)]; }

  // One frame of every peer: its Update, then every message it can take.
  void Step(uint32_t ms = 10) {
    clock += ms;
    for (auto& p : peers) {
      if (p->frozen || !p->driver->Transport()) continue;
      char name[kNetNameBuffer] = {};
      NetPollOut out;
      out.name = name;
      const int code = p->driver->Update(&out);
      if (code) {
        p->codes.push_back(code);
        out.name = nullptr;
        p->outs.push_back(out);
        if (onCode) onCode(*p, code);
      }
      uint8_t buffer[CNetDriver::kMessageBuffer];
      int sender = -1;
      for (int n; (n = p->driver->Receive(buffer, &sender)) >= 0;)
        p->messages.push_back({std::vector<uint8_t>(buffer, buffer + n), sender});
    }
  }
  bool RunUntil(const std::function<bool()>& done, uint32_t limitMs = 8000) {
    for (uint32_t t = 0; t <= limitMs; t += 10) {
      if (done()) return true;
      Step();
    }
    return done();
  }
  static bool Saw(const DriverPeer& p, int code) {
    for (int c : p.codes)
      if (c == code) return true;
    return false;
  }

  // Peer 0 hosts and `clients` join one after the other (client k in slot k-1); the room is left
  // open unless `start`.
  bool Form(int clients, bool start = true) {
    DriverPeer& host = Add();
    if (!host.driver->Create(0, 1) || !host.driver->StartListening()) return false;
    for (int i = 1; i <= clients; ++i) {
      DriverPeer& c = Add();
      if (!c.driver->Create(0, 0) || !c.driver->ConnectToIp(host.ip)) return false;
      if (!RunUntil([&] { return c.driver->IsConnected() && host.driver->GetConnectedCount() == i; })) return false;
    }
    if (!start) return true;
    host.driver->StartSession(clients + 1);
    return RunUntil([&] {
      for (auto& p : peers)
        if (!Saw(*p, NDRV_ESTABLISHED)) return false;
      return true;
    });
  }

  std::vector<uint8_t> Message(uint8_t type, uint8_t mark, int size = 12) {
    std::vector<uint8_t> m(size_t(size), mark);
    m[0] = type;
    return m;
  }
  int SendTo(DriverPeer& p, uint8_t type, uint8_t mark, int destination) {
    const std::vector<uint8_t> m = Message(type, mark);
    return p.driver->Send(m.data(), int(m.size()), destination);
  }
  static int CountMarked(const DriverPeer& p, uint8_t mark) {
    int n = 0;
    for (const Received& r : p.messages) n += r.bytes.size() > 1 && r.bytes[1] == mark ? 1 : 0;
    return n;
  }

  uint32_t clock = 5000000;
  std::vector<std::unique_ptr<DriverPeer>> peers;
  std::function<void(DriverPeer&, int)> onCode;
};

TEST_F(NetDriver, SafeIdsAdvanceByEightFromTheSendersSlotAndAPresetOneGoesOutOnTheNextMessage) {
  ASSERT_TRUE(Form(3));
  DriverPeer& host = P(0);
  DriverPeer& third = P(3);  // the client in slot 2
  ASSERT_EQ(third.driver->NetIdOfGame(third.driver->GetID()), 2);
  for (int k = 0; k < 3; ++k) {
    ASSERT_GT(SendTo(host, 30, uint8_t(k + 1), third.driver->GetID()), 0);
    ASSERT_GT(SendTo(third, 30, uint8_t(k + 11), 0), 0);
  }
  for (uint32_t sid : {7u, 15u, 23u}) EXPECT_GE(host.driver->FindSentMessage(sid), 0) << sid;
  for (uint32_t sid : {2u, 10u, 18u}) EXPECT_GE(third.driver->FindSentMessage(sid), 0) << sid;
  EXPECT_EQ(host.driver->SafeIdCounter(), 31);
  ASSERT_TRUE(RunUntil([&] { return CountMarked(third, 3) == 1 && CountMarked(host, 13) == 1; }));
  EXPECT_EQ(third.driver->LastReceivedSafeID(), 23);
  EXPECT_EQ(host.driver->LastReceivedSafeID(), 18);
  EXPECT_EQ(third.messages.back().sender, 0);
  EXPECT_EQ(third.messages.back().bytes.size(), 12u);  // the SafeID is gone

  // A preset SafeID is carried in place of a new one, and the counter stays where it was.
  host.driver->SetPresetSafeID(1002);
  ASSERT_GT(SendTo(host, 30, 40, kNetEveryone), 0);
  host.driver->SetPresetSafeID(-1);
  EXPECT_EQ(host.driver->SafeIdCounter(), 31);
  ASSERT_TRUE(RunUntil([&] { return CountMarked(third, 40) == 1; }));
  EXPECT_EQ(third.driver->LastReceivedSafeID(), 1002);
  EXPECT_NE(host.log.find("!!! SID = SetSafeID;"), std::string::npos);
}

TEST_F(NetDriver, AMessageReceivedTwiceWithinThirtySecondsIsDeliveredOnce) {
  DriverPeer& p = Add();
  p.session->roomPhase = true;  // sender slot 7 is game id 0
  uint8_t m[16] = {18, 0, 0, 0};
  PutNetU32(m + 12, 77);
  int sender = -1;
  EXPECT_EQ(p.driver->AcceptReceived(m, 16, kNetServerSlot, &sender), 12);
  EXPECT_EQ(sender, 0);
  clock += 29000;
  EXPECT_EQ(p.driver->AcceptReceived(m, 16, kNetServerSlot, &sender), -1);
  EXPECT_NE(p.log.find("\nNDRV: Receive: data skiped (already received)"), std::string::npos);
  // Past its thirty seconds the record is gone, and the same id is a new message.
  clock += 2000;
  EXPECT_EQ(p.driver->AcceptReceived(m, 16, kNetServerSlot, &sender), 12);
  // A message with no room for its SafeID is no message: -1, never its length minus 4.
  for (int n = 1; n <= 4; ++n) EXPECT_EQ(p.driver->AcceptReceived(m, n, kNetServerSlot, &sender), -1) << n;
  // A sender that the tables do not hold, outside the room phase.
  p.session->roomPhase = false;
  PutNetU32(m + 12, 78);
  EXPECT_EQ(p.driver->AcceptReceived(m, 16, 4, &sender), -1);
}

TEST_F(NetDriver, TheRoomPhaseMapsGameIdsToFixedSlotsAndSendsWithoutAStateCheck) {
  ASSERT_TRUE(Form(3, false));
  DriverPeer& host = P(0);
  DriverPeer& third = P(3);
  ASSERT_TRUE(host.session->roomPhase);
  ASSERT_NE(host.driver->GetNetState(), NETSTATE_CONNESTABLISHED);
  EXPECT_EQ(third.driver->GetID(), 3);  // slot 2
  ASSERT_GT(SendTo(host, 30, 5, 3), 0);
  ASSERT_GT(SendTo(third, 30, 6, 0), 0);
  ASSERT_TRUE(RunUntil([&] { return CountMarked(third, 5) == 1 && CountMarked(host, 6) == 1; }));
  for (const Received& r : third.messages) {
    if (r.bytes[1] == 5) {
      EXPECT_EQ(r.sender, 0);
    }
  }
  for (const Received& r : host.messages) {
    if (r.bytes[1] == 6) {
      EXPECT_EQ(r.sender, 3);
    }
  }
  for (int i : {1, 2}) EXPECT_EQ(CountMarked(P(i), 5), 0) << i;
  // "To the server" is the host, game id 0, before any session gave the server an id.
  ASSERT_GT(SendTo(third, 30, 7, CNetDriver::kToServer), 0);
  ASSERT_TRUE(RunUntil([&] { return CountMarked(host, 7) == 1; }));
  for (int i : {1, 2}) EXPECT_EQ(CountMarked(P(i), 7), 0) << i;
}

TEST_F(NetDriver, AJoiningClientKnowsItsIdWhenItsOwnNameIsReported) {
  DriverPeer& host = Add();
  ASSERT_TRUE(host.driver->Create(0, 1) && host.driver->StartListening());
  DriverPeer& client = Add();
  std::vector<std::pair<int, int>> reports;  // (reported id, GetID at that moment)
  client.session->callbacks.CB_PlayerName = [&](const NetPlayerNameRecord& r) {
    reports.push_back({r.id, client.driver->GetID()});
  };
  ASSERT_TRUE(client.driver->Create(0, 0) && client.driver->ConnectToIp(host.ip));
  ASSERT_TRUE(RunUntil([&] { return client.driver->IsConnected(); }));
  ASSERT_FALSE(reports.empty());
  EXPECT_EQ(reports[0], std::make_pair(1, 1));
}

TEST_F(NetDriver, AFreshTwoPlayerSessionShiftsTheHostToGameIdZero) {
  ASSERT_TRUE(Form(1));
  DriverPeer& host = P(0);
  DriverPeer& client = P(1);
  EXPECT_EQ(host.driver->GetID(), 0);
  EXPECT_EQ(client.driver->GetID(), 1);
  EXPECT_EQ(client.driver->NetIdOfGame(1), 0);
  EXPECT_EQ(client.driver->ServerGameId(), 0);
  EXPECT_EQ(host.driver->ServerGameId(), 0);
  EXPECT_TRUE(host.driver->IsPlayerConnected(1));
  EXPECT_TRUE(client.driver->IsPlayerConnected(0));
  EXPECT_STREQ(host.driver->GetPlayerName(1), "peer1");
  EXPECT_STREQ(client.driver->GetPlayerName(-1), "peer1");
  EXPECT_NE(host.log.find("\n=================== GAME TO NET TABLE ==================="), std::string::npos);
  // Established: a message reaches its game id, and arrives from the sender's.
  ASSERT_GT(SendTo(client, 30, 9, CNetDriver::kToServer), 0);
  ASSERT_TRUE(RunUntil([&] { return CountMarked(host, 9) == 1; }));
  EXPECT_EQ(host.messages.back().sender, 1);
}

TEST_F(NetDriver, LostClientsAreAllReportedWhenOneOfThemHasNoIndex) {
  ASSERT_TRUE(Form(3));
  DriverPeer& host = P(0);
  const int lostIds[2] = {P(1).driver->GetID(), P(3).driver->GetID()};
  // The first lost slot is no longer in the tables; the one after it still counts.
  for (int& n : host.session->netIds)
    if (n == 0) n = -1;
  P(1).frozen = P(3).frozen = true;
  std::vector<int> reported;
  ASSERT_TRUE(RunUntil([&] {
    for (size_t k = 0; k < host.codes.size(); ++k)
      if (host.codes[k] == NDRV_CONNECTION_LOST)
        for (int id : host.outs[k].lost)
          if (id >= 0) reported.push_back(id);
    host.codes.clear();
    host.outs.clear();
    for (int id : reported)
      if (id == lostIds[1]) return true;
    return false;
  }, 30000));
  for (int id : reported) EXPECT_NE(id, lostIds[0]);
  EXPECT_FALSE(host.driver->IsPlayerConnected(lostIds[1]));
  EXPECT_TRUE(host.driver->IsPlayerConnected(P(2).driver->GetID()));
}

TEST_F(NetDriver, TheLingerLoopDestroysTheTransportAfterTenTimeUnits) {
  ASSERT_TRUE(Form(1));
  DriverPeer& client = P(1);
  client.driver->LeaveSession();
  ASSERT_TRUE(client.driver->IsLeaving());
  client.driver->LingerLoop();
  EXPECT_NE(client.log.find("\nNDRV: Start linger loop"), std::string::npos);
  clock += 9900;
  client.driver->LingerLoop();
  ASSERT_NE(client.driver->Transport(), nullptr);
  EXPECT_EQ(client.driver->GetNetState(), NETSTATE_LEAVING);
  clock += 100;
  client.driver->LingerLoop();
  EXPECT_EQ(client.driver->Transport(), nullptr);
  EXPECT_FALSE(client.driver->IsConnected());
  EXPECT_NE(client.log.find("\nNDRV: Shut down (time =="), std::string::npos);
}

TEST_F(NetDriver, TheFirstCreatedClientBecomesTheServerWhenTheServerLeaves) {
  ASSERT_TRUE(Form(3));
  // The game layer clears the shift flag at the first establishment: a re-formed session keeps
  // its game ids.
  for (auto& p : peers) p->driver->SetShiftFlag(false);
  int order[4] = {};
  int gameId[4] = {};
  for (int i = 1; i <= 3; ++i) {
    order[i] = P(i).driver->Client()->ServCrOrder();
    gameId[i] = P(i).driver->GetID();
  }
  int first = 0, second = 0;
  for (int i = 1; i <= 3; ++i) {
    if (order[i] == 1) first = i;
    if (order[i] == 2) second = i;
  }
  ASSERT_TRUE(first && second);
  bool listeningAtOnce = false;
  onCode = [&](DriverPeer& p, int code) {
    if (code == NDRV_NEW_SERVER) listeningAtOnce = p.driver->IsListening() && p.driver->IsServer();
  };
  for (auto& p : peers) p->codes.clear();
  P(0).driver->LeaveSession();
  ASSERT_TRUE(RunUntil([&] {
    P(0).driver->LingerLoop();
    return !P(0).driver->Transport();
  }, 12000));
  P(0).frozen = true;
  ASSERT_TRUE(RunUntil([&] { return Saw(P(second), NDRV_ESTABLISHED) && Saw(P(first), NDRV_ESTABLISHED); }, 30000));
  EXPECT_TRUE(Saw(P(first), NDRV_NEW_SERVER));
  EXPECT_TRUE(listeningAtOnce);
  EXPECT_TRUE(Saw(P(second), NDRV_CONNECTION_LOST));
  EXPECT_FALSE(Saw(P(second), NDRV_NEW_SERVER));
  // Every survivor keeps its game id; the new server is the server player of all.
  for (int i = 1; i <= 3; ++i) {
    EXPECT_EQ(P(i).driver->GetID(), gameId[i]) << i;
    EXPECT_EQ(P(i).driver->ServerGameId(), gameId[first]) << i;
    EXPECT_EQ(P(i).driver->PreviousServerGameId(), 0) << i;
    EXPECT_FALSE(P(i).driver->IsPlayerConnected(0)) << i;
  }
  EXPECT_TRUE(P(first).driver->IsServer());
  EXPECT_TRUE(P(first).driver->IsPlayerConnected(gameId[second]));
  // Messages flow through the new server.
  ASSERT_GT(SendTo(P(second), 30, 50, CNetDriver::kToServer), 0);
  ASSERT_TRUE(RunUntil([&] { return CountMarked(P(first), 50) == 1; }));
  EXPECT_EQ(P(first).messages.back().sender, gameId[second]);
}

}  // namespace
