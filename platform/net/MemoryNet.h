#pragma once
// An in-memory UDP network: sockets bound to addresses, datagrams queued at their receiver at
// once. Tests step peers on it with a fake clock, and the fuzz harnesses hand datagrams to live
// transport objects through it.
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <vector>

#include "platform/net/NetAddress.h"

namespace pnet {

class MemoryNet {
 public:
  // Every datagram put on the net (by a stack or Inject), before it is queued.
  std::function<void(const Address& from, const Address& to, const uint8_t* data, int length)> tap;

  // Queues a datagram at the socket bound at `to` as if `from` had sent it; false when no socket
  // is bound there.
  bool Inject(const Address& from, const Address& to, const uint8_t* data, int length);
  // Datagrams waiting in all sockets.
  size_t Queued() const;

  // The stacks' side. Sockets are numbered from 1.
  int Open();
  bool Bind(int s, const Address& at);
  // A bound socket whose port sockets bound with BindShared may take too.
  bool Share(int s);
  bool BindShared(int s, const Address& at);
  // From now on the socket receives only what `peer` sends, and before any unconnected socket.
  bool Connect(int s, const Address& peer);
  // From an unbound socket the datagram leaves from `ownIp` at a port of the net's choosing.
  int Send(int s, uint32_t ownIp, const uint8_t* data, int length, const Address& to);
  // Bytes, -1 when nothing waits, -2 when the datagram was longer than the capacity (dropped).
  int Recv(int s, uint8_t* buffer, int capacity, Address* from);
  void Close(int s);
  bool BoundAddress(int s, Address* out) const;

  // What a socket holds at most, as a real socket buffer would.
  static constexpr size_t kQueueLimit = 4096;

 private:
  struct Datagram {
    Address from;
    std::vector<uint8_t> bytes;
  };
  struct Socket {
    bool bound = false;
    Address at;
    bool shared = false;
    bool connected = false;
    Address peer;
    std::deque<Datagram> queue;
  };
  Socket* Find(int s);
  Socket* Receiver(const Address& from, const Address& to);
  // Whether a socket holds the address; sharing: only one that does not share it counts.
  bool Taken(const Address& at, bool sharing = false) const;
  std::map<int, Socket> sockets_;
  int nextSocket_ = 1;
  uint16_t nextPort_ = 40000;
};

}  // namespace pnet
