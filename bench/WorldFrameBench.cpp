// The world frame over the demo isle at 1024 x 768 in the in-game drawing order: sky and terrain,
// demo objects with their effects, water, overlays, transparent objects, rays, a fractal, particles,
// rain and lens flares, on OpenGL headless (frames per second on llvmpipe; the CPU column is the
// whole process's, GL's worker threads included) and on the
// recording device (the processor's milliseconds per frame outside the GL driver).
// Needs the demo archive: `make build` first (KORV_RUN_DIR, else build/run).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "bench/BenchRunDir.h"
#include "bench/BenchThreadTime.h"
#include "core/PlayerTable.h"
#include "core/RunFrame.h"
#include "objects/Entity.h"
#include "platform/d3d7/GlSystem.h"
#include "platform/d3d7/RecordingSystem.h"
#include "platform/fs/Fs.h"
#include "core/EntityUpdate.h"
#include "render/ConstAnim.h"
#include "render/ConstMesh.h"
#include "render/Cr2D.h"
#include "render/CrTexture.h"
#include "render/DrawRecords.h"
#include "render/ObjectMeshRenderer.h"
#include "render/Particle.h"
#include "render/ParticleEmitter.h"
#include "render/TransparentObject.h"
#include "scenario/GameOptions.h"
#include "scenario/UnitTemplate.h"
#include "render/CrTextureCache.h"
#include "render/LensFlares.h"
#include "render/LineOverlays.h"
#include "render/MapEnvironment.h"
#include "render/cr.h"
#include "scenario/GameStateStruct.h"
#include "screens/GameView.h"
#include "services/FileLibrary.h"
#include "terrain/Grid.h"
#include "tests/support/DemoDevice.h"

using namespace d3d7;

namespace {

// Builds a fixed scene on the demo isle and times whole frames of it through the same code on two
// drawing systems, OpenGL and a recorder. The world's constructor mounts the data, starts the
// device and fills the grid; its frame method then moves the clock, sets the camera, updates and
// draws; its destructor takes everything down in reverse dependency. Most of this works on global
// state (device, file library, clock, players), so only one world may exist at a time.
constexpr int kW = 1024, kH = 768;

using benchsupport::RunDir;

// Kept on the heap through unique_ptr, because the grid and the renderer are given the entity's
// address and the drawing loop compares it; the address must not change as the list grows.
struct SceneObject {
  Entity entity;
  ObjectMeshRenderer renderer;
  std::vector<int> emitters;  // per node, -1 none
};

// The constructor returns early when a step fails and leaves ok false, so callers must test ok
// before drawing a frame. The destructor still runs then; objects are added only once the grid
// exists, so its loop never meets a null grid.
struct World {
  bool ok = false;
  std::unique_ptr<Grid> grid;
  Entity unit;
  UnitTemplate unitTmpl, buildingTmpl;
  std::vector<std::unique_ptr<SceneObject>> objects;
  explicit World(System* system) {
    pfs::SetProgramDir(RunDir());
    if (theFileLibrary().Mount("data\\system.fs", 0) != 1) return;
    SetSystem(system);
    const int buffer = testsupport::StartDevice(kW, kH, reinterpret_cast<WindowHandle>(0x1234));
    if (buffer < 0) return;
    crBuildFogTable(4.0f);
    PlayerTable& players = thePlayerTable();
    players.records[0].Reset();
    players.records[0].isle_directory = "data\\isles\\demo";
    grid = std::make_unique<Grid>("data\\maps\\demo", "data\\maps\\demo", "default");
    crSelectVertexBuffer(buffer);
    crFadeRange = float(grid->get_view_distance());
    // Scales a distance so that the full fade range comes to 256: with a range of 512 the scale is
    // 0.5, and a distance of 256 gives 128.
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

    // The scene's centre, from map cells to world units: (8192 + 96) * 8 - 65536 = 768 for x and
    // 512 for z. Everything below is placed relative to it.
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
    view.PlaceCamera({x - 300.0f, 160.0f, z});
    theGameOptions().show_unit_ranges = 1;
    // This unit is never added to the grid; it only feeds the range overlay. Its integer position
    // names the axes differently: props.y holds the world's z, and the world's y goes into height.
    unit.props.anim_position.x = x;
    unit.props.anim_position.z = z - 40.0f;
    unit.props.anim_position.y = y;
    unit.props.x = int(x);
    unit.props.y = int(z - 40.0f);
    unit.props.height = int(y);
    unit.props.range_min = 15;
    unit.props.range_max = 70;
    unit.props.sight_half_angle = 0.6f;
    unit.props.sight_range = 50;

    thePlayerTable().records[0].visibility_mask = 1;
    thePlayerTable().local_player = 0;
    SetParticleDir("data\\particles\\");
    ConstAnim* tank = ConstAnim::get_mission("data\\units\\demo_tank", "demo_tank.ani");
    ConstAnim* factory = ConstAnim::get_mission("data\\buildings\\demo_factory", "demo_factory.ani");
    if (!tank || !factory) return;
    unitTmpl.footprint.size = 40;
    buildingTmpl.footprint.size = 70;
    for (int i = 0; i < 8; ++i) {
      // Seven tanks and, last, one factory, 20 units apart along x from -60 to +80 and staggered
      // over three rows in z.
      ConstAnim* anim = i == 7 ? factory : tank;
      auto o = std::make_unique<SceneObject>();
      Entity& en = o->entity;
      en.tmpl = anim == tank ? &unitTmpl : &buildingTmpl;
      en.props.mesh = anim;
      en.props.anim_position.x = x - 60.0f + 20.0f * float(i);
      en.props.anim_position.z = z + 30.0f * float(i % 3) - 30.0f;
      en.props.anim_position.y = grid->height_at(en.props.anim_position.x, en.props.anim_position.z);
      Vec3 yAxis = {0, 1, 0};
      en.props.orientation.FromAxisAngle(&yAxis, 0.7f * float(i));
      en.props.SetGridMode(GRID_MODE_MOVING);
      // All bits set, so the objects count as seen, heard and on radar whichever player's mask is
      // tested.
      en.props.seen_mask = en.props.radar_mask = en.props.deep_radar_mask = en.props.heard_mask = 0xFFFFFFFFu;
      grid->add_object(&en);
      o->emitters.assign(size_t(anim->node_count()), -1);
      // Nodes without an emitter record keep the -1, which the placing loop skips.
      for (int n = 0; n < anim->node_count(); ++n)
        if (const EmitterNodeRecord* rec = anim->node_emitter(n)) o->emitters[size_t(n)] = CreateNodeEmitter(0.0f, rec);
      o->renderer.bind(&en);
      objects.push_back(std::move(o));
    }
    ok = true;
  }
  // Order matters: objects leave the grid before it is deleted, and the grid, meshes and textures
  // go before the device shuts down. The grid is reset by hand because members are destroyed only
  // after this body, when the device is already gone.
  ~World() {
    DestroyAllParticleEmitters();
    for (auto& o : objects) {
      grid->remove_object(&o->entity);
      o->renderer.free();
    }
    grid.reset();
    thePlayerTable().records[0].Reset();
    ConstAnim::release_mission();
    ConstMesh::release_mission();
    crTFreeGroup(CR_TGROUP_MISSION);
    crFreeVertexBuffer(crGetVertexBuffer());
    crShutdown();
    SetSystem(nullptr);
    theFileLibrary().UnmountAll();
  }
  // Emitters follow their nodes; the entity emitter placement does not place them yet.
  void PlaceEmitters() {
    for (auto& o : objects) {
      const ConstAnim* anim = o->entity.props.mesh;
      for (int i = 0; i < anim->node_count(); ++i) {
        if (o->emitters[size_t(i)] < 0) continue;
        Vec3 at;
        // The node's position comes relative to the object, turned by its orientation; adding the
        // object's own position gives the world position.
        anim->node_position(&at, &o->entity.props.orientation, i, 0, nullptr);
        const Vec3& e = o->entity.props.anim_position;
        MoveParticleEmitter(o->emitters[size_t(i)], at.x + e.x, at.y + e.y, at.z + e.z);
      }
    }
  }
  // One frame in dependency order: clock, camera, visible set, effects, then drawing from the
  // opaque scene to the overlays and flares.
  void Frame() {
    FrameClock& clk = theFrameClock();
    // A fixed step of 0.02 rather than real time, so the scene's course doesn't depend on the
    // machine's speed.
    clk.gameTime += clk.gameDelta;
    crBeginFrame();
    crSetViewport(0, 0, kW, kH);
    const Vec3 eye = theGameView().CameraPoint();
    // Looks along x and slightly upwards, 30 units up for every 100 ahead, which brings sky into
    // the picture.
    Vec3 target = {eye.x + 100.0f, eye.y + 30.0f, eye.z}, up = {0, 1, 0};
    crMatrixMode(CR_MATRIX_VIEW);
    crLoadIdentity();
    crLookAt(&eye, &target, &up);
    crMatrixMode(CR_MATRIX_PROJECTION);
    crLoadIdentity();
    crPerspective(theCameraController().fieldOfView, -1.0f, 2.0f, float(grid->get_view_distance()));
    crMatrixMode(CR_MATRIX_WORLD);
    crLoadIdentity();
    // The camera and the frustum are derived from the matrices loaded above, so both calls must
    // follow them and come before the visible set is updated.
    crUpdateCamera();
    crBuildFrustum(Frustum);
    // Before the emitter and particle updates, so that new particles start at this frame's node
    // positions.
    PlaceEmitters();
    grid->update_visible_set();
    grid->update_sky();
    UpdateEntityEmitters();
    UpdateParticles(clk.gameTime);
    grid->render_frame();
    crSetRenderState(rs::ZEnable, zbuf::True);
    // Empties the last frame's list before the objects are drawn; it is drawn further down, after
    // the water.
    ClearTransparentObjects();
    // Draws only what the grid found visible, in the grid's order, finding the renderer by the
    // entity's address.
    for (Entity* e = grid->visible_objects(); e; e = e->nextVisible)
      for (auto& o : objects)
        if (&o->entity == e) o->renderer.draw();
    FlushDrawRecords();
    FlushDrawRecordsEnv();
    grid->draw_water();
    grid->draw_range_overlay();
    grid->draw_move_marker();
    DrawTransparentObjects();
    grid->draw_rays();
    grid->draw_fractals();
    DrawUserPaths();
    DrawParticles();
    DrawUnitRangeOverlays(&unit);
    grid->draw_markers();
    grid->draw_rose();
    grid->draw_precipitation();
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
  const double mainStart = benchsupport::ThreadCpuSeconds();
  for (auto _ : state) {
    w.Frame();
    // Without this the recorded calls would pile up over the run and take ever more memory.
    if (fake) fake->ClearCalls();
  }
  state.counters["frames/s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
  // This thread's CPU time alone, counted from after the warm-up frame; the maximum keeps the
  // divisor from being 0.
  state.counters["main ms/frame"] =
      (benchsupport::ThreadCpuSeconds() - mainStart) * 1e3 / double(std::max<int64_t>(1, state.iterations()));
}

void BM_WorldFrameGl(benchmark::State& state) {
  GlInfo info;
  // Asked first, so a machine without headless OpenGL skips the benchmark before a world is built.
  if (!QueryGlInfo(GlMode::Headless, &info)) {
    state.SkipWithError("no headless OpenGL");
    return;
  }
  Run(state, GlSystem(GlMode::Headless));
}

void BM_WorldFrameRecording(benchmark::State& state) {
  RecordingSystem fake;
  // Passed twice: as the system to draw on, and as the recorder to empty after each frame. It
  // outlives the world, which detaches it on destruction.
  Run(state, &fake, &fake);
}

}  // namespace

// With real time in use, the frame rate is per second of wall time, not of CPU time.
BENCHMARK(BM_WorldFrameGl)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();
BENCHMARK(BM_WorldFrameRecording)->Unit(benchmark::kMillisecond);
