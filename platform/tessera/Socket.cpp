/*
 * Opens IPv4 TCP sockets, either connected with a time limit or listening, and answers questions
 * about their addresses. A Socket holds at most one descriptor: connect or listen fills it, and
 * release hands it out or the destructor closes it. setListenAddress has an effect only before
 * listen. The static helpers work on bare descriptors, so they still serve after release.
 */
#include "platform/tessera/Socket.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace Tessera {
namespace {

bool Resolve(const char* host, int port, sockaddr_in* out) {
  std::memset(out, 0, sizeof *out);
  out->sin_family = AF_INET;
  out->sin_port = htons(static_cast<uint16_t>(port));
  if (!host || !*host) return false;
  // A dotted address is taken as it is, without a name lookup; for a name, the first address found
  // is used.
  if (inet_pton(AF_INET, host, &out->sin_addr) == 1) return true;
  addrinfo hints{};
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  if (getaddrinfo(host, nullptr, &hints, &found) != 0 || !found) return false;
  out->sin_addr = reinterpret_cast<sockaddr_in*>(found->ai_addr)->sin_addr;
  freeaddrinfo(found);
  return true;
}

std::string Dotted(const sockaddr_in& a) {
  char text[INET_ADDRSTRLEN] = "";
  inet_ntop(AF_INET, &a.sin_addr, text, sizeof text);
  return text;
}

}  // namespace

Socket* Socket::create(ClassKey key) { return key.value() == kTcpKey ? new Socket() : nullptr; }

Socket::~Socket() {
  if (fd_ >= 0) ::close(fd_);
}

bool Socket::connect(const char* host, int port) {
  // A socket that already holds a descriptor is refused, since overwriting it would leak the old
  // one.
  if (fd_ >= 0 || port <= 0 || port > 65535) return false;
  sockaddr_in to;
  if (!Resolve(host, port, &to)) return false;
  // Non-blocking only for the connect, so that poll can limit the wait; blocking mode returns once
  // the connection stands.
  fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd_ < 0) return false;
  const char* local = std::getenv("KORVANE_NET_ADDRESS");
  if (local && *local) {
    // The port stays 0, so the system picks a free local one.
    sockaddr_in from{};
    from.sin_family = AF_INET;
    if (inet_pton(AF_INET, local, &from.sin_addr) != 1 ||
        ::bind(fd_, reinterpret_cast<sockaddr*>(&from), sizeof from) != 0) {
      ::close(fd_);
      fd_ = -1;
      return false;
    }
  }
  int rc = ::connect(fd_, reinterpret_cast<sockaddr*>(&to), sizeof to);
  if (rc != 0 && errno == EINPROGRESS) {
    pollfd p{fd_, POLLOUT, 0};
    int err = 0;
    socklen_t len = sizeof err;
    // Writable means only that the attempt has ended; SO_ERROR tells whether it succeeded. A
    // timeout or an interrupted poll counts as failure.
    rc = (::poll(&p, 1, kConnectTimeoutMs) == 1 && getsockopt(fd_, SOL_SOCKET, SO_ERROR, &err, &len) == 0 && err == 0)
             ? 0
             : -1;
  }
  if (rc != 0) {
    ::close(fd_);
    fd_ = -1;
    return false;
  }
  ::fcntl(fd_, F_SETFL, ::fcntl(fd_, F_GETFL) & ~O_NONBLOCK);
  tune(fd_);
  return true;
}

bool Socket::setListenAddress(const char* host) {
  sockaddr_in at;
  if (!Resolve(host, 0, &at)) return false;
  listenAddress_ = at.sin_addr.s_addr;
  return true;
}

bool Socket::listen(int port, int backlog) {
  if (fd_ >= 0 || port < 0 || port > 65535) return false;
  fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd_ < 0) return false;
  const int one = 1;
  // Lets a restarted server bind its port while old connections still linger in TIME_WAIT.
  setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_in at{};
  at.sin_family = AF_INET;
  at.sin_addr.s_addr = listenAddress_;
  at.sin_port = htons(static_cast<uint16_t>(port));
  if (::bind(fd_, reinterpret_cast<sockaddr*>(&at), sizeof at) != 0 || ::listen(fd_, backlog) != 0) {
    // close may change errno, and the caller reads it for the reason of the failure.
    const int error = errno;
    ::close(fd_);
    errno = error;
    fd_ = -1;
    return false;
  }
  return true;
}

int Socket::localPort() const {
  sockaddr_in a{};
  socklen_t len = sizeof a;
  if (fd_ < 0 || getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len) != 0) return -1;
  return ntohs(a.sin_port);
}

// Clearing fd_ keeps the destructor from closing a descriptor that now belongs to the caller.
int Socket::release() {
  const int fd = fd_;
  fd_ = -1;
  return fd;
}

std::string Socket::peerAddress(int fd) {
  sockaddr_in a{};
  socklen_t len = sizeof a;
  return getpeername(fd, reinterpret_cast<sockaddr*>(&a), &len) == 0 ? Dotted(a) : std::string();
}

std::string Socket::localAddress(int fd) {
  sockaddr_in a{};
  socklen_t len = sizeof a;
  return getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) == 0 ? Dotted(a) : std::string();
}

int Socket::peerPortOf(int fd) {
  sockaddr_in a{};
  socklen_t len = sizeof a;
  return getpeername(fd, reinterpret_cast<sockaddr*>(&a), &len) == 0 ? ntohs(a.sin_port) : -1;
}

int Socket::localPortOf(int fd) {
  sockaddr_in a{};
  socklen_t len = sizeof a;
  return getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) == 0 ? ntohs(a.sin_port) : -1;
}

void Socket::tune(int fd) {
  const int one = 1;
  setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  // Splits milliseconds into seconds and microseconds: 10000 gives 10 and 0, while 1500 would give
  // 1 and 500000.
  timeval t{kSendTimeoutMs / 1000, (kSendTimeoutMs % 1000) * 1000};
  setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &t, sizeof t);
}

}  // namespace Tessera
