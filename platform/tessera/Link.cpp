#include "platform/tessera/Link.h"

#include <sys/socket.h>
#include <sys/uio.h>
#include <unistd.h>

#include <cerrno>

#include "platform/tessera/Socket.h"

namespace Tessera {

Link::Link(int fd, uint32_t id) : fd_(fd), id_(id), peer_(Socket::peerAddress(fd)) {}

Link::~Link() { closeDescriptor(); }

bool Link::sendFrame(uint8_t messageId, const uint8_t* payload, size_t size) {
  if (size + 1 > FrameReader::kMaxFrame) return false;
  uint8_t head[5];
  FrameReader::header(messageId, size, head);
  std::lock_guard<std::mutex> hold(sendMutex_);
  if (closed_ || shut_.load()) return false;
  iovec parts[2] = {{head, sizeof head}, {const_cast<uint8_t*>(payload), size}};
  size_t sent = 0;
  const size_t total = sizeof head + size;
  while (sent < total) {
    iovec rest[2];
    int count = 0;
    if (sent < sizeof head) rest[count++] = {head + sent, sizeof head - sent};
    const size_t inPayload = sent > sizeof head ? sent - sizeof head : 0;
    if (size > inPayload) rest[count++] = {static_cast<uint8_t*>(parts[1].iov_base) + inPayload, size - inPayload};
    msghdr msg{};
    msg.msg_iov = rest;
    msg.msg_iovlen = static_cast<size_t>(count);
    const ssize_t n = ::sendmsg(fd_, &msg, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      // A peer that takes nothing within the send time-out, or a broken connection.
      shut_ = true;
      ::shutdown(fd_, SHUT_RDWR);
      return false;
    }
    sent += static_cast<size_t>(n);
  }
  return true;
}

void Link::shutDown() {
  // Without the send lock: this is what wakes a sender blocked on a peer that takes nothing.
  std::lock_guard<std::mutex> hold(fdMutex_);
  shut_ = true;
  if (!closed_) ::shutdown(fd_, SHUT_RDWR);
}

void Link::closeDescriptor() {
  shutDown();
  std::lock_guard<std::mutex> sending(sendMutex_);  // no sender is inside sendmsg on this descriptor
  std::lock_guard<std::mutex> hold(fdMutex_);
  if (closed_) return;
  closed_ = true;
  ::close(fd_);
}

}  // namespace Tessera
