// Loading and unloading the demo mission m1 after the start-up data preparation, on the recording
// device. Needs the demo archive: `make build` first (KORV_RUN_DIR, else build/run).
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "BenchCrSession.h"
#include "core/PlayerTable.h"
#include "objects/Entity.h"
#include "scenario/MissionServices.h"
#include "scenario/ScenarioList.h"
#include "services/FileLibrary.h"

namespace {

std::string RunDir() {
  const char* env = std::getenv("KORV_RUN_DIR");
  return std::filesystem::absolute(env && *env ? env : "build/run").string();
}

void BM_LoadAndUnloadM1(benchmark::State& state) {
  const std::string run = RunDir();
  BenchCrSession session;
  if (!session.ok) {
    state.SkipWithError("no recording device");
    return;
  }
  pfs::SetProgramDir(run);
  if (theFileLibrary().Mount("data\\system.fs", 0) != 1) {
    state.SkipWithError("the demo archive is missing: run `make build` first");
    return;
  }
  Prepare();
  for (ScenarioInfo& s : theScenarioList())
    if (s.name == "demo") theCurrentScenario() = &s;
  int entities = 0;
  for (auto _ : state) {
    LoadMission("m1", nullptr);
    state.PauseTiming();
    entities = 0;
    PlayerTable& players = thePlayerTable();
    for (int p = 0; p < players.count; ++p)
      for (Entity* e = players.records[p].first_entity; e; e = e->next) ++entities;
    state.ResumeTiming();
    UnloadMission(true);
  }
  state.counters["entities"] = entities;
  theCurrentScenario() = nullptr;
  ReleaseGameData();
  theFileLibrary().UnmountAll();
  pfs::SetProgramDir(session.dir);
}
BENCHMARK(BM_LoadAndUnloadM1)->Unit(benchmark::kMillisecond);

}  // namespace
