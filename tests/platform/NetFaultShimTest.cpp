// The network layer's own readers: fault rules from the environment, addresses, and which
// datagrams a rule picks by kind, address and count.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/net/FaultShim.h"
#include "platform/net/NetAddress.h"

namespace {

// The kind sits in the first four bytes, low byte first, with three payload bytes after it. Only
// the low byte of the argument is kept, so kinds must stay below 256.
std::vector<uint8_t> OfKind(uint32_t kind) { return {uint8_t(kind), 0, 0, 0, 1, 2, 3}; }

TEST(NetFaultShim, RulesAreReadOrRefusedWhole) {
  struct Case {
    const char* text;
    bool ok;
  } cases[] = {
      {"seed=7;drop kind=3 p=20;dup kind=3,p=10;delay kind=3 ms=200;reorder every=5;cut to=127.1.2.3 skip=4", true},
      {"", true},
      {"explode kind=3", false},
      {"drop kind=x", false},
      {"drop p=101", false},
      {"drop every=0", false},
      {"cut to=300.1.1.1", false},
      {"drop kind", false},
      {"seed=-1", false},
  };
  for (const Case& c : cases) {
    // A fresh shim for each case keeps rules read from an earlier text out of this one.
    pnet::FaultShim shim;
    std::string bad;
    EXPECT_EQ(shim.Parse(c.text, &bad), c.ok) << c.text;
  }
}

TEST(NetFaultShim, RulesPickDatagramsByKindAddressAndCount) {
  pnet::FaultShim shim;
  ASSERT_TRUE(shim.Parse("drop kind=3 skip=1 every=2 limit=2;dup kind=4 to=127.0.0.9", nullptr));
  const uint32_t nine = pnet::MakeIp(127, 0, 0, 9), ten = pnet::MakeIp(127, 0, 0, 10);
  std::vector<int> copies;
  // With skip=1 datagram 0 goes by; every=2 then takes 1 and 3, which uses up limit=2, so 5 and 7
  // go out although they would be next in step.
  for (int i = 0; i < 8; ++i) copies.push_back(shim.Outgoing(OfKind(3).data(), 7, nine).copies);
  // The first passes, then every second is dropped, twice only.
  EXPECT_EQ(copies, (std::vector<int>{1, 0, 1, 0, 1, 1, 1, 1}));
  EXPECT_EQ(shim.Outgoing(OfKind(4).data(), 7, nine).copies, 2);
  EXPECT_EQ(shim.Outgoing(OfKind(4).data(), 7, ten).copies, 1);
  // The length passed in decides, not the buffer: all seven bytes are there, but only two are
  // declared.
  EXPECT_EQ(shim.Outgoing(OfKind(4).data(), 2, nine).copies, 1) << "too short to have a kind";

  pnet::FaultShim cut;
  ASSERT_TRUE(cut.Parse("cut to=127.0.0.9 skip=1", nullptr));
  // The order matters: skip=1 lets one datagram through in each direction, so this one does not
  // use up the outgoing pass. The outgoing count spans kinds: kind 3 takes the pass and kind 5 is
  // cut.
  EXPECT_FALSE(cut.DropIncoming(nine));
  EXPECT_EQ(cut.Outgoing(OfKind(3).data(), 7, nine).copies, 1);
  EXPECT_EQ(cut.Outgoing(OfKind(5).data(), 7, nine).copies, 0);
  EXPECT_TRUE(cut.DropIncoming(nine));
  EXPECT_FALSE(cut.DropIncoming(ten));
  // CutOff needs no rule: it also drops what comes from an address that the rules do not name.
  cut.CutOff(true);
  EXPECT_TRUE(cut.DropIncoming(ten));
}

TEST(NetAddress, DottedAddressesWithAndWithoutPort) {
  uint32_t ip = 0;
  EXPECT_TRUE(pnet::ParseIp("127.12.3.4", &ip));
  EXPECT_EQ(pnet::IpText(ip), "127.12.3.4");
  EXPECT_TRUE(pnet::IsLoopback(ip));
  EXPECT_FALSE(pnet::IsLoopback(pnet::MakeIp(128, 0, 0, 1)));
  for (const char* bad : {"127.0.0", "127.0.0.256", "1.2.3.4.5", "a.b.c.d", "", "1.2.3.4 ", "0001.2.3.4"})
    EXPECT_FALSE(pnet::ParseIp(bad, &ip)) << bad;
  // 6002 stands for the caller's default port, which a text without a port must leave alone.
  pnet::Address a{0, 6002};
  EXPECT_TRUE(pnet::ParseAddress("127.0.0.5", &a));
  EXPECT_EQ(a.port, 6002);
  EXPECT_TRUE(pnet::ParseAddress("127.0.0.5:7000", &a));
  EXPECT_EQ(a.port, 7000);
  EXPECT_FALSE(pnet::ParseAddress("127.0.0.5:0", &a));
  EXPECT_FALSE(pnet::ParseAddress("127.0.0.5:70000", &a));
}

}  // namespace
