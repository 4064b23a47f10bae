#pragma once
// A connection to a server with one receive thread. Messages arrive through onReceive on that
// thread, without the object's lock held: callbacks take it themselves when they touch state that
// other threads read. A message whose reading throws FileError (a damaged message) closes the
// connection.
//
// close() only shuts the socket: it returns at once, also while the caller holds the lock and the
// receive thread waits for it in a callback. That thread then ends by itself and is joined by the
// next open() or by finish(). No callback starts after close(), and onDisconnect reports only an end
// that the owner did not ask for (the peer went away, an error, a damaged message).
// A class derived from Client whose callbacks use its own members calls finish() in its destructor,
// so that no callback runs on a half-destroyed object. Nobody destroys a Client while holding its
// lock (its receive thread may be waiting for it).
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/tessera/InStream.h"
#include "platform/tessera/JobTable.h"
#include "platform/tessera/ObjectLock.h"
#include "platform/tessera/OutMessage.h"

namespace Tessera {

class Socket;

class Client {
 public:
  Client();
  Client(const Client&) = delete;
  Client& operator=(const Client&) = delete;
  virtual ~Client();

  // Takes the socket (also on failure), connects it to host:port (IPv4 or a host name) and starts
  // the receive thread; onConnect runs before open returns, on the caller's thread.
  bool open(Socket* socket, const char* host, int port);
  void close();
  bool isOpen() const;
  // This end's address as the server sees it (dotted), while open.
  std::string localAddress() const;
  // This end's port, while open; -1 otherwise.
  int localPort() const;

  void lock() { lock_.lock(); }
  void unlock() { lock_.unlock(); }

  // One message to the server; dropped when the connection is gone.
  OutMessage send(uint8_t messageId);

  uint32_t createJob() { return jobs_.create(); }
  void signalJob(uint32_t job, bool value) { jobs_.signal(job, value); }
  // The signalled value; false on time-out, or at once once the connection is gone.
  bool waitJob(uint32_t job, int milliseconds) { return jobs_.wait(job, milliseconds); }

 protected:
  virtual void onConnect() {}
  virtual void onDisconnect() {}
  virtual void onReceive(uint8_t messageId, InStream& in);
  // close(), then waits for every receive thread (never for the calling one).
  void finish();

 private:
  struct Session;
  void run(const std::shared_ptr<Session>& session);
  void joinEnded(bool all);

  ObjectLock lock_;
  JobTable jobs_;
  mutable std::mutex stateMutex_;
  std::shared_ptr<Session> current_;
  std::vector<std::shared_ptr<Session>> ended_;
  std::atomic<bool> finishing_{false};
};

}  // namespace Tessera
