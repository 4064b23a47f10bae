#include "support/ProcessWait.h"

#include <signal.h>

#include <chrono>
#include <filesystem>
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

bool WaitForPathWhileRunning(const pproc::Process& proc, const std::string& hostPath, int timeoutMs) {
  namespace fs = std::filesystem;
  auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (std::chrono::steady_clock::now() < end) {
    if (fs::exists(hostPath)) return true;
    if (!pproc::IsRunning(proc)) return fs::exists(hostPath);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return false;
}

}  // namespace testsupport
