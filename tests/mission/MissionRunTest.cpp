// The demo mission m1 as a player starts it: single play through the game server, a few hundred
// in-game frames, pictures of the base, the units and the weather on headless OpenGL, then the
// unload. The pictures and the general log go to build/test-output/mission.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "ai/EAIController.h"
#include "buildings/BHQEconomyMode.h"
#include "buildings/BuildingBase.h"
#include "buildings/BuildingClasses.h"
#include "buildings/TubesNet.h"
#include "core/EntityUpdate.h"
#include "core/GameState.h"
#include "core/PlayerTable.h"
#include "core/RunFrame.h"
#include "core/StubTrace.h"
#include "gui/GuiManager.h"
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
#include "render/StartupFonts.h"
#include "scenario/EventActions.h"
#include "scenario/EventManager.h"
#include "scenario/GameStateStruct.h"
#include "scenario/MissionServices.h"
#include "scenario/UnitTemplate.h"
#include "screens/GameView.h"
#include "services/CLogManager.h"
#include "services/FileLibrary.h"
#include "services/GameRandom.h"
#include "services/GoalList.h"
#include "services/StrFormat.h"
#include "services/TextDatabase.h"
#include "support/DemoDevice.h"
#include "support/PngWriter.h"
#include "support/TestSupport.h"
#include "terrain/Grid.h"
#include "terrain/GridTypes.h"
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

// A building of that class placed beside the base's factory (clear of the others), for player 0
// to build; null without that factory.
Entity* PlaceBesideTheFactory(const char* className) {
  Entity* model = nullptr;
  for (Entity* e = thePlayerTable().records[0].first_entity; e; e = e->next)
    if (e->tmpl && e->tmpl->name == "demo_factory") model = e;
  if (!model) return nullptr;
  EntityCreateParams r;
  r.class_name = className;
  r.owner = 0;
  r.x = model->props.x;
  r.y = model->props.y + 160;
  r.construction_state = 0;
  return theGameServer().CreateEntity(r);
}

// m1 started through the game server on the headless device, and everything undone after: the
// general log is captured into log.
struct DemoMissionSession {
  explicit DemoMissionSession(std::string* captured) : log(captured) {
    theCapturedLog = log;
    theLogManager().CloseAll();
    theLogManager().SetDebuggerSink(CaptureLog);
    theLogManager().Init();
    RegisterObjectClasses();
    RegisterUnitClasses();
    RegisterBuildingClasses();
    use = std::make_unique<ScopedSystem>(GlSystem(GlMode::Headless));
    buffer = testsupport::StartDevice(kW, kH);
    if (buffer < 0 || Prepare() != 0) return;
    crBuildFogTable(4.0f);
    theGameServer().NetworkGameActive = false;
    SetClockOverride(time, time);
    korv::srand(5);
    if (theGameServer().StartMission("demo", "m1", nullptr) != 0 || theGameState != GS_InGame || !theGrid) return;
    crSelectVertexBuffer(buffer);
    crFadeRange = float(theGrid->get_view_distance());
    crFadeScale = 256.0f / crFadeRange;
    started = true;
  }
  ~DemoMissionSession() {
    if (theGrid) UnloadMission(true);
    SetClockOverride(-1.0f, -1.0f);
    theGameState = GS_MainMenu;
    ReleaseGameData();
    if (buffer >= 0) crFreeVertexBuffer(buffer);
    crShutdown();
    use.reset();
    theFileLibrary().UnmountAll();
    theLogManager().CloseAll();
    theLogManager().SetDebuggerSink(nullptr);
    theCapturedLog = nullptr;
  }
  std::string* log;
  std::unique_ptr<ScopedSystem> use;
  int buffer = -1;
  float time = 0.0f;
  bool started = false;
};

TEST(MissionRun, DemoMissionStartsRunsIsDrawnAndUnloads) {
  GlInfo info;
  ASSERT_TRUE(QueryGlInfo(GlMode::Headless, &info)) << "no headless OpenGL context";
  testsupport::TempProgramDir dir;  // logs, save\work and data\temp stay out of the tree
  ASSERT_TRUE(testsupport::MountDemoArchive()) << "run `make build` first";
  std::string log;
  const std::string out = testsupport::TestOutputDir("mission");
  {
    DemoMissionSession m1(&log);
    ASSERT_TRUE(m1.started);
    float& time = m1.time;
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
  }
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

namespace {

const char* StateName(int state) {
  static const char* const kNames[] = {"awaiting creator", "site clearing", "levelling", "under construction",
                                       "working", "dismantle ordered", "dismantling"};
  return state >= 0 && state < 7 ? kNames[state] : "?";
}

int CountOf(int player, const UnitTemplate* t) {
  int n = 0;
  for (Entity* e = thePlayerTable().records[player].first_entity; e; e = e->next) n += e->tmpl == t ? 1 : 0;
  return n;
}

TEST(MissionRun, AFactoryPlacedInTheMissionIsBuiltProducesAndIsDemolished) {
  GlInfo info;
  ASSERT_TRUE(QueryGlInfo(GlMode::Headless, &info)) << "no headless OpenGL context";
  testsupport::TempProgramDir dir;
  ASSERT_TRUE(testsupport::MountDemoArchive()) << "run `make build` first";
  std::string log;
  std::string story;  // what a person reads: each state and the stocks
  const std::string out = testsupport::TestOutputDir("building");
  {
    DemoMissionSession m1(&log);
    ASSERT_TRUE(m1.started);
    PlayerRecord& owner = thePlayerTable().records[0];
    float* stocks = owner.resources;
    auto tellStocks = [&](const char* when) {
      StrAppendFormat(&story, "%s: steel %.0f, energy %.0f, water %.0f\n", when, stocks[RES_STEEL], stocks[RES_ENERGY],
                      stocks[RES_WATER]);
    };
    // m1 starts poor: stocks for a factory and a tank.
    stocks[RES_STEEL] = 6000.0f;
    stocks[RES_ENERGY] = 6000.0f;
    stocks[RES_WATER] = 2000.0f;
    stocks[RES_SPECIAL_STEEL] = 1000.0f;
    tellStocks("before");
    auto* factory = dynamic_cast<BuildingBase*>(PlaceBesideTheFactory("demo_factory"));
    ASSERT_NE(factory, nullptr);
    const uint32_t id = factory->props.id;
    // Two creators at work, set directly: the economy headquarters sends real ones later.
    int last = -1;
    for (int i = 0; i < 4000 && factory->state != Working; ++i) {
      factory->working_creators = 2;
      if (factory->state != last) {
        StrAppendFormat(&story, "%.1f s: %s\n", m1.time, StateName(factory->state));
        last = factory->state;
      }
      RunFrames(1, &m1.time, 0.25f);
    }
    ASSERT_EQ(factory->state, Working) << story;
    StrAppendFormat(&story, "%.1f s: %s\n", m1.time, StateName(factory->state));
    tellStocks("built");
    const float builtSteel = stocks[RES_STEEL];

    const UnitTemplate* tank = GetUnitTemplate("alligator", true);
    ASSERT_NE(tank, nullptr);
    const int tanks = CountOf(0, tank);
    factory->props.AddCreation(tank, 1);
    factory->props.work_state = 1;
    factory->props.creation_target = -1;  // out by its own door, not to the harbour
    // No tubes or rails were laid to the new site: it is joined directly, as the creators are;
    // and the work step runs here, as the HUD's economy tick will run it.
    for (int i = 0; i < 4000 && CountOf(0, tank) == tanks; ++i) {
      factory->props.tube_connected = 1;
      factory->props.energy_connected = 1;
      RunFrames(1, &m1.time, 0.25f);
      factory->DoWork(m1.time);
    }
    Vec3 at;
    EXPECT_EQ(CountOf(0, tank), tanks + 1)
        << "elapsed " << factory->props.creation_resources[6] << " delay " << factory->spawn_delay << " node "
        << factory->GetNodeWorldPos("_UnitPos", &at) << " queue " << factory->props.creations.size();
    StrAppendFormat(&story, "%.1f s: produced %s\n", m1.time, tank->name.c_str());
    tellStocks("produced");

    const float beforeDemolish = stocks[RES_STEEL];
    factory->AdvanceBuildState(0);
    for (int i = 0; i < 4000 && theGameServer().FindEntityById(id); ++i) {
      if (auto* b = dynamic_cast<BuildingBase*>(theGameServer().FindEntityById(id))) {
        b->working_creators = 2;
        if (b->state != last) {
          StrAppendFormat(&story, "%.1f s: %s\n", m1.time, StateName(b->state));
          last = b->state;
        }
      }
      RunFrames(1, &m1.time, 0.25f);
    }
    EXPECT_EQ(theGameServer().FindEntityById(id), nullptr);
    StrAppendFormat(&story, "%.1f s: gone\n", m1.time);
    tellStocks("demolished");
    EXPECT_LT(builtSteel, 6000.0f);
    EXPECT_GE(stocks[RES_STEEL], beforeDemolish);
  }
  std::ofstream(out + "/factory.txt") << story;
  std::ofstream(out + "/log.txt") << log;
  for (const char* state : {"under construction", "working", "produced alligator", "gone"})
    EXPECT_NE(story.find(state), std::string::npos) << state << "\n" << story;
}

}  // namespace

namespace {

// The world point of a tile's centre.
Vec3 TileCentre(int tx, int ty) {
  const float x = float(tx * 16 - kGridWorldHalf + 8), z = float(ty * 16 - kGridWorldHalf + 8);
  return {x, theGrid->ground_height_at(x, z), z};
}

TEST(MissionRun, MoreTubesInTheMissionAreLaidRealisedAndDrawn) {
  GlInfo info;
  ASSERT_TRUE(QueryGlInfo(GlMode::Headless, &info)) << "no headless OpenGL context";
  testsupport::TempProgramDir dir;
  ASSERT_TRUE(testsupport::MountDemoArchive()) << "run `make build` first";
  std::string log;
  const std::string out = testsupport::TestOutputDir("tubes");
  {
    DemoMissionSession m1(&log);
    ASSERT_TRUE(m1.started);
    PlayerRecord& owner = thePlayerTable().records[0];
    TubesNet* net = PlayerTubesNet(0);
    ASSERT_NE(net, nullptr);
    // As the tube drawing lays them: a tube across the trunk east of the headquarters, bending
    // south-west at its end.
    net->LaySegment(4157, 4121, 4157, 4130, nullptr, nullptr);
    net->LaySegment(4157, 4130, 4154, 4133, nullptr, nullptr);
    net->CreateRealTubes(&owner, 1);
    owner.economy->CheckHQConnections();
    RunFrames(20, &m1.time, 0.05f);
    for (Entity* e = owner.first_entity; e; e = e->next) {
      if (e->IsBuilding() && e->tmpl && e->tmpl->name == "aldiniummine") {
        EXPECT_EQ(e->props.tube_connected, 0);
      }
    }

    const Vec3 at = TileCentre(4155, 4126);
    const Vec3 eye = {at.x - 40.0f, at.y + 110.0f, at.z - 140.0f};
    const std::vector<uint32_t> pipes = DrawMission(eye, at);
    testsupport::WritePng(out + "/m1_pipes.png", kW, kH, pipes.data());
    const std::vector<uint32_t> bare = DrawMission(eye, at, {false, true});
    EXPECT_GT(Differing(pipes, bare), 2000);
  }
  std::ofstream(out + "/m1_log.txt") << log;
  EXPECT_NE(log.find("building connected: economyhq"), std::string::npos);
  EXPECT_EQ(log.find("building connected: aldiniummine"), std::string::npos);
}

}  // namespace

namespace {

// The mission text box alone on a cleared frame.
std::vector<uint32_t> DrawTextBox() {
  crSetClearColor(0x00000000);
  EXPECT_EQ(crBeginFrame(), 0);
  crSetViewport(0, 0, kW, kH);
  theEventManager().DrawMissionText();
  EXPECT_EQ(crEndFrame(false), 0);
  return testsupport::ReadBackBuffer(kW, kH);
}

TEST(MissionRun, TheTutorialEventsOfTheMissionPlayToItsEnd) {
  GlInfo info;
  ASSERT_TRUE(QueryGlInfo(GlMode::Headless, &info)) << "no headless OpenGL context";
  testsupport::TempProgramDir dir;
  ASSERT_TRUE(testsupport::MountDemoArchive()) << "run `make build` first";
  std::string log;
  std::string story;  // what a person reads: each step and the text box it left
  const std::string out = testsupport::TestOutputDir("events");
  StubTraceEnable(true);
  StubTraceClear();
  {
    DemoMissionSession m1(&log);
    ASSERT_TRUE(m1.started);
    ASSERT_GT(LoadLanguageTexts(0), 0);
    // The start-up's fonts at this width: the box's slot 3 and the bold of its markup.
    ASSERT_TRUE(LoadStartupFont(3, "normal") && LoadStartupFont(4, "normal_b"));
    EventManager& events = theEventManager();
    ASSERT_EQ(events.GetEventCount(), 10);
    int shot = 0;
    auto step = [&](const char* what) {
      const char* text = events.GetMissionText();
      StrAppendFormat(&story, "%s: text box %s\n", what, text ? text : "(closed)");
      for (const std::string& line : StubTraceLog())
        if (line.rfind("EventManager: event ", 0) == 0) story += "  " + line + "\n";
      StubTraceClear();
      if (text) testsupport::WritePng(StrFormat("%s/%d_%s.png", out.c_str(), shot++, what), kW, kH, DrawTextBox().data());
    };
    // The first frame: the intro locks everything but the blinking end-turn button.
    RunFrames(1, &m1.time, 0.05f);
    step("first_frame");
    ASSERT_NE(events.GetMissionText(), nullptr);
    EXPECT_STREQ(events.GetMissionText(), theTextDatabase().GetText("ev_m1_intro"));
    const std::vector<uint32_t> box = DrawTextBox();
    EXPECT_EQ(At(box, 35, 36) & 0xFF00FFu, 0u);  // the dark green fill
    EXPECT_GT(At(box, 35, 36) & 0x00FF00u, 0u);
    EXPECT_EQ(At(box, 20, 20), 0u);              // outside the box
    int lit = 0;  // the text: light green over the box
    for (int y = 36; y < 70; ++y)
      for (int x = 36; x < kW; ++x) lit += (At(box, x, y) & 0xFF00u) > 0xC000u ? 1 : 0;
    EXPECT_GT(lit, 100);
    EXPECT_TRUE(theInputLocks().ButtonAllowed(7));
    EXPECT_FALSE(theInputLocks().ButtonAllowed(3));
    EXPECT_TRUE(theGuiManager().IsButtonHighlighted(7));

    // Space would lose the mission, but that event was switched off.
    EventManager::OnSpacePressed();
    EventManager::OnCameraForward();
    step("space_and_camera");
    EXPECT_EQ(theGameState, GS_InGame);

    // The end-turn button of the command bar.
    EventManager::OnButtonPressed(7);
    step("end_turn");
    EXPECT_TRUE(theInputLocks().ButtonAllowed(3));
    EXPECT_FALSE(theGuiManager().IsButtonHighlighted(7));

    // A light weapon factory built by two creators reaches goal 0.
    PlayerRecord& owner = thePlayerTable().records[0];
    for (float& stock : owner.resources) stock = 20000.0f;
    auto* factory = dynamic_cast<BuildingBase*>(PlaceBesideTheFactory("lightweaponfactory"));
    ASSERT_NE(factory, nullptr);
    for (int i = 0; i < 4000 && factory->state != Working; ++i) {
      factory->working_creators = 2;
      RunFrames(1, &m1.time, 0.25f);
    }
    ASSERT_EQ(factory->state, Working);
    step("factory_built");
    EXPECT_TRUE(theGoalList().Get(0)->reached);
    EXPECT_EQ(theGameState, GS_InGame);

    // A unit arrives at the pumping station: the chain scout, quake, finale reaches goal 1.
    Entity* scout = nullptr;
    for (Entity* e = owner.first_entity; e && !scout; e = e->next)
      if (e->IsUnit() && EventManager::MatchUnitFilter("#anyunit", e, true)) scout = e;
    ASSERT_NE(scout, nullptr);
    const int units = CountEntities();
    scout->SetPosition(848, 560, int(theGrid->height_at(848, 560)), true, true);
    EventManager::OnUnitPlaced(scout);
    step("unit_in_square");
    EXPECT_EQ(CountEntities(), units + 2);  // the reinforcements
    EXPECT_TRUE(theGoalList().Get(1)->reached);
    EXPECT_EQ(theGameState, GS_MissionWon);
    FreeStartupFonts();
  }
  StubTraceEnable(false);
  std::ofstream(out + "/events.txt") << story;
  std::ofstream(out + "/log.txt") << log;
  size_t at = 0;
  for (const char* run : {"event intro runs", "event skip runs", "event camera runs", "event end_turn runs",
                          "event factory runs", "event scout runs", "event quake runs", "event finale runs"}) {
    const size_t found = story.find(run, at);
    EXPECT_NE(found, std::string::npos) << run << "\n" << story;
    if (found != std::string::npos) at = found;
  }
  EXPECT_EQ(story.find("event never runs"), std::string::npos);
  EXPECT_NE(log.find("Grid::load_cluster(129, 128, \"data\\scenarios\\demo\\m1\\quake\\xcl8180\""), std::string::npos);
}

}  // namespace
