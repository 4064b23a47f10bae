// Height queries and segment tests per second on the demo isle of the demo archive (run
// `make build` first: the archive is build/run/data/system.fs beside this program's folder).
#include <benchmark/benchmark.h>

#include "BenchDemoGrid.h"
#include "terrain/Grid.h"

namespace {

Grid* DemoGrid() { return benchdata::DemoGrid("GridQueryBench"); }
using Points = benchdata::IslePoints;

void BM_GroundHeight(benchmark::State& state) {
  Grid* g = DemoGrid();
  if (!g) return state.SkipWithError("no demo isle");
  Points p;
  int i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(g->ground_height_at(p.x[i], p.z[i]));
    i = (i + 1) & 1023;
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_GroundHeight);

void BM_HeightAt(benchmark::State& state) {
  Grid* g = DemoGrid();
  if (!g) return state.SkipWithError("no demo isle");
  Points p;
  int i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(g->height_at(p.x[i], p.z[i]));
    i = (i + 1) & 1023;
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_HeightAt);

// Sight lines 20 world units above the ground between random points of the isle.
void BM_IntersectSegment(benchmark::State& state) {
  Grid* g = DemoGrid();
  if (!g) return state.SkipWithError("no demo isle");
  Points p;
  int i = 0, hits = 0;
  for (auto _ : state) {
    int j = (i + 511) & 1023;
    Vec3 a = {p.x[i], g->height_at(p.x[i], p.z[i]) + 20.0f, p.z[i]};
    Vec3 b = {p.x[j], g->height_at(p.x[j], p.z[j]) + 20.0f, p.z[j]};
    Vec3 hit;
    hits += g->intersect_segment(&a, &b, &hit, 1.0f, nullptr);
    i = (i + 1) & 1023;
  }
  state.SetItemsProcessed(state.iterations());
  state.counters["hit_share"] = benchmark::Counter(static_cast<double>(hits) / static_cast<double>(state.iterations()));
}
BENCHMARK(BM_IntersectSegment);

void BM_SegmentBlocked(benchmark::State& state) {
  Grid* g = DemoGrid();
  if (!g) return state.SkipWithError("no demo isle");
  Points p;
  int i = 0;
  for (auto _ : state) {
    int j = (i + 511) & 1023;
    Vec3 a = {p.x[i], 120.0f, p.z[i]}, b = {p.x[j], 60.0f, p.z[j]};
    benchmark::DoNotOptimize(g->segment_blocked(&a, &b));
    i = (i + 1) & 1023;
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_SegmentBlocked);

}  // namespace
