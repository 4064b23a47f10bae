// One step of a group move for a tank of the demo isle: the bound of a group order per frame is
// one range computation and one place search (then the path and the move order).
#include <benchmark/benchmark.h>

#include "BenchDemoGrid.h"
#include "ai/TAIUnitList.h"
#include "core/ObjectFactory.h"
#include "core/PlayerTable.h"
#include "objects/EntityFlags.h"
#include "net/GameServer.h"
#include "scenario/UnitCreation.h"
#include "scenario/UnitTemplate.h"
#include "units/GroupOrder.h"
#include "units/VehicleUnit.h"

namespace {

void BM_GroupOrderFormationStep(benchmark::State& state) {
  Grid* grid = benchdata::DemoGrid("GroupOrderBench");
  if (!grid) return state.SkipWithError("no demo archive");
  theGrid = grid;
  thePlayerTable().Create();
  UnitTemplate type;
  type.kind = 1;
  type.type_id = 26;
  type.move_type = MOVE_CHAIN;
  type.footprint.length = 12;
  type.footprint.width = 6;
  VehicleUnit tank;
  tank.tmpl = &type;
  tank.props.id = MakeEntityId(0, 1);
  AddToPlayerList(&tank, 0);
  theGameServer().RegisterEntityId(tank.props.id, &tank);
  const int x0 = kDemoIsleX * 512 - 65536 + 448, y0 = kDemoIsleY * 512 - 65536 + 512;
  tank.SetPosition(x0, y0, 0, false, false);
  tank.BindSharedWorkBuffers();
  tank.props.ap_per_move = 1;
  tank.props.energy_per_move = 2;
  tank.props.ap_per_turn = 200;

  auto* units = new TAIUnitList(TAIUnitList::kWithValues);
  units->AddWithValue(&tank, 1);
  GroupOrder order(units, 0);
  const int32_t waypoints[3] = {1, WorldToGrid(x0 + 176), WorldToGrid(y0)};
  if (order.SetWaypoints(waypoints, false, -1) == 0) return state.SkipWithError("no route");
  for (auto _ : state) {
    state.PauseTiming();
    tank.SetPosition(x0, y0, 0, false, false);
    tank.props.flags &= ~kEntityFlagUnitIsActive;
    tank.props.keyframes.clear();
    tank.props.ap = 200;
    tank.props.energy = 500;
    order.prepared = 0;
    order.formation_set = 0;
    order.Step();  // the start: sorts the unit and sets the formation target
    state.ResumeTiming();
    benchmark::DoNotOptimize(order.Step());
  }
  thePlayerTable().records[0].first_entity = nullptr;
}
BENCHMARK(BM_GroupOrderFormationStep);

}  // namespace
