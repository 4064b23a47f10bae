#include "platform/crash/Crash.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

namespace pcrash {
namespace {

CrashHandler g_handler = nullptr;
volatile sig_atomic_t g_inHandler = 0;
const int kSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};
char g_altStack[64 * 1024];

void OnSignal(int sig, siginfo_t* info, void*) {
  if (!g_inHandler && g_handler) {
    g_inHandler = 1;
    CrashInfo ci{static_cast<uint32_t>(sig), reinterpret_cast<uintptr_t>(info ? info->si_addr : nullptr)};
    g_handler(ci);
  }
  // End with the signal's own action so the exit status tells what happened.
  signal(sig, SIG_DFL);
  // The signal is blocked while its handler runs: unblock it, or raise() would only leave it pending.
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, sig);
  sigprocmask(SIG_UNBLOCK, &set, nullptr);
  raise(sig);
  _exit(128 + sig);
}

}  // namespace

void Install(CrashHandler handler) {
  g_handler = handler;
  stack_t ss{};
  ss.ss_sp = g_altStack;
  ss.ss_size = sizeof g_altStack;
  sigaltstack(&ss, nullptr);
  struct sigaction sa {};
  sa.sa_sigaction = OnSignal;
  sa.sa_flags = SA_SIGINFO | SA_ONSTACK;
  sigemptyset(&sa.sa_mask);
  for (int s : kSignals) sigaction(s, &sa, nullptr);
}

void Uninstall() {
  for (int s : kSignals) signal(s, SIG_DFL);
  g_handler = nullptr;
}

bool LookupSourceLine(uintptr_t address, SourceLine* out) {
  Dl_info info{};
  if (!out || dladdr(reinterpret_cast<void*>(address), &info) == 0) return false;
  out->file = info.dli_sname ? info.dli_sname : (info.dli_fname ? info.dli_fname : "");
  out->line = -1;
  out->displacement = info.dli_saddr ? static_cast<int>(address - reinterpret_cast<uintptr_t>(info.dli_saddr)) : 0;
  return true;
}

bool WriteMarkerFile(const char* hostPath) {
  if (!hostPath || !*hostPath) return false;
  int fd = open(hostPath, O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (fd < 0) return false;
  close(fd);
  return true;
}

}  // namespace pcrash
