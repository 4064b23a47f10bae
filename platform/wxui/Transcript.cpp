/*
 * Keeps the run's lines in memory and appends them to a file when the environment names one. One
 * mutex guards the kept lines and the count of dropped ones. Together these give a line a lasting
 * number, so that a result of written() can later serve as the starting point for holds().
 */
#include "platform/wxui/Transcript.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>

namespace wxui {
namespace {
constexpr size_t kKeptLines = 100000;  // a run that writes more waits on the newest ones
}

Transcript& Transcript::get() {
  static Transcript* t = new Transcript;  // outlives every window that may still write to it
  return *t;
}

Transcript::Transcript() {
  const char* p = std::getenv("KORVANE_UI_TRANSCRIPT");
  if (p && *p) path_ = p;
}

void Transcript::write(const std::string& text) {
  std::string line;
  for (char c : text) {
    if (c == '\n')
      line += "\\n";
    else if (c != '\r')
      line += c;
  }
  std::lock_guard<std::mutex> hold(mutex_);
  if (lines_.size() >= kKeptLines) {
    lines_.erase(lines_.begin(), lines_.begin() + kKeptLines / 2);
    dropped_ += kKeptLines / 2;
  }
  lines_.push_back(line);
  if (path_.empty()) return;
  const int fd = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  if (fd < 0) return;
  line += '\n';
  [[maybe_unused]] ssize_t n = ::write(fd, line.data(), line.size());  // one write: lines never interleave
  ::close(fd);
}

size_t Transcript::written() const {
  std::lock_guard<std::mutex> hold(mutex_);
  return dropped_ + lines_.size();
}

bool Transcript::holds(const std::string& text, size_t from) const {
  std::lock_guard<std::mutex> hold(mutex_);
  // With 50000 lines dropped, a from of 50010 starts at index 10, and a from of 40000 at index 0.
  for (size_t i = from > dropped_ ? from - dropped_ : 0; i < lines_.size(); ++i)
    if (lines_[i].find(text) != std::string::npos) return true;
  return false;
}

}  // namespace wxui
