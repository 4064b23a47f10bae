// The tactical AI's fighting-place search on the demo isle: one RTFindRangeMap call, the four
// place ratings the AI spends on a unit per frame, for a tank with a target and for a unit that
// never attacks (rated by its cell).
#include <benchmark/benchmark.h>

#include <memory>

#include "BenchDemoGrid.h"
#include "ai/TAIUnitList.h"
#include "core/ObjectFactory.h"
#include "core/PlayerTable.h"
#include "scenario/UnitTemplate.h"
#include "units/UnitRealTime.h"
#include "units/VehicleUnit.h"

namespace {

struct Vehicle {
  UnitTemplate type;
  VehicleUnit unit;
  Vehicle(int player, int x, int y) {
    type.kind = 1;
    type.type_id = 26;
    type.name = "bench_tank";
    type.move_type = MOVE_CHAIN;
    type.footprint.length = 12;
    type.footprint.width = 6;
    unit.tmpl = &type;
    unit.props.owner = player;
    unit.props.health = unit.props.health_max = 100;
    unit.SetPosition(x, y, 0, false, false);
    unit.BindSharedWorkBuffers();
    unit.props.ap_per_move = 1;
    unit.props.ap = unit.props.ap_per_turn = 200;
    unit.props.energy_per_move = 2;
    unit.props.energy = 500;
  }
};

void PlaceSearch(benchmark::State& state, bool attacks) {
  Grid* grid = benchdata::DemoGrid("AiPlaceSearchBench");
  if (!grid) return state.SkipWithError("no demo archive");
  theGrid = grid;
  thePlayerTable().Create();
  const int x = kDemoIsleX * 512 - 65536 + 400, y = kDemoIsleY * 512 - 65536 + 400;
  Vehicle tank(1, x, y), enemy(0, x + 60, y + 30);
  if (attacks) {
    tank.unit.props.ap_per_attack = 20;
    tank.unit.props.energy_per_attack = 10;
  }
  tank.unit.ComputeMoveRange();
  TAIUnitList enemies(TAIUnitList::kWithValues), allies;
  enemies.Add(&enemy.unit);
  tank.unit.RTFightDefendRun(&allies, &enemies);
  // The target stands in for the choice the tank's weapons would make.
  if (attacks && tank.unit.targets->Count() == 0) tank.unit.targets->AddWithValue(&enemy.unit, 1);
  for (auto _ : state) {
    if (tank.unit.RTFindRangeMap(&enemies, &allies) != kRtSearchPlaces) {
      state.PauseTiming();
      tank.unit.props.rt_state = std::make_unique<PlaceSearchState>();
      state.ResumeTiming();
    }
  }
  tank.unit.props.rt_state.reset();
  state.SetItemsProcessed(state.iterations());
}

void BM_FindRangeMapWithTarget(benchmark::State& state) { PlaceSearch(state, true); }
BENCHMARK(BM_FindRangeMapWithTarget);
void BM_FindRangeMapByCell(benchmark::State& state) { PlaceSearch(state, false); }
BENCHMARK(BM_FindRangeMapByCell);

}  // namespace
