#include "support/ProcessWait.h"

#include <signal.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>

namespace testsupport {

int WaitOrKill(pproc::Process* proc, int timeoutMs) {
  int code = pproc::Wait(proc, timeoutMs);
  if (code == -2) {
    kill(proc->pid, SIGKILL);
    pproc::Wait(proc, 5000);
  }
  return code;
}

namespace {
// Polls until the condition holds; once the program has ended, the condition gets one last look.
template <class Condition>
bool WaitWhileRunning(const pproc::Process& proc, int timeoutMs, Condition done) {
  auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (std::chrono::steady_clock::now() < end) {
    if (done()) return true;
    if (!pproc::IsRunning(proc)) return done();
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return false;
}
}  // namespace

bool WaitForPathWhileRunning(const pproc::Process& proc, const std::string& hostPath, int timeoutMs) {
  return WaitWhileRunning(proc, timeoutMs, [&] { return std::filesystem::exists(hostPath); });
}

bool WaitForTextWhileRunning(const pproc::Process& proc, const std::string& hostPath, const std::string& text,
                             int timeoutMs) {
  return WaitWhileRunning(proc, timeoutMs, [&] {
    std::ifstream in(hostPath, std::ios::binary);
    std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return content.find(text) != std::string::npos;
  });
}

bool WaitUntil(const std::function<bool()>& done, int timeoutMs) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (std::chrono::steady_clock::now() < end) {
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return done();
}

}  // namespace testsupport
