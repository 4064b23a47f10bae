#pragma once
// The channel's static web pages: GET and HEAD of the files of one folder over HTTP/1.0 on
// 127.0.0.1, 404 for anything else. The connections are served side by side on a thread of their
// own, so that a slow or silent client holds up nobody else; one silent for a minute is closed, and
// a request whose line or headers pass their bounds is closed without an answer.
#include <string>
#include <thread>

class RequestLog;

namespace web {

constexpr size_t kMaxRequestLine = 2048;
constexpr size_t kMaxHeaderBytes = 8192;

constexpr int kIdleMs = 60000;
constexpr size_t kMaxConnections = 64;

// What a complete request (line and headers up to the empty line) gets. Empty when the request is
// to be closed unanswered. *logged is the log line (method, target with its query but without the
// user key, status).
std::string Answer(const std::string& request, const std::string& folder, std::string* logged);

// Where the bytes received so far on a connection stand: more are needed, the request is complete,
// or its line or headers broke their bounds.
enum class Reading { kMore, kComplete, kBroken };
Reading Check(const std::string& received);

}  // namespace web

class WebService {
 public:
  explicit WebService(RequestLog& log) : log_(log) {}
  ~WebService() { stop(); }
  // Listens on 127.0.0.1:port (0: a free port) and serves the folder; false with *error.
  bool start(int port, const std::string& folder, std::string* error);
  void stop();
  int port() const { return port_; }

 private:
  void run();
  RequestLog& log_;
  std::string folder_;
  int listener_ = -1, port_ = 0;
  int wake_[2] = {-1, -1};
  std::thread thread_;
};
