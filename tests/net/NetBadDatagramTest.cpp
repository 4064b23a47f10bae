// Bad datagrams from a raw socket of the test against a live server and a live client on loopback
// sockets: each is refused with its log line, nothing crashes, and good traffic goes on. A
// participant is known by its whole address: from its IP at another port a datagram is a
// stranger's and changes nothing; from the whole address (a forger who copies it) a flood of bad
// datagrams is logged by count once a second. A flood of requests to join from one source leaves
// the other joiners their answers.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "ForgedDatagrams.h"
#include "NetPeerFixture.h"
#include "PeerLogs.h"

namespace {

using nettest::Bytes;
using peerlogs::Count;
using nettest::Datagram;
using nettest::Header;
using nettest::Peer;
using nettest::SendFromAddress;

// The line of the once-a-second report of a stranger's datagrams.
std::string StrangerLine(uint32_t ip) { return "datagrams from " + pnet::IpText(ip) + " refused in "; }

class NetBadDatagrams : public nettest::RealPeerFixture {
 protected:
  void SetUp() override {
    ASSERT_TRUE(Form(1));
    for (uint32_t host : {60u, 10u, 11u}) {
      raw_.push_back(std::make_unique<pnet::Stack>());
      raw_.back()->SetLocalIp(nettest::BlockIp(int(host)));
      raw_.back()->SetLoopbackOnly(true);
      rawSocket_.push_back(raw_.back()->Open(0));
      ASSERT_GE(rawSocket_.back(), 0);
    }
  }
  void TearDown() override {
    for (size_t i = 0; i < raw_.size(); ++i) raw_[i]->Close(rawSocket_[i]);
    RealPeerFixture::TearDown();
  }
  // A stranger; the server's or the client's IP at another port; the server's or the client's
  // whole address.
  enum From { Stranger, ServerIp, ClientIp, ServerAddress, ClientAddress };
  void Send(From from, const pnet::Address& to, const Bytes& bytes) {
    if (from == ServerAddress || from == ClientAddress) {
      ASSERT_TRUE(SendFromAddress(from == ServerAddress ? ServerGame() : ClientGame(), to, bytes));
      return;
    }
    ASSERT_EQ(raw_[from]->SendTo(rawSocket_[from], bytes.data(), int(bytes.size()), to), int(bytes.size()));
  }
  pnet::Address ServerGame() { return P(0).server->GameAddress(); }
  pnet::Address ClientGame() { return P(1).client->GameAddress(); }
  // A message each way, which must arrive.
  void ExpectGoodTraffic() {
    const uint32_t k = ++good_;
    P(1).SendData(nettest::MakeNumbered({1, 5, k}), kNetServerSlot);
    P(0).SendData(nettest::MakeNumbered({0, 5, k}), 0);
    EXPECT_TRUE(RunUntil([&] { return P(0).received[{1, 5}].size() == k && P(1).received[{0, 5}].size() == k; }, 5000))
        << "good traffic stopped after " << k - 1;
  }
  std::vector<std::unique_ptr<pnet::Stack>> raw_;
  std::vector<int> rawSocket_;
  uint32_t good_ = 0;
};

TEST_F(NetBadDatagrams, EachIsRefusedWithItsLogLineAndGoodTrafficGoesOn) {
  ExpectGoodTraffic();
  const Bytes data10(10, 0x41);
  Bytes longName(kNetConnectSize, 'N');
  longName[0] = '3';
  Bytes info(kNetSessionInfoSize, 0);
  PutNetU16(info.data(), 5000);
  info[2] = 0xFF;
  info[3] = 200;
  info[8] = 2;
  // A stranger's datagrams are only counted, and told by source once a second.
  const std::string strangerText = StrangerLine(nettest::BlockIp(60));
  const char* const kStrangerLine = strangerText.c_str();
  // A peer's IP at another port is a stranger too.
  const std::string clientIpLine = StrangerLine(nettest::BlockIp(11));
  const std::string serverIpLine = StrangerLine(nettest::BlockIp(10));
  // The server's first message to the client has id 3: its replay.
  Bytes replay;
  {
    const Bytes m = nettest::MakeNumbered({0, 5, 1});
    replay = Datagram(Header(NETMSG_DATA, 0, kNetServerSlot, 3), m);
  }
  struct Case {
    const char* what;
    bool toServer;
    From from;
    Bytes bytes;
    const char* line;  // expected in the receiver's log
  } cases[] = {
      {"shorter than a header", true, ClientAddress, Bytes(10, 1), "10 bytes, shorter than a header"},
      {"shorter than a header", false, ServerAddress, Bytes(23, 1), "23 bytes, shorter than a header"},
      {"length above the bytes received", true, ClientAddress,
       [&] { NetHeader h = Header(NETMSG_DATA, 7, 0); h.length = 100; return Datagram(h, data10); }(),
       "data length 100 but 10 bytes received"},
      {"length above 1300", false, ServerAddress,
       [&] { NetHeader h = Header(NETMSG_DATA, 0, 7); h.length = 1400; return Datagram(h, Bytes(100, 2)); }(),
       "data length 1400 above 1300"},
      {"a 2000-byte datagram", true, ClientAddress, Datagram(Header(NETMSG_DATA, 7, 0, 50), Bytes(1976, 3)),
       "longer than 1324 bytes"},
      {"a 2000-byte datagram", false, ServerAddress, Datagram(Header(NETMSG_DATA, 0, 7, 50), Bytes(1976, 3)),
       "longer than 1324 bytes"},
      {"a wrong checksum", true, ClientAddress,
       [&] { NetHeader h = Header(NETMSG_DATA, 7, 0, 60); h.checksum = 0x1234; return Datagram(h, data10, false); }(),
       "Checksums do not match !!! (CNetIPServer::RecvRaw)"},
      {"a wrong checksum", false, ServerAddress,
       [&] { NetHeader h = Header(NETMSG_DATA, 0, 7, 60); h.checksum = 0x1234; return Datagram(h, data10, false); }(),
       "Checksums do not match !!! (CNetIPClient::RecvRaw)"},
      {"sender 1000", true, ClientAddress, Datagram(Header(NETMSG_DATA, 7, 1000, 61), data10), "refused: sender 1000"},
      {"a connected slot spoken for from another address", true, Stranger,
       Datagram(Header(NETMSG_DISCONNECT, 7, 0, 100), {}), kStrangerLine},
      {"a connected slot spoken for from its IP at another port", true, ClientIp,
       Datagram(Header(NETMSG_DISCONNECT, 7, 0, 100), {}), clientIpLine.c_str()},
      {"the server spoken for from its IP at another port", false, ServerIp,
       Datagram(Header(NETMSG_DISCONNECT, 0, 7, 100), {0, 1}), serverIpLine.c_str()},
      {"SESSIONINFO with slot 200 and name length 5000", false, ServerAddress,
       Datagram(Header(NETMSG_SESSIONINFO, 0, 7, 70), info), "NETMSG_SESSIONINFO refused: participant slot 200"},
      {"DISCONNECT for slot 255", false, ServerAddress, Datagram(Header(NETMSG_DISCONNECT, 0, 7, 100), {255, 1}),
       "NETMSG_DISCONNECT refused: no player slot 255"},
      {"FORCECON from a stranger", false, Stranger,
       [&] { Bytes ip(4); PutNetIp(ip.data(), nettest::BlockIp(60)); return Datagram(Header(NETMSG_FORCECON, 0, 7, 100), ip); }(),
       kStrangerLine},
      {"a DUMMY answer nobody asked for", false, Stranger, Datagram(Header(NETMSG_DUMMY, 0, 7), Bytes(4, 9)),
       kStrangerLine},
      {"kind 14", true, ClientAddress, Datagram(Header(14, 7, 0, 80), data10), "Datagram of kind 14 from"},
      {"kind 99", false, ServerAddress, Datagram(Header(99, 0, 7, 80), data10), "Datagram of kind 99 from"},
      {"a replayed data datagram", false, ServerAddress, replay, "Datagram ID == 3 from player 7 received before"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.what) + (c.toServer ? " to the server" : " to the client"));
    Peer& receiver = P(c.toServer ? 0 : 1);
    receiver.log.clear();
    Send(c.from, c.toServer ? ServerGame() : ClientGame(), c.bytes);
    // A stranger's datagram is told in the next report of refusals, a second on.
    EXPECT_TRUE(RunUntil([&] { return receiver.log.find(c.line) != std::string::npos; }, 2000)) << receiver.log;
    ExpectGoodTraffic();
    // A second on: a participant's address has a few lines of refusals a second, the rest are
    // counted.
    RunUntil([] { return false; }, 1000);
  }
  std::string why;
  EXPECT_TRUE(nettest::InOrderOnce(P(0), &why)) << why;
  EXPECT_TRUE(nettest::InOrderOnce(P(1), &why)) << why;
  EXPECT_TRUE(P(0).server->IsConnected(0));
  EXPECT_EQ(P(1).State(), NETSTATE_CONNESTABLISHED);

  // A scan reply with a 650-character name is listed with the name cut; another session's is not,
  // nor one that does not carry the scan's value back. The stranger hears the scan at its
  // discovery port and answers it.
  const int discovery = raw_[Stranger]->Open(kNetDiscoveryPort);
  ASSERT_GE(discovery, 0);
  P(1).stack->SetScanTarget({nettest::BlockIp(60), kNetDiscoveryPort});
  ASSERT_EQ(P(1).client->ScanForServers(), 1);
  uint8_t scan[kNetMaxDatagram];
  pnet::Address scanner;
  int n = -1;
  for (int i = 0; i < 100 && n < 0; ++i) {
    Step(10);
    n = raw_[Stranger]->RecvFrom(discovery, scan, sizeof scan, &scanner);
  }
  raw_[Stranger]->Close(discovery);
  ASSERT_EQ(n, kNetHeaderSize + kNetConnectSize);
  Bytes answer = longName;
  std::copy(scan + kNetHeaderSize + kNetEchoAt, scan + n, answer.begin() + kNetEchoAt);
  Send(Stranger, {P(1).ip, kNetDiscoveryPort}, Datagram(Header(NETMSG_SCANREPLY, 0, 7, 0, 9), answer));
  Step(10);
  Send(Stranger, {P(1).ip, kNetDiscoveryPort}, Datagram(Header(NETMSG_SCANREPLY, 0, 7), longName));
  Step(10);
  Send(Stranger, {P(1).ip, kNetDiscoveryPort}, Datagram(Header(NETMSG_SCANREPLY, 0, 7), answer));
  Step(10);
  const NetFoundServer* found = P(1).client->NextFoundServer();
  ASSERT_NE(found, nullptr);
  EXPECT_EQ(std::string(found->name), std::string(kNetNameLength, 'N'));
  EXPECT_EQ(found->clients, 3);
  EXPECT_EQ(P(1).client->NextFoundServer(), nullptr);
}

// A flood from an address outside the session, of every kind a stranger might send (this
// session's data and acknowledgements with its tag, requests to join, probes, scraps): each
// datagram is refused unread and counted, or (a request to join, a probe) answered with no more
// bytes and no line of its own; the log holds a line per source and second, and the game's
// traffic goes on.
TEST_F(NetBadDatagrams, AStrangersFloodIsCountedBySourceOnceASecond) {
  NetConnectRecord join;
  join.name = "flood";
  Bytes connect(kNetConnectSize);
  WriteNetConnect(join, connect.data());
  const Bytes floods[] = {
      Datagram(Header(NETMSG_DATA, 7, 0, 9), Bytes(100, 7)), Datagram(Header(NETMSG_ACK, 7, 0, 5), {}),
      Datagram(Header(NETMSG_CONNECT, 7, -1, 1), connect),   Datagram(Header(NETMSG_DUMMY, 7, -1), Bytes(4, 0)),
      Datagram(Header(NETMSG_READY, 7, 0, 2), {}),           Bytes(10, 0x55)};
  const Bytes toClient = Datagram(Header(NETMSG_DATA, 0, 7, 9), Bytes(100, 7));
  P(0).log.clear();
  P(1).log.clear();
  const uint32_t start = clock;
  size_t sent = 0;
  for (int step = 0; step < 500; ++step) {
    for (int i = 0; i < 100; ++i, ++sent) Send(Stranger, ServerGame(), floods[sent % std::size(floods)]);
    for (int i = 0; i < 20; ++i) Send(Stranger, ClientGame(), toClient);
    Step(10);
    if (step % 100 == 50) ExpectGoodTraffic();
  }
  RunUntil([] { return false; }, 1100);
  const double seconds = (clock - start) / 1000.0;
  // Every datagram was refused, apart from the requests and probes (two of the six kinds) and
  // what the sockets dropped when full.
  EXPECT_GT(P(0).server->StrangersRefused(), sent * 4 / 6 * 9 / 10);
  EXPECT_GT(P(1).client->StrangersRefused(), uint64_t(500 * 20 * 9 / 10));
  const std::string source = "datagrams from " + pnet::IpText(nettest::BlockIp(60)) + " refused in ";
  for (int p = 0; p < 2; ++p) {
    SCOPED_TRACE(p == 0 ? "server" : "client");
    const std::string& log = P(p).log;
    size_t reports = 0;
    for (size_t at = log.find(source); at != std::string::npos; at = log.find(source, at + 1)) ++reports;
    EXPECT_GE(reports, size_t(seconds) - 1);
    EXPECT_LE(reports, size_t(seconds) + 1);
    // The reports, and no line for any answer.
    EXPECT_LT(log.size(), size_t(seconds * 4 * 120 + 4000)) << log.substr(0, 3000);
  }
  const size_t asked = size_t(Count(P(0).log, "requests to join asked to show their address in "));
  EXPECT_GE(asked, size_t(seconds) - 1);
  EXPECT_LE(asked, size_t(seconds) + 1);
  ExpectGoodTraffic();
  EXPECT_TRUE(P(0).server->IsConnected(0));
  EXPECT_EQ(P(1).State(), NETSTATE_CONNESTABLISHED);
}

// A flood faster than the game reads fills the game socket's receive buffer: the players'
// datagrams have sockets of their own and arrive at once, not a resend later.
TEST_F(NetBadDatagrams, AGameSocketFullOfAStrangersDatagramsDelaysNoPlayersDatagram) {
  ExpectGoodTraffic();
  const Bytes flood = Datagram(Header(NETMSG_DATA, 7, 0, 9), Bytes(100, 7));
  for (int i = 0; i < 5000; ++i) {
    Send(Stranger, ServerGame(), flood);
    Send(Stranger, ClientGame(), flood);
  }
  P(1).SendData(nettest::MakeNumbered({1, 6, 1}), kNetServerSlot);
  P(0).SendData(nettest::MakeNumbered({0, 6, 1}), 0);
  // Well before the first resend (a time unit on).
  EXPECT_TRUE(RunUntil([&] { return P(0).received[{1, 6}].size() == 1 && P(1).received[{0, 6}].size() == 1; }, 200));
  EXPECT_GT(P(0).server->StrangersRefused(), 100u);
  EXPECT_GT(P(1).client->StrangersRefused(), 100u);
}

TEST_F(NetBadDatagrams, RandomDatagramsCrashNothing) {
  std::mt19937 random(12345);
  auto pick = [&](int n) { return int(random() % uint32_t(n)); };
  const int kinds[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 99};
  const int32_t slots[] = {-1, 0, 1, 5, 6, 7, 8, 200, 1000, 1001, 10000, int32_t(0x80000000)};
  auto randomDatagram = [&] {
    NetHeader h = Header(uint32_t(kinds[pick(20)]), slots[pick(12)], slots[pick(12)], uint32_t(pick(3) ? pick(8) : random()));
    Bytes data(size_t(pick(4) == 0 ? pick(1400) : pick(40)));
    for (uint8_t& b : data) b = uint8_t(pick(3) ? pick(256) : pick(8));
    if (h.kind == NETMSG_SESSIONINFO && data.size() >= 20) data[3] = uint8_t(pick(10));
    Bytes bytes = Datagram(h, data, pick(5) != 0);
    if (pick(10) == 0) bytes.resize(size_t(pick(int(bytes.size()) + 1)));
    return bytes;
  };
  // From strangers: the session must not notice.
  for (int i = 0; i < 1500; ++i) {
    const pnet::Address targets[] = {ServerGame(), ClientGame(), {P(0).ip, kNetDiscoveryPort}};
    Send(Stranger, targets[pick(3)], randomDatagram());
    if (i % 50 == 0) Step(10);
  }
  Step(10);
  ExpectGoodTraffic();
  // From the peers' own addresses anything may happen to the session, but nothing crashes; from
  // their IPs at other ports as well.
  for (int i = 0; i < 1500; ++i) {
    const From from = pick(2) ? (pick(2) ? ServerAddress : ServerIp) : (pick(2) ? ClientAddress : ClientIp);
    const pnet::Address targets[] = {ServerGame(), ClientGame(), {P(0).ip, kNetDiscoveryPort}};
    Send(from, targets[pick(3)], randomDatagram());
    if (i % 50 == 0) Step(10);
  }
  RunUntil([] { return false; }, 30000, 50);
}

// A flood of bad datagrams from a participant's own whole address (a forger on the LAN who copies
// it, or a peer gone wrong): a few lines a second, the rest counted by address in a line a second,
// and the game's traffic goes on.
TEST_F(NetBadDatagrams, AFloodFromAParticipantsOwnAddressIsLoggedByCountOnceASecond) {
  ExpectGoodTraffic();
  const Bytes bad[] = {Bytes(10, 1), Datagram(Header(14, 7, 0, 80), Bytes(10, 0x41)),
                       Datagram(Header(NETMSG_DATA, 7, 1000, 61), Bytes(10, 0x41))};
  const Bytes toClient[] = {Bytes(23, 1), Datagram(Header(99, 0, 7, 80), Bytes(10, 0x41))};
  P(0).log.clear();
  P(1).log.clear();
  const uint64_t untoldBefore[] = {P(0).server->RefusalsUntold(), P(1).client->RefusalsUntold()};
  const uint32_t start = clock;
  size_t sent = 0, sentToClient = 0;
  for (int step = 0; step < 300; ++step) {
    for (int i = 0; i < 60; ++i, ++sent) Send(ClientAddress, ServerGame(), bad[sent % std::size(bad)]);
    for (int i = 0; i < 20; ++i, ++sentToClient) Send(ServerAddress, ClientGame(), toClient[sentToClient % 2]);
    Step(10);
    if (step % 100 == 50) ExpectGoodTraffic();
  }
  RunUntil([] { return false; }, 1100);
  const double seconds = (clock - start) / 1000.0;
  // Nearly all were counted without a line of their own (a few a second have theirs).
  EXPECT_GT(P(0).server->RefusalsUntold() - untoldBefore[0], sent * 9 / 10);
  EXPECT_GT(P(1).client->RefusalsUntold() - untoldBefore[1], sentToClient * 9 / 10);
  const pnet::Address sources[] = {ClientGame(), ServerGame()};
  for (int p = 0; p < 2; ++p) {
    SCOPED_TRACE(p == 0 ? "server" : "client");
    const std::string& log = P(p).log;
    const std::string counted = "more datagrams from " + pnet::IpText(sources[p].ip) + ":" +
                                std::to_string(sources[p].port) + " refused in ";
    const size_t reports = size_t(Count(log, counted));
    EXPECT_GE(reports, size_t(seconds) - 1) << log.substr(0, 3000);
    EXPECT_LE(reports, size_t(seconds) + 1);
    // A line per datagram would be thousands; a few a second and the reports stay small.
    EXPECT_LT(log.size(), size_t(seconds * (NetStrangers::kLinesPerSecond + 2) * 150 + 4000)) << log.substr(0, 3000);
  }
  ExpectGoodTraffic();
  std::string why;
  EXPECT_TRUE(nettest::InOrderOnce(P(0), &why)) << why;
  EXPECT_TRUE(nettest::InOrderOnce(P(1), &why)) << why;
  EXPECT_TRUE(P(0).server->IsConnected(0));
  EXPECT_EQ(P(1).State(), NETSTATE_CONNESTABLISHED);
}

// A host and two clients; the test sends from each one's IP at another port, as anyone on that
// machine may. Such a datagram is a stranger's: it drops no player, takes over no sequence and
// tells no client that a player left.
class NetOtherPort : public nettest::RealPeerFixture {
 protected:
  void SetUp() override {
    ASSERT_TRUE(Form(2));
    for (int i = 0; i < 3; ++i) {
      raw_.push_back(std::make_unique<pnet::Stack>());
      raw_.back()->SetLocalIp(P(i).ip);
      raw_.back()->SetLoopbackOnly(true);
      rawSocket_.push_back(raw_.back()->Open(0));
      ASSERT_GE(rawSocket_.back(), 0);
    }
    for (int i = 1; i <= 2; ++i) slot_[i] = P(i).client->OwnSlot();
    for (int i = 0; i < 3; ++i) codesBefore_[i] = history[size_t(i)].size();
  }
  void TearDown() override {
    for (size_t i = 0; i < raw_.size(); ++i) raw_[i]->Close(rawSocket_[i]);
    RealPeerFixture::TearDown();
  }
  // From peer i's IP at another port than its game socket's.
  void SendFromIpOf(int i, const pnet::Address& to, const Bytes& bytes) {
    ASSERT_EQ(raw_[size_t(i)]->SendTo(rawSocket_[size_t(i)], bytes.data(), int(bytes.size()), to), int(bytes.size()));
  }
  pnet::Address GameOf(int i) { return i == 0 ? P(0).server->GameAddress() : P(i).client->GameAddress(); }
  // A message from everyone to everyone, which must arrive at once.
  void ExpectGoodTraffic() {
    const uint32_t k = ++good_;
    P(0).SendData(nettest::MakeNumbered({0, 5, k}), kNetEveryone);
    P(1).SendData(nettest::MakeNumbered({1, 5, k}), kNetEveryone);
    P(2).SendData(nettest::MakeNumbered({2, 5, k}), kNetEveryone);
    EXPECT_TRUE(RunUntil([&] {
      for (int i = 0; i < 3; ++i)
        for (int o = 0; o < 3; ++o)
          if (o != i && P(i).received[{uint32_t(o), 5}].size() != k) return false;
      return true;
    }, 5000)) << "good traffic stopped after " << k - 1;
  }
  // Nothing happened to the session: no peer reported a player that left or was lost, both clients
  // hold their slots and the session, and every message so far came once and in order.
  void ExpectNothingChanged() {
    for (int i = 0; i < 3; ++i)
      for (size_t r = codesBefore_[i]; r < history[size_t(i)].size(); ++r)
        ADD_FAILURE() << "peer " << i << " reported code " << history[size_t(i)][r].code << " for slot "
                      << history[size_t(i)][r].out.slot;
    for (int i = 0; i < 3; ++i) codesBefore_[i] = history[size_t(i)].size();
    for (int i = 1; i <= 2; ++i) {
      EXPECT_TRUE(P(0).server->IsConnected(slot_[i])) << "client " << i;
      EXPECT_EQ(P(i).State(), NETSTATE_CONNESTABLISHED) << "client " << i;
      EXPECT_EQ(P(i).client->OwnSlot(), slot_[i]);
      EXPECT_NE(P(i).session->peers[slot_[3 - i]].ip, 0u) << "client " << i << " forgot the other client";
    }
    std::string why;
    for (int i = 0; i < 3; ++i) EXPECT_TRUE(nettest::InOrderOnce(P(i), &why)) << why;
  }
  std::vector<std::unique_ptr<pnet::Stack>> raw_;
  std::vector<int> rawSocket_;
  int slot_[3] = {};
  size_t codesBefore_[3] = {};
  uint32_t good_ = 0;
};

TEST_F(NetOtherPort, DisconnectAndDataFromAPlayersIpAtAnotherPortChangeNothing) {
  ExpectGoodTraffic();
  struct Row {
    const char* what;
    int from;  // whose IP
    int to;    // which peer
    std::function<Bytes(uint32_t id)> datagram;
    int count;  // ids 1..count
  } rows[] = {
      {"a client's DISCONNECT to the server", 1, 0,
       [&](uint32_t) { return Datagram(Header(NETMSG_DISCONNECT, kNetServerSlot, slot_[1], kNetFixedId), {}); }, 1},
      // Every id the client may use next, each with a message the client never sent.
      {"a client's DATA to the server", 1, 0,
       [&](uint32_t id) {
         return Datagram(Header(NETMSG_DATA, kNetEveryone, slot_[1], id), nettest::MakeNumbered({1, 5, 1000 + id}));
       },
       100},
      {"the server's DISCONNECT notice of the other client to a client", 0, 2,
       [&](uint32_t) {
         return Datagram(Header(NETMSG_DISCONNECT, slot_[2], kNetServerSlot, kNetFixedId), {uint8_t(slot_[1]), 1});
       },
       1},
      {"the server's DATA to a client", 0, 2,
       [&](uint32_t id) {
         return Datagram(Header(NETMSG_DATA, slot_[2], kNetServerSlot, id), nettest::MakeNumbered({0, 5, 1000 + id}));
       },
       100},
      {"the server's SERVERLEFT to a client", 0, 1,
       [&](uint32_t id) { return Datagram(Header(NETMSG_SERVERLEFT, slot_[1], kNetServerSlot, id), {}); }, 100},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(std::string(r.what) + " from its IP at another port");
    P(r.to).log.clear();
    for (int id = 1; id <= r.count; ++id) SendFromIpOf(r.from, GameOf(r.to), r.datagram(uint32_t(id)));
    // Told as a stranger's in the next report, a second on.
    EXPECT_TRUE(RunUntil([&] { return P(r.to).log.find(StrangerLine(P(r.from).ip)) != std::string::npos; }, 2000))
        << P(r.to).log.substr(0, 3000);
    ExpectGoodTraffic();
    ExpectNothingChanged();
  }
  // Long enough for a dropped player to be declared lost.
  RunUntil([] { return false; }, 12000, 50);
  ExpectGoodTraffic();
  ExpectNothingChanged();
}

// A trickle of another session's datagrams (its broadcast scans reach every guest, and a forger
// may copy a player's whole address) during a game whose guest joined through a scan: each is
// skipped, and the game's traffic behind it goes on. 60 a second: two in each frame of 33 ms.
class NetForeignTrickle : public nettest::RealPeerFixture {
 protected:
  // A host and a guest that found it by a scan (amid a flood of replies from another address with
  // this session's tag) and joined it; the session established.
  void JoinByScan() {
    Restart();
    Peer& host = Add();
    host.Host();
    Peer& guest = Add();
    guest.MakeClient();
    guest.stack->SetScanTarget({host.ip, kNetDiscoveryPort});
    ASSERT_EQ(guest.client->ScanForServers(), 1);
    pnet::Stack raw;
    raw.SetLocalIp(nettest::BlockIp(61));
    raw.SetLoopbackOnly(true);
    const int socket = raw.Open(0);
    ASSERT_GE(socket, 0);
    const Bytes reply = Datagram(Header(NETMSG_SCANREPLY, 0, 7), Bytes(kNetConnectSize, '1'));
    for (int step = 0; step < 300; ++step) {
      for (int i = 0; i < 20; ++i) raw.SendTo(socket, reply.data(), int(reply.size()), {guest.ip, kNetDiscoveryPort});
      Step(10);
    }
    raw.Close(socket);
    std::vector<uint32_t> found;
    while (const NetFoundServer* f = guest.client->NextFoundServer()) found.push_back(f->ip);
    EXPECT_EQ(found, std::vector<uint32_t>{host.ip});
    // The flood's replies, which carry no value of the scan, are told by count.
    EXPECT_EQ(Count(guest.log, "Found server"), 1) << guest.log.substr(0, 2000);
    EXPECT_EQ(Count(guest.log, "NETMSG_SCANREPLY from"), 0);
    EXPECT_NE(guest.log.find(StrangerLine(nettest::BlockIp(61))), std::string::npos);

    ASSERT_EQ(guest.client->Connect(host.ip), 1);
    ASSERT_TRUE(RunUntil([&] { return host.server->ConnectedCount() == 1 && AllReported(); }, 5000));
    host.server->StartSession(2);
    ASSERT_TRUE(RunUntil([&] { return Saw(0, 8) && Saw(1, 8); }, 5000));
  }
};

TEST_F(NetForeignTrickle, AGuestThatJoinedByScanStaysInAndTheMessagesGoOn) {
  enum Target { GuestDiscovery, GuestFromHost, HostFromGuest };
  const struct {
    const char* what;
    Target target;
  } cases[] = {
      {"another session's scans to the guest's discovery port", GuestDiscovery},
      {"another session's data to the guest from the host's address", GuestFromHost},
      {"another session's data to the host from the guest's address", HostFromGuest},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    JoinByScan();
    if (HasFatalFailure()) return;
    Peer& host = P(0);
    Peer& guest = P(1);
    pnet::Stack raw;
    raw.SetLocalIp(nettest::BlockIp(62));
    raw.SetLoopbackOnly(true);
    const int socket = raw.Open(0);
    ASSERT_GE(socket, 0);
    const Bytes scan = Datagram(Header(NETMSG_SCAN, 0, -1, 0, 9), {});
    const Bytes toGuest = Datagram(Header(NETMSG_DATA, 0, 7, 50, 9), Bytes(40, 1));
    const Bytes toHost = Datagram(Header(NETMSG_DATA, 7, 0, 50, 9), Bytes(40, 1));
    auto trickle = [&] {
      switch (c.target) {
        case GuestDiscovery:
          ASSERT_EQ(raw.SendTo(socket, scan.data(), int(scan.size()), {guest.ip, kNetDiscoveryPort}), int(scan.size()));
          break;
        case GuestFromHost:
          ASSERT_TRUE(SendFromAddress(host.server->GameAddress(), guest.client->GameAddress(), toGuest));
          break;
        case HostFromGuest:
          ASSERT_TRUE(SendFromAddress(guest.client->GameAddress(), host.server->GameAddress(), toHost));
          break;
      }
    };
    // Twenty seconds of the trickle, a message each way every second: each arrives within the
    // second, as without the trickle.
    uint32_t sent = 0;
    for (int second = 0; second < 20; ++second) {
      ++sent;
      guest.SendData(nettest::MakeNumbered({1, 5, sent}), kNetServerSlot);
      host.SendData(nettest::MakeNumbered({0, 5, sent}), 0);
      for (int frame = 0; frame < 30; ++frame) {
        trickle();
        trickle();
        Step(33);
      }
      const size_t atHost = host.received[{1, 5}].size(), atGuest = guest.received[{0, 5}].size();
      ASSERT_EQ(atHost, sent) << host.log.substr(host.log.size() > 3000 ? host.log.size() - 3000 : 0);
      ASSERT_EQ(atGuest, sent) << guest.log.substr(guest.log.size() > 3000 ? guest.log.size() - 3000 : 0);
    }
    raw.Close(socket);
    std::string why;
    EXPECT_TRUE(nettest::InOrderOnce(host, &why)) << why;
    EXPECT_TRUE(nettest::InOrderOnce(guest, &why)) << why;
    EXPECT_TRUE(host.server->IsConnected(0));
    EXPECT_EQ(guest.State(), NETSTATE_CONNESTABLISHED);
    EXPECT_FALSE(Saw(0, 2) || Saw(1, 2)) << "a connection was lost";
  }
}

// Requests to join from one source, 200 a second from one socket and as many from new sockets at
// the same IP, while two clients join: a bare request, too short to read, goes unanswered, a whole
// one is answered only with the value to send back from its address, which the source never does;
// the session forms as without the flood.
class NetJoinFlood : public nettest::RealPeerFixture {
 protected:
  // The flood runs a second and a half before two clients ask, so that they ask amid a second of
  // answers, and on until the session has formed (or maxSteps steps of 10 ms): true when it formed,
  // with *took the milliseconds from the clients' request.
  bool FormAmid(Peer& host, const std::function<void()>& flood, int maxSteps, uint32_t* took) {
    for (int i = 0; i < 150; ++i) {
      flood();
      Step(10);
    }
    for (int i = 1; i <= 2; ++i) {
      Peer& joiner = Add();
      joiner.MakeClient();
      if (joiner.client->Connect(host.ip) != 1) return false;
    }
    onCode = [&](int peer, int code) {
      if (code == 6 && peer > 0) P(peer).client->Connect(host.ip);
    };
    const uint32_t asked = clock;
    bool started = false;
    bool formed = false;
    for (int step = 0; step < maxSteps && !formed; ++step) {
      flood();
      Step(10);
      if (!started && host.server->ConnectedCount() == 2 && AllReported()) {
        started = true;
        host.server->StartSession(3);
      }
      formed = Saw(0, 8) && Saw(1, 8) && Saw(2, 8);
    }
    onCode = nullptr;
    *took = clock - asked;
    return formed;
  }
};

TEST_F(NetJoinFlood, RequestsToJoinFromOneSourceKeepNoClientOut) {
  Peer& host = Add();
  host.Host();
  pnet::Stack raw;
  raw.SetLocalIp(nettest::BlockIp(60));
  raw.SetLoopbackOnly(true);
  const int fixed = raw.Open(0);
  ASSERT_GE(fixed, 0);
  const pnet::Address to = host.server->GameAddress();
  // Bare requests (a header without the request's data), as a flood needs no more.
  const Bytes bare = Datagram(Header(NETMSG_CONNECT, kNetServerSlot, -1, 1), {});
  auto flood = [&] {
    for (int i = 0; i < 2; ++i) {
      ASSERT_EQ(raw.SendTo(fixed, bare.data(), int(bare.size()), to), int(bare.size()));
      const int fresh = raw.Open(0);
      ASSERT_GE(fresh, 0);
      ASSERT_EQ(raw.SendTo(fresh, bare.data(), int(bare.size()), to), int(bare.size()));
      raw.Close(fresh);
    }
  };
  uint32_t took = 0;
  ASSERT_TRUE(FormAmid(host, flood, 1000, &took))
      << "host:\n" << host.log.substr(host.log.size() > 4000 ? host.log.size() - 4000 : 0);
  // Without the flood the clients are in at the first request: so they are with it.
  EXPECT_LT(took, 1000u) << "formed " << took << " ms after the clients asked";
  EXPECT_FALSE(Saw(1, 6) || Saw(2, 6)) << "a client's attempt to connect timed out";
  EXPECT_EQ(host.server->ConnectedCount(), 2);
  raw.Close(fixed);
}

// Requests to join from many sources at once, up to 3200 a second (source addresses are free to
// forge on a LAN, so many sources are one machine), while two clients join: none of the sources
// sends back the value of its address, so none is kept or spends anything of the joiners', the
// session forms at the clients' first requests, and the host writes no line per request.
TEST_F(NetJoinFlood, RequestsToJoinFromManySourcesKeepNoClientOut) {
  const struct {
    const char* what;
    int sources;
    int socketsEach;
    Bytes request;
    int perStep;  // requests in each 10 ms
  } cases[] = {
      {"bare requests from 8 addresses with 4 sockets each", 8, 4, Datagram(Header(NETMSG_CONNECT, 7, -1, 1), {}), 8},
      {"bare requests from 32 addresses", 32, 1, Datagram(Header(NETMSG_CONNECT, 7, -1, 1), {}), 8},
      {"another session's whole requests from 32 addresses", 32, 1, nettest::JoinRequest("flood", 9), 8},
      {"this session's whole requests from 128 addresses, 25 a second each", 128, 1, nettest::JoinRequest("flood"), 32},
      {"this session's whole requests from 1000 sockets of 200 addresses, 2 a second each", 200, 5,
       nettest::JoinRequest("flood"), 20},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Restart();
    Peer& host = Add();
    host.Host();
    const pnet::Address to = host.server->GameAddress();
    nettest::Sources sources(20, c.sources, c.socketsEach);
    ASSERT_TRUE(sources.Open());
    auto flood = [&] { sources.Send(c.request, to, c.perStep); };
    uint32_t took = 0;
    const bool formed = FormAmid(host, flood, 3000, &took);
    ASSERT_TRUE(formed) << "host:\n" << host.log.substr(host.log.size() > 4000 ? host.log.size() - 4000 : 0);
    EXPECT_LT(took, 1000u) << "formed " << took << " ms after the clients asked";
    EXPECT_FALSE(Saw(1, 6) || Saw(2, 6)) << "a client's attempt to connect timed out";
    EXPECT_EQ(host.server->ConnectedCount(), 2);
    // The joiners' requests have their lines, the flood's none.
    EXPECT_EQ(Count(host.log, "Receive NETMSG_CONNECT"), 2) << host.log.substr(0, 3000);
    EXPECT_EQ(Count(host.log, "NETMSG_CONNECT from"), 0);
    EXPECT_EQ(Count(host.log, "Refuse connection"), 0);
  }
}

// The report of a flood from many sources names the quiet ones among them, such as a joiner whose
// request came beyond the answers, apart from the flooding ones.
TEST(NetStrangersReport, NamesTheQuietSourcesBesidesTheBusiest) {
  pnet::MemoryNet net;
  pnet::Stack stack(&net);
  NetSession session(stack);
  std::string log;
  session.log = [&log](const char* text) { log += text; };
  NetStrangers strangers;
  for (int round = 0; round < 50; ++round)
    for (int i = 0; i < 32; ++i) strangers.Refused(pnet::MakeIp(10, 0, 0, uint8_t(100 + i)));
  const uint32_t joiner = pnet::MakeIp(10, 0, 0, 7);
  strangers.Refused(joiner);
  strangers.Report(0, session);
  strangers.Report(1000, session);
  EXPECT_NE(log.find("1 datagrams from 10.0.0.7 refused in 1000 ms"), std::string::npos) << log;
  EXPECT_EQ(Count(log, "datagrams from 10.0.0.1"), NetStrangers::kSources) << log;
  EXPECT_NE(log.find(std::to_string(50 * (32 - NetStrangers::kSources)) + " datagrams from other addresses"),
            std::string::npos)
      << log;
}

}  // namespace
