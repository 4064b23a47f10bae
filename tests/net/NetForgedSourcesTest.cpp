// Senders that forge their source addresses, as anyone on a LAN may, against a live host and its
// players on loopback sockets: requests to join from addresses where nobody reads the answer take
// no place; requests from a player's IP at other ports take no slot from it, even from a socket
// there that reads the answer, while the player still plays; scan replies that nobody asked for
// are not listed beside the real host. The value that shows an address holds for that address
// alone, and for a while.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "ForgedDatagrams.h"
#include "net/NetStrangers.h"
#include "NetPeerFixture.h"
#include "PeerLogs.h"

namespace {

using nettest::Bytes;
using peerlogs::Count;
using peerlogs::Tail;
using nettest::Peer;

class NetForgedSources : public nettest::RealPeerFixture {
 protected:
  // A message each way between the host and each client, which must arrive (in the room, as room
  // data).
  void ExpectGoodTraffic(int clients) {
    const uint32_t k = ++good_;
    for (int i = 1; i <= clients; ++i) {
      const std::vector<uint8_t> up = nettest::MakeNumbered({uint32_t(i), 5, k}), down = nettest::MakeNumbered({0, 5, k});
      const int slot = P(i).client->OwnSlot();
      if (P(0).session->roomPhase) {
        P(i).client->SendRoomData(up.data(), int(up.size()), kNetServerSlot);
        P(0).server->SendRoomData(down.data(), int(down.size()), slot, kNetDriverSender);
      } else {
        P(i).SendData(up, kNetServerSlot);
        P(0).SendData(down, slot);
      }
    }
    EXPECT_TRUE(RunUntil([&] {
      for (int i = 1; i <= clients; ++i)
        if (P(0).received[{uint32_t(i), 5}].size() != k || P(i).received[{0, 5}].size() != k) return false;
      return true;
    }, 5000)) << "good traffic stopped after " << k - 1 << "\nhost:\n" << Tail(P(0).log);
  }
  uint32_t good_ = 0;
};

// Requests to join with this session's tag and zeroed join values, one a second from each of 2 or
// 8 forged addresses, from before the players ask until the session has formed: the host answers
// each with the value to send back from there, which nobody does, and the two players take the
// two free places and form the session.
TEST_F(NetForgedSources, PhantomRequestsTakeNoPlaceAndThePlayersFormTheSession) {
  for (int phantoms : {2, 8}) {
    SCOPED_TRACE(std::to_string(phantoms) + " forged addresses");
    Restart();
    good_ = 0;
    Peer& host = Add();
    host.Host();
    host.server->SetPlayerCount(3);
    const pnet::Address to = host.server->GameAddress();
    const Bytes request = nettest::JoinRequest("");
    int next = 0;
    // One request every 1000 / phantoms ms, the addresses in turn.
    auto ask = [&](int step) {
      if (step % (100 / phantoms) != 0) return;
      const pnet::Address from{nettest::BlockIp(60 + next), uint16_t(45000 + next)};
      next = (next + 1) % phantoms;
      ASSERT_TRUE(nettest::SendFromAddress(from, to, request));
    };
    int step = 0;
    for (; step < 300; ++step) {
      ask(step);
      Step(10);
    }
    for (int i = 1; i <= 2; ++i) {
      Peer& player = Add();
      player.MakeClient();
      ASSERT_EQ(player.client->Connect(host.ip), 1);
    }
    bool started = false;
    for (; step < 1300 && !(Saw(0, 8) && Saw(1, 8) && Saw(2, 8)); ++step) {
      ask(step);
      Step(10);
      if (!started && host.server->ConnectedCount() == 2 && AllReported()) {
        started = true;
        host.server->StartSession(3);
      }
    }
    ASSERT_TRUE(Saw(0, 8) && Saw(1, 8) && Saw(2, 8)) << Tail(host.log);
    EXPECT_FALSE(Saw(1, 3) || Saw(2, 3)) << "a player was refused";
    for (int slot = 0; slot < kNetClientSlots; ++slot) {
      if (!host.server->IsConnected(slot)) continue;
      const uint32_t ip = host.server->PlayerAddress(slot);
      EXPECT_TRUE(ip == P(1).ip || ip == P(2).ip) << "slot " << slot << " is held by " << pnet::IpText(ip);
    }
    EXPECT_EQ(host.server->ConnectedCount(), 2);
    EXPECT_EQ(Count(host.log, "Receive NETMSG_CONNECT"), 2) << Tail(host.log);
    ExpectGoodTraffic(2);
  }
}

// Whole requests to join from a player's IP at other ports, two half a second apart from each port,
// in the room and in the running game: from sockets closed at once (a forger elsewhere), and from
// sockets there that read the host's answer and send its value back (a program on the player's
// machine). The player keeps its slot and plays on: its socket still speaks.
TEST_F(NetForgedSources, RequestsFromAPlayersIpAtOtherPortsLeaveItInItsSlot) {
  const struct {
    const char* what;
    bool established;
    bool answers;
  } cases[] = {
      {"in the room, from sockets closed at once", false, false},
      {"in the room, from sockets that send the value back", false, true},
      {"in the game, from sockets closed at once", true, false},
      {"in the game, from sockets that send the value back", true, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Restart();
    good_ = 0;
    if (c.established) {
      ASSERT_TRUE(Form(2));
    } else {
      Peer& host = Add();
      host.Host();
      for (int i = 1; i <= 2; ++i) {
        Peer& player = Add();
        player.MakeClient();
        ASSERT_EQ(player.client->Connect(host.ip), 1);
      }
      ASSERT_TRUE(RunUntil([&] { return host.server->ConnectedCount() == 2 && AllReported(); }, 5000));
    }
    Peer& host = P(0);
    Peer& player = P(1);
    const int slot = player.client->OwnSlot();
    const size_t codesBefore[] = {history[0].size(), history[1].size(), history[2].size()};
    ExpectGoodTraffic(2);
    pnet::Stack there;
    there.SetLocalIp(player.ip);
    there.SetLoopbackOnly(true);
    const pnet::Address to = host.server->GameAddress();
    const Bytes request = nettest::JoinRequest(player.name);
    for (int port = 0; port < 4; ++port) {
      const int socket = there.Open(0);
      ASSERT_GE(socket, 0);
      for (int ask = 0; ask < 2; ++ask) {
        ASSERT_EQ(there.SendTo(socket, request.data(), int(request.size()), to), int(request.size()));
        for (int i = 0; i < 50; ++i) {
          Step(10);
          uint8_t answer[kNetMaxDatagram];
          pnet::Address from;
          const int n = there.RecvFrom(socket, answer, sizeof answer, &from);
          if (!c.answers || n != kNetHeaderSize + kNetShowAddressSize) continue;
          ASSERT_EQ(GetNetU32(answer + kNetHeaderSize), kNetShowAddress);
          Bytes shown = request;
          std::copy(answer + kNetHeaderSize + 4, answer + n, shown.begin() + kNetHeaderSize + kNetEchoAt);
          NetHeader h = ReadNetHeader(shown.data());
          h.checksum = NetChecksum(shown.data() + kNetHeaderSize, kNetConnectSize);
          WriteNetHeader(h, shown.data());
          ASSERT_EQ(there.SendTo(socket, shown.data(), int(shown.size()), to), int(shown.size()));
        }
      }
      there.Close(socket);
      ExpectGoodTraffic(2);
    }
    // Long enough for a player who lost its slot to be declared lost.
    RunUntil([] { return false; }, 12000, 50);
    ExpectGoodTraffic(2);
    for (int i = 0; i < 3; ++i)
      for (size_t r = codesBefore[i]; r < history[size_t(i)].size(); ++r)
        ADD_FAILURE() << "peer " << i << " reported code " << history[size_t(i)][r].code << " for slot "
                      << history[size_t(i)][r].out.slot << "\nhost:\n" << Tail(host.log);
    EXPECT_TRUE(host.server->IsConnected(slot));
    EXPECT_EQ(host.server->PlayerAddress(slot), player.ip);
    EXPECT_EQ(host.server->NameOf(slot), player.name);
    EXPECT_EQ(player.State(), c.established ? NETSTATE_CONNESTABLISHED : NETSTATE_CONNECTING);
    std::string why;
    for (int i = 0; i < 3; ++i) EXPECT_TRUE(nettest::InOrderOnce(P(i), &why)) << why;
  }
}

// Scan replies that nobody asked for, with this session's tag and the host's own name, from 64
// forged servers to a guest's discovery port, from before its scan on: the guest lists the real
// host at its first scan, and only the host.
TEST_F(NetForgedSources, UnaskedScanRepliesAreNotListedBesideTheHost) {
  const struct {
    const char* what;
    int perStep;  // replies in each 10 ms
  } cases[] = {
      {"100 a second from the 64 in turn", 1},
      {"100 a second from each of the 64", 64},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Restart();
    Peer& host = Add();
    host.Host();
    Peer& guest = Add();
    guest.MakeClient();
    guest.stack->SetScanTarget({host.ip, kNetDiscoveryPort});
    nettest::Sources fakes(20, 64);
    ASSERT_TRUE(fakes.Open());
    Bytes name(kNetConnectSize, 0);
    const std::string text = "0" + host.name;
    std::copy(text.begin(), text.end(), name.begin());
    const Bytes reply = nettest::Datagram(nettest::Header(NETMSG_SCANREPLY, 0, kNetServerSlot), name);
    auto flood = [&] { fakes.Send(reply, {guest.ip, kNetDiscoveryPort}, c.perStep); };
    for (int i = 0; i < 100; ++i) {
      flood();
      Step(10);
    }
    ASSERT_EQ(guest.client->ScanForServers(), 1);
    for (int i = 0; i < 50; ++i) {
      flood();
      Step(10);
    }
    std::vector<std::pair<uint32_t, std::string>> found;
    while (const NetFoundServer* f = guest.client->NextFoundServer()) found.emplace_back(f->ip, f->name);
    ASSERT_EQ(found.size(), 1u) << guest.log.substr(0, 3000);
    EXPECT_EQ(found[0].first, host.ip);
    EXPECT_EQ(found[0].second, host.name);
  }
}

// The value a host sends for an address shows that address only, and only for a while: sent back
// from another port of its IP or from another IP at its port it is asked for again, as it is once
// two of the host's 20 s windows have begun since; within the next window it still holds.
class NetAddressValue : public nettest::PeerFixture {};

TEST_F(NetAddressValue, ShowsOnlyItsOwnAddressAndOnlyForAWhile) {
  const pnet::Address a{nettest::BlockIp(50), 41000}, samePortElsewhere{nettest::BlockIp(51), 41000},
      otherPort{nettest::BlockIp(50), 41001};
  const struct {
    const char* what;
    pnet::Address answerer;
    uint32_t after;  // ms from the value's window's start
    bool holds;
  } cases[] = {
      {"from its own address at once", a, 10, true},
      {"from another port of its IP", otherPort, 10, false},
      {"from another IP at its port", samePortElsewhere, 10, false},
      {"from its own address in the next window", a, 39000, true},
      {"from its own address two windows on", a, 41000, false},
  };
  // The host's last answer to each address: its kind and, for a refusal, the reason.
  std::vector<std::pair<pnet::Address, std::pair<uint32_t, Bytes>>> answers;
  net.tap = [&](const pnet::Address&, const pnet::Address& to, const uint8_t* d, int n) {
    if (n < kNetHeaderSize) return;
    answers.emplace_back(to, std::make_pair(GetNetU32(d), Bytes(d + kNetHeaderSize, d + n)));
  };
  auto lastTo = [&](const pnet::Address& to) -> const std::pair<uint32_t, Bytes>* {
    for (auto it = answers.rbegin(); it != answers.rend(); ++it)
      if (it->first == to) return &it->second;
    return nullptr;
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Restart();
    answers.clear();
    Peer& host = Add();
    host.Host();
    clock = (clock / 20000 + 1) * 20000;  // a window of the host's values begins
    const pnet::Address game = host.server->GameAddress();
    const Bytes request = nettest::JoinRequest("joiner");
    ASSERT_TRUE(net.Inject(a, game, request.data(), int(request.size())));
    Step(1);
    const auto* asked = lastTo(a);
    ASSERT_TRUE(asked && asked->first == NETMSG_CONNREF && asked->second.size() == size_t(kNetShowAddressSize) &&
                GetNetU32(asked->second.data()) == kNetShowAddress);
    NetConnectRecord r;
    r.name = "joiner";
    Bytes data(kNetConnectSize);
    WriteNetConnect(r, data.data());
    std::copy(asked->second.begin() + 4, asked->second.end(), data.begin() + kNetEchoAt);
    const Bytes shown = nettest::Datagram(nettest::Header(NETMSG_CONNECT, kNetServerSlot, -1, 1), data);
    clock += c.after - 1;
    answers.clear();
    ASSERT_TRUE(net.Inject(c.answerer, game, shown.data(), int(shown.size())));
    Step(1);
    const auto* answer = lastTo(c.answerer);
    ASSERT_NE(answer, nullptr);
    const bool askedAgain = answer->first == NETMSG_CONNREF && answer->second.size() >= 4 &&
                            GetNetU32(answer->second.data()) == kNetShowAddress;
    EXPECT_EQ(!askedAgain, c.holds) << "answered with kind " << answer->first << "\n" << Tail(host.log);
  }
  net.tap = nullptr;
}

// A sender that has shown its address may replay its request without end (here another session's,
// refused each time): the host tells of it a few times a second, not once for each.
TEST_F(NetAddressValue, ARequestReplayedWithItsValueIsToldAFewTimesASecond) {
  const pnet::Address a{nettest::BlockIp(50), 41000};
  Bytes value;
  net.tap = [&](const pnet::Address&, const pnet::Address& to, const uint8_t* d, int n) {
    if (to == a && n == kNetHeaderSize + kNetShowAddressSize && GetNetU32(d) == NETMSG_CONNREF &&
        GetNetU32(d + kNetHeaderSize) == kNetShowAddress)
      value.assign(d + kNetHeaderSize + 4, d + n);
  };
  Peer& host = Add();
  host.Host();
  const pnet::Address game = host.server->GameAddress();
  const Bytes request = nettest::JoinRequest("replayer", 9);
  ASSERT_TRUE(net.Inject(a, game, request.data(), int(request.size())));
  Step(1);
  ASSERT_EQ(value.size(), size_t(kNetEchoSize));
  NetConnectRecord r;
  r.name = "replayer";
  Bytes data(kNetConnectSize);
  WriteNetConnect(r, data.data());
  std::copy(value.begin(), value.end(), data.begin() + kNetEchoAt);
  const Bytes shown = nettest::Datagram(nettest::Header(NETMSG_CONNECT, kNetServerSlot, -1, 1, 9), data);
  const size_t before = size_t(Count(host.log, "Receive NETMSG_CONNECT"));
  for (int i = 0; i < 400; ++i) {
    ASSERT_TRUE(net.Inject(a, game, shown.data(), int(shown.size())));
    Step(5);
  }
  net.tap = nullptr;
  EXPECT_GT(Count(host.log, "refused"), 0) << Tail(host.log);
  EXPECT_LE(size_t(Count(host.log, "Receive NETMSG_CONNECT")) - before, size_t(2 * NetStrangers::kLinesPerSecond + 2))
      << Tail(host.log);
}

}  // namespace
