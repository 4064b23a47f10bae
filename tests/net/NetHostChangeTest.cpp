// A host and seven clients on loopback sockets through discovery, forming, data with a dropped
// datagram, a host change and a lost client, with each peer's log kept under
// build/test-output/net/transport/; and the probing rules of a host change on the in-memory net.
#include <gtest/gtest.h>

#include <string>

#include "NetPeerFixture.h"
#include "support/TestSupport.h"

namespace {

using nettest::Peer;

// Plays the session driver's part: a client of an established session that loses its server
// changes host (creation order 1 takes over, the others probe and wait for its call).
template <class Base>
class DriverPlayed : public Base {
 protected:
  void SetUp() override {
    this->onCode = [this](int i, int code) {
      Peer& p = this->P(i);
      if (code == 8) established[i] = everEstablished[i] = true;
      if ((code == 2 || code == 7 || code == 9) && p.client && everEstablished[i] && !frozen[i]) {
        established[i] = false;
        results[i] = p.HostChange(code);
      }
    };
  }
  bool AllEstablished(int from, int to) const {
    for (int i = from; i <= to; ++i)
      if (!established[i]) return false;
    return true;
  }
  void Broadcast(int from, int to, uint32_t phase, uint32_t count) {
    for (uint32_t k = 1; k <= count; ++k) {
      for (int i = from; i <= to; ++i) this->P(i).SendData(nettest::MakeNumbered({uint32_t(i), phase, k}, 32), kNetEveryone);
      this->Step(20);
    }
  }
  bool HeardAll(int from, int to, uint32_t phase, uint32_t count) {
    for (int i = from; i <= to; ++i)
      for (int o = from; o <= to; ++o)
        if (o != i && this->P(i).received[{uint32_t(o), phase}].size() < count) return false;
    return true;
  }
  bool established[8] = {};       // in an established session now
  bool everEstablished[8] = {};   // a session was established once: a lost server changes host
  bool frozen[8] = {};            // the driver does nothing for this peer
  int results[8] = {};
};

using NetHostChange = DriverPlayed<nettest::RealPeerFixture>;
using NetProbing = DriverPlayed<nettest::PeerFixture>;

TEST_F(NetHostChange, HostAndSevenClientsThroughDiscoveryFormingDataALostClientAndAHostChange) {
  const std::string dir = testsupport::TestOutputRoot() + "/net/transport/";
  Peer& host = Add();
  host.OpenLogFile(dir + "peer0.log");
  host.Host();
  // Discovery: every client scans the host's address and connects to what it found.
  for (int i = 1; i <= 7; ++i) {
    Peer& c = Add();
    c.OpenLogFile(dir + "peer" + std::to_string(i) + ".log");
    c.MakeClient();
    c.stack->SetScanTarget({host.ip, kNetDiscoveryPort});
    ASSERT_EQ(c.client->ScanForServers(), 1);
  }
  NetFoundServer found[8] = {};
  ASSERT_TRUE(RunUntil([&] {
    for (int i = 1; i <= 7; ++i)
      if (!found[i].ip) {
        const NetFoundServer* f = P(i).client->NextFoundServer();
        if (!f) return false;
        found[i] = *f;
      }
    return true;
  }, 2000));
  for (int i = 1; i <= 7; ++i) {
    EXPECT_STREQ(found[i].name, "peer0");
    ASSERT_EQ(P(i).client->ConnectToFound(found[i]), 1);
  }
  ASSERT_TRUE(RunUntil([&] { return host.server->ConnectedCount() == 7 && AllReported(); }, 5000));

  // Forming: the barrier with all eight.
  host.server->StartSession(8);
  ASSERT_TRUE(RunUntil([&] { return AllEstablished(0, 7); }, 5000));
  for (int i = 1; i <= 7; ++i) EXPECT_EQ(P(i).client->ServCrOrder(), i);

  // Data: everyone broadcasts; client 3's first data datagram is lost and resent.
  P(3).stack->Faults().Parse("drop kind=3 limit=1", nullptr);
  Broadcast(0, 7, 1, 10);
  ASSERT_TRUE(RunUntil([&] { return HeardAll(0, 7, 1, 10); }, 10000));
  EXPECT_NE(P(3).log.find("Resend datagram ID == 3 type == 3 to player 1000, (1)"), std::string::npos);

  // The host stops without a word: the client with creation order 1 takes over.
  for (auto& p : peers) p->session->Log("\nTEST: the host (peer0) stops here");
  host.server.reset();
  established[0] = false;
  ASSERT_TRUE(RunUntil([&] {
    for (int i = 1; i <= 7; ++i)
      if (!results[i]) return false;
    return AllEstablished(1, 7);
  }, 60000));
  EXPECT_EQ(results[1], 100);
  for (int i = 2; i <= 7; ++i) EXPECT_EQ(results[i], 2) << "peer " << i;
  ASSERT_TRUE(P(1).server);
  EXPECT_EQ(P(1).server->ConnectedCount(), 6);
  EXPECT_NE(P(1).log.find("Send NETMSG_FORCECON to 6"), std::string::npos);
  for (int i = 2; i <= 7; ++i) {
    EXPECT_NE(P(i).log.find("Receive NETMSG_FORCECON"), std::string::npos) << "peer " << i;
    EXPECT_NE(P(i).log.find("Trying to connect to " + pnet::IpText(P(1).ip)), std::string::npos) << "peer " << i;
  }
  // The rewritten tables: index k is still the player that had slot k; the new server is 7.
  for (int i = 1; i <= 7; ++i) {
    SCOPED_TRACE("peer " + std::to_string(i));
    const NetSession& s = *P(i).session;
    EXPECT_EQ(s.netIds[0], 7);
    EXPECT_EQ(s.netIds[7], -1);
    for (int k = 1; k <= 6; ++k) EXPECT_EQ(s.netIds[k], P(k + 1).client->OwnSlot()) << "index " << k;
    for (int k = 0; k < 8; ++k) EXPECT_EQ(s.gameIds[k], k);
  }
  for (int i = 2; i <= 7; ++i) EXPECT_EQ(P(i).client->GetPlayerCount(), 7);

  // Data in the re-formed session.
  Broadcast(1, 7, 2, 10);
  ASSERT_TRUE(RunUntil([&] { return HeardAll(1, 7, 2, 10); }, 10000));
  std::string why;
  for (auto& p : peers) EXPECT_TRUE(nettest::InOrderOnce(*p, &why)) << why;

  // A client goes silent: the new server reports it lost and tells the others.
  const int slot7 = P(7).client->OwnSlot();
  frozen[7] = true;
  for (auto& p : peers) p->session->Log("\nTEST: peer7 is cut off here");
  P(7).stack->Faults().CutOff(true);
  const size_t before = history[1].size();
  auto serverLost = [&]() -> const nettest::PollRecord* {
    for (size_t r = before; r < history[1].size(); ++r)
      if (history[1][r].code == 2) return &history[1][r];
    return nullptr;
  };
  ASSERT_TRUE(RunUntil([&] { return serverLost() != nullptr; }, 20000));
  const nettest::PollRecord* lost = serverLost();
  EXPECT_EQ(lost->out.lost[0], slot7);
  EXPECT_EQ(lost->out.lost[1], -1);
  ASSERT_TRUE(RunUntil([&] {
    for (int i = 2; i <= 6; ++i)
      if (!Last(i, 1) || Last(i, 1)->out.slot != slot7) return false;
    return true;
  }, 5000));
  EXPECT_EQ(Last(2, 1)->name, "peer7");
  EXPECT_EQ(P(1).server->ConnectedCount(), 5);
}

TEST_F(NetProbing, UnansweredProbesTakeOverAndAnAnsweredProbeWaitsTenUnits) {
  ASSERT_TRUE(Form(3));
  // The host and the client with creation order 1 go; order 2's call to order 3 is lost.
  frozen[0] = frozen[1] = true;
  P(0).stack->Faults().CutOff(true);
  P(1).stack->Faults().CutOff(true);
  P(2).stack->Faults().Parse("drop kind=13", nullptr);
  int probesOf2 = 0;
  net.tap = [&](const pnet::Address& from, const pnet::Address& to, const uint8_t* d, int n) {
    if (n >= kNetHeaderSize && from.ip == P(2).ip && to.ip == P(1).ip && ReadNetHeader(d).kind == NETMSG_PING)
      ++probesOf2;
  };
  uint32_t waitingSince = 0;
  ASSERT_TRUE(RunUntil([&] {
    if (!waitingSince && P(3).State() == NETSTATE_WAITNEWSERVER) waitingSince = clock;
    return Saw(2, 9) && Saw(3, 9);
  }, 60000));
  // Order 2: ten probes to order 1, none answered: it takes over.
  EXPECT_EQ(probesOf2, 10);
  EXPECT_EQ(results[2], 100);
  // Order 3: its probe of order 2 was answered, so it waited ten units for a call that never came.
  ASSERT_NE(waitingSince, 0u);
  const uint32_t waited = Last(3, 9)->tick - waitingSince;
  EXPECT_GE(waited, 10000u);
  EXPECT_LE(waited, 10100u);
  EXPECT_NE(P(3).log.find("Probe player 1 at"), std::string::npos);
}

TEST_F(NetProbing, AServerThatLeavesIsReplacedAtOnceAndTheProbesAreDroppedOnReconnecting) {
  ASSERT_TRUE(Form(3));
  P(0).server->SendServerLeft();
  EXPECT_EQ(P(0).State(), NETSTATE_LEAVING);
  ASSERT_TRUE(RunUntil([&] { return results[1] && Saw(1, 7); }, 200));
  EXPECT_EQ(results[1], 100);
  ASSERT_TRUE(P(1).server);
  EXPECT_TRUE(P(1).server->IsListening());
  EXPECT_STREQ(Last(2, 7)->name.c_str(), "peer0");
  ASSERT_TRUE(RunUntil([&] { return AllEstablished(1, 3); }, 20000));
  EXPECT_EQ(results[2], 2);
  EXPECT_EQ(results[3], 2);
  for (int i = 2; i <= 3; ++i) {
    EXPECT_NE(P(i).log.find("Probe player 0 at"), std::string::npos);
    EXPECT_EQ(P(i).client->ResendQueueSize(), 0u) << "a probe outlived the reconnection";
    EXPECT_EQ(P(i).client->ServCrOrder(), i - 1);
  }
  EXPECT_EQ(P(1).server->ConnectedCount(), 2);
}

}  // namespace
