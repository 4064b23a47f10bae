/*
 * Offers the files of one folder for download over FTP, in two halves. ftp::Session turns a
 * command line into a Reply without touching a socket, though it does look at the file system;
 * FtpService does the network work that the Reply asks for. run() accepts connections and gives
 * each a thread in serve(), which loops over ReadLine(), Session::handle() and, for RETR,
 * transfer(). A wake-up pipe and stopping_ tell these threads to end, and stop() joins them before
 * it closes the pipe.
 */
#include "FtpService.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fstream>
#include <thread>
#include <vector>

#include "RequestLog.h"

namespace ftp {
namespace {

std::string Upper(std::string s) {
  for (char& c : s) c = char(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

Reply Say(const std::string& text, bool close = false) {
  Reply r;
  r.text = text + "\r\n";
  r.close = close;
  return r;
}

bool IsFile(const std::string& path, int64_t* size = nullptr) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  if (size) *size = st.st_size;
  return true;
}

bool IsDir(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace

std::string UpperVerb(const std::string& line) { return Upper(line.substr(0, line.find(' '))); }

// Splits the name at slashes and joins the parts again, so that doubled and trailing slashes
// vanish: with cwd_ "/maps", "a//b/" becomes "/maps/a/b". The result starts at the served folder,
// and callers put folder_ in front of it; whether it exists is not checked here.
bool Session::resolve(const std::string& name, std::string* virtualPath) const {
  if (name.size() > kMaxCommandLine) return false;
  std::vector<std::string> parts;
  const std::string full = !name.empty() && name[0] == '/' ? name : cwd_ + "/" + name;
  size_t at = 0;
  while (at <= full.size()) {
    const size_t slash = std::min(full.find('/', at), full.size());
    const std::string part = full.substr(at, slash - at);
    at = slash + 1;
    if (part.empty()) continue;
    if (part[0] == '.') return false;  // ".", ".." and hidden names
    // Control characters are refused because the name goes back into a reply line and into the
    // log, where a CR or LF would start a new line.
    for (unsigned char c : part)
      if (c < 0x20 || c == 0x7F || c == '\\') return false;
    parts.push_back(part);
  }
  std::string path;
  for (const std::string& p : parts) path += "/" + p;
  *virtualPath = path.empty() ? "/" : path;
  return true;
}

// The order of the tests matters: commands above the loggedIn_ test work for anyone, those below
// need USER and PASS first, and an unknown command before the login gets 530, not 502. passiveOpen
// says whether the caller holds a data listener, which the session itself cannot see.
Reply Session::handle(const std::string& line, bool passiveOpen) {
  if (line.size() > kMaxCommandLine) return Say("500 Command line too long.", true);
  const size_t space = line.find(' ');
  const std::string verb = UpperVerb(line);
  const std::string arg = space == std::string::npos ? std::string() : line.substr(space + 1);
  if (verb == "QUIT") return Say("221 Goodbye.", true);
  if (verb == "USER") {
    // A new USER ends the login, even when the name is refused, so PASS has to follow again.
    loggedIn_ = false;
    anonymous_ = arg == "anonymous" || arg == "ftp";
    return anonymous_ ? Say("331 Anonymous login ok, send your address as password.") : Say("530 Only anonymous login.");
  }
  if (verb == "PASS") {
    if (!anonymous_) return Say("503 Login with USER first.");
    loggedIn_ = true;
    return Say("230 Logged in.");
  }
  if (verb == "NOOP") return Say("200 OK.");
  if (verb == "SYST") return Say("215 UNIX Type: L8");
  if (!loggedIn_) return Say("530 Please log in.");
  std::string path;
  if (verb == "PWD") return Say("257 \"" + cwd_ + "\" is the current folder.");
  if (verb == "CWD" || verb == "CDUP") {
    // CDUP cuts the last part off cwd_: "/a/b" gives "/a", while "/a" and "/" give an empty text,
    // which the next line turns into "/".
    const std::string target = verb == "CDUP" ? cwd_.substr(0, cwd_.rfind('/')) : arg;
    if (!resolve(target.empty() ? "/" : target, &path) || !IsDir(folder_ + path)) return Say("550 No such folder.");
    cwd_ = path;
    return Say("250 OK.");
  }
  if (verb == "TYPE") {
    const std::string type = Upper(arg);
    return type == "I" || type == "L 8" ? Say("200 Binary type.") : Say("504 Only binary type.");
  }
  if (verb == "PASV" || verb == "EPSV") {
    Reply r = Say(verb == "PASV" ? "227 Entering Passive Mode (%PORT%)." : "229 Entering Extended Passive Mode (|||%PORT%|)");
    r.passive = true;
    r.extended = verb == "EPSV";
    return r;
  }
  if (verb == "REST") {
    char* end = nullptr;
    const long long offset = std::strtoll(arg.c_str(), &end, 10);
    if (arg.empty() || *end || offset < 0) return Say("501 Bad offset.");
    rest_ = offset;
    return Say("350 Restarting at " + std::to_string(offset) + ".");
  }
  if (verb == "SIZE" || verb == "RETR") {
    int64_t size = 0;
    if (arg.empty() || !resolve(arg, &path) || !IsFile(folder_ + path, &size)) return Say("550 No such file.");
    if (verb == "SIZE") return Say("213 " + std::to_string(size));
    if (!passiveOpen) return Say("425 Use PASV or EPSV first.");
    Reply r = Say("150 Opening binary data connection for " + path.substr(path.rfind('/') + 1) + " (" + std::to_string(size) + " bytes).");
    r.retrieve = folder_ + path;
    // An offset past the end is cut to the size, so REST 900 on a file of 500 bytes sends nothing
    // and still completes. rest_ counts for one accepted RETR; a refused one leaves it set.
    r.offset = std::min<int64_t>(rest_, size);
    rest_ = 0;
    return r;
  }
  return Say("502 Not implemented.");
}

}  // namespace ftp

namespace {

// send() may take just part of the data, so the loop goes on from there. MSG_NOSIGNAL makes a
// closed peer an error here instead of a SIGPIPE, which by default ends the process.
bool SendAll(int fd, const char* data, size_t size) {
  for (size_t sent = 0; sent < size;) {
    const ssize_t n = ::send(fd, data + sent, size - sent, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    sent += size_t(n);
  }
  return true;
}

// One line up to CR LF (or LF) within the bound; false when the peer goes, is silent for a minute
// or passes the bound.
bool ReadLine(int fd, std::string* buffer, std::string* line, int wake) {
  for (;;) {
    // Bytes after the line end stay in *buffer, so commands that arrive together are answered one
    // by one without another recv().
    const size_t end = buffer->find('\n');
    if (end != std::string::npos) {
      *line = buffer->substr(0, end);
      buffer->erase(0, end + 1);
      if (!line->empty() && line->back() == '\r') line->pop_back();
      return line->size() <= ftp::kMaxCommandLine;
    }
    if (buffer->size() > ftp::kMaxCommandLine) return false;
    pollfd p[2] = {{fd, POLLIN, 0}, {wake, POLLIN, 0}};
    if (::poll(p, 2, 60000) <= 0 || p[1].revents) return false;
    char chunk[512];
    const ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
    if (n <= 0) return false;
    buffer->append(chunk, size_t(n));
  }
}

}  // namespace

bool FtpService::start(const std::string& address, int port, const std::string& folder, std::string* error) {
  stop();
  // stop() leaves stopping_ true, so it is cleared after that call and before the accept thread
  // starts.
  stopping_ = false;
  folder_ = folder;
  addrinfo hints{}, *found = nullptr;
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_STREAM;
  if (::getaddrinfo(address.c_str(), nullptr, &hints, &found) != 0 || !found) {
    *error = "ftp port " + std::to_string(port) + " on " + address + ": the address does not resolve";
    return false;
  }
  sockaddr_in at = *reinterpret_cast<sockaddr_in*>(found->ai_addr);
  ::freeaddrinfo(found);
  at.sin_port = htons(uint16_t(port));
  address_ = at.sin_addr.s_addr;
  listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  const int one = 1;
  ::setsockopt(listener_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  socklen_t length = sizeof at;
  // getsockname() fills in the real port, which matters when port is 0 and the system picks one.
  if (listener_ < 0 || ::bind(listener_, reinterpret_cast<sockaddr*>(&at), sizeof at) != 0 || ::listen(listener_, 8) != 0 ||
      ::getsockname(listener_, reinterpret_cast<sockaddr*>(&at), &length) != 0 || ::pipe(wake_) != 0) {
    *error = "ftp port " + std::to_string(port) + " on " + address + ": " + std::strerror(errno);
    stop();
    return false;
  }
  port_ = ntohs(at.sin_port);
  // Started last, since run() and serve() read the listener, the pipe, folder_ and address_
  // without a lock.
  thread_ = std::thread([this] { run(); });
  log_.line("listening: ftp %s:%d", address.c_str(), port_);
  return true;
}

void FtpService::stop() {
  stopping_ = true;
  if (thread_.joinable()) {
    const char byte = 0;
    (void)!::write(wake_[1], &byte, 1);
    // The accept thread ends first: it alone adds to sessions_, which the loop below walks without
    // a lock. The descriptors are closed after all joins because the sessions still poll wake_[0].
    thread_.join();
  }
  // The sessions see the same wake-up (nobody reads it) or the flag between blocks.
  for (std::thread& t : sessions_)
    if (t.joinable()) t.join();
  sessions_.clear();
  for (int* fd : {&listener_, &wake_[0], &wake_[1]})
    if (*fd >= 0) ::close(*fd), *fd = -1;
}

void FtpService::run() {
  for (;;) {
    pollfd p[2] = {{listener_, POLLIN, 0}, {wake_[0], POLLIN, 0}};
    if (::poll(p, 2, -1) < 0 && errno != EINTR) return;
    if (p[1].revents) return;
    if (!(p[0].revents & POLLIN)) continue;
    const int control = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    if (control < 0) continue;
    // active_ goes up before the thread exists, and the thread takes it down under the same lock,
    // so the count never misses a running session. With eight sessions active, a ninth connection
    // is closed without a reply.
    std::lock_guard<std::mutex> hold(sessionsMutex_);
    if (active_ >= kMaxSessions) {
      log_.line("ftp: too many connections; one refused");
      ::close(control);
      continue;
    }
    ++active_;
    sessions_.emplace_back([this, control] {
      serve(control);
      ::close(control);
      std::lock_guard<std::mutex> hold(sessionsMutex_);
      --active_;
    });
  }
}

void FtpService::serve(int control) {
  ftp::Session session(folder_);
  log_.line("ftp connected");
  // 24 is the length of the greeting, CR LF included, and has to change with it.
  if (!SendAll(control, "220 hwgcsrv FTP ready.\r\n", 24)) return;
  std::string buffer, line;
  // The data listener, -1 when there is none. A new PASV or EPSV replaces it and each transfer
  // uses it up, so a client has to ask again before the next RETR.
  int passive = -1;
  while (!stopping_) {
    if (!ReadLine(control, &buffer, &line, wake_[0])) {
      log_.line("ftp: a command line past its bound, cut off or silent; closed");
      break;
    }
    ftp::Reply reply = session.handle(line, passive >= 0);
    // A password is never logged, whatever it is.
    const bool password = line.size() >= 4 && ftp::UpperVerb(line) == "PASS";
    log_.line("ftp %s: %.3s", RequestLog::clean(password ? "PASS" : line).c_str(), reply.text.c_str());
    if (reply.passive) {
      if (passive >= 0) ::close(passive);
      passive = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
      sockaddr_in at{};
      at.sin_family = AF_INET;
      at.sin_addr.s_addr = address_;
      socklen_t length = sizeof at;
      if (passive < 0 || ::bind(passive, reinterpret_cast<sockaddr*>(&at), sizeof at) != 0 || ::listen(passive, 1) != 0 ||
          ::getsockname(passive, reinterpret_cast<sockaddr*>(&at), &length) != 0) {
        // With passive back at -1, a RETR that follows gets the 425 from handle().
        if (passive >= 0) ::close(passive), passive = -1;
        reply.text = "425 Cannot open a data connection.\r\n";
      } else {
        const int port = ntohs(at.sin_port);
        const uint32_t a = ntohl(address_);
        const std::string where = reply.extended ? std::to_string(port)
                                                 : std::to_string(a >> 24) + "," + std::to_string((a >> 16) & 255) + "," +
                                                       std::to_string((a >> 8) & 255) + "," + std::to_string(a & 255) + "," +
                                                       std::to_string(port >> 8) + "," + std::to_string(port & 255);
        reply.text.replace(reply.text.find("%PORT%"), 6, where);
      }
    }
    if (!SendAll(control, reply.text.data(), reply.text.size())) break;
    if (!reply.retrieve.empty()) {
      const bool ok = transfer(control, passive, reply);
      ::close(passive);
      passive = -1;
      const char* end = ok ? "226 Transfer complete.\r\n" : "426 Transfer aborted.\r\n";
      if (!SendAll(control, end, std::strlen(end))) break;
    }
    if (reply.close) break;
  }
  if (passive >= 0) ::close(passive);
}

bool FtpService::transfer(int control, int listener, const ftp::Reply& reply) {
  (void)control;
  pollfd p{listener, POLLIN, 0};
  if (::poll(&p, 1, 10000) != 1) return false;
  const int data = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
  if (data < 0) return false;
  std::ifstream in(reply.retrieve, std::ios::binary);
  in.seekg(reply.offset);
  const long throttle = throttle_;
  // With a throttle, a block is a twentieth of a second's bytes: 100000 gives blocks of 5000, due
  // 50 ms apart. The clamp keeps at least one byte for a throttle under 20.
  std::vector<char> block(throttle > 0 ? size_t(std::clamp<long>(throttle / 20, 1, 65536)) : 65536);
  const auto start = std::chrono::steady_clock::now();
  int64_t sent = 0;
  bool ok = bool(in);
  while (ok && !stopping_) {
    in.read(block.data(), std::streamsize(block.size()));
    const size_t n = size_t(in.gcount());
    if (n == 0) break;
    ok = SendAll(data, block.data(), n);
    sent += int64_t(n);
    // The due time counts from the start of the transfer, so a late block shortens the next waits
    // and delays do not add up.
    if (ok && throttle > 0) std::this_thread::sleep_until(start + std::chrono::milliseconds(sent * 1000 / throttle));
  }
  ::close(data);
  log_.line("ftp sent %lld bytes of %s%s", static_cast<long long>(sent), reply.retrieve.substr(folder_.size()).c_str(),
            ok ? "" : " (cut off)");
  return ok && !stopping_;
}
