// The ground vehicles' planning on the demo isle: the whole range search, one slice of the
// tactical AI's search, and a path to the farthest cell reached.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>

#include "BenchDemoGrid.h"
#include "core/ObjectFactory.h"
#include "core/PlayerTable.h"
#include "scenario/UnitTemplate.h"
#include "units/RangeMap.h"
#include "units/UnitPath.h"
#include "units/VehicleUnit.h"

namespace {

// Times three parts of a vehicle's planning: the whole range search, one slice of the stepwise
// search, and a path out of a finished range map. Each benchmark sets theGrid first, then builds
// the vehicle on the isle and calls its search methods; without the demo archive it skips with an
// error.
struct Tank {
  UnitTemplate type;
  VehicleUnit unit;
  explicit Tank() {
    thePlayerTable().Create();
    type.kind = 1;
    type.type_id = 26;
    type.move_type = MOVE_CHAIN;
    type.footprint.length = 12;
    type.footprint.width = 6;
    unit.tmpl = &type;
    unit.SetPosition(kDemoIsleX * 512 - 65536 + 400, kDemoIsleY * 512 - 65536 + 400, 0, false, false);
    unit.BindSharedWorkBuffers();
    unit.props.ap_per_move = 1;
    unit.props.ap = 200;
    unit.props.energy_per_move = 2;
    unit.props.energy = 500;
  }
};

void BM_VehicleComputeMoveRange(benchmark::State& state) {
  Grid* grid = benchdata::DemoGrid("VehicleRangeBench");
  if (!grid) return state.SkipWithError("no demo archive");
  theGrid = grid;
  Tank tank;
  for (auto _ : state) tank.unit.ComputeMoveRange();
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_VehicleComputeMoveRange);

void BM_VehicleRangeSlice(benchmark::State& state) {
  Grid* grid = benchdata::DemoGrid("VehicleRangeBench");
  if (!grid) return state.SkipWithError("no demo archive");
  theGrid = grid;
  Tank tank;
  for (auto _ : state) {
    // The timed slice continues the search these calls set up, so they run again, in this order
    // and untimed, before every slice.
    state.PauseTiming();
    tank.unit.RTFindRangeStart();
    tank.unit.RTFindRangeFillStart();
    tank.unit.RTFindRangeFillTerrain();
    tank.unit.RTFindRangeFillTerrain();
    tank.unit.RTFindRangeFillUnits();
    tank.unit.RTFindRangeRun1();
    state.ResumeTiming();
    benchmark::DoNotOptimize(tank.unit.RTFindRangeRun2());  // 400 passes
  }
  tank.unit.props.range_search.reset();
}
BENCHMARK(BM_VehicleRangeSlice);

void BM_VehicleMakePathFarthest(benchmark::State& state) {
  Grid* grid = benchdata::DemoGrid("VehicleRangeBench");
  if (!grid) return state.SkipWithError("no demo archive");
  theGrid = grid;
  Tank tank;
  tank.unit.ComputeMoveRange();
  // Starting at -1 lets even the centre cell, at distance 0, be taken. Distance adds both axes, so
  // 10 across and 4 down make 14; the first of equally far cells wins.
  int best = -1, bx = 0, by = 0, bk = 0;
  for (int x = 0; x < kRangeMapSide; ++x)
    for (int y = 0; y < kRangeMapSide; ++y)
      for (int k = 0; k < 8; ++k)
        if (tank.unit.range_map[x * kRangeMapSide + y].ap[k] &&
            std::abs(x - kRangeMapCentre) + std::abs(y - kRangeMapCentre) > best) {
          best = std::abs(x - kRangeMapCentre) + std::abs(y - kRangeMapCentre);
          bx = x, by = y, bk = k;
        }
  // A cell is 3 units wide and the map is centred on the vehicle: 10 cells past the centre is 30
  // units away.
  const int wx = tank.unit.props.x + (bx - kRangeMapCentre) * 3, wy = tank.unit.props.y + (by - kRangeMapCentre) * 3;
  for (auto _ : state) {
    // Reverses the direction index: 0 stays 0, 1 becomes 7, 6 becomes 2. The path is owned here,
    // so its deletion is timed too.
    std::unique_ptr<UnitPath> path(tank.unit.MakePath(wx, wy, (8 - bk) & 7));
    if (!path) return state.SkipWithError("no path to the farthest cell");
    benchmark::DoNotOptimize(path.get());
  }
}
BENCHMARK(BM_VehicleMakePathFarthest);

}  // namespace
