// The demo mission m1 as a player starts it: single play through the game server, a few hundred
// in-game frames, pictures of the base, the units and the weather on headless OpenGL, then the
// unload. The pictures and the general log go to build/test-output/mission.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "buildings/BHQEconomyMode.h"
#include "buildings/BuildingClasses.h"
#include "core/EntityUpdate.h"
#include "core/GameState.h"
#include "core/PlayerTable.h"
#include "core/RunFrame.h"
#include "net/GameServer.h"
#include "objects/Entity.h"
#include "objects/ObjectClasses.h"
#include "platform/d3d7/GlSystem.h"
#include "platform/d3d7/RecordingSystem.h"
#include "render/Cr2D.h"
#include "render/DrawRecords.h"
#include "render/LensFlares.h"
#include "render/MapEnvironment.h"
#include "render/ObjectMeshRenderer.h"
#include "render/Particle.h"
#include "render/ParticleEmitter.h"
#include "render/TransparentObject.h"
#include "render/CrTransform.h"
#include "render/cr.h"
#include "scenario/GameStateStruct.h"
#include "scenario/MissionServices.h"
#include "scenario/UnitTemplate.h"
#include "screens/GameView.h"
#include "services/CLogManager.h"
#include "services/FileLibrary.h"
#include "services/GameRandom.h"
#include "support/DemoDevice.h"
#include "support/PngWriter.h"
#include "support/TestSupport.h"
#include "terrain/Grid.h"
#include "units/UnitClasses.h"

using namespace d3d7;

namespace {

constexpr int kW = 640, kH = 480;

std::string* theCapturedLog = nullptr;
void CaptureLog(const char* text) {
  if (theCapturedLog) *theCapturedLog += text;
}

uint32_t At(const std::vector<uint32_t>& px, int x, int y) { return px[size_t(y) * kW + size_t(x)] & 0xFFFFFFu; }

// What differs between two pictures, and how many colours one holds (sampled).
int Differing(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b) {
  int n = 0;
  for (size_t i = 0; i < a.size(); ++i) n += (a[i] & 0xFFFFFFu) != (b[i] & 0xFFFFFFu) ? 1 : 0;
  return n;
}
size_t Colours(const std::vector<uint32_t>& px) {
  std::set<uint32_t> seen;
  for (int y = 0; y < kH; y += 3)
    for (int x = 0; x < kW; x += 3) seen.insert(At(px, x, y));
  return seen.size();
}

struct Layers {
  bool objects = true;
  bool weather = true;
};

// One world frame from eye towards target in the order of the in-game view: sky and terrain,
// the visible objects, water, transparent objects, particles, precipitation and lens flares.
std::vector<uint32_t> DrawMission(const Vec3& eye, const Vec3& target, Layers layers = {}) {
  Grid& grid = *theGrid;
  MapEnvironment& env = theMapEnvironment();
  const float time = theFrameClock().gameTime;
  env.update_daytime(time);
  theGameView().cameraPos = eye;
  grid.sky().reset = 1;

  crSetClearColor(0x00000000);
  EXPECT_EQ(crBeginFrame(), 0);
  crSetViewport(0, 0, kW, kH);
  testsupport::LookFromTo(eye, target, theGameView().fov, 2.0f, float(grid.get_view_distance()));
  crBuildFrustum(Frustum);
  crSetRenderState(rs::FogColor, env.far_rgb);
  crSetRenderState(rs::FogTableMode, fogmode::None);

  grid.update_visible_set();
  grid.update_sky();
  UpdateEntityEmitters();
  UpdateParticles(time);

  EXPECT_EQ(grid.render_frame(), 0);
  crSetRenderState(rs::ZEnable, zbuf::True);
  ClearTransparentObjects();
  for (Entity* e = grid.visible_objects(); layers.objects && e; e = e->nextVisible)
    if (e->renderer) e->renderer->draw();
  FlushDrawRecords();
  FlushDrawRecordsEnv();
  grid.draw_water();
  DrawTransparentObjects();
  DrawParticles();
  if (layers.weather) grid.draw_precipitation();
  DrawLensFlares();
  EXPECT_EQ(crEndFrame(false), 0);
  return testsupport::ReadBackBuffer(kW, kH);
}

// In-game frames at a fixed step of the game and real clocks.
void RunFrames(int n, float* time, float step) {
  for (int i = 0; i < n && theGameState == GS_InGame; ++i) {
    *time += step;
    SetClockOverride(*time, *time);
    RunFrame();
  }
}

int CountEntities() {
  int n = 0;
  PlayerTable& players = thePlayerTable();
  for (int p = 0; p < players.count; ++p)
    for (Entity* e = players.records[p].first_entity; e; e = e->next) ++n;
  return n;
}

// The middle of the player's entities on the ground, and how many it has.
Vec3 Middle(int player, int* count) {
  Vec3 sum = {0, 0, 0};
  int n = 0;
  for (Entity* e = thePlayerTable().records[player].first_entity; e; e = e->next) {
    sum.x += e->props.anim_position.x;
    sum.y += e->props.anim_position.y;
    sum.z += e->props.anim_position.z;
    ++n;
  }
  *count = n;
  return n ? Vec3{sum.x / float(n), sum.y / float(n), sum.z / float(n)} : sum;
}

TEST(MissionRun, DemoMissionStartsRunsIsDrawnAndUnloads) {
  GlInfo info;
  ASSERT_TRUE(QueryGlInfo(GlMode::Headless, &info)) << "no headless OpenGL context";
  testsupport::TempProgramDir dir;  // logs, save\work and data\temp stay out of the tree
  ASSERT_TRUE(testsupport::MountDemoArchive()) << "run `make build` first";
  std::string log;
  theCapturedLog = &log;
  theLogManager().CloseAll();
  theLogManager().SetDebuggerSink(CaptureLog);
  theLogManager().Init();
  RegisterObjectClasses();
  RegisterUnitClasses();
  RegisterBuildingClasses();
  const std::string out = testsupport::TestOutputDir("mission");
  {
    ScopedSystem use(GlSystem(GlMode::Headless));
    const int buffer = testsupport::StartDevice(kW, kH);
    ASSERT_GE(buffer, 0);
    crBuildFogTable(4.0f);
    ASSERT_EQ(Prepare(), 0);
    theGameServer().NetworkGameActive = false;

    float time = 0.0f;
    SetClockOverride(time, time);
    korv::srand(5);
    ASSERT_EQ(theGameServer().StartMission("demo", "m1", nullptr), 0);
    ASSERT_EQ(theGameState, GS_InGame);
    ASSERT_NE(theGrid, nullptr);
    crSelectVertexBuffer(buffer);
    crFadeRange = float(theGrid->get_view_distance());
    crFadeScale = 256.0f / crFadeRange;
    const int loaded = CountEntities();
    EXPECT_GT(loaded, 20);
    int own = 0, other = 0, scenery = 0;
    const Vec3 base = Middle(0, &own);
    const Vec3 enemy = Middle(1, &other);
    Middle(11, &scenery);
    EXPECT_GT(own, 5);
    EXPECT_GT(other, 0);
    EXPECT_GT(scenery, 5);
    // A building of every class stands on the isle.
    std::set<int> buildingTypes;
    for (int p = 0; p < thePlayerTable().count; ++p)
      for (Entity* e = thePlayerTable().records[p].first_entity; e; e = e->next)
        if (e->IsBuilding()) buildingTypes.insert(e->TypeId());
    for (int i = 0; i < kBuildingClassCount; ++i)
      EXPECT_TRUE(buildingTypes.count(GetBuildingClasses()[i].type_id)) << GetBuildingClasses()[i].name;

    // Twelve seconds of play at 20 frames a second: nothing of the mission may end it.
    RunFrames(240, &time, 0.05f);
    ASSERT_EQ(theGameState, GS_InGame);

    // The base from above its southern edge, and the units close up; without the objects the
    // picture loses a good patch, so the objects are drawn.
    const Vec3 baseEye = {base.x - 50.0f, base.y + 260.0f, base.z - 330.0f};
    const std::vector<uint32_t> basePic = DrawMission(baseEye, base);
    testsupport::WritePng(out + "/base.png", kW, kH, basePic.data());
    const std::vector<uint32_t> bare = DrawMission(baseEye, base, {false, true});
    testsupport::WritePng(out + "/base_without_objects.png", kW, kH, bare.data());
    EXPECT_GT(Colours(basePic), 40u);
    EXPECT_GT(Differing(basePic, bare), 3000);

    Vec3 unitsAt = base;
    for (Entity* e = thePlayerTable().records[0].first_entity; e; e = e->next)
      if (e->IsUnit() && e->tmpl && e->tmpl->name == "alligator") unitsAt = e->props.anim_position;
    const std::vector<uint32_t> units =
        DrawMission({unitsAt.x - 60.0f, unitsAt.y + 45.0f, unitsAt.z - 70.0f}, unitsAt);
    testsupport::WritePng(out + "/units.png", kW, kH, units.data());
    EXPECT_GT(Colours(units), 40u);
    const std::vector<uint32_t> enemyPic =
        DrawMission({enemy.x - 40.0f, enemy.y + 200.0f, enemy.z - 260.0f}, enemy);
    testsupport::WritePng(out + "/computer_player.png", kW, kH, enemyPic.data());

    // Play on in long steps until the mission's weather brings rain by day (its third key is rainy).
    auto rainByDay = [] {
      theMapEnvironment().update_daytime(theFrameClock().gameTime);
      return theGameStateStruct().get_current_weather()->type == 2 && theMapEnvironment().sun_dir.y > 0.3f;
    };
    for (int i = 0; i < 400 && !rainByDay(); ++i) RunFrames(1, &time, 13.0f);
    ASSERT_EQ(theGameState, GS_InGame);
    ASSERT_TRUE(rainByDay()) << "game time " << time;
    const std::vector<uint32_t> rain = DrawMission(baseEye, base);
    testsupport::WritePng(out + "/rain.png", kW, kH, rain.data());
    const std::vector<uint32_t> dry = DrawMission(baseEye, base, {true, false});
    EXPECT_GT(Differing(rain, dry), 2000);

    UnloadMission(true);
    EXPECT_EQ(theGrid, nullptr);
    EXPECT_EQ(CountEntities(), 0);
    SetClockOverride(-1.0f, -1.0f);
    theGameState = GS_MainMenu;
    ReleaseGameData();
    crFreeVertexBuffer(buffer);
    crShutdown();
  }
  theFileLibrary().UnmountAll();
  theLogManager().CloseAll();
  theLogManager().SetDebuggerSink(nullptr);
  theCapturedLog = nullptr;
  std::ofstream(out + "/log.txt") << log;

  // The load and the start in the log, in order.
  const char* lines[] = {"LoadMission: m1 start\n", "LoadMission: mission directory data\\scenarios\\demo\\m1\n",
                         "LoadObjects: data\\isles\\demo\\player0\n", "LoadObjects: data\\isles\\demo\\player11\n",
                         "LoadMission: end\n", "Loaded: Scenario: demo, Mission: m1\n"};
  size_t at = 0;
  for (const char* line : lines) {
    const size_t found = log.find(line, at);
    EXPECT_NE(found, std::string::npos) << line;
    if (found != std::string::npos) at = found;
  }
  EXPECT_EQ(log.find("FATAL"), std::string::npos);
  EXPECT_EQ(log.find("Failed to create object"), std::string::npos);
  EXPECT_EQ(log.find("has no constructor"), std::string::npos);
  // Every object of the player files stands on the demo isle or its shelf.
  EXPECT_EQ(log.find("unit is under sea"), std::string::npos);
  EXPECT_EQ(log.find("invalid res file"), std::string::npos);
}

}  // namespace
