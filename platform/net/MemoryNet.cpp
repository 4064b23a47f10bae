/*
 * Passes datagrams between simulated UDP sockets by plain calls, with no threads and no waiting.
 * Send binds an unbound socket first, then hands the bytes to Inject, which shows them to the tap,
 * picks one socket through Receiver and appends a copy to its queue; Recv takes from the front.
 * The methods share one map of sockets without a lock, and a socket must be bound before Share or
 * Connect accepts it.
 */
#include "platform/net/MemoryNet.h"

#include <cstring>

namespace pnet {

MemoryNet::Socket* MemoryNet::Find(int s) {
  auto it = sockets_.find(s);
  return it == sockets_.end() ? nullptr : &it->second;
}

bool MemoryNet::Taken(const Address& at, bool sharing) const {
  for (const auto& [id, sock] : sockets_)
    if (sock.bound && sock.at.port == at.port && (sock.at.ip == at.ip || sock.at.ip == 0 || at.ip == 0) &&
        !(sharing && sock.shared))
      return true;
  return false;
}

MemoryNet::Socket* MemoryNet::Receiver(const Address& from, const Address& to) {
  // As the kernel scores them: a socket connected to the sender first, then one bound to the
  // address, then one bound to any address.
  Socket* exact = nullptr;
  Socket* any = nullptr;
  for (auto& [id, sock] : sockets_) {
    if (!sock.bound || sock.at.port != to.port || (sock.at.ip != to.ip && sock.at.ip != 0)) continue;
    if (sock.connected) {
      if (sock.peer == from) return &sock;
      continue;
    }
    if (sock.at.ip == to.ip) exact = &sock;
    else any = &sock;
  }
  return exact ? exact : any;
}

int MemoryNet::Open() {
  const int s = nextSocket_++;
  sockets_[s];
  return s;
}

bool MemoryNet::Bind(int s, const Address& at) {
  Socket* sock = Find(s);
  if (!sock || sock->bound) return false;
  Address where = at;
  if (where.port == 0) {
    do {
      where.port = nextPort_++;
      // After 65535 the 16-bit counter wraps to 0; this brings it back, so automatic ports stay in
      // 40000..65535.
      if (nextPort_ < 40000) nextPort_ = 40000;
    } while (Taken(where));
  } else if (Taken(where)) {
    return false;
  }
  sock->bound = true;
  sock->at = where;
  return true;
}

bool MemoryNet::Share(int s) {
  Socket* sock = Find(s);
  if (!sock || !sock->bound) return false;
  sock->shared = true;
  return true;
}

bool MemoryNet::BindShared(int s, const Address& at) {
  Socket* sock = Find(s);
  if (!sock || sock->bound || at.port == 0 || Taken(at, true)) return false;
  sock->bound = true;
  sock->shared = true;
  sock->at = at;
  return true;
}

bool MemoryNet::Connect(int s, const Address& peer) {
  Socket* sock = Find(s);
  if (!sock || !sock->bound) return false;
  sock->connected = true;
  sock->peer = peer;
  return true;
}

int MemoryNet::Send(int s, uint32_t ownIp, const uint8_t* data, int length, const Address& to) {
  Socket* sock = Find(s);
  if (!sock || length < 0 || length > 65507) return -1;
  if (!sock->bound && !Bind(s, Address{ownIp, 0})) return -1;
  // A socket bound to ip 0 has no address to reply to, so ownIp stands in. Inject's result is
  // ignored because a UDP sender does not learn whether anyone received the datagram.
  Inject(sock->at.ip ? sock->at : Address{ownIp, sock->at.port}, to, data, length);
  return length;
}

bool MemoryNet::Inject(const Address& from, const Address& to, const uint8_t* data, int length) {
  if (length < 0) return false;
  if (tap) tap(from, to, data, length);
  // Looked up only after the tap has run, since a tap that opens or closes sockets would change
  // the answer.
  Socket* r = Receiver(from, to);
  if (!r) return false;
  if (r->queue.size() >= kQueueLimit) return true;  // a full buffer drops, as a real one does
  r->queue.push_back(Datagram{from, std::vector<uint8_t>(data, data + length)});
  return true;
}

int MemoryNet::Recv(int s, uint8_t* buffer, int capacity, Address* from) {
  Socket* sock = Find(s);
  if (!sock || sock->queue.empty()) return -1;
  // The datagram leaves the queue before its size is checked, so one that is too long cannot block
  // those behind it.
  Datagram d = std::move(sock->queue.front());
  sock->queue.pop_front();
  if (from) *from = d.from;
  if (int(d.bytes.size()) > capacity) return -2;
  if (!d.bytes.empty()) std::memcpy(buffer, d.bytes.data(), d.bytes.size());
  return int(d.bytes.size());
}

void MemoryNet::Close(int s) { sockets_.erase(s); }

bool MemoryNet::BoundAddress(int s, Address* out) const {
  auto it = sockets_.find(s);
  if (it == sockets_.end() || !it->second.bound) return false;
  *out = it->second.at;
  return true;
}

size_t MemoryNet::Queued() const {
  size_t n = 0;
  for (const auto& [id, sock] : sockets_) n += sock.queue.size();
  return n;
}

}  // namespace pnet
