// Work rate, the factories' production step, the queue list and the default destination.
#include <gtest/gtest.h>

#include <deque>
#include <vector>

#include "ai/EAIController.h"
#include "buildings/BAirports.h"
#include "buildings/BFactories.h"
#include "objects/EntityWorldFixture.h"
#include "services/GameConstants.h"
#include "services/LogCapture.h"
#include "support/NodeModel.h"
#include "support/TechTree.h"
#include "support/TemplateFixture.h"

namespace {

constexpr int kTypeCreator = 10, kTypeTank = 26, kTypeLightFactory = 50, kTypeStructuresFactory = 54;

// Each test drives one factory of player 0 by calling ProductionStep with rising times, then reads
// the factory's own fields, the player's stocks and the list of creation requests. A unit that
// leaves the factory shows up as an entry in requests, so an empty list means that nothing came
// out.
class Production : public EntityWorld {
 protected:
  void SetUp() override {
    EntityWorld::SetUp();
    // The server holds a plain pointer to this fixture's vector, so TearDown must set it back to
    // null before the fixture is destroyed.
    theGameServer().recordCreations = &requests;
    for (int player : {0, 1}) Stocks(player)[RES_SPECIAL_STEEL] = 1000.0f;
    factory_tmpl = Template(kTypeLightFactory, TEMPLATE_BUILDING);
    factory = MakeFactory<BLightWeaponFactory>(0, factory_tmpl);
    item = Template(kTypeTank, TEMPLATE_UNIT);
    // With ten seconds per item the amounts below become rates per second: 10 water, 20 energy, 30
    // steel and 5 high steel. The tests' expected bookings follow from these.
    item->create_unit.time = 10;
    item->create_unit.amounts[0] = 100;  // water
    item->create_unit.amounts[1] = 200;  // energy
    item->create_unit.amounts[2] = 300;  // steel
    item->create_unit.amounts[3] = 50;   // high steel
  }
  void TearDown() override {
    theGameServer().recordCreations = nullptr;
    // TearDown runs before the members are destroyed, so the lists are emptied while listed_ still
    // exists.
    theTemplateLists().Clear();
    EntityWorld::TearDown();
  }

  // A finished, connected, powered and switched-on factory with a spawn node.
  template <typename T>
  T* MakeFactory(int player, UnitTemplate* t) {
    T* b = Make<T>(player, t);
    b->state = Working;
    b->props.tube_connected = 1;
    b->props.energy_connected = 1;
    b->props.work_state = 1;
    // The mesh is borrowed from the fixture's model, which must outlive its use by the factory.
    b->props.mesh = model.anim.get();
    b->props.anim_position = {400.0f, 0.0f, 400.0f};
    // The clock starts at 1, so a first step at time t counts t - 1 seconds of work. A negative
    // value would make that step record the time only.
    b->last_work_time = 1.0f;
    return b;
  }

  float* Stocks(int player) { return thePlayerTable().records[player].resources; }

  testsupport::NamedNodeModel model{{{"_UnitPos", {16.0f, 0.0f, 0.0f}}}};
  std::vector<EntityCreateParams> requests;
  // A deque keeps references to its elements valid when more are added at the end, which a vector
  // would not.
  std::deque<UnitTemplate> listed_;
  UnitTemplate* factory_tmpl = nullptr;
  BLightWeaponFactory* factory = nullptr;
  UnitTemplate* item = nullptr;
};

// ---- The supply slowdown ----

struct RateCase {
  float energy, water;  // received, of a need of 100 each
  float rate;
  int energy_lack, water_lack;
};

// The rate is a slowdown: 1 is full speed, larger values are slower and 0 means stopped. With s as
// the supplied share of the need, energy gives 1 + 9 * (0.98 - s) / 0.88 and water the same with 7
// for 9. In the last row energy at 0.5 gives about 5.9 and water at 0.6 about 4.0, so 5.9 is
// expected.
TEST_F(Production, WorkRateFollowsTheEnergyAndWaterCurves) {
  factory_tmpl->resource_consumption[0] = 100.0f;
  factory_tmpl->resource_consumption[1] = 100.0f;
  const RateCase cases[] = {
      {50.0f, 100.0f, 1.0f + 9.0f * 0.48f / 0.88f, 1, 0},  // about 5.9
      {97.0f, 100.0f, 1.0f + 9.0f * 0.01f / 0.88f, 1, 0},  // about 1.1
      {98.0f, 100.0f, 1.0f, 0, 0},
      {120.0f, 100.0f, 1.0f, 0, 0},
      {9.0f, 100.0f, 0.0f, 2, 0},
      {100.0f, 50.0f, 1.0f + 7.0f * 0.48f / 0.88f, 0, 0},  // the middle range sets no water lack
      {100.0f, 5.0f, 0.0f, 0, 2},
      {50.0f, 60.0f, 1.0f + 9.0f * 0.48f / 0.88f, 1, 0},  // the larger slowdown wins
  };
  for (const RateCase& c : cases) {
    // A lack set by the previous row must not carry over into this row's expectations.
    factory->ClearLackIndicators();
    factory->props.energy_received = c.energy;
    factory->props.water_received = c.water;
    EXPECT_NEAR(factory->GetWorkRate(), c.rate, 1e-3f) << c.energy << " " << c.water;
    EXPECT_EQ(factory->lack[kLackEnergy], c.energy_lack) << c.energy << " " << c.water;
    EXPECT_EQ(factory->lack[kLackWater], c.water_lack) << c.energy << " " << c.water;
  }
  // The supplies of the last row still stand and would give about 5.9, so the 0 comes from the
  // switch alone.
  factory->props.work_state = 0;
  EXPECT_EQ(factory->GetWorkRate(), 0.0f);
  // No need, no slowdown; the consumption factor scales the need.
  factory_tmpl->resource_consumption[0] = factory_tmpl->resource_consumption[1] = 0.0f;
  factory->props.work_state = 1;
  EXPECT_EQ(factory->GetWorkRate(), 1.0f);
  factory_tmpl->resource_consumption[0] = 100.0f;
  // The factor halves the need of 100 to 50. The 49 set below is then a share of 0.98, which still
  // counts as full supply; against the unscaled 100 it would be only 0.49.
  factory->props.consumption_factor = 0.5f;
  factory->props.energy_received = 49.0f;
  factory->props.water_received = 1000.0f;
  EXPECT_EQ(factory->GetWorkRate(), 1.0f);
}

// ---- The production step ----

TEST_F(Production, AQueueEntryOfThreeMakesThreeItemsAndClearsTheValuesAfterEach) {
  factory->props.AddCreation(item, 3);
  float now = 1.0f;
  for (int made = 1; made <= 3; ++made) {
    // Ten seconds are enough in each round because the 0.1 second step that releases an item
    // leaves no time or amounts behind for the next one.
    now += 10.0f;
    factory->ProductionStep(now);  // the item reaches its time
    now += 0.1f;
    factory->ProductionStep(now);  // and leaves by the spawn point
    ASSERT_EQ(static_cast<int>(requests.size()), made);
    // This covers slot 6 too, the time worked on the item. If it stayed at 10, the next item would
    // be finished at once.
    for (float v : factory->props.creation_resources) EXPECT_EQ(v, 0.0f);
  }
  EXPECT_TRUE(factory->props.creations.empty());
  const EntityCreateParams& r = requests.back();
  EXPECT_EQ(r.class_name, item->name);
  EXPECT_EQ(r.owner, 0);
  EXPECT_EQ(r.carrier, -1);
  // Three times the item's cost left the local player's stocks.
  EXPECT_FLOAT_EQ(Stocks(0)[RES_STEEL], 40000.0f - 900.0f);
}

TEST_F(Production, TheFirstTickOnlyRecordsTheTime) {
  factory->props.AddCreation(item, 1);
  // A negative time means that no step has run yet. The step at 5.0 must not count the time since
  // then as work, or the item would start half finished.
  factory->last_work_time = -1.0f;
  factory->ProductionStep(5.0f);
  EXPECT_EQ(factory->last_work_time, 5.0f);
  EXPECT_EQ(factory->props.creation_resources[6], 0.0f);
  factory->ProductionStep(7.0f);
  EXPECT_FLOAT_EQ(factory->props.creation_resources[6], 2.0f);
  // A quarter of the time books a quarter of each amount.
  factory->ProductionStep(7.5f);
  // Worked time adds up over the steps: 2.0 + 0.5 = 2.5 of 10 seconds, and 300 * 0.25 = 75 steel.
  EXPECT_FLOAT_EQ(factory->props.creation_resources[2], 75.0f);
}

TEST_F(Production, ACreatorAlwaysLeavesByTheSpawnPoint) {
  UnitTemplate* creator = Template(kTypeCreator, TEMPLATE_UNIT);
  creator->create_unit.time = 2;
  auto* airport = Make<BBigAirport>(0, Template(64, TEMPLATE_BUILDING));
  // The airport is connected so that a missing tube cannot be the reason why the creator does not
  // go there.
  airport->props.tube_connected = 1;
  factory->props.creation_target = static_cast<int>(airport->props.id);
  factory->props.AddCreation(creator, 1);
  // From 1.0 to 3.0 are the two seconds the creator needs; the next step lets it out.
  factory->ProductionStep(3.0f);
  factory->ProductionStep(3.1f);
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].carrier, -1);
  // From the node's place, 16 units along x of the building.
  EXPECT_NEAR(requests[0].x, 416, 16);
}

TEST_F(Production, AFinishedItemWaitsWithoutSpawnNodeOrPlace) {
  factory->props.AddCreation(item, 1);
  // The item starts out finished, so the steps below only try to release it.
  factory->props.creation_resources[6] = 10.0f;
  testsupport::NamedNodeModel bare{{{"hull2", {0, 0, 0}}}};
  factory->props.mesh = bare.anim.get();
  factory->ProductionStep(2.0f);
  factory->ProductionStep(3.0f);
  EXPECT_TRUE(requests.empty());
  EXPECT_EQ(factory->props.creations.size(), 1u);
  // A missing spawn node sets no waiting time, unlike a missing place further down.
  EXPECT_EQ(factory->spawn_delay, 0.0f);

  // With the node but no place to stand on (outside the world), the next try waits 4 s.
  factory->props.mesh = model.anim.get();
  factory->props.anim_position = {1e9f, 0.0f, 1e9f};
  factory->ProductionStep(4.0f);
  EXPECT_EQ(factory->spawn_delay, 4.0f);
  factory->ProductionStep(5.5f);
  // The 1.5 seconds since the last step come off the wait: 4.0 - 1.5 = 2.5.
  EXPECT_FLOAT_EQ(factory->spawn_delay, 2.5f);
  EXPECT_TRUE(requests.empty());
}

TEST_F(Production, ShortStocksHoldTheItemAndSetTheLackIndicators) {
  factory->props.AddCreation(item, 1);
  Stocks(0)[RES_STEEL] = 0.0f;
  Stocks(0)[RES_SPECIAL_STEEL] = 1.0f;  // short of 5 per second
  factory->ProductionStep(2.0f);
  // Level 2 stands for a stock that is empty, level 1 for one that holds something but less than
  // the step needs, here 1 of 5 high steel.
  EXPECT_EQ(factory->lack[kLackSteel], 2);
  EXPECT_EQ(factory->lack[kLackHighSteel], 1);
  EXPECT_EQ(factory->lack[kLackEnergy], 0);
  EXPECT_EQ(factory->props.creation_resources[6], 0.0f);
  // The clock moves on while the item is held, so the time lost is not made up once the stocks
  // recover.
  EXPECT_EQ(factory->last_work_time, 2.0f);
}

// A computer player's factory is held by short stocks like anyone's, but does not draw from them.
TEST_F(Production, AComputerPlayersFactoryTestsTheStocksButDoesNotReduceThem) {
  thePlayerTable().records[1].control = PLAYER_COMPUTER;
  auto* ai = MakeFactory<BLightWeaponFactory>(1, factory_tmpl);
  ai->props.AddCreation(item, 1);
  const float steel = Stocks(1)[RES_STEEL];
  // Five seconds have passed since 1.0, half of the item's time, so half of its 300 steel is
  // booked.
  ai->ProductionStep(6.0f);
  EXPECT_FLOAT_EQ(ai->props.creation_resources[6], 5.0f);
  EXPECT_FLOAT_EQ(ai->props.creation_resources[2], 150.0f);
  EXPECT_EQ(Stocks(1)[RES_STEEL], steel);
  Stocks(1)[RES_ENERGY] = 0.0f;
  ai->ProductionStep(7.0f);
  EXPECT_EQ(ai->lack[kLackEnergy], 2);
  EXPECT_FLOAT_EQ(ai->props.creation_resources[6], 5.0f);
}

TEST_F(Production, AZeroCreationTimeWarnsAndProducesNothing) {
  LogCapture log;
  item->create_unit.time = 0;
  factory->props.AddCreation(item, 1);
  factory->ProductionStep(5.0f);
  // The message names the template, so the expected text depends on the value of kTypeTank.
  EXPECT_EQ(log.Count("Warning !!!! Zero creation time occured in template \"t26\""), 1);
  EXPECT_EQ(factory->props.creation_resources[6], 0.0f);
}

TEST_F(Production, AnIdleFactoryGivesBackWhatTheNetsDelivered) {
  factory->props.energy_received = 30.0f;
  factory->props.water_received = 7.0f;
  const float energy = Stocks(0)[RES_ENERGY], water = Stocks(0)[RES_WATER];
  factory->ProductionStep(2.0f);
  EXPECT_FLOAT_EQ(Stocks(0)[RES_ENERGY], energy + 30.0f);
  EXPECT_FLOAT_EQ(Stocks(0)[RES_WATER], water + 7.0f);
  // Without a queue the building still carries the work flag; only the animation flag is absent.
  EXPECT_NE(factory->props.flags & kEntityFlagBuildingWork, 0u);
  EXPECT_EQ(factory->props.flags & kEntityFlagAnimates, 0u);
}

TEST_F(Production, TheNetworkUnitLimitHoldsProductionAndPlacement) {
  theGameServer().NetworkGameActive = 1;
  theGameOptions().MPUnitLimit = 1;
  Make<Entity>(0, item);  // one unit that counts
  thePlayerTable().records[0].unit_limit_count = -1;
  factory->props.AddCreation(item, 1);
  factory->ProductionStep(3.0f);
  EXPECT_EQ(factory->props.creation_resources[6], 0.0f);
  // Setting the time by hand gets past the held production and reaches the second check, made when
  // a finished item is to be placed.
  factory->props.creation_resources[6] = 10.0f;
  factory->ProductionStep(4.0f);
  EXPECT_EQ(factory->lack[kLackPlacement], 2);
  EXPECT_TRUE(requests.empty());
  // The game server is shared between tests, so the network game must not stay active after this
  // one.
  theGameServer().NetworkGameActive = 0;
}

TEST_F(Production, ATransportTargetReceivesTheItemOrHoldsIt) {
  auto* harbour = Make<BHarbor>(0, Template(65, TEMPLATE_BUILDING));
  factory->props.creation_target = static_cast<int>(harbour->props.id);
  factory->props.AddCreation(item, 1);
  factory->props.creation_resources[6] = 10.0f;
  // Not connected: the placement lack, nothing made.
  factory->ProductionStep(2.0f);
  EXPECT_EQ(factory->lack[kLackPlacement], 2);
  EXPECT_TRUE(requests.empty());
  // A target that is gone: the factory forgets it and the item waits.
  factory->props.creation_target = 0x0FFFFFF0;
  factory->ProductionStep(3.0f);
  EXPECT_EQ(factory->props.creation_target, -1);
  EXPECT_TRUE(requests.empty());
}

// ---- Clicks, the queue list, the progress and the default destination ----

TEST_F(Production, RemovingAQueueEntryRefundsWhatFinishingDoesNot) {
  item->item_id = 0x2000050;
  testsupport::AddListedTemplate(listed_, "queued", TEMPLATE_UNIT, kTypeTank, 0).item_id = 0x2000051;
  // A click with an item id queues that item. With id 0 the second argument selects the action: 2
  // removes the queue entry at the index given third, 1 chooses a destination.
  factory->OnProductionClick(0x2000051, 0, 0);
  ASSERT_EQ(factory->props.creations.size(), 1u);
  factory->props.creation_resources[2] = 120.0f;  // steel booked so far
  const float steel = Stocks(0)[RES_STEEL];
  factory->OnProductionClick(0, 2, 0);
  EXPECT_TRUE(factory->props.creations.empty());
  EXPECT_FLOAT_EQ(Stocks(0)[RES_STEEL], steel + 120.0f);
  EXPECT_TRUE(theHud().refreshRequest);
  // Destinations: index 0 is "none", n picks candidate n.
  factory->props.creation_targets = {-1, 0x10000005, 0x10000007};
  factory->OnProductionClick(0, 1, 2);
  EXPECT_EQ(factory->props.creation_target, 0x10000007);
  // Index 9 lies beyond the three candidates, which clears the destination instead of keeping the
  // earlier one.
  factory->OnProductionClick(0, 1, 9);
  EXPECT_EQ(factory->props.creation_target, -1);
}

TEST_F(Production, TheQueueListShowsCountsMarksAndTheFirstItemsProgress) {
  UnitTemplate* second = Template(27, TEMPLATE_UNIT);
  second->create_unit.time = 20;
  testsupport::MarkResearched(testsupport::BuildTechTree(0, {item, second}), second, 2);
  factory->props.AddCreation(item, 3);
  factory->props.AddCreation(second, 1);
  factory->props.creation_resources[6] = 2.5f;
  SidebarPage page;
  factory->FillQueueList(&page, false);
  ASSERT_EQ(page.GetListSize(1), 2);
  EXPECT_EQ(page.GetListValue(1, 0), 3);
  EXPECT_EQ(page.GetListValue(1, 1), -1);  // a single item shows no count
  EXPECT_EQ(page.GetListFlag(1, 0), 'B');
  EXPECT_EQ(page.GetListFlag(1, 1), '2');
  // The bar shows the first entry only: 2.5 of 10 seconds is 0.25, whatever the count of 3 or the
  // second entry.
  EXPECT_FLOAT_EQ(page.GetBarValue(1), 0.25f);
  float time = 0.0f;
  EXPECT_FLOAT_EQ(factory->GetProductionProgress(false, &time), 0.25f);
  // The time handed back is the item's whole creation time, not the 7.5 seconds left. The pointer
  // may be null, as in the last call below.
  EXPECT_EQ(time, 10.0f);
  factory->props.creations.clear();
  EXPECT_EQ(factory->GetProductionProgress(false, nullptr), 0.0f);
}

TEST_F(Production, WeaponFactoriesSendToTheHarbourThenTheBigAirport) {
  UnitTemplate* structures = Template(kTypeStructuresFactory, TEMPLATE_BUILDING);
  auto* other = MakeFactory<BMilitaryStructuresFactory>(0, structures);
  other->SetDefaultCreationTarget();
  EXPECT_EQ(other->props.creation_target, -1);  // neither: its own spawn point
  auto* airport = Make<BBigAirport>(0, Template(64, TEMPLATE_BUILDING));
  factory->SetDefaultCreationTarget();
  EXPECT_EQ(factory->props.creation_target, static_cast<int>(airport->props.id));
  // The airport still stands, so this shows that the harbour is preferred when both exist.
  auto* harbour = Make<BHarbor>(0, Template(65, TEMPLATE_BUILDING));
  factory->SetDefaultCreationTarget();
  EXPECT_EQ(factory->props.creation_target, static_cast<int>(harbour->props.id));
  // Airplanes and other players' factories keep none.
  auto* planes = MakeFactory<BAirplaneFactory>(0, Template(52, TEMPLATE_BUILDING));
  planes->props.creation_target = 5;
  planes->SetDefaultCreationTarget();
  EXPECT_EQ(planes->props.creation_target, -1);
  auto* enemy = MakeFactory<BLightWeaponFactory>(1, factory_tmpl);
  // The 5 is only a marker. For a factory of player 1 the call changes nothing, while the airplane
  // factory above has its marker reset to -1.
  enemy->props.creation_target = 5;
  enemy->SetDefaultCreationTarget();
  EXPECT_EQ(enemy->props.creation_target, 5);
}

}  // namespace
