#include "RequestLog.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdarg>

RequestLog::~RequestLog() {
  if (file_) std::fclose(file_);
}

bool RequestLog::open(const std::string& path) {
  std::lock_guard<std::mutex> hold(mutex_);
  if (file_) std::fclose(file_);
  file_ = nullptr;
  // Peers' addresses and what they asked for are for the server's own user alone; a log that an
  // older run left readable to others is narrowed as well.
  const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  if (::fchmod(fd, 0600) != 0 || !(file_ = ::fdopen(fd, "a"))) {
    ::close(fd);
    return false;
  }
  return true;
}

void RequestLog::line(const char* format, ...) {
  std::lock_guard<std::mutex> hold(mutex_);
  if (!file_) return;
  va_list args;
  va_start(args, format);
  std::vfprintf(file_, format, args);
  va_end(args);
  std::fputc('\n', file_);
  std::fflush(file_);
}

std::string RequestLog::clean(const std::string& text) {
  std::string out = text.substr(0, 64);
  for (char& c : out)
    if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) > 0x7E) c = '?';
  return out;
}
