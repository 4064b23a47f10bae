#pragma once
// One TCP connection of a Client or a Server: its descriptor, the reader of its frames and the lock
// that keeps the frames of two senders apart. The network thread that reads it also closes the
// descriptor; any thread may shut it down, which wakes a blocked reader or sender.
#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>

#include "platform/tessera/FrameReader.h"

namespace Tessera {

class Link {
 public:
  Link(int fd, uint32_t id);
  Link(const Link&) = delete;
  Link& operator=(const Link&) = delete;
  ~Link();

  uint32_t id() const { return id_; }
  int fd() const { return fd_; }
  const std::string& peer() const { return peer_; }
  FrameReader& reader() { return reader_; }

  // Sends one frame whole; false (and the link shut down) when the peer cannot take it.
  bool sendFrame(uint8_t messageId, const uint8_t* payload, size_t size);
  void shutDown();
  bool isShut() const { return shut_.load(); }
  // By the reading thread, once it is done with the link.
  void closeDescriptor();

 private:
  int fd_;
  const uint32_t id_;
  std::string peer_;
  FrameReader reader_;
  std::mutex sendMutex_, fdMutex_;
  bool closed_ = false;  // changed under both locks
  std::atomic<bool> shut_{false};
};

}  // namespace Tessera
