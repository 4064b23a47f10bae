#pragma once
// What the tests of forged and foreign datagrams send with: datagrams built field by field, and
// sends from exactly an address that a peer's socket holds, as a forger on the LAN may.
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <vector>

#include "net/NetDatagram.h"
#include "platform/net/NetAddress.h"
#include "platform/net/NetStack.h"
#include "tests/support/BlockIp.h"

namespace nettest {

using Bytes = std::vector<uint8_t>;

// A socket of the test bound to that address (sharing the port with a transport's socket, which
// lets others share it), one send, closed at once: whatever answers it, nobody reads.
inline bool SendFromAddress(const pnet::Address& as, const pnet::Address& to, const Bytes& bytes) {
  const int s = socket(AF_INET, SOCK_DGRAM, 0);
  if (s < 0) return false;
  int on = 1;
  sockaddr_in local{}, remote{};
  local.sin_family = remote.sin_family = AF_INET;
  local.sin_addr.s_addr = as.ip;
  local.sin_port = htons(as.port);
  remote.sin_addr.s_addr = to.ip;
  remote.sin_port = htons(to.port);
  bool ok = setsockopt(s, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on) == 0 &&
            bind(s, reinterpret_cast<const sockaddr*>(&local), sizeof local) == 0;
  ok = ok && sendto(s, bytes.data(), bytes.size(), 0, reinterpret_cast<const sockaddr*>(&remote), sizeof remote) ==
                 ssize_t(bytes.size());
  close(s);
  return ok;
}

inline Bytes Datagram(NetHeader h, const Bytes& data, bool checksum = true) {
  if (h.length == 0) h.length = uint16_t(data.size());
  if (checksum) h.checksum = NetChecksum(data.empty() ? nullptr : data.data(), int(data.size()));
  Bytes out(kNetHeaderSize);
  WriteNetHeader(h, out.data());
  out.insert(out.end(), data.begin(), data.end());
  return out;
}

inline NetHeader Header(uint32_t kind, int destination, int sender, uint32_t id = 0, uint8_t tag = 0) {
  NetHeader h;
  h.kind = kind;
  h.destination = destination;
  h.sender = sender;
  h.id = id;
  h.tag = tag;
  return h;
}

// A whole request to join, as a client sends it first (sender -1, zeroed join values).
inline Bytes JoinRequest(const std::string& name, uint8_t tag = 0, uint32_t id = 1) {
  NetConnectRecord r;
  r.name = name;
  Bytes data(kNetConnectSize);
  WriteNetConnect(r, data.data());
  return Datagram(Header(NETMSG_CONNECT, kNetServerSlot, -1, id, tag), data);
}

// The sources of a flood: sockets of the test on consecutive addresses of the process's block,
// socketsEach on each address, which send in turn.
class Sources {
 public:
  Sources(int firstHost, int addresses, int socketsEach = 1) {
    for (int i = 0; i < addresses; ++i) {
      stacks_.push_back(std::make_unique<pnet::Stack>());
      stacks_.back()->SetLocalIp(testsupport::BlockIp(firstHost + i));
      stacks_.back()->SetLoopbackOnly(true);
      for (int k = 0; k < socketsEach; ++k) sockets_.emplace_back(stacks_.back().get(), stacks_.back()->Open(0));
    }
  }
  ~Sources() {
    for (auto& [stack, socket] : sockets_) stack->Close(socket);
  }
  Sources(const Sources&) = delete;
  Sources& operator=(const Sources&) = delete;
  // Whether every socket could be opened.
  bool Open() const {
    for (const auto& entry : sockets_)
      if (entry.second < 0) return false;
    return true;
  }
  // n datagrams, each from the next socket in turn.
  void Send(const Bytes& bytes, const pnet::Address& to, int n = 1) {
    for (int i = 0; i < n; ++i, next_ = (next_ + 1) % sockets_.size())
      sockets_[next_].first->SendTo(sockets_[next_].second, bytes.data(), int(bytes.size()), to);
  }

 private:
  std::vector<std::unique_ptr<pnet::Stack>> stacks_;
  std::vector<std::pair<pnet::Stack*, int>> sockets_;
  size_t next_ = 0;
};

}  // namespace nettest
