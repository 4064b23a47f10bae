/*
 * Pings a list of IPv4 hosts one after another and gives each round trip in milliseconds. Pass
 * opens the socket, sends one request per resolved host, waits for an answer before it turns to
 * the next, and closes the socket again. Open sets identifier_ and headerWords_, which building
 * and checking the packets rely on. The send time travels in the request and is read back from the
 * reply, so it is not stored here.
 */
#include "platform/net/IcmpEcho.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>

namespace pnet {
namespace {

uint16_t Get16(const uint8_t* p) { return uint16_t(p[0] << 8 | p[1]); }
uint32_t Get32(const uint8_t* p) { return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]; }

bool Resolve(const std::string& host, in_addr* out) {
  addrinfo hints{};
  hints.ai_family = AF_INET;
  addrinfo* found = nullptr;
  if (getaddrinfo(host.c_str(), nullptr, &hints, &found) == 0 && found) {
    *out = reinterpret_cast<sockaddr_in*>(found->ai_addr)->sin_addr;
    freeaddrinfo(found);
    return true;
  }
  return inet_pton(AF_INET, host.c_str(), out) == 1;
}

bool IsOwnRequest(const uint8_t* bytes, size_t size, int headerWords, uint16_t identifier) {
  // On a raw socket the low half of the first byte is the IP header's length in 32-bit words: 0x45
  // gives 5, so the ICMP part starts at byte 20.
  const size_t at = headerWords < 0 ? size_t(bytes[0] & 0x0F) * 4 : 0;
  return size >= at + 8 && bytes[at] == 8 && Get16(bytes + at + 4) == identifier;
}

}  // namespace

// Adds big-endian 16-bit words, folds the carries back in and inverts the result. The words 0xFFFF
// and 0x0002 sum to 0x10001, fold to 0x0002 and give 0xFFFD. An odd last byte counts as the high
// half of a word.
uint16_t InternetChecksum(const uint8_t* bytes, size_t size) {
  uint32_t sum = 0;
  for (size_t i = 0; i + 1 < size; i += 2) sum += Get16(bytes + i);
  if (size & 1) sum += uint32_t(bytes[size - 1]) << 8;
  while (sum >> 16) sum = (sum & 0xFFFF) + (sum >> 16);
  return uint16_t(~sum);
}

void BuildEchoRequest(uint16_t identifier, uint16_t sequence, uint32_t sendTimeMs, uint8_t out[kEchoRequestSize]) {
  std::memset(out, 0x45, kEchoRequestSize);
  out[0] = 8;
  out[1] = 0;
  // The checksum covers its own field, which must be zero while the sum is taken.
  out[2] = out[3] = 0;
  out[4] = uint8_t(identifier >> 8);
  out[5] = uint8_t(identifier);
  out[6] = uint8_t(sequence >> 8);
  out[7] = uint8_t(sequence);
  out[8] = uint8_t(sendTimeMs >> 24);
  out[9] = uint8_t(sendTimeMs >> 16);
  out[10] = uint8_t(sendTimeMs >> 8);
  out[11] = uint8_t(sendTimeMs);
  const uint16_t sum = InternetChecksum(out, kEchoRequestSize);
  out[2] = uint8_t(sum >> 8);
  out[3] = uint8_t(sum);
}

// The unsigned subtraction survives a wrap of the clock: sent at 0xFFFFFFF0 and back at 0x10 is 32
// ms. *lagMs is written only on success.
bool CheckEchoReply(const uint8_t* bytes, size_t size, int headerWords, uint16_t identifier, uint32_t nowMs, int32_t* lagMs) {
  if (!bytes || size == 0) return false;
  int h = headerWords;
  if (h < 0) {
    h = bytes[0] & 0x0F;
    if (h < 5) return false;  // no IP header is shorter than 20 bytes
  }
  const size_t at = size_t(h) * 4;
  // The send time ends at 4h + 12: a shorter datagram does not count.
  if (size < at + 12) return false;
  if (bytes[at] != 0) return false;
  if (Get16(bytes + at + 4) != identifier) return false;
  *lagMs = int32_t(nowMs - Get32(bytes + at + 8));
  return true;
}

// Monotonic, so setting the system time does not distort a lag; the 32-bit count wraps after about
// 49.7 days.
uint32_t EchoClockMs() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return uint32_t(uint64_t(now.tv_sec) * 1000u + uint64_t(now.tv_nsec) / 1000000u);
}

IcmpEcho::IcmpEcho() = default;
IcmpEcho::~IcmpEcho() { Close(); }

bool IcmpEcho::Open() {
  identifier_ = uint16_t(getpid());
  headerWords_ = -1;
  socket_ = ::socket(AF_INET, SOCK_RAW, IPPROTO_ICMP);
  if (socket_ < 0) {
    // Saved now, since the second socket call may overwrite errno.
    const int rawError = errno;
    socket_ = ::socket(AF_INET, SOCK_DGRAM, IPPROTO_ICMP);
    if (socket_ < 0) {
      std::fprintf(stderr, "ping: no ICMP socket (raw: %s, datagram: %s)\n", std::strerror(rawError), std::strerror(errno));
      return false;
    }
    // The kernel chooses the identifier of a datagram socket (its local port) and strips the IP header.
    headerWords_ = 0;
    sockaddr_in local{};
    socklen_t length = sizeof local;
    local.sin_family = AF_INET;
    // Binding to port 0 lets the kernel pick a number, which is read back because replies carry it
    // instead of the process id.
    if (::bind(socket_, reinterpret_cast<sockaddr*>(&local), sizeof local) == 0 &&
        ::getsockname(socket_, reinterpret_cast<sockaddr*>(&local), &length) == 0)
      identifier_ = ntohs(local.sin_port);
    std::fprintf(stderr, "ping: no raw ICMP socket (%s); using the ICMP datagram socket\n", std::strerror(rawError));
  }
  // Without the limit a host that never answers would block recv, and with it the whole pass.
  timeval limit{1, 0};
  if (::setsockopt(socket_, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit) != 0 ||
      ::setsockopt(socket_, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit) != 0) {
    Close();
    return false;
  }
  return true;
}

void IcmpEcho::Close() {
  if (socket_ >= 0) ::close(socket_);
  // With -1 a further Close, such as the destructor's after Pass, does nothing.
  socket_ = -1;
}

void IcmpEcho::Pass(const std::vector<std::string>& hosts, std::vector<int32_t>* lags) {
  sent_.clear();
  // On either failure the lags stay as the caller set them.
  if (lags->size() != hosts.size() || !Open()) return;
  uint16_t sequence = 0;
  for (size_t i = 0; i < hosts.size(); ++i) {
    sockaddr_in to{};
    to.sin_family = AF_INET;
    if (!Resolve(hosts[i], &to.sin_addr)) {
      (*lags)[i] = -1;
      continue;
    }
    uint8_t request[kEchoRequestSize];
    BuildEchoRequest(identifier_, sequence, EchoClockMs(), request);
    // Sequence numbers count resolved hosts, not list positions: when the first host does not
    // resolve, the second gets 0.
    sent_.push_back(sequence);
    ++sequence;
    if (::sendto(socket_, request, sizeof request, 0, reinterpret_cast<sockaddr*>(&to), sizeof to) != ssize_t(sizeof request)) {
      (*lags)[i] = -1;
      continue;
    }
    // A raw socket also sees its own request when the host is this machine: that one is skipped.
    uint8_t reply[1024];
    ssize_t got = 0;
    do got = ::recv(socket_, reply, sizeof reply, 0);
    while (got > 0 && IsOwnRequest(reply, size_t(got), headerWords_, identifier_));
    if (got <= 0) {
      (*lags)[i] = -1;
      continue;
    }
    int32_t lag = 0;
    if (CheckEchoReply(reply, size_t(got), headerWords_, identifier_, EchoClockMs(), &lag)) (*lags)[i] = lag;
  }
  Close();
}

}  // namespace pnet
