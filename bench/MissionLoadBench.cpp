// Loading and unloading the demo mission m1 after the start-up data preparation, on the recording
// device, with every object class the game registers at start-up. Needs the demo archive:
// `make build` first (KORV_RUN_DIR, else build/run). The program directory stays the session's
// temporary one, so that what a load writes (logs, player logos) stays out of the run directory.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "bench/BenchRunDir.h"
#include "BenchCrSession.h"
#include "BenchDemoMission.h"
#include "buildings/BHQEconomyMode.h"
#include "buildings/BuildingClasses.h"
#include "core/PlayerTable.h"
#include "objects/Entity.h"
#include "objects/ObjectClasses.h"
#include "scenario/MissionServices.h"
#include "scenario/ScenarioList.h"
#include "services/FileLibrary.h"
#include "units/UnitClasses.h"

namespace {

using benchsupport::RunDir;

void BM_LoadAndUnloadM1(benchmark::State& state) {
  const std::string run = RunDir();
  BenchCrSession session;
  if (!session.ok) {
    state.SkipWithError("no recording device");
    return;
  }
  const std::string archive = run + "/data/system.fs";
  if (theFileLibrary().MountHostFile(archive.c_str(), 0) != 1) {
    state.SkipWithError("the demo archive is missing: run `make build` first");
    return;
  }
  PrepareDemoScenario();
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
  if (entities == 0) state.SkipWithError("m1 loaded no entity: the scenario or its player files were not found");
  theCurrentScenario() = nullptr;
  ReleaseGameData();
  theFileLibrary().UnmountAll();
}
BENCHMARK(BM_LoadAndUnloadM1)->Unit(benchmark::kMillisecond);

}  // namespace
