// The long searches of the group orders and the tactical AI on the demo isle: a wheeled route
// around the swamp across the isle, and a ship's route around the isle through its sea.
#include <benchmark/benchmark.h>

#include "BenchDemoGrid.h"
#include "terrain/Grid.h"
#include "units/PathSearch.h"

namespace {

constexpr int kIsleGX = kDemoIsleX * 64, kIsleGY = kDemoIsleY * 64;

void Run(benchmark::State& state, int x0, int y0, int x1, int y1, int moveType) {
  Grid* grid = benchdata::DemoGrid("bench_PathSearch");
  if (!grid) {
    state.SkipWithError("no demo archive");
    return;
  }
  theGrid = grid;
  PathSearch& search = thePathSearch();
  int points = 0;
  for (auto _ : state) {
    auto route = moveType == 6 ? search.FindWaterPath(x0, y0, x1, y1) : search.FindLandPath(x0, y0, x1, y1, moveType);
    if (!route) {
      state.SkipWithError("no route");
      break;
    }
    points = route->count;
    benchmark::DoNotOptimize(route->points.get());
  }
  theGrid = nullptr;
  state.counters["route_points"] = points;
  state.SetItemsProcessed(state.iterations());
}

void BM_FindLandPathAcrossTheIsle(benchmark::State& state) {
  Run(state, kIsleGX + 40, kIsleGY + 100, kIsleGX + 132, kIsleGY + 98, 2);
}
BENCHMARK(BM_FindLandPathAcrossTheIsle)->Unit(benchmark::kMillisecond);

void BM_FindWaterPathAroundTheIsle(benchmark::State& state) {
  Run(state, kIsleGX - 20, kIsleGY + 112, kIsleGX + 200, kIsleGY - 16, 6);
}
BENCHMARK(BM_FindWaterPathAroundTheIsle)->Unit(benchmark::kMillisecond);

}  // namespace
