// The tactical AI's bookkeeping: the isle survey of the AI duel's three isles (started once, on the
// recording device; player 0's AI with its headquarters registered), and TAIUnitList's AddUnique
// and Contains over 500 entries beside a sort of 500 values. Needs the demo archive: `make build`
// first (KORV_RUN_DIR, else build/run).
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "BenchDemoDuel.h"
#include "ai/AIT.h"
#include "ai/TAIUnitList.h"
#include "core/PlayerTable.h"
#include "objects/Entity.h"
#include "objects/Headings.h"

namespace {

void BM_SurveyOfTheDuelsIsles(benchmark::State& state) {
  if (!TheDuel().ok) return state.SkipWithError("the duel did not start: run `make build` first");
  AIT& ai = *thePlayerTable().records[0].tactical_ai;
  ai.SetPlayer(0);
  int isles = 0;
  for (auto _ : state) {
    ai.Reset();
    ai.ScanIsleClusters();
    for (Entity* e = thePlayerTable().records[0].first_entity; e; e = e->next) {
      const int isle = GetEntityIsle(e);
      if (e->IsBuilding() && isle >= 0 && isle < AIT::kIsles) ai.ownBuildings[isle].AddBuilding(e, nullptr);
    }
    ai.ClassifyIsleClusters();
    isles = 0;
    for (int i = 0; i < AIT::kIsles; ++i) isles += ai.IsleExists(i);
  }
  state.counters["isles"] = isles;
  ai.Reset();
}
BENCHMARK(BM_SurveyOfTheDuelsIsles)->Unit(benchmark::kMillisecond);

// 500 entities registered nowhere: the list compares ids only.
std::vector<std::unique_ptr<Entity>>& Entities() {
  static std::vector<std::unique_ptr<Entity>> list = [] {
    std::vector<std::unique_ptr<Entity>> v;
    for (uint32_t i = 0; i < 500; ++i) {
      v.push_back(std::make_unique<Entity>());
      v.back()->props.id = 0x10000000u | (i + 1);
    }
    return v;
  }();
  return list;
}

void BM_UnitListAddUniqueAndContains500(benchmark::State& state) {
  auto& entities = Entities();
  int found = 0;
  for (auto _ : state) {
    TAIUnitList list;
    for (auto& e : entities) list.AddUnique(e.get());
    found = 0;
    for (auto& e : entities) found += list.Contains(e.get());
    benchmark::DoNotOptimize(found);
  }
  state.counters["found"] = found;
  state.SetItemsProcessed(state.iterations() * 1000);
}
BENCHMARK(BM_UnitListAddUniqueAndContains500)->Unit(benchmark::kMicrosecond);

void BM_UnitListSort500(benchmark::State& state) {
  auto& entities = Entities();
  for (auto _ : state) {
    state.PauseTiming();
    TAIUnitList list(TAIUnitList::kWithValues);
    uint32_t v = 12345;
    for (auto& e : entities) {
      v = v * 1103515245u + 12345u;
      list.AddWithValue(e.get(), static_cast<int32_t>(v >> 8));
    }
    state.ResumeTiming();
    list.SortByValueDescending();
    benchmark::DoNotOptimize(list.IdAt(0));
  }
  state.SetItemsProcessed(state.iterations() * 500);
}
BENCHMARK(BM_UnitListSort500)->Unit(benchmark::kMicrosecond);

}  // namespace
