/*
 * Splits start-up time into consecutive steps, on a wall clock and a processor clock. Begin resets
 * the single shared Profile, each lap books the time since the previous one, and End closes the
 * last step, then formats and logs the line. Share scopes measure inside the steps, so their time
 * is counted in both and must not be added to the total.
 */
#include "services/StartupProfile.h"

#include <time.h>

#include <cstdio>

#include "services/CLogManager.h"

namespace {

constexpr int kSteps = static_cast<int>(StartupStep::Count);
constexpr int kShares = static_cast<int>(StartupShare::Count);

// Indexed by the enum value, so the order must follow StartupStep; a missing name would leave a
// null pointer.
const char* const kStepNames[kSteps] = {"archive", "definitions", "device",   "texts", "sound",      "fonts",
                                        "music",   "Prepare",     "GraphInit", "menu", "first frame"};
const char* const kShareNames[kShares] = {"precaching", "config writes"};

// Milliseconds of a clock.
double Now(clockid_t clock) {
  timespec t{};
  clock_gettime(clock, &t);
  return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

struct Profile {
  bool running = false;
  double startWall = 0.0, startCpu = 0.0;
  double lapWall = 0.0, lapCpu = 0.0;
  double stepWall[kSteps] = {}, stepCpu[kSteps] = {};
  double shareWall[kShares] = {}, shareCpu[kShares] = {};
  std::string line;
};

Profile& P() {
  // Built on first use, so it is ready whichever function is called first.
  static Profile p;
  return p;
}

}  // namespace

void StartupProfileBegin() {
  Profile& p = P();
  p = Profile();
  p.running = true;
  p.startWall = p.lapWall = Now(CLOCK_MONOTONIC);
  // Counts the processor time of all threads in the process, so it can exceed the wall time.
  p.startCpu = p.lapCpu = Now(CLOCK_PROCESS_CPUTIME_ID);
}

void StartupProfileLap(StartupStep step) {
  Profile& p = P();
  const int i = static_cast<int>(step);
  if (!p.running || i < 0 || i >= kSteps) return;
  const double wall = Now(CLOCK_MONOTONIC), cpu = Now(CLOCK_PROCESS_CPUTIME_ID);
  // Laps 30 ms and 50 ms after the start book 30 and 20. A repeated step adds up, and a skipped
  // one leaves its time to the next lap.
  p.stepWall[i] += wall - p.lapWall;
  p.stepCpu[i] += cpu - p.lapCpu;
  p.lapWall = wall;
  p.lapCpu = cpu;
}

void StartupProfileEnd() {
  Profile& p = P();
  if (!p.running) return;
  // Must come before running is cleared, or the lap would be ignored; it also sets lapWall and
  // lapCpu to the end used for the totals.
  StartupProfileLap(StartupStep::FirstFrame);
  p.running = false;
  char text[1024];
  int n = std::snprintf(text, sizeof text, "Start-up: the first menu frame after %.0f ms, %.0f ms processor (ms wall/processor):",
                        p.lapWall - p.startWall, p.lapCpu - p.startCpu);
  // snprintf returns the length it wanted, so n can pass the buffer size; the test then stops
  // before the remaining size would wrap.
  for (int i = 0; i < kSteps && n > 0 && n < int(sizeof text); ++i)
    n += std::snprintf(text + n, sizeof text - size_t(n), "%s %s %.0f/%.0f", i ? "," : "", kStepNames[i], p.stepWall[i],
                       p.stepCpu[i]);
  for (int i = 0; i < kShares && n > 0 && n < int(sizeof text); ++i)
    n += std::snprintf(text + n, sizeof text - size_t(n), "%s %s %.0f/%.0f", i ? "," : ";", kShareNames[i],
                       p.shareWall[i], p.shareCpu[i]);
  p.line = text;
  LogGeneral("%s\n", text);
}

bool StartupProfileRunning() { return P().running; }

const std::string& StartupProfileLine() { return P().line; }

StartupShareScope::StartupShareScope(StartupShare share) : share_(share), on_(P().running) {
  // A scope opened before Begin stays off for life, as it has no start times to subtract.
  if (!on_) return;
  wall_ = Now(CLOCK_MONOTONIC);
  cpu_ = Now(CLOCK_PROCESS_CPUTIME_ID);
}

StartupShareScope::~StartupShareScope() {
  Profile& p = P();
  const int i = static_cast<int>(share_);
  // A scope still open when the profile ends adds nothing.
  if (!on_ || !p.running || i < 0 || i >= kShares) return;
  p.shareWall[i] += Now(CLOCK_MONOTONIC) - wall_;
  p.shareCpu[i] += Now(CLOCK_PROCESS_CPUTIME_ID) - cpu_;
}
