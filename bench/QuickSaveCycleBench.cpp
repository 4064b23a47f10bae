// Memory over quick save and quick load cycles of the demo mission m1: each cycle plays 5 s of m1
// through the frame driver, saves into save\quicksave and loads it back on the next frame, as F6
// and F7 do. A load must free what the mission before it held, so after fifty cycles the process
// should hold about what it held after the first. Reported, after the first and the last cycle:
// the heap in use (malloc's own count, which the allocator's caching does not blur), the resident
// size (with what the GL driver holds) and the device objects alive (the recording device counts
// them), and the growth per cycle between the two. On headless OpenGL (llvmpipe) and on the
// recording device. Needs the demo archive: `make build` first (KORV_RUN_DIR, else build/run).
// KORV_CYCLES=n runs n cycles and prints each one.
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "bench/BenchRunDir.h"
#include "BenchDemoMission.h"
#include "core/GameState.h"
#include "core/RunFrame.h"
#include "net/GameServer.h"
#include "platform/d3d7/GlSystem.h"
#include "platform/d3d7/RecordingSystem.h"
#include "platform/fs/Fs.h"
#include "render/cr.h"
#include "scenario/SaveGame.h"
#include "screens/GameView.h"
#include "services/FileLibrary.h"
#include "services/GameRandom.h"
#include "terrain/Grid.h"
#include "tests/support/DemoDevice.h"

namespace {

constexpr float kFrameStep = 0.05f, kPlaySeconds = 5.0f;

int Cycles() {
  const char* n = std::getenv("KORV_CYCLES");
  return n && std::atoi(n) > 1 ? std::atoi(n) : 50;
}

using benchsupport::RunDir;

double HeapMiB() { return static_cast<double>(mallinfo2().uordblks) / (1024.0 * 1024.0); }

double ResidentMiB() {
  long pages = 0, resident = 0;
  if (FILE* f = std::fopen("/proc/self/statm", "r")) {
    if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
    std::fclose(f);
  }
  return static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

// Frames of the game; the recording device forgets its calls after each, as a real one keeps none.
void Play(float seconds, float* time, d3d7::RecordingSystem* fake) {
  for (float t = 0.0f; t < seconds && theGameState == GS_InGame; t += kFrameStep) {
    *time += kFrameStep;
    SetClockOverride(*time, *time);
    RunFrame();
    if (fake) fake->ClearCalls();
  }
}

void Run(benchmark::State& state, d3d7::System* system, d3d7::RecordingSystem* fake) {
  char tmpl[] = "/tmp/korv-bench-XXXXXX";
  if (!::mkdtemp(tmpl)) {
    state.SkipWithError("no temporary directory");
    return;
  }
  const std::string dir = tmpl;
  pfs::SetProgramDir(dir);
  d3d7::SetSystem(system);
  const int buffer = testsupport::StartDevice(640, 480, reinterpret_cast<d3d7::WindowHandle>(0x1234));
  const std::string archive = RunDir() + "/data/system.fs";
  if (buffer < 0) {
    state.SkipWithError("no device");
  } else if (theFileLibrary().MountHostFile(archive.c_str(), 0) != 1) {
    state.SkipWithError("the demo archive is missing: run `make build` first");
  } else {
    for (const char* d : {"save", "save\\work", "save\\quicksave"}) pfs::MakeDir(d);
    PrepareDemoScenario();
    SetClockOverride(0.0f, 0.0f);
    korv::srand(5);
    if (theGameServer().StartMission("demo", "m1", nullptr) != 0 || theGameState != GS_InGame)
      state.SkipWithError("m1 did not start");
  }
  const int cycles = Cycles();
  const bool verbose = std::getenv("KORV_CYCLES") != nullptr;
  double heap[2] = {}, resident[2] = {};
  int objects[2] = {};
  float time = 0.0f;
  for (auto _ : state) {
    for (int cycle = 1; cycle <= cycles && theGameState == GS_InGame; ++cycle) {
      Play(kPlaySeconds, &time, fake);
      if (SaveGame("save\\quicksave", false, false) != 0 || LoadGame("save\\quicksave") != 0) {
        state.SkipWithError("the quick save or load failed");
        break;
      }
      Play(kFrameStep, &time, fake);  // the load runs on the next frame
      if (theGameState != GS_InGame) {
        state.SkipWithError("the quick load did not come back into the game");
        break;
      }
      malloc_trim(0);
      const int i = cycle == 1 ? 0 : 1;
      heap[i] = HeapMiB(), resident[i] = ResidentMiB(), objects[i] = fake ? fake->liveObjects() : 0;
      if (verbose)
        std::fprintf(stderr, "cycle %d: heap %.3f MiB, resident %.3f MiB, device objects %d\n", cycle,
                     HeapMiB(), ResidentMiB(), objects[i]);
    }
  }
  const double perCycle = 1024.0 / (cycles - 1);
  state.counters["heap_first_MiB"] = heap[0];
  state.counters["heap_last_MiB"] = heap[1];
  state.counters["heap_KiB_per_cycle"] = (heap[1] - heap[0]) * perCycle;
  state.counters["rss_first_MiB"] = resident[0];
  state.counters["rss_last_MiB"] = resident[1];
  state.counters["rss_KiB_per_cycle"] = (resident[1] - resident[0]) * perCycle;
  if (fake) state.counters["device_objects_growth"] = objects[1] - objects[0];
  if (theGrid) UnloadMission(true);
  SetClockOverride(-1.0f, -1.0f);
  theGameState = GS_MainMenu;
  theCurrentScenario() = nullptr;
  ReleaseGameData();
  theFileLibrary().UnmountAll();
  if (buffer >= 0) crFreeVertexBuffer(buffer);
  crShutdown();
  d3d7::SetSystem(nullptr);
  std::error_code ec;
  std::filesystem::remove_all(dir, ec);
}

void BM_QuickSaveAndLoadCyclesGl(benchmark::State& state) {
  d3d7::GlInfo info;
  if (!d3d7::QueryGlInfo(d3d7::GlMode::Headless, &info)) {
    state.SkipWithError("no headless OpenGL");
    return;
  }
  Run(state, d3d7::GlSystem(d3d7::GlMode::Headless), nullptr);
}

void BM_QuickSaveAndLoadCyclesRecording(benchmark::State& state) {
  d3d7::RecordingSystem fake;
  Run(state, &fake, &fake);
}

}  // namespace

BENCHMARK(BM_QuickSaveAndLoadCyclesGl)->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(BM_QuickSaveAndLoadCyclesRecording)->Iterations(1)->Unit(benchmark::kSecond);
