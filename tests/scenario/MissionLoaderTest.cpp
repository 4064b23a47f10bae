// Loading and unloading a mission: the order of its steps, what a second load leaves, the share of
// experience among carried-over units and the start camera.
#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <cstdlib>
#include <string>
#include <vector>

#include "buildings/BuildingClasses.h"
#include "core/ObjectFactory.h"
#include "ai/EAIController.h"
#include "core/CGameApp.h"
#include "core/PlayerTable.h"
#include "core/CallTrace.h"
#include "editor/MapEditor.h"
#include "gui/GuiManager.h"
#include "gui/GuiMinimap.h"
#include "gui/GuiServices.h"
#include "gui/MessageLines.h"
#include "net/GameServer.h"
#include "objects/Entity.h"
#include "objects/EntityFlags.h"
#include "objects/ObjectClasses.h"
#include "scenario/BriefingPlayer.h"
#include "scenario/MissionServices.h"
#include "scenario/ScenarioList.h"
#include "scenario/SpawnPoints.h"
#include "scenario/UnitCreation.h"
#include "scenario/UnitTemplate.h"
#include "scenario/UserPaths.h"
#include "screens/GameView.h"
#include "services/CLogManager.h"
#include "services/GameRandom.h"
#include "support/CountedOrder.h"
#include "support/EntityLists.h"
#include "support/TemplateFixture.h"
#include "support/TestSupport.h"
#include "terrain/Grid.h"
#include "terrain/GridCluster.h"
#include "units/GroupOrderQueue.h"
#include "units/UnitClasses.h"

namespace {

std::string* theCapturedLog = nullptr;
void CaptureLog(const char* text) {
  if (theCapturedLog) *theCapturedLog += text;
}

class MissionLoader : public ::testing::Test {
 protected:
  void SetUp() override {
    RegisterObjectClasses();
    RegisterUnitClasses();
    RegisterBuildingClasses();
    testsupport::ResetPlayers();
    theGameServer().NetworkGameActive = false;
    theCurrentScenario() = nullptr;
    theCapturedLog = &log;
    theLogManager().CloseAll();
    theLogManager().SetDebuggerSink(CaptureLog);
    theLogManager().Init();
    CallTraceEnable(true);
    CallTraceClear();
    tank.name = "tank";
    tank.class_name = GetClassNameByType(33);
    tank.kind = TEMPLATE_UNIT;
    tank.type_id = 33;
    tank.attack_strength[0] = 10;
    theTemplateLists().Push(TEMPLATE_UNIT, &tank);
  }
  void TearDown() override {
    UnloadMission(true);
    theTemplateLists().Clear();
    theLogManager().CloseAll();
    theLogManager().SetDebuggerSink(nullptr);
    theCapturedLog = nullptr;
    CallTraceEnable(false);
    MissionLoaderState& ml = theMissionLoader();
    ml.experiencePool = ml.unsavedExperience = 0.0f;
    BriefingPlayer::ClearSteps();
  }
  // The trace lines that start with one of the prefixes, in order.
  static std::vector<std::string> Trace(std::initializer_list<const char*> prefixes) {
    std::vector<std::string> out;
    for (const std::string& line : CallTraceLog())
      for (const char* p : prefixes)
        if (line.rfind(p, 0) == 0) {
          out.push_back(line);
          break;
        }
    return out;
  }
  Entity* CarriedOver(int player) {
    Entity* e = CreateUnit("tank", player, kNoEntityId);
    e->props.flags |= kEntityFlagCarriedOver;
    return e;
  }
  testsupport::TempProgramDir dir;
  std::string log;
  UnitTemplate tank;
};

TEST_F(MissionLoader, StepsRunInOrderAndTheMessageLinesAreSetUp) {
  // No scenario selected: the mission is looked for under its own name.
  ASSERT_EQ(LoadMission("m", nullptr), 0);
  using Lines = std::vector<std::string>;
  ASSERT_NE(theHud().bottomBar, nullptr);  // the command bar
  EXPECT_TRUE(theGuiManager().HasWindow(theHud().bottomBar));
  EXPECT_EQ(Trace({"UnloadMission", "CreateMinimap", "CreateCompass", "SoundManager::PlayRandomMusic",
                   "CreateChatBar", "ReadGenericData", "LoadSpawnPoints", "LoadControlGroups", "LoadTaiSave",
                   "LoadCameraPositions"}),
            (Lines{"UnloadMission 1", "CreateMinimap", "CreateCompass", "SoundManager::PlayRandomMusic",
                   "CreateChatBar", "ReadGenericData", "LoadSpawnPoints data\\scenarios\\m\\m", "LoadControlGroups",
                   "LoadTaiSave", "LoadCameraPositions"}));
  // Every player's economy was loaded for its own record.
  for (int p = 0; p < thePlayerTable().count; ++p)
    EXPECT_EQ(thePlayerTable().records[p].economy->player, &thePlayerTable().records[p]) << p;
  // The map window waits hidden, showing the whole map.
  auto* minimap = dynamic_cast<GuiMinimap*>(theHud().minimap);
  ASSERT_NE(minimap, nullptr);
  EXPECT_FALSE(minimap->IsShown());
  EXPECT_EQ(minimap->grid, theGrid);
  // The log: start, directory, the missing weather file (the load goes on), end.
  const size_t start = log.find("LoadMission: m start\n");
  const size_t directory = log.find("LoadMission: mission directory data\\scenarios\\m\\m\n");
  const size_t weather = log.find("FATAL: cannot read weather params (data\\scenarios\\m\\m\\weather.def)\n");
  const size_t end = log.find("LoadMission: end\n");
  ASSERT_NE(end, std::string::npos);
  EXPECT_LT(start, directory);
  EXPECT_LT(directory, weather);
  EXPECT_LT(weather, end);
  EXPECT_TRUE(EventManager::enabled);
  EXPECT_FALSE(theMissionLoader().loadedFromSave);
  ASSERT_NE(theGrid, nullptr);
  EXPECT_EQ(theGrid->mission_dir(), "data\\scenarios\\m\\m");

  int w = 0, h = 0;
  GuiManager::ScreenSize(&w, &h);
  EXPECT_EQ(theAIMessageLines().defaultColour, 0xffff00u);
  EXPECT_FALSE(theAIMessageLines().fading);
  EXPECT_EQ(theAIMessageLines().heldAlpha, 0x80000000u);
  EXPECT_EQ(theMessageLines().y, 16);
  EXPECT_TRUE(theMessageLines().shadow);
  EXPECT_EQ(theStatusMessageLines().y, h / 6);
  EXPECT_EQ(theStatusMessageLines().heldAlpha, 0xc8000000u);
  EXPECT_EQ(theStatusMessageLines().centreWidth, w);
  EXPECT_EQ(theChatLines().x, 256);
  EXPECT_EQ(theChatLines().defaultHold, 10.0f);
  EXPECT_LE(theChatLines().y, h - 88);
  EXPECT_GT(theChatLines().y, h - 88 - 12 * 64);

  // A scenario selected: its directory holds the mission.
  ScenarioInfo campaign;
  campaign.name = "demo";
  theCurrentScenario() = &campaign;
  log.clear();
  LoadMission("m1", "save\\work");
  EXPECT_NE(log.find("LoadMission: mission directory save\\work\n"), std::string::npos);
  EXPECT_EQ(theMissionLoader().missionDir, "data\\scenarios\\demo\\m1");
  EXPECT_TRUE(theMissionLoader().loadedFromSave);
  theCurrentScenario() = nullptr;
}

TEST_F(MissionLoader, ASecondLoadLeavesNothingOfTheFirst) {
  LoadMission("m", nullptr);
  const int windows = theGuiManager().WindowCount();
  EXPECT_GT(windows, 0);
  Entity* unit = CreateUnit("tank", 0, kNoEntityId);
  ASSERT_NE(unit, nullptr);
  UnitTemplate tree;
  tree.name = "tree01";
  tree.kind = TEMPLATE_OBJECT;
  tree.load_state = TEMPLATE_COMPLETE;
  theTemplateLists().Push(TEMPLATE_OBJECT, &tree);
  // A helper's model comes from the mission's list too: kept complete, it would outlive its model.
  UnitTemplate helper;
  helper.name = "ground";
  helper.kind = TEMPLATE_HELPER;
  helper.load_state = TEMPLATE_COMPLETE;
  helper.state_anims.push_back(nullptr);
  theTemplateLists().Push(TEMPLATE_HELPER, &helper);
  const Grid* first = theGrid;

  LoadMission("m", nullptr);
  EXPECT_EQ(theGuiManager().WindowCount(), windows);
  for (int p = 0; p < thePlayerTable().count; ++p) EXPECT_EQ(thePlayerTable().records[p].first_entity, nullptr);
  EXPECT_EQ(tree.load_state, TEMPLATE_REGISTERED);
  EXPECT_EQ(helper.load_state, TEMPLATE_REGISTERED);
  EXPECT_TRUE(helper.state_anims.empty());
  EXPECT_NE(theGrid, nullptr);
  (void)first;
  theTemplateLists().heads[TEMPLATE_OBJECT] = nullptr;
  theTemplateLists().heads[TEMPLATE_HELPER] = nullptr;

  UnloadMission(true);
  EXPECT_EQ(theGrid, nullptr);
  EXPECT_EQ(theGuiManager().WindowCount(), 0);
  EXPECT_TRUE(theMissionLoader().currentMission.empty());
}

// The player's user paths, the orders that follow them and the view's pending orders name the
// mission's units: they go with the mission, and with the program at its end, where the queues,
// plain statics, would otherwise drop them undeleted.
TEST_F(MissionLoader, UserPathsAndQueuedOrdersGoWithTheMissionAndAtTheEnd) {
  struct Case {
    const char* when;
    void (*drop)();
  } cases[] = {{"the mission unloaded", [] { UnloadMission(true); }},
               {"the program's end", [] { theApp().ExitInstance(); }}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.when);
    ASSERT_EQ(LoadMission("m", nullptr), 0);
    int deleted = 0;
    theLocalGroupOrders().Push(new testsupport::CountedOrder(&deleted));
    theAutoMoveOrders().Push(new testsupport::CountedOrder(&deleted));
    theUserPaths().paths.push_back(new UserPath());
    c.drop();
    EXPECT_EQ(deleted, 2);
    EXPECT_EQ(theLocalGroupOrders().GetCount(), 0);
    EXPECT_EQ(theAutoMoveOrders().GetCount(), 0);
    EXPECT_EQ(theUserPaths().Count(), 0);
  }
}

TEST_F(MissionLoader, ExperiencePoolIsSharedAmongCarriedOverArmedUnits) {
  // The last share is cut to what is left; a large pool keeps what the 22,000 cap leaves over.
  struct Case {
    float pool, leastEach;
  };
  for (Case c : {Case{50000.0f, 0.0f}, Case{100000.0f, 22000.0f}}) {
    SCOPED_TRACE(c.pool);
    testsupport::DeleteAllEntities();
    Entity* units[3] = {CarriedOver(0), CarriedOver(0), CarriedOver(0)};
    Entity* fresh = CreateUnit("tank", 0, kNoEntityId);  // not carried over: gets nothing
    theMissionLoader().experiencePool = c.pool;
    korv::srand(7);
    SettleMissionEntities(0.0f);
    float given = 0.0f;
    for (Entity* u : units) {
      EXPECT_LE(u->props.experience, 22000.0f + 199.0f);
      EXPECT_GE(u->props.experience, c.leastEach);
      EXPECT_EQ(u->props.level, static_cast<int>(u->props.experience / 10000.0f));
      given += u->props.experience;
    }
    EXPECT_EQ(fresh->props.experience, 0.0f);
    EXPECT_LE(given, c.pool);
    EXPECT_NEAR(theMissionLoader().experiencePool, c.pool - given, 1.0f);
  }
  testsupport::DeleteAllEntities();
}

TEST_F(MissionLoader, AverageLevelMovesByOneAndIsClamped) {
  PlayerRecord& rec = thePlayerTable().records[1];
  rec.average_level_set = 1;
  rec.average_level = 3;
  Entity* unit = CarriedOver(1);
  korv::srand(11);
  int seen[5] = {};
  for (int i = 0; i < 400; ++i) {
    SettleMissionEntities(0.0f);
    int level = unit->props.level;
    ASSERT_GE(level, 0);
    ASSERT_LE(level, 4);
    ++seen[level];
    EXPECT_GE(unit->props.experience, level * 10000 + 1);
    EXPECT_LE(unit->props.experience, level * 10000 + 2500);
  }
  EXPECT_EQ(seen[4], 0);
  EXPECT_GT(seen[2], 0);
  EXPECT_GT(seen[3], seen[2]);
  rec.average_level_set = 0;
  testsupport::DeleteAllEntities();
}

TEST_F(MissionLoader, LocalBuildingsOffTheirIsleAreFlagged) {
  // Cluster 100 belongs to the local player's isle 0, 101 to 103 to the enemy's isle 1.
  theGrid = new Grid("data\\maps\\m", "data\\maps\\m", "default");
  const int isles[] = {0, 1, 1, 1};
  for (int i = 0; i < 4; ++i) {
    theGrid->ensure_cluster(100 + i, 100);
    theGrid->get_cluster_at(100 + i, 100)->isle_id = isles[i];
  }
  std::deque<UnitTemplate> store;
  for (int type : {57, 65, 53, 67})
    testsupport::AddListedTemplate(store, GetClassNameByType(type), TEMPLATE_BUILDING, type, 0);
  // The world point of a cluster's middle.
  auto middle = [](int cluster) { return (cluster * 64 + 32) * 8 - 65536; };
  struct Case {
    int type, cluster, player;
    bool flagged;
  } cases[] = {
      {57, 101, 0, true},   // a power plant on the enemy isle beside the own one
      {65, 101, 0, false},  // a harbour there: its own isle is one cluster away
      {53, 101, 0, false},  // so is a shipyard's
      {65, 102, 0, true},   // two clusters away from its own isle
      {57, 100, 0, false},  // on the own isle
      {67, 101, 0, false},  // tubes are never flagged
      {57, 101, 1, false},  // only the local player's buildings
      {57, 110, 0, true},   // off every cluster
  };
  std::vector<std::pair<Entity*, bool>> made;
  for (const Case& c : cases) {
    Entity* b = CreateUnit(GetClassNameByType(c.type), c.player, kNoEntityId);
    ASSERT_NE(b, nullptr) << c.type;
    b->SetPosition(middle(c.cluster), middle(100), 60, true, false);
    made.emplace_back(b, c.flagged);
  }
  SettleMissionEntities(0.0f);
  for (size_t i = 0; i < made.size(); ++i)
    EXPECT_EQ((made[i].first->props.flags2 & kEntityFlag2OtherIsle) != 0, made[i].second)
        << "case " << i << " type " << cases[i].type;
  testsupport::DeleteAllEntities();
}

TEST_F(MissionLoader, ALoadedGameKeepsTheCameraOfItsStateFile) {
  // The mission's briefing starts with a camera flight.
  dir.WriteFile("data/scenarios/m/m/briefing.def",
                "resource {\nbriefing_cmnd 0x0 1200 300 -800 0.7 -1.5 0x0 0x0 0x0 \"-\";\n}\n");
  // The saved game's state file in save\work wins over the mission's own.
  dir.WriteFile("save/work/keep", std::string());
  theGameView().PlaceCamera(Vec3{-500.0f, 650.0f, 250.0f});
  ASSERT_EQ(theMapEditor().SaveStateFile(), 0);
  theGameView().PlaceCamera(Vec3{-1.0f, 100.0f, 1.0f});
  ASSERT_EQ(theMapEditor().SaveStateFile(), 0);
  dir.WriteFile("data/scenarios/m/m/state.bin", dir.ReadFile("save/work/state.bin"));
  theGameView().PlaceCamera(Vec3{-500.0f, 650.0f, 250.0f});
  ASSERT_EQ(theMapEditor().SaveStateFile(), 0);

  // A mission starts only in a world: its res file names an isle whose terrain is there.
  ASSERT_NE(theGameServer().StartMission("", "m", "save\\work"), 0);
  EXPECT_NE(log.find("StartMission: m cannot start: data\\scenarios\\m\\m\\res is missing"), std::string::npos) << log;
  dir.WriteFile("data/scenarios/m/m/res", "resource {\n\tadd_isle \"data\\isles\\m\" 0;\n}\n");
  ASSERT_NE(theGameServer().StartMission("", "m", "save\\work"), 0);
  EXPECT_NE(log.find("StartMission: m cannot start: the terrain of data\\isles\\m is missing"), std::string::npos) << log;
  dir.WriteFile("data/isles/m/xcl8080", std::string());
  ASSERT_EQ(theGameServer().StartMission("", "m", "save\\work"), 0);
  ASSERT_TRUE(BriefingPlayer::GetFirstCameraStep(nullptr, nullptr, nullptr));
  EXPECT_EQ(theGameView().cameraX, -500.0f);
  EXPECT_EQ(theGameView().cameraAbsHeight, 650.0f);

  // A fresh start of the same mission flies to the briefing's first camera step.
  ASSERT_EQ(theGameServer().StartMission("", "m", nullptr), 0);
  EXPECT_EQ(theGameView().cameraX, 1200.0f);
  EXPECT_EQ(theGameView().cameraZ, -800.0f);
  EXPECT_NEAR(theGameView().GetCameraHeight(), 300.0f, 0.01f);
  EXPECT_NEAR(theGameView().yaw, 6.2831855f - 1.5f, 1e-4f);
  EXPECT_NEAR(theGameView().pitch, 0.7f, 1e-6f);
}

}  // namespace

TEST_F(MissionLoader, ANetworkGameMakesConnectedPlayersHuman) {
  GameServer& server = theGameServer();
  server.NetworkGameActive = true;
  CNetDriver::Roster roster;
  roster.ownId = 0;
  roster.names[3] = "Peer";
  roster.connected[3] = true;
  server.roster = &roster;
  thePlayerTable().records[5].control = PLAYER_HUMAN;  // reset: nobody plays 5 in this session
  LoadMission("m", nullptr);
  EXPECT_EQ(thePlayerTable().records[3].control, PLAYER_HUMAN);
  EXPECT_EQ(thePlayerTable().records[5].control, PLAYER_PASSIVE);
  server.roster = nullptr;
  server.NetworkGameActive = false;
}
