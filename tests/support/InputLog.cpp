/*
 * Turns input lines into text and back, and writes them to a file so that the file is current
 * after each call. Reading goes from file to text to single lines, and the first malformed line
 * ends it with a reason. The writer either appends at the end or overwrites the count of the open
 * pass line. That line can be rewritten only while it is the last in the file, so writing another
 * line closes it.
 */
#include "support/InputLog.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace testsupport {

uint64_t InputRandom::Next() {
  uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return z ^ (z >> 31);
}

// For n <= 0 no number is drawn, so the sequence does not advance.
int InputRandom::Below(int n) { return n <= 0 ? 0 : static_cast<int>(Next() % static_cast<uint64_t>(n)); }

std::string FormatInputLine(const InputLine& line) {
  if (line.verb.empty()) return "# " + line.comment;
  std::string s = line.verb;
  for (int a : line.args) s += " " + std::to_string(a);
  return s;
}

bool ParseInputLine(const std::string& text, InputLine* out) {
  *out = InputLine{};
  // On false, *out may already hold the verb and some arguments.
  size_t at = text.find_first_not_of(" \t\r");
  if (at == std::string::npos) return false;
  if (text[at] == '#') {
    at = text.find_first_not_of(" ", at + 1);
    out->comment = at == std::string::npos ? "" : text.substr(at);
    return true;
  }
  std::istringstream in(text);
  in >> out->verb;
  for (std::string word; in >> word;) {
    char* end = nullptr;
    const long v = std::strtol(word.c_str(), &end, 10);
    // The whole word must be a number, so "12x" fails. The limit keeps the value within int and
    // also rejects what strtol clamps on overflow.
    if (!end || *end || v < -1000000000L || v > 1000000000L) return false;
    out->args.push_back(static_cast<int>(v));
  }
  for (char c : out->verb)
    if (c < 'a' || c > 'z') return false;
  return !out->verb.empty();
}

bool ParseInputLog(const std::string& text, std::vector<InputLine>* out, std::string* why) {
  out->clear();
  std::istringstream in(text);
  int number = 0;
  for (std::string row; std::getline(in, row);) {
    // Blank rows are counted too, so the number in the reason matches the file.
    ++number;
    if (row.find_first_not_of(" \t\r") == std::string::npos) continue;
    InputLine line;
    if (!ParseInputLine(row, &line)) {
      *why = "line " + std::to_string(number) + ": not an input line: " + row;
      return false;
    }
    out->push_back(line);
  }
  return true;
}

bool ReadInputLog(const std::string& path, std::vector<InputLine>* out, std::string* why) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    *why = "cannot read " + path;
    return false;
  }
  std::stringstream text;
  text << in.rdbuf();
  if (ParseInputLog(text.str(), out, why)) return true;
  *why = path + ": " + *why;
  return false;
}

std::vector<std::vector<InputLine>> SplitPrograms(const std::vector<InputLine>& lines) {
  // Starting with one part keeps back() valid; an empty log therefore gives one empty part.
  std::vector<std::vector<InputLine>> parts(1);
  for (const InputLine& l : lines) {
    parts.back().push_back(l);
    if (l.verb == "exit") parts.emplace_back();
  }
  // A log that ends in "exit" would otherwise gain an empty last program.
  if (parts.size() > 1 && parts.back().empty()) parts.pop_back();
  return parts;
}

InputLogWriter::~InputLogWriter() { Close(); }

bool InputLogWriter::Open(const std::string& path, bool append) {
  Close();
  // No O_APPEND: on Linux it sends pwrite() to the end too, and the pass count is rewritten in place.
  fd_ = ::open(path.c_str(), O_WRONLY | O_CREAT | (append ? 0 : O_TRUNC), 0644);
  // An offset from an earlier file must not be used in the new one.
  passAt_ = -1;
  passes_ = 0;
  return fd_ >= 0;
}

void InputLogWriter::Append(const std::string& text) {
  if (fd_ < 0) return;
  const std::string s = text + "\n";
  // Without O_TRUNC the descriptor starts at offset 0, so the seek keeps old lines from being
  // overwritten.
  if (::lseek(fd_, 0, SEEK_END) < 0) return;
  size_t done = 0;
  // write() may take only part of the text; the loop sends the rest and gives up on an error.
  while (done < s.size()) {
    const ssize_t n = ::write(fd_, s.data() + done, s.size() - done);
    if (n <= 0) return;
    done += static_cast<size_t>(n);
  }
}

void InputLogWriter::Write(const InputLine& line) {
  // Ends the open pass line, so the next pass starts a new one after this line.
  passAt_ = -1;
  Append(FormatInputLine(line));
}

void InputLogWriter::Comment(const std::string& text) { Write(InputLine{"", {}, text}); }

void InputLogWriter::Pass() {
  if (fd_ < 0) return;
  char text[32];
  if (passAt_ < 0) {
    // The first pass of a row remembers where its line will begin.
    passAt_ = ::lseek(fd_, 0, SEEK_END);
    passes_ = 0;
  }
  ++passes_;
  // A fixed width, so that the count grows in place.
  const int n = std::snprintf(text, sizeof text, "pass %9d\n", passes_);
  // The first pass leaves out the newline, since Append adds it; later ones overwrite all 15 bytes
  // ("pass ", nine places, newline). If that fails, the next pass opens a new line and counts from
  // 1.
  if (passes_ == 1)
    Append(std::string(text, static_cast<size_t>(n - 1)));
  else if (::pwrite(fd_, text, static_cast<size_t>(n), passAt_) != n)
    passAt_ = -1;
}

void InputLogWriter::Close() {
  if (fd_ >= 0) ::close(fd_);
  // Makes a second Close harmless, as when the destructor follows an explicit one.
  fd_ = -1;
}

}  // namespace testsupport
