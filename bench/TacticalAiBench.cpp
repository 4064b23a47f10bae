// The tactical AI's bookkeeping: the isle survey of the AI duel's three isles (started once, on the
// recording device; player 0's AI with its headquarters registered), TAIUnitList's AddUnique
// and Contains over 500 entries beside a sort of 500 values, and the turn cycle on the duel with
// 200 more units per player: a mission start beside a turn start, and CompareGroups of two
// 20-unit groups. Needs the demo archive: `make build`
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
#include "scenario/UnitCreation.h"
#include "scenario/UnitTemplate.h"
#include "services/FileLibrary.h"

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

// 200 tanks per player in rows of 20, 24 world units apart, beside each economy headquarters; made
// once.
bool CrowdedDuel() {
  static const bool crowded = [] {
    if (!TheDuel().ok) return false;
    const int origins[2][2] = {{600, 300}, {2380, 380}};
    for (int p : {0, 1})
      for (int i = 0; i < 200; ++i) {
        Entity* e = CreateUnit("demo_tank", p, kNoEntityId);
        if (!e) return false;
        e->SetPosition(origins[p][0] + (i % 20) * 24, origins[p][1] + (i / 20) * 24, 60, true, true);
        e->RecalcAttributes();
        e->props.health = e->props.health_max;
      }
    return true;
  }();
  return crowded;
}

void BM_StartMissionOfTheCrowdedDuel(benchmark::State& state) {
  if (!CrowdedDuel()) return state.SkipWithError("the duel did not start: run `make build` first");
  AIT& ai = *thePlayerTable().records[0].tactical_ai;
  ai.SetPlayer(0);
  int groups = 0;
  for (auto _ : state) {
    ai.StartMission();
    groups = 0;
    for (const TAIGroupList& l : ai.ownGroups) groups += l.Count();
  }
  state.counters["own_groups"] = groups;
}
BENCHMARK(BM_StartMissionOfTheCrowdedDuel)->Unit(benchmark::kMillisecond);

void BM_StartTurnOfTheCrowdedDuel(benchmark::State& state) {
  if (!CrowdedDuel()) return state.SkipWithError("the duel did not start: run `make build` first");
  AIT& ai = *thePlayerTable().records[0].tactical_ai;
  ai.SetPlayer(0);
  ai.StartMission();
  for (auto _ : state) ai.StartTurn();
  ai.state = 0;
}
BENCHMARK(BM_StartTurnOfTheCrowdedDuel)->Unit(benchmark::kMillisecond);

void BM_CompareGroups20Against20(benchmark::State& state) {
  if (!CrowdedDuel()) return state.SkipWithError("the duel did not start: run `make build` first");
  TAIGroup own(0, nullptr, nullptr), enemy;
  for (int p : {0, 1}) {
    int n = 0;
    for (Entity* e = thePlayerTable().records[p].first_entity; e && n < 20; e = e->next)
      if (e->tmpl && e->tmpl->name == "demo_tank") {
        (p == 0 ? own : enemy).units->Add(e);
        ++n;
      }
  }
  float compare = 0.0f;
  for (auto _ : state) {
    compare = AIT::CompareGroups(&own, &enemy);
    benchmark::DoNotOptimize(compare);
  }
  state.counters["compare"] = compare;
}
BENCHMARK(BM_CompareGroups20Against20)->Unit(benchmark::kMicrosecond);

}  // namespace
