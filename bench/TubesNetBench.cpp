// The tubes net: laying a net of about 200 tiles (long stretches split, crossings joined) and the
// nearest-connection search the economic AI asks for each building it plans.
#include <benchmark/benchmark.h>

#include "buildings/TubesNet.h"

namespace {

// A comb: a trunk of 100 tiles and ten teeth of 10 tiles crossing it.
void LayComb(TubesNet& net) {
  net.LaySegment(0, 10, 100, 10, nullptr, nullptr);
  for (int i = 0; i < 10; ++i) net.LaySegment(5 + 10 * i, 5, 5 + 10 * i, 15, nullptr, nullptr);
}

void BM_LayNet200Tiles(benchmark::State& state) {
  for (auto _ : state) {
    TubesNet net(nullptr);
    LayComb(net);
    benchmark::DoNotOptimize(net.main_groups);
  }
}
BENCHMARK(BM_LayNet200Tiles);

void BM_FindNearestConn(benchmark::State& state) {
  TubesNet net(nullptr);
  LayComb(net);
  for (TubeNode* n = net.main_groups->nodes; n; n = n->next) n->connected = 1;
  int x = 0, gx, gy;
  for (auto _ : state) {
    benchmark::DoNotOptimize(net.FindNearestConn(x % 120, (x * 7) % 40, &gx, &gy));
    ++x;
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_FindNearestConn);

}  // namespace
