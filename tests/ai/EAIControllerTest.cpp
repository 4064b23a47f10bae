// The economy controller over hand-made players: its load steps and their lines, the cheat
// minimums, the time step and the planner's timer, the building counters with their isle test,
// the tube plan of an inactive controller, the unit requests, and a finished order.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "ai/EAIController.h"
#include "ai/EAIPlanner.h"
#include "ai/PlacementClassCache.h"
#include "buildings/BuildingBase.h"
#include "core/PlayerTable.h"
#include "objects/EntityWorldFixture.h"
#include "services/GameConstants.h"
#include "support/TechTree.h"
#include "terrain/Grid.h"
#include "terrain/GridCluster.h"
#include "terrain/GridTypes.h"

namespace {

class EAIControllerTest : public EntityWorld {
 protected:
  void SetUp() override {
    EntityWorld::SetUp();
    EAI_IsActive = 0;
    EaiResourcesCheat = 0;
    rec = thePlayerTable().get(0);
    eai = rec->economy;
  }
  void TearDown() override {
    eai->Release();
    theTemplateLists().Clear();
    EAI_IsActive = 0;
    EaiResourcesCheat = 0;
    EntityWorld::TearDown();
  }
  // A building of the type at the tile (x, y), built and working.
  BuildingBase* Building(int type, int x = 0, int y = 0, uint32_t flags = 0) {
    UnitTemplate* t = Template(type, TEMPLATE_BUILDING);
    t->flags = flags;
    t->footprint.length = t->footprint.width = 32;
    auto* b = Make<BuildingBase>(0, t);
    b->props.owner = 0;
    b->props.x = x * 16 - kGridWorldHalf + 8;
    b->props.y = y * 16 - kGridWorldHalf + 8;
    b->state = Working;
    b->ComputeArea();
    return b;
  }
  // The log lines that are also in the wanted list, in order.
  static std::vector<std::string> Lines(const std::string& text, const std::vector<std::string>& wanted) {
    std::vector<std::string> out;
    size_t at = 0;
    while (at < text.size()) {
      size_t end = text.find('\n', at);
      if (end == std::string::npos) end = text.size();
      const std::string line = text.substr(at, end - at + 1);
      for (const std::string& w : wanted)
        if (line == w) out.push_back(line);
      at = end + 1;
    }
    return out;
  }
  PlayerRecord* rec = nullptr;
  EAIController* eai = nullptr;
  LogCapture log;
};

TEST_F(EAIControllerTest, OnLoadBuildsTheNetsThePlannerAndTheTreeInItsOrder) {
  BuildingBase* hq = Building(EAIController::kTypeEconomyHQ, 10, 10, kTemplateFlagTubeNet);
  Building(EAIController::kTypePowerPlant, 20, 10, kTemplateFlagEnergyNode);
  Building(EAIController::kTypeRailwayTube, 15, 10);  // no planned building, never counted
  log.Reset();
  eai->OnLoad(rec);
  const std::vector<std::string> steps = {
      "Player : 0\n", " (OnLoad) Player ID :0\n", "    Initializing energy net\n", "    Loading tubes net\n",
      "    EAI - init and apply forms\n", "        checking which buildings are connected to HQ\n",
      "    Initializing items net\n", " (OnLoad - END OK) Player ID :0\n"};
  EXPECT_EQ(Lines(log.Text(), steps), steps);
  ASSERT_NE(eai->planner, nullptr);
  ASSERT_NE(eai->energyNet, nullptr);
  ASSERT_NE(eai->tubesNet, nullptr);
  EXPECT_EQ(eai->player, rec);
  EXPECT_EQ(eai->counters[EAIController::kPowerPlants], 1);
  EXPECT_EQ(eai->EconomyHQ(), hq);
  // The headquarters got its building slot; the inactive controller planned both buildings.
  EXPECT_NE(eai->planner->hqSlots, nullptr);
  int planned = 0;
  for (const BuildingPlanEntry* p = eai->tubesNet->building_plan; p; p = p->next) ++planned;
  EXPECT_EQ(planned, 2);

  // No player: released and nothing built.
  eai->OnLoad(nullptr);
  EXPECT_EQ(eai->planner, nullptr);
  EXPECT_EQ(eai->player, nullptr);
}

TEST_F(EAIControllerTest, TheCheatRaisesTheStocksToTheirMinimums) {
  EaiResourcesCheat = 1;
  rec->control = PLAYER_HUMAN;  // the local player is ticked too
  eai->player = rec;
  rec->resources[RES_IRON] = 100.0f;
  rec->resources[RES_STEEL] = 300.0f;
  rec->resources[RES_ENERGY] = 5000.0f;
  eai->Tick(1.0f);
  EXPECT_EQ(rec->resources[RES_IRON], 500.0f);
  EXPECT_EQ(rec->resources[RES_STEEL], 2000.0f);
  EXPECT_EQ(rec->resources[RES_ENERGY], 5000.0f);
  EXPECT_EQ(rec->resources[RES_SPECIAL_STEEL], 500.0f);
}

TEST_F(EAIControllerTest, TheTimeStepAndThePlannersTimer) {
  Building(EAIController::kTypeEconomyHQ, 10, 10);
  eai->OnLoad(rec);
  // A tick after restartClock measures a step of 0.
  eai->restartClock = 1;
  eai->Tick(100.0f);
  EXPECT_EQ(eai->planTimer, 0.0f);
  EXPECT_EQ(eai->restartClock, 0);
  eai->Tick(102.0f);
  EXPECT_EQ(eai->planTimer, 2.0f);
  // Inactive: the timer only grows.
  eai->Tick(106.0f);
  EXPECT_EQ(eai->planTimer, 6.0f);
  // Active: it is used up at 5 s and the planner steps.
  eai->active = true;
  eai->planTimer = 4.0f;
  eai->Tick(107.0f);
  EXPECT_EQ(eai->planTimer, 0.0f);
  // The step ran the phases: with no template of the blocks in the tree, every block is done at
  // once and the last phase is reached without ordering anything.
  EXPECT_EQ(eai->planner->phase, 3);
  EXPECT_EQ(eai->planner->workList, nullptr);
  // A pending order holds the timer at 0 and ages by the step.
  eai->PushOrder(10.0f, -1, 1);
  eai->planTimer = 4.5f;
  eai->Tick(110.0f);
  EXPECT_EQ(eai->planTimer, 3.0f);  // zeroed, then the step added
  ASSERT_NE(eai->pending, nullptr);
  EXPECT_FLOAT_EQ(eai->pending->timeLeft, 7.0f);
}

TEST_F(EAIControllerTest, BuildingsAreCountedOncePlacedAndOnceFinishedOnTheirOwnIsleOnly) {
  std::unique_ptr<Grid> grid = LandGrid();
  unsigned gx = 0, gy = 0;
  grid->world_to_grid(8, 8, &gx, &gy);
  GridCluster* own = grid->get_cluster(gx, gy);
  ASSERT_NE(own, nullptr);
  own->isle_id = 0;
  eai->player = rec;
  using C = EAIController;
  // Tile (4096, 4096) is world (8, 8): the land cluster.
  const int x = kGridWorldHalf / 16, y = kGridWorldHalf / 16;
  struct Case {
    const char* what;
    int type, counter, placed, built, removed;
    int isle;
  } cases[] = {
      {"pumping station", C::kTypePumpingStation, C::kPumpingStations, 1, 2, 1, 0},
      {"pumping station as producer", C::kTypePumpingStation, C::kProducers, 1, 2, 1, 0},
      {"power plant", C::kTypePowerPlant, C::kPowerPlants, 1, 2, 1, 0},
      {"power plant is no producer", C::kTypePowerPlant, C::kProducers, 0, 0, 0, 0},
      {"windmill", C::kTypeWindmill, C::kOtherPowerSources, 1, 2, 1, 0},
      {"harbour", C::kTypeHarbour, C::kProducers, 1, 2, 1, 0},
      {"another player's isle", C::kTypeIronMine, C::kIronMines, 0, 0, -1, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    own->isle_id = c.isle;
    for (int& v : eai->counters) v = 0;
    BuildingBase* b = Building(c.type, x, y);
    eai->OnBuildingPlaced(b);
    EXPECT_EQ(eai->counters[c.counter], c.placed);
    eai->OnBuildingBuilt(b);
    EXPECT_EQ(eai->counters[c.counter], c.built);
    eai->RemoveBuilding(b);
    EXPECT_EQ(eai->counters[c.counter], c.removed);
  }
  // Units are never counted; the headquarters is remembered, and forgotten once removed.
  own->isle_id = 0;
  BuildingBase* hq = Building(C::kTypeEconomyHQ, x, y);
  eai->CountBuilding(hq);
  EXPECT_EQ(eai->EconomyHQ(), hq);
  eai->RemoveBuilding(hq);
  EXPECT_EQ(eai->EconomyHQ(), nullptr);
}

// A map of one isle that belongs to another player's slot: the economy builds on the isle its
// headquarters stands on, and counts what stands there. Once the map has an isle of the player's
// own, that isle is its ground again.
TEST_F(EAIControllerTest, WithoutAnIsleOfItsOwnTheEconomyBuildsOnTheIsleOfItsHeadquarters) {
  std::unique_ptr<Grid> grid = LandGrid();
  unsigned gx = 0, gy = 0;
  grid->world_to_grid(8, 8, &gx, &gy);
  grid->get_cluster(gx, gy)->isle_id = 1;
  eai->player = rec;
  using C = EAIController;
  const int x = kGridWorldHalf / 16, y = kGridWorldHalf / 16;
  BuildingBase* mine = Building(C::kTypeIronMine, x, y);
  // No headquarters: nothing is its ground.
  EXPECT_EQ(eai->OwnIsle(), 0);
  EXPECT_EQ(ClassifyPlacementTile(x, y, eai->OwnIsle(), false), kPlaceBlocked);
  eai->CountBuilding(mine);
  EXPECT_EQ(eai->counters[C::kIronMines], 0);

  BuildingBase* hq = Building(C::kTypeEconomyHQ, x + 4, y);
  EXPECT_EQ(eai->OwnIsle(), 1);
  EXPECT_NE(ClassifyPlacementTile(x, y, eai->OwnIsle(), false) & kPlaceBlocked, kPlaceBlocked);
  eai->CountBuilding(hq);
  eai->CountBuilding(mine);
  EXPECT_EQ(eai->counters[C::kIronMines], 1);
  EXPECT_EQ(eai->EconomyHQ(), hq);

  grid->ensure_cluster(gx / 64 + 4, gy / 64);
  grid->get_cluster_at(gx / 64 + 4, gy / 64)->create_cells();
  grid->get_cluster_at(gx / 64 + 4, gy / 64)->isle_id = 0;
  EXPECT_EQ(eai->OwnIsle(), 0);
}

TEST_F(EAIControllerTest, AnInactiveControllerPlansAndJoinsATubeBuildingWithoutSearchingARoute) {
  Building(EAIController::kTypeEconomyHQ, 4100, 4100, kTemplateFlagTubeNet);
  eai->OnLoad(rec);
  BuildingBase* b = Building(EAIController::kTypeSteelWorks, 4110, 4100, kTemplateFlagTubeNet);
  log.Reset();
  eai->OnBuildingPlaced(b);
  EXPECT_TRUE(eai->tubesNet->Holds(b));
  bool planned = false;
  for (const BuildingPlanEntry* p = eai->tubesNet->building_plan; p; p = p->next)
    planned = planned || p->class_name == b->tmpl->name;
  EXPECT_TRUE(planned);
  EXPECT_EQ(log.Count("        try to connect with HQ (tubes net)\n"), 1);
  EXPECT_EQ(log.Count("path finded"), 0);
  EXPECT_EQ(log.Count("DID NOT find path"), 0);
  EXPECT_EQ(log.Count("        adding building_A : t55\n"), 1);
}

TEST_F(EAIControllerTest, UnitRequests) {
  UnitTemplate* tank = Template(120, TEMPLATE_UNIT);
  tank->create_unit = testsupport::Seconds(10);
  tank->create_unit_set = {"t120_made"};
  UnitTemplate* nodeless = Template(121, TEMPLATE_UNIT);
  theTemplateLists().Push(TEMPLATE_UNIT, tank);
  theTemplateLists().Push(TEMPLATE_UNIT, nodeless);
  Building(EAIController::kTypeEconomyHQ, 10, 10);
  eai->OnLoad(rec);
  testsupport::BuildTreeOver(eai->itemsNet, {tank});
  EXPECT_EQ(eai->AddUnitRequest(120, 3), 0);
  EXPECT_EQ(eai->AddUnitRequest(120, 3), 0);
  EXPECT_EQ(eai->GetRequestedCount(tank), 2);
  EXPECT_EQ(eai->GetRequestedTotal(), 6);
  EXPECT_TRUE(eai->IsRequested(tank));
  // A type without a node, and a type without a template, add nothing.
  EXPECT_EQ(eai->AddUnitRequest(121, 1), -1);
  EXPECT_EQ(eai->AddUnitRequest(999, 1), -1);
  EXPECT_EQ(eai->GetRequestedCount(nodeless), 0);
  EXPECT_EQ(eai->GetRequestedCount(nullptr), 0);
  // No factory makes tanks.
  EXPECT_FALSE(eai->CanProduce(tank));
  eai->ClearUnitRequests();
  EXPECT_EQ(eai->GetRequestedTotal(), 0);
  EXPECT_FALSE(eai->IsRequested(tank));
}

TEST_F(EAIControllerTest, AFinishedOrderDropsTheFirstMatchingPendingOrderAndMayEndTheEpisode) {
  UnitTemplate* plant = Template(EAIController::kTypePowerPlant, TEMPLATE_BUILDING);
  plant->create_unit = testsupport::Seconds(10);
  plant->create_unit_set = {"plant_made"};
  eai->player = rec;
  testsupport::BuildTreeOver(eai->itemsNet, {plant});
  const int item = eai->itemsNet.FindNode(plant, ItemsNet::kBuilding);
  ASSERT_GE(item, 0);
  eai->supplyAlarm = EAIController::kAlarmLow;
  eai->supplyState[EAIController::kEnergy] = 1;
  eai->PushOrder(10.0f, -1, 1);
  eai->PushOrder(-1.0f, item, 1);
  eai->PushOrder(-1.0f, item, 1);
  eai->OnProductionDone(plant, nullptr);
  EXPECT_EQ(eai->PendingCount(), 2);
  EXPECT_EQ(eai->supplyAlarm, 1);
  eai->OnProductionDone(plant, nullptr);
  eai->OnProductionDone(plant, nullptr);  // the 10-second order never matches
  EXPECT_EQ(eai->PendingCount(), 1);
  EXPECT_EQ(eai->recovering, 0);
  // The last one gone: the episode ends at once.
  eai->ClearPending();
  eai->PushOrder(-1.0f, item, 1);
  eai->OnProductionDone(plant, nullptr);
  EXPECT_EQ(eai->pending, nullptr);
  EXPECT_EQ(eai->recovering, 1);
  EXPECT_EQ(eai->supplyAlarm, 0);
  EXPECT_EQ(eai->supplyState[EAIController::kEnergy], 0);
}

TEST_F(EAIControllerTest, OnSaveWritesItsFourFilesAndTriesEachWhenOneFails) {
  UnitTemplate* hqTemplate = Template(EAIController::kTypeEconomyHQ, TEMPLATE_BUILDING);
  hqTemplate->create_unit = testsupport::Seconds(10);
  hqTemplate->create_unit_set = {"hq_made"};
  Building(EAIController::kTypeEconomyHQ, 10, 10, kTemplateFlagTubeNet);
  eai->OnLoad(rec);
  testsupport::BuildTreeOver(eai->itemsNet, {hqTemplate});
  eai->itemsNet.SetDone(hqTemplate, ItemsNet::kBuilding, true);
  eai->tubesNet->LaySegment(12, 10, 20, 10, nullptr, nullptr);
  dir.WriteFile("save/work/keep", "");
  const std::vector<std::string> files = {"eaipaths0", "eaipthpl0", "eaibldpl0", "eaiitm0"};
  log.Reset();
  EXPECT_EQ(eai->OnSave(), 0);
  EXPECT_NE(log.Text().find(" (OnSave) Player ID :0\n"), std::string::npos);
  for (const std::string& f : files) EXPECT_TRUE(std::filesystem::exists(dir.path() + "/save/work/" + f)) << f;
  // The first file cannot be written: the others still are, and the save says it failed.
  for (const std::string& f : files) std::filesystem::remove(dir.path() + "/save/work/" + f);
  std::filesystem::create_directories(dir.path() + "/save/work/eaipaths0/in_the_way");
  EXPECT_EQ(eai->OnSave(), -1);
  for (size_t i = 1; i < files.size(); ++i)
    EXPECT_TRUE(std::filesystem::exists(dir.path() + "/save/work/" + files[i])) << files[i];
}

}  // namespace
