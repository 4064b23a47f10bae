// The world frame on headless OpenGL over the demo isle, in the drawing order of the in-game frame:
// sky and terrain, the demo objects, water, range overlay and move marker, line overlays,
// transparent objects, rays, fractals, particles, markers, rose, precipitation and lens flares.
// Pictures at dawn, noon, dusk and night, clear and in rain, go to build/test-output/world.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "core/PlayerTable.h"
#include "core/RunFrame.h"
#include "gui/GuiServices.h"
#include "objects/Entity.h"
#include "platform/d3d7/GlSystem.h"
#include "platform/d3d7/RecordingSystem.h"
#include "platform/fs/Fs.h"
#include "render/ConstAnim.h"
#include "render/ConstMesh.h"
#include "core/EntityUpdate.h"
#include "render/Cr2D.h"
#include "render/DrawRecords.h"
#include "render/ObjectMeshRenderer.h"
#include "render/Particle.h"
#include "render/ParticleEmitter.h"
#include "screens/EntityRendering.h"
#include "render/TransparentObject.h"
#include "scenario/GameOptions.h"
#include "scenario/UnitTemplate.h"
#include "render/CrTexture.h"
#include "render/CrTextureCache.h"
#include "render/LensFlares.h"
#include "render/LineOverlays.h"
#include "render/MapEnvironment.h"
#include "render/cr.h"
#include "scenario/GameStateStruct.h"
#include "screens/GameView.h"
#include "screens/ScreenServices.h"
#include "services/FileLibrary.h"
#include "services/GameRandom.h"
#include "support/DemoDevice.h"
#include "support/PngWriter.h"
#include "support/TestSupport.h"
#include "terrain/Grid.h"
#include "tools/mkdemo/IsleGen.h"
#include "scenario/UserPaths.h"

using namespace d3d7;

namespace {

constexpr int kW = 480, kH = 360;

// A demo model in the grid with its renderer and the emitters on its nodes.
struct SceneObject {
  Entity entity;
  ObjectMeshRenderer renderer;
};

struct Scene {
  ~Scene() { theUserPaths().Remove(&path); }
  std::unique_ptr<Grid> grid;
  std::vector<std::unique_ptr<SceneObject>> objects;
  Entity unit;
  UserPath path;
  float isleX = 0, isleZ = 0;
};

uint32_t At(const std::vector<uint32_t>& px, int x, int y) { return px[size_t(y) * kW + size_t(x)] & 0xFFFFFFu; }
int Sum(uint32_t p) { return int((p >> 16) & 0xFF) + int((p >> 8) & 0xFF) + int(p & 0xFF); }

// The frame's updates after the entities: visible set, sky, entity emitters, particles.
void UpdateWorld(Scene& s, float time) {
  s.grid->update_visible_set();
  s.grid->update_sky();
  UpdateEntityEmitters();
  UpdateParticles(time);
}

// One world frame with the camera looking towards the sun's side; returns the pixels and the
// screen point of the sun (or -1 when it is behind).
std::vector<uint32_t> DrawWorld(Scene& s, float time, bool rain, int* sunX, int* sunY, bool objects = true,
                                bool water = true) {
  MapEnvironment& env = theMapEnvironment();
  env.update_daytime(time);
  GameStateStruct& gs = theGameStateStruct();
  gs.currentWeather.type = rain ? 2 : 0;
  gs.currentWeather.windStrength = 5.0f;
  gs.currentWeather.windDirection = 0.5f;
  FrameClock& clk = theFrameClock();
  clk.gameTime = time;
  clk.gameDelta = 0.05f;
  clk.realTime = time;
  korv::srand(11);
  s.grid->sky().reset = 1;

  // Look along the sun's horizontal direction, 15 degrees up (or towards the moons at night).
  Vec3 d = env.sun_dir;
  if (d.y < 0.0f) d = {-d.x, 0.0f, -d.z};
  Vec3 h = {d.x, 0.0f, d.z};
  if (h.Length() < 0.01f) h = {1.0f, 0.0f, 0.0f};
  h.Normalize();
  Vec3 eye = {s.isleX - 300.0f * h.x, 160.0f, s.isleZ - 300.0f * h.z};
  // By day the view rises towards the sun, so that the noon picture holds it and its flare.
  const float pitch = env.sun_dir.y > 0.0f ? std::fmin(std::fmax(std::asin(env.sun_dir.y) - 0.2f, 0.27f), 1.0f) : 0.27f;
  Vec3 target = {eye.x + h.x * 100.0f, eye.y + 100.0f * std::tan(pitch), eye.z + h.z * 100.0f};
  theGameView().PlaceCamera(eye);

  crSetClearColor(0x00000000);
  EXPECT_EQ(crBeginFrame(), 0);
  crSetViewport(0, 0, kW, kH);
  testsupport::LookFromTo(eye, target, theCameraController().fieldOfView, 2.0f, float(s.grid->get_view_distance()));
  crBuildFrustum(Frustum);
  crSetRenderState(rs::FogColor, env.far_rgb);
  crSetRenderState(rs::FogTableMode, fogmode::None);

  // Two seconds of effects up to the picture's moment, then the frame's updates.
  for (int k = 20; k > 0; --k) {
    clk.gameTime = time - 0.1f * float(k);
    UpdateEntityEmitters();
    UpdateParticles(clk.gameTime);
  }
  clk.gameTime = time;
  UpdateWorld(s, time);

  // Sky, terrain passes, overlays and the visible moving objects.
  EXPECT_EQ(s.grid->render_frame(), 0);
  crSetRenderState(rs::ZEnable, zbuf::True);
  // The objects.
  ClearTransparentObjects();
  for (Entity* e = s.grid->visible_objects(); objects && e; e = e->nextVisible)
    for (auto& o : s.objects)
      if (&o->entity == e) o->renderer.draw();
  FlushDrawRecords();
  FlushDrawRecordsEnv();
  // Water, range overlay and move marker.
  if (water) s.grid->draw_water();
  s.grid->draw_range_overlay();
  s.grid->draw_move_marker();
  // World passes.
  DrawDirectionArrows();
  DrawSelectionBox();
  DrawTransparentObjects();
  s.grid->draw_rays();
  s.grid->draw_fractals();
  DrawUserPaths();
  DrawParticles();
  DrawUnitRangeOverlays(&s.unit);
  // Markers, rose, precipitation, lens flares.
  s.grid->draw_markers();
  s.grid->draw_rose();
  if (rain) s.grid->draw_precipitation();
  DrawLensFlares();

  Vec3 sunPoint = {eye.x + env.sun_dir.x * 1000.0f, eye.y + env.sun_dir.y * 1000.0f, eye.z + env.sun_dir.z * 1000.0f};
  crMatrixMode(CR_MATRIX_VIEW);
  const Matrix4 viewM = *crGetMatrix();
  crMatrixMode(CR_MATRIX_PROJECTION);
  const Matrix4 projM = *crGetMatrix();
  crMatrixMode(CR_MATRIX_WORLD);
  Matrix4 vp;
  Matrix4::Multiply(&vp, &projM, &viewM);
  const float* q = vp.m;
  const float cx = sunPoint.x * q[0] + sunPoint.y * q[4] + sunPoint.z * q[8] + q[12];
  const float cy = sunPoint.x * q[1] + sunPoint.y * q[5] + sunPoint.z * q[9] + q[13];
  const float cw = sunPoint.x * q[3] + sunPoint.y * q[7] + sunPoint.z * q[11] + q[15];
  *sunX = *sunY = -1;
  if (cw > 0.0f) {
    *sunX = int((cx / cw * 0.5f + 0.5f) * float(kW));
    *sunY = int((0.5f - cy / cw * 0.5f) * float(kH));
  }
  EXPECT_EQ(crEndFrame(false), 0);

  return testsupport::ReadBackBuffer(kW, kH);
}

TEST(WorldFrame, DawnNoonDuskAndNightClearAndInRain) {
  GlInfo info;
  ASSERT_TRUE(QueryGlInfo(GlMode::Headless, &info)) << "no headless OpenGL context";
  // Fractal files are read from the disk of the program directory, not from the archive.
  std::string oldDir = pfs::ProgramDir();
  pfs::SetProgramDir(testsupport::RunDir());
  FileLibrary& lib = theFileLibrary();
  lib.UnmountAll();
  ASSERT_EQ(lib.Mount("data\\system.fs", 0), 1) << "run `make build` first";
  {
    ScopedSystem use(GlSystem(GlMode::Headless));
    const int buffer = testsupport::StartDevice(kW, kH);
    ASSERT_GE(buffer, 0);
    crBuildFogTable(4.0f);

    PlayerTable& players = thePlayerTable();
    players.records[0].Reset();
    players.records[0].isle_directory = kDemoIsleDir;
    players.records[0].visibility_mask = 1;
    players.local_player = 0;
    Scene s;
    s.grid = std::make_unique<Grid>("data\\maps\\demo", "data\\maps\\demo", "default");
    crSelectVertexBuffer(buffer);
    crFadeRange = float(s.grid->get_view_distance());
    crFadeScale = 256.0f / crFadeRange;
    ASSERT_NE(s.grid->sky().hemisphere, nullptr);
    ASSERT_NE(s.grid->sky().moons[0], nullptr);
    MapEnvironment& env = theMapEnvironment();
    env.set_defaults();
    env.times_to_seconds();
    env.sun_texture = crTGet("data\\textures\\sky", "sun", 1);
    LoadLensFlares();
    ASSERT_GT(GetLensFlareCount(), 5);

    // The isle's middle, a few beams between points over it, a fractal, a user path, a unit with
    // its ranges shown.
    s.isleX = float((kDemoIsleX * 64 + 96) * 8 - 65536);
    s.isleZ = float((kDemoIsleY * 64 + 64) * 8 - 65536);
    auto point = [](float x, float y, float z) {
      RayEndpoint e;
      e.kind = 1;
      e.point.x = x;
      e.point.y = y;
      e.point.z = z;
      return e;
    };
    const float gx = s.isleX, gz = s.isleZ;
    const float gy = s.grid->height_at(gx, gz);
    RayEndpoint a = point(gx - 60, gy + 40, gz + 20), b = point(gx + 60, gy + 40, gz + 20);
    s.grid->add_ray(&a, &b, 9, 0x80C0FFE0, -1.0f, 64.0f, 1.0f, 0.5f);
    RayEndpoint c = point(gx - 40, gy + 10, gz - 30), e = point(gx + 40, gy + 60, gz - 30);
    s.grid->add_ray(&c, &e, 0, 0x00FF40, -1.0f, 0, 1, 1);
    RayEndpoint f = point(gx, gy + 90, gz + 60), g = point(gx + 30, gy + 5, gz + 40);
    s.grid->add_ray(&f, &g, 5, 0xFFFF80, -1.0f, 0, 1, 1);
    theFrameClock().gameTime = 0.0f;
    s.grid->add_fractal("data\\fractals\\spark_a.frc", "data\\fractals\\spark_b.frc", 1e6f, gx - 20, gy + 30, gz + 80,
                        -1.0f);
    ASSERT_NE(s.grid->active_fractals(), nullptr);
    ASSERT_EQ(s.grid->active_fractals()->count, 3);

    GameView& view = theGameView();
    view = GameView();
    theGameOptions().cammode = 1;  // no horizon clip over the isle's hills
    theGameOptions().show_unit_ranges = 1;
    ShowAllUserPaths = true;
    // The mission's path art, as its loader takes it.
    SetUserPathTextures(crTGet("data\\textures", "userpath0", 1), crTGet("data\\textures", "userpath1", 1),
                        crTGet("data\\textures", "userpath2", 1), crTGet("data\\textures", "turnpoint", 1));
    const float px[3][2] = {{gx - 80, gz - 80}, {gx, gz - 100}, {gx + 90, gz - 60}};
    for (int i = 0; i < 3; ++i) {
      auto* p = new UserPathPoint();
      p->x = px[i][0];
      p->z = px[i][1];
      p->size = 12.0f;
      p->flags = i == 0 ? 2 : 0;
      s.path.points.push_back(p);
    }
    theUserPaths().paths = {&s.path};
    s.unit.props.anim_position.x = gx + 40;
    s.unit.props.anim_position.z = gz - 40;
    s.unit.props.anim_position.y = s.grid->height_at(gx + 40, gz - 40);
    s.unit.props.x = int(s.unit.props.anim_position.x);
    s.unit.props.y = int(s.unit.props.anim_position.z);
    s.unit.props.height = int(s.unit.props.anim_position.y);
    s.unit.props.range_min = 15;
    s.unit.props.range_max = 70;
    s.unit.props.sight_half_angle = 0.6f;
    s.unit.props.sight_range = 50;

    // Three demo tanks and the demo factory in front of the isle's middle, moving objects of the
    // grid, with the emitters on their model nodes.
    SetParticleDir("data\\particles\\");
    ConstAnim* tank = ConstAnim::get_mission("data\\units\\demo_tank", "demo_tank.ani");
    ConstAnim* factory = ConstAnim::get_mission("data\\buildings\\demo_factory", "demo_factory.ani");
    ASSERT_TRUE(tank && factory);
    UnitTemplate unitTmpl, buildingTmpl;
    unitTmpl.footprint.size = 40;
    buildingTmpl.footprint.size = 70;
    struct Place {
      ConstAnim* anim;
      float dx, dz, turn;
    } places[] = {{tank, -30, -20, 0.5f}, {tank, 30, 10, 2.2f}, {tank, -10, 40, -0.7f}, {factory, 60, 70, 0.3f}};
    for (const Place& p : places) {
      auto o = std::make_unique<SceneObject>();
      Entity& en = o->entity;
      en.tmpl = p.anim == tank ? &unitTmpl : &buildingTmpl;
      en.props.mesh = p.anim;
      en.props.anim_position.x = gx + p.dx;
      en.props.anim_position.z = gz + p.dz;
      en.props.anim_position.y = s.grid->height_at(en.props.anim_position.x, en.props.anim_position.z);
      Vec3 yAxis = {0, 1, 0};
      en.props.orientation.FromAxisAngle(&yAxis, p.turn);
      en.props.SetGridMode(GRID_MODE_MOVING);
      en.props.seen_mask = en.props.radar_mask = en.props.deep_radar_mask = en.props.heard_mask = 0xFFFFFFFFu;
      EXPECT_EQ(s.grid->add_object(&en), 0);
      en.props.node_effects.assign(size_t(p.anim->node_count()), -1);
      StartEntityEmitters(&en, 0.0f);
      o->renderer.bind(&en);
      s.objects.push_back(std::move(o));
    }
    ASSERT_EQ(s.grid->moving_objects().size(), 4u);

    struct Shot {
      const char* name;
      float time;
      bool rain;
    };
    // Day start 0.25 of a 12000 s day: 0 is dawn, 3000 noon, 6000 dusk, 9000 midnight.
    const Shot shots[] = {{"dawn", 0.0f, false},  {"noon", 3000.0f, false}, {"dusk", 6000.0f, false},
                          {"night", 9000.0f, false}, {"noon_rain", 3000.0f, true}, {"night_rain", 9000.0f, true}};
    std::string out = testsupport::TestOutputDir("world");
    std::vector<std::vector<uint32_t>> pics;
    int sunX[6], sunY[6];
    for (int i = 0; i < 6; ++i) {
      pics.push_back(DrawWorld(s, shots[i].time, shots[i].rain, &sunX[i], &sunY[i]));
      testsupport::WritePng(out + "/" + shots[i].name + ".png", kW, kH, pics.back().data());
    }

    // The sky by time of day: a point high in the sky, away from the sun, is bright and blue at
    // noon, dark at night, and in between at dawn and dusk.
    auto sky = [&](int i) { return At(pics[size_t(i)], 20, 12); };
    EXPECT_GT(sky(1) & 0xFF, (sky(1) >> 16) & 0xFF) << std::hex << sky(1);
    EXPECT_GT(Sum(sky(1)), 250) << std::hex << sky(1);
    EXPECT_LT(Sum(sky(3)), 60) << std::hex << sky(3);
    EXPECT_GT(Sum(sky(0)), Sum(sky(3))) << std::hex << sky(0);
    EXPECT_GT(Sum(sky(2)), Sum(sky(3))) << std::hex << sky(2);
    // The sun and its flare at noon: the sun's screen point is nearly white.
    ASSERT_GE(sunY[1], 0);
    std::printf("sun at noon on screen: %d %d\n", sunX[1], sunY[1]);
    if (sunX[1] >= 0 && sunX[1] < kW && sunY[1] >= 0 && sunY[1] < kH) {
      EXPECT_GT(Sum(At(pics[1], sunX[1], sunY[1])), 600) << std::hex << At(pics[1], sunX[1], sunY[1]);
    }
    // Rain: the sky darkens under the dark clouds.
    long clear = 0, wet = 0;
    for (int y = 0; y < kH / 2; y += 4)
      for (int x = 0; x < kW; x += 4) {
        clear += Sum(At(pics[1], x, y));
        wet += Sum(At(pics[4], x, y));
      }
    EXPECT_LT(wet, clear);
    // The dawn frame without the objects, and without the water: the objects cover a good patch
    // of the foreground, and the sea a wide band below the horizon.
    int sx, sy;
    const std::vector<uint32_t> bare = DrawWorld(s, shots[0].time, false, &sx, &sy, false, true);
    const std::vector<uint32_t> dry = DrawWorld(s, shots[0].time, false, &sx, &sy, true, false);
    int objectPixels = 0, waterPixels = 0;
    for (int y = 0; y < kH; ++y)
      for (int x = 0; x < kW; ++x) {
        const uint32_t p = At(pics[0], x, y);
        if (p != At(bare, x, y)) ++objectPixels;
        if (p != At(dry, x, y)) ++waterPixels;
      }
    std::printf("object pixels %d, water pixels %d\n", objectPixels, waterPixels);
    EXPECT_GT(objectPixels, 1500);
    EXPECT_GT(waterPixels, 5000);

    view = GameView();
    DestroyAllParticleEmitters();
    for (auto& o : s.objects) {
      s.grid->remove_object(&o->entity);
      o->renderer.free();
    }
    s.grid.reset();
    players.records[0].Reset();
    ConstAnim::release_mission();
    ConstMesh::release_mission();
    crTFreeGroup(CR_TGROUP_MISSION);
    crFreeVertexBuffer(buffer);
    crShutdown();
  }
  lib.UnmountAll();
  pfs::SetProgramDir(oldDir);
}

}  // namespace
