#pragma once
// The transcript of a scripted or recorded run: one line per message box, ended dialog, listed row,
// picture and note, appended to the file that KORVANE_UI_TRANSCRIPT names (when it does). Line
// breaks inside a line are written as "\n". The lines are also kept for the script's waits.
#include <mutex>
#include <string>
#include <vector>

namespace wxui {

class Transcript {
 public:
  static Transcript& get();
  void write(const std::string& line);
  // How many lines this run has written so far.
  size_t written() const;
  // True once a line holding the text has been written in this run, after the first `from` lines.
  bool holds(const std::string& text, size_t from = 0) const;
  const std::string& path() const { return path_; }

 private:
  Transcript();
  mutable std::mutex mutex_;
  std::string path_;
  std::vector<std::string> lines_;
  size_t dropped_ = 0;  // lines written before lines_[0]
};

}  // namespace wxui
