#include "support/RunSupervisor.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <thread>

#include "support/PngWriter.h"

extern char** environ;

namespace fs = std::filesystem;

namespace testsupport {

namespace {

constexpr uint64_t kBeaconMagic = 0x4E4F434145424B52ull;  // "RKBEACON"

struct BeaconHeader {
  uint64_t magic;
  uint64_t frames;
  int32_t width, height;
  uint64_t pictured;  // the frame whose picture follows, 0 for none
};

size_t BeaconSize(int width, int height) {
  return sizeof(BeaconHeader) + static_cast<size_t>(width) * static_cast<size_t>(height) * 4;
}

std::string ReadWhole(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// environ with the additions, an addition replacing a setting of the same name.
std::vector<std::string> MergedEnvironment(const std::vector<std::string>& add) {
  std::vector<std::string> out;
  for (char** e = environ; e && *e; ++e) {
    const std::string s = *e;
    const std::string name = s.substr(0, s.find('='));
    bool replaced = false;
    for (const std::string& a : add) replaced = replaced || a.compare(0, name.size() + 1, name + "=") == 0;
    if (!replaced) out.push_back(s);
  }
  out.insert(out.end(), add.begin(), add.end());
  return out;
}

std::string AddOptions(const char* name, const std::string& ours) {
  const char* have = std::getenv(name);
  return std::string(name) + "=" + (have && *have ? std::string(have) + ":" : "") + ours;
}

}  // namespace

FrameBeacon::~FrameBeacon() {
  if (map_) ::munmap(map_, size_);
}

bool FrameBeacon::Create(const std::string& path, int width, int height) {
  const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0644);
  if (fd < 0) return false;
  size_ = BeaconSize(width, height);
  if (::ftruncate(fd, static_cast<off_t>(size_)) != 0) {
    ::close(fd);
    return false;
  }
  void* m = ::mmap(nullptr, size_, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  ::close(fd);
  if (m == MAP_FAILED) return false;
  map_ = m;
  auto* h = static_cast<BeaconHeader*>(map_);
  h->width = width;
  h->height = height;
  h->frames = 0;
  h->pictured = 0;
  h->magic = kBeaconMagic;
  return true;
}

void FrameBeacon::Frame(const uint32_t* pixels) {
  if (!map_) return;
  auto* h = static_cast<BeaconHeader*>(map_);
  if (pixels) {
    std::memcpy(h + 1, pixels, size_ - sizeof(BeaconHeader));
    h->pictured = h->frames + 1;
  }
  __atomic_store_n(&h->frames, h->frames + 1, __ATOMIC_RELEASE);
}

bool ReadBeacon(const std::string& path, BeaconState* out, bool withPicture) {
  std::ifstream in(path, std::ios::binary);
  BeaconHeader h{};
  if (!in.read(reinterpret_cast<char*>(&h), sizeof h) || h.magic != kBeaconMagic) return false;
  if (h.width <= 0 || h.height <= 0 || h.width > 8192 || h.height > 8192) return false;
  out->frames = h.frames;
  out->width = h.width;
  out->height = h.height;
  out->pixels.clear();
  if (withPicture && h.pictured) {
    out->pixels.resize(static_cast<size_t>(h.width) * static_cast<size_t>(h.height));
    if (!in.read(reinterpret_cast<char*>(out->pixels.data()), static_cast<std::streamsize>(out->pixels.size() * 4)))
      out->pixels.clear();
  }
  return true;
}

const char* VerdictName(Verdict::Kind kind) {
  switch (kind) {
    case Verdict::Kind::Clean: return "clean";
    case Verdict::Kind::Restart: return "restart";
    case Verdict::Kind::CannotStart: return "cannot start";
    case Verdict::Kind::Crash: return "crash";
    case Verdict::Kind::Sanitizer: return "sanitizer report";
    case Verdict::Kind::Assertion: return "assertion";
    case Verdict::Kind::Hang: return "hang";
    case Verdict::Kind::UnexpectedExit: return "unexpected exit";
    case Verdict::Kind::BadInput: return "bad input log";
  }
  return "?";
}

std::vector<std::string> SanitizerEnvironment() {
  return {AddOptions("ASAN_OPTIONS", "allow_user_segv_handler=0:handle_abort=1:abort_on_error=0"),
          AddOptions("UBSAN_OPTIONS", "print_stacktrace=1:halt_on_error=1")};
}

std::string FindFailureLine(const std::string& output) {
  // The sanitizers' reports, failed assertions, uncaught exceptions, the C library's heap checks and
  // a driver's own line before a fault's stack.
  static const char* const kMarks[] = {"ERROR: AddressSanitizer", "ERROR: LeakSanitizer", "runtime error:",
                                       "Assertion `", "terminate called", "double free or corruption",
                                       "free(): ", "malloc(): ", "corrupted size vs", "stack smashing detected",
                                       "fatal signal"};
  size_t first = std::string::npos;
  for (const char* m : kMarks) first = std::min(first, output.find(m));
  if (first == std::string::npos) return "";
  const size_t begin = output.rfind('\n', first);
  const size_t from = begin == std::string::npos ? 0 : begin + 1;
  const size_t end = output.find('\n', first);
  return output.substr(from, end == std::string::npos ? std::string::npos : end - from);
}

Verdict RunChild(const ChildRun& run) {
  Verdict v;
  std::vector<std::string> env = MergedEnvironment(run.env);
  std::vector<char*> envp, argv;
  for (std::string& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  std::vector<std::string> args = run.argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, run.stderrPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_adddup2(&actions, 1, 2);
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  // A group of its own: the display server the child starts goes with it, also when it crashes.
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP);
  posix_spawnattr_setpgroup(&attr, 0);
  ::unlink(run.beaconPath.c_str());
  pid_t pid = -1;
  const int rc = posix_spawn(&pid, argv[0], &actions, &attr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attr);
  if (rc != 0) {
    v.kind = Verdict::Kind::CannotStart;
    v.reason = "cannot start " + run.argv[0] + ": " + std::strerror(rc);
    return v;
  }

  using Clock = std::chrono::steady_clock;
  auto lastChange = Clock::now();
  uint64_t lastFrames = 0;
  bool hung = false;
  int status = 0;
  for (;;) {
    const pid_t w = ::waitpid(pid, &status, WNOHANG);
    if (w == pid) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    BeaconState b;
    if (ReadBeacon(run.beaconPath, &b, false) && b.frames != lastFrames) {
      lastFrames = b.frames;
      lastChange = Clock::now();
    }
    const int limit = lastFrames ? run.hangSeconds : run.startSeconds;
    if (!hung && Clock::now() - lastChange > std::chrono::seconds(limit)) {
      hung = true;
      v.kind = Verdict::Kind::Hang;
      v.reason = "no frame for " + std::to_string(limit) + " s after frame " + std::to_string(lastFrames);
      // An abort first: the sanitizer (or the crash handler) tells where it stood.
      ::kill(pid, SIGABRT);
      if (::waitpid(pid, &status, 0) == pid) break;
    }
    if (hung && Clock::now() - lastChange > std::chrono::seconds(limit + 30)) ::kill(pid, SIGKILL);
  }
  ::killpg(pid, SIGTERM);

  const std::string output = ReadWhole(run.stderrPath);
  if (run.echo) std::cerr << output;
  // A report beats a hang: a fault whose handler blocks (on a lock the fault held) looks like one.
  const std::string line = FindFailureLine(output);
  if (!line.empty()) {
    v.kind = line.find("Assertion") != std::string::npos                                       ? Verdict::Kind::Assertion
             : line.find("Sanitizer") != std::string::npos || line.find("runtime error") != std::string::npos
                 ? Verdict::Kind::Sanitizer
                 : Verdict::Kind::Crash;
    v.reason = line + (hung ? " (then no frame: " + v.reason + ")" : "");
    return v;
  }
  if (hung) return v;
  if (WIFSIGNALED(status)) {
    v.kind = Verdict::Kind::Crash;
    v.reason = std::string("ended by signal ") + std::to_string(WTERMSIG(status)) + " (" + strsignal(WTERMSIG(status)) + ")";
    return v;
  }
  const int code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  switch (code) {
    case 0: v.kind = Verdict::Kind::Clean; break;
    case kChildRestart: v.kind = Verdict::Kind::Restart; break;
    case kChildCannotStart: v.kind = Verdict::Kind::CannotStart; v.reason = "the child could not start the program"; break;
    case kChildUnexpectedEnd: v.kind = Verdict::Kind::UnexpectedExit; v.reason = "the program ended with no input that asked for it"; break;
    case kChildBadInput: v.kind = Verdict::Kind::BadInput; v.reason = "the input log could not be read"; break;
    default: v.kind = Verdict::Kind::Crash; v.reason = "exit code " + std::to_string(code); break;
  }
  return v;
}

void RecordFailure(const std::string& dir, const Verdict& verdict, const std::string& beaconPath,
                   const std::string& logsDir, const std::string& replayCommand) {
  std::error_code ec;
  fs::create_directories(dir, ec);
  {
    std::ofstream f(dir + "/failure.txt");
    f << VerdictName(verdict.kind) << ": " << verdict.reason << "\nreplay: " << replayCommand << "\n";
  }
  BeaconState b;
  if (ReadBeacon(beaconPath, &b, true) && !b.pixels.empty())
    WritePng(dir + "/last-frame.png", uint32_t(b.width), uint32_t(b.height), b.pixels.data());
  if (!logsDir.empty() && fs::is_directory(logsDir, ec)) {
    fs::create_directories(dir + "/logs", ec);
    for (const auto& e : fs::directory_iterator(logsDir, ec))
      if (e.is_regular_file(ec))
        fs::copy_file(e.path(), fs::path(dir) / "logs" / e.path().filename(), fs::copy_options::overwrite_existing, ec);
  }
  std::cerr << "FAILED: " << VerdictName(verdict.kind) << ": " << verdict.reason << "\n"
            << "  record: " << dir << "\n  replay: " << replayCommand << "\n";
}

}  // namespace testsupport
