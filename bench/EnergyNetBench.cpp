// A full energy-net rebuild (Clear + ScanForBuildings), which runs on every change of a player's
// buildings: one headquarters and its energy buildings on a 150-unit lattice, with beams.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "buildings/BuildingBase.h"
#include "buildings/EnergyNet.h"
#include "core/PlayerTable.h"
#include "scenario/UnitTemplate.h"
#include "terrain/Grid.h"

namespace {

// Sets up the grid and a chain of buildings once, then times only emptying the net and scanning
// again from the head of the chain. The buildings are linked through next in creation order, so
// the scan can reach all of them from the first.
void BM_EnergyNetRebuild(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  PlayerTable& players = thePlayerTable();
  players.Create();
  auto grid = std::make_unique<Grid>("data\\maps\\m", "data\\maps\\m", "default");
  theGrid = grid.get();
  UnitTemplate hqT, nodeT;
  hqT.kind = nodeT.kind = TEMPLATE_BUILDING;
  hqT.type_id = 62;
  nodeT.type_id = 50;
  hqT.flags = nodeT.flags = kTemplateFlagEnergyNode;
  std::vector<std::unique_ptr<BuildingBase>> buildings;
  const int side = 15;
  for (int i = 0; i < count; ++i) {
    auto b = std::make_unique<BuildingBase>();
    // The headquarters goes in mid-list: with 200 buildings it is index 100, column 10 and row 6
    // of the lattice, at (2500, 1900).
    b->tmpl = i == count / 2 ? &hqT : &nodeT;
    b->state = 4;
    b->props.work_state = 1;
    b->SetPosition(1000 + 150 * (i % side), 1000 + 150 * (i / side), 0, true, false);
    if (!buildings.empty()) buildings.back()->next = b.get();
    buildings.push_back(std::move(b));
  }
  EnergyNet net;
  for (auto _ : state) {
    net.Clear();
    net.ScanForBuildings(buildings.front().get());
    benchmark::DoNotOptimize(net.connected);
  }
  net.Clear();
  // The global only borrows the grid, so it is cleared before the local owner frees it.
  theGrid = nullptr;
}
BENCHMARK(BM_EnergyNetRebuild)->Arg(200)->Unit(benchmark::kMicrosecond);

}  // namespace
