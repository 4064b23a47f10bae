#pragma once
// A driven program run in a child process and watched from outside, so that a crash or a
// sanitizer report in it (which ends the whole process) is seen and recorded by a parent that
// lives on: the child counts its frames and leaves its last picture in a small shared file, the
// beacon; the parent reads the beacon, the child's stderr and its end, and calls it one of a few
// verdicts. On a failure it leaves what a person needs beside the input log: the verdict, the
// child's output, the program's logs, the last frame as a PNG and the command that replays it.
#include <cstdint>
#include <string>
#include <vector>

namespace testsupport {

// The child's side of the beacon (a file mapped shared: what it writes is in the file at once,
// also when the child dies a moment later).
class FrameBeacon {
 public:
  FrameBeacon() = default;
  ~FrameBeacon();
  FrameBeacon(const FrameBeacon&) = delete;
  FrameBeacon& operator=(const FrameBeacon&) = delete;
  bool Create(const std::string& path, int width, int height);
  // One more frame ran; pixels (ARGB, width x height, may be null) is its picture.
  void Frame(const uint32_t* pixels);

 private:
  void* map_ = nullptr;
  size_t size_ = 0;
};

struct BeaconState {
  uint64_t frames = 0;
  int width = 0, height = 0;
  std::vector<uint32_t> pixels;  // empty when no picture came yet
};
// The parent's look at the beacon; false when it does not exist or is not one yet.
bool ReadBeacon(const std::string& path, BeaconState* out, bool withPicture);

// Exit codes of a driver's child beside 0 (its time is over, the program closed cleanly).
constexpr int kChildRestart = 75;          // the input asked the program to end: start a new one
constexpr int kChildUnexpectedEnd = 76;    // the program ended with no input that asked for it
constexpr int kChildCannotStart = 77;      // no display or no data here: nothing was tested
constexpr int kChildBadInput = 78;         // the log to replay could not be read
constexpr int kChildWrongResult = 79;      // the program showed a wrong result (the child's line
                                           // "random player: wrong result: WHAT: DETAILS" says which)
constexpr int kChildStartFailed = 80;      // the display and the data are here, the game's start-up failed

struct ChildRun {
  std::vector<std::string> argv;     // argv[0] is the program's host path
  std::vector<std::string> env;      // NAME=value added to the parent's environment
  std::string stderrPath;            // the child's stdout and stderr go here
  std::string beaconPath;
  int hangSeconds = 30;              // no new frame for this long is a hang
  int startSeconds = 180;            // the first frame may take this long (start-up of a sanitizer build)
  int abortSeconds = 30;             // a hung child's time to print its stack after the abort, then it is killed
  bool echo = false;                 // copy the child's output to our stderr when it ends
};

struct Verdict {
  enum class Kind {
    Clean, Restart, CannotStart, StartFailed, Crash, Sanitizer, Assertion, Hang, UnexpectedExit, BadInput, WrongResult
  };
  Kind kind = Kind::Clean;
  std::string reason;  // one line
  std::string stack;   // a hang: the main thread's stack as the child printed it on the abort
  bool failed() const {
    return kind != Kind::Clean && kind != Kind::Restart && kind != Kind::CannotStart;
  }
};
const char* VerdictName(Verdict::Kind kind);

// The sanitizers' options that a child needs so that their reports reach the parent: the
// sanitizer's own fault handler (a program's crash handler would take the signal without a stack
// trace), a report on abort, UBSan's stack traces. Keeps what the environment already sets.
std::vector<std::string> SanitizerEnvironment();

// Runs the child to its end and judges it. The child's stderr is searched for sanitizer reports
// and failed assertions whatever its exit code. A child with no new frame for its time is sent
// SIGABRT on its main thread, so that it prints where that thread stood, and killed when it has
// not ended abortSeconds later; it is a hang whatever the abort made it print.
Verdict RunChild(const ChildRun& run);

// The frames of the stack that a child printed on an abort (the sanitizer's "#N" lines, or the
// lines of backtrace_symbols), at most 40, with file and line where addr2line finds them.
std::string StackOfAbort(const std::string& output);

// What stays the same when a failure is replayed: its kind and, for a sanitizer report or a wrong
// result, what kind of report it is (without addresses and details).
std::string FailureKey(const Verdict& v);

// The first line of a sanitizer report or failed assertion in the text; "" when none.
std::string FindFailureLine(const std::string& output);

// Writes dir/failure.txt (verdict, reason, a hang's stack, replay command), dir/last-frame.png from the beacon,
// copies the files of logsDir (when it exists) to dir/logs, and prints the verdict and the replay
// command on stderr.
void RecordFailure(const std::string& dir, const Verdict& verdict, const std::string& beaconPath,
                   const std::string& logsDir, const std::string& replayCommand);

}  // namespace testsupport
