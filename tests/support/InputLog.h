#pragma once
// The input log of a random run: every input a driver sends to a program, one line each, written as
// it is sent, so that a run that dies leaves all its input behind and replays from it. A seeded
// generator of the driver's own makes the same input from the same seed on every machine.
//
// A line is a verb and its whole-number arguments ("down 0 312 240", "key 64 1", "pass 12"); lines
// that begin with '#' say what the driver meant and are skipped by a replay. A line "exit" marks an
// end of the program that the input asked for: the next lines belong to a new program.
#include <cstdint>
#include <string>
#include <vector>

namespace testsupport {

// splitmix64: small, and the same on every platform and library.
class InputRandom {
 public:
  explicit InputRandom(uint64_t seed) : state_(seed) {}
  uint64_t Next();
  // 0 .. n-1 (0 when n <= 0).
  int Below(int n);
  // lo .. hi inclusive.
  int Between(int lo, int hi) { return lo + Below(hi - lo + 1); }
  bool Chance(int percent) { return Below(100) < percent; }

 private:
  uint64_t state_;
};

struct InputLine {
  std::string verb;       // "" for a comment
  std::vector<int> args;
  std::string comment;    // the text after '#'
  int Arg(size_t i) const { return i < args.size() ? args[i] : 0; }
};

std::string FormatInputLine(const InputLine& line);
// False for a line that is neither a comment nor a verb with whole numbers.
bool ParseInputLine(const std::string& text, InputLine* out);
// The lines of a log's text; false (with the reason) when a line is malformed.
bool ParseInputLog(const std::string& text, std::vector<InputLine>* out, std::string* why);
// The lines of a log file; false (with the reason) when it cannot be read or a line is malformed.
bool ReadInputLog(const std::string& path, std::vector<InputLine>* out, std::string* why);
// The log cut into the runs of one program each: a part ends after each "exit" line.
std::vector<std::vector<InputLine>> SplitPrograms(const std::vector<InputLine>& lines);

// Appends lines to a log file as they happen, unbuffered. Passes in a row count up in one "pass"
// line that is rewritten in place, so the log stays short and is exact up to the last pass run.
class InputLogWriter {
 public:
  InputLogWriter() = default;
  ~InputLogWriter();
  InputLogWriter(const InputLogWriter&) = delete;
  InputLogWriter& operator=(const InputLogWriter&) = delete;
  bool Open(const std::string& path, bool append);
  void Write(const InputLine& line);
  void Comment(const std::string& text);
  void Pass();
  void Close();
  bool ok() const { return fd_ >= 0; }

 private:
  void Append(const std::string& text);
  int fd_ = -1;
  long long passAt_ = -1;  // file offset of the open "pass" line, -1 when none
  int passes_ = 0;
};

}  // namespace testsupport
