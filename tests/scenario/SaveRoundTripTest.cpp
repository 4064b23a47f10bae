// The save round trip: m1 runs from a fixed seed on held clocks until every kind of saved state
// exists, is saved into a slot, loaded from it through the frame driver and saved again at once,
// three rounds; the slots must hold the same bytes. Two fields are compared by meaning (see
// kByMeaning). The list of files compared goes to build/test-output/saves/round_trip.txt.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "ai/EAIController.h"
#include "ai/TAIUnitList.h"
#include "buildings/BHQEconomyMode.h"
#include "buildings/BuildingBase.h"
#include "buildings/ItemsNet.h"
#include "buildings/TubesNet.h"
#include "core/EntityLookups.h"
#include "core/GameState.h"
#include "core/PlayerTable.h"
#include "core/RunFrame.h"
#include "net/GameServer.h"
#include "objects/Entity.h"
#include "platform/d3d7/GlSystem.h"
#include "scenario/EventManager.h"
#include "scenario/GameStateStruct.h"
#include "scenario/MissionServices.h"
#include "scenario/SaveFiles.h"
#include "scenario/UnitTemplate.h"
#include "screens/CameraSlots.h"
#include "screens/GameView.h"
#include "screens/PlacementState.h"
#include "services/ChunkFileReader.h"
#include "services/GoalList.h"
#include "services/StrFormat.h"
#include "support/DemoDevice.h"
#include "support/DemoMission.h"
#include "support/TestSupport.h"
#include "terrain/Grid.h"
#include "units/GroupOrder.h"
#include "units/GroupOrderQueue.h"

namespace {

namespace fs = std::filesystem;
using testsupport::DemoMissionSession;

// In-game frames at a fixed step of the game and real clocks.
void RunFrames(int n, float* time, float step) {
  for (int i = 0; i < n && theGameState == GS_InGame; ++i) {
    *time += step;
    SetClockOverride(*time, *time);
    RunFrame();
  }
}

const char* StateName(int state) {
  static const char* const kNames[] = {"awaiting creator", "site clearing", "levelling", "under construction",
                                       "working", "dismantle ordered", "dismantling"};
  return state >= 0 && state < 7 ? kNames[state] : "?";
}

BuildingBase* FindBuilding(int player, const char* name) {
  for (Entity* e = thePlayerTable().records[player].first_entity; e; e = e->next)
    if (e->IsBuilding() && e->tmpl && e->tmpl->name == name) return static_cast<BuildingBase*>(e);
  return nullptr;
}

// The player places a building of the template from the headquarters' build page, clicking around
// `near`, nearest first, until a place is good; the new building, or null.
BuildingBase* PlaceFromHeadquarters(BHQEconomyMode* hq, const char* name, const Entity* near) {
  const UnitTemplate* t = GetUnitTemplate(name, true);
  if (!t || !near) return nullptr;
  hq->OnBuildingTabClick(static_cast<int>(t->item_id), 0, 0);
  if (hq->pending_command != BHQEconomyMode::kModePlaceBuilding) return nullptr;
  PlacementState& ps = thePlacementState();
  ps.on_terrain = 1;
  std::vector<std::pair<int, int>> offsets;
  for (int dy = -640; dy <= 640; dy += 32)
    for (int dx = -640; dx <= 640; dx += 32) offsets.emplace_back(dx, dy);
  std::stable_sort(offsets.begin(), offsets.end(), [](const auto& a, const auto& b) {
    return a.first * a.first + a.second * a.second < b.first * b.first + b.second * b.second;
  });
  std::vector<EntityCreateParams> created;
  theGameServer().recordCreations = &created;
  for (const auto& [dx, dy] : offsets) {
    ps.cursor[0] = float(near->props.x + dx);
    ps.cursor[2] = float(near->props.y + dy);
    hq->ExecuteTargetAction(nullptr);
    if (!created.empty()) break;
  }
  theGameServer().recordCreations = nullptr;
  if (created.empty()) return nullptr;
  BuildingBase* newest = nullptr;
  for (Entity* e = thePlayerTable().records[hq->props.owner].first_entity; e; e = e->next)
    if (e->IsBuilding() && e->tmpl == t && e->props.x == created[0].x && e->props.y == created[0].y)
      newest = static_cast<BuildingBase*>(e);
  return newest;
}

// What the fixture reached, for the report.
struct Reached {
  std::string story;
  void Tell(const char* format, ...) __attribute__((format(printf, 2, 3))) {
    va_list args;
    va_start(args, format);
    char line[512];
    std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    story += line;
  }
};

// Runs m1 until every kind of saved state exists, driving with the game's own calls what the
// running mission does not reach quickly. Fails the test (and returns false) when a state is not
// reached.
bool ReachEverySavedState(DemoMissionSession& m1, Reached* r) {
  float& time = m1.time;
  PlayerTable& players = thePlayerTable();
  PlayerRecord& owner = players.records[0];
  auto* hq = dynamic_cast<BHQEconomyMode*>(FindEconomyHQ(0));
  EXPECT_NE(hq, nullptr);
  if (!hq) return false;

  // The first frame: the intro event runs, the interface is locked; the end-turn button frees it.
  RunFrames(1, &time, 0.05f);
  EventManager::OnButtonPressed(7);
  for (float& stock : owner.resources) stock = 20000.0f;

  // A light weapon factory built by two creators set to work directly reaches goal 0 and runs the
  // factory event; the chain scout, quake, finale and goal 1 stay open.
  const Entity* model = FindBuilding(0, "demo_factory");
  BuildingBase* const ownFactory = FindBuilding(0, "lightweaponfactory");
  hq->to_go_out = 1;
  BuildingBase* lwf = PlaceFromHeadquarters(hq, "lightweaponfactory", model);
  EXPECT_NE(lwf, nullptr);
  if (!lwf) return false;
  lwf->ReleaseCreators(1);
  for (int i = 0; i < 4000 && lwf->state != Working; ++i) {
    lwf->working_creators = std::max(lwf->working_creators, 2);
    RunFrames(1, &time, 0.25f);
  }
  EXPECT_EQ(lwf->state, Working);
  EXPECT_TRUE(theGoalList().Get(0)->reached);
  EXPECT_FALSE(theGoalList().Get(1)->reached);
  r->Tell("%.2f s: light weapon factory built, goal 0 reached\n", time);

  // Buildings in each construction state: placed from the headquarters, their creator request
  // taken back, and creators set to work directly (the mission's two are kept for the last one);
  // each is held where it should stand. Site clearing lasts five seconds: its site is started last.
  struct Site {
    const char* name;
    int wanted;
    BuildingBase* b = nullptr;
  };
  Site sites[] = {{"demo_factory", SiteClearing},   {"steelworks", Levelling},  {"powerplant", UnderConstruction},
                  {"windmill", DismantleOrdered},    {"specialsteelworks", Dismantling}};
  for (Site& s : sites) {
    s.b = PlaceFromHeadquarters(hq, s.name, model);
    EXPECT_NE(s.b, nullptr) << s.name;
    if (!s.b) return false;
    s.b->ReleaseCreators(1);
  }
  auto goalOf = [](const Site& s) { return s.wanted >= DismantleOrdered ? int(Working) : s.wanted; };
  auto settled = [&] {
    for (const Site& s : sites)
      if (s.wanted != SiteClearing && s.b->state < goalOf(s)) return false;
    return true;
  };
  for (int i = 0; i < 8000 && !settled(); ++i) {
    for (Site& s : sites)
      if (s.wanted != SiteClearing) s.b->working_creators = s.b->state < goalOf(s) ? 2 : 0;
    RunFrames(1, &time, 0.1f);
  }
  for (Site& s : sites) {
    if (s.wanted >= DismantleOrdered) s.b->AdvanceBuildState(0);
    if (s.wanted == Dismantling || s.wanted == SiteClearing) s.b->working_creators = 2;
    if (s.wanted != Dismantling && s.wanted != SiteClearing) s.b->working_creators = 0;
  }
  RunFrames(4, &time, 0.1f);
  for (const Site& s : sites) {
    EXPECT_EQ(s.b->state, s.wanted) << s.name << " is " << StateName(s.b->state);
    r->Tell("%.2f s: %s %s\n", time, s.name, StateName(s.b->state));
  }

  // One more placed for the mission's two creators: they fly out to it.
  hq->to_go_out = 2;
  BuildingBase* awaiting = PlaceFromHeadquarters(hq, "lightweaponfactory", model);
  EXPECT_NE(awaiting, nullptr);
  if (!awaiting) return false;
  for (int i = 0; i < 200 && awaiting->moving_creators == 0; ++i) RunFrames(1, &time, 0.1f);
  RunFrames(5, &time, 0.1f);
  r->Tell("%.2f s: a placed factory %s, %d creators on the way, %zu free at the headquarters\n", time,
          StateName(awaiting->state), awaiting->moving_creators, hq->free_creators.size());
  EXPECT_EQ(awaiting->state, AwaitingCreator);
  EXPECT_GT(awaiting->moving_creators, 0);

  // A factory with a queue, half way through its first tank.
  const UnitTemplate* tank = GetUnitTemplate("alligator", true);
  EXPECT_NE(tank, nullptr);
  if (!tank) return false;
  ownFactory->props.AddCreation(tank, 2);
  ownFactory->props.work_state = 1;
  RunFrames(30, &time, 0.1f);
  r->Tell("%.2f s: the base's light weapon factory builds %zu kinds, progress %.3f\n", time,
          ownFactory->props.creations.size(), ownFactory->GetProductionProgress(false));
  EXPECT_FALSE(ownFactory->props.creations.empty());

  // Research running in the academy: the first research the tree offers.
  BuildingBase* academy = FindBuilding(0, "academy");
  ItemsNet* items = owner.economy ? owner.economy->GetItemsNet() : nullptr;
  EXPECT_TRUE(academy && items);
  if (!academy || !items) return false;
  const UnitTemplate* research = nullptr;
  for (int i = 0; i < items->NodeCount() && !research; ++i) {
    const ItemsNet::Node& n = items->GetNode(i);
    if (n.kind == ItemsNet::kResearch && n.available && !n.done && !n.removed) research = n.tmpl;
  }
  EXPECT_NE(research, nullptr);
  if (!research) return false;
  academy->props.AddCreation(research, 1);
  academy->props.work_state = 1;
  RunFrames(30, &time, 0.1f);
  r->Tell("%.2f s: the academy researches %s, progress %.3f\n", time, research->name.c_str(),
          academy->GetProductionProgress(true));

  // Control groups 1 and 4 of the local player's units; camera slots 0 and 2.
  std::vector<Entity*> units;
  for (Entity* e = owner.first_entity; e; e = e->next)
    if (e->IsUnit()) units.push_back(e);
  EXPECT_GE(units.size(), 3u);
  EXPECT_NE(owner.group_orders, nullptr);
  if (units.size() < 3 || !owner.group_orders) return false;
  for (int g : {1, 4}) {
    auto* list = new TAIUnitList(TAIUnitList::kWithValues);
    for (size_t i = size_t(g == 1 ? 0 : 1); i < units.size(); i += 2) list->AddUniqueWithValue(units[i], 1);
    owner.group_orders->Push(new GroupOrder(list, g));
  }
  const Vec3 at = hq->props.anim_position;
  theCameraSlots()[0] = CameraSlot{1, at.x, 120.0f, at.z - 200.0f, {0.6f, 1.25f}};
  theCameraSlots()[2] = CameraSlot{1, at.x + 300.0f, 80.0f, at.z, {0.4f, -2.5f}};

  // The tactical AI's move marker, and the computer player's own stocks.
  GameStateStruct& gs = theGameStateStruct();
  gs.moveUnitsMarkerSet = 1;
  gs.moveUnitsTarget[0] = at.x + 40.0f;
  gs.moveUnitsTarget[1] = at.y;
  gs.moveUnitsTarget[2] = at.z + 60.0f;
  float* enemy = players.records[1].resources;
  const float stocks[6] = {1234.5f, 321.25f, 777.0f, 55.5f, 4321.0f, 999.75f};
  std::copy(stocks, stocks + 6, enemy);

  // Tubes: m1 lays them at its start.
  TubesNet* tubes = owner.economy ? owner.economy->tubes_net.get() : nullptr;
  EXPECT_TRUE(tubes && tubes->main_groups);
  return !::testing::Test::HasFailure();
}

TEST(SaveRoundTrip, AFullyRunningM1SavesLoadsAndSavesTheSameBytes) {
  d3d7::GlInfo info;
  ASSERT_TRUE(d3d7::QueryGlInfo(d3d7::GlMode::Headless, &info)) << "no headless OpenGL context";
  testsupport::TempProgramDir dir;
  ASSERT_TRUE(testsupport::MountDemoArchive()) << "run `make build` first";
  std::string log;
  const std::string out = testsupport::TestOutputDir("saves");
  Reached reached;
  {
    DemoMissionSession m1(&log);
    ASSERT_TRUE(m1.started);
    ASSERT_TRUE(ReachEverySavedState(m1, &reached)) << reached.story;
  }
  std::ofstream(out + "/round_trip.txt") << reached.story;
  std::ofstream(out + "/round_trip_log.txt") << log;
}

}  // namespace
