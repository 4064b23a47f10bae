// The random player: the game (in-process, as tests/support/GameHarness runs it) driven from a seed
// by a stream of random but plausible input for a given time, in a child process that this program
// watches. The child (GamePlayer.h) clicks and drags on the widgets the GUI's window list shows and
// on the map, presses keys of the game's key table, turns the wheel, takes and gives back the focus,
// now and then walks a whole menu path, and part of the time plays the campaign on (the first thing
// each run does): orders, turns, saves and loads, missions to their end, m2 after m1. It writes every
// input to the log before it sends it, and stops at a wrong result it sees (ResultWatch.h: a FATAL
// or "invalid res file" log line, a missing text, a mission without its isle, a load unlike its
// save, a save of the run that does not load, a turn that never comes back, a menu whose buttons
// open nothing, a mission that stands still while it runs or stays paused). The
// parent judges the child's end (a crash, a sanitizer report, an assertion, a hang, an end no input
// asked for, a start-up that failed, a wrong result) and on a failure leaves the log, the game's
// logs and the last frame beside the command that replays it.
//
//   random_player [--seed N] [--seconds S] [--out DIR]     a run from a seed, bounded by wall time
//                 [--min-actions N] [--hang-seconds S]     (at least N actions; a hang is S s with no frame)
//   random_player --replay LOG [--out DIR]                 the log's input again
//   random_player --shrink LOG [--out DIR]                 the shortest part of a failing log that
//                                                          still fails the same way
//   --archive FILE                                         plays on that data in place of the demo data
#include <execinfo.h>
#include <fcntl.h>
#include <sys/file.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "GamePlayer.h"
#include "ResultWatch.h"
#include "services/CLogManager.h"
#include "support/DemoDevice.h"
#include "support/GameHarness.h"
#include "support/GameInputReplay.h"
#include "support/InputLog.h"
#include "support/RunSupervisor.h"
#include "support/TestSupport.h"

namespace fs = std::filesystem;
using namespace testsupport;

namespace {

constexpr int kWidth = kPlayWidth, kHeight = kPlayHeight;

// ---- the child: the game, its input and the watch of its results ----

// A stack on stderr before the crash handler of the game (not under the sanitizers, which keep
// the fault signals and print their own).
struct sigaction theOldActions[32];
void StackThenChain(int sig, siginfo_t* info, void* context) {
  static const char kLine[] = "random player: fatal signal; stack:\n";
  if (::write(2, kLine, sizeof kLine - 1) < 0) {}
  void* frames[64];
  backtrace_symbols_fd(frames, backtrace(frames, 64), 2);
  const struct sigaction& old = theOldActions[sig];
  sigaction(sig, &old, nullptr);
  if ((old.sa_flags & SA_SIGINFO) && old.sa_sigaction) old.sa_sigaction(sig, info, context);
  else raise(sig);
}
void InstallStackPrinter() {
  for (int sig : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT}) {
    struct sigaction sa {};
    sa.sa_sigaction = StackThenChain;
    sa.sa_flags = SA_SIGINFO | SA_ONSTACK;
    sigemptyset(&sa.sa_mask);
    sigaction(sig, &sa, &theOldActions[sig]);
  }
}

struct Options {
  bool child = false;
  uint64_t seed = 1;
  int seconds = 60;
  int generation = 0;
  int64_t untilMs = 0;
  int part = -1;
  // No frame for 30 s is a hang; the sanitizer build runs several times slower, and a mission's
  // start (its load and the computer players' first paths) takes one frame.
  // The abort of a hang then has as long to print the stack (the sanitizer symbolizes it).
#if defined(__SANITIZE_ADDRESS__)
  int hangSeconds = 120, abortSeconds = 90;
#else
  int hangSeconds = 30, abortSeconds = 30;
#endif
  int minActions = 30;
  std::string out, log, beacon, replay, shrink, rootFile, stats;
  std::string archive;  // the data to play on; empty: the demo data of the build
};

// One line per program of a run, summed by the parent for the run's summary (the last two fields
// are the longest of the programs').
constexpr int kStatFields = 11, kSummedStats = 9;
void WriteStats(const std::string& path, const PlayStats& s, ResultWatch& watch) {
  if (path.empty()) return;
  std::ofstream(path, std::ios::app) << s.campaigns << " " << s.turnsEnded << " " << s.orders << " " << s.missionsEnded
                                     << " " << s.m2Reached << " " << s.campaignEnds << " " << s.loads << " "
                                     << s.emptyLoads << " " << watch.comparedLoads() << " "
                                     << static_cast<int>(watch.longestMission()) << " "
                                     << watch.longestStillPictureMs() / 1000 << "\n";
}

uint64_t PictureHash(const std::vector<uint32_t>& px) {
  uint64_t h = 1469598103934665603ull;
  for (uint32_t v : px) h = (h ^ v) * 1099511628211ull;
  return h;
}

int RunChildSide(const Options& o) {
  GameHarness game;
  game.archivePath = o.archive;
  // The watch reads the log from the start-up on: a text missing there shows in every run.
  ResultWatch watch;
  watch.Listen();
  std::string why;
  if (!game.Start(kWidth, kHeight, &why)) {
    std::cerr << "random player: the game does not start here: " << why << "\n";
    // Nothing is tested without a display or the demo data; a start-up that fails on them is a fault.
    return !std::getenv("DISPLAY") || game.CannotRunHere() ? kChildCannotStart : kChildStartFailed;
  }
  {
    std::ofstream(o.rootFile) << game.root();
  }
  InstallStackPrinter();
  FrameBeacon beacon;
  beacon.Create(o.beacon, kWidth, kHeight);
  GameInputDriver driver(game);
  watch.Install(game);
  driver.onComment = [&](const std::string& text) { watch.Comment(text); };
  PlayStats stats;
  auto judged = [&] {
    if (!watch.failed()) return;
    // Where it was seen: the run stops here, with the game's logs and this frame.
    std::cerr << "random player: wrong result: " << watch.wrong() << std::endl;
    if (o.replay.empty()) WriteStats(o.stats, stats, watch);
    theLogManager().CloseAll();
    std::_Exit(kChildWrongResult);
  };
  // A picture every fourth frame: reading the back buffer back waits for the renderer, and a
  // picture on every frame made the run a sixth slower.
  long passes = 0;
  const GamePlayer* player = nullptr;
  driver.onPass = [&] {
    std::vector<uint32_t> px;
    if (passes++ % 4 == 0) px = ReadBackBuffer(kWidth, kHeight);
    const bool picture = px.size() == size_t(kWidth) * kHeight;
    if (picture) watch.Picture(PictureHash(px));
    watch.AfterPass();
    if (player) stats = player->stats();
    judged();
    beacon.Frame(picture ? px.data() : nullptr);
  };
  bool running = true;
  if (!o.replay.empty()) {
    std::vector<InputLine> lines;
    if (!ReadInputLog(o.replay, &lines, &why)) {
      std::cerr << "random player: " << why << "\n";
      return kChildBadInput;
    }
    const auto parts = SplitPrograms(lines);
    if (o.part < 0 || o.part >= static_cast<int>(parts.size())) return kChildBadInput;
    bool ended = false;
    if (!ReplayInputs(driver, parts[static_cast<size_t>(o.part)], &ended, &why)) {
      std::cerr << "random player: " << why << "\n";
      return kChildBadInput;
    }
    running = !ended;
  } else {
    InputLogWriter log;
    if (!log.Open(o.log, true)) {
      std::cerr << "random player: cannot write " << o.log << "\n";
      return kChildBadInput;
    }
    driver.log = &log;
    driver.Comment("program " + std::to_string(o.generation) + " of seed " + std::to_string(o.seed));
    // Each program of a run draws from its own seed, so that a replay of one program needs no other.
    GamePlayer p(driver, o.seed * 1000003ull + static_cast<uint64_t>(o.generation));
    player = &p;
    running = p.Run(o.untilMs, o.generation == 0 ? o.minActions : 0, o.generation == 0);
    stats = p.stats();
    player = nullptr;
    WriteStats(o.stats, stats, watch);
  }
  judged();
  if (!running) {
    if (driver.exitAsked()) return kChildRestart;
    std::cerr << "random player: the program ended with no input that asked for it\n";
    return kChildUnexpectedEnd;
  }
  if (game.Close() != 0) {
    std::cerr << "random player: the program did not end after its window closed\n";
    return 1;
  }
  return 0;
}

// ---- the parent ----

// Read once at the start: a rebuild during a long run replaces the file, and the link then names
// it " (deleted)".
std::string theSelf;
const std::string& Self() { return theSelf; }

std::string ReadFirstLine(const std::string& path) {
  std::ifstream in(path);
  std::string s;
  std::getline(in, s);
  return s;
}

// One program of a run in a child; its verdict. The program directory it leaves is removed, after
// its logs went into the record of a failure.
Verdict RunProgram(const Options& o, const std::vector<std::string>& extra, const std::string& replayCommand,
                   bool record) {
  ChildRun run;
  run.argv = {Self(), "--child", "--beacon", o.out + "/beacon", "--root-file", o.out + "/program-dir.txt",
              "--hang-seconds", std::to_string(o.hangSeconds)};
  if (!o.archive.empty()) run.argv.insert(run.argv.end(), {"--archive", o.archive});
  run.argv.insert(run.argv.end(), extra.begin(), extra.end());
  run.env = SanitizerEnvironment();
  // The software renderer starts a thread per core in each program: runs side by side on a shared
  // machine go faster with a few.
  if (!std::getenv("LP_NUM_THREADS")) run.env.push_back("LP_NUM_THREADS=2");
  run.stderrPath = o.out + "/child-output.txt";
  run.beaconPath = o.out + "/beacon";
  run.hangSeconds = o.hangSeconds;
  run.abortSeconds = o.abortSeconds;
  std::error_code ec;
  fs::remove(o.out + "/program-dir.txt", ec);
  const Verdict v = RunChild(run);
  const std::string root = ReadFirstLine(o.out + "/program-dir.txt");
  if (v.failed() && record) RecordFailure(o.out, v, run.beaconPath, root.empty() ? "" : root + "/logs", replayCommand);
  if (v.failed() && record) {
    // The child's own words about the failure, for the record and for a person reading the output.
    std::ifstream in(run.stderrPath);
    std::string line, tail;
    int shown = 0;
    while (std::getline(in, line))
      if (line.find("ERROR:") != std::string::npos || line.find("runtime error") != std::string::npos ||
          line.find("    #") == 0 || line.find("random player:") == 0)
        if (shown++ < 40) std::cerr << "  | " << line << "\n";
  }
  if (!root.empty() && root.find("/korv-test-") != std::string::npos) fs::remove_all(root, ec);
  return v;
}

std::string ReplayCommand(const std::string& log) {
  return "make random-player REPLAY=" + fs::absolute(log).string() + "   (or: xvfb-run -a env SDL_AUDIODRIVER=dummy " +
         Self() + " --replay " + fs::absolute(log).string() + ")";
}

int RunFromSeed(Options o) {
  if (o.out.empty()) o.out = TestOutputDir("random-player") + "/seed-" + std::to_string(o.seed);
  // Two runs in one folder would read each other's beacon and log.
  const int lock = ::open((o.out + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
  if (lock < 0 || ::flock(lock, LOCK_EX | LOCK_NB) != 0) {
    std::cerr << "random player: another run uses " << o.out << "\n";
    return 1;
  }
  std::error_code ec;
  fs::remove_all(o.out, ec);
  fs::create_directories(o.out);
  const std::string log = o.out + "/input.log", stats = o.out + "/stats.txt";
  std::ofstream(log).flush();
  std::ofstream(stats).flush();
  const auto start = std::chrono::steady_clock::now();
  const int64_t until = WallMs() + int64_t(o.seconds) * 1000;
  int programs = 0;
  Verdict v;
  for (int g = 0;; ++g) {
    if (g > 0 && WallMs() >= until) break;
    ++programs;
    v = RunProgram(o,
                   {"--seed", std::to_string(o.seed), "--generation", std::to_string(g), "--until",
                    std::to_string(until), "--min-actions", std::to_string(o.minActions), "--log", log, "--stats", stats},
                   ReplayCommand(log), true);
    if (v.kind != Verdict::Kind::Restart) break;
  }
  const long secs = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - start).count();
  std::cerr << "random player: seed " << o.seed << ", " << secs << " s, " << programs << " program(s): "
            << VerdictName(v.kind) << (v.reason.empty() ? "" : " (" + v.reason + ")") << "; input log " << log << "\n";
  // What the run played, summed over its programs.
  long sum[kStatFields] = {};
  std::ifstream in(stats);
  for (std::string line; std::getline(in, line);) {
    std::istringstream fields(line);
    long value[kStatFields] = {};
    for (long& f : value) fields >> f;
    for (int i = 0; i < kStatFields; ++i) sum[i] = i < kSummedStats ? sum[i] + value[i] : std::max(sum[i], value[i]);
  }
  std::cerr << "random player: the campaign played on " << sum[0] << " time(s): " << sum[1] << " turns ended, " << sum[2]
            << " orders, " << sum[3] << " missions ended, m2 reached " << sum[4] << " time(s), the campaign's end "
            << sum[5] << " time(s); " << sum[6] << " games loaded from the load page (and " << sum[7]
            << " empty slots refused), " << sum[8] << " loads compared with their save; the longest mission ran "
            << sum[9] << " s of game time, the longest still picture of a running mission " << sum[10] << " s\n";
  if (v.kind == Verdict::Kind::CannotStart) return kChildCannotStart;
  return v.failed() ? 1 : 0;
}

// Replays every program of the log; the first failing verdict, or the last one.
Verdict ReplayLog(const Options& o, const std::string& logPath, bool record) {
  std::vector<InputLine> lines;
  std::string why;
  Verdict v;
  if (!ReadInputLog(logPath, &lines, &why)) {
    v.kind = Verdict::Kind::BadInput;
    v.reason = why;
    return v;
  }
  const size_t parts = SplitPrograms(lines).size();
  for (size_t k = 0; k < parts; ++k) {
    v = RunProgram(o, {"--replay", fs::absolute(logPath).string(), "--part", std::to_string(k)}, ReplayCommand(logPath),
                   record);
    if (v.kind != Verdict::Kind::Restart) break;
  }
  if (v.kind == Verdict::Kind::Restart) v.kind = Verdict::Kind::Clean;
  return v;
}

int Replay(Options o) {
  if (o.out.empty()) o.out = fs::path(o.replay).parent_path().string() + "/replay";
  fs::create_directories(o.out);
  const Verdict v = ReplayLog(o, o.replay, true);
  std::cerr << "random player: replay of " << o.replay << ": " << VerdictName(v.kind)
            << (v.reason.empty() ? "" : " (" + v.reason + ")") << "\n";
  if (v.kind == Verdict::Kind::CannotStart) return kChildCannotStart;
  return v.failed() ? 1 : 0;
}

// The groups of a log: a comment and the lines after it up to the next comment (one action each).
std::vector<std::vector<InputLine>> Groups(const std::vector<InputLine>& lines) {
  std::vector<std::vector<InputLine>> g;
  for (const InputLine& l : lines) {
    if (g.empty() || (l.verb.empty() && !g.back().empty() && !g.back().back().verb.empty())) g.emplace_back();
    g.back().push_back(l);
  }
  return g;
}

void WriteLog(const std::string& path, const std::vector<std::vector<InputLine>>& groups) {
  std::ofstream f(path);
  for (const auto& g : groups)
    for (const InputLine& l : g) f << FormatInputLine(l) << "\n";
}

// Delta debugging over the actions of the log: drops chunks of actions while the replay still
// fails the same way (the same kind, and the same first report line where there is one).
int Shrink(Options o) {
  if (o.out.empty()) o.out = fs::path(o.shrink).parent_path().string() + "/shrink";
  fs::create_directories(o.out);
  std::vector<InputLine> lines;
  std::string why;
  if (!ReadInputLog(o.shrink, &lines, &why)) {
    std::cerr << why << "\n";
    return 1;
  }
  const Verdict want = ReplayLog(o, o.shrink, false);
  if (!want.failed()) {
    std::cerr << "random player: the log does not fail: " << VerdictName(want.kind) << "\n";
    return 1;
  }
  auto same = [&](const Verdict& v) { return FailureKey(v) == FailureKey(want); };
  std::vector<std::vector<InputLine>> groups = Groups(lines);
  const std::string trial = o.out + "/trial.log", best = o.out + "/shortest.log";
  WriteLog(best, groups);
  size_t chunks = 2;
  while (groups.size() >= 2) {
    const size_t size = (groups.size() + chunks - 1) / chunks;
    bool reduced = false;
    for (size_t start = 0; start < groups.size(); start += size) {
      std::vector<std::vector<InputLine>> rest(groups.begin(), groups.begin() + static_cast<long>(start));
      rest.insert(rest.end(), groups.begin() + static_cast<long>(std::min(groups.size(), start + size)), groups.end());
      if (rest.empty()) continue;
      WriteLog(trial, rest);
      const Verdict v = ReplayLog(o, trial, false);
      std::cerr << "random player: shrink: " << rest.size() << " of " << groups.size() << " actions: "
                << VerdictName(v.kind) << "\n";
      if (same(v)) {
        groups = rest;
        WriteLog(best, groups);
        chunks = std::max<size_t>(chunks - 1, 2);
        reduced = true;
        break;
      }
    }
    if (!reduced) {
      if (chunks >= groups.size()) break;
      chunks = std::min(groups.size(), chunks * 2);
    }
  }
  std::cerr << "random player: shortest failing log (" << groups.size() << " actions): " << best << "\n";
  return 0;
}

bool ParseOptions(int argc, char** argv, Options* o) {
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    auto next = [&]() -> std::string { return i + 1 < argc ? argv[++i] : ""; };
    if (a == "--child") o->child = true;
    else if (a == "--seed") o->seed = std::strtoull(next().c_str(), nullptr, 10);
    else if (a == "--seconds") o->seconds = std::atoi(next().c_str());
    else if (a == "--generation") o->generation = std::atoi(next().c_str());
    else if (a == "--until") o->untilMs = std::atoll(next().c_str());
    else if (a == "--part") o->part = std::atoi(next().c_str());
    else if (a == "--hang-seconds") o->hangSeconds = std::atoi(next().c_str());
    else if (a == "--min-actions") o->minActions = std::atoi(next().c_str());
    else if (a == "--out") o->out = next();
    else if (a == "--log") o->log = next();
    else if (a == "--beacon") o->beacon = next();
    else if (a == "--root-file") o->rootFile = next();
    else if (a == "--stats") o->stats = next();
    else if (a == "--replay") o->replay = next();
    else if (a == "--shrink") o->shrink = next();
    else if (a == "--archive") o->archive = next();
    else return false;
  }
  return o->seconds > 0 && o->hangSeconds > 0;
}

}  // namespace

int main(int argc, char** argv) {
  theSelf = fs::read_symlink("/proc/self/exe").string();
  Options o;
  if (!ParseOptions(argc, argv, &o)) {
    std::cerr << "usage: random_player [--seed N] [--seconds S] [--out DIR] [--hang-seconds S] [--min-actions N]\n"
                 "       random_player --replay LOG [--out DIR]\n"
                 "       random_player --shrink LOG [--out DIR]\n"
                 "       each with [--archive FILE]\n";
    return 2;
  }
  if (o.child) return RunChildSide(o);
  if (!o.shrink.empty()) return Shrink(o);
  if (!o.replay.empty()) return Replay(o);
  return RunFromSeed(o);
}
