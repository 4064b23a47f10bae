#pragma once
// Idle TCP connections to a port on 127.0.0.1 from a loopback address of the test's choice: single
// ones, and an attacker that holds a number of them, never sends a byte, and opens a new one as soon
// as the server ends one (the way to keep a server's connection places taken past its time-outs).
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace testsupport {

// A connection from `from` (a 127.x.y.z address) to 127.0.0.1:port; -1 when it cannot be made.
inline int ConnectFrom(const char* from, int port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  // A connect that waits for a full accept queue gives up soon (the attacker tries again).
  const timeval limit{1, 0};
  ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
  sockaddr_in at{};
  at.sin_family = AF_INET;
  sockaddr_in to = at;
  to.sin_port = htons(uint16_t(port));
  to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::inet_pton(AF_INET, from, &at.sin_addr) != 1 || ::bind(fd, reinterpret_cast<sockaddr*>(&at), sizeof at) != 0 ||
      ::connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

// What the server did first with a fresh connection: sent something (1), closed it (0), or neither
// within the wait (-1).
inline int FirstAnswer(int fd, int waitMs) {
  pollfd p{fd, POLLIN, 0};
  if (::poll(&p, 1, waitMs) <= 0) return -1;
  char c;
  const ssize_t n = ::recv(fd, &c, 1, MSG_PEEK | MSG_DONTWAIT);
  return n > 0 ? 1 : 0;
}

class IdleAttacker {
 public:
  IdleAttacker(int port, std::string from, int connections)
      : port_(port), from_(std::move(from)), fds_(size_t(connections), -1), thread_([this] { run(); }) {}
  ~IdleAttacker() {
    stop_ = true;
    thread_.join();
    for (int fd : fds_)
      if (fd >= 0) ::close(fd);
  }
  IdleAttacker(const IdleAttacker&) = delete;
  IdleAttacker& operator=(const IdleAttacker&) = delete;

  // Connections made so far, and how many of them the server has ended.
  int opened() const { return opened_; }
  int ended() const { return ended_; }

 private:
  void run() {
    std::vector<pollfd> polled;
    char buf[4096];
    while (!stop_) {
      // Rounds of at least kRoundMs: what the server ends is replaced in the next one.
      const auto round = std::chrono::steady_clock::now() + std::chrono::milliseconds(kRoundMs);
      polled.clear();
      for (int& fd : fds_) {
        if (fd < 0 && (fd = ConnectFrom(from_.c_str(), port_)) >= 0) ++opened_;
        if (fd >= 0) polled.push_back({fd, POLLIN, 0});
      }
      if (::poll(polled.data(), polled.size(), kRoundMs) > 0) readAll(polled, buf, sizeof buf);
      std::this_thread::sleep_until(round);
    }
  }

  // Welcomes are read and ignored; a connection that the server ended makes room for a new one.
  void readAll(const std::vector<pollfd>& polled, char* buf, size_t size) {
    for (const pollfd& p : polled) {
      if (!p.revents) continue;
      const ssize_t n = ::recv(p.fd, buf, size, MSG_DONTWAIT);
      if (n > 0 || (n < 0 && (errno == EAGAIN || errno == EINTR))) continue;
      for (int& fd : fds_)
        if (fd == p.fd) {
          ::close(fd);
          fd = -1;
          ++ended_;
        }
    }
  }

  static constexpr int kRoundMs = 20;

  const int port_;
  const std::string from_;
  std::vector<int> fds_;  // the attacker thread's
  std::atomic<bool> stop_{false};
  std::atomic<int> opened_{0}, ended_{0};
  std::thread thread_;
};

}  // namespace testsupport
