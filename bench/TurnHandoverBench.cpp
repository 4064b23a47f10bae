// The frame that hands the turn over from the local alliance, which takes the turn's autosave into
// save\autosave1, beside a normal frame of the same run: the demo mission m1 through the frame
// driver on the recording device (the calls are recorded, never drawn, so the figures are the
// game's own). Reported, as medians over the turn changes:
// - normal_ms, handover_ms and their ratio (the goal: at most three normal frames);
// - handover_written_ms: the handover frame that also waits for the autosave's disk writes, as the
//   frame did when it wrote the save itself;
// - the game thread's CPU in a normal and in the handover frame, and save_cpu_ms / save_wall_ms:
//   one whole autosave (formed and written) on the game thread.
// Needs the demo archive: `make build` first (KORV_RUN_DIR, else build/run).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <vector>

#include "BenchDemoMission.h"
#include "bench/BenchDeviceSession.h"
#include "core/GameState.h"
#include "core/PlayerTable.h"
#include "core/RunFrame.h"
#include "core/TurnChange.h"
#include "net/GameServer.h"
#include "platform/d3d7/RecordingSystem.h"
#include "platform/fs/Fs.h"
#include "scenario/GameStateStruct.h"
#include "scenario/SaveGame.h"
#include "terrain/Grid.h"

namespace {

constexpr float kFrameStep = 0.05f;
constexpr int kTurnChanges = 9, kNormalFrames = 30;

double WallMs() {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

double ThreadCpuMs() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

double Median(std::vector<double> v) {
  if (v.empty()) return 0.0;
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

struct Sample {
  std::vector<double> wall, cpu;
};

void BM_TurnHandoverFrame(benchmark::State& state) {
  d3d7::RecordingSystem fake;
  benchsupport::DeviceSession session(&fake, 640, 480);
  float time = 0.0f;
  auto frame = [&] {
    time += kFrameStep;
    SetClockOverride(time, time);
    RunFrame();
    fake.ClearCalls();
  };
  bool ok = false;
  if (!session.ok) {
    state.SkipWithError(session.why);
  } else {
    for (const char* d : {"save", "save\\work", "save\\autosave1"}) pfs::MakeDir(d);
    ok = PrepareDemoScenario("m1") && theGameState == GS_InGame;
    if (!ok) state.SkipWithError("m1 did not start");
  }
  PlayerTable& players = thePlayerTable();
  const PlayerRecord* local = ok ? players.get(players.local_player) : nullptr;
  Sample normal, handover, written;
  double saveCpu = 0.0, saveWall = 0.0;
  for (auto _ : state) {
    if (!ok || !local) break;
    // Past the first frame (its autosave and the briefing's start).
    for (int i = 0; i < 20; ++i) frame();
    WaitForSaveWriter();
    for (int round = 0; round < kTurnChanges && theGameState == GS_InGame; ++round) {
      for (int i = 0; i < kNormalFrames / kTurnChanges + 1; ++i) {
        const double w = WallMs(), c = ThreadCpuMs();
        frame();
        normal.wall.push_back(WallMs() - w);
        normal.cpu.push_back(ThreadCpuMs() - c);
      }
      // The turn comes back to the local alliance first (no autosave on that change).
      if (theGameStateStruct().TurnAlliance() != local->alliance) {
        theGameServer().EndTurn(1, -1);
        frame();
      }
      WaitForSaveWriter();
      const double w = WallMs(), c = ThreadCpuMs();
      theGameServer().EndTurn(1, -1);
      frame();
      const double frameWall = WallMs() - w, frameCpu = ThreadCpuMs() - c;
      handover.wall.push_back(frameWall);
      handover.cpu.push_back(frameCpu);
      WaitForSaveWriter();
      written.wall.push_back(WallMs() - w);
    }
    const double w = WallMs(), c = ThreadCpuMs();
    if (SaveGame("save\\autosave1", false, false) != 0) state.SkipWithError("the autosave failed");
    saveWall = WallMs() - w, saveCpu = ThreadCpuMs() - c;
  }
  const double n = Median(normal.wall), h = Median(handover.wall);
  state.counters["normal_ms"] = n;
  state.counters["handover_ms"] = h;
  state.counters["handover_per_normal"] = n > 0.0 ? h / n : 0.0;
  state.counters["handover_written_ms"] = Median(written.wall);
  state.counters["normal_cpu_ms"] = Median(normal.cpu);
  state.counters["handover_cpu_ms"] = Median(handover.cpu);
  state.counters["save_wall_ms"] = saveWall;
  state.counters["save_cpu_ms"] = saveCpu;
  state.counters["turn_changes"] = static_cast<double>(handover.wall.size());
  WaitForSaveWriter();
  if (theGrid) UnloadMission(true);
  SetClockOverride(-1.0f, -1.0f);
  theGameState = GS_MainMenu;
  theCurrentScenario() = nullptr;
  ReleaseGameData();
}
BENCHMARK(BM_TurnHandoverFrame)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
