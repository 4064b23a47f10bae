/*
 * Bounds the waits on a child process, for its end or for a file or text it produces, by a
 * time-out and by the program's own end.
 */
#include "support/ProcessWait.h"

#include <signal.h>

#include <filesystem>
#include <fstream>
#include <iterator>

namespace testsupport {

int WaitOrKill(pproc::Process* proc, int timeoutMs) {
  int code = pproc::Wait(proc, timeoutMs);
  // The second wait collects the killed process; code keeps the -2 for the caller.
  if (code == -2) {
    kill(proc->pid, SIGKILL);
    pproc::Wait(proc, kEndTimeoutMs);
  }
  return code;
}

namespace {
// Polls until the condition holds; once the program has ended, the condition gets one last look.
template <class Condition>
bool WaitWhileRunning(const pproc::Process& proc, int timeoutMs, Condition done) {
  bool ended = false;
  // done() is asked again after an end because the program may have written its last output
  // between the first look and IsRunning.
  return WaitUntil([&] { return done() || (ended = !pproc::IsRunning(proc)); }, timeoutMs, 50) && (!ended || done());
}
}  // namespace

bool WaitForPathWhileRunning(const pproc::Process& proc, const std::string& hostPath, int timeoutMs) {
  return WaitWhileRunning(proc, timeoutMs, [&] { return std::filesystem::exists(hostPath); });
}

bool WaitForTextWhileRunning(const pproc::Process& proc, const std::string& hostPath, const std::string& text,
                             int timeoutMs) {
  return WaitWhileRunning(proc, timeoutMs, [&] {
    // A file not there yet reads as empty, so the polling goes on.
    std::ifstream in(hostPath, std::ios::binary);
    std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return content.find(text) != std::string::npos;
  });
}

}  // namespace testsupport
