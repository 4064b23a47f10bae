// Session forming whatever order and losses its datagrams meet, on the in-memory net. The host
// starts the session the moment it has taken both clients in, before their SYNs are back, so a
// SESSIONINFO may reach a client before its CONNACK. First a table of single faults on the forming
// datagrams between the host and one client, then chaos on every datagram of every peer.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "NetPeerFixture.h"

namespace {

using nettest::Peer;
using nettest::PeerFixture;

constexpr int kClients = 2;

class NetFormingOrder : public PeerFixture {
 protected:
  // A host and its clients in place of the peers before; the rules of each peer's stack are given.
  void Make(const std::string& hostRules, const std::string& clientRules, const std::string& otherRules = "") {
    Restart();
    Peer& host = Add();
    host.Host();
    for (int i = 1; i <= kClients; ++i) Add().MakeClient();
    const std::string rules[] = {hostRules, clientRules, otherRules};
    for (int i = 0; i <= kClients; ++i) {
      std::string bad;
      ASSERT_TRUE(P(i).stack->Faults().Parse(rules[i], &bad)) << bad;
    }
  }
  Peer& Host() { return P(0); }
  Peer& Client(int i) { return P(i); }

  // Connects the clients, starts the session as soon as the host holds them all (optionally taking
  // nobody new from then on, as a full game room does) and runs until every peer reported the
  // session established. A client whose connection attempt timed out tries again, as the lobby
  // launch does. The clients up to `asked` have asked already.
  bool Forms(uint32_t limitMs, bool refuseWhenFull = false, int asked = 0) {
    for (int i = asked + 1; i <= kClients; ++i) Client(i).client->Connect(Host().ip);
    bool started = false;
    onCode = [&](int peer, int code) {
      if (code == 6 && peer > 0) Client(peer).client->Connect(Host().ip);
    };
    const bool formed = RunUntil([&] {
      if (!started && Host().server->ConnectedCount() == kClients) {
        started = true;
        if (refuseWhenFull) Host().server->SetRefuseConnections(true);
        Host().server->StartSession(kClients + 1);
      }
      for (int i = 0; i <= kClients; ++i)
        if (!Saw(i, 8)) return false;
      return true;
    }, limitMs);
    onCode = nullptr;
    return formed;
  }
  // The tables every side must hold once the session is established.
  void ExpectSameTables() {
    const int expected[8] = {0, 1, -1, -1, -1, -1, -1, 7};
    for (int i = 0; i <= kClients; ++i) {
      Peer& p = P(i);
      SCOPED_TRACE(p.name);
      EXPECT_EQ(p.State(), NETSTATE_CONNESTABLISHED);
      for (int k = 0; k < 8; ++k) EXPECT_EQ(p.session->netIds[k], expected[k]) << "index " << k;
      if (i == 0) continue;
      EXPECT_EQ(p.client->GetPlayerCount(), kClients + 1);
      EXPECT_STREQ(p.client->NameOf(7), Host().name.c_str());
      // The other client, whichever slot the host gave it.
      Peer& o = Client(i == 1 ? 2 : 1);
      const int other = o.client->OwnSlot();
      EXPECT_NE(other, p.client->OwnSlot());
      EXPECT_STREQ(p.client->NameOf(other), o.name.c_str());
      EXPECT_EQ(p.session->peers[other].ip, o.ip);
    }
  }
};

TEST_F(NetFormingOrder, EverySingleLossOrLateDatagramStillFormsTheSession) {
  struct Row {
    const char* what;
    bool onHost;  // the rule is on the host's stack (to the first client), else on the first client's
    const char* rule;
    bool refuseWhenFull = false;
    bool asksOn = false;  // the first client does not give up on its request
  } rows[] = {
      {"the CONNACK lost once", true, "drop kind=1 limit=1"},
      {"the CONNACK lost once while the host takes nobody new", true, "drop kind=1 limit=1", true},
      {"the CONNACK behind every SESSIONINFO", true, "delay kind=1 ms=600 limit=1"},
      {"the CONNACK repeated", true, "dup kind=1 limit=1"},
      {"the CONNACK lost once and a SESSIONINFO late", true, "drop kind=1 limit=1;delay kind=9 ms=1500 limit=1"},
      // The SESSIONINFO shows the client that the host holds its slot: it asks on for its CONNACK.
      {"every CONNACK of ten tries lost and a SESSIONINFO late", true, "drop kind=1 limit=12;delay kind=9 ms=5000 limit=1",
       false, true},
      // Not a single loss: the client gives up waiting and asks again from a new socket.
      {"the CONNACK lost ten times", true, "drop kind=1 limit=10"},
      {"the first SESSIONINFO lost", true, "drop kind=9 limit=1"},
      {"a SESSIONINFO behind the next datagram", true, "reorder kind=9 limit=1"},
      {"every SESSIONINFO repeated", true, "dup kind=9"},
      {"the host's READY lost once", true, "drop kind=11 limit=1"},
      {"the host's acknowledgement of the SYN lost", true, "drop kind=4 limit=1"},
      {"the host's acknowledgement of the client's READY lost", true, "drop kind=4 skip=1 limit=1"},
      {"the CONNECT lost once", false, "drop kind=0 limit=1"},
      {"the SYN lost once", false, "drop kind=10 limit=1"},
      {"the client's READY lost once", false, "drop kind=11 limit=1"},
      {"the acknowledgement of the first SESSIONINFO lost", false, "drop kind=4 limit=1"},
      {"the acknowledgements held back", false, "delay kind=4 ms=700 limit=3"},
      {"the client's READY behind its acknowledgements", false, "reorder kind=11 limit=1"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    // The host's rule aims at the first client.
    const std::string to = " to=" + pnet::IpText(nettest::BlockIp(11));
    std::string hostRule, clientRule;
    if (r.onHost) {
      for (std::string rest = r.rule; !rest.empty();) {
        const size_t cut = rest.find(';');
        hostRule += (hostRule.empty() ? "" : ";") + rest.substr(0, cut) + to;
        rest = cut == std::string::npos ? "" : rest.substr(cut + 1);
      }
    } else {
      clientRule = r.rule;
    }
    Make(hostRule, clientRule);
    ASSERT_EQ(Client(1).ip, nettest::BlockIp(11));
    const bool formed = Forms(20000, r.refuseWhenFull);
    EXPECT_TRUE(formed) << "host:\n" << Host().log.substr(0, 4000) << "\nclient:\n" << Client(1).log.substr(0, 4000);
    if (formed) ExpectSameTables();
    if (r.asksOn) {
      EXPECT_FALSE(Saw(1, 6)) << "the client gave up on its request";
    }
  }
}

// A client's CONNECT that came late and whose CONNACK was lost: its resend, a second after it was
// sent and so within the second of the first answer, is answered again.
TEST_F(NetFormingOrder, AResendAfterALostConnackIsAnsweredInTheSameSecond) {
  Make("drop kind=1 limit=1 to=" + pnet::IpText(nettest::BlockIp(11)), "delay kind=0 ms=400 limit=1");
  const uint32_t asked = clock;
  ASSERT_EQ(Client(1).client->Connect(Host().ip), 1);
  ASSERT_TRUE(RunUntil([&] { return Client(1).client->IsConnected(); }, 20000)) << Host().log;
  EXPECT_LT(clock - asked, 1500u) << "host:\n" << Host().log << "\nclient:\n" << Client(1).log;
  size_t resends = 0;
  for (size_t at = Client(1).log.find("type == 0"); at != std::string::npos; at = Client(1).log.find("type == 0", at + 1))
    ++resends;
  EXPECT_EQ(resends, 1u) << Client(1).log;
}

// A request to join from an earlier socket of a client that arrives late, held back or right
// behind the request of the client's new socket: the slot stays with the new socket, whose
// datagrams go on being heard. The table: the client gave up on its first socket (its requests
// lost) and joined from a new one, then the first socket's first request came, or its request
// with the host's value for that socket (which shows the address, but the slot's new socket still
// speaks); and a request of an earlier socket in the same read as the new socket's first.
TEST_F(NetFormingOrder, ALateRequestOfAClientsEarlierSocketLeavesItsSlotAlone) {
  const struct {
    const char* what;
    const char* rule;  // the client's faults; none: the earlier socket's request is injected
  } rows[] = {
      {"the first socket's first request two seconds late", "delay kind=0 ms=12000 limit=1;drop kind=0 skip=1 limit=9"},
      {"the first socket's request with the host's value two seconds late",
       "delay kind=0 skip=1 ms=12000 limit=1;drop kind=0 skip=2 limit=9"},
      {"an earlier socket's request right behind the new socket's first", ""},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.what);
    Make("", r.rule);
    if (!*r.rule) {
      NetConnectRecord request;
      request.name = Client(1).name;
      uint8_t bytes[kNetHeaderSize + kNetConnectSize];
      WriteNetConnect(request, bytes + kNetHeaderSize);
      NetHeader h;
      h.kind = NETMSG_CONNECT;
      h.destination = kNetServerSlot;
      h.sender = -1;
      h.id = 10;
      h.length = kNetConnectSize;
      h.checksum = NetChecksum(bytes + kNetHeaderSize, kNetConnectSize);
      WriteNetHeader(h, bytes);
      ASSERT_EQ(Client(1).client->Connect(Host().ip), 1);
      // The host asks the new socket to show its address and takes it in; the earlier one's
      // request comes before the client has read its CONNACK.
      ASSERT_EQ(Host().Poll(), 0);
      ASSERT_EQ(Client(1).Poll(), 0);
      ASSERT_EQ(Host().Poll(), 4);
      const pnet::Address earlier{Client(1).ip, 39999}, server{Host().ip, kNetGamePort};
      ASSERT_TRUE(net.Inject(earlier, server, bytes, int(sizeof bytes)));
    }
    ASSERT_TRUE(Forms(30000, false, *r.rule ? 0 : 1)) << Host().log;
    if (*r.rule) {
      EXPECT_TRUE(Saw(1, 6)) << "the client did not give up on its first socket";
    }
    for (uint32_t k = 1; k <= 20; ++k) {
      Client(1).SendData(nettest::MakeNumbered({1, 5, k}), kNetServerSlot);
      RunUntil([] { return false; }, 1000);
    }
    const size_t heard = Host().received[{1, 5}].size();
    EXPECT_EQ(heard, 20u) << Host().log;
    EXPECT_FALSE(Saw(0, 2) || Saw(1, 2)) << "host:\n" << Host().log << "\nclient:\n" << Client(1).log;
    EXPECT_EQ(Client(1).State(), NETSTATE_CONNESTABLISHED);
  }
}

// Every datagram of every peer dropped (35 %), repeated (15 %) and held back behind the next
// (20 %): twenty sessions, each with seeds of its own, all form with the same tables on every
// side. KORVANE_CHAOS_BASE moves the seeds, for loops of runs.
TEST_F(NetFormingOrder, ChaosOnEveryDatagramFormsEverySession) {
  const char* baseText = std::getenv("KORVANE_CHAOS_BASE");
  const int base = baseText ? std::atoi(baseText) : 1;
  int formedCount = 0;
  size_t resends = 0;
  for (int run = 0; run < 20; ++run) {
    const int seed = (base + run) * 3;
    SCOPED_TRACE("seeds from " + std::to_string(seed));
    auto rules = [](int s) { return "seed=" + std::to_string(s) + ";drop p=35;dup p=15;reorder p=20"; };
    Make(rules(seed), rules(seed + 1), rules(seed + 2));
    const bool formed = Forms(120000);
    for (int i = 0; i <= kClients; ++i)
      for (size_t at = P(i).log.find("Resend datagram"); at != std::string::npos; at = P(i).log.find("Resend datagram", at + 1))
        ++resends;
    EXPECT_TRUE(formed) << "host:\n"
                        << Host().log.substr(Host().log.size() > 5000 ? Host().log.size() - 5000 : 0) << "\nclient 1:\n"
                        << Client(1).log.substr(Client(1).log.size() > 5000 ? Client(1).log.size() - 5000 : 0);
    if (!formed) continue;
    ++formedCount;
    ExpectSameTables();
  }
  std::printf("chaos: %d of 20 sessions formed (seeds from %d), %zu datagrams resent\n", formedCount, base * 3, resends);
  // The faults were met: what was lost came again.
  EXPECT_GT(resends, 20u);
}

}  // namespace
