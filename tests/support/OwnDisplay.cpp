/*
 * Starts an X server and runs a window program on it, both through Spawn, which gives a child its
 * output file, working directory and environment. OwnDisplay learns its display number from a pipe
 * the server inherits, and StartUiRun refuses to run while that number is missing. StartUiRun also
 * fills in an empty transcript path, so ReadTranscript has to be given the same UiRun afterwards.
 * The destructors end the server and remove the program folder, so both objects must outlive the
 * programs that use them.
 */
#include "support/OwnDisplay.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "support/ProcessWait.h"

extern char** environ;

namespace testsupport {
namespace {

// posix_spawn with stdout and stderr into a file, one descriptor kept open, and an environment.
bool Spawn(const std::vector<std::string>& argv, const std::vector<std::string>& env, const std::string& output,
           int keepFd, const std::string& dir, pproc::Process* out) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The child carries out these actions in the order they are added: descriptor 1 is opened first
  // and then duplicated onto 2, so both streams share one file offset and do not overwrite each
  // other. The change of directory comes last, so a relative output path still counts from the
  // parent's directory.
  if (!output.empty()) {
    posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
  }
  if (!dir.empty()) posix_spawn_file_actions_addchdir_np(&actions, dir.c_str());
  (void)keepFd;  // inherited: it was made without close-on-exec
  std::vector<char*> args, envp;
  std::vector<std::string> a = argv, e = env;
  for (auto& s : a) args.push_back(s.data());
  args.push_back(nullptr);
  for (auto& s : e) envp.push_back(s.data());
  envp.push_back(nullptr);
  pid_t pid = -1;
  const int rc = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) return false;
  out->pid = pid;
  return true;
}

// The process's environment with the settings applied over it.
std::vector<std::string> Environment(const std::vector<std::string>& settings) {
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) {
    const std::string entry = *e;
    const std::string name = entry.substr(0, entry.find('='));
    bool replaced = false;
    // The '=' is part of the comparison: for the entry HOME=/root the setting HOME=/tmp/x replaces
    // it, while HOMEPAGE=1 does not.
    for (const std::string& s : settings) replaced |= s.compare(0, name.size() + 1, name + "=") == 0;
    if (!replaced) env.push_back(entry);
  }
  env.insert(env.end(), settings.begin(), settings.end());
  return env;
}

}  // namespace

OwnDisplay::OwnDisplay() {
  int fds[2];
  if (::pipe(fds) != 0) return;
  ::fcntl(fds[0], F_SETFD, FD_CLOEXEC);
  const std::string log = std::filesystem::temp_directory_path() / ("korv-xvfb-" + std::to_string(getpid()) + ".log");
  // -noreset: a server whose last client leaves resets itself and turns away whoever connects
  // meanwhile, as the next program of a test does.
  const bool started = Spawn({"Xvfb", "-displayfd", std::to_string(fds[1]), "-screen", "0", "1280x1024x24", "-nolisten", "tcp",
                              "-noreset"},
                             Environment({}), log, fds[1], "", &server_);
  ::close(fds[1]);
  // With the parent's write end closed, a server that dies early gives end of file here instead of
  // a wait for the time-out. The digits 9 and 9 before the line break become the name ":99"; no
  // digits at all leave ok() false.
  std::string number;
  if (started) {
    // Xvfb writes the display number and a line break once it accepts clients.
    for (;;) {
      pollfd p{fds[0], POLLIN, 0};
      if (::poll(&p, 1, 20000) != 1) break;
      char c;
      if (::read(fds[0], &c, 1) != 1 || c == '\n') break;
      number += c;
    }
  }
  ::close(fds[0]);
  std::remove(log.c_str());
  if (!number.empty()) name_ = ":" + number;
}

OwnDisplay::~OwnDisplay() {
  // A pid of 0 or below would make kill signal more than one process.
  if (server_.pid > 0) {
    ::kill(server_.pid, SIGTERM);
    WaitOrKill(&server_, kEndTimeoutMs);
  }
}

ProgramFolder::ProgramFolder() {
  std::string tmpl = "/tmp/korv-program-XXXXXX";
  if (!::mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
  path_ = tmpl;
}

ProgramFolder::~ProgramFolder() {
  std::error_code ec;
  std::filesystem::remove_all(path_, ec);
}

bool ProgramFolder::add(const std::string& hostFile) {
  // Links are resolved for the source only; the entry keeps the name it was asked for by, so a
  // library link libx.so becomes a real file named libx.so.
  const std::filesystem::path from = std::filesystem::canonical(hostFile);
  const std::filesystem::path to = std::filesystem::path(path_) / std::filesystem::path(hostFile).filename();
  std::error_code ec;
  std::filesystem::create_hard_link(from, to, ec);
  if (ec) std::filesystem::copy_file(from, to, std::filesystem::copy_options::overwrite_existing, ec);
  return !ec;
}

bool StartUiRun(const OwnDisplay& display, UiRun* run, pproc::Process* out) {
  if (!display.ok()) return false;
  namespace fs = std::filesystem;
  fs::create_directories(run->work);
  fs::create_directories(run->work + "/registry");
  fs::create_directories(run->work + "/home/.config");
  if (run->transcript.empty()) run->transcript = run->work + "/transcript.txt";
  // A transcript left by an earlier run would otherwise be read as this one's.
  fs::remove(run->transcript);
  std::vector<std::string> settings = {
      "DISPLAY=" + display.name(), "KORVANE_REGISTRY_DIR=" + run->work + "/registry", "HOME=" + run->work + "/home",
      "XDG_CONFIG_HOME=" + run->work + "/home/.config", "KORVANE_NO_SHELL=1", "NO_AT_BRIDGE=1",
      "KORVANE_UI_TRANSCRIPT=" + run->transcript};
  if (!run->script.empty()) {
    const std::string script = run->work + "/script.txt";
    // The temporary stream closes at the end of this statement, so the script is complete before
    // the program starts.
    std::ofstream(script, std::ios::binary) << run->script;
    settings.push_back("KORVANE_UI_SCRIPT=" + script);
  }
  settings.insert(settings.end(), run->env.begin(), run->env.end());
  std::vector<std::string> argv = {run->program};
  argv.insert(argv.end(), run->args.begin(), run->args.end());
  return Spawn(argv, Environment(settings), run->work + "/output.txt", -1,
               fs::path(run->program).parent_path().string(), out);
}

namespace {
std::string Slurp(const std::string& path) {
  // A file that cannot be opened gives an empty text.
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}
}  // namespace

std::string ReadTranscript(const UiRun& run) { return Slurp(run.transcript); }
std::string ReadOutput(const UiRun& run) { return Slurp(run.work + "/output.txt"); }

}  // namespace testsupport
