// Discovery against a loopback target, the address probe, and the loopback guard's refusal of
// the program's broadcast default.
#include <gtest/gtest.h>

#include <string>

#include "NetPeerFixture.h"

namespace {

using nettest::Peer;

// Runs peers that scan for servers or ask one for its address, and checks what each hears back.
// The first two tests pass datagrams between peers of a fixture, which move only while RunUntil
// steps them. The forged probe is put into the in-memory net by hand, and the guard test builds a
// single peer without a fixture. Results are read from the client's list of found servers, from a
// session callback or from the peer's log.
class NetDiscovery : public nettest::RealPeerFixture {};

TEST_F(NetDiscovery, AScanListsTheServerWithItsNameAndClientCountButNotAForeignSession) {
  Peer& host = Add();
  host.name = "Velmira Host";
  host.Host();
  Peer& joined = Add();
  joined.MakeClient();
  joined.client->Connect(host.ip);
  ASSERT_TRUE(RunUntil([&] { return joined.client->IsConnected(); }, 3000));
  // Another session's server on the same target list: its reply carries another tag.
  Peer& foreign = Add();
  foreign.tag = 42;
  foreign.name = "Elsewhere";
  foreign.Host();

  Peer& scanner = Add();
  scanner.MakeClient();
  scanner.stack->SetScanTarget({foreign.ip, kNetDiscoveryPort});
  ASSERT_EQ(scanner.client->ScanForServers(), 1);
  // The condition is never true, so this runs the full 200 ms and gives the foreign reply time to
  // come before the list is checked for being empty.
  RunUntil([] { return false; }, 200);
  EXPECT_EQ(scanner.client->NextFoundServer(), nullptr);

  scanner.stack->SetScanTarget({host.ip, kNetDiscoveryPort});
  ASSERT_EQ(scanner.client->ScanForServers(), 1);
  const NetFoundServer* found = nullptr;
  // NextFoundServer hands out an entry once, so the pointer is kept inside the condition; the call
  // after these checks finds the list empty.
  ASSERT_TRUE(RunUntil([&] { return (found = scanner.client->NextFoundServer()) != nullptr; }, 1000));
  EXPECT_STREQ(found->name, "Velmira Host");
  EXPECT_EQ(found->clients, 1);
  EXPECT_EQ(found->ip, host.ip);
  EXPECT_EQ(scanner.client->NextFoundServer(), nullptr);
  // The found record connects.
  ASSERT_EQ(scanner.client->ConnectToFound(*found), 1);
  ASSERT_TRUE(RunUntil([&] { return scanner.client->IsConnected(); }, 3000));
  EXPECT_EQ(host.server->ConnectedCount(), 2);
}

TEST_F(NetDiscovery, TheAddressProbeAnswersWithTheServersAddress) {
  Peer& host = Add();
  host.Host();
  Peer& asking = Add();
  asking.MakeClient();
  // Zero stands for no answer yet, which the wait below relies on.
  uint32_t answer = 0;
  asking.session->callbacks.CB_Dummy = [&](const NetDummyRecord& r) { answer = r.address; };
  ASSERT_EQ(asking.client->SendDummy(host.ip), 1);
  ASSERT_TRUE(RunUntil([&] { return answer != 0; }, 1000));
  // The callback gets the address converted by NetToHost, so host.ip needs the same conversion
  // before the two compare equal.
  EXPECT_EQ(answer, pnet::NetToHost(host.ip));
  EXPECT_NE(asking.log.find("NET: Call CB_Dummy"), std::string::npos);
}

class NetDiscoveryInMemory : public nettest::PeerFixture {};

TEST_F(NetDiscoveryInMemory, AProbeForgedFromTheServersOwnSocketIsRefusedNotAnsweredToItself) {
  Peer& host = Add();
  host.Host();
  uint8_t bytes[kNetHeaderSize + 4] = {};
  NetHeader h;
  h.kind = NETMSG_DUMMY;
  h.destination = kNetServerSlot;
  h.sender = -1;
  h.length = 4;
  // The checksum covers the four payload bytes alone and must be set before the header is written
  // out, or the datagram would carry a wrong one.
  h.checksum = NetChecksum(bytes + kNetHeaderSize, 4);
  WriteNetHeader(h, bytes);
  const pnet::Address self{host.ip, kNetGamePort};
  ASSERT_TRUE(net.Inject(self, self, bytes, int(sizeof bytes)));
  Step(10);  // returns: the probe is not echoed between the server and itself
  EXPECT_NE(host.log.find("refused: it names this server as its source"), std::string::npos) << host.log;
}

TEST(NetLoopbackGuard, ABroadcastScanIsRefusedAndLogged) {
  Peer scanner(0, nettest::BlockIp(30));
  // Port 0 leaves the choice to the scan: the refused send logged below names port 6002.
  scanner.stack->SetScanTarget({0xFFFFFFFFu, 0});
  scanner.MakeClient();
  EXPECT_EQ(scanner.client->ScanForServers(), 0);
  EXPECT_NE(scanner.log.find("Send to 255.255.255.255:6002 refused: outside 127.0.0.0/8"), std::string::npos)
      << scanner.log;
  // So is a connection attempt to another network.
  EXPECT_EQ(scanner.client->Connect(pnet::MakeIp(192, 168, 1, 20)), 0);
  EXPECT_NE(scanner.log.find("Send to 192.168.1.20:3004 refused"), std::string::npos);
}

}  // namespace
