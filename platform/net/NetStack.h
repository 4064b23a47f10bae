#pragma once
// UDP sockets as the session transport expects them of the socket library: non-blocking, bound or
// not, with broadcast permission; sends with their destination, receives with their sender. One
// stack is one peer's view of the network: its own address, its clock, the loopback guard and the
// fault shim. The game has one (DefaultStack), configured from the environment:
//   KORVANE_NET_ADDRESS        the local address; when set, every socket binds to it
//   KORVANE_NET_SCAN           the discovery target "a.b.c.d[:port]" (default 255.255.255.255)
//   KORVANE_NET_LOOPBACK_ONLY  any value but "0": sends outside 127.0.0.0/8 are refused and logged
//   KORVANE_NET_FAULTS         fault rules (FaultShim.h)
// Tests make one stack per simulated peer, on real sockets or on a MemoryNet.
#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "platform/net/FaultShim.h"
#include "platform/net/NetAddress.h"

namespace pnet {

class MemoryNet;

// RecvFrom results besides a byte count.
constexpr int kRecvNone = -1;       // nothing is waiting
constexpr int kRecvOversized = -2;  // a datagram longer than the buffer arrived and was dropped

class Stack {
 public:
  // Real sockets, configured from the environment.
  Stack();
  // Sockets on an in-memory network. The environment is not read; the loopback guard is on.
  explicit Stack(MemoryNet* net);
  ~Stack();
  Stack(const Stack&) = delete;
  Stack& operator=(const Stack&) = delete;

  // The socket library's start and stop: only counted.
  void Startup() { ++started_; }
  void Cleanup() {
    if (started_ > 0) --started_;
  }
  int StartCount() const { return started_; }

  // The local address: KORVANE_NET_ADDRESS, else the first non-loopback interface address, else
  // 127.0.0.1. BindsLocal: every socket is bound to it.
  uint32_t LocalIp() const { return localIp_; }
  bool BindsLocal() const { return bindLocal_; }
  // Takes this address as the local one and binds every socket opened from now on to it.
  void SetLocalIp(uint32_t ip) {
    localIp_ = ip;
    bindLocal_ = true;
  }
  // The discovery target; port 0 means the caller's discovery port.
  Address ScanTarget() const { return scanTarget_; }
  void SetScanTarget(const Address& target) { scanTarget_ = target; }
  bool LoopbackOnly() const { return loopbackOnly_; }
  void SetLoopbackOnly(bool on) { loopbackOnly_ = on; }

  // The millisecond tick count (wrapping at 32 bits; compare differences unsigned). Tests replace it.
  uint32_t Ticks() const;
  void SetClock(std::function<uint32_t()> clock) { clock_ = std::move(clock); }

  FaultShim& Faults() { return faults_; }
  // Where the stack's own lines go (the guard's refusals, bad fault rules); stderr until set.
  void SetLog(std::function<void(const char*)> log);

  // A non-blocking UDP socket; -1 on failure. A port other than 0 binds it there (on the local
  // address when BindsLocal, else on all interfaces); port 0 binds it to the local address at any
  // port when BindsLocal and leaves it unbound otherwise.
  int Open(uint16_t port);
  bool AllowBroadcast(int s);
  // Lets sockets of OpenConnected take the address and port that the bound socket s holds.
  bool Share(int s);
  // A socket on the address and port of a shared socket, connected to peer: what peer sends there
  // arrives on it, in a receive buffer of its own, and no longer on the shared socket. -1 when it
  // cannot be made (the shared socket then receives everything, as before).
  int OpenConnected(int shared, const Address& peer);
  // Bytes sent (a dropped fault counts as sent), or -1: refused by the loopback guard or failed.
  int SendTo(int s, const void* data, int length, const Address& to);
  // Bytes received, kRecvNone or kRecvOversized.
  int RecvFrom(int s, void* buffer, int capacity, Address* from);
  void Close(int s);
  // The address a socket is bound to (its port after an automatic bind); false when unbound.
  bool BoundAddress(int s, Address* out) const;
  // Sends what the fault shim held back and is due. Every send and receive calls it.
  void Pump();
  // Held-back datagrams not yet sent.
  size_t HeldCount() const { return held_.size(); }

 private:
  struct HeldDatagram {
    int socket;
    std::vector<uint8_t> bytes;
    Address to;
    uint32_t due;
    bool reorder;
  };
  int RawSend(int s, const uint8_t* data, int length, const Address& to);
  void RawClose(int s);
  void Report(const std::string& text);

  MemoryNet* memory_ = nullptr;
  uint32_t localIp_ = 0;
  bool bindLocal_ = false;
  Address scanTarget_;
  bool loopbackOnly_ = false;
  int started_ = 0;
  std::function<uint32_t()> clock_;
  std::function<void(const char*)> log_;
  FaultShim faults_;
  std::vector<HeldDatagram> held_;
  std::set<int> closing_;
  std::string configError_;
  bool pumping_ = false;
};

// The game's stack, made from the environment on first use.
Stack& DefaultStack();

}  // namespace pnet
