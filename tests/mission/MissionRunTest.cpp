// The demo mission m1 as a player starts it: single play through the game server, a few hundred
// in-game frames, pictures of the base, the units and the weather on headless OpenGL, then the
// unload. The pictures and the general log go to build/test-output/mission.
#include <gtest/gtest.h>

#include <algorithm>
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
#include "buildings/EnergyNet.h"
#include "buildings/ItemsNet.h"
#include "buildings/TubesNet.h"
#include "core/EntityLookups.h"
#include "core/EntityUpdate.h"
#include "core/GameState.h"
#include "core/PlayerTable.h"
#include "core/RunFrame.h"
#include "core/CallTrace.h"
#include "gui/GuiManager.h"
#include "gui/MessageLines.h"
#include "screens/GameInput.h"
#include "platform/fs/Fs.h"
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
#include "scenario/SaveGame.h"
#include "scenario/UnitTemplate.h"
#include "screens/GameView.h"
#include "screens/PlacementState.h"
#include "services/GameConstants.h"
#include "services/CLogManager.h"
#include "services/FileLibrary.h"
#include "services/GameRandom.h"
#include "services/GoalList.h"
#include "services/StrFormat.h"
#include "services/TextDatabase.h"
#include "support/BeamLight.h"
#include "support/DemoDevice.h"
#include "support/DemoMissionSession.h"
#include "support/PngWriter.h"
#include "support/TestSupport.h"
#include "support/WorldPicture.h"
#include "terrain/Grid.h"
#include "terrain/GridRay.h"
#include "terrain/GridTypes.h"
#include "units/UnitClasses.h"
#include "units/UnitCreator.h"

using namespace d3d7;

namespace {

constexpr int kW = 640, kH = 480;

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

using Layers = testsupport::WorldLayers;

std::vector<uint32_t> DrawMission(const Vec3& eye, const Vec3& target, Layers layers = {}) {
  return testsupport::DrawWorld(kW, kH, eye, target, layers);
}

using testsupport::RunFrames;

int CountEntities() {
  int n = 0;
  PlayerTable& players = thePlayerTable();
  for (int p = 0; p < players.count; ++p)
    for (Entity* e = players.records[p].first_entity; e; e = e->next) ++n;
  return n;
}

int FlyingDrones(int player) {
  int n = 0;
  for (Entity* e = thePlayerTable().records[player].first_entity; e; e = e->next)
    if (const auto* d = dynamic_cast<const UnitCreator*>(e)) n += d->IsFlying() ? 1 : 0;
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

TEST(MissionRun, DemoMissionStartsRunsIsDrawnAndUnloads) {
  GlInfo info;
  ASSERT_TRUE(QueryGlInfo(GlMode::Headless, &info)) << "no headless OpenGL context";
  testsupport::TempProgramDir dir;  // logs, save\work and data\temp stay out of the tree
  ASSERT_TRUE(testsupport::MountDemoArchive()) << "run `make build` first";
  std::string log;
  const std::string out = testsupport::TestOutputDir("mission");
  {
    testsupport::DemoMissionSession m1(&log, kW, kH);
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
    testsupport::DemoMissionSession m1(&log, kW, kH);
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

// m1's economy headquarters over a minute and a half of game time: its income in the stocks with
// nothing but the in-game frames (the HUD's economy tick runs its work step after the four start-up
// frames), its creators, and a factory placed from its build menu that the creators fly to and build.
TEST(MissionRun, TheHeadquartersEarnsAndItsCreatorsBuildAPlacedFactory) {
  GlInfo info;
  ASSERT_TRUE(QueryGlInfo(GlMode::Headless, &info)) << "no headless OpenGL context";
  testsupport::TempProgramDir dir;
  ASSERT_TRUE(testsupport::MountDemoArchive()) << "run `make build` first";
  std::string log;
  std::string story;
  const std::string out = testsupport::TestOutputDir("buildings");
  {
    testsupport::DemoMissionSession m1(&log, kW, kH);
    ASSERT_TRUE(m1.started);
    PlayerRecord& owner = thePlayerTable().records[0];
    float* stocks = owner.resources;
    auto* hq = dynamic_cast<BHQEconomyMode*>(FindEconomyHQ(0));
    ASSERT_NE(hq, nullptr);
    auto tellStocks = [&](const char* when) {
      StrAppendFormat(&story, "%.1f s %s: iron %.1f, steel %.1f, high steel %.1f, energy %.1f, water %.1f\n", m1.time,
                      when, stocks[RES_IRON], stocks[RES_STEEL], stocks[RES_SPECIAL_STEEL], stocks[RES_ENERGY],
                      stocks[RES_WATER]);
    };
    // The base's other buildings wait out a long start delay, so that the stocks show the
    // headquarters alone.
    for (Entity* e = owner.first_entity; e; e = e->next)
      if (e != hq && e->IsBuilding()) static_cast<BuildingBase*>(e)->work_delay = 1 << 20;
    RunFrames(8, &m1.time, 0.25f);
    ASSERT_GT(hq->last_work_time, 0.0f);
    // m1 starts with more water than its storage holds: the tick has cut it down. Room for the income.
    EXPECT_FLOAT_EQ(stocks[RES_WATER], owner.capacities[RES_WATER]);
    stocks[RES_WATER] -= 100.0f;
    const float start[RES_COUNT] = {stocks[0], stocks[1], stocks[2], stocks[3], stocks[4], stocks[5]};
    tellStocks("start");
    const float from = m1.time;
    while (m1.time - from < 60.0f - 1e-3f) RunFrames(1, &m1.time, 0.25f);
    tellStocks("a minute later");
    EXPECT_NEAR(stocks[RES_IRON] - start[RES_IRON], 60.0f * EconomyHQ_IronPerSecond, 0.05f);
    EXPECT_NEAR(stocks[RES_ENERGY] - start[RES_ENERGY], 60.0f * EconomyHQ_EnergyPerSecond, 0.5f);
    EXPECT_NEAR(stocks[RES_STEEL] - start[RES_STEEL], 60.0f * EconomyHQ_SteelPerSecond, 0.05f);
    EXPECT_NEAR(stocks[RES_SPECIAL_STEEL] - start[RES_SPECIAL_STEEL], 60.0f * EconomyHQ_HighSteelPerSecond, 0.05f);
    EXPECT_NEAR(stocks[RES_WATER] - start[RES_WATER], 60.0f * EconomyHQ_WaterPerSecond, 0.05f);
    EXPECT_FLOAT_EQ(stocks[RES_ALDINIUM], start[RES_ALDINIUM]);
    EXPECT_FLOAT_EQ(hq->props.work_time_step, 0.25f);
    // m1 gives the player two creators: the headquarters makes no first four of its own.
    EXPECT_EQ(hq->free_creators.size() + hq->working_creators.size(), 2u);
    StrAppendFormat(&story, "creators: %zu free, %zu working\n", hq->free_creators.size(),
                    hq->working_creators.size());

    // A factory placed from the build menu, beside the base's own.
    Entity* model = nullptr;
    for (Entity* e = owner.first_entity; e; e = e->next)
      if (e->tmpl && e->tmpl->name == "demo_factory") model = e;
    ASSERT_NE(model, nullptr);
    stocks[RES_STEEL] = stocks[RES_ENERGY] = stocks[RES_WATER] = 6000.0f;
    stocks[RES_SPECIAL_STEEL] = 1000.0f;
    hq->to_go_out = 2;
    hq->OnBuildingTabClick(static_cast<int>(model->tmpl->item_id), 0, 0);
    ASSERT_EQ(hq->pending_command, BHQEconomyMode::kModePlaceBuilding);
    PlacementState& ps = thePlacementState();
    ps.on_terrain = 1;
    std::vector<EntityCreateParams> created;
    theGameServer().recordCreations = &created;
    // The player clicks around the base's factory, nearest first, until a place is good.
    std::vector<std::pair<int, int>> offsets;
    for (int dy = -480; dy <= 480; dy += 32)
      for (int dx = -480; dx <= 480; dx += 32) offsets.emplace_back(dx, dy);
    std::stable_sort(offsets.begin(), offsets.end(), [](const auto& a, const auto& b) {
      return a.first * a.first + a.second * a.second < b.first * b.first + b.second * b.second;
    });
    int refused = 0;
    for (const auto& [dx, dy] : offsets) {
      ps.cursor[0] = float(model->props.x + dx);
      ps.cursor[2] = float(model->props.y + dy);
      hq->ExecuteTargetAction(nullptr);
      if (!created.empty()) {
        StrAppendFormat(&story, "%d clicks refused, placed at %+d %+d from the base's factory\n", refused, dx, dy);
        break;
      }
      ++refused;
    }
    theGameServer().recordCreations = nullptr;
    ASSERT_EQ(created.size(), 1u) << story;
    EXPECT_EQ(created[0].creator_argument, 2);
    BuildingBase* factory = nullptr;
    for (Entity* e = owner.first_entity; e; e = e->next)
      if (e != model && e->tmpl == model->tmpl) factory = dynamic_cast<BuildingBase*>(e);
    ASSERT_NE(factory, nullptr);
    const uint32_t id = factory->props.id;
    EXPECT_EQ(hq->CountRequestedCreators(static_cast<int>(id)), 2);
    int last = -1, mostWorking = 0;
    for (int i = 0; i < 6000 && factory->state != Working; ++i) {
      if (factory->state != last) {
        StrAppendFormat(&story, "%.1f s: %s, %d working, %d on the way, gate %d\n", m1.time,
                        StateName(factory->state), factory->working_creators, factory->moving_creators,
                        hq->gate_state);
        last = factory->state;
      }
      mostWorking = std::max(mostWorking, factory->working_creators);
      RunFrames(1, &m1.time, 0.25f);
      ASSERT_EQ(theGameServer().FindEntityById(id), factory);
    }
    StrAppendFormat(&story, "%.1f s: %s\n", m1.time, StateName(factory->state));
    EXPECT_EQ(factory->state, Working) << story;
    EXPECT_EQ(mostWorking, 2);
    // The creators fly home and are free again.
    for (int i = 0; i < 400 && hq->free_creators.size() < 2; ++i) RunFrames(1, &m1.time, 0.25f);
    EXPECT_EQ(hq->free_creators.size(), 2u);
    EXPECT_TRUE(hq->requests.empty());
    tellStocks("built");
  }
  std::ofstream(out + "/headquarters.txt") << story;
  std::ofstream(out + "/headquarters_log.txt") << log;
  EXPECT_NE(story.find("working"), std::string::npos) << story;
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
    testsupport::DemoMissionSession m1(&log, kW, kH);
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
  // Every building the mission's tubes end at reaches the headquarters; the aldinium mine never.
  for (const char* name : {"economyhq", "ironoremine", "powerplant", "specialsteelworks", "steelworks",
                           "airplanefactory", "lightweaponfactory", "militarystructuresfactory", "academy",
                           "bigairport"})
    EXPECT_NE(log.find(std::string("building connected: ") + name + "\n"), std::string::npos) << name;
  EXPECT_EQ(log.find("building connected: aldiniummine"), std::string::npos);
}

// A factory placed in m1 asks the headquarters for two creators, which level and build it with
// beams under the flickering overlay on its site tiles; then a plant is damaged until it smokes and
// a steel works destroyed until it collapses. A picture of each stage goes to
// build/test-output/buildings.
TEST(MissionRun, APlacedFactoryIsBuiltWithBeamsAndOverlayAndBuildingsSmokeAndCollapse) {
  GlInfo info;
  ASSERT_TRUE(QueryGlInfo(GlMode::Headless, &info)) << "no headless OpenGL context";
  testsupport::TempProgramDir dir;
  ASSERT_TRUE(testsupport::MountDemoArchive()) << "run `make build` first";
  std::string log, story;
  const std::string out = testsupport::TestOutputDir("buildings");
  {
    testsupport::DemoMissionSession m1(&log, kW, kH);
    ASSERT_TRUE(m1.started);
    PlayerRecord& owner = thePlayerTable().records[0];
    for (float& stock : owner.resources) stock = 20000.0f;
    // The site tiles of the mission's own buildings were laid as they were loaded.
    for (Entity* e = owner.first_entity; e; e = e->next) {
      if (e->tmpl && e->tmpl->name == "demo_factory") {
        EXPECT_TRUE(static_cast<BuildingBase*>(e)->flags & kBuildingSiteTilesLaid);
      }
    }
    auto* factory = dynamic_cast<BuildingBase*>(PlaceBesideTheFactory("demo_factory"));
    ASSERT_NE(factory, nullptr);
    const Vec3 at = {float(factory->props.x), theGrid->ground_height_at(float(factory->props.x), float(factory->props.y)),
                     float(factory->props.y)};
    const Vec3 eye = {at.x - 70.0f, at.y + 95.0f, at.z - 120.0f};
    const Layers byState = {true, true, true};
    auto picture = [&](const char* name) {
      std::vector<uint32_t> px = DrawMission(eye, at, byState);
      testsupport::WritePng(out + "/" + name + ".png", kW, kH, px.data());
      StrAppendFormat(&story, "%.1f s: %s (state %d, creators %d working, %d moving)\n", m1.time, name, factory->state,
                      factory->working_creators, factory->moving_creators);
      return px;
    };
    const std::vector<uint32_t> placed = picture("1_placed");
    factory->RequestCreator(1);
    factory->RequestCreator(1);
    // The creators fly over from the headquarters; should none arrive, two are set to work
    // directly, the first of the headquarters' own standing in for the beams' source. The waits
    // between the pictures take quarter-second frames, as a slow machine's would be: the site
    // goes through the same states in a fifth of the drawn frames.
    for (int i = 0; i < 240 && factory->working_creators == 0; ++i) RunFrames(1, &m1.time, 0.25f);
    story += factory->working_creators > 0 ? "creators arrived\n" : "no creator arrived: set directly\n";
    if (factory->working_creators == 0) {
      factory->working_creators = 2;
      for (Entity* e = owner.first_entity; e && factory->first_creator == -1; e = e->next)
        if (e->tmpl && e->tmpl->name == "creator") factory->first_creator = int(e->props.id);
    }
    for (int i = 0; i < 80 && factory->state != Levelling; ++i) RunFrames(1, &m1.time, 0.25f);
    RunFrames(2, &m1.time, 0.05f);
    const std::vector<uint32_t> levelling = picture("2_levelling");
    for (int i = 0; i < 400 && factory->state != UnderConstruction; ++i) RunFrames(1, &m1.time, 0.25f);
    ASSERT_EQ(factory->state, UnderConstruction) << story;
    EXPECT_TRUE(factory->flags & kBuildingSiteTilesLaid);
    for (int i = 0; i < 800 && factory->GetBuildProgress() < 0.5f; ++i) RunFrames(1, &m1.time, 0.25f);
    int rays = 0;
    for (GridRay* ray = theGrid->active_rays(); ray; ray = ray->next) rays += ray->type == 7 ? 1 : 0;
    EXPECT_GT(rays, 0) << "no construction beams";
    const std::vector<uint32_t> building = picture("3_under_construction");
    for (int i = 0; i < 1600 && factory->state != Working; ++i) RunFrames(1, &m1.time, 0.25f);
    ASSERT_EQ(factory->state, Working) << story;
    RunFrames(4, &m1.time, 0.05f);
    const std::vector<uint32_t> built = picture("4_built");
    // The site's tiles and the building changed the view; the overlay and the beams are gone
    // once it works.
    EXPECT_GT(Differing(placed, levelling), 2000);
    EXPECT_GT(Differing(levelling, building), 2000);
    EXPECT_GT(Differing(building, built), 500);

    // A plant at a fifth of its health smokes from three of its four nodes.
    BuildingBase* plant = nullptr;
    BuildingBase* works = nullptr;
    for (Entity* e = owner.first_entity; e; e = e->next) {
      if (e->tmpl && e->tmpl->name == "powerplant") plant = dynamic_cast<BuildingBase*>(e);
      if (e->tmpl && e->tmpl->name == "steelworks") works = dynamic_cast<BuildingBase*>(e);
    }
    ASSERT_NE(plant, nullptr);
    ASSERT_NE(works, nullptr);
    EXPECT_NE(plant->smoke_node[0], -1);
    const Vec3 plantAt = plant->props.anim_position;
    const Vec3 plantEye = {plantAt.x - 60.0f, plantAt.y + 80.0f, plantAt.z - 110.0f};
    const std::vector<uint32_t> whole = DrawMission(plantEye, plantAt, byState);
    plant->props.health = plant->props.health_max / 5;
    RunFrames(40, &m1.time, 0.05f);
    int on = 0;
    for (uint8_t b : plant->smoke_on) on += b;
    EXPECT_EQ(on, 3);
    const std::vector<uint32_t> smoking = DrawMission(plantEye, plantAt, byState);
    testsupport::WritePng(out + "/5_smoking.png", kW, kH, smoking.data());
    EXPECT_GT(Differing(whole, smoking), 300);

    // The steel works falls: blasts over its footprint, shaking and sinking.
    const Vec3 worksAt = works->props.anim_position;
    const Vec3 worksEye = {worksAt.x - 60.0f, worksAt.y + 80.0f, worksAt.z - 110.0f};
    const std::vector<uint32_t> standing = DrawMission(worksEye, worksAt, byState);
    works->StartDestruction(4.0f);
    RunFrames(40, &m1.time, 0.05f);
    EXPECT_LT(works->props.anim_position.y, worksAt.y - 1.0f);
    int blasts = 0;
    for (Entity* e = thePlayerTable().records[kNeutralPlayer].first_entity; e; e = e->next)
      blasts += e->tmpl && e->tmpl->name.rfind("explo_build_0", 0) == 0 ? 1 : 0;
    EXPECT_GT(blasts, 0);
    const std::vector<uint32_t> falling = DrawMission(worksEye, worksAt, byState);
    testsupport::WritePng(out + "/6_collapsing.png", kW, kH, falling.data());
    EXPECT_GT(Differing(standing, falling), 2000);
    StrAppendFormat(&story, "smoke nodes on: %d, blasts: %d\n", on, blasts);
  }
  std::ofstream(out + "/stages.txt") << story;
  std::ofstream(out + "/log.txt") << log;
}

}  // namespace

namespace {

// The Klaywors of the player standing on the point, and whether each is on its way out.
std::vector<Entity*> KlayworsAt(int player, int x, int y) {
  std::vector<Entity*> out;
  for (Entity* e = thePlayerTable().records[player].first_entity; e; e = e->next)
    if (e->tmpl && e->tmpl->name == "klaywor" && e->props.x == x && e->props.y == y) out.push_back(e);
  return out;
}

// m1's pillbox has just been set down by the Klaywor standing on it: the mission unfolds it
// without creators or stocks and takes the Klaywor away.
TEST(MissionRun, TheReadyMadePillboxUnfoldsByItselfAndItsKlayworGoes) {
  GlInfo info;
  ASSERT_TRUE(QueryGlInfo(GlMode::Headless, &info)) << "no headless OpenGL context";
  testsupport::TempProgramDir dir;
  ASSERT_TRUE(testsupport::MountDemoArchive()) << "run `make build` first";
  std::string log;
  {
    testsupport::DemoMissionSession m1(&log, kW, kH);
    ASSERT_TRUE(m1.started);
    PlayerRecord& owner = thePlayerTable().records[0];
    BuildingBase* pillbox = nullptr;
    for (Entity* e = owner.first_entity; e; e = e->next)
      if (e->tmpl && e->tmpl->name == "pillbox") pillbox = dynamic_cast<BuildingBase*>(e);
    ASSERT_NE(pillbox, nullptr);
    const uint32_t id = pillbox->props.id;
    const int x = pillbox->props.x, y = pillbox->props.y;
    const std::vector<Entity*> carriers = KlayworsAt(0, x, y);
    ASSERT_EQ(carriers.size(), 1u);
    const uint32_t carrier = carriers[0]->props.id;
    const float steel = owner.resources[RES_STEEL], energy = owner.resources[RES_ENERGY];
    const int klaywors = [&] {
      int n = 0;
      for (Entity* e = owner.first_entity; e; e = e->next) n += e->tmpl && e->tmpl->name == "klaywor" ? 1 : 0;
      return n;
    }();
    // The first frames already run the construction: the Klaywor is sent away on the first.
    RunFrames(1, &m1.time, 0.05f);
    pillbox = dynamic_cast<BuildingBase*>(theGameServer().FindEntityById(id));
    ASSERT_NE(pillbox, nullptr);
    EXPECT_EQ(pillbox->state, UnderConstruction);
    EXPECT_EQ(pillbox->working_creators, 0);
    EXPECT_TRUE(pillbox->flags & kBuildingKlayworRemoved);
    Entity* leaving = theGameServer().FindEntityById(carrier);
    EXPECT_TRUE(!leaving || leaving->props.BeingDestroyed());

    // Two seconds of unfolding (T of its line), nothing drawn from the stocks.
    RunFrames(50, &m1.time, 0.05f);
    pillbox = dynamic_cast<BuildingBase*>(theGameServer().FindEntityById(id));
    ASSERT_NE(pillbox, nullptr);
    EXPECT_EQ(pillbox->state, Working);
    EXPECT_FLOAT_EQ(pillbox->GetBuildProgress(), 1.0f);
    // The running economy only adds to them.
    EXPECT_GE(owner.resources[RES_STEEL], steel);
    EXPECT_GE(owner.resources[RES_ENERGY], energy);
    // Only the carrier went: the other Klaywor of the base stays.
    int left = 0;
    for (Entity* e = owner.first_entity; e; e = e->next)
      left += e->tmpl && e->tmpl->name == "klaywor" && !e->props.BeingDestroyed() ? 1 : 0;
    EXPECT_EQ(left, klaywors - 1);
    for (Entity* e : KlayworsAt(0, x, y)) EXPECT_TRUE(e->props.BeingDestroyed());
  }
  EXPECT_NE(log.find("(pillbox): state 3 -> 4"), std::string::npos) << log;
  EXPECT_EQ(log.find("(pillbox): state 4 ->"), std::string::npos);
}

}  // namespace

namespace {

// The running m1's energy net and technology tree, for a person to look at: the beams bright while
// there is energy and dim once the stock is drained (build/test-output/energy), and player 0's
// tree as text (build/test-output/tech).
TEST(MissionRun, TheEnergyBeamsAndTheTechnologyTreeOfTheRunningMission) {
  GlInfo info;
  ASSERT_TRUE(QueryGlInfo(GlMode::Headless, &info)) << "no headless OpenGL context";
  testsupport::TempProgramDir dir;
  ASSERT_TRUE(testsupport::MountDemoArchive()) << "run `make build` first";
  std::string log;
  std::string tree;
  {
    testsupport::DemoMissionSession m1(&log, kW, kH);
    ASSERT_TRUE(m1.started);
    RunFrames(20, &m1.time, 0.05f);
    PlayerRecord& owner = thePlayerTable().records[0];
    ASSERT_NE(owner.economy, nullptr);
    EAIController& eai = *owner.economy;
    const EnergyNet* net = eai.GetEnergyNet();
    ASSERT_NE(net, nullptr);
    ASSERT_NE(net->root, nullptr);
    // A headquarters is the root: the economy's, or the military one while it is switched on.
    EXPECT_TRUE(net->root->building->TypeId() == 62 || net->root->building->TypeId() == 68);
    // The relay post 201 units from its nearest node stays off the rails.
    Entity* relay = nullptr;
    for (Entity* e = owner.first_entity; e; e = e->next)
      if (e->tmpl && e->tmpl->name == "energyrelaypost") {
        EXPECT_EQ(e->props.energy_connected, e->props.y > 700 ? 0 : 1) << e->props.x << "," << e->props.y;
        if (e->props.x == 234) relay = e;  // the one linked only through another
      }
    ASSERT_NE(relay, nullptr);
    const EnergyLink* toRelay = nullptr;
    for (const EnergyLink* l = net->links; l; l = l->next)
      if (l->to->building == relay) toRelay = l;
    ASSERT_NE(toRelay, nullptr);
    EXPECT_EQ(toRelay->from->building->tmpl->name, "energyrelaypost");

    // The economy tick's energy step, as the HUD's tick will run it: stock and wind, then neither.
    // The frame clock stands still meanwhile, so that the pictures differ in their beams alone.
    float tickTime = m1.time;
    auto tick = [&] {
      tickTime += 0.05f;
      eai.Tick(tickTime);
    };
    auto produce = [&](float energy) {
      for (Entity* e = owner.first_entity; e; e = e->next) e->props.produced[RES_ENERGY] = 0.0f;
      for (Entity* e = owner.first_entity; e; e = e->next)
        if (e->tmpl && e->tmpl->name == "windmill") e->props.produced[RES_ENERGY] = energy;
    };
    owner.resources[RES_ENERGY] = 500.0f;
    produce(40.0f);
    tick();
    tick();
    EXPECT_EQ(net->beam_alpha, 255);
    const Vec3 target = {float(relay->props.x + 200), relay->props.anim_position.y, float(relay->props.y)};
    const Vec3 eye = {target.x, target.y + 260.0f, target.z - 330.0f};
    const std::vector<uint32_t> bright = DrawMission(eye, target, {true, false, true});
    owner.resources[RES_ENERGY] = 0.0f;
    produce(0.0f);
    tick();
    EXPECT_EQ(net->beam_alpha, 85);
    EXPECT_EQ(owner.resources[RES_ENERGY], 0.0f);
    const std::vector<uint32_t> dim = DrawMission(eye, target, {true, false, true});
    const std::vector<uint32_t> none = DrawMission(eye, target, {true, false, false});

    testsupport::ExpectBeamPictures(testsupport::TestOutputDir("energy") + "/m1_beams", kW, kH, bright, dim, none);

    const ItemsNet* items = eai.GetItemsNet();
    ASSERT_NE(items, nullptr);
    tree = items->Dump();
  }
  std::ofstream(testsupport::TestOutputDir("tech") + "/m1_player0.txt") << tree;
  // The base's buildings are done; the mission's limit file took the wind power research away.
  for (const char* line : {" building   economyhq                done available",
                           " building   pillbox                  done available",
                           " research   windpower                removed"})
    EXPECT_NE(tree.find(line), std::string::npos) << line << "\n" << tree;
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
  CallTraceEnable(true);
  CallTraceClear();
  {
    testsupport::DemoMissionSession m1(&log, kW, kH);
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
      for (const std::string& line : CallTraceLog())
        if (line.rfind("EventManager: event ", 0) == 0) story += "  " + line + "\n";
      CallTraceClear();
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
  CallTraceEnable(false);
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

// F6 quick-saves the running m1 and F7 loads it back on the next frame: what was placed since is
// gone and the base looks as it did. A quick save that fails half way keeps the earlier one, which
// still loads. The pictures go to build/test-output/saves.
TEST(MissionRun, QuickSaveAndQuickLoadShowTheSameScene) {
  GlInfo info;
  ASSERT_TRUE(QueryGlInfo(GlMode::Headless, &info)) << "no headless OpenGL context";
  testsupport::TempProgramDir dir;
  ASSERT_TRUE(testsupport::MountDemoArchive()) << "run `make build` first";
  std::string log;
  const std::string out = testsupport::TestOutputDir("saves");
  {
    testsupport::DemoMissionSession m1(&log, kW, kH);
    ASSERT_TRUE(m1.started);
    RunFrames(8, &m1.time, 0.25f);
    // The player's two drones fly home to their pad from where the mission puts them: saved in
    // flight, their jets would start a new cloud after the load. The pictures wait until they rest.
    for (int i = 0; i < 400 && FlyingDrones(0) > 0; ++i) RunFrames(1, &m1.time, 0.25f);
    ASSERT_EQ(FlyingDrones(0), 0);
    RunFrames(40, &m1.time, 0.25f);
    int own = 0;
    const Vec3 base = Middle(0, &own);
    const Vec3 eye = {base.x - 50.0f, base.y + 260.0f, base.z - 330.0f};

    theMessageLines().Clear();
    HandleGameKey(64, 1);  // F6
    const std::vector<std::string> shown = theMessageLines().Lines();
    EXPECT_NE(std::find(shown.begin(), shown.end(), "Game saved"), shown.end());
    // The factories of the player tell the loads apart: one is placed after each save.
    auto factories = [] {
      int n = 0;
      for (Entity* e = thePlayerTable().records[0].first_entity; e; e = e->next)
        if (e->tmpl && e->tmpl->name == "demo_factory") ++n;
      return n;
    };
    const int saved = factories();
    const std::vector<uint32_t> before = DrawMission(eye, base);
    testsupport::WritePng(out + "/quicksave.png", kW, kH, before.data());

    ASSERT_NE(PlaceBesideTheFactory("demo_factory"), nullptr);
    RunFrames(4, &m1.time, 0.25f);
    ASSERT_EQ(factories(), saved + 1);
    HandleGameKey(65, 1);  // F7: the load runs on the next frame
    RunFrames(1, &m1.time, 0.25f);
    ASSERT_EQ(theGameState, GS_InGame);
    EXPECT_TRUE(theMissionLoader().loadedFromSave);
    EXPECT_EQ(factories(), saved);
    const std::vector<uint32_t> after = DrawMission(eye, base);
    testsupport::WritePng(out + "/quickload.png", kW, kH, after.data());
    const int differing = Differing(before, after);
    EXPECT_LT(differing, kW * kH / 50) << "of " << kW * kH;

    // A later quick save fails at its tenth write: the message says so, and F7 brings back the first.
    ASSERT_NE(PlaceBesideTheFactory("demo_factory"), nullptr);
    // The loaded game's first-frame autosave says "Game saved" once the disk has it: before this.
    WaitForSaveWriter();
    theMessageLines().Clear();
    pfs::FailNthWrite(10);
    HandleGameKey(64, 1);
    pfs::FailNthWrite(0);
    const std::vector<std::string> failed = theMessageLines().Lines();
    EXPECT_NE(std::find(failed.begin(), failed.end(), "Game not saved"), failed.end());
    EXPECT_EQ(std::find(failed.begin(), failed.end(), "Game saved"), failed.end());
    HandleGameKey(65, 1);
    RunFrames(1, &m1.time, 0.25f);
    ASSERT_EQ(theGameState, GS_InGame);
    EXPECT_EQ(factories(), saved);
  }
  std::ofstream(out + "/quicksave_log.txt") << log;
}

}  // namespace
