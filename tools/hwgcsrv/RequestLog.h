#pragma once
// The server's log of connections and requests (hwgcsrv --log), one line each, written through at
// once so that tests can read it while the server runs. It never holds a password, a user key or
// what users wrote; texts from clients are cut and cleaned of control characters.
#include <cstdio>
#include <mutex>
#include <string>

class RequestLog {
 public:
  ~RequestLog();
  // False when the file cannot be opened (appended to); it is made, or narrowed, to mode 0600.
  bool open(const std::string& path);
  void line(const char* format, ...) __attribute__((format(printf, 2, 3)));
  // A client's text fit for a log line: at most 64 bytes, control characters and bytes past 0x7E
  // as "?".
  static std::string clean(const std::string& text);

 private:
  std::mutex mutex_;
  std::FILE* file_ = nullptr;
};
