// Resends, losses and warnings on a fake clock: a server and one client on the in-memory net.
#include <gtest/gtest.h>

#include <algorithm>

#include "NetPeerFixture.h"

namespace {

using nettest::PeerFixture;

struct Sends {
  std::vector<uint32_t> ticks;
};

class NetTiming : public PeerFixture {
 protected:
  // The ticks at which datagrams of a kind (and id, unless 0) left for an address.
  void Watch(uint32_t kind, uint32_t id, uint32_t toIp, Sends* sends) {
    net.tap = [=, this](const pnet::Address&, const pnet::Address& to, const uint8_t* d, int n) {
      if (n < kNetHeaderSize || to.ip != toIp) return;
      const NetHeader h = ReadNetHeader(d);
      if (h.kind == kind && (id == 0 || h.id == id)) sends->ticks.push_back(clock);
    };
  }
};

TEST_F(NetTiming, AnUnacknowledgedDatagramGoesOutTenTimesAUnitApartThenTheSlotIsLost) {
  ASSERT_TRUE(Form(1));
  nettest::Peer& host = P(0);
  nettest::Peer& client = P(1);
  client.stack->Faults().CutOff(true);
  Sends sends;
  const uint32_t id = 3;  // SESSIONINFO 1, READY 2: the first data id towards the slot
  Watch(NETMSG_DATA, id, client.ip, &sends);
  ASSERT_GT(host.SendData(nettest::MakeNumbered({0, 1, 1}), 0), 0);
  ASSERT_TRUE(RunUntil([&] { return Saw(0, 2); }, 20000));
  ASSERT_EQ(sends.ticks.size(), 10u);
  for (size_t i = 1; i < sends.ticks.size(); ++i) {
    EXPECT_GE(sends.ticks[i] - sends.ticks[i - 1], 1000u);
    EXPECT_LT(sends.ticks[i] - sends.ticks[i - 1], 1100u);
  }
  const nettest::PollRecord* lost = Last(0, 2);
  EXPECT_EQ(lost->out.lost[0], 0);
  EXPECT_EQ(lost->out.lost[1], -1);
  EXPECT_GE(lost->tick - sends.ticks.back(), 1000u);
  EXPECT_FALSE(host.server->IsConnected(0));
  EXPECT_NE(host.log.find("Resend datagram ID == 3 type == 3 to player 0, (9)"), std::string::npos);
  EXPECT_EQ(host.states.back().slot, 0);
  EXPECT_EQ(host.events.back().code, 4);
}

TEST_F(NetTiming, AClientThatIsStillHeardKeepsItsDatagramResentAndIsWarnedAtMostEveryTwentyUnits) {
  ASSERT_TRUE(Form(1));
  nettest::Peer& host = P(0);
  nettest::Peer& client = P(1);
  client.stack->Faults().Parse("drop kind=4", nullptr);  // the client acknowledges nothing
  Sends sends;
  Watch(NETMSG_DATA, 3, client.ip, &sends);
  std::vector<uint32_t> warnings;
  host.session->callbacks.CB_Event = [&](const NetEventRecord& r) {
    if (r.code == 0 && r.slot == 0) warnings.push_back(clock);
  };
  // The host sends a message every unit, each reaching its fifth send four units later; the
  // client talks to the host every other unit.
  uint32_t seq = 0;
  for (int unit = 0; unit < 60; ++unit) {
    host.SendData(nettest::MakeNumbered({0, 1, ++seq}), 0);
    if (unit % 2 == 0) client.SendData(nettest::MakeNumbered({1, 1, uint32_t(unit / 2 + 1)}), kNetServerSlot);
    for (int s = 0; s < 100; ++s) Step(10);
  }
  EXPECT_TRUE(host.server->IsConnected(0));
  EXPECT_FALSE(Saw(0, 2));
  EXPECT_GE(sends.ticks.size(), 55u);
  ASSERT_GE(warnings.size(), 2u);
  for (size_t i = 1; i < warnings.size(); ++i) EXPECT_GT(warnings[i] - warnings[i - 1], 20000u);
  EXPECT_LE(warnings.size(), 3u);
  // Once acknowledgements flow again, the queue empties.
  client.stack->Faults().Clear();
  ASSERT_TRUE(RunUntil([&] { return !host.server->HasPendingData(); }, 3000));
}

TEST_F(NetTiming, ConnectResendsTakeNewIdsAndTheAnswerIsTimedAgainstItsOwnRequest) {
  nettest::Peer& host = Add();
  nettest::Peer& client = Add();
  // The host's clock runs 5 s ahead; its first CONNACK is lost and its second comes after the
  // next request.
  host.stack->SetClock([this] { return clock + 5000; });
  host.stack->Faults().Parse("drop kind=1 limit=1;delay kind=1 ms=1500", nullptr);
  host.Host();
  client.MakeClient();
  std::vector<std::pair<uint32_t, uint32_t>> requests;  // (id, tick)
  uint32_t answeredTick = 0, answerId = 0;
  net.tap = [&](const pnet::Address&, const pnet::Address&, const uint8_t* d, int n) {
    if (n < kNetHeaderSize) return;
    const NetHeader h = ReadNetHeader(d);
    if (h.kind == NETMSG_CONNECT) requests.emplace_back(h.id, clock);
    if (h.kind == NETMSG_CONNACK && !answerId) {
      answerId = h.id;
      answeredTick = GetNetU32(d + kNetHeaderSize + 4);
    }
  };
  ASSERT_EQ(client.client->Connect(host.ip), 1);
  ASSERT_TRUE(RunUntil([&] { return Saw(1, 5); }, 10000));
  // The first request is answered with the value to send back from the client's address; the
  // answer to the second (which carries it) is lost, the third's comes after the fourth request.
  ASSERT_GE(requests.size(), 4u);
  for (uint32_t i = 0; i < 4; ++i) EXPECT_EQ(requests[i].first, i + 1);
  ASSERT_EQ(answerId, 3u);
  const uint32_t handled = Last(1, 5)->tick;
  const int32_t expected = int32_t((handled - requests[2].second) / 2 + (answeredTick - handled));
  EXPECT_EQ(client.client->ClockOffset(), expected);
  EXPECT_NE(int32_t((handled - requests[3].second) / 2 + (answeredTick - handled)), expected);
  EXPECT_EQ(client.client->GetSessionTime(), clock + uint32_t(expected));
  // The late answer to the third request changes nothing.
  const int32_t offset = client.client->ClockOffset();
  RunUntil([] { return false; }, 2000);
  EXPECT_EQ(client.client->ClockOffset(), offset);
  EXPECT_EQ(host.server->ConnectedCount(), 1);
}

}  // namespace
