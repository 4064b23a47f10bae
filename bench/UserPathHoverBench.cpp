// The path tool's hover step of one frame over 50 paths of 20 points on the demo isle, against the
// cursor's ground pick that the frame runs just before it (the same 680-unit ray into the terrain).
#include <benchmark/benchmark.h>

#include <cmath>

#include "BenchDemoGrid.h"
#include "core/RunFrame.h"
#include "gui/UserPath.h"
#include "scenario/UserPaths.h"
#include "screens/UserPathTool.h"

namespace {

constexpr int kPaths = 50, kPointsPerPath = 20;

struct Scene {
  Grid* grid = nullptr;
  Vec3 eye{0, 0, 0}, dir{0, 0, 0};
  bool Make(const char* who) {
    grid = benchdata::DemoGrid(who);
    if (!grid) return false;
    theGrid = grid;
    static const benchdata::IslePoints spread;
    theUserPaths().DeleteAll();
    for (int p = 0; p < kPaths; ++p) {
      auto* path = new UserPath();
      for (int i = 0; i < kPointsPerPath; ++i) {
        auto* point = new UserPathPoint();
        point->x = spread.x[(p * kPointsPerPath + i) % 1024];
        point->z = spread.z[(p * kPointsPerPath + i) % 1024];
        path->points.push_back(point);
      }
      theUserPaths().paths.push_back(path);
    }
    // A ray from above the isle's corner, down into it at 45 degrees; no point and no segment of
    // the paths lies on it, so every frame tests them all.
    const float x0 = static_cast<float>(kDemoIsleX * 512 - 65536), z0 = static_cast<float>(kDemoIsleY * 512 - 65536);
    eye = Vec3{x0 - 300.0f, grid->height_at(x0, z0) + 400.0f, z0 - 300.0f};
    dir = Vec3{0.5f, -0.7071f, 0.5f};
    PickResults& pick = thePickResults();
    pick.rayDir = dir;
    Vec3 end{eye.x + 680.0f * dir.x, eye.y + 680.0f * dir.y, eye.z + 680.0f * dir.z}, hit{0, 0, 0};
    pick.CursorGroundValid = grid->intersect_segment_water(&eye, &end, &hit, 1.0f, nullptr) != 0;
    pick.CursorGround = pick.CursorGroundValid ? hit : Vec3{x0 - 5000.0f, 0.0f, z0 - 5000.0f};
    pick.CursorGroundValid = true;
    theUserPathTool().pathMode = kPathModeIdle;
    return true;
  }
  ~Scene() {
    theUserPaths().DeleteAll();
    theUserPathTool().pathMode = kPathModeOff;
    thePickResults() = PickResults();
  }
};

void BM_UpdateUserPathHover(benchmark::State& state) {
  Scene scene;
  if (!scene.Make("UserPathHoverBench")) {
    state.SkipWithError("no demo archive");
    return;
  }
  for (auto _ : state) {
    UpdateUserPathHover(scene.eye, scene.dir);
    benchmark::DoNotOptimize(theUserPathTool().hoverPath);
  }
  state.counters["picked"] = theUserPathTool().hoverPath != nullptr;
}
BENCHMARK(BM_UpdateUserPathHover)->Unit(benchmark::kMicrosecond);

// The peer: the cursor's ground pick along the same ray.
void BM_CursorGroundPick(benchmark::State& state) {
  Scene scene;
  if (!scene.Make("UserPathHoverBench")) {
    state.SkipWithError("no demo archive");
    return;
  }
  const Vec3 end{scene.eye.x + 680.0f * scene.dir.x, scene.eye.y + 680.0f * scene.dir.y,
                 scene.eye.z + 680.0f * scene.dir.z};
  for (auto _ : state) {
    Vec3 hit{0, 0, 0};
    benchmark::DoNotOptimize(scene.grid->intersect_segment_water(&scene.eye, &end, &hit, 1.0f, nullptr));
    benchmark::DoNotOptimize(hit);
  }
}
BENCHMARK(BM_CursorGroundPick)->Unit(benchmark::kMicrosecond);

}  // namespace
