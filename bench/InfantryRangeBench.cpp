// The infantry's one-state range search on the demo isle.
#include <benchmark/benchmark.h>

#include "BenchDemoGrid.h"
#include "core/ObjectFactory.h"
#include "core/PlayerTable.h"
#include "scenario/UnitTemplate.h"
#include "units/InfantryUnit.h"

namespace {

// The grid and the player table are set up before the soldier, and the soldier gets its template
// before it is placed. Only the search itself lies in the timed loop.
void BM_InfantryComputeMoveRange(benchmark::State& state) {
  Grid* grid = benchdata::DemoGrid("InfantryRangeBench");
  if (!grid) return state.SkipWithError("no demo archive");
  theGrid = grid;
  thePlayerTable().Create();
  UnitTemplate type;
  type.kind = 1;
  type.type_id = 7;
  type.move_type = MOVE_INFANTRY;
  InfantryUnit soldier;
  soldier.tmpl = &type;
  // Cluster 128 starts at world 0, because 128 * 512 = 65536; the soldier stands 400 units into
  // the isle's cluster on both axes.
  soldier.SetPosition(kDemoIsleX * 512 - 65536 + 400, kDemoIsleY * 512 - 65536 + 400, 0, false, false);
  soldier.BindSharedWorkBuffers();
  // The whole budget of 45 cells.
  soldier.props.ap_per_move = 1;
  soldier.props.ap = 200;
  soldier.props.energy_per_move = 2;
  soldier.props.energy = 500;
  for (auto _ : state) soldier.ComputeMoveRange();
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_InfantryComputeMoveRange);

}  // namespace
