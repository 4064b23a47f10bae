// The start-up data preparation on the whole demo archive: scenarios, weapons, every template
// directory, the unit, building and technology templates, the voice lists and the animation
// preload, on the recording device. Start-up as a whole has a one-second goal. Needs the demo
// archive: `make build` first (KORV_RUN_DIR, else build/run).
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "bench/BenchRunDir.h"
#include "BenchCrSession.h"
#include "scenario/MissionServices.h"
#include "scenario/UnitTemplate.h"
#include "services/FileLibrary.h"

namespace {

using benchsupport::RunDir;

void BM_PrepareDemoData(benchmark::State& state) {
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
  int templates = 0;
  for (auto _ : state) {
    Prepare();
    state.PauseTiming();
    templates = 0;
    for (UnitTemplate* head : theTemplateLists().heads)
      for (UnitTemplate* t = head; t; t = t->next) ++templates;
    ReleaseGameData();
    state.ResumeTiming();
  }
  if (templates == 0) state.SkipWithError("no template registered");
  state.counters["templates"] = templates;
  theFileLibrary().UnmountAll();
  pfs::SetProgramDir(session.dir);  // the session removes its own directory
}
BENCHMARK(BM_PrepareDemoData)->Unit(benchmark::kMillisecond);

}  // namespace
