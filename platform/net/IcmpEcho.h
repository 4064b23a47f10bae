#pragma once
// One ICMP echo per host, for the lag that the channel client shows beside each game: the 44-byte
// request, the check of a reply, and a pass over a list of hosts on one socket.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace pnet {

constexpr size_t kEchoRequestSize = 44;

// The Internet checksum (ones' complement sum of 16-bit words) of the bytes.
uint16_t InternetChecksum(const uint8_t* bytes, size_t size);
// Type 8, checksum, identifier, sequence (both big-endian on the wire), send time, filler 0x45.
void BuildEchoRequest(uint16_t identifier, uint16_t sequence, uint32_t sendTimeMs, uint8_t out[kEchoRequestSize]);

// The reply check over a received datagram. With the raw socket, headerWords is -1: the IP header's
// length comes from the first byte and must lie in 5..15. The datagram socket passes 0 (its
// replies carry no IP header). A reply counts when it holds the echo reply's type (0) at 4h, the
// identifier at 4h + 4 and the send time at 4h + 8; then *lagMs = nowMs - send time.
bool CheckEchoReply(const uint8_t* bytes, size_t size, int headerWords, uint16_t identifier, uint32_t nowMs, int32_t* lagMs);

// A pass over hosts on one socket, sequence numbers from 0. Lags stay as given where the socket
// cannot be opened; -1 for a host that does not resolve, a send error or no answer in a second.
class IcmpEcho {
 public:
  IcmpEcho();
  ~IcmpEcho();
  IcmpEcho(const IcmpEcho&) = delete;
  IcmpEcho& operator=(const IcmpEcho&) = delete;

  // hosts[i] (name or dotted address) and lags[i]; lags has the hosts' size.
  void Pass(const std::vector<std::string>& hosts, std::vector<int32_t>* lags);
  // What the last pass sent: its sequence numbers, in order.
  const std::vector<uint16_t>& SentSequences() const { return sent_; }

 private:
  bool Open();
  void Close();
  int socket_ = -1;
  int headerWords_ = -1;  // -1: raw socket; 0: datagram socket
  uint16_t identifier_ = 0;
  std::vector<uint16_t> sent_;
};

// The milliseconds of the system timer (monotonic), as the request carries them.
uint32_t EchoClockMs();

}  // namespace pnet
