/*
 * Starts child processes, waits for them and offers a few helpers for command lines and
 * directories. Start fills a Process with the child's pid, which WaitEnding uses until it has
 * collected the exit status and then sets to -1. Wait folds that ending into one number, while
 * IsRunning looks at the child without collecting it.
 */
#include "platform/process/Process.h"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

extern char** environ;

namespace pproc {

bool Start(const std::string& program, const std::vector<std::string>& args, const std::string& workDir,
           Process* out) {
  std::vector<std::string> argvStore;
  argvStore.push_back(program);
  argvStore.insert(argvStore.end(), args.begin(), args.end());
  std::vector<char*> argv;
  // Pointers are taken only once argvStore is complete: adding a string later could move the
  // others and leave argv pointing at freed memory.
  for (std::string& a : argvStore) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
#if defined(__GLIBC__) && (__GLIBC__ > 2 || (__GLIBC__ == 2 && __GLIBC_MINOR__ >= 29))
  if (!workDir.empty()) posix_spawn_file_actions_addchdir_np(&actions, workDir.c_str());
#endif
  pid_t pid = -1;
  int rc = posix_spawnp(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) return false;
  if (out) out->pid = pid;
  return true;
}

Ending WaitEnding(Process* p, int timeoutMs) {
  Ending ending;
  if (!p || p->pid <= 0) return ending;
  int status = 0;
  // A negative timeout blocks in waitpid. Otherwise the child is polled about every 10 ms: a
  // timeout of 25 looks at 0, 10, 20 and 30 and then gives up, and 0 looks once. After a timeout
  // the pid is kept, so the caller can wait again.
  const int options = timeoutMs < 0 ? 0 : WNOHANG;
  for (int waited = 0;;) {
    const pid_t r = waitpid(p->pid, &status, options);
    if (r == p->pid) break;
    if (r < 0 && errno == EINTR) continue;
    if (r < 0) return ending;
    if (waited >= timeoutMs) {
      ending.how = Ending::How::TimedOut;
      return ending;
    }
    struct timespec ts = {0, 10 * 1000 * 1000};
    nanosleep(&ts, nullptr);
    waited += 10;
  }
  // The status has been collected and the system may give the number to another process, so later
  // calls must not use it.
  p->pid = -1;
  if (WIFEXITED(status)) {
    ending.how = Ending::How::Exited;
    ending.code = WEXITSTATUS(status);
  } else if (WIFSIGNALED(status)) {
    ending.how = Ending::How::Signaled;
    ending.signal = WTERMSIG(status);
  }
  return ending;
}

// Exit codes lie in 0..255, so the negative results cannot be mistaken for one; -1 covers both a
// signal and a failed wait.
int Wait(Process* p, int timeoutMs) {
  const Ending e = WaitEnding(p, timeoutMs);
  switch (e.how) {
    case Ending::How::Exited: return e.code;
    case Ending::How::TimedOut: return -2;
    default: return -1;
  }
}

bool IsRunning(const Process& p) {
  if (p.pid <= 0) return false;
  // WNOWAIT: an ended child stays a zombie, so its status is still there for Wait.
  siginfo_t info;
  std::memset(&info, 0, sizeof info);
  for (;;) {
    // With WNOHANG the call also succeeds when the child has not ended, and si_pid is then 0.
    if (waitid(P_PID, static_cast<id_t>(p.pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0) return info.si_pid == 0;
    if (errno != EINTR) return false;
  }
}

std::vector<std::string> SplitCommandLine(const std::string& line) {
  std::vector<std::string> out;
  std::string cur;
  // any records that a word has begun, even an empty one, so a pair of quotes alone yields an
  // empty argument. Quotes may open inside a word: x"y z" gives the single argument xy z. An
  // unclosed quote runs to the end of the line.
  bool quoted = false, any = false;
  for (char c : line) {
    if (c == '"') {
      quoted = !quoted;
      any = true;
    } else if ((c == ' ' || c == '\t') && !quoted) {
      if (any) out.push_back(cur);
      cur.clear();
      any = false;
    } else {
      cur += c;
      any = true;
    }
  }
  if (any) out.push_back(cur);
  return out;
}

bool ShellOpenDisabled() {
  const char* env = std::getenv("KORVANE_NO_SHELL");
  return env && std::strcmp(env, "1") == 0;
}

bool ShellOpen(const std::string& target) {
  if (ShellOpenDisabled()) return true;
  Process p;
  return Start("xdg-open", {target}, "", &p);  // not waited for: the browser lives on its own
}

std::string ExecutableDir() {
  char buf[4096];
  // readlink writes no terminating zero, so the string is built from the returned length.
  ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n <= 0) return std::string();
  std::string path(buf, static_cast<size_t>(n));
  size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return std::string();
  // A program directly under the root keeps the slash: /game gives "/", while /opt/game/bin gives
  // /opt/game.
  return slash == 0 ? std::string("/") : path.substr(0, slash);
}

// The directory belongs to the whole process: it changes relative paths in all threads and for
// children started without a workDir.
bool SetCurrentDir(const std::string& dir) { return !dir.empty() && chdir(dir.c_str()) == 0; }

std::string CurrentDir() {
  char buf[4096];
  return getcwd(buf, sizeof buf) ? std::string(buf) : std::string();
}

}  // namespace pproc
