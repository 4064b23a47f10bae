// Session forming on the in-memory net: acceptance and refusals, the same-address rule, the barrier
// and the session tables it leaves on every side.
#include <gtest/gtest.h>

#include <string>

#include "NetPeerFixture.h"

namespace {

using nettest::Peer;
using nettest::PeerFixture;

class NetForming : public PeerFixture {};

TEST_F(NetForming, StartSessionWithOnePlayerEstablishesOnTheNextPoll) {
  Peer& host = Add();
  host.Host();
  host.server->StartSession(1);
  EXPECT_EQ(host.State(), NETSTATE_WAITREADY);
  EXPECT_EQ(host.Poll(), 8);
  EXPECT_EQ(host.State(), NETSTATE_CONNESTABLISHED);
  EXPECT_TRUE(host.server->IsEstablished());
  EXPECT_EQ(host.session->netIds[7], 7);
  EXPECT_EQ(host.session->gameIds[7], 7);
  EXPECT_FALSE(host.session->roomPhase);
}

TEST_F(NetForming, RefusalsAsATable) {
  struct Case {
    const char* what;
    int others;         // clients connected before
    uint8_t clientTag;  // the host's tag is 0
    bool joinCheckRefuses;
    bool refuseFlag;
    int32_t expected;  // out[0] of code 3
  } cases[] = {
      {"the eighth client of an eight-player session", 7, 0, false, false, 0},
      {"another session's tag", 0, 5, false, false, int32_t(0xABCABCFFu)},
      {"the join check", 0, 0, true, false, int32_t(0xABCABCFEu)},
      {"the refuse flag", 0, 0, false, true, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Peer& host = Add();
    const int hostIndex = int(peers.size()) - 1;
    host.Host();
    struct Join {
      uint32_t a, b, c;
      std::string name;
    } seen{};
    host.session->callbacks.CB_JoinCheck = [&](uint32_t a, uint32_t b, uint32_t cc, const char* name) {
      seen = Join{a, b, cc, name};
      return c.joinCheckRefuses ? 0 : 1;
    };
    host.server->SetRefuseConnections(c.refuseFlag);
    for (int i = 0; i < c.others; ++i) {
      Peer& other = Add();
      other.MakeClient();
      other.client->Connect(host.ip);
    }
    ASSERT_TRUE(RunUntil([&] { return host.server->ConnectedCount() == c.others; }, 3000));
    Peer& late = Add();
    const int lateIndex = int(peers.size()) - 1;
    late.tag = c.clientTag;
    late.MakeClient();
    late.client->SetJoinCredentials(11, 22, 33);
    late.client->Connect(host.ip);
    ASSERT_TRUE(RunUntil([&] { return Saw(lateIndex, 3); }, 3000));
    EXPECT_EQ(Last(lateIndex, 3)->out.slot, c.expected);
    EXPECT_EQ(host.server->ConnectedCount(), c.others);
    EXPECT_FALSE(late.client->IsConnected());
    if (c.joinCheckRefuses) {
      EXPECT_EQ(seen.a, 11u);
      EXPECT_EQ(seen.c, 33u);
      EXPECT_EQ(seen.name, late.name);
    }
    EXPECT_FALSE(Saw(hostIndex, 4) && c.others == 0);
    // Nothing more comes of the refused request.
    RunUntil([] { return false; }, 12000, 100);
    EXPECT_FALSE(Saw(lateIndex, 6));
    host.server->Shutdown();
  }
}

// A second client from a connected client's IP (a new instance of the game there) gets that
// client's slot, once the slot's own socket has gone quiet: while the first instance runs, the
// new one is not answered and the first keeps its slot.
TEST_F(NetForming, ASecondClientFromAConnectedClientsAddressGetsThatSlotOnceTheFirstIsQuiet) {
  Peer& host = Add();
  host.Host();
  Peer& first = Add();
  Peer& second = Add();
  Peer& twin = *peers.emplace_back(std::make_unique<Peer>(3, second.ip, &net, [this] { return clock; }));
  history.emplace_back();
  for (Peer* p : {&first, &second}) {
    p->MakeClient();
    p->client->Connect(host.ip);
    ASSERT_TRUE(RunUntil([&] { return p->client->IsConnected(); }, 3000));
  }
  const int slot = second.client->OwnSlot();
  twin.MakeClient();
  twin.client->Connect(host.ip);
  RunUntil([] { return false; }, 4000);
  EXPECT_FALSE(Saw(3, 5)) << host.log;
  EXPECT_TRUE(host.server->IsConnected(slot));
  EXPECT_EQ(host.server->NameOf(slot), std::string("peer2"));
  EXPECT_FALSE(Saw(2, 2)) << "the first instance lost its connection";
  // The first instance ends without a word (its game crashed or was started again).
  second.client.reset();
  const uint32_t ended = clock;
  ASSERT_TRUE(RunUntil([&] { return Saw(3, 5); }, 8000)) << host.log;
  EXPECT_GE(clock - ended, 3000u);
  EXPECT_EQ(Last(3, 5)->out.slot, slot);
  EXPECT_EQ(host.server->ConnectedCount(), 2);
  EXPECT_EQ(host.server->NameOf(slot), std::string("peer3"));
}

TEST_F(NetForming, EstablishingWithThreeClientsLeavesTheSameTablesOnEverySide) {
  ASSERT_TRUE(Form(3));
  const int expected[8] = {0, 1, 2, -1, -1, -1, -1, 7};
  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE("peer " + std::to_string(i));
    Peer& p = P(i);
    EXPECT_EQ(p.State(), NETSTATE_CONNESTABLISHED);
    EXPECT_FALSE(p.session->roomPhase);
    for (int k = 0; k < 8; ++k) {
      EXPECT_EQ(p.session->netIds[k], expected[k]) << "index " << k;
      EXPECT_EQ(p.session->gameIds[k], expected[k]) << "index " << k;
    }
  }
  // Every client knows the others' addresses and creation orders, itself not, and its own order.
  for (int i = 1; i <= 3; ++i) {
    Peer& c = P(i);
    const int own = c.client->OwnSlot();
    EXPECT_EQ(own, i - 1);
    EXPECT_EQ(c.client->ServCrOrder(), i);
    EXPECT_EQ(c.client->GetPlayerCount(), 4);
    EXPECT_STREQ(c.client->NameOf(7), "peer0");
    for (int s = 0; s < kNetClientSlots; ++s) {
      if (s == own || s > 2) {
        EXPECT_EQ(c.session->peers[s].ip, 0u) << "slot " << s;
        continue;
      }
      EXPECT_EQ(c.session->peers[s].ip, P(s + 1).ip) << "slot " << s;
      EXPECT_EQ(c.session->peers[s].order, s + 1) << "slot " << s;
      EXPECT_STREQ(c.client->NameOf(s), ("peer" + std::to_string(s + 1)).c_str());
    }
  }
  // The host heard of every client once, by name and address.
  ASSERT_EQ(P(0).nameReports.size(), 3u);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(P(0).reportedNames[size_t(i)], "peer" + std::to_string(i + 1));
    EXPECT_EQ(P(0).nameReports[size_t(i)].id, i + 1);
    EXPECT_EQ(std::string(P(0).nameReports[size_t(i)].ip), pnet::IpText(P(i + 1).ip));
  }
  EXPECT_NE(P(0).log.find("Receive NETMSG_READY from client (NetID == 2)"), std::string::npos);
  EXPECT_NE(P(2).log.find("Receive NETMSG_SESSIONINFO from server"), std::string::npos);
}

}  // namespace
