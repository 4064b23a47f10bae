#pragma once
// A small FTP service for one folder (the game's downloads): anonymous login, binary type, passive
// mode on the server's own address, SIZE and RETR. Command lines are bounded; names never leave the
// folder. Each connection (at most kMaxSessions at once) on a thread of its own, on 127.0.0.1 unless
// told otherwise.
#include <atomic>
#include <cstdint>
#include <string>
#include <mutex>
#include <thread>
#include <vector>

class RequestLog;

namespace ftp {

constexpr size_t kMaxCommandLine = 512;

// What one command line gets: the reply, and what the service does next.
struct Reply {
  std::string text;       // one or more "NNN ..." lines, each ending in CR LF
  bool close = false;     // close the control connection after the reply
  bool passive = false;   // open a passive data listener; its port goes into the reply ("%PORT%")
  bool extended = false;  // ... in the form of EPSV
  std::string retrieve;   // the host path of a file to send over the data connection
  int64_t offset = 0;     // from this byte
};

// The command of a line, in capitals.
std::string UpperVerb(const std::string& line);

// The state of one control connection; wx-free and socket-free so that it can be fuzzed.
class Session {
 public:
  explicit Session(std::string folder) : folder_(std::move(folder)) {}
  // One command line without its line end.
  Reply handle(const std::string& line, bool passiveOpen);
  // The host path of a name relative to the current folder; false when it would leave the folder or
  // is no plain name.
  bool resolve(const std::string& name, std::string* virtualPath) const;
  const std::string& folder() const { return folder_; }

 private:
  std::string folder_;
  std::string cwd_ = "/";
  bool anonymous_ = false, loggedIn_ = false;
  int64_t rest_ = 0;
};

}  // namespace ftp

class FtpService {
 public:
  static constexpr int kDefaultPort = 8021;
  static constexpr int kMaxSessions = 8;
  explicit FtpService(RequestLog& log) : log_(log) {}
  ~FtpService() { stop(); }
  // Listens on address:port (0: a free port) and serves the folder; false with *error.
  bool start(const std::string& address, int port, const std::string& folder, std::string* error);
  void stop();
  int port() const { return port_; }
  // At most this many bytes per second over a data connection (0: no bound).
  void setThrottle(long bytesPerSecond) { throttle_ = bytesPerSecond; }

 private:
  void run();
  void serve(int control);
  bool transfer(int control, int listener, const ftp::Reply& reply);

  RequestLog& log_;
  std::string folder_;
  uint32_t address_ = 0;  // network order
  int listener_ = -1, port_ = 0;
  int wake_[2] = {-1, -1};
  std::atomic<long> throttle_{0};
  std::atomic<bool> stopping_{false};
  std::thread thread_;
  std::mutex sessionsMutex_;
  std::vector<std::thread> sessions_;  // joined by stop()
  int active_ = 0;
};
