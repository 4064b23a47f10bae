#pragma once
// The channel's static web pages: GET and HEAD of the files of one folder over HTTP/1.0 on
// 127.0.0.1, 404 for anything else. One connection at a time on a thread of its own; a request
// whose line or headers pass their bounds is closed without an answer.
#include <atomic>
#include <string>
#include <thread>

class RequestLog;

namespace web {

constexpr size_t kMaxRequestLine = 2048;
constexpr size_t kMaxHeaderBytes = 8192;

// What a complete request (line and headers up to the empty line) gets. Empty when the request is
// to be closed unanswered. *logged is the log line (method, target with its query but without the
// user key, status).
std::string Answer(const std::string& request, const std::string& folder, std::string* logged);
// Reads one request from the socket within the bounds; false when it breaks them or the peer goes.
bool ReadRequest(int socket, std::string* request);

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
