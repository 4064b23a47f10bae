// The world frame over the demo isle at 1024 x 768: sky and terrain, rays, a fractal, overlays and
// lens flares (the passes built so far), on OpenGL headless (frames per second on llvmpipe) and on the
// recording device (the processor's milliseconds per frame outside the GL driver).
// Needs the demo archive: `make build` first (KORV_RUN_DIR, else build/run).
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "core/PlayerTable.h"
#include "core/RunFrame.h"
#include "objects/Entity.h"
#include "objects/EntityOverlayInfo.h"
#include "platform/d3d7/GlSystem.h"
#include "platform/d3d7/RecordingSystem.h"
#include "platform/fs/Fs.h"
#include "render/Cr2D.h"
#include "render/CrTextureCache.h"
#include "render/LensFlares.h"
#include "render/LineOverlays.h"
#include "render/MapEnvironment.h"
#include "render/cr.h"
#include "scenario/GameStateStruct.h"
#include "screens/GameView.h"
#include "services/FileLibrary.h"
#include "terrain/Grid.h"

using namespace d3d7;

namespace {

constexpr int kW = 1024, kH = 768;

std::string RunDir() {
  const char* env = std::getenv("KORV_RUN_DIR");
  return std::filesystem::absolute(env && *env ? env : "build/run").string();
}

struct World {
  bool ok = false;
  std::unique_ptr<Grid> grid;
  Entity unit;
  explicit World(System* system) {
    pfs::SetProgramDir(RunDir());
    if (theFileLibrary().Mount("data\\system.fs", 0) != 1) return;
    SetSystem(system);
    crInit(reinterpret_cast<WindowHandle>(0x1234), false);
    DDDeviceInfo* drv = crGetDeviceList();
    if (!drv || !drv->devices) return;
    crSelectDevice(drv, drv->devices);
    if (crSetMode(kW, kH, 32, 24, 8, 0, 1) != 0) return;
    crSetVertexBufferSize(3000);
    const int buffer = crCreateVertexBuffer(0x1C2, 3000);
    crDeviceLost = 1;
    crBuildFogTable(4.0f);
    PlayerTable& players = thePlayerTable();
    players.records[0].Reset();
    players.records[0].isle_directory = "data\\isles\\demo";
    grid = std::make_unique<Grid>("data\\maps\\demo", "data\\maps\\demo", "default");
    crSelectVertexBuffer(buffer);
    crFadeRange = float(grid->get_view_distance());
    crFadeScale = 256.0f / crFadeRange;
    MapEnvironment& env = theMapEnvironment();
    env.set_defaults();
    env.times_to_seconds();
    env.sun_texture = crTGet("data\\textures\\sky", "sun", 1);
    env.update_daytime(3000.0f);
    LoadLensFlares();
    theGameStateStruct().currentWeather.type = 1;
    theFrameClock().gameTime = 100.0f;
    theFrameClock().gameDelta = 0.02f;
    grid->update_sky();

    const float x = float((0x80 * 64 + 96) * 8 - 65536), z = float((0x80 * 64 + 64) * 8 - 65536);
    const float y = grid->height_at(x, z);
    for (int i = 0; i < 6; ++i) {
      RayEndpoint a, b;
      a.kind = b.kind = 1;
      a.point = {x - 60.0f, y + 30.0f + 5.0f * float(i), z + 10.0f * float(i), 0.0f};
      b.point = {x + 60.0f, y + 30.0f, z + 10.0f * float(i), 0.0f};
      grid->add_ray(&a, &b, i % 2 ? 9 : 11, 0x80C0FFE0, -1.0f, 64.0f, 1.0f, 0.5f);
    }
    grid->add_fractal("data\\fractals\\spark_a.frc", "data\\fractals\\spark_b.frc", 1e9f, x, y + 30.0f, z + 80.0f, -1.0f);
    GameView& view = theGameView();
    view.cameraPos = {x - 300.0f, 160.0f, z};
    view.unitRangeOption = true;
    unit.props.x = x;
    unit.props.z = z - 40.0f;
    EntityOverlayInfo info;
    info.position = info.mapPosition = {unit.props.x, y, unit.props.z};
    info.minWeaponRange = 15.0f;
    info.maxWeaponRange = 70.0f;
    info.halfAngle = 0.6f;
    info.arcRadius = 50.0f;
    SetEntityOverlayInfo(&unit, &info);
    ok = true;
  }
  ~World() {
    SetEntityOverlayInfo(&unit, nullptr);
    grid.reset();
    thePlayerTable().records[0].Reset();
    crFreeVertexBuffer(crGetVertexBuffer());
    crShutdown();
    SetSystem(nullptr);
    theFileLibrary().UnmountAll();
  }
  void Frame() {
    crBeginFrame();
    crSetViewport(0, 0, kW, kH);
    const Vec3 eye = theGameView().cameraPos;
    Vec3 target = {eye.x + 100.0f, eye.y + 30.0f, eye.z}, up = {0, 1, 0};
    crMatrixMode(CR_MATRIX_VIEW);
    crLoadIdentity();
    crLookAt(&eye, &target, &up);
    crMatrixMode(CR_MATRIX_PROJECTION);
    crLoadIdentity();
    crPerspective(theGameView().fov, -1.0f, 2.0f, float(grid->get_view_distance()));
    crMatrixMode(CR_MATRIX_WORLD);
    crLoadIdentity();
    crUpdateCamera();
    crBuildFrustum(Frustum);
    grid->update_sky();
    grid->update_visible_set();
    grid->render_frame();
    crSetRenderState(rs::ZEnable, zbuf::True);
    grid->draw_rays();
    grid->draw_fractals();
    DrawUserPaths();
    DrawUnitRangeOverlays(&unit);
    DrawLensFlares();
    crEndFrame(false);
  }
};

void Run(benchmark::State& state, System* system, RecordingSystem* fake = nullptr) {
  World w(system);
  if (!w.ok) {
    state.SkipWithError("no device or no demo archive (make build)");
    return;
  }
  w.Frame();  // textures reach the device in the first frame
  for (auto _ : state) {
    w.Frame();
    if (fake) fake->ClearCalls();
  }
  state.counters["frames/s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_WorldFrameGl(benchmark::State& state) {
  GlInfo info;
  if (!QueryGlInfo(GlMode::Headless, &info)) {
    state.SkipWithError("no headless OpenGL");
    return;
  }
  Run(state, GlSystem(GlMode::Headless));
}

void BM_WorldFrameRecording(benchmark::State& state) {
  RecordingSystem fake;
  Run(state, &fake, &fake);
}

}  // namespace

BENCHMARK(BM_WorldFrameGl)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_WorldFrameRecording)->Unit(benchmark::kMillisecond);
