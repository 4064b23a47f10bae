// Height queries and segment tests per second on the demo isle of the demo archive (run
// `make build` first: the archive is build/run/data/system.fs beside this program's folder).
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdio>
#include <memory>
#include <string>

#include "core/PlayerTable.h"
#include "platform/fs/Fs.h"
#include "services/FileLibrary.h"
#include "terrain/Grid.h"
#include "tools/mkdemo/IsleGen.h"

namespace {

Grid* DemoGrid() {
  static std::unique_ptr<Grid> grid;
  static bool tried = false;
  if (tried) return grid.get();
  tried = true;
  char exe[4096];
  ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
  if (n <= 0) return nullptr;
  exe[n] = 0;
  std::string dir(exe);
  dir = dir.substr(0, dir.rfind('/'));  // build/bench
  pfs::SetProgramDir(dir + "/../run");
  if (theFileLibrary().Mount("data\\system.fs", 0) != 1) {
    std::fprintf(stderr, "GridQueryBench: no demo archive in %s/../run (run `make build`)\n", dir.c_str());
    return nullptr;
  }
  thePlayerTable().records[0].isle_directory = kDemoIsleDir;
  grid = std::make_unique<Grid>("data\\maps\\demo", "data\\maps\\demo", "default");
  return grid.get();
}

// Points spread over the isle, from a fixed seed.
struct Points {
  float x[1024], z[1024];
  Points() {
    uint32_t s = 12345;
    float x0 = static_cast<float>(kDemoIsleX * 512 - 65536), z0 = static_cast<float>(kDemoIsleY * 512 - 65536);
    for (int i = 0; i < 1024; ++i) {
      s = s * 1103515245u + 12345u;
      x[i] = x0 + static_cast<float>((s >> 8) % (kDemoIsleW * 512));
      s = s * 1103515245u + 12345u;
      z[i] = z0 + static_cast<float>((s >> 8) % (kDemoIsleH * 512));
    }
  }
};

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
