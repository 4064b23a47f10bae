#pragma once
// A listening server with one network thread for accepting, reading and writing every connection.
// The callbacks run on that thread without the object's lock held (they take it themselves). A
// message whose reading throws FileError, a frame past the limit or a peer that does not take what
// is sent ends that connection alone, with onDisconnect. Connections past the maximum are closed at
// once and reported through onReject.
//
// send() never waits for a peer: what a connection's socket cannot take at once waits in that
// connection's queue, which the network thread drains as the peer reads. A connection whose queue
// would pass kMaxQueuedBytes, or whose peer takes nothing of it for the send time-out, is ended.
//
// stop() returns at once, also while the caller holds the lock; the network thread ends by itself
// and is joined by the next start() or by finish(). No callback starts after stop(). removeClient()
// ends a connection as a lost peer does: onDisconnect follows on the network thread.
// A derived class whose callbacks use its own members calls finish() in its destructor. Nobody
// destroys a Server while holding its lock.
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/tessera/InStream.h"
#include "platform/tessera/ObjectLock.h"
#include "platform/tessera/OutMessage.h"
#include "platform/tessera/Socket.h"

namespace Tessera {

class Server {
 public:
  Server();
  Server(const Server&) = delete;
  Server& operator=(const Server&) = delete;
  virtual ~Server();

  // Takes the socket (also on failure) and listens on the socket's listen address (every local
  // address unless it was set); port 0 takes a free port (see port()). On failure errno tells why.
  bool start(Socket* socket, int port, int maximumConnections);
  void stop();
  bool isRunning() const;
  int port() const;

  void lock() { lock_.lock(); }
  void unlock() { lock_.unlock(); }

  // The connections in the order they were accepted.
  int clientCount() const;
  // The id of the connection at index, 0 when out of range.
  uint32_t client(int index) const;
  void removeClient(uint32_t id);
  // The peer's dotted address; "" for an unknown id.
  std::string clientAddress(uint32_t id) const;
  // The peer's port; -1 for an unknown id.
  int clientPort(uint32_t id) const;
  // One message to a connection; dropped when it is gone.
  OutMessage send(uint32_t id, uint8_t messageId);
  // The bytes sent to a connection that its socket has not taken yet; 0 for an unknown id.
  size_t pendingBytes(uint32_t id) const;

  // At most this much waits for one connection (a few of the largest frames).
  static constexpr size_t kMaxQueuedBytes = 4u << 20;
  // How long a connection's queue may wait for its peer to take anything (the socket's send
  // time-out unless set; tests shorten it).
  void setSendTimeout(int milliseconds) { sendTimeoutMs_ = milliseconds; }
  // onTick on the network thread about this often while running; 0 (the default): never.
  void setTickInterval(int milliseconds) { tickMs_ = milliseconds; }

 protected:
  virtual void onConnect(uint32_t) {}
  virtual void onReceive(uint32_t id, uint8_t messageId, InStream& in);
  virtual void onDisconnect(uint32_t) {}
  virtual void onReject(const std::string&) {}
  // Everything queued for the connection has gone to its socket; a sender that paces itself by
  // pendingBytes() sends more here.
  virtual void onDrained(uint32_t) {}
  virtual void onTick() {}
  void finish();

 private:
  struct Session;
  void run(const std::shared_ptr<Session>& session);
  std::shared_ptr<Link> find(uint32_t id) const;
  void joinEnded(bool all);

  ObjectLock lock_;
  mutable std::mutex stateMutex_;
  std::shared_ptr<Session> current_;
  std::vector<std::shared_ptr<Session>> ended_;
  std::atomic<bool> finishing_{false};
  std::atomic<int> sendTimeoutMs_{Socket::kSendTimeoutMs};
  std::atomic<int> tickMs_{0};
};

}  // namespace Tessera
