// Registering and reading every template of the demo archive: the directory walk, each def file
// and each footprint map, without the animations. Start-up does this for the units, buildings and
// technologies inside a one-second goal for the whole start-up; "per_template" is the share of one
// template. Needs the demo archive: `make build` first (KORV_RUN_DIR, else build/run).
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "bench/BenchRunDir.h"
#include "platform/fs/Fs.h"
#include "scenario/UnitTemplate.h"
#include "services/FileLibrary.h"

namespace {

using benchsupport::RunDir;

int RegisterAndLoadAll() {
  LoadObjectDefinition("data\\buildings", TEMPLATE_BUILDING, true);
  LoadObjectDefinition("data\\units", TEMPLATE_UNIT, true);
  LoadObjectDefinition("data\\technologies", TEMPLATE_TECHNOLOGY, true);
  LoadObjectDefinition("data\\objects", TEMPLATE_OBJECT, true);
  LoadObjectDefinition("data\\editor\\helpers", TEMPLATE_HELPER, true);
  int count = 0;
  for (int kind = 0; kind < TemplateLists::kLists; ++kind) {
    LoadTemplateList(kind);
    for (UnitTemplate* t = theTemplateLists().heads[kind]; t; t = t->next) count += t->load_state == TEMPLATE_KEYWORDS_READ;
  }
  return count;
}

void BM_LoadDemoTemplates(benchmark::State& state) {
  pfs::SetProgramDir(RunDir());
  if (theFileLibrary().Mount("data\\system.fs", 0) != 1) {
    state.SkipWithError("the demo archive is missing: run `make build` first");
    return;
  }
  int count = 0;
  for (auto _ : state) {
    count = RegisterAndLoadAll();
    state.PauseTiming();
    for (int kind = 0; kind < TemplateLists::kLists; ++kind) theTemplateLists().Delete(kind, false);
    state.ResumeTiming();
  }
  if (count == 0) state.SkipWithError("no template loaded");
  state.counters["templates"] = count;
  state.counters["per_template"] =
      benchmark::Counter(count, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
  theFileLibrary().UnmountAll();
}
BENCHMARK(BM_LoadDemoTemplates)->Unit(benchmark::kMillisecond);

}  // namespace
