// Saving the demo mission m1 into a slot (every owner's files into save\work, the checked copy and
// the slot swap), and loading it back (LoadGame's copy into save\work, then LoadMission from
// there), on the recording device. Needs the demo archive: `make build` first (KORV_RUN_DIR, else
// build/run).
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "BenchCrSession.h"
#include "BenchDemoMission.h"
#include "scenario/SaveGame.h"
#include "services/FileLibrary.h"
#include "terrain/Grid.h"

namespace {

// m1 loaded on the recording device; false (with the reason given to the state) when it cannot be.
bool LoadM1(benchmark::State& state) {
  const char* env = std::getenv("KORV_RUN_DIR");
  const std::string archive = std::filesystem::absolute(env && *env ? env : "build/run").string() + "/data/system.fs";
  if (theFileLibrary().MountHostFile(archive.c_str(), 0) != 1) {
    state.SkipWithError("the demo archive is missing: run `make build` first");
    return false;
  }
  PrepareDemoScenario();
  theMissionLoader().scenario = "demo";
  LoadMission("m1", nullptr);
  if (!theGrid) state.SkipWithError("m1 did not load");
  return theGrid != nullptr;
}

void Release() {
  if (theGrid) UnloadMission(true);
  theCurrentScenario() = nullptr;
  ReleaseGameData();
  theFileLibrary().UnmountAll();
}

void BM_SaveGameIntoSlot(benchmark::State& state) {
  BenchCrSession session;
  if (!session.ok || !LoadM1(state)) return;
  for (auto _ : state)
    if (SaveGame("save\\save0001", false, false) != 0) state.SkipWithError("the save failed");
  Release();
}
BENCHMARK(BM_SaveGameIntoSlot)->Unit(benchmark::kMillisecond);

void BM_LoadGameAndMission(benchmark::State& state) {
  BenchCrSession session;
  if (!session.ok || !LoadM1(state)) return;
  if (SaveGame("save\\save0001", false, false) != 0) state.SkipWithError("the save failed");
  UnloadMission(true);
  for (auto _ : state) {
    if (LoadGame("save\\save0001") != 0) {
      state.SkipWithError("the load was refused");
      break;
    }
    theMissionLoader().startRequested = false;
    LoadMission(theMissionLoader().mission.c_str(), "save\\work");
    state.PauseTiming();
    UnloadMission(true);
    state.ResumeTiming();
  }
  Release();
}
BENCHMARK(BM_LoadGameAndMission)->Unit(benchmark::kMillisecond);

}  // namespace
