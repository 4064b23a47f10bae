// Start-up of the game program to the first frame of the main menu, as a player starts it: korvc
// and the demo data copied into a program directory of their own, windowed at 640 x 480 (on the
// display of DISPLAY, else off-screen), the game's own start-up line read from its stderr. One
// fresh start (no save folder, no option files yet), then the measured starts in the same folder.
// Reported, as medians: the wall time from the spawn to that frame, the game's own wall and
// processor time, and each step of start-up (wall/processor: archive, definitions, device, texts,
// sound, fonts, music, Prepare, GraphInit, menu, first frame) with the precaching frames and the
// option-file writes inside them. Needs the demo build: `make build` first (KORV_RUN_DIR, else
// build/run).
#include <benchmark/benchmark.h>

#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "bench/BenchRunDir.h"
#include "platform/process/Process.h"
#include "platform/registry/Registry.h"
#include "tests/support/WindowedSettings.h"

namespace fs = std::filesystem;

namespace {

const char* kLine = "Start-up: the first menu frame after ";
constexpr int kStartTimeoutMs = 180000;

struct Start {
  double spawnMs = 0.0;  // from the spawn to the line
  std::map<std::string, std::pair<double, double>> parts;  // name -> wall, processor
};

// "... after W ms, C ms processor (ms wall/processor): archive w/c, ...; precaching w/c, ..."
bool ParseLine(const std::string& text, Start* out) {
  const size_t at = text.find(kLine);
  if (at == std::string::npos) return false;
  const size_t end = text.find('\n', at);
  if (end == std::string::npos) return false;  // not whole yet
  const size_t from = at + std::strlen(kLine);
  const std::string line = text.substr(from, end - from);
  double wall = 0.0, cpu = 0.0;
  if (std::sscanf(line.c_str(), "%lf ms, %lf ms processor", &wall, &cpu) != 2) return false;
  out->parts["total"] = {wall, cpu};
  const size_t colon = line.find("):");
  if (colon == std::string::npos) return false;
  std::string rest = line.substr(colon + 2);
  for (char& c : rest)
    if (c == ';') c = ',';
  size_t next = 0;
  while (next < rest.size()) {
    size_t comma = rest.find(',', next);
    if (comma == std::string::npos) comma = rest.size();
    const std::string item = rest.substr(next, comma - next);
    next = comma + 1;
    const size_t slash = item.rfind('/');
    const size_t space = item.rfind(' ', slash);
    if (slash == std::string::npos || space == std::string::npos) continue;
    std::string name = item.substr(0, space);
    name.erase(0, name.find_first_not_of(' '));
    std::replace(name.begin(), name.end(), ' ', '_');
    out->parts[name] = {std::atof(item.c_str() + space + 1), std::atof(item.c_str() + slash + 1)};
  }
  return true;
}

// One start to the first menu frame; false with the reason when it did not get there.
bool StartOnce(const fs::path& root, Start* out, std::string* why) {
  fs::remove(root / "stderr.txt");
  pproc::Process proc;
  const auto t0 = std::chrono::steady_clock::now();
  if (!pproc::Start("/bin/bash", {"-c", "exec ./korvc 2>stderr.txt"}, root.string(), &proc)) {
    *why = "korvc cannot be started";
    return false;
  }
  bool seen = false;
  std::string text;
  while (!seen) {
    // Only what was added since the last look is read.
    std::ifstream in(root / "stderr.txt", std::ios::binary);
    in.seekg(static_cast<std::streamoff>(text.size()));
    text.append(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    if (ParseLine(text, out)) {
      out->spawnMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
      seen = true;
      break;
    }
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
    if (!pproc::IsRunning(proc) || ms > kStartTimeoutMs) {
      *why = "no start-up line; stderr:\n" + text.substr(0, 2000);
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  kill(proc.pid, SIGTERM);
  if (pproc::Wait(&proc, 60000) == -2) {
    kill(proc.pid, SIGKILL);
    pproc::Wait(&proc, 60000);
  }
  return seen;
}

double Median(std::vector<double> v) {
  if (v.empty()) return 0.0;
  std::sort(v.begin(), v.end());
  return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2.0;
}

void BM_StartupToMainMenu(benchmark::State& state) {
  const fs::path run = benchsupport::RunDir();
  if (!fs::exists(run / "korvc") || !fs::exists(run / "data" / "system.fs")) {
    state.SkipWithError("korvc or the demo data is not built: run `make build` first");
    return;
  }
  char pattern[] = "/tmp/korv-startup-XXXXXX";
  if (!mkdtemp(pattern)) {
    state.SkipWithError("no temporary folder");
    return;
  }
  const fs::path root = pattern;
  fs::copy_file(run / "korvc", root / "korvc");
  fs::copy(run / "data", root / "data", fs::copy_options::recursive);
  const std::string registry = (root / "registry").string();
  setenv("KORVANE_REGISTRY_DIR", registry.c_str(), 1);
  setenv("KORVANE_LOG_STDERR", "1", 1);
  setenv("KORVANE_NO_SHELL", "1", 1);
  setenv("KORVANE_NO_DIALOGS", "1", 1);
  setenv("SDL_AUDIODRIVER", "dummy", 0);
  preg::SetRegistryDir(registry);
  testsupport::StoreWindowedSettings(640, 480);

  std::string why;
  Start fresh;
  if (!StartOnce(root, &fresh, &why)) {
    state.SkipWithError(why.c_str());
    fs::remove_all(root);
    return;
  }
  std::vector<Start> starts;
  for (auto _ : state) {
    Start s;
    if (!StartOnce(root, &s, &why)) {
      state.SkipWithError(why.c_str());
      break;
    }
    state.SetIterationTime(s.parts["total"].first / 1000.0);
    starts.push_back(s);
  }
  if (!starts.empty()) {
    std::vector<double> spawn;
    for (const Start& s : starts) spawn.push_back(s.spawnMs);
    state.counters["spawn_to_menu_ms"] = Median(spawn);
    state.counters["fresh_start_ms"] = fresh.parts["total"].first;
    for (const auto& [name, unused] : starts.front().parts) {
      std::vector<double> wall, cpu;
      for (Start& s : starts) {
        wall.push_back(s.parts[name].first);
        cpu.push_back(s.parts[name].second);
      }
      state.counters[name + "_ms"] = Median(wall);
      state.counters[name + "_cpu_ms"] = Median(cpu);
    }
    if (state.counters["total_ms"] > 0.0)
      state.counters["cpu_per_wall"] = state.counters["total_cpu_ms"] / state.counters["total_ms"];
  }
  preg::SetRegistryDir("");
  fs::remove_all(root);
}
BENCHMARK(BM_StartupToMainMenu)->Iterations(7)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
