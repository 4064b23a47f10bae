/*
 * Serves the files of one folder on the loopback address with a single thread that polls all
 * connections. After start has opened the listener and a pipe, run collects a connection's bytes
 * until Check calls the request complete, lets Answer build the whole response in memory, and
 * sends it in pieces as the socket takes them. A connection gets at most one answer and is then
 * closed. To end, stop writes a byte to the pipe, which breaks the poll loop, and joins the thread
 * before it closes the descriptors.
 */
#include "WebService.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cerrno>
#include <cctype>
#include <cstring>
#include <fstream>
#include <sstream>
#include <vector>

#include "RequestLog.h"

namespace web {
namespace {

// This is 4194304 bytes; a larger file is answered with 404. An answer is held whole in memory
// until it is sent, so the limit also bounds what one connection costs.
constexpr size_t kMaxFileBytes = 4u << 20;

std::string Status(int code, const char* text, const std::string& type, size_t length) {
  return "HTTP/1.0 " + std::to_string(code) + " " + text + "\r\nContent-Type: " + type +
         "\r\nContent-Length: " + std::to_string(length) + "\r\nConnection: close\r\n\r\n";
}

// A log-safe copy: printable ASCII only, at most 256 bytes.
std::string Printable(const std::string& s) {
  std::string out;
  for (char c : s.substr(0, 256)) out += (c >= 0x20 && c < 0x7F) ? c : '?';
  return out;
}

// The target for the log: the user key that pages get as "id" in their query is the meta
// service's only credential, so its value is written as "*".
std::string LoggedTarget(const std::string& target) {
  const size_t query = target.find('?');
  if (query == std::string::npos) return Printable(target);
  std::string out = target.substr(0, query + 1);
  for (size_t at = query + 1; at <= target.size();) {
    const size_t end = std::min(target.find('&', at), target.size());
    const std::string part = target.substr(at, end - at);
    // The rfind at position 0 tests for a prefix, so "grid=5" stays, and so does an "id=" without
    // a value. "/a?id=7&x=1" is logged as "/a?id=*&x=1".
    out += part.rfind("id=", 0) == 0 && part.size() > 3 ? "id=*" : part;
    if (end < target.size()) out += '&';
    at = end + 1;
  }
  return Printable(out);
}

// The file name of a target "/name[?query]": one plain name of letters, digits, '-', '_' and '.'
// that does not begin with a dot; empty otherwise (no folders, no escapes, nothing above).
std::string FileName(const std::string& target) {
  if (target.empty() || target[0] != '/') return "";
  // The second argument is a length, not a position: in "/home?x=1" the "?" is at 5, which leaves
  // 4 characters after the slash.
  const std::string path = target.substr(1, target.find('?') == std::string::npos ? std::string::npos : target.find('?') - 1);
  if (path.empty() || path[0] == '.' || path.size() > 128) return "";
  for (char c : path)
    if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_' || c == '.')) return "";
  return path;
}

std::string TypeOf(const std::string& name) {
  const auto dot = name.rfind('.');
  // Case counts here: "a.PNG" goes out as application/octet-stream, as does a name without a dot.
  const std::string ext = dot == std::string::npos ? "" : name.substr(dot);
  if (ext == ".html" || ext == ".htm") return "text/html";
  if (ext == ".png") return "image/png";
  if (ext == ".bmp") return "image/bmp";
  if (ext == ".txt") return "text/plain";
  return "application/octet-stream";
}

}  // namespace

std::string Answer(const std::string& request, const std::string& folder, std::string* logged) {
  const size_t end = request.find("\r\n");
  const std::string line = request.substr(0, end);
  // In run, Check has already turned such a line away. A direct caller gets an empty answer and
  // finds *logged untouched.
  if (line.size() > kMaxRequestLine) return "";
  // Method and target are separated by single spaces, as HTTP writes them.
  const size_t space = line.find(' ');
  const std::string method = line.substr(0, space);
  std::string target;
  // In "GET /a HTTP/1.0" the blanks are at 3 and 6, so the length is 2. Without a second blank,
  // find gives npos and the length is so large that substr takes the rest of the line.
  if (space != std::string::npos) target = line.substr(space + 1, line.find(' ', space + 1) - space - 1);
  const bool head = method == "HEAD";
  const std::string name = FileName(target);
  std::string file, served;
  struct stat info {};
  bool found = false;
  // "/" is the home page, and a name without an extension may stand for its ".html" page.
  std::vector<std::string> names;
  if (target == "/" || target.rfind("/?", 0) == 0) names.push_back("home.html");
  if (!name.empty()) names.push_back(name);
  if (!name.empty() && name.find('.') == std::string::npos) names.push_back(name + ".html");
  for (const std::string& candidate : names) {
    // A method other than GET or HEAD leaves here before any file is touched and so ends as 404.
    if (found || !(method == "GET" || head)) break;
    const std::string path = folder + "/" + candidate;
    // Only regular files are opened: opening a named pipe could block the one thread that serves
    // every connection. The test for an empty folder is needed because the path would otherwise
    // start at the root.
    if (!folder.empty() && ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && size_t(info.st_size) <= kMaxFileBytes) {
      std::ifstream in(path, std::ios::binary);
      std::stringstream s;
      s << in.rdbuf();
      file = s.str();
      // A failed open sets failbit on in and counts as not found. Copying an empty file sets
      // failbit on s alone, so it is found and answered with length 0.
      found = in.good() || in.eof();
      served = candidate;
    }
  }
  std::string answer;
  if (found) {
    // HEAD gets the length of the body that GET would receive, though the body itself is left out.
    answer = Status(200, "OK", TypeOf(served), file.size());
    if (!head) answer += file;
  } else {
    const std::string text = "<html><body>404 Not Found</body></html>";
    answer = Status(404, "Not Found", "text/html", text.size());
    if (!head) answer += text;
  }
  *logged = "web " + Printable(method) + " " + LoggedTarget(target) + ": " + (found ? "200" : "404");
  return answer;
}

Reading Check(const std::string& received) {
  const size_t line = received.find("\r\n");
  // A line whose end has not come yet is judged by everything received, so a client that never
  // sends a line break is stopped once it passes kMaxRequestLine.
  if ((line == std::string::npos ? received.size() : line) > kMaxRequestLine) return Reading::kBroken;
  const size_t end = received.find("\r\n\r\n");
  if (end == std::string::npos)
    return line != std::string::npos && received.size() - line > kMaxHeaderBytes + 4 ? Reading::kBroken : Reading::kMore;
  // end is never before line, because the empty line's four bytes start with a line break
  // themselves. A request without headers has both at the same place, which gives 0.
  return end - line <= kMaxHeaderBytes ? Reading::kComplete : Reading::kBroken;
}

}  // namespace web

bool WebService::start(int port, const std::string& folder, std::string* error) {
  stop();
  folder_ = folder;
  listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  const int one = 1;
  ::setsockopt(listener_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_in at{};
  at.sin_family = AF_INET;
  at.sin_port = htons(uint16_t(port));
  at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof at;
  // getsockname replaces a requested port 0 with the one the system chose, which port_ then
  // reports. The pipe comes last, so after an earlier failure its ends are still -1 and stop skips
  // them.
  if (listener_ < 0 || ::bind(listener_, reinterpret_cast<sockaddr*>(&at), sizeof at) != 0 || ::listen(listener_, 16) != 0 ||
      ::getsockname(listener_, reinterpret_cast<sockaddr*>(&at), &length) != 0 || ::pipe(wake_) != 0) {
    *error = "web port " + std::to_string(port) + " on 127.0.0.1: " + std::strerror(errno);
    stop();
    return false;
  }
  port_ = ntohs(at.sin_port);
  // The thread starts only when the folder and all descriptors are set, since run reads them
  // without a lock.
  thread_ = std::thread([this] { run(); });
  log_.line("listening: web 127.0.0.1:%d", port_);
  return true;
}

void WebService::stop() {
  // A second call does no harm: there is no thread to join and the descriptors are -1. The join
  // must precede the closing, because run still polls and accepts on them until it returns.
  if (thread_.joinable()) {
    const char byte = 0;
    (void)!::write(wake_[1], &byte, 1);
    thread_.join();
  }
  for (int* fd : {&listener_, &wake_[0], &wake_[1]})
    if (*fd >= 0) ::close(*fd), *fd = -1;
}

namespace {

// A connection being served: the request as it comes, then the answer as it goes.
struct Connection {
  int fd = -1;
  std::string received, answer;
  size_t sent = 0;
  bool answering = false;
  // When bytes last moved in either direction, or the time of the accept; the idle limit counts
  // from here.
  std::chrono::steady_clock::time_point heard;
};

}  // namespace

void WebService::run() {
  using Clock = std::chrono::steady_clock;
  std::vector<Connection> open;
  std::vector<pollfd> fds;
  char buffer[4096];
  for (;;) {
    const Clock::time_point now = Clock::now();
    // Until the first silent connection's minute is over.
    int wait = -1;
    for (const Connection& c : open) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(c.heard + std::chrono::milliseconds(web::kIdleMs) - now).count();
      // A connection last heard 59 s ago leaves 1000 ms. The lower bound matters for an overdue
      // one, as poll takes a negative timeout as waiting without end.
      const int ms = int(std::clamp<long long>(left, 0, web::kIdleMs));
      if (wait < 0 || ms < wait) wait = ms;
    }
    // Slots 0 and 1 are the listener and the pipe, so connection i sits at i + 2. When
    // kMaxConnections are open the listener asks for no events, and new clients wait in its
    // backlog until a place is free.
    fds.assign({{listener_, short(open.size() < web::kMaxConnections ? POLLIN : 0), 0}, {wake_[0], POLLIN, 0}});
    for (const Connection& c : open) fds.push_back({c.fd, short(c.answering ? POLLOUT : POLLIN), 0});
    if (::poll(fds.data(), fds.size(), wait) < 0 && errno != EINTR) break;
    if (fds[1].revents) break;
    const Clock::time_point after = Clock::now();
    // Going backwards, an erase shifts only entries already handled, so i keeps matching fds[i +
    // 2]. New connections are added after this loop for the same reason.
    for (size_t i = open.size(); i-- > 0;) {
      Connection& c = open[i];
      const short events = fds[i + 2].revents;
      bool done = false;
      // Any event leads to recv, not just POLLIN, so that a hang-up or a socket error shows in its
      // result.
      if (!c.answering && events) {
        const ssize_t got = ::recv(c.fd, buffer, sizeof buffer, MSG_DONTWAIT);
        if (got > 0) {
          c.heard = after;
          c.received.append(buffer, size_t(got));
          const web::Reading state = web::Check(c.received);
          if (state == web::Reading::kComplete) {
            std::string logged;
            c.answer = web::Answer(c.received, folder_, &logged);
            if (!logged.empty()) log_.line("%s", logged.c_str());
            c.answering = true;
            done = c.answer.empty();
          } else if (state == web::Reading::kBroken) {
            log_.line("web: a request past its bounds or cut off, closed");
            done = true;
          }
        } else if (got == 0 || (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) {
          log_.line("web: a request past its bounds or cut off, closed");
          done = true;
        }
      } else if (c.answering && events) {
        // The socket may take only part of the answer; sent marks where the next round goes on.
        // MSG_NOSIGNAL turns a write to a client that has gone into an error instead of a SIGPIPE,
        // which by default ends the process.
        const ssize_t n = ::send(c.fd, c.answer.data() + c.sent, c.answer.size() - c.sent, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n > 0) {
          c.heard = after;
          c.sent += size_t(n);
          done = c.sent == c.answer.size();
        } else if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) {
          done = true;
        }
      }
      if (!done && after - c.heard >= std::chrono::milliseconds(web::kIdleMs)) {
        log_.line("web: a connection silent for %d s, closed", web::kIdleMs / 1000);
        done = true;
      }
      if (done) {
        ::close(c.fd);
        open.erase(open.begin() + std::ptrdiff_t(i));
      }
    }
    if (fds[0].revents & POLLIN) {
      const int peer = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
      if (peer >= 0) open.push_back(Connection{peer, {}, {}, 0, false, Clock::now()});
    }
  }
  for (Connection& c : open) ::close(c.fd);
}
