/*
 * Sends frames over one socket in two ways and ends the connection when a send fails. sendFrame()
 * builds the header, then either blocks until the whole frame is out or tries once and queues the
 * rest, which flush() later drains. sendMutex_ covers the bytes on the wire and the queue, while
 * fdMutex_ covers only the life of the descriptor; where both are needed, sendMutex_ is taken
 * first.
 */
#include "platform/tessera/Link.h"

#include <sys/socket.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/tessera/Socket.h"

namespace Tessera {
namespace {

// One sendmsg without blocking over the parts; the bytes taken, 0 when the socket is full, -1 when
// the connection broke.
ssize_t SendNow(int fd, iovec* parts, size_t count) {
  msghdr msg{};
  msg.msg_iov = parts;
  msg.msg_iovlen = count;
  for (;;) {
    const ssize_t n = ::sendmsg(fd, &msg, MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n >= 0) return n;
    // A signal interrupted the call before any byte was taken, so the same parts can be sent
    // again.
    if (errno == EINTR) continue;
    return errno == EAGAIN || errno == EWOULDBLOCK ? 0 : -1;
  }
}

}  // namespace

Link::Link(int fd, uint32_t id) : fd_(fd), id_(id), peer_(Socket::peerAddress(fd)), peerPort_(Socket::peerPortOf(fd)) {}

Link::Link(int fd, uint32_t id, std::function<void()> wake, size_t queueLimit)
    : fd_(fd),
      id_(id),
      peer_(Socket::peerAddress(fd)),
      peerPort_(Socket::peerPortOf(fd)),
      queued_(true),
      wake_(std::move(wake)),
      queueLimit_(queueLimit) {}

Link::~Link() { closeDescriptor(); }

bool Link::sendFrame(uint8_t messageId, const uint8_t* payload, size_t size) {
  // The id byte counts toward the frame, so the largest payload is kMaxFrame - 1. A larger one is
  // refused before anything is sent, and the link stays up.
  if (size + 1 > FrameReader::kMaxFrame) return false;
  uint8_t head[5];
  FrameReader::header(messageId, size, head);
  return queued_ ? sendQueued(head, payload, size) : sendBlocking(head, payload, size);
}

// fdMutex_ is not needed here: closeDescriptor() also takes sendMutex_ before it closes, so the
// descriptor is still this link's own.
void Link::failUnderLock() {
  shut_ = true;
  ::shutdown(fd_, SHUT_RDWR);
}

bool Link::sendBlocking(const uint8_t head[5], const uint8_t* payload, size_t size) {
  std::lock_guard<std::mutex> hold(sendMutex_);
  if (closed_ || shut_.load()) return false;
  size_t sent = 0;
  const size_t total = 5 + size;
  while (sent < total) {
    // The parts are rebuilt each round from the bytes already sent. For a payload of 10, sent = 3
    // leaves 2 bytes of the head and all 10 of the payload; sent = 8 leaves only the last 7 of the
    // payload.
    iovec rest[2];
    int count = 0;
    if (sent < 5) rest[count++] = {const_cast<uint8_t*>(head) + sent, 5 - sent};
    const size_t inPayload = sent > 5 ? sent - 5 : 0;
    if (size > inPayload) rest[count++] = {const_cast<uint8_t*>(payload) + inPayload, size - inPayload};
    msghdr msg{};
    msg.msg_iov = rest;
    msg.msg_iovlen = static_cast<size_t>(count);
    const ssize_t n = ::sendmsg(fd_, &msg, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      // A peer that takes nothing within the send time-out, or a broken connection.
      failUnderLock();
      return false;
    }
    sent += static_cast<size_t>(n);
  }
  return true;
}

bool Link::sendQueued(const uint8_t head[5], const uint8_t* payload, size_t size) {
  const size_t total = 5 + size;
  bool woke = false;
  {
    std::lock_guard<std::mutex> hold(sendMutex_);
    if (closed_ || shut_.load()) return false;
    size_t taken = 0;
    if (queue_.empty()) {
      // Nothing waits before it: straight to the socket, as far as it takes it.
      iovec parts[2] = {{const_cast<uint8_t*>(head), 5}, {const_cast<uint8_t*>(payload), size}};
      const ssize_t n = SendNow(fd_, parts, size ? 2 : 1);
      if (n < 0) {
        failUnderLock();
        return false;
      }
      taken = static_cast<size_t>(n);
      if (taken == total) return true;
      lastTaken_ = Clock::now();  // the time-out counts from the first byte that has to wait
      woke = true;
    }
    // Only bytes that have to wait count toward the bound. Part of this frame may already be on
    // the wire, so it cannot be dropped alone without breaking the framing for the peer.
    if (queuedBytes_ + (total - taken) > queueLimit_) {
      failUnderLock();
      return false;
    }
    std::vector<uint8_t> rest(total - taken);
    // With 3 bytes taken, 2 come from the head and the payload is copied from 3 + 2 - 5 = 0. With
    // 9 taken, none come from the head and the copy starts at payload byte 4.
    const size_t fromHead = taken < 5 ? 5 - taken : 0;
    if (fromHead) std::memcpy(rest.data(), head + taken, fromHead);
    if (rest.size() > fromHead) std::memcpy(rest.data() + fromHead, payload + (taken + fromHead - 5), rest.size() - fromHead);
    queue_.push_back(std::move(rest));
    queuedBytes_ += total - taken;
  }
  // Called after the lock is released, so wake_ may use the link itself. Only the send that found
  // the queue empty wakes; later ones join a queue already announced.
  if (woke && wake_) wake_();
  return true;
}

size_t Link::queuedBytes() const {
  std::lock_guard<std::mutex> hold(sendMutex_);
  return queuedBytes_;
}

Link::Flush Link::flush() {
  std::lock_guard<std::mutex> hold(sendMutex_);
  if (closed_ || shut_.load()) return Flush::Failed;
  while (!queue_.empty()) {
    iovec parts[64];
    size_t count = 0;
    for (auto it = queue_.begin(); it != queue_.end() && count < std::size(parts); ++it, ++count) {
      // Only the first queued frame can be partly sent, so the offset applies to it alone.
      const size_t skip = count == 0 ? frontSent_ : 0;
      parts[count] = {it->data() + skip, it->size() - skip};
    }
    const ssize_t n = SendNow(fd_, parts, count);
    if (n < 0) {
      failUnderLock();
      return Flush::Failed;
    }
    if (n == 0) break;
    lastTaken_ = Clock::now();
    size_t left = static_cast<size_t>(n);
    queuedBytes_ -= left;
    // Frames of 100 and 50 bytes with frontSent_ at 40, and 80 bytes taken: the first frame uses
    // 60 and is removed, and the other 20 become frontSent_ of the second.
    while (left > 0) {
      const size_t inFront = queue_.front().size() - frontSent_;
      if (left < inFront) {
        frontSent_ += left;
        break;
      }
      left -= inFront;
      queue_.pop_front();
      frontSent_ = 0;
    }
  }
  return queue_.empty() ? Flush::Empty : Flush::Pending;
}

bool Link::sendDeadline(Clock::duration timeout, Clock::time_point* deadline) const {
  std::lock_guard<std::mutex> hold(sendMutex_);
  if (queue_.empty()) return false;
  *deadline = lastTaken_ + timeout;
  return true;
}

void Link::shutDown() {
  // Without the send lock: this is what wakes a sender blocked on a peer that takes nothing.
  std::lock_guard<std::mutex> hold(fdMutex_);
  shut_ = true;
  // Testing closed_ under fdMutex_ keeps the shutdown from hitting a descriptor number that the
  // system has given out again after the close.
  if (!closed_) ::shutdown(fd_, SHUT_RDWR);
}

void Link::closeDescriptor() {
  // Must come before sendMutex_ is taken: a blocked sender holds that lock, and the shutdown is
  // what makes it return.
  shutDown();
  std::lock_guard<std::mutex> sending(sendMutex_);  // no sender is inside sendmsg on this descriptor
  std::lock_guard<std::mutex> hold(fdMutex_);
  if (closed_) return;
  closed_ = true;
  ::close(fd_);
  queue_.clear();
  queuedBytes_ = frontSent_ = 0;
}

}  // namespace Tessera
