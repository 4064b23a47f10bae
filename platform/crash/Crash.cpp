#include "platform/crash/Crash.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

namespace pcrash {
namespace {

CrashHandler g_handler = nullptr;
volatile sig_atomic_t g_inHandler = 0;
const int kSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};
char g_altStack[64 * 1024];

// Ends the process with the signal's own action, so that the exit status tells what happened.
[[noreturn]] void EndBySignal(int sig) {
  signal(sig, SIG_DFL);
  // The signal is blocked while its handler runs: unblock it, or raise() would only leave it pending.
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, sig);
  sigprocmask(SIG_UNBLOCK, &set, nullptr);
  raise(sig);
  _exit(128 + sig);
}

void OnSignal(int sig, siginfo_t* info, void*) {
  if (!g_inHandler && g_handler) {
    g_inHandler = 1;
    CrashInfo ci{static_cast<uint32_t>(sig), reinterpret_cast<uintptr_t>(info ? info->si_addr : nullptr)};
    g_handler(ci);
  }
  EndBySignal(sig);
}

// The thread whose children the box runs in, for the SIGTERM handler (which may run on another).
volatile pid_t g_boxThread = 0;

// Decimal digits of v at p; the position after them.
char* PutNumber(char* p, long v) {
  char digits[24];
  int n = 0;
  do {
    digits[n++] = static_cast<char>('0' + v % 10);
    v /= 10;
  } while (v > 0 && n < 24);
  while (n > 0) *p++ = digits[--n];
  return p;
}

void OnTermDuringBox(int sig) {
  char path[64] = "/proc/self/task/";
  char* end = PutNumber(path + std::strlen(path), g_boxThread);
  std::memcpy(end, "/children", 10);
  // A child of the box's own (it inherits this handler) finds no such thread and just ends.
  const int fd = open(path, O_RDONLY);
  if (fd >= 0) {
    char list[512];
    const ssize_t n = read(fd, list, sizeof list - 1);
    close(fd);
    long pid = 0;
    for (ssize_t i = 0; i < n; ++i) {
      if (list[i] >= '0' && list[i] <= '9') {
        pid = pid * 10 + (list[i] - '0');
      } else {
        if (pid > 0) kill(static_cast<pid_t>(pid), SIGTERM);
        pid = 0;
      }
    }
    if (pid > 0) kill(static_cast<pid_t>(pid), SIGTERM);
  }
  EndBySignal(sig);
}

}  // namespace

void EndChildrenOnTerm() {
  g_boxThread = static_cast<pid_t>(syscall(SYS_gettid));
  struct sigaction sa {};
  sa.sa_handler = OnTermDuringBox;
  sigemptyset(&sa.sa_mask);
  sigaction(SIGTERM, &sa, nullptr);
  // The fault handler may run with SIGTERM blocked.
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGTERM);
  pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
}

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
