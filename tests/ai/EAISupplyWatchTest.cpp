// The supply watch over ticks of a hand-made player: alarm levels and supply states from its
// stocks, the blackout and the end of an episode, the reactions per resource (waking, ordering or
// waiting), the switching modes and the creators taken back for a new building.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <vector>

#include "ai/EAIController.h"
#include "ai/EAIPlanner.h"
#include "buildings/BAcademy.h"
#include "buildings/BHQEconomyMode.h"
#include "buildings/BuildingBase.h"
#include "core/PlayerTable.h"
#include "objects/EntityWorldFixture.h"
#include "support/TechTree.h"

namespace {

using C = EAIController;

class EAISupplyWatchTest : public EntityWorld {
 protected:
  void SetUp() override {
    EntityWorld::SetUp();
    rec = thePlayerTable().get(0);
    eai = rec->economy;
    eai->player = rec;
    for (int type : {48, 49, 50, 55, 56, 57, 61, 62, 63}) {
      UnitTemplate* t = Template(type, TEMPLATE_BUILDING);
      t->create_unit = testsupport::Seconds(10);
      t->create_unit_set = {t->name + "_made"};
      T[type] = t;
    }
    testsupport::BuildTreeOver(eai->itemsNet, {T[48], T[49], T[50], T[55], T[56], T[57], T[61], T[62], T[63]});
    eai->planner = std::make_unique<EAIPlanner>(eai);
    eai->planner->FindKeyItems();
    eai->planner->phase = 2;
    eai->active = true;
    eai->restartClock = 1;
    for (float& r : rec->resources) r = 1000.0f;
    rec->resources[RES_SPECIAL_STEEL] = 0.0f;
  }
  void TearDown() override {
    eai->Release();
    EntityWorld::TearDown();
  }
  // A finished building of the player, working, joined to both nets.
  template <typename B = BuildingBase>
  B* Building(int type, bool on = true) {
    auto* b = Make<B>(0, T[type]);
    b->props.owner = 0;
    b->state = Working;
    b->props.work_state = on ? 1 : 0;
    b->props.tube_connected = b->props.energy_connected = 1;
    return b;
  }
  void Tick(float step = 1.0f) {
    now += step;
    eai->Tick(now);
  }
  float& Stock(int r) { return rec->resources[r]; }
  int Item(int type) const { return eai->planner->KeyItemOfType(type); }
  std::vector<float> Orders() const {
    std::vector<float> out;
    for (const PendingOrder* o = eai->pending; o; o = o->next) out.push_back(o->timeLeft);
    return out;
  }

  PlayerRecord* rec = nullptr;
  EAIController* eai = nullptr;
  std::map<int, UnitTemplate*> T;
  float now = 100.0f;
  LogCapture log;
};

TEST_F(EAISupplyWatchTest, ABlackoutSwitchesProductionOffUntilTheEpisodeEnds) {
  BuildingBase* mine = Building(48);
  BuildingBase* hqLike = Building(62);  // no production building: never switched
  Tick(0.0f);
  Stock(RES_ENERGY) = 4.0f, Stock(RES_WATER) = 3.0f;
  Tick();
  EXPECT_EQ(eai->supplyAlarm, C::kAlarmBlackout);
  EXPECT_EQ(mine->props.work_state, 0);
  EXPECT_EQ(hqLike->props.work_state, 1);
  EXPECT_EQ(Orders(), (std::vector<float>{59.0f}));
  // Renewed while both stay below 5.
  Tick();
  EXPECT_EQ(Orders(), (std::vector<float>{59.0f}));
  // Energy back: the blackout ends, and the water still empty raises alarm 2 at once.
  Stock(RES_ENERGY) = 500.0f;
  Tick();
  EXPECT_EQ(eai->supplyAlarm, C::kAlarmEmpty);
  EXPECT_EQ(eai->supplyState[C::kWater], 2);
  Stock(RES_WATER) = 500.0f;
  // Every order runs out: the episode ends, and the tick after switches production back on.
  for (int i = 0; i < 60 && eai->pending; ++i) Tick();
  EXPECT_EQ(eai->pending, nullptr);
  EXPECT_EQ(eai->recovering, 1);
  EXPECT_EQ(eai->supplyAlarm, 0);
  EXPECT_EQ(eai->supplyState[C::kWater], 0);
  mine->props.work_state = 0;
  Tick();
  EXPECT_EQ(eai->recovering, 0);
  EXPECT_EQ(mine->props.work_state, 1);
}

TEST_F(EAISupplyWatchTest, ALowStockWakesAPlantAndGoesIntoLowStockMode) {
  BuildingBase* idlePlant = Building(57, false);
  BuildingBase* factory = Building(50);
  BuildingBase* works = Building(55, false);
  eai->counters[C::kPowerPlants] = 1;
  Stock(RES_ENERGY) = 1000.0f;
  Tick();
  Stock(RES_ENERGY) = 150.0f;
  Tick();
  EXPECT_EQ(eai->supplyState[C::kEnergy], 1);
  EXPECT_EQ(eai->peak[C::kEnergy], 150.0f);
  EXPECT_EQ(eai->supplyAlarm, C::kAlarmLow);
  EXPECT_EQ(idlePlant->props.work_state, 1);  // woken: joined to the tubes and off
  EXPECT_EQ(Orders(), (std::vector<float>{9.0f}));
  EXPECT_EQ(factory->props.work_state, 0);
  EXPECT_EQ(works->props.work_state, 1);
  // A second drop below a fifth of the new peak changes nothing.
  Stock(RES_ENERGY) = 29.0f;
  Tick();
  EXPECT_EQ(eai->supplyState[C::kEnergy], 1);
  EXPECT_EQ(eai->peak[C::kEnergy], 150.0f);
  EXPECT_EQ(Orders(), (std::vector<float>{8.0f}));
}

TEST_F(EAISupplyWatchTest, StatesThatRaiseNoReaction) {
  // Iron low while the steel is fine: the state changes, nothing else.
  Tick();
  Stock(RES_IRON) = 100.0f;
  Tick();
  EXPECT_EQ(eai->supplyState[C::kIron], 1);
  EXPECT_EQ(eai->pending, nullptr);
  EXPECT_EQ(eai->supplyAlarm, 0);
  // High steel that never passed 40 is not watched, even at 0.
  EXPECT_EQ(eai->supplyState[C::kHighSteel], 0);
  EXPECT_EQ(eai->needHighSteel, 0);
  Stock(RES_SPECIAL_STEEL) = 41.0f;
  Tick();
  EXPECT_EQ(eai->needHighSteel, 1);
  Stock(RES_SPECIAL_STEEL) = 2.0f;
  Tick();
  EXPECT_EQ(eai->supplyState[C::kHighSteel], 2);
  // The watch waits while the planner sets up its basic buildings.
  eai->planner->phase = 1;
  Stock(RES_STEEL) = 1.0f;
  Tick();
  EXPECT_EQ(eai->supplyState[C::kSteel], 0);
}

TEST_F(EAISupplyWatchTest, WhatSecureSupplyOrders) {
  auto* hq = Building<BHQEconomyMode>(62);
  hq->free_creators = {1, 2, 3};
  eai->CountBuilding(hq);
  ASSERT_EQ(eai->EconomyHQ(), hq);
  struct Case {
    const char* what;
    int type, count;
    bool orders;
  } cases[] = {
      {"a pumping station beside one", 61, 1, true},
      {"no third pumping station", 61, 2, false},
      {"special steel works never", 56, 0, false},
      {"an iron mine when there is none", 48, 0, true},
      {"a power plant for many producers", 57, 1, true},
  };
  eai->counters[C::kProducers] = 4;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    eai->ClearPending();
    log.Reset();
    eai->SecureSupply(c.count, c.type, 1, Item(c.type));
    const std::string line = " create building : t" + std::to_string(c.type);
    EXPECT_EQ(log.Count(line), c.orders ? 1 : 0);
    // No grid, so no site: the reaction waits 7 seconds either way.
    EXPECT_EQ(Orders(), (std::vector<float>{7.0f}));
  }
  // An order of the item pending: its level is raised, nothing else.
  eai->ClearPending();
  eai->PushOrder(-1.0f, Item(61), 1);
  log.Reset();
  eai->SecureSupply(1, 61, 2, Item(61));
  EXPECT_EQ(eai->PendingCount(), 1);
  EXPECT_EQ(eai->pending->level, 2);
  EXPECT_EQ(log.Count(" create building"), 0);
  // One tick later the one-tick order is gone, finished or not.
  Tick();
  EXPECT_EQ(eai->pending, nullptr);
}

TEST_F(EAISupplyWatchTest, TheLeastProgressedSiteGivesItsCreatorsBack) {
  auto* hq = Building<BHQEconomyMode>(62);
  eai->CountBuilding(hq);
  BuildingBase* early = Building(55), *late = Building(55);
  for (BuildingBase* b : {early, late}) {
    b->state = UnderConstruction;
    b->build_time = 100;
    b->moving_creators = 2;
    hq->requests.push_back({static_cast<int>(b->props.id), 0, 0, 2, 0});
  }
  early->progress = 20.0f, late->progress = 50.0f;
  log.Reset();
  eai->SecureSupply(0, 48, 1, Item(48));
  EXPECT_EQ(hq->CountRequestedCreators(static_cast<int>(early->props.id)), 1);
  EXPECT_EQ(hq->CountRequestedCreators(static_cast<int>(late->props.id)), 2);
  EXPECT_EQ(early->props.work_state, 0);
  EXPECT_EQ(late->props.work_state, 1);
  EXPECT_EQ(log.Count(" create building : t48"), 1);
}

TEST_F(EAISupplyWatchTest, EmergencyShutdownAndOrderedBuildings) {
  BuildingBase* plant1 = Building(57);
  BuildingBase* plant2 = Building(57);
  // plant1: the first power plant of the entity list.
  for (Entity* e = rec->first_entity; e && e != plant1; e = e->next)
    if (e == plant2) {
      std::swap(plant1, plant2);
      break;
    }
  BuildingBase* academy = Building(63);
  BuildingBase* ordered = Building(50, false);
  ordered->moving_creators = 1;
  BuildingBase* idleFactory = Building(50);
  eai->PushOrder(10.0f, Item(50), 2);
  eai->supplyAlarm = C::kAlarmEmpty;
  eai->supplyState[C::kWater] = 2;
  eai->supplyState[C::kEnergy] = 1;
  eai->EmergencyShutdown();
  EXPECT_EQ(plant1->props.work_state, 1);
  EXPECT_EQ(plant2->props.work_state, 0);
  EXPECT_EQ(academy->props.work_state, 0);
  EXPECT_EQ(ordered->props.work_state, 1);
  EXPECT_EQ(idleFactory->props.work_state, 0);
  // Low stock mode: the factory in an order works, the other stays off; plants and academies on.
  idleFactory->props.work_state = 1;
  ordered->props.work_state = 0;
  eai->LowStockMode();
  EXPECT_EQ(ordered->props.work_state, 1);
  EXPECT_EQ(idleFactory->props.work_state, 0);
  EXPECT_EQ(plant2->props.work_state, 1);
  EXPECT_EQ(academy->props.work_state, 1);
}

// Steel short while a steel works that costs steel is a site: the other production sites and the
// academies whose research draws steel stop until it stands, or the last of the stock goes to them
// and only the headquarters' trickle is left to finish it. An academy that researches something
// without steel, or nothing, goes on.
TEST_F(EAISupplyWatchTest, ASteelWorksSiteGoesFirstWhileSteelIsShort) {
  T[55]->create_unit.amounts[2] = 400;  // steel, in the cost's order water, energy, steel, high steel
  UnitTemplate* armour = Template(130, TEMPLATE_UNIT);
  armour->research_unit = testsupport::Seconds(30);
  armour->research_unit.amounts[2] = 50;
  armour->research_unit_set = {"armour_research"};
  UnitTemplate* radar = Template(131, TEMPLATE_UNIT);
  radar->research_unit = testsupport::Seconds(30);
  radar->research_unit.amounts[1] = 50;  // energy only
  radar->research_unit_set = {"radar_research"};
  testsupport::BuildTreeOver(eai->itemsNet,
                             {T[48], T[49], T[50], T[55], T[56], T[57], T[61], T[62], T[63], armour, radar});
  ASSERT_EQ(eai->itemsNet.GetMaxAvailableUpgradeKind(armour), ItemsNet::kResearch);
  BuildingBase* works = Building(55);
  works->state = UnderConstruction;
  works->working_creators = 1;
  auto* academy = Building<BAcademy>(63);
  academy->props.AddCreation(armour, 1);
  auto* radarAcademy = Building<BAcademy>(63);
  radarAcademy->props.AddCreation(radar, 1);
  BuildingBase* idleAcademy = Building<BAcademy>(63);
  BuildingBase* pumpSite = Building(61);
  pumpSite->state = UnderConstruction;
  BuildingBase* pump = Building(61);
  BuildingBase* hqLike = Building(62);
  hqLike->state = UnderConstruction;  // no production building: never switched
  struct Case {
    const char* what;
    int steelState, worksState;
    bool held;
  } cases[] = {
      {"steel short, the works a site", 1, UnderConstruction, true},
      {"steel empty, the works a site", 2, UnderConstruction, true},
      {"steel normal", 0, UnderConstruction, false},
      {"the works stands", 1, Working, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (BuildingBase* b : {works, static_cast<BuildingBase*>(academy), static_cast<BuildingBase*>(radarAcademy),
                            idleAcademy, pumpSite, pump, hqLike})
      b->props.work_state = 1;
    eai->supplyState[C::kSteel] = c.steelState;
    works->state = c.worksState;
    eai->LetMakersBuildFirst();
    EXPECT_EQ(works->props.work_state, 1);
    EXPECT_EQ(academy->props.work_state, c.held ? 0 : 1);
    EXPECT_EQ(pumpSite->props.work_state, c.held ? 0 : 1);
    EXPECT_EQ(pump->props.work_state, 1);
    EXPECT_EQ(hqLike->props.work_state, 1);
    EXPECT_EQ(radarAcademy->props.work_state, 1);
    EXPECT_EQ(idleAcademy->props.work_state, 1);
  }
  // A maker that costs nothing of what it makes holds nothing.
  T[55]->create_unit.amounts[2] = 0;
  eai->supplyState[C::kSteel] = 1;
  works->state = UnderConstruction;
  eai->LetMakersBuildFirst();
  EXPECT_EQ(academy->props.work_state, 1);
}

}  // namespace
