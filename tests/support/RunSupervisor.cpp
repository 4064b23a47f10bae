/*
 * Runs a program in a child process, follows it through a small shared beacon file and turns the
 * way it ends into a verdict. The child writes the beacon through FrameBeacon, while RunChild
 * polls it with ReadBeacon and takes a count that stands still as a hang. Once the child has
 * ended, its captured output is searched first, then the hang flag, the ending signal and the exit
 * code are looked at, in that order. RecordFailure comes after RunChild and reads the same beacon
 * again, so the file has to stay in place until then.
 */
#include "support/RunSupervisor.h"

#include <fcntl.h>
#include <signal.h>
#include <cxxabi.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>
#include <thread>

#include "support/PngWriter.h"

extern char** environ;

namespace fs = std::filesystem;

namespace testsupport {

namespace {

constexpr uint64_t kBeaconMagic = 0x4E4F434145424B52ull;  // "RKBEACON"

// Both sides share this layout: the child writes it through a mapping, the parent reads it as raw
// bytes from the start of the file. The pixels follow directly behind it, four bytes each.
struct BeaconHeader {
  uint64_t magic;
  uint64_t frames;
  int32_t width, height;
  uint64_t pictured;  // the frame whose picture follows, 0 for none
};

// The casts come before the multiplication, so that it is done in size_t and not in int. A picture
// of 640 x 480 needs 1,228,800 bytes behind the header.
size_t BeaconSize(int width, int height) {
  return sizeof(BeaconHeader) + static_cast<size_t>(width) * static_cast<size_t>(height) * 4;
}

// A file that cannot be opened gives an empty string, which callers cannot tell from an empty
// file.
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
    // The "=" is part of the comparison, so that a name which only begins another does not match:
    // for HOME the first five characters of "HOME_DIR=/x" are "HOME_", not "HOME=", and the
    // inherited HOME stays.
    for (const std::string& a : add) replaced = replaced || a.compare(0, name.size() + 1, name + "=") == 0;
    if (!replaced) out.push_back(s);
  }
  out.insert(out.end(), add.begin(), add.end());
  return out;
}

// What the environment holds comes first and ours follows after a colon. The sanitizers read their
// options from left to right, so an option named in both takes our value, and the other inherited
// ones stay in force.
std::string AddOptions(const char* name, const std::string& ours) {
  const char* have = std::getenv(name);
  return std::string(name) + "=" + (have && *have ? std::string(have) + ":" : "") + ours;
}

}  // namespace

// Only the mapping goes; the file stays on disk for the parent to read after the child's end.
FrameBeacon::~FrameBeacon() {
  if (map_) ::munmap(map_, size_);
}

bool FrameBeacon::Create(const std::string& path, int width, int height) {
  const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0644);
  if (fd < 0) return false;
  size_ = BeaconSize(width, height);
  // The file needs its full length before it is mapped, since touching a mapped page beyond the
  // end of the file raises SIGBUS. The new bytes read as zero.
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
  // Until this is stored the field holds zero and ReadBeacon refuses the file, so the parent goes
  // on waiting under the start-up limit.
  h->magic = kBeaconMagic;
  return true;
}

// Without pixels only the count goes up, which is enough to show that the program lives; the
// picture of an earlier frame then stays in the file with its own number in pictured.
void FrameBeacon::Frame(const uint32_t* pixels) {
  if (!map_) return;
  auto* h = static_cast<BeaconHeader*>(map_);
  if (pixels) {
    std::memcpy(h + 1, pixels, size_ - sizeof(BeaconHeader));
    // Frames are numbered from 1, as the count is raised only afterwards; that leaves 0 free to
    // mean that no picture has come.
    h->pictured = h->frames + 1;
  }
  // The release order keeps the stores of the picture and its number ahead of the new count.
  __atomic_store_n(&h->frames, h->frames + 1, __ATOMIC_RELEASE);
}

bool ReadBeacon(const std::string& path, BeaconState* out, bool withPicture) {
  std::ifstream in(path, std::ios::binary);
  BeaconHeader h{};
  if (!in.read(reinterpret_cast<char*>(&h), sizeof h) || h.magic != kBeaconMagic) return false;
  // The limits keep a damaged header from asking for a huge buffer below: 8192 x 8192 pixels of
  // four bytes are 256 MiB at most. Up to here *out is untouched, so a false return leaves the
  // caller's old values.
  if (h.width <= 0 || h.height <= 0 || h.width > 8192 || h.height > 8192) return false;
  out->frames = h.frames;
  out->width = h.width;
  out->height = h.height;
  out->pixels.clear();
  // A picture that is cut short leaves pixels empty but the result true, because the counters were
  // read in full.
  if (withPicture && h.pictured) {
    out->pixels.resize(static_cast<size_t>(h.width) * static_cast<size_t>(h.height));
    if (!in.read(reinterpret_cast<char*>(out->pixels.data()), static_cast<std::streamsize>(out->pixels.size() * 4)))
      out->pixels.clear();
  }
  return true;
}

// These words also begin the keys of FailureKey, so changing one makes a replayed failure differ
// from a key that was kept earlier.
const char* VerdictName(Verdict::Kind kind) {
  switch (kind) {
    case Verdict::Kind::Clean: return "clean";
    case Verdict::Kind::Restart: return "restart";
    case Verdict::Kind::CannotStart: return "cannot start";
    case Verdict::Kind::StartFailed: return "start-up failed";
    case Verdict::Kind::Crash: return "crash";
    case Verdict::Kind::Sanitizer: return "sanitizer report";
    case Verdict::Kind::Assertion: return "assertion";
    case Verdict::Kind::Hang: return "hang";
    case Verdict::Kind::UnexpectedExit: return "unexpected exit";
    case Verdict::Kind::BadInput: return "bad input log";
    case Verdict::Kind::WrongResult: return "wrong result";
  }
  return "?";
}

std::vector<std::string> SanitizerEnvironment() {
  // handle_abort makes AddressSanitizer print a stack for the SIGABRT that RunChild sends to a
  // hung child. With abort_on_error=0 it ends by an exit code after a report, and halt_on_error
  // ends the child at the first UBSan report.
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
  // npos is the largest size_t, so std::min passes over marks that are not found and keeps the
  // earliest one in the text, whatever its place in the list.
  size_t first = std::string::npos;
  for (const char* m : kMarks) first = std::min(first, output.find(m));
  if (first == std::string::npos) return "";
  // Widens the mark to its whole line. In "ok\na.cpp:3: runtime error: x\n" the mark is at 12 and
  // the newline before it at 2, so the result runs from 3 up to the next newline: "a.cpp:3:
  // runtime error: x".
  const size_t begin = output.rfind('\n', first);
  const size_t from = begin == std::string::npos ? 0 : begin + 1;
  const size_t end = output.find('\n', first);
  return output.substr(from, end == std::string::npos ? std::string::npos : end - from);
}

Verdict RunChild(const ChildRun& run) {
  Verdict v;
  std::vector<std::string> env = MergedEnvironment(run.env);
  // These arrays hold pointers into the strings of env and args, so neither vector may change
  // between here and the spawn.
  std::vector<char*> envp, argv;
  for (std::string& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  std::vector<std::string> args = run.argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // Standard output opens the file and standard error is then made a duplicate of it. Both share
  // one file offset, so their texts follow each other and do not overwrite one another.
  posix_spawn_file_actions_addopen(&actions, 1, run.stderrPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_adddup2(&actions, 1, 2);
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  // A group of its own: the display server the child starts goes with it, also when it crashes.
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP);
  // Group 0 means a new group whose id is the child's own process id, which is why killpg can be
  // given pid below.
  posix_spawnattr_setpgroup(&attr, 0);
  ::unlink(run.beaconPath.c_str());
  pid_t pid = -1;
  // argv[0] is taken as a path, with no search through PATH. The error comes back as the return
  // value, not in errno.
  const int rc = posix_spawn(&pid, argv[0], &actions, &attr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attr);
  if (rc != 0) {
    v.kind = Verdict::Kind::CannotStart;
    v.reason = "cannot start " + run.argv[0] + ": " + std::strerror(rc);
    return v;
  }

  using Clock = std::chrono::steady_clock;
  auto lastChange = Clock::now(), abortedAt = Clock::now();
  uint64_t lastFrames = 0;
  bool hung = false, killed = false;
  size_t outputAtAbort = 0;
  int status = 0;
  for (;;) {
    const pid_t w = ::waitpid(pid, &status, WNOHANG);
    // waitpid gives 0 while the child runs. A hang does not leave the loop: the child still has to
    // end, by itself or by the kill, and be collected here.
    if (w == pid || (w < 0 && errno != EINTR)) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    BeaconState b;
    if (ReadBeacon(run.beaconPath, &b, false) && b.frames != lastFrames) {
      lastFrames = b.frames;
      lastChange = Clock::now();
    }
    // Before the first frame the start-up limit holds, afterwards the shorter one, counted from
    // the last change of the count. With 180 and 30 seconds, a child whose first and only frame
    // comes at 100 s is called hung just after 130 s.
    const int limit = lastFrames ? run.hangSeconds : run.startSeconds;
    if (!hung && Clock::now() - lastChange > std::chrono::seconds(limit)) {
      hung = true;
      v.kind = Verdict::Kind::Hang;
      v.reason = "no frame for " + std::to_string(limit) + " s after frame " + std::to_string(lastFrames);
      // What the child printed up to here is its own; what follows is its answer to the abort.
      std::error_code ec;
      outputAtAbort = static_cast<size_t>(fs::file_size(run.stderrPath, ec));
      // With no known size the whole output counts as the answer to the abort: it is searched for
      // a stack but not for an earlier failure.
      if (ec) outputAtAbort = 0;
      // The abort goes to the main thread (its thread id is the process id), so that the stack the
      // sanitizer or the child's handler prints is the one that stands still.
      if (::syscall(SYS_tgkill, pid, pid, SIGABRT) != 0) ::kill(pid, SIGABRT);
      abortedAt = Clock::now();
    }
    // A handler that blocks too (on a lock the hung thread holds) must not hold the run.
    if (hung && !killed && Clock::now() - abortedAt > std::chrono::seconds(run.abortSeconds)) {
      killed = true;
      ::killpg(pid, SIGKILL);
      ::kill(pid, SIGKILL);
    }
  }
  ::killpg(pid, SIGTERM);

  const std::string output = ReadWhole(run.stderrPath);
  if (run.echo) std::cerr << output;
  // A report beats a hang: a fault whose handler blocks (on a lock the fault held) looks like one.
  // Only what came before the abort counts: the abort's own report is the hang's stack.
  const std::string line = FindFailureLine(hung ? output.substr(0, std::min(outputAtAbort, output.size())) : output);
  if (!line.empty()) {
    // "Assertion" is looked for first. Marks that fit neither test, such as "double free or
    // corruption" or "fatal signal", become a crash.
    v.kind = line.find("Assertion") != std::string::npos                                       ? Verdict::Kind::Assertion
             : line.find("Sanitizer") != std::string::npos || line.find("runtime error") != std::string::npos
                 ? Verdict::Kind::Sanitizer
                 : Verdict::Kind::Crash;
    v.reason = line + (hung ? " (then no frame: " + v.reason + ")" : "");
    return v;
  }
  if (hung) {
    // Only the text after the mark is handed on, so that a stack the child printed earlier is not
    // taken for the place where it hangs.
    v.stack = StackOfAbort(output.size() > outputAtAbort ? output.substr(outputAtAbort) : "");
    if (killed) v.reason += "; killed " + std::to_string(run.abortSeconds) + " s after the abort";
    return v;
  }
  if (WIFSIGNALED(status)) {
    v.kind = Verdict::Kind::Crash;
    v.reason = std::string("ended by signal ") + std::to_string(WTERMSIG(status)) + " (" + strsignal(WTERMSIG(status)) + ")";
    return v;
  }
  // The -1 matches no case below and so ends as a crash.
  const int code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  switch (code) {
    case 0: v.kind = Verdict::Kind::Clean; break;
    case kChildRestart: v.kind = Verdict::Kind::Restart; break;
    case kChildCannotStart: v.kind = Verdict::Kind::CannotStart; v.reason = "the child could not start the program"; break;
    case kChildStartFailed: v.kind = Verdict::Kind::StartFailed; v.reason = "the game's start-up failed"; break;
    case kChildUnexpectedEnd: v.kind = Verdict::Kind::UnexpectedExit; v.reason = "the program ended with no input that asked for it"; break;
    case kChildBadInput: v.kind = Verdict::Kind::BadInput; v.reason = "the input log could not be read"; break;
    case kChildWrongResult: {
      v.kind = Verdict::Kind::WrongResult;
      static const std::string kMark = "random player: wrong result: ";
      // The last such line counts if there are several. "random player: wrong result: still
      // picture: 61000 ms" gives the reason "still picture: 61000 ms", of which FailureKey keeps
      // "still picture".
      const size_t at = output.rfind(kMark);
      v.reason = at == std::string::npos ? "the child did not say which"
                                         : output.substr(at + kMark.size(), output.find('\n', at) - at - kMark.size());
      break;
    }
    default: v.kind = Verdict::Kind::Crash; v.reason = "exit code " + std::to_string(code); break;
  }
  return v;
}

namespace {

// The frames of backtrace_symbols, "module(symbol+0xoff)[0xaddr]" or "module(+0xoff)[0xaddr]",
// with the function, file and line that addr2line finds for an offset (one run per module), or the
// demangled symbol; a frame neither knows stays as it was.
std::vector<std::string> SymbolizeFrames(const std::vector<std::string>& lines) {
  std::vector<std::string> out = lines;
  // The frame's index travels with its offset, so that an answer grouped by module finds its way
  // back to its place in the stack.
  std::map<std::string, std::vector<std::pair<size_t, std::string>>> byModule;  // module: (frame, offset)
  for (size_t i = 0; i < lines.size(); ++i) {
    const std::string& line = lines[i];
    // "./app(+0x1a2b)[0x55d0]" splits into the module "./app", an empty symbol and the offset
    // "0x1a2b", and is left for addr2line. "./app(_Z3foov+0x10)[0x55d0]" has a symbol and becomes
    // "foo() +0x10  (./app)" without it.
    const size_t open = line.find('('), close = line.find(')', open);
    if (open == std::string::npos || close == std::string::npos) continue;
    const std::string module = line.substr(0, open), inside = line.substr(open + 1, close - open - 1);
    const size_t plus = inside.rfind('+');
    const std::string symbol = plus == std::string::npos ? inside : inside.substr(0, plus);
    const std::string offset = plus == std::string::npos ? "" : inside.substr(plus + 1);
    if (!symbol.empty()) {
      int status = 0;
      char* name = abi::__cxa_demangle(symbol.c_str(), nullptr, nullptr, &status);
      out[i] = "    " + std::string(status == 0 && name ? name : symbol.c_str()) + (offset.empty() ? "" : " +" + offset) +
               "  (" + module + ")";
      // __cxa_demangle allocates the name with malloc, so it is freed here; on failure it is null,
      // which free accepts.
      std::free(name);
    } else if (!offset.empty() && module.find('\'') == std::string::npos &&
               offset.find_first_not_of("0123456789abcdefx") == std::string::npos) {
      // Both parts are pasted into a shell command, the module between single quotes. A frame
      // whose module holds such a quote, or whose offset has other characters than lower-case hex
      // digits and x, keeps its raw line.
      byModule[module].push_back({i, offset});
    }
  }
  for (const auto& [module, frames] : byModule) {
    // With -p the function and its place come on one line per address, which the reading loop
    // relies on to pair answers with frames by their order.
    std::string command = "addr2line -C -f -p -e '" + module + "'";
    for (const auto& f : frames) command += " " + f.second;
    FILE* p = ::popen((command + " 2>/dev/null").c_str(), "r");
    if (!p) continue;
    char buf[1024];
    for (const auto& f : frames) {
      // When addr2line is missing or stops early, the frames left over keep their raw lines.
      if (!std::fgets(buf, sizeof buf, p)) break;
      std::string found = buf;
      while (!found.empty() && (found.back() == '\n' || found.back() == ' ')) found.pop_back();
      if (!found.empty() && found.compare(0, 2, "??") != 0) out[f.first] = "    " + found + "  (" + module + ")";
    }
    // Reads what is left, so that addr2line can finish writing before the pipe is closed.
    while (std::fgets(buf, sizeof buf, p)) {}
    ::pclose(p);
  }
  return out;
}

}  // namespace

// Takes either form of stack. The first "#" frame switches to the sanitizer's form, after which
// backtrace_symbols lines are ignored; text that fits neither form is skipped, and without frames
// the result is empty.
std::string StackOfAbort(const std::string& output) {
  std::istringstream in(output);
  std::string line, out;
  std::vector<std::string> frames;
  bool sanitizer = false;
  while (std::getline(in, line) && frames.size() < 40) {
    // The sanitizer's frames, "    #3 0x55d0 in Foo() file.cpp:12"; its first stack is the thread
    // that took the abort, and an empty line ends it.
    const size_t first = line.find_first_not_of(' ');
    if (first != std::string::npos && line[first] == '#' && line.find(" 0x") != std::string::npos) {
      frames.push_back(line);
      sanitizer = true;
      continue;
    }
    if (sanitizer && !frames.empty() && line.empty()) break;
    if (!sanitizer && (line.find(")[0x") != std::string::npos || line.find(") [0x") != std::string::npos))
      frames.push_back(line);
  }
  // The sanitizer has already named its own frames; only raw lines need the lookup.
  if (!sanitizer) frames = SymbolizeFrames(frames);
  for (const std::string& f : frames) out += f + "\n";
  return out;
}

std::string FailureKey(const Verdict& v) {
  std::string key;
  if (v.kind == Verdict::Kind::Sanitizer) {
    // The kind of report ("heap-use-after-free", "runtime error: ..." without its addresses).
    const size_t at = v.reason.find("Sanitizer: ");
    // 11 is the length of "Sanitizer: ". From "ERROR: AddressSanitizer: heap-use-after-free on
    // address 0x60" the next word is kept, and the key becomes "sanitizer report:
    // heap-use-after-free". A "runtime error:" line lacks that text, so its own first word is
    // kept, as a rule the source position.
    key = at == std::string::npos ? v.reason : v.reason.substr(at + 11);
    key = key.substr(0, key.find(' '));
  } else if (v.kind == Verdict::Kind::WrongResult) {
    key = v.reason.substr(0, v.reason.find(':'));
  }
  return std::string(VerdictName(v.kind)) + (key.empty() ? "" : ": " + key);
}

void RecordFailure(const std::string& dir, const Verdict& verdict, const std::string& beaconPath,
                   const std::string& logsDir, const std::string& replayCommand) {
  // The file steps report through ec or not at all, so a directory that cannot be written does not
  // keep the verdict from being printed at the end.
  std::error_code ec;
  fs::create_directories(dir, ec);
  {
    std::ofstream f(dir + "/failure.txt");
    f << VerdictName(verdict.kind) << ": " << verdict.reason << "\n";
    if (!verdict.stack.empty()) f << "the main thread's stack at the abort:\n" << verdict.stack;
    f << "replay: " << replayCommand << "\n";
  }
  BeaconState b;
  // The picture is the last one the child handed over, which may be older than its last frame.
  if (ReadBeacon(beaconPath, &b, true) && !b.pixels.empty())
    WritePng(dir + "/last-frame.png", uint32_t(b.width), uint32_t(b.height), b.pixels.data());
  if (!logsDir.empty() && fs::is_directory(logsDir, ec)) {
    fs::create_directories(dir + "/logs", ec);
    // Only the regular files directly in logsDir are copied, not those of its subdirectories; a
    // copy of the same name from an earlier record is replaced.
    for (const auto& e : fs::directory_iterator(logsDir, ec))
      if (e.is_regular_file(ec))
        fs::copy_file(e.path(), fs::path(dir) / "logs" / e.path().filename(), fs::copy_options::overwrite_existing, ec);
  }
  std::cerr << "FAILED: " << VerdictName(verdict.kind) << ": " << verdict.reason << "\n";
  if (!verdict.stack.empty()) std::cerr << "  the main thread's stack at the abort:\n" << verdict.stack;
  std::cerr << "  record: " << dir << "\n  replay: " << replayCommand << "\n";
}

}  // namespace testsupport
