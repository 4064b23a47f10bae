// The terrain passes on the demo isle from the overview camera: frames per second at 1024x768 on
// headless OpenGL (llvmpipe), and the processor time of the visibility update (cell selection
// and geometry-cache refresh) and of the whole terrain frame on the recording fake. Run
// `make build` first: the archive is build/run/data/system.fs beside this program's folder.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdio>
#include <memory>
#include <string>

#include "core/PlayerTable.h"
#include "platform/d3d7/GlSystem.h"
#include "platform/d3d7/RecordingSystem.h"
#include "platform/fs/Fs.h"
#include "services/FileLibrary.h"
#include "terrain/Grid.h"
#include "tests/support/DemoDevice.h"
#include "tests/terrain/TerrainCamera.h"
#include "tools/mkdemo/IsleGen.h"

namespace {

bool MountDemo() {
  static int mounted = -1;
  if (mounted >= 0) return mounted == 1;
  char exe[4096];
  ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
  if (n <= 0) return (mounted = 0) == 1;
  exe[n] = 0;
  std::string dir(exe);
  dir = dir.substr(0, dir.rfind('/'));
  pfs::SetProgramDir(dir + "/../run");
  mounted = theFileLibrary().Mount("data\\system.fs", 0) == 1 ? 1 : 0;
  if (!mounted) std::fprintf(stderr, "TerrainBench: no demo archive in %s/../run (run `make build`)\n", dir.c_str());
  return mounted == 1;
}

// A device on the given system, the demo grid and the overview camera.
struct Scene {
  d3d7::ScopedSystem use;
  std::unique_ptr<Grid> grid;
  bool ok = false;
  Scene(d3d7::System* system, d3d7::WindowHandle window) : use(system) {
    if (!MountDemo() || testsupport::StartDevice(1024, 768, window) < 0) return;
    terraintest::NoonLight();
    thePlayerTable().records[0].isle_directory = kDemoIsleDir;
    grid = std::make_unique<Grid>("data\\maps\\demo", "data\\maps\\demo", "default");
    grid->set_view_distance(2500);
    ok = true;
  }
  ~Scene() {
    grid.reset();
    crFreeVertexBuffer(crGetVertexBuffer());
    crShutdown();
  }
  void Camera() { terraintest::SetTerrainCamera({768, 1300, -450}, {768, 40, 560}, 2500.0f); }
  void Frame() {
    crBeginFrame();
    Camera();
    grid->update_visible_set();
    grid->render_frame();
    crEndFrame(false);
  }
};

void BM_TerrainFrameGl1024x768(benchmark::State& state) {
  d3d7::GlInfo info;
  if (!d3d7::QueryGlInfo(d3d7::GlMode::Headless, &info)) return state.SkipWithError("no headless OpenGL");
  Scene scene(d3d7::GlSystem(d3d7::GlMode::Headless), nullptr);
  if (!scene.ok) return state.SkipWithError("no device or demo isle");
  scene.Frame();
  for (auto _ : state) {
    scene.Frame();
    // Reading the picture back waits for the renderer to finish the frame.
    d3d7::SurfaceDesc desc;
    if (crGetBackBuffer()->Lock(nullptr, &desc, d3d7::lock::ReadOnly | d3d7::lock::Wait) == d3d7::kOk)
      crGetBackBuffer()->Unlock(nullptr);
  }
  state.counters["fps"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_TerrainFrameGl1024x768)->Unit(benchmark::kMillisecond)->UseRealTime();

d3d7::WindowHandle FakeWindow() { return reinterpret_cast<d3d7::WindowHandle>(0x1234); }

// Selection and cache refresh of a frame whose cells are cached (relighting only when due).
void BM_VisibleSetSteady(benchmark::State& state) {
  d3d7::RecordingSystem fake;
  Scene scene(&fake, FakeWindow());
  if (!scene.ok) return state.SkipWithError("no device or demo isle");
  scene.Camera();
  scene.grid->update_visible_set();
  int cells = 0;
  for (auto _ : state) {
    scene.grid->update_visible_set();
    cells = 0;
    for (GridCell* c = scene.grid->visible_cells(); c; c = c->next_visible) ++cells;
  }
  state.counters["cells"] = cells;
}
BENCHMARK(BM_VisibleSetSteady)->Unit(benchmark::kMicrosecond);

// The same with every visible cell's cache rebuilt (heights, normals, colours, texture codes).
void BM_VisibleSetAllDirty(benchmark::State& state) {
  d3d7::RecordingSystem fake;
  Scene scene(&fake, FakeWindow());
  if (!scene.ok) return state.SkipWithError("no device or demo isle");
  scene.Camera();
  scene.grid->update_visible_set();
  for (auto _ : state) {
    for (GridCell* c = scene.grid->visible_cells(); c; c = c->next_visible) c->invalidate();
    scene.grid->update_visible_set();
  }
}
BENCHMARK(BM_VisibleSetAllDirty)->Unit(benchmark::kMicrosecond);

// The whole terrain frame on the fake: selection, refresh, sorting and vertex writing.
void BM_TerrainFrameCpu(benchmark::State& state) {
  d3d7::RecordingSystem fake;
  Scene scene(&fake, FakeWindow());
  if (!scene.ok) return state.SkipWithError("no device or demo isle");
  scene.Frame();
  for (auto _ : state) {
    scene.Frame();
    fake.ClearCalls();
  }
}
BENCHMARK(BM_TerrainFrameCpu)->Unit(benchmark::kMillisecond);

}  // namespace
