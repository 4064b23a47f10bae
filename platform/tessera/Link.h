#pragma once
// One TCP connection of a Client or a Server: its descriptor, the reader of its frames and the lock
// that keeps the frames of two senders apart. The network thread that reads it also closes the
// descriptor; any thread may shut it down, which wakes a blocked reader or sender.
//
// A client's link sends in the sender's thread and blocks it until the socket took the frame (or
// the socket's send time-out passed). A server's link never blocks a sender: what the socket cannot
// take at once waits in a queue of the link's own, bounded in bytes, which the server's network
// thread drains whenever the socket can take more. A frame that would pass the bound shuts the
// link down instead, so one peer that reads nothing costs the others neither time nor memory.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "platform/tessera/FrameReader.h"

namespace Tessera {

class Link {
 public:
  using Clock = std::chrono::steady_clock;

  // A client's link: blocking sends.
  Link(int fd, uint32_t id);
  // A server's link: queued sends. wake tells the network thread that the queue has something to
  // drain; it may be called with no lock held by the caller.
  Link(int fd, uint32_t id, std::function<void()> wake, size_t queueLimit);
  Link(const Link&) = delete;
  Link& operator=(const Link&) = delete;
  ~Link();

  uint32_t id() const { return id_; }
  int fd() const { return fd_; }
  const std::string& peer() const { return peer_; }
  int peerPort() const { return peerPort_; }
  FrameReader& reader() { return reader_; }

  // Sends one frame whole, or queues what the socket did not take (a server's link); false (and the
  // link shut down) when the peer is gone, cannot take it or its queue would pass the bound.
  bool sendFrame(uint8_t messageId, const uint8_t* payload, size_t size);
  void shutDown();
  bool isShut() const { return shut_.load(); }
  // By the reading thread, once it is done with the link.
  void closeDescriptor();

  // The queue of a server's link, for the network thread.
  size_t queuedBytes() const;
  enum class Flush { Empty, Pending, Failed };
  // Writes what the socket takes now; Failed when the connection broke (the link is shut then).
  Flush flush();
  // True while the queue holds bytes; *deadline is then the end of `timeout` after the socket last
  // took any.
  bool sendDeadline(Clock::duration timeout, Clock::time_point* deadline) const;

 private:
  bool sendBlocking(const uint8_t head[5], const uint8_t* payload, size_t size);
  bool sendQueued(const uint8_t head[5], const uint8_t* payload, size_t size);
  // Under sendMutex_: a failed send's end of the connection.
  void failUnderLock();

  int fd_;
  const uint32_t id_;
  std::string peer_;
  int peerPort_;
  FrameReader reader_;
  mutable std::mutex sendMutex_;
  std::mutex fdMutex_;
  bool closed_ = false;  // changed under both locks
  std::atomic<bool> shut_{false};
  // A server's link (under sendMutex_): the frames not yet taken by the socket, the part of the
  // first one that it did take, their bytes in all, and when the socket last took any of them.
  const bool queued_ = false;
  const std::function<void()> wake_;
  const size_t queueLimit_ = 0;
  std::deque<std::vector<uint8_t>> queue_;
  size_t frontSent_ = 0, queuedBytes_ = 0;
  Clock::time_point lastTaken_{};
};

}  // namespace Tessera
