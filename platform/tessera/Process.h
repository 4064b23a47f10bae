#pragma once
// Programs started by the channel programs: by a command line (split as Windows splits it) or by a
// program's host path with its arguments apart, which is how programs are started here (a Linux
// folder may hold blanks).
#include <memory>
#include <string>
#include <vector>

namespace Tessera {

// How a waited-for program ended.
struct ProcessExit {
  enum class How { Exited, Signaled, Failed };
  How how = How::Failed;
  // Exited: the exit status as a signed 8-bit value, so a program that ends with exit(-1) gives -1
  // as on Windows. A death by a signal or a failed wait never shows as a code.
  int code = 0;
  int signal = 0;  // Signaled
  bool exited() const { return how == How::Exited; }
};

class Process {
 public:
  struct Record;
  using Handle = std::shared_ptr<Record>;

  // Null when the program cannot be started. directory null or "": the current one.
  static Handle start(const char* commandLine, const char* directory = nullptr);
  static Handle startProgram(const std::string& program, const std::vector<std::string>& args,
                             const char* directory = nullptr);
  // Waits for the end. A second wait gives the same answer.
  static ProcessExit wait(const Handle& handle);
  // True while the program runs; it leaves the ending for wait.
  static bool active(const Handle& handle);
  static int id(const Handle& handle);
};

}  // namespace Tessera
