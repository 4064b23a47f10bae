/*
 * Gives one peer its UDP sockets, either from the kernel or from a MemoryNet, behind the same
 * calls. SendTo applies the loopback guard, then asks the fault shim whether to drop, repeat,
 * delay or reorder; what must wait goes into held_ with a due time. Nothing runs in the
 * background: Pump sends what is due, and it runs only when SendTo, RecvFrom or the owner calls
 * it. A socket closed while it has held datagrams waits in closing_ until they are out. The state
 * has no lock.
 */
#include "platform/net/NetStack.h"

#include <arpa/inet.h>
#include <errno.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/app/App.h"
#include "platform/net/MemoryNet.h"

namespace pnet {

namespace {

sockaddr_in ToSockaddr(const Address& a) {
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_addr.s_addr = a.ip;
  sa.sin_port = htons(a.port);
  return sa;
}

bool EnvSet(const char* name) {
  const char* v = std::getenv(name);
  return v && *v && std::strcmp(v, "0") != 0;
}

}  // namespace

Stack::Stack() {
  scanTarget_ = Address{0xFFFFFFFFu, 0};
  const char* address = std::getenv("KORVANE_NET_ADDRESS");
  uint32_t ip = 0;
  if (address && *address) {
    if (ParseIp(address, &ip)) {
      localIp_ = ip;
      bindLocal_ = true;
    } else {
      // No log can be set during construction, so complaints collect in configError_ until SetLog
      // passes them on.
      configError_ += std::string("\nNet: KORVANE_NET_ADDRESS \"") + address + "\" is not an IPv4 address; ignored";
    }
  }
  if (!bindLocal_) {
    localIp_ = FirstInterfaceAddress();
    if (!localIp_) localIp_ = MakeIp(127, 0, 0, 1);
  }
  const char* scan = std::getenv("KORVANE_NET_SCAN");
  if (scan && *scan && !ParseAddress(scan, &scanTarget_))
    configError_ += std::string("\nNet: KORVANE_NET_SCAN \"") + scan + "\" is not an address; ignored";
  loopbackOnly_ = EnvSet("KORVANE_NET_LOOPBACK_ONLY");
  const char* faults = std::getenv("KORVANE_NET_FAULTS");
  std::string bad;
  if (faults && *faults && !faults_.Parse(faults, &bad))
    configError_ += "\nNet: KORVANE_NET_FAULTS: cannot read the rule \"" + bad + "\"; it and the rest are ignored";
}

Stack::Stack(MemoryNet* net) : memory_(net) {
  localIp_ = MakeIp(127, 0, 0, 1);
  scanTarget_ = Address{0xFFFFFFFFu, 0};
  loopbackOnly_ = true;
}

Stack::~Stack() {
  // Datagrams still held are discarded, not sent. closing_ is a set, so a socket with several of
  // them, or one already waiting to close, is closed once.
  for (const HeldDatagram& h : held_) closing_.insert(h.socket);
  held_.clear();
  for (int s : closing_) RawClose(s);
}

uint32_t Stack::Ticks() const { return clock_ ? clock_() : static_cast<uint32_t>(papp::GetTicks()); }

void Stack::SetLog(std::function<void(const char*)> log) {
  log_ = std::move(log);
  if (!configError_.empty()) {
    Report(configError_);
    configError_.clear();
  }
}

void Stack::Report(const std::string& text) {
  if (log_) log_(text.c_str());
  else std::fprintf(stderr, "%s\n", text.c_str());
}

int Stack::Open(uint16_t port) {
  int s;
  if (memory_) {
    s = memory_->Open();
  } else {
    s = socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (s < 0) return -1;
  }
  // Left unbound, the socket gets its port from the kernel or the MemoryNet at its first send.
  if (port == 0 && !bindLocal_) return s;
  const Address at{bindLocal_ ? localIp_ : 0u, port};
  bool ok;
  if (memory_) {
    ok = memory_->Bind(s, at);
  } else {
    const sockaddr_in sa = ToSockaddr(at);
    ok = bind(s, reinterpret_cast<const sockaddr*>(&sa), sizeof sa) == 0;
  }
  if (!ok) {
    RawClose(s);
    return -1;
  }
  return s;
}

bool Stack::AllowBroadcast(int s) {
  if (memory_) return true;
  int on = 1;
  return setsockopt(s, SOL_SOCKET, SO_BROADCAST, &on, sizeof on) == 0;
}

bool Stack::Share(int s) {
  if (s < 0) return false;
  if (memory_) return memory_->Share(s);
  int on = 1;
  return setsockopt(s, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on) == 0;
}

int Stack::OpenConnected(int shared, const Address& peer) {
  Address at;
  if (!BoundAddress(shared, &at)) return -1;
  if (memory_) {
    const int s = memory_->Open();
    // The order matters: MemoryNet's Connect refuses a socket that is not bound yet.
    if (memory_->BindShared(s, at) && memory_->Connect(s, peer)) return s;
    memory_->Close(s);
    return -1;
  }
  const int s = socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (s < 0) return -1;
  int on = 1;
  const sockaddr_in local = ToSockaddr(at), remote = ToSockaddr(peer);
  // The option must be set before bind, and the shared socket must have it too through Share, or
  // bind fails because the port is in use.
  if (setsockopt(s, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on) != 0 ||
      bind(s, reinterpret_cast<const sockaddr*>(&local), sizeof local) != 0 ||
      connect(s, reinterpret_cast<const sockaddr*>(&remote), sizeof remote) != 0) {
    close(s);
    return -1;
  }
  return s;
}

int Stack::RawSend(int s, const uint8_t* data, int length, const Address& to) {
  if (memory_) return memory_->Send(s, localIp_, data, length, to);
  const sockaddr_in sa = ToSockaddr(to);
  const ssize_t n = sendto(s, data, size_t(length), MSG_NOSIGNAL, reinterpret_cast<const sockaddr*>(&sa), sizeof sa);
  return n < 0 ? -1 : int(n);
}

int Stack::SendTo(int s, const void* data, int length, const Address& to) {
  if (s < 0 || length < 0 || (length > 0 && !data)) return -1;
  if (loopbackOnly_ && !IsLoopback(to.ip)) {
    Report("\nNet: Send to " + IpText(to.ip) + ":" + std::to_string(to.port) +
           " refused: outside 127.0.0.0/8 while KORVANE_NET_LOOPBACK_ONLY is set");
    return -1;
  }
  // Datagrams that are already due leave before this one, so a delay does not turn into an extra
  // reordering.
  Pump();
  const uint8_t* bytes = static_cast<const uint8_t*>(data);
  if (faults_.Empty()) return RawSend(s, bytes, length, to);
  const FaultShim::Decision d = faults_.Outgoing(bytes, length, to.ip);
  if (d.copies == 0) return length;
  // A delay wins over reordering. A datagram that is only reordered waits for the next one to its
  // address, but 50 ms at most: held at tick 1000, it is due at 1050 and Pump sends it then if no
  // other came. Held copies count as sent, so a later failure is not reported.
  if (d.delayMs || d.reorder) {
    const uint32_t wait = d.delayMs ? d.delayMs : 50;
    for (int i = 0; i < d.copies; ++i)
      held_.push_back(HeldDatagram{s, std::vector<uint8_t>(bytes, bytes + length), to, Ticks() + wait, d.reorder && !d.delayMs});
    return length;
  }
  int result = -1;
  // With several copies the caller gets the result of the last one.
  for (int i = 0; i < d.copies; ++i) result = RawSend(s, bytes, length, to);
  // A datagram held for reordering goes out behind the next one to its address.
  for (size_t i = 0; i < held_.size();) {
    if (held_[i].reorder && held_[i].to == to) {
      RawSend(held_[i].socket, held_[i].bytes.data(), int(held_[i].bytes.size()), held_[i].to);
      held_.erase(held_.begin() + long(i));
    } else {
      ++i;
    }
  }
  return result;
}

void Stack::Pump() {
  if (held_.empty() && closing_.empty()) return;
  // A send on a MemoryNet runs its tap, which may call back into this stack; the flag stops a
  // nested Pump from changing held_ and closing_ during these loops.
  if (pumping_) return;
  pumping_ = true;
  const uint32_t now = Ticks();
  for (size_t i = 0; i < held_.size();) {
    // The signed difference survives the wrap of the 32-bit clock: with due 0x10 and now
    // 0xFFFFFFF0 it is -32, so not yet due, and at now 0x10 it is 0, so due.
    if (int32_t(now - held_[i].due) >= 0) {
      HeldDatagram h = std::move(held_[i]);
      held_.erase(held_.begin() + long(i));
      RawSend(h.socket, h.bytes.data(), int(h.bytes.size()), h.to);
    } else {
      ++i;
    }
  }
  // Runs after the sends, so a socket whose last held datagram has just left is closed in the same
  // pass.
  for (auto it = closing_.begin(); it != closing_.end();) {
    bool waiting = false;
    for (const HeldDatagram& h : held_) waiting |= h.socket == *it;
    if (waiting) {
      ++it;
    } else {
      RawClose(*it);
      it = closing_.erase(it);
    }
  }
  pumping_ = false;
}

int Stack::RecvFrom(int s, void* buffer, int capacity, Address* from) {
  if (s < 0 || !buffer || capacity < 0) return kRecvNone;
  Pump();
  for (;;) {
    Address sender;
    int n;
    if (memory_) {
      n = memory_->Recv(s, static_cast<uint8_t*>(buffer), capacity, &sender);
      if (n == -1) return kRecvNone;
      if (n == -2) n = kRecvOversized;
    } else {
      sockaddr_in sa{};
      socklen_t len = sizeof sa;
      // MSG_TRUNC makes the call tell the datagram's real length, so that a cut one is seen as such.
      const ssize_t got = recvfrom(s, buffer, size_t(capacity), MSG_TRUNC, reinterpret_cast<sockaddr*>(&sa), &len);
      if (got < 0) {
        if (errno == EINTR) continue;
        return kRecvNone;  // nothing waiting, or an error report of an earlier send: nothing to read
      }
      sender = Address{sa.sin_addr.s_addr, ntohs(sa.sin_port)};
      n = got > capacity ? kRecvOversized : int(got);
    }
    // A datagram dropped by a fault rule is skipped and the next one read, so the caller does not
    // take the loss for an empty socket.
    if (!faults_.Empty() && faults_.DropIncoming(sender.ip)) continue;
    if (from) *from = sender;
    return n;
  }
}

void Stack::RawClose(int s) {
  if (s < 0) return;
  if (memory_) memory_->Close(s);
  else close(s);
}

void Stack::Close(int s) {
  if (s < 0) return;
  // While the close is put off the socket number stays in use, so Open cannot hand it out again
  // and held data cannot leave from a stranger's socket.
  for (const HeldDatagram& h : held_) {
    if (h.socket == s) {
      // Held-back datagrams still leave from their socket: it closes once they are out.
      closing_.insert(s);
      return;
    }
  }
  RawClose(s);
}

bool Stack::BoundAddress(int s, Address* out) const {
  if (s < 0) return false;
  if (memory_) return memory_->BoundAddress(s, out);
  sockaddr_in sa{};
  socklen_t len = sizeof sa;
  // For a socket that was never bound, getsockname succeeds with port 0, so the port tells the two
  // cases apart.
  if (getsockname(s, reinterpret_cast<sockaddr*>(&sa), &len) != 0 || sa.sin_port == 0) return false;
  *out = Address{sa.sin_addr.s_addr, ntohs(sa.sin_port)};
  return true;
}

Stack& DefaultStack() {
  static Stack stack;
  return stack;
}

}  // namespace pnet
