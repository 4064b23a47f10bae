// The mines on their cell's deposit, the pumping station and the water the tubes share out.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "ai/EAIController.h"
#include "buildings/BProducers.h"
#include "buildings/TubeWater.h"
#include "gui/GuiServices.h"
#include "gui/GuiSidebar.h"
#include "objects/EntityWorldFixture.h"
#include "terrain/GridCluster.h"

namespace {

// A producer whose supply rate the test sets.
template <typename B>
class Rated : public B {
 public:
  // Replaces the rate the mine or pump would work out for itself, so a test decides it. The
  // expected results below treat it as a divisor: 1 is full speed, 2 halves the output per second,
  // and 0 means no output at all.
  float GetWorkRate() override { return rate; }
  float rate = 1.0f;
};

// Fixture for the mines and the pump. Player 0 starts with huge capacities and empty stores, so a
// resource total read after a step is exactly what that step yielded, unless a test fills the
// store on purpose.
class Mines : public EntityWorld {
 protected:
  void SetUp() override {
    EntityWorld::SetUp();
    grid = LandGrid();
    for (float& c : Rec().capacities) c = 1e9f;
    for (float& r : Rec().resources) r = 0.0f;
  }
  void TearDown() override {
    // The global is cleared before the grid is freed, so nothing in the base teardown can reach a
    // dead grid through it.
    theGrid = nullptr;
    grid.reset();
    EntityWorld::TearDown();
  }
  static PlayerRecord& Rec() { return thePlayerTable().records[0]; }
  GridCluster* Cluster() { return grid->get_cluster_at(128, 128); }
  // A working, connected, powered building of player 0 on cell (1, 2) of the land cluster.
  template <typename B>
  Rated<B>* Place(int type, int level = 0) {
    // Sets by hand what a built and supplied building would have, so that a test can take away one
    // condition at a time. Cells are 64 units wide: 74 falls in column 1 and 138 in row 2, the
    // cell that SetCell and Cell use.
    auto* b = Make<Rated<B>>(0, Template(type, TEMPLATE_BUILDING));
    b->state = Working;
    b->props.tube_connected = b->props.energy_connected = b->props.work_state = 1;
    b->props.upgrade = level;
    b->props.flags &= ~kEntityFlagSwitchedOn;  // no automatic switching in the way
    b->props.x = 64 + 10;
    b->props.y = 128 + 10;
    // Steps are measured from here: DoWork(1 + dt) works for dt seconds, so DoWork(2) is a step of
    // one second.
    b->last_work_time = 1.0f;
    return b;
  }
  // The order matters: the first call creates the table with placeholder amounts of 1, and the
  // second overwrites them with the amounts under test.
  void SetCell(float iron, float aldinium) {
    Cluster()->set_initial_deposits(1, 2, 1, 1);  // makes the deposit table
    Cluster()->set_deposits(1, 2, iron, aldinium);
  }
  float Cell(bool iron) {
    float i = 0, a = 0;
    Cluster()->get_deposits(1, 2, &i, &a);
    return iron ? i : a;
  }
  std::unique_ptr<Grid> grid;
};

// The expected numbers follow one rule. A step takes 10 * dt / rate from the cell, at most what is
// there, and yields 0.1, 0.3, 0.6 or 0.9 of the amount taken at levels 0 to 3. Iron level 2 on 5
// wants 10, takes 5 and yields 3; level 3 on 2 over 4 s wants 40, takes 2 and yields 1.8. An empty
// cell yields 0.1 per second whatever the level, so 2 s give 0.2.
TEST_F(Mines, MiningStepsByDepositLevelAndRate) {
  struct Case {
    const char* name;
    bool iron;
    int level;
    float deposit, rate, dt;
    float gain, cellAfter;
    int remaining;
    bool on;
  };
  const Case cases[] = {
      // Takes only what the cell holds: 5, not 10.
      {"iron level 2 on 5", true, 2, 5.0f, 1.0f, 1.0f, 3.0f, 0.0f, 0, true},
      {"iron level 0 on a rich cell at rate 2", true, 0, 1000.5f, 2.0f, 2.0f, 1.0f, 990.5f, 990, true},
      {"iron level 3 on a poor cell", true, 3, 2.0f, 1.0f, 4.0f, 1.8f, 0.0f, 0, true},
      {"iron on an empty cell: empty-place rate, then off", true, 2, 0.0f, 1.0f, 2.0f, 0.2f, 0.0f, 0, false},
      {"iron at rate 0 takes nothing", true, 1, 50.0f, 0.0f, 1.0f, 0.0f, 50.0f, 50, true},
      {"aldinium level 1 on a rich cell", false, 1, 400.0f, 1.0f, 1.0f, 3.0f, 390.0f, 390, true},
      {"aldinium on an empty cell never stops", false, 3, 0.0f, 1.0f, 3.0f, 0.3f, 0.0f, 0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    BuildingBase* mine;
    // Each mine class has its own remaining_deposit, which BuildingBase does not offer, so the
    // shared checks below reach it through a pointer. It is preset to -1 to show that the step
    // wrote it.
    int* remaining;
    if (c.iron) {
      auto* m = Place<BIronOreMine>(48, c.level);
      m->rate = c.rate;
      remaining = &m->remaining_deposit;
      mine = m;
      // The 77 marks the resource this mine must not touch; it is checked after the step.
      SetCell(c.deposit, 77.0f);
    } else {
      auto* m = Place<BAldiniumMine>(49, c.level);
      m->rate = c.rate;
      remaining = &m->remaining_deposit;
      mine = m;
      SetCell(77.0f, c.deposit);
    }
    *remaining = -1;
    const int res = c.iron ? RES_IRON : RES_ALDINIUM;
    Rec().resources[res] = 0.0f;
    mine->DoWork(1.0f + c.dt);
    EXPECT_FLOAT_EQ(Rec().resources[res], c.gain);
    EXPECT_FLOAT_EQ(mine->props.produced[res], c.gain);
    EXPECT_FLOAT_EQ(Cell(c.iron), c.cellAfter);
    EXPECT_EQ(Cell(!c.iron), 77.0f);  // the other resource is left alone
    // The whole-number copy drops the fraction, so 990.5 left in the cell shows as 990. On an
    // empty cell the value is not checked.
    if (c.deposit > 0.0f) {
      EXPECT_EQ(*remaining, c.remaining);
    }
    EXPECT_EQ(mine->props.work_state != 0, c.on);
    EXPECT_EQ(mine->last_work_time, 1.0f + c.dt);
    const int lackByte = c.iron ? kLackIron : kLackAldinium;
    // The lack is judged by what the cell held before the step: the mine that takes the last 5
    // still reports 0, and only a step that starts on an empty cell reports 2.
    EXPECT_EQ(mine->lack[lackByte], c.deposit > 0.0f ? 0 : 2);
  }
}

// The cell runs dry in one step; the next step switches the mine off; switched on again by the
// player it yields the empty-place rate once and goes off again.
TEST_F(Mines, TheIronMineSwitchesItselfOffOnAnEmptyCell) {
  auto* mine = Place<BIronOreMine>(48, 2);
  SetCell(5.0f, 0.0f);
  mine->DoWork(2.0f);
  EXPECT_FLOAT_EQ(Rec().resources[RES_IRON], 3.0f);
  EXPECT_EQ(mine->props.work_state, 1);
  mine->DoWork(3.0f);
  EXPECT_EQ(mine->props.work_state, 0);
  EXPECT_NE(mine->props.flags & kEntityFlagBuildingWork, 0u);  // idle
  EXPECT_EQ(mine->lack[kLackIron], 2);
  EXPECT_FLOAT_EQ(Rec().resources[RES_IRON], 3.1f);
  // Off, it does nothing and lets its animation run out.
  mine->DoWork(4.0f);
  EXPECT_FLOAT_EQ(Rec().resources[RES_IRON], 3.1f);
  EXPECT_NE(mine->props.flags & kEntityFlagStopAnimAtCycleEnd, 0u);
  mine->props.work_state = 1;
  // The gain is 0.1, one second's worth, although the last productive step was at 3. The idle call
  // at 4 therefore moved last_work_time too; otherwise the mine would be paid for the time it was
  // off.
  mine->DoWork(5.0f);
  EXPECT_FLOAT_EQ(Rec().resources[RES_IRON], 3.2f);
  EXPECT_EQ(mine->props.work_state, 0);
}

// With the store full, a mine does no mining and puts the energy and water it was delivered back
// into the player's stores. Only the mined resource gets a small capacity, so the refunds of 7 and
// 2 are not cut off.
TEST_F(Mines, AFullStoreReturnsTheDeliveriesAndLeavesTheCell) {
  for (bool iron : {true, false}) {
    SCOPED_TRACE(iron ? "iron" : "aldinium");
    BuildingBase* mine = iron ? static_cast<BuildingBase*>(Place<BIronOreMine>(48, 1))
                              : static_cast<BuildingBase*>(Place<BAldiniumMine>(49, 1));
    SetCell(500.0f, 500.0f);
    const int res = iron ? RES_IRON : RES_ALDINIUM;
    Rec().capacities[res] = 100.0f;
    Rec().resources[res] = 100.0f;
    Rec().resources[RES_ENERGY] = Rec().resources[RES_WATER] = 0.0f;
    mine->props.energy_received = 7.0f;
    mine->props.water_received = 2.0f;
    mine->DoWork(2.0f);
    EXPECT_EQ(Rec().resources[res], 100.0f);
    EXPECT_FLOAT_EQ(Rec().resources[RES_ENERGY], 7.0f);
    EXPECT_FLOAT_EQ(Rec().resources[RES_WATER], 2.0f);
    EXPECT_EQ(Cell(iron), 500.0f);
  }
}

// The aldinium mine needs no finished building; neither mine works unpowered or unconnected.
TEST_F(Mines, Preconditions) {
  SetCell(500.0f, 500.0f);
  auto* aldinium = Place<BAldiniumMine>(49);
  aldinium->state = UnderConstruction;
  aldinium->DoWork(2.0f);
  // One second at level 0 takes 10 and yields 1, even though the building is unfinished. The iron
  // mine in the same state yields nothing.
  EXPECT_FLOAT_EQ(Rec().resources[RES_ALDINIUM], 1.0f);
  auto* iron = Place<BIronOreMine>(48);
  iron->state = UnderConstruction;
  iron->DoWork(2.0f);
  EXPECT_EQ(Rec().resources[RES_IRON], 0.0f);
  iron->state = Working;
  iron->props.energy_connected = 0;
  iron->DoWork(3.0f);
  EXPECT_EQ(Rec().resources[RES_IRON], 0.0f);
  EXPECT_EQ(iron->lack[kLackEnergy], 2);
  aldinium->props.tube_connected = 0;
  // Set beforehand so that the check can see DoWork clear it when the tubes are cut.
  aldinium->props.flags |= kEntityFlagAnimates;
  aldinium->DoWork(3.0f);
  EXPECT_FLOAT_EQ(Rec().resources[RES_ALDINIUM], 1.0f);
  EXPECT_EQ(aldinium->props.flags & kEntityFlagAnimates, 0u);
}

TEST_F(Mines, TooltipAndPanelShowTheRemainingDeposit) {
  SetCell(1234.7f, 0.0f);
  auto* a = Place<BIronOreMine>(48);
  auto* b = Place<BIronOreMine>(48);
  a->props.name = "North";
  // The second mine is never updated, so its 66 stays as set. The tooltip adds it to the first
  // mine's deposit in the brackets: 1234 + 66 = 1300.
  b->remaining_deposit = 66;
  // Not working (switched off): the deposit is read from the cell.
  a->props.work_state = 0;
  GuiSidebar panel;
  panel.owner = a;
  theHud().objectPanel = &panel;
  a->Update(1.0f);
  EXPECT_EQ(a->remaining_deposit, 1234);
  EXPECT_EQ(panel.GetInfoValue(6), 1234);
  a->UpdateInfoPanel();
  EXPECT_STREQ(panel.GetInfoText(2), "e");
  // The panel is a local of this test, so the global pointer must be dropped before it goes out of
  // scope.
  theHud().objectPanel = nullptr;

  std::string text;
  ASSERT_TRUE(a->GetTooltipText(&text));
  EXPECT_EQ(text, "North\n{g}{q16}{p}1234 (1300)");
  // Another player's mine shows no deposit.
  a->props.owner = 1;
  ASSERT_TRUE(a->GetTooltipText(&text));
  EXPECT_EQ(text, "North");
}

// ---- Pumping station ----

TEST_F(Mines, PumpingStationPublishesItsWater) {
  // The expected output is (10 + 7.5 * level) / rate: level 3 at rate 2 gives 32.5 / 2 = 16.25.
  // Rate 0 gives 0 and no animation. The game speed is set for every row but counts only in a
  // network game, where speed 2 multiplies by 2.4.
  struct Case {
    const char* name;
    int level;
    float rate;
    bool network;
    float out;
  };
  const Case cases[] = {{"level 3 at rate 2", 3, 2.0f, false, 16.25f},
                        {"level 0 at full rate", 0, 1.0f, false, 10.0f},
                        {"network speed 2", 1, 1.0f, true, 17.5f * 2.4f},
                        {"no supply", 2, 0.0f, false, 0.0f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Cleared for each row, so the total holds this pump's output alone.
    Rec().production_totals[RES_WATER] = 0.0f;
    auto* pump = Place<BPumpingStation>(61, c.level);
    pump->rate = c.rate;
    theGameServer().NetworkGameActive = c.network;
    theGameOptions().mpGameSpeed = 2;
    const float stock = Rec().resources[RES_WATER];
    pump->DoWork(2.0f);
    EXPECT_FLOAT_EQ(pump->props.produced[RES_WATER], c.out);
    EXPECT_FLOAT_EQ(Rec().production_totals[RES_WATER], c.out);
    EXPECT_EQ(Rec().resources[RES_WATER], stock);  // the water goes through the tubes
    EXPECT_EQ((pump->props.flags & kEntityFlagAnimates) != 0, c.out > 0.0f);
  }
  // The flag is global and would otherwise stay on for the tests that follow.
  theGameServer().NetworkGameActive = false;
}

// Unlike a mine, the pump keeps producing when its store is full. The 4 energy are refunded, while
// the 3 water delivered cannot raise a stock already at its capacity of 50.
TEST_F(Mines, AFullWaterStoreStillPumpsAndGivesBackTheEnergy) {
  auto* pump = Place<BPumpingStation>(61);
  Rec().capacities[RES_WATER] = 50.0f;
  Rec().resources[RES_WATER] = 50.0f;
  Rec().resources[RES_ENERGY] = 0.0f;
  pump->props.energy_received = 4.0f;
  pump->props.water_received = 3.0f;
  pump->DoWork(2.0f);
  EXPECT_FLOAT_EQ(pump->props.produced[RES_WATER], 10.0f);
  EXPECT_FLOAT_EQ(Rec().resources[RES_ENERGY], 4.0f);
  EXPECT_EQ(Rec().resources[RES_WATER], 50.0f);
}

// ---- Water over the tubes ----

class TubeWater : public EntityWorld {
 protected:
  static PlayerRecord& Rec() { return thePlayerTable().records[0]; }
  // One building of a table row; the defaults describe a connected, finished building that is
  // switched on but neither produces nor uses water.
  struct Spec {
    bool connected = true, on = true, working = true;
    float produced = 0.0f, rate = 0.0f;
  };
  BuildingBase* Add(const Spec& s) {
    UnitTemplate* t = Template(55, TEMPLATE_BUILDING);
    t->flags |= kTemplateFlagTubeNet;
    // Entry 1 is the water used per second, so a building asks for rate * dt in one distribution.
    t->resource_consumption[1] = s.rate;
    auto* b = Make<BuildingBase>(0, t);
    b->props.tube_connected = s.connected;
    b->props.work_state = s.on;
    b->state = s.working ? Working : UnderConstruction;
    b->props.produced[RES_WATER] = s.produced;
    b->props.water_received = -1.0f;  // a mark: left alone or written
    return b;
  }
};

TEST_F(TubeWater, SharesByTheTable) {
  struct Case {
    const char* name;
    float stock, capacity, dt;
    std::vector<Spec> buildings;
    std::vector<float> received;
    float stockAfter;
  };
  // Demand is met from the stock plus the output of the pumps. When that falls short, all
  // consumers get the same fraction of their demand: rates 1 and 2 over 2 s ask for 2 and 4, the
  // stock of 3 covers half, so they get 1 and 2. What is left becomes the new stock, capped at the
  // capacity: 90 + 50 ends at 100. A trace such as 0.0005 counts as nothing: it is not handed out,
  // and the stock ends at 0.
  const Case cases[] = {
      {"stock covers one consumer", 400, 1000, 1, {{true, true, true, 0, 10}}, {10}, 390},
      {"a short stock is shared in proportion", 5, 1000, 1, {{true, true, true, 0, 10}}, {5}, 0},
      {"two short consumers get the same share", 3, 1000, 2, {{true, true, true, 0, 1}, {true, true, true, 0, 2}},
       {1, 2}, 0},
      {"a pump feeds a consumer and the rest goes to the stock", 0, 1000, 1,
       {{true, true, true, 30, 0}, {true, true, true, 0, 10}}, {0, 10}, 20},
      {"the unconnected is ignored and keeps its value", 20, 1000, 1,
       {{false, true, true, 100, 5}, {true, true, true, 0, 5}}, {-1, 5}, 15},
      {"a connected building switched off gets 0", 20, 1000, 1,
       {{true, false, true, 100, 5}, {true, true, true, 0, 5}}, {0, 5}, 15},
      {"a connected building not built gets 0", 20, 1000, 1, {{true, true, false, 0, 5}}, {0}, 20},
      {"nothing available", 0.0005f, 1000, 1, {{true, true, true, 0, 5}, {false, true, true, 0, 5}}, {0, -1}, 0},
      {"the surplus above the capacity is lost", 90, 100, 1, {{true, true, true, 50, 0}}, {0}, 100},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Empties the player's entity list, so the buildings of earlier rows neither produce nor
    // consume in this one.
    Rec().first_entity = nullptr;
    Rec().resources[RES_WATER] = c.stock;
    Rec().capacities[RES_WATER] = c.capacity;
    std::vector<BuildingBase*> made;
    for (const Spec& s : c.buildings) made.push_back(Add(s));
    DistributeTubeWater(c.dt, &Rec());
    for (size_t i = 0; i < made.size(); ++i) EXPECT_FLOAT_EQ(made[i]->props.water_received, c.received[i]) << i;
    EXPECT_FLOAT_EQ(Rec().resources[RES_WATER], c.stockAfter);
  }
}

// The controller's tick shares the water once it has a tubes net, with the time since its last tick.
TEST_F(TubeWater, TheControllerTickRunsIt) {
  Rec().resources[RES_WATER] = 100.0f;
  Rec().capacities[RES_WATER] = 1000.0f;
  BuildingBase* b = Add({true, true, true, 0, 4});
  EAIController eai;
  eai.player = thePlayerTable().get(0);
  eai.Tick(1.0f);  // no tubes net yet
  EXPECT_EQ(b->props.water_received, -1.0f);
  eai.tubesNet = std::make_unique<TubesNet>(&Rec());
  // The step is 3.5 - 1.0 = 2.5 s, and 4 per second makes 10. The first tick shared nothing but
  // still set the time; counted from 0 the building would have got 14.
  eai.Tick(3.5f);
  EXPECT_FLOAT_EQ(b->props.water_received, 10.0f);
  EXPECT_FLOAT_EQ(Rec().resources[RES_WATER], 90.0f);
}

}  // namespace
