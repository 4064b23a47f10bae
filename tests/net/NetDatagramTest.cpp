// The datagram checksum with its two deviations, and the records read from outside data bounded.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "net/NetDatagram.h"

namespace {

TEST(NetChecksum, CrcWithItsTwoDeviations) {
  const uint8_t two[] = {0xAB, 0x01};
  const uint8_t one[] = {0x7F};
  const uint8_t three[] = {0xAB, 0x01, 0x00};
  struct Case {
    const char* what;
    const void* data;
    int length;
    uint16_t expected;
  } cases[] = {
      {"the check text", "123456789", 9, 0x31C3},
      {"one byte: the byte itself", one, 1, 0x7F},
      {"two bytes: the first byte", two, 2, 0xAB},
      {"three bytes: a CRC again", three, 3, NetChecksum("\xAB\x01\x00", 3)},
      {"no data", nullptr, 5, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(NetChecksum(c.data, c.length), c.expected) << c.what;
  EXPECT_NE(NetChecksum(three, 3), 0xAB);
}

TEST(NetRecords, NamesAndIndicesFromTheWireAreBounded) {
  // A CONNECT whose name length runs past the data, and one whose name is long and dirty.
  uint8_t connect[kNetConnectSize] = {};
  PutNetU16(connect, 5000);
  NetConnectRecord r;
  EXPECT_FALSE(ReadNetConnect(connect, kNetConnectSize, &r));
  const std::string dirty = std::string("Ann\x01\x1b[2J") + std::string(100, 'x');
  PutNetU16(connect, uint16_t(dirty.size()));
  std::memcpy(connect + 16, dirty.data(), dirty.size());
  ASSERT_TRUE(ReadNetConnect(connect, kNetConnectSize, &r));
  EXPECT_EQ(r.name.size(), size_t(kNetNameLength));
  EXPECT_EQ(r.name.substr(0, 8), "Ann[2Jxx");

  // SESSIONINFO: slot, previous id, player count and name length are all checked.
  NetSessionInfoRecord info;
  info.slot = 2;
  info.previousId = 0xFF;
  info.playerCount = 4;
  info.name = "Bo";
  uint8_t bytes[64];
  const int n = WriteNetSessionInfo(info, bytes);
  ASSERT_TRUE(ReadNetSessionInfo(bytes, n, &info));
  EXPECT_EQ(info.name, "Bo");
  struct Bad {
    int offset;
    uint8_t value;
  } bad[] = {{3, 200}, {2, 9}, {8, 0}, {8, 9}, {0, 0xFF}};
  for (const Bad& b : bad) {
    uint8_t copy[64];
    std::memcpy(copy, bytes, sizeof copy);
    copy[b.offset] = b.value;
    EXPECT_FALSE(ReadNetSessionInfo(copy, n, &info)) << "byte " << b.offset << " = " << int(b.value);
  }
  EXPECT_FALSE(ReadNetSessionInfo(bytes, kNetSessionInfoSize - 1, &info));
}

}  // namespace
