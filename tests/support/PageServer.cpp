/*
 * Serves HTTP on a loopback port, with one thread taking connections and a further thread
 * answering each. The order of acceptance picks the planned answer, and held answers wait on a
 * condition variable that release() signals, also when the destructor calls it. The counters are
 * atomic so that a test can read them while connections run; the files and the mark folder are
 * read without a lock, so they must be set before the first request.
 */
#include "support/PageServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <fstream>

namespace testsupport {

PageServer::PageServer(std::vector<Answer> answers, std::string page) : answers_(std::move(answers)), page_(std::move(page)) {
  listen_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof a;
  if (listen_ < 0 || ::bind(listen_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(listen_, 16) != 0 ||
      ::getsockname(listen_, reinterpret_cast<sockaddr*>(&a), &size) != 0)
    return;
  // Port 0 was bound, so the kernel chose a free one; a failure above leaves port_ at 0, ok()
  // false and no thread started.
  port_ = ntohs(a.sin_port);
  acceptor_ = std::thread([this] { accept(); });
}

PageServer::~PageServer() {
  // The order matters: releasing wakes the held answers, the shutdown makes the blocked accept4
  // return, and only once the acceptor is joined can connections_ no longer grow under the loop
  // below.
  release();
  ::shutdown(listen_, SHUT_RDWR);
  if (acceptor_.joinable()) acceptor_.join();
  for (std::thread& t : connections_) t.join();
  if (listen_ >= 0) ::close(listen_);
}

void PageServer::release() {
  std::lock_guard<std::mutex> hold(mutex_);
  letGo_ = true;
  released_.notify_all();
}

void PageServer::accept() {
  for (;;) {
    const int fd = ::accept4(listen_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) return;
    std::lock_guard<std::mutex> hold(mutex_);
    const int index = int(connections_.size());
    connections_.emplace_back([this, fd, index] { answer(fd, index); });
  }
}

void PageServer::answer(int fd, int index) {
  // The request, up to its empty line.
  std::string request;
  char buf[2048];
  while (request.find("\r\n\r\n") == std::string::npos) {
    const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
    if (n <= 0) {
      ::close(fd);
      return;
    }
    request.append(buf, size_t(n));
  }
  // With the plan {Hang, Page}, connection 0 hangs and connection 1 and the later ones get the
  // page; an empty plan gives the page throughout.
  const Answer how = answers_.empty() ? Answer::Page : answers_[std::min(size_t(index), answers_.size() - 1)];
  const auto send = [fd](const std::string& bytes) {
    return ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL) == ssize_t(bytes.size());
  };
  // Raised before requests_, so a test that has seen the request counted finds it already counted
  // as held.
  if (how == Answer::Hang || how == Answer::Trickle) ++held_;
  const int number = ++requests_;
  if (!markFolder_.empty()) std::ofstream(markFolder_ + "/request-" + std::to_string(number)) << request;
  // Held until released, or until the client has gone; true when released.
  const auto hold = [&] {
    std::unique_lock<std::mutex> lock(mutex_);
    while (!released_.wait_for(lock, std::chrono::milliseconds(50), [this] { return letGo_; })) {
      pollfd p{fd, POLLIN, 0};
      if (::poll(&p, 1, 0) > 0 && ::recv(fd, buf, sizeof buf, MSG_DONTWAIT) <= 0) return false;
    }
    return true;
  };
  switch (how) {
    case Answer::Late:
      if (!hold()) break;
      [[fallthrough]];
    case Answer::Page: {
      // "GET /path?query HTTP/1.x"
      const size_t from = request.find(' ') + 1, to = request.find_first_of(" ?", from);
      // "GET /page.html?x=1 HTTP/1.0" gives from 4 and to 14, so the key is "/page.html" without
      // the query.
      const auto file = files_.find(request.substr(from, to == std::string::npos ? std::string::npos : to - from));
      const std::string& type = file == files_.end() ? std::string("text/html") : file->second.first;
      const std::string& body = file == files_.end() ? page_ : file->second.second;
      send("HTTP/1.0 200 OK\r\nContent-Type: " + type + "\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body);
      break;
    }
    case Answer::TooLarge:
      send("HTTP/1.0 200 OK\r\nContent-Type: text/html\r\nContent-Length: 100000000\r\n\r\n<html>");
      break;
    case Answer::Close:
      break;
    case Answer::Hang:
      hold();
      break;
    case Answer::Trickle: {
      // Far more announced than ever comes: each byte would keep a per-read time-out from ending.
      bool going = send("HTTP/1.0 200 OK\r\nContent-Type: text/html\r\nContent-Length: 1000000\r\n\r\n");
      std::unique_lock<std::mutex> hold(mutex_);
      while (going && !released_.wait_for(hold, std::chrono::milliseconds(kTrickleMs), [this] { return letGo_; })) {
        // Unlocked while sending, so that a blocked send cannot keep release() from taking the
        // mutex.
        hold.unlock();
        going = send(" ");
        hold.lock();
      }
      break;
    }
  }
  ::close(fd);
  if (!markFolder_.empty()) std::ofstream(markFolder_ + "/answered-" + std::to_string(number)) << "\n";
  if (how == Answer::Hang || how == Answer::Trickle) --held_;
}

}  // namespace testsupport
