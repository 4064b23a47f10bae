// The world frame on headless OpenGL over the demo isle, in the drawing order of the in-game frame:
// sky and terrain, (objects, water), overlays, rays, fractals, user paths, range overlays, flares.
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
#include "objects/EntityOverlayInfo.h"
#include "platform/d3d7/GlSystem.h"
#include "platform/d3d7/RecordingSystem.h"
#include "platform/fs/Fs.h"
#include "render/ConstAnim.h"
#include "render/ConstMesh.h"
#include "render/Cr2D.h"
#include "render/CrTextureCache.h"
#include "render/LensFlares.h"
#include "render/LineOverlays.h"
#include "render/MapEnvironment.h"
#include "render/cr.h"
#include "scenario/GameStateStruct.h"
#include "screens/GameView.h"
#include "services/FileLibrary.h"
#include "services/GameRandom.h"
#include "support/PngWriter.h"
#include "support/TestSupport.h"
#include "terrain/Grid.h"
#include "tools/mkdemo/IsleGen.h"

using namespace d3d7;

namespace {

constexpr int kW = 480, kH = 360;

struct Scene {
  std::unique_ptr<Grid> grid;
  Entity unit;
  UserPath path;
  UserPathPoint points[3];
  float isleX = 0, isleZ = 0;
};

uint32_t At(const std::vector<uint32_t>& px, int x, int y) { return px[size_t(y) * kW + size_t(x)] & 0xFFFFFFu; }
int Sum(uint32_t p) { return int((p >> 16) & 0xFF) + int((p >> 8) & 0xFF) + int(p & 0xFF); }

// One world frame with the camera looking towards the sun's side; returns the pixels and the
// screen point of the sun (or -1 when it is behind).
std::vector<uint32_t> DrawWorld(Scene& s, float time, bool rain, int* sunX, int* sunY) {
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
  s.grid->update_sky();

  // Look along the sun's horizontal direction, 15 degrees up (or towards the moons at night).
  Vec3 d = env.sun_dir;
  if (d.y < 0.0f) d = {-d.x, 0.0f, -d.z};
  Vec3 h = {d.x, 0.0f, d.z};
  if (h.Length() < 0.01f) h = {1.0f, 0.0f, 0.0f};
  h.Normalize();
  Vec3 eye = {s.isleX - 300.0f * h.x, 160.0f, s.isleZ - 300.0f * h.z};
  // By day the view rises towards the sun, so that the noon picture holds it and its flare.
  const float pitch = env.sun_dir.y > 0.0f ? std::fmin(std::fmax(std::asin(env.sun_dir.y) - 0.2f, 0.27f), 1.0f) : 0.27f;
  Vec3 target = {eye.x + h.x * 100.0f, eye.y + 100.0f * std::tan(pitch), eye.z + h.z * 100.0f}, up = {0, 1, 0};
  theGameView().cameraPos = eye;

  crSetClearColor(0x00000000);
  EXPECT_EQ(crBeginFrame(), 0);
  crSetViewport(0, 0, kW, kH);
  crMatrixMode(CR_MATRIX_VIEW);
  crLoadIdentity();
  crLookAt(&eye, &target, &up);
  crMatrixMode(CR_MATRIX_PROJECTION);
  crLoadIdentity();
  crPerspective(theGameView().fov, -1.0f, 2.0f, float(s.grid->get_view_distance()));
  crMatrixMode(CR_MATRIX_WORLD);
  crLoadIdentity();
  crUpdateCamera();
  crBuildFrustum(Frustum);
  crSetRenderState(rs::FogColor, env.far_rgb);
  crSetRenderState(rs::FogTableMode, fogmode::None);

  // The sky and the terrain passes; the objects and water join here when they are built.
  s.grid->update_visible_set();
  EXPECT_EQ(s.grid->render_frame(), 0);
  crSetRenderState(rs::ZEnable, zbuf::True);
  // World passes.
  DrawDirectionArrows();
  DrawSelectionBox();
  s.grid->draw_rays();
  s.grid->draw_fractals();
  DrawUserPaths();
  DrawUnitRangeOverlays(&s.unit);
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

  std::vector<uint32_t> px(size_t(kW) * kH);
  Surface* back = crGetBackBuffer();
  SurfaceDesc desc;
  EXPECT_EQ(back->Lock(nullptr, &desc, lock::ReadOnly | lock::Wait), kOk);
  for (int y = 0; y < kH; ++y)
    std::memcpy(&px[size_t(y) * kW], static_cast<uint8_t*>(desc.surface) + size_t(y) * desc.pitch, kW * 4);
  back->Unlock(nullptr);
  for (uint32_t& p : px) p |= 0xFF000000u;
  return px;
}

TEST(WorldFrame, DawnNoonDuskAndNightClearAndInRain) {
  GlInfo info;
  ASSERT_TRUE(QueryGlInfo(GlMode::Headless, &info)) << "no headless OpenGL context";
  std::string oldDir = pfs::ProgramDir();
  pfs::SetProgramDir(KORV_RUN_DIR);
  FileLibrary& lib = theFileLibrary();
  lib.UnmountAll();
  ASSERT_EQ(lib.Mount("data\\system.fs", 0), 1) << "run `make build` first";
  {
    ScopedSystem use(GlSystem(GlMode::Headless));
    ASSERT_EQ(crInit(nullptr, false), 0);
    DDDeviceInfo* drv = crGetDeviceList();
    ASSERT_TRUE(drv && drv->devices);
    crSelectDevice(drv, drv->devices);
    ASSERT_EQ(crSetMode(kW, kH, 32, 24, 8, 0, 1), 0);
    crSetVertexBufferSize(3000);
    const int buffer = crCreateVertexBuffer(0x1C2, 3000);
    ASSERT_GE(crSelectVertexBuffer(buffer), 0);
    crDeviceLost = 1;
    crBuildFogTable(4.0f);

    PlayerTable& players = thePlayerTable();
    players.records[0].Reset();
    players.records[0].isle_directory = kDemoIsleDir;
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
    view.cameraMode = 1;  // no horizon clip over the isle's hills
    view.unitRangeOption = true;
    view.pathDisplay = true;
    view.texPathPoint = crTGet("data\\textures", "path_point", 1);
    view.texFreePathPoint = view.texPathPoint;
    view.texPathDash = crTGet("data\\textures", "path_dash", 1);
    const float px[3][2] = {{gx - 80, gz - 80}, {gx, gz - 100}, {gx + 90, gz - 60}};
    for (int i = 0; i < 3; ++i) {
      s.points[i].x = px[i][0];
      s.points[i].z = px[i][1];
      s.points[i].size = 12.0f;
      s.points[i].flags = uint8_t(i == 0 ? 2 : 0);
      s.path.points.push_back(&s.points[i]);
    }
    view.userPaths = {&s.path};
    s.unit.props.x = gx + 40;
    s.unit.props.z = gz - 40;
    s.unit.props.y = s.grid->height_at(gx + 40, gz - 40);
    EntityOverlayInfo ui;
    ui.position = ui.mapPosition = {s.unit.props.x, s.unit.props.y, s.unit.props.z};
    ui.minWeaponRange = 15.0f;
    ui.maxWeaponRange = 70.0f;
    ui.halfAngle = 0.6f;
    ui.arcRadius = 50.0f;
    SetEntityOverlayInfo(&s.unit, &ui);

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

    SetEntityOverlayInfo(&s.unit, nullptr);
    view = GameView();
    s.grid.reset();
    players.records[0].Reset();
    ConstAnim::release_mission();
    ConstMesh::release_mission();
    crFreeVertexBuffer(buffer);
    crShutdown();
  }
  lib.UnmountAll();
  pfs::SetProgramDir(oldDir);
}

}  // namespace
