/*
 * Turns headers and data records into little-endian bytes at fixed offsets and back, and decides
 * whether received bytes form one whole datagram. CheckNetDatagram decodes the header with
 * ReadNetHeader and holds it against the received size before NetChecksum runs over the data. The
 * record readers test the length before they touch a field, and pass names through CleanNetName;
 * the writers only cut them.
 */
#include "net/NetDatagram.h"

#include <algorithm>
#include <cstring>

namespace {
// Entry b is the remainder of the single byte b after eight shifts, which lets NetChecksum take a
// whole byte per step. For b = 1 the value 0x0100 reaches 0x8000 after seven shifts, and the
// eighth drops that bit and leaves 0x1021.
struct CrcTable {
  uint16_t entry[256];
  constexpr CrcTable() : entry() {
    for (int b = 0; b < 256; ++b) {
      uint16_t crc = uint16_t(b << 8);
      for (int bit = 0; bit < 8; ++bit) crc = (crc & 0x8000) ? uint16_t((crc << 1) ^ 0x1021) : uint16_t(crc << 1);
      entry[b] = crc;
    }
  }
};
constexpr CrcTable kCrcTable;
}  // namespace

uint16_t NetChecksum(const void* data, int length) {
  if (!data || length <= 0) return 0;
  const uint8_t* p = static_cast<const uint8_t*>(data);
  // Peers check one or two bytes against the first one: kept so that they agree.
  if (length <= 2) return p[0];
  uint16_t crc = 0;
  // The top byte of the running sum, mixed with the next data byte, picks the entry; the low byte
  // moves up.
  for (int i = 0; i < length; ++i) crc = uint16_t((crc << 8) ^ kCrcTable.entry[((crc >> 8) ^ p[i]) & 0xFF]);
  return crc;
}

void WriteNetHeader(const NetHeader& h, uint8_t out[kNetHeaderSize]) {
  // Bytes 19, 22 and 23 belong to no field and go out as zero.
  std::memset(out, 0, kNetHeaderSize);
  PutNetU32(out, h.kind);
  PutNetU32(out + 4, uint32_t(h.destination));
  PutNetU32(out + 8, uint32_t(h.sender));
  PutNetU32(out + 12, h.id);
  PutNetU16(out + 16, h.length);
  out[18] = h.tag;
  PutNetU16(out + 20, h.checksum);
}

NetHeader ReadNetHeader(const uint8_t in[kNetHeaderSize]) {
  NetHeader h;
  h.kind = GetNetU32(in);
  h.destination = int32_t(GetNetU32(in + 4));
  h.sender = int32_t(GetNetU32(in + 8));
  h.id = GetNetU32(in + 12);
  h.length = GetNetU16(in + 16);
  h.tag = in[18];
  h.checksum = GetNetU16(in + 20);
  return h;
}

NetDatagramFault CheckNetDatagram(const uint8_t* bytes, int size, NetHeader* out) {
  if (size > kNetMaxDatagram) return NetDatagramFault::Oversized;
  if (!bytes || size < kNetHeaderSize) return NetDatagramFault::Short;
  const NetHeader h = ReadNetHeader(bytes);
  // Stored before the remaining tests, so the caller has the header even when one of them refuses
  // the datagram.
  if (out) *out = h;
  if (h.length > kNetMaxData) return NetDatagramFault::TooLong;
  // The match is exact: 10 data bytes need a size of 34, and surplus bytes are refused like
  // missing ones.
  if (kNetHeaderSize + int(h.length) != size) return NetDatagramFault::LengthMismatch;
  // An empty datagram sums to 0 through the null pointer, so a nonzero checksum on it is refused.
  if (h.checksum != 0 && h.checksum != NetChecksum(h.length ? bytes + kNetHeaderSize : nullptr, h.length))
    return NetDatagramFault::Checksum;
  return NetDatagramFault::None;
}

// The limit counts the bytes kept, so removed control characters do not use it up. Bytes from 0x80
// up are kept.
std::string CleanNetName(const uint8_t* text, size_t n) {
  std::string name;
  for (size_t i = 0; i < n && text[i] && name.size() < size_t(kNetNameLength); ++i)
    if (text[i] >= 0x20 && text[i] != 0x7F) name += char(text[i]);
  return name;
}

void WriteNetConnect(const NetConnectRecord& r, uint8_t out[kNetConnectSize]) {
  std::memset(out, 0, kNetConnectSize);
  // At most 626 bytes of name fit between offset 16 and the echo value at 642.
  const size_t n = std::min(r.name.size(), size_t(kNetEchoAt - 16));
  PutNetU16(out, uint16_t(n));
  PutNetU32(out + 4, r.a);
  PutNetU32(out + 8, r.b);
  PutNetU32(out + 12, r.c);
  std::memcpy(out + 16, r.name.data(), n);
}

bool ReadNetConnect(const uint8_t* data, int length, NetConnectRecord* out) {
  if (!data || length < 16) return false;
  const int n = GetNetU16(data);
  if (n > length - 16) return false;
  out->a = GetNetU32(data + 4);
  out->b = GetNetU32(data + 8);
  out->c = GetNetU32(data + 12);
  out->name = CleanNetName(data + 16, size_t(n));
  return true;
}

// The buffer must hold 50 bytes: the 20 of the record and a name of up to 30.
int WriteNetSessionInfo(const NetSessionInfoRecord& r, uint8_t* out) {
  std::memset(out, 0, kNetSessionInfoSize);
  const size_t n = std::min(r.name.size(), size_t(kNetNameLength));
  PutNetU16(out, uint16_t(n));
  out[2] = r.previousId;
  out[3] = r.slot;
  PutNetIp(out + 4, r.ip);
  out[8] = r.playerCount;
  PutNetU32(out + 12, r.order);
  PutNetU32(out + 16, r.receiverOrder);
  std::memcpy(out + kNetSessionInfoSize, r.name.data(), n);
  return kNetSessionInfoSize + int(n);
}

bool ReadNetSessionInfo(const uint8_t* data, int length, NetSessionInfoRecord* out) {
  if (!data || length < kNetSessionInfoSize) return false;
  const int n = GetNetU16(data);
  if (n > length - kNetSessionInfoSize) return false;
  // Filled aside, so a record that is refused leaves the caller's untouched.
  NetSessionInfoRecord r;
  r.previousId = data[2];
  r.slot = data[3];
  r.ip = GetNetIp(data + 4);
  r.playerCount = data[8];
  r.order = GetNetU32(data + 12);
  r.receiverOrder = GetNetU32(data + 16);
  if (r.slot > kNetServerSlot || (r.previousId > 7 && r.previousId != 0xFF)) return false;
  if (r.playerCount < 1 || r.playerCount > 8) return false;
  r.name = CleanNetName(data + kNetSessionInfoSize, size_t(n));
  *out = r;
  return true;
}

// Stopping after nine digits keeps the value within an int: "1234567890" gives 123456789.
int ReadNetDecimal(const uint8_t* data, int n) {
  int v = 0, digits = 0;
  for (int i = 0; i < n && data[i] >= '0' && data[i] <= '9' && digits < 9; ++i, ++digits) v = v * 10 + (data[i] - '0');
  return digits ? v : -1;
}
