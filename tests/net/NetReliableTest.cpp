// Reliable delivery through the fault shim: a server and three clients whose datagrams are
// dropped, duplicated, reordered and delayed still get every message once and in order.
#include <gtest/gtest.h>

#include "NetPeerFixture.h"
#include "support/LogCapture.h"
#include "support/TestSupport.h"

namespace {

using nettest::Peer;
using nettest::PeerFixture;

class NetReliable : public PeerFixture {};

TEST_F(NetReliable, EveryMessageArrivesOnceAndInOrderThroughDropsDuplicatesReorderingAndDelays) {
  ASSERT_TRUE(Form(3));
  for (auto& p : peers) {
    const std::string rules = "seed=" + std::to_string(p->id + 3) +
                              ";drop kind=3 p=15;dup kind=3 p=15;reorder kind=3 p=15;delay kind=3 ms=1300 p=5"
                              ";drop kind=4 p=10;dup kind=4 p=10;reorder kind=16 p=50";
    std::string bad;
    ASSERT_TRUE(p->stack->Faults().Parse(rules, &bad)) << bad;
  }
  // Phase 1: the clients' broadcasts; 2: clients to the server only; 3: the server to all.
  const uint32_t n = 40;
  for (uint32_t k = 1; k <= n; ++k) {
    P(0).SendData(nettest::MakeNumbered({0, 3, k}, 40), kNetEveryone);
    for (int c = 1; c <= 3; ++c) {
      P(c).SendData(nettest::MakeNumbered({uint32_t(c), 1, k}, 20 + c), kNetEveryone);
      P(c).SendData(nettest::MakeNumbered({uint32_t(c), 2, k}, 600), kNetServerSlot);
    }
    Step(30);
  }
  auto complete = [&] {
    for (int c = 1; c <= 3; ++c) {
      if (P(0).received[{uint32_t(c), 1}].size() < n || P(0).received[{uint32_t(c), 2}].size() < n) return false;
      if (P(c).received[{0, 3}].size() < n) return false;
      for (int o = 1; o <= 3; ++o)
        if (o != c && P(c).received[{uint32_t(o), 1}].size() < n) return false;
    }
    for (auto& p : peers)
      if (p->Transport()->HasPendingData()) return false;
    return true;
  };
  auto progress = [&] {
    std::string text;
    for (auto& p : peers) {
      text += "\npeer " + std::to_string(p->id) + ": pending " + std::to_string(p->Transport()->ResendQueueSize()) +
              ", state " + std::to_string(p->State()) + ", received";
      for (const auto& [key, seqs] : p->received)
        text += " " + std::to_string(key.first) + "/" + std::to_string(key.second) + ":" + std::to_string(seqs.size());
    }
    return text;
  };
  ASSERT_TRUE(RunUntil(complete, 60000)) << progress();
  RunUntil([] { return false; }, 3000);  // late duplicates change nothing
  std::string why;
  for (auto& p : peers) {
    EXPECT_TRUE(nettest::InOrderOnce(*p, &why)) << why;
    EXPECT_FALSE(Saw(p->id, 2)) << "peer " << p->id << " lost a connection";
  }
  for (int c = 1; c <= 3; ++c) {
    EXPECT_EQ((P(c).received.count({uint32_t(c), 1})), 0u) << "a broadcast came back to its sender";
    for (int o = 1; o <= 3; ++o)
      EXPECT_EQ((P(c).received.count({uint32_t(o), 2})), 0u) << "data for the server reached a client";
    EXPECT_EQ((P(0).received[{uint32_t(c), 1}].size()), n);
    EXPECT_EQ((P(c).received[{0, 3}].size()), n);
  }
  // The duplicates were seen and answered again, not delivered again.
  bool repeated = false;
  for (auto& p : peers) repeated |= p->log.find("acknowledged, not delivered again") != std::string::npos;
  EXPECT_TRUE(repeated);
}

TEST_F(NetReliable, ARoomPhaseExchangeUsesItsOwnSequenceAndLeavingIsReported) {
  Peer& host = Add();
  host.Host();
  Peer& a = Add();
  Peer& b = Add();
  for (Peer* p : {&a, &b}) {
    p->MakeClient();
    p->client->Connect(host.ip);
  }
  ASSERT_TRUE(RunUntil([&] { return a.client->IsConnected() && b.client->IsConnected(); }, 3000));
  // Room data before the session: relayed from one client to the other and to the server.
  for (uint32_t k = 1; k <= 5; ++k) {
    a.client->SendRoomData(nettest::MakeNumbered({1, 9, k}).data(), 16, kNetEveryone);
    host.server->SendRoomData(nettest::MakeNumbered({0, 9, k}).data(), 16, 1, kNetDriverSender);
  }
  ASSERT_TRUE(RunUntil([&] { return b.received[{1, 9}].size() == 5 && b.received[{0, 9}].size() == 5 &&
                                    host.received[{1, 9}].size() == 5; }, 3000));
  std::string why;
  EXPECT_TRUE(nettest::InOrderOnce(b, &why)) << why;
  // A client leaves: the server reports it (code 1, its name). The other client knows no peers
  // before the session, so the notice it is sent changes nothing there.
  a.client->SendLeave();
  EXPECT_EQ(a.State(), NETSTATE_LEAVING);
  ASSERT_TRUE(RunUntil([&] { return Saw(0, 1) && !a.client->HasPendingData() && a.client->ResendQueueSize() == 0; }, 3000));
  EXPECT_EQ(Last(0, 1)->out.slot, 0);
  EXPECT_EQ(Last(0, 1)->name, "peer1");
  EXPECT_FALSE(Saw(2, 1));
  EXPECT_EQ(host.server->ConnectedCount(), 1);
  EXPECT_NE(host.log.find("Receive disconnect message from player 0"), std::string::npos);
  EXPECT_NE(host.log.find("Call CB_PlayerName: ID == 1 , Remove == true"), std::string::npos);
}

TEST_F(NetReliable, TubeSegmentMessagesAreWrittenToTheGeneralLogOnBothEnds) {
  ASSERT_TRUE(Form(1));
  testsupport::TempProgramDir dir;
  testsupport::LogCapture log;
  // Type 29 with two segments; a count of 5 is cut to the segments the data holds.
  std::vector<uint8_t> m(12 + 2 * 24, 0);
  m[0] = 29;
  PutNetU16(&m[8], 5);
  for (int i = 0; i < 2; ++i) {
    PutNetU32(&m[size_t(12 + i * 24)], uint32_t(100 + i));
    PutNetU32(&m[size_t(12 + i * 24 + 4)], 7);
    PutNetU32(&m[size_t(12 + i * 24 + 8)], uint32_t(-3));
    PutNetU32(&m[size_t(12 + i * 24 + 20)], 0x2000000Au + uint32_t(i));
  }
  ASSERT_GT(P(0).SendData(m, 0), 0);
  ASSERT_TRUE(RunUntil([&] { return P(1).messages.size() == 1; }, 1000));
  for (const char* line : {"\nNET: SendRaw: send message : CreateNewTube (data size == 60)  to player = 0",
                           "\nNET: SendRaw: number of segments = 5",
                           "\nNET: SendRaw: x = 101, y = 7, z = -3, entityID = 2000000b",
                           "\nNET: RecvRaw: receive message : CreateNewTube (data size == 60)",
                           "\nNET: RecvRaw: x = 100, y = 7, z = -3, entityID = 2000000a"})
    EXPECT_NE(log.text.find(line), std::string::npos) << line;
  EXPECT_EQ(log.text.find("x = 0, y = 0"), std::string::npos) << "a segment past the data was read";
}

}  // namespace
