#pragma once
// The session datagram: a 24-byte little-endian header and up to 1300 data bytes, its kinds, the
// transport states, the checksum, and the readers and writers of the records carried as data.
#include <cstdint>
#include <string>

enum NetMessageKind : uint32_t {
  NETMSG_CONNECT = 0,
  NETMSG_CONNACK = 1,
  NETMSG_CONNREF = 2,
  NETMSG_DATA = 3,
  NETMSG_ACK = 4,
  NETMSG_DISCONNECT = 5,
  NETMSG_SCAN = 6,
  NETMSG_SCANREPLY = 7,
  NETMSG_SERVERLEFT = 8,
  NETMSG_SESSIONINFO = 9,
  NETMSG_SYN = 10,
  NETMSG_READY = 11,
  NETMSG_PING = 12,
  NETMSG_FORCECON = 13,
  NETMSG_VOICE = 15,
  NETMSG_ROOMDATA = 16,
  NETMSG_DUMMY = 17,
};

enum NetStateValue {
  NETSTATE_WAITSYN = 0,
  NETSTATE_CONNECTING = 1,
  NETSTATE_WAITREADY = 2,
  NETSTATE_CONNESTABLISHED = 3,
  NETSTATE_PROBING = 4,
  NETSTATE_WAITNEWSERVER = 5,
  NETSTATE_TAKEOVER = 6,
  NETSTATE_NOPLAYERS = 7,
  NETSTATE_LEAVING = 8,
};

constexpr int kNetHeaderSize = 24;
constexpr int kNetMaxData = 1300;
constexpr int kNetMaxDatagram = kNetHeaderSize + kNetMaxData;  // every receive buffer
constexpr int kNetServerSlot = 7;
constexpr int kNetClientSlots = 7;      // 0..6
constexpr int kNetEveryone = 1000;      // destination: every participant
constexpr int kNetAnySender = 1001;     // HasMessage: any slot
constexpr int kNetDriverSender = 10000;  // server sends: "the server itself"
constexpr uint16_t kNetGamePort = 3004;
constexpr uint16_t kNetDiscoveryPort = 6002;
constexpr int kNetConnectSize = 650;     // CONNECT and SCANREPLY data
constexpr int kNetConnAckSize = 20;
constexpr int kNetSessionInfoSize = 20;  // the record before the name
constexpr uint32_t kNetFixedId = 100;    // DISCONNECT and FORCECON
constexpr int kNetMaxSends = 10;
// A value sent back to show that the sender receives at the address it names, in the unused tail
// of a 650-byte record: a joiner's CONNECT carries the host's value for its address, a SCAN the
// scanner's own value, and each SCANREPLY the value of the scan it answers.
constexpr int kNetEchoAt = kNetConnectSize - 8;
constexpr int kNetEchoSize = 8;
// CONNREF reasons: refused, refused by the join check, and not yet: the request is to come again
// with the value that follows the reason (u64), from the address it names.
constexpr uint32_t kNetRefused = 0;
constexpr uint32_t kNetRefusedByJoinCheck = 1;
constexpr uint32_t kNetShowAddress = 2;
constexpr int kNetShowAddressSize = 4 + kNetEchoSize;
// Player names are cut to this many bytes, control characters removed; buffers hold one more.
constexpr int kNetNameLength = 30;
constexpr int kNetNameBuffer = 32;

struct NetHeader {
  uint32_t kind = 0;
  int32_t destination = 0;  // 0..6 a client slot, 7 the server, 1000 everybody
  int32_t sender = -1;      // the originator's slot; -1 none yet
  uint32_t id = 0;
  uint16_t length = 0;
  uint8_t tag = 0;
  uint16_t checksum = 0;  // 0: the data is not checked
};

// CRC-16-CCITT (polynomial 0x1021, start 0, no final XOR) over the data, except that a null
// pointer gives 0 and 1 or 2 bytes give the first byte.
uint16_t NetChecksum(const void* data, int length);

void WriteNetHeader(const NetHeader& h, uint8_t out[kNetHeaderSize]);
NetHeader ReadNetHeader(const uint8_t in[kNetHeaderSize]);

// Why a received datagram is refused before anything reads its data.
enum class NetDatagramFault { None, Short, LengthMismatch, TooLong, Oversized, Checksum };
// Checks size, length and checksum of `size` received bytes; the header in *out when it has one.
NetDatagramFault CheckNetDatagram(const uint8_t* bytes, int size, NetHeader* out);

// A player name from outside: at most kNetNameLength bytes up to the first zero of the n bytes,
// with control characters removed.
std::string CleanNetName(const uint8_t* text, size_t n);

// The CONNECT record (650 bytes): u16 name length N, u16 unused, u32 A, B, C, N name bytes.
struct NetConnectRecord {
  uint32_t a = 0, b = 0, c = 0;
  std::string name;
};
void WriteNetConnect(const NetConnectRecord& r, uint8_t out[kNetConnectSize]);
// False when the name length runs past the data.
bool ReadNetConnect(const uint8_t* data, int length, NetConnectRecord* out);

// The SESSIONINFO record: one participant and its name.
struct NetSessionInfoRecord {
  uint8_t previousId = 0xFF;  // the previous session's id, 0xFF none
  uint8_t slot = 0;           // 7: the server
  uint32_t ip = 0;            // network byte order
  uint8_t playerCount = 0;
  uint32_t order = 0;          // the participant's creation order
  uint32_t receiverOrder = 0;  // the receiving client's
  std::string name;
};
// The bytes written (20 + the name's length).
int WriteNetSessionInfo(const NetSessionInfoRecord& r, uint8_t* out);
// False for a name running past the data, a slot above 7, a previous id above 7 other than 0xFF,
// or a player count outside 1..8.
bool ReadNetSessionInfo(const uint8_t* data, int length, NetSessionInfoRecord* out);

// Leading decimal digits ("%d") of at most `n` bytes; -1 when there are none.
int ReadNetDecimal(const uint8_t* data, int n);

// u32 little-endian helpers for the data records.
inline void PutNetU32(uint8_t* p, uint32_t v) {
  p[0] = uint8_t(v);
  p[1] = uint8_t(v >> 8);
  p[2] = uint8_t(v >> 16);
  p[3] = uint8_t(v >> 24);
}
inline uint32_t GetNetU32(const uint8_t* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
inline void PutNetU64(uint8_t* p, uint64_t v) {
  PutNetU32(p, uint32_t(v));
  PutNetU32(p + 4, uint32_t(v >> 32));
}
inline uint64_t GetNetU64(const uint8_t* p) { return uint64_t(GetNetU32(p)) | uint64_t(GetNetU32(p + 4)) << 32; }
inline void PutNetU16(uint8_t* p, uint16_t v) {
  p[0] = uint8_t(v);
  p[1] = uint8_t(v >> 8);
}
inline uint16_t GetNetU16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }
// An IPv4 address inside data is kept in network byte order: its bytes as they stand.
inline void PutNetIp(uint8_t* p, uint32_t ip) {
  const uint8_t* b = reinterpret_cast<const uint8_t*>(&ip);
  p[0] = b[0];
  p[1] = b[1];
  p[2] = b[2];
  p[3] = b[3];
}
inline uint32_t GetNetIp(const uint8_t* p) {
  uint32_t ip;
  uint8_t* b = reinterpret_cast<uint8_t*>(&ip);
  b[0] = p[0];
  b[1] = p[1];
  b[2] = p[2];
  b[3] = p[3];
  return ip;
}
