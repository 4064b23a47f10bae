// The pipe vertices of 2,000 tube centres as one frame builds them: twelve vertices and twelve
// triangles per segment, the lit colours from the cache (cached) or recomputed after a lighting
// change (relit), over the demo isle's ground when the demo archive is there.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "BenchDemoGrid.h"
#include "buildings/BTubeCenter.h"
#include "render/CrVertexBuffer.h"
#include "render/MapEnvironment.h"

namespace {

constexpr uint32_t kWords[] = {0x11, 0x44, 0x88, 0x22, 0x41, 0x1001, 0x51, 0x0140, 0x55, 0x14};

struct Pipes {
  std::vector<std::unique_ptr<BTubeCenter>> tubes;
  std::vector<StdVertex> vertices = std::vector<StdVertex>(8 * BTubeCenter::kVerticesPerSegment);
  std::vector<uint16_t> indices = std::vector<uint16_t>(8 * BTubeCenter::kIndicesPerSegment);
  explicit Pipes(int count) {
    benchdata::DemoGrid("TubeCenterBench");
    MapEnvironment& env = theMapEnvironment();
    env.set_defaults();
    env.times_to_seconds();
    env.update_daytime(3000.0f);
    for (int i = 0; i < count; ++i) {
      auto t = std::make_unique<BTubeCenter>();
      t->props.x = (i % 50) * 16 - 400;
      t->props.y = (i / 50) * 16 - 320;
      t->SetConnections(kWords[i % (sizeof kWords / sizeof kWords[0])]);
      tubes.push_back(std::move(t));
    }
  }
  int Frame() {
    int written = 0;
    for (auto& t : tubes) written += t->BuildPipe(vertices.data(), indices.data());
    return written;
  }
};

void BM_PipeVerticesCached(benchmark::State& state) {
  Pipes pipes(int(state.range(0)));
  pipes.Frame();
  int64_t vertices = 0;
  for (auto _ : state) {
    vertices += pipes.Frame();
    benchmark::DoNotOptimize(pipes.vertices.data());
  }
  state.SetItemsProcessed(vertices);
}
BENCHMARK(BM_PipeVerticesCached)->Arg(2000);

void BM_PipeVerticesRelit(benchmark::State& state) {
  Pipes pipes(int(state.range(0)));
  int64_t vertices = 0;
  for (auto _ : state) {
    for (auto& t : pipes.tubes) t->OnIdleTimerB();
    vertices += pipes.Frame();
    benchmark::DoNotOptimize(pipes.vertices.data());
  }
  state.SetItemsProcessed(vertices);
}
BENCHMARK(BM_PipeVerticesRelit)->Arg(2000);

}  // namespace
