// The big airport, the harbour and the small airport: the one-second service of the units inside,
// what it costs, the service lists, the pad's allowance, the panel's transfers and the bounds of
// the lists the panel fills from the world.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "buildings/BAirports.h"
#include "core/ObjectFactory.h"
#include "gui/GuiSidebar.h"
#include "gui/MessageLines.h"
#include "objects/EntityWorldFixture.h"
#include "scenario/CommandFilter.h"
#include "gui/UserPath.h"
#include "render/ConstAnim.h"
#include "support/DemoMissionSession.h"
#include "support/TechTree.h"
#include "support/TestSupport.h"
#include "units/GroupOrderQueue.h"
#include "scenario/UserPaths.h"

namespace {

// Drives airports, harbours and pads through their public calls in a bare entity world and
// compares unit health, energy, player stock and panel lists with exact numbers. A typical test
// makes a building, puts units inside or beside it, then steps DoWork with chosen times or scans,
// rebuilds the panel and clicks it. Player stocks, the object panel, the network flag and the user
// paths are global, so the fixture and the tests put them back. Panel lists are gathered by
// BuildActionPanel, so a test rebuilds the panel before reading lists that a click has changed.
// The last test runs the same service on a loaded mission.
constexpr int kActionTab = 0x2000008, kCargoTab = 0x200000C;

class Airports : public EntityWorld {
 protected:
  void SetUp() override {
    EntityWorld::SetUp();
    // Huge capacities and empty stocks give known starting sums: a test that needs energy sets its
    // own amount, and no storage limit comes near the costs.
    for (float& c : Rec().capacities) c = 1e9f;
    for (float& r : Rec().resources) r = 0.0f;
    // Each player at first sees only through its own bit. Players 0 and 2 then share 0x5, bits 0
    // and 2, which makes them allies for the service lists and lets one use what the other has
    // detected.
    for (int p = 0; p < thePlayerTable().count; ++p) thePlayerTable().records[p].visibility_mask = 1 << p;
    thePlayerTable().records[0].visibility_mask = 0x5;  // player 0 and its ally 2
    thePlayerTable().records[2].visibility_mask = 0x5;
  }
  void TearDown() override {
    // The panel and the network flag are global and outlive a test, so both are reset here, before
    // the base class takes the world down, even when a test stopped at a failed assertion.
    if (GuiSidebar* panel = theHud().objectPanel) theGuiManager().RemoveWindow(panel, 1);
    theGameServer().NetworkGameActive = false;
    EntityWorld::TearDown();
  }
  static PlayerRecord& Rec(int p = 0) { return thePlayerTable().records[p]; }
  static GuiSidebar* Panel() { return theHud().objectPanel; }

  // A working, switched-on, powered and connected building.
  template <typename B>
  B* Building(int type, int player = 0) {
    // All the conditions for service are met here, so a test can spoil one and know that it is the
    // cause. The fixed position 1000, 1000 is the origin for the distances of units placed nearby.
    auto* b = Make<B>(player, Template(type, TEMPLATE_BUILDING));
    b->state = Working;
    b->props.work_state = b->props.tube_connected = b->props.energy_connected = 1;
    b->props.cargo_capacity = b->props.cargo_free = 10000;
    b->props.x = 1000;
    b->props.y = 1000;
    return b;
  }
  // A unit of the class and movement type, with health and energy of 100 each.
  Entity* Unit(int unitType, int moveType, int player = 0, int health = 100, int energy = 100) {
    // The type id follows from the unit class, so units of one class share an id whatever their
    // movement type. One unit of cargo size makes carrier sums easy: a tank loaded into a carrier
    // with 4 free leaves 3.
    UnitTemplate* t = Template(10 + unitType, TEMPLATE_UNIT);
    t->unit_type = unitType;
    t->move_type = moveType;
    t->cargo[1] = 1;
    Entity* u = Make<Entity>(player, t);
    u->props.health_max = u->props.energy_max = 100;
    u->props.health = health;
    u->props.energy = energy;
    return u;
  }
  static Entity* Inside(Entity* carrier, Entity* u) {
    // The carrier's cargo is keyed by entity id, not by pointer, which is why the tests also ask
    // IsInside with an id.
    carrier->props.AddInside(static_cast<int>(u->props.id));
    return u;
  }
  // Clicks on the page with the given tab as a player would. Kind 0 is the grid, and kinds 1 and 2
  // are the page's lists 0 and 1, so kind 2 with index 0 is the first entry of GetListSize(1). The
  // page has to be selected first, since the click goes to the page shown. A missing tab fails the
  // test without stopping it.
  static void Click(GuiSidebar* panel, int tab, int kind, int index) {
    for (int page = 0; page < panel->GetPageCount(); ++page)
      if ((panel->GetTabId(page) & ~1) == tab) {  // the tabs not shown have the odd icon
        panel->SelectPage(page);
        panel->ClickCommand(kind, index);
        return;
      }
    ADD_FAILURE() << "no tab " << std::hex << tab;
  }
  static uint32_t Id(const Entity* e) { return e->props.id; }
};

// ---- The service tick ----

TEST_F(Airports, TheTickRepairsThenRechargesForTheTimeSinceTheLastPassAsTheStockAllows) {
  struct Case {
    const char* what;
    float stock, dt;
    int health, energy;             // of the aircraft, of 100 each
    int healthAfter, energyAfter;   //
    float stockAfter;
  };
  // The numbers follow from two rates: repair gives 10 points a second at 25 energy each, recharge
  // 50 points a second at 1 energy each. In the third case 2 s of repair take 20 x 25 = 500 of the
  // 600, and the 100 left pay exactly the 100 points that 2 s of recharge allow. Only whole points
  // are bought, so 24 in stock stays untouched.
  const Case cases[] = {
      {"2 s: 20 points for 500", 1000.0f, 2.0f, 40, 100, 60, 100, 500.0f},
      {"300 in stock: 12 points for 300", 300.0f, 2.0f, 40, 100, 52, 100, 0.0f},
      {"the repair is paid first, the recharge takes the rest", 600.0f, 2.0f, 40, 0, 60, 100, 0.0f},
      {"1.5 s recharge: 75 points", 1000.0f, 1.5f, 100, 0, 100, 75, 925.0f},
      {"24 in stock repairs nothing", 24.0f, 2.0f, 40, 100, 40, 100, 24.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Rec().resources[RES_ENERGY] = c.stock;
    auto* airport = Building<BBigAirport>(64);
    Entity* plane = Inside(airport, Unit(UNIT_AIR, MOVE_AIR, 0, c.health, c.energy));
    // The clock is set by hand because a building's first DoWork only starts it; without this the
    // single call below would serve nothing.
    airport->last_service_time = 3.0f;
    airport->DoWork(3.0f + c.dt);
    EXPECT_EQ(plane->props.health, c.healthAfter);
    EXPECT_EQ(plane->props.energy, c.energyAfter);
    EXPECT_FLOAT_EQ(Rec().resources[RES_ENERGY], c.stockAfter);
    EXPECT_FLOAT_EQ(airport->last_service_time, 3.0f + c.dt);
  }
}

// Passes less than a second apart must not lose time. At 1.6 only 0.6 s have gone by, so the
// stored time stays at 1.0, and the pass at 2.2 serves the full 1.2 s, which is 12 points. Moving
// the clock at 1.6 would leave 0.6 s at 2.2 and again no service.
TEST_F(Airports, ATickWithinASecondKeepsTheOldTimeAndTheNextServesTheWholeSpan) {
  Rec().resources[RES_ENERGY] = 10000.0f;
  auto* airport = Building<BBigAirport>(64);
  Entity* plane = Inside(airport, Unit(UNIT_AIR, MOVE_AIR, 0, 10));
  airport->DoWork(1.0f);  // the first call only starts the clock
  EXPECT_EQ(plane->props.health, 10);
  EXPECT_FLOAT_EQ(airport->last_service_time, 1.0f);
  airport->DoWork(1.6f);
  EXPECT_EQ(plane->props.health, 10);
  EXPECT_FLOAT_EQ(airport->last_service_time, 1.0f);
  airport->DoWork(2.2f);
  EXPECT_EQ(plane->props.health, 22);  // 1.2 s x 10
  EXPECT_FLOAT_EQ(airport->last_service_time, 2.2f);
}

// Idle time is not made up later. Each case lets 4 s pass, which would repair 40 points, and
// expects no repair but a clock at 5.0, so a building switched on again is not owed the time it
// stood still.
TEST_F(Airports, NoServiceWhenTheBuildingCannotWorkButTheClockMovesOn) {
  struct Case {
    const char* what;
    void (*spoil)(BBigAirport*);
  };
  const Case cases[] = {
      {"off", [](BBigAirport* b) { b->props.work_state = 0; }},
      {"unpowered", [](BBigAirport* b) { b->props.energy_connected = 0; }},
      {"no tubes", [](BBigAirport* b) { b->props.tube_connected = 0; }},
      {"not built", [](BBigAirport* b) { b->state = UnderConstruction; }},
      {"a peer's in a network game", [](BBigAirport* b) {
         // Both settings are needed for this case: the building belongs to a peer, and a network
         // game is running. The flag is global, so the loop clears it after each case.
         theGameServer().NetworkGameActive = true;
         b->is_local = 0;
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Rec().resources[RES_ENERGY] = 1000.0f;
    auto* airport = Building<BBigAirport>(64);
    Entity* plane = Inside(airport, Unit(UNIT_AIR, MOVE_AIR, 0, 40));
    airport->last_service_time = 1.0f;
    c.spoil(airport);
    airport->DoWork(5.0f);
    EXPECT_EQ(plane->props.health, 40);
    EXPECT_FLOAT_EQ(airport->last_service_time, 5.0f);
    theGameServer().NetworkGameActive = false;
  }
}

TEST_F(Airports, EachBuildingServesOnlyItsOwnKindInside) {
  Rec().resources[RES_ENERGY] = 10000.0f;
  auto* airport = Building<BBigAirport>(64);
  auto* harbour = Building<BHarbor>(65);
  Entity* plane = Inside(airport, Unit(UNIT_AIR, MOVE_AIR, 0, 40));
  Entity* tankInAirport = Inside(airport, Unit(UNIT_HEAVY_GROUND, MOVE_CHAIN, 0, 40));
  Entity* boat = Inside(harbour, Unit(UNIT_WATER, MOVE_SMALL_WATER, 0, 40));
  Entity* ship = Inside(harbour, Unit(UNIT_WATER, MOVE_WATER, 0, 40));
  Entity* hover = Inside(harbour, Unit(UNIT_LIGHT_GROUND, MOVE_HOVER, 0, 40));
  // The casts give the list one element type, as the two classes differ. The first call starts
  // each building's clock and the second serves one second, so a served unit gains 10 points.
  for (BuildingBase* b : {static_cast<BuildingBase*>(airport), static_cast<BuildingBase*>(harbour)}) {
    b->DoWork(1.0f);
    b->DoWork(2.0f);
  }
  EXPECT_EQ(plane->props.health, 50);
  EXPECT_EQ(tankInAirport->props.health, 40);
  EXPECT_EQ(boat->props.health, 50);
  EXPECT_EQ(ship->props.health, 50);
  EXPECT_EQ(hover->props.health, 40);
}

// A level costs 70 energy, and an upgrade stops at whichever runs out first, the stock or the
// level researched. With 100 in stock one level is paid and 30 remain; with 1000 the tree ends it
// at level 2, so only one more level is charged and 930 remain.
TEST_F(Airports, UpgradesGoUpToTheReachedLevelAsTheStockPays) {
  auto* airport = Building<BBigAirport>(64);
  Entity* plane = Inside(airport, Unit(UNIT_AIR, MOVE_AIR));
  // The entity holds its template as const while the tree builder wants a mutable one, hence the
  // cast. The tree must be built before a level can be marked as researched in it.
  testsupport::MarkResearched(testsupport::BuildTechTree(0, {const_cast<UnitTemplate*>(plane->tmpl)}), plane->tmpl, 2);
  Rec().resources[RES_ENERGY] = 100.0f;  // one level
  airport->Upgrade(static_cast<int>(Id(plane)), 0);
  EXPECT_EQ(plane->props.upgrade, 1);
  EXPECT_FLOAT_EQ(Rec().resources[RES_ENERGY], 30.0f);
  Rec().resources[RES_ENERGY] = 1000.0f;  // the tree stops it at 2
  airport->Upgrade(static_cast<int>(Id(plane)), -1);
  EXPECT_EQ(plane->props.upgrade, 2);
  EXPECT_FLOAT_EQ(Rec().resources[RES_ENERGY], 930.0f);
}

// In a network game the building that is steered here tells the peers what each service gave, and
// a peer's copy of the building gives the same amount, never more. In single play nothing is sent.
TEST_F(Airports, ServicesAnnounceTheirAmountsAndPeersGiveTheSame) {
  const struct {
    const char* what;
    int type;
  } cases[] = {{"big airport", 64}, {"harbour", 65}};
  GameServer& server = theGameServer();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Rec().resources[RES_ENERGY] = 1000.0f;
    // The two branches need a common pointer type. The calls below go straight to the service
    // methods, which do not ask whether the unit is of the building's own kind, so one aircraft
    // serves for the harbour too, although the harbour's tick would pass it over.
    BuildingBase* b = c.type == 64 ? static_cast<BuildingBase*>(Building<BBigAirport>(64))
                                   : static_cast<BuildingBase*>(Building<BHarbor>(65));
    Entity* u = Inside(b, Unit(UNIT_AIR, MOVE_AIR, 0, 40, 40));
    const int id = static_cast<int>(Id(u));
    std::vector<GameServer::ServiceOrderRecord> orders;
    // The server keeps a pointer to this local vector, so it is set back to null at the end of
    // each round, before the vector goes out of scope.
    server.recordServiceOrders = &orders;
    b->Repair(id, 5);
    b->Recharge(id, 5);
    EXPECT_TRUE(orders.empty());
    EXPECT_EQ(u->props.health, 45);
    EXPECT_EQ(u->props.energy, 45);

    server.NetworkGameActive = true;
    b->is_local = 1;
    const int upgrade = u->props.upgrade;
    b->Repair(id, 5);
    b->Recharge(id, 5);
    b->Upgrade(id, -1);
    ASSERT_EQ(orders.size(), 3u);
    const int kinds[3] = {11, 12, 13};
    // The upgrade was asked for with -1 and not with a number of levels. The announced amount has
    // to be what the unit really gained, so it is taken from the change in its level.
    const int amounts[3] = {5, 5, u->props.upgrade - upgrade};
    for (int k = 0; k < 3; ++k) {
      EXPECT_EQ(orders[k].unit, Id(b));
      EXPECT_EQ(orders[k].target, Id(u));
      EXPECT_EQ(orders[k].kind, kinds[k]);
      EXPECT_EQ(orders[k].amount, amounts[k]);
    }

    // The peer's copy receives the orders with their amounts and announces nothing itself.
    b->is_local = 0;
    // The peer's copy still takes the energy from the player's stock, here for 3 points of repair
    // and 2 of recharge, so that both sides charge for the service. An amount of 0 is taken
    // literally and gives nothing.
    const float stock = Rec().resources[RES_ENERGY];
    const int health = u->props.health, energy = u->props.energy;
    b->Repair(id, 3);
    b->Recharge(id, 2);
    EXPECT_EQ(u->props.health, health + 3);
    EXPECT_EQ(u->props.energy, energy + 2);
    EXPECT_LT(Rec().resources[RES_ENERGY], stock);
    b->Repair(id, 0);
    EXPECT_EQ(u->props.health, health + 3);
    EXPECT_EQ(orders.size(), 3u);
    server.NetworkGameActive = false;
    server.recordServiceOrders = nullptr;
  }
}

// ---- Service lists ----

TEST_F(Airports, TheServiceListHoldsWhatEachAlliedUnitNeeds) {
  // The scan reads the cargo grid, so the grid is filled by hand to control which units it meets
  // and in which order. A unit is listed with one bit for each service it needs; one in full
  // condition, an enemy's, or one of a kind the airport does not serve is left out.
  Rec().resources[RES_ENERGY] = 1000.0f;
  auto* airport = Building<BBigAirport>(64);
  Entity* tired = Unit(UNIT_AIR, MOVE_AIR, 0, 100, 50);
  Entity* hurt = Unit(UNIT_AIR, MOVE_AIR, 2, 50, 100);  // an ally's
  Entity* enemy = Unit(UNIT_AIR, MOVE_AIR, 1, 50, 50);
  Entity* fine = Unit(UNIT_AIR, MOVE_AIR, 0);
  Entity* hover = Unit(UNIT_LIGHT_GROUND, MOVE_HOVER, 0, 10, 10);
  airport->cargo_grid = {};
  Entity* cells[] = {tired, hurt, enemy, fine, hover, tired};  // a unit twice is listed once
  for (size_t i = 0; i < std::size(cells); ++i) airport->cargo_grid[i] = cells[i];
  airport->ScanServiceTargets();
  const TAIUnitList& list = *airport->service_list;
  ASSERT_EQ(list.Count(), 2);
  EXPECT_EQ(list.Get(0), tired);
  EXPECT_EQ(list.GetValue(0), kServiceBitRecharge);
  EXPECT_EQ(list.Get(1), hurt);
  EXPECT_EQ(list.GetValue(1), kServiceBitRepair);
  EXPECT_TRUE(airport->CanRecharge(tired));
  EXPECT_FALSE(airport->CanRepair(tired));
  EXPECT_TRUE(airport->CanRepair(hurt));
  EXPECT_FALSE(airport->CanRecharge(enemy));
}

TEST_F(Airports, AHarbourWithNoEnergyReceivedListsNothing) {
  auto* harbour = Building<BHarbor>(65);
  Entity* ship = Unit(UNIT_WATER, MOVE_WATER, 0, 10, 10);
  harbour->cargo_grid[0] = ship;
  harbour->props.energy_received = 0.0f;
  harbour->ScanServiceTargets();
  EXPECT_EQ(harbour->service_list->Count(), 0);
  harbour->props.energy_received = 0.5f;
  harbour->ScanServiceTargets();
  ASSERT_EQ(harbour->service_list->Count(), 1);
  EXPECT_EQ(harbour->service_list->GetValue(0), kServiceBitRecharge | kServiceBitRepair);
}

// ---- The small airport ----

TEST_F(Airports, ThePadPaysHalfTheStockWithinItsAllowance) {
  struct Case {
    const char* what;
    int command;
    float stock, allowance;
    int health, energy;
    int healthAfter, energyAfter;
    float stockAfter, allowanceAfter;
  };
  // The two orders apply the half differently. A recharge gives the smaller of half the stock and
  // the whole allowance: with 1000 and 30 that is 30 points. A repair halves after the smaller of
  // the two is taken: with an allowance of 100 it gives 100 / 25 / 2 = 2 points for 50 energy,
  // although the allowance would cover 4.
  const Case cases[] = {
      {"recharge: half of 100", kCmdServiceRecharge, 100.0f, 1000.0f, 100, 0, 100, 50, 50.0f, 950.0f},
      {"recharge: the allowance", kCmdServiceRecharge, 1000.0f, 30.0f, 100, 0, 100, 30, 970.0f, 0.0f},
      {"repair: 1000 / 25 / 2", kCmdServiceRepair, 1000.0f, 5000.0f, 10, 100, 30, 100, 500.0f, 4500.0f},
      {"repair: the allowance", kCmdServiceRepair, 1000.0f, 100.0f, 10, 100, 12, 100, 950.0f, 50.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Rec().resources[RES_ENERGY] = c.stock;
    auto* pad = Building<BSmallAirport>(71);
    pad->props.service_energy = c.allowance;
    Entity* plane = Unit(UNIT_AIR, MOVE_AIR, 0, c.health, c.energy);
    plane->props.x = pad->props.x + 30;
    plane->props.y = pad->props.y;
    // Bit 0 marks the aircraft as seen by player 0. It must be seen and close before the scan, or
    // it is not listed as a target.
    plane->props.seen_mask = 1;
    // The order follows play: the scan lists the targets, the command picks the service, and the
    // action carries it out on the chosen aircraft. The sums are taken at the action, from the
    // stock and the allowance as they then stand.
    pad->ScanServiceTargets();
    pad->OnCommand(c.command);
    pad->ExecuteTargetAction(plane);
    EXPECT_EQ(plane->props.health, c.healthAfter);
    EXPECT_EQ(plane->props.energy, c.energyAfter);
    EXPECT_FLOAT_EQ(Rec().resources[RES_ENERGY], c.stockAfter);
    EXPECT_FLOAT_EQ(pad->props.service_energy, c.allowanceAfter);
  }
}

// The tree allows three levels and the stock could pay for fourteen, so only the allowance stops
// the upgrade: 100 covers one level of 70. The stock pays those 70, but the allowance still reads
// 100 afterwards, unlike after a repair or a recharge.
TEST_F(Airports, ThePadsUpgradeIsLimitedButNotChargedByTheAllowance) {
  Rec().resources[RES_ENERGY] = 1000.0f;
  auto* pad = Building<BSmallAirport>(71);
  pad->props.service_energy = 100.0f;
  Entity* plane = Unit(UNIT_AIR, MOVE_AIR);
  testsupport::MarkResearched(testsupport::BuildTechTree(0, {const_cast<UnitTemplate*>(plane->tmpl)}), plane->tmpl, 3);
  pad->Upgrade(static_cast<int>(Id(plane)), -1);
  EXPECT_EQ(plane->props.upgrade, 1);
  EXPECT_FLOAT_EQ(Rec().resources[RES_ENERGY], 930.0f);
  EXPECT_FLOAT_EQ(pad->props.service_energy, 100.0f);
}

TEST_F(Airports, ThePadListsOnlyDetectedAircraftNearIt) {
  auto* pad = Building<BSmallAirport>(71);
  struct Case {
    const char* what;
    int owner, dx;
    uint32_t seen, radar, deep;
    bool listed;
  };
  // Masks hold one bit per player. The ally's aircraft is seen only by player 2, with mask 4, and
  // is listed because 4 lies within the shared mask 0x5. A radar contact counts as detected unless
  // deep radar has it as well.
  const Case cases[] = {
      {"seen, 30 away", 0, 30, 1, 0, 0, true},
      {"an ally's, seen by the ally", 2, 30, 4, 0, 0, true},
      {"unseen", 0, 30, 0, 0, 0, false},
      {"on radar", 0, 30, 0, 1, 0, true},
      {"on radar and deep radar", 0, 30, 0, 1, 1, false},
      {"too far", 0, 90, 1, 0, 0, false},
      {"an enemy's", 1, 30, 1, 0, 0, false},
  };
  std::vector<Entity*> planes;
  for (const Case& c : cases) {
    // Half health gives each aircraft a need, so that a missing entry can only come from its
    // owner, its distance or its detection.
    Entity* plane = Unit(UNIT_AIR, MOVE_AIR, c.owner, 50);
    plane->props.x = pad->props.x + c.dx;
    plane->props.y = pad->props.y;
    plane->props.seen_mask = c.seen;
    plane->props.radar_mask = c.radar;
    plane->props.deep_radar_mask = c.deep;
    planes.push_back(plane);
  }
  Entity* tank = Unit(UNIT_HEAVY_GROUND, MOVE_CHAIN, 0, 50);
  tank->props.x = pad->props.x;
  tank->props.y = pad->props.y;
  tank->props.seen_mask = 1;
  pad->ScanServiceTargets();
  for (size_t i = 0; i < std::size(cases); ++i)
    EXPECT_EQ(pad->service_list->Contains(planes[i]), cases[i].listed) << cases[i].what;
  EXPECT_FALSE(pad->service_list->Contains(tank));
}

TEST_F(Airports, ThePadsOrdersNeedEnergyAndItsPageOffersThem) {
  auto* pad = Building<BSmallAirport>(71);
  pad->RegisterCommands();
  // Without energy the order is dropped and no targeting mode starts. A stock of 1 is enough to
  // give any of the three orders, even a repair at 25 a point, because the cost is only worked out
  // when the order is carried out.
  Rec().resources[RES_ENERGY] = 0.0f;
  pad->OnCommand(kCmdServiceRepair);
  EXPECT_EQ(pad->pending_command, 0);
  Rec().resources[RES_ENERGY] = 1.0f;
  const struct {
    int command, mode;
  } orders[] = {{kCmdServiceRepair, 4}, {kCmdServiceUpgrade, 9}, {kCmdServiceRecharge, 5}};
  for (const auto& o : orders) {
    pad->OnCommand(o.command);
    EXPECT_EQ(pad->pending_command, o.mode);
  }
  // Cleared so that the mode found after the click comes from the click and not from the loop
  // above.
  pad->pending_command = 0;
  pad->BuildActionPanel();
  ASSERT_NE(Panel(), nullptr);
  SidebarPage* page = Panel()->GetPage(0);
  ASSERT_NE(page, nullptr);
  EXPECT_EQ(page->CommandId(0, 0), kCmdServiceRepair);
  EXPECT_EQ(page->CommandId(1, 0), kCmdServiceUpgrade);
  EXPECT_EQ(page->CommandId(2, 0), kCmdServiceRecharge);
  // A click on the page gives the order.
  Panel()->ClickCommand(0, 2);
  EXPECT_EQ(pad->pending_command, 5);
  // Neither switching nor tubes.
  EXPECT_EQ(Panel()->GetExtraButton(0), SidebarPage::kEmptyCommand);
  EXPECT_EQ(Panel()->GetExtraButton(1), SidebarPage::kEmptyCommand);
  EXPECT_FALSE(pad->HasCargoSpaceFor(Unit(UNIT_AIR, MOVE_AIR)->tmpl));
}

// ---- Cargo and the panel ----

TEST_F(Airports, TheBigAirportTakesNoShips) {
  auto* airport = Building<BBigAirport>(64);
  auto* harbour = Building<BHarbor>(65);
  for (int type : {UNIT_WATER, UNIT_DEEP_WATER}) {
    EXPECT_FALSE(airport->HasCargoSpaceFor(Unit(type, MOVE_WATER)->tmpl));
    EXPECT_TRUE(harbour->HasCargoSpaceFor(Unit(type, MOVE_WATER)->tmpl));
  }
  EXPECT_TRUE(airport->HasCargoSpaceFor(Unit(UNIT_AIR, MOVE_AIR)->tmpl));
  // Being an aircraft is not enough: with no free cargo the airport turns away the same kind of
  // unit it took a line earlier.
  airport->props.cargo_free = 0;
  EXPECT_FALSE(airport->HasCargoSpaceFor(Unit(UNIT_AIR, MOVE_AIR)->tmpl));
}

TEST_F(Airports, UnitsMoveBetweenTheAirportAndACarrierInside) {
  auto* airport = Building<BBigAirport>(64);
  Entity* carrier = Inside(airport, Unit(UNIT_AIR, MOVE_AIR));
  // Cargo capacity is what makes this aircraft a carrier and gives it a cell in the grid. The
  // other aircraft has none and can only appear in the transfer row.
  carrier->props.cargo_capacity = carrier->props.cargo_free = 4;
  Entity* tank = Inside(airport, Unit(UNIT_HEAVY_GROUND, MOVE_CHAIN));
  Entity* plane = Inside(airport, Unit(UNIT_AIR, MOVE_AIR));  // no carrier: not in the grid
  airport->BuildActionPanel();
  ASSERT_NE(Panel(), nullptr);
  // The switch and the tubes, whatever the template says.
  EXPECT_EQ(Panel()->GetExtraButton(0), 0x2000073);
  EXPECT_EQ(Panel()->GetExtraButton(1), 0x2000075);
  EXPECT_EQ(airport->cargo_grid[0], carrier);
  // The grid is stored column by column, so an offset of kCargoGridRows is the top cell of the
  // second column. It is empty, which shows that the plain aircraft got no cell.
  EXPECT_EQ(airport->cargo_grid[1 * kCargoGridRows], nullptr);
  // Without a carrier the transfer row holds the units of another kind only.
  ASSERT_EQ(airport->transfer_count, 1);
  EXPECT_EQ(airport->transfer[0], tank);

  Click(Panel(), kCargoTab, 0, 0);  // selects the carrier
  // The rebuild brings the lists in line with the new selection. With a carrier chosen, the
  // transfer row is no longer limited to units of another kind and offers what fits that carrier.
  airport->BuildActionPanel();
  EXPECT_EQ(airport->selected_carrier, carrier);
  EXPECT_EQ(airport->selected_column, 0);
  EXPECT_EQ(airport->selected_row, 0);
  ASSERT_EQ(airport->transfer_count, 2);  // the tank and the other aircraft fit the carrier
  EXPECT_EQ(airport->transfer[0], tank);
  EXPECT_EQ(airport->transfer[1], plane);
  EXPECT_EQ(Panel()->GetPage(1)->GetCommandHighlight(0, 0), 1);

  Click(Panel(), kCargoTab, 2, 0);  // the tank into the carrier
  EXPECT_TRUE(carrier->props.IsInside(static_cast<int>(Id(tank))));
  EXPECT_FALSE(airport->props.IsInside(static_cast<int>(Id(tank))));
  EXPECT_EQ(carrier->props.cargo_free, 3);

  // The tank moved with the last click, so the panel is rebuilt before the carrier's cargo is
  // clicked; the list gathered earlier would not hold it.
  airport->BuildActionPanel();
  ASSERT_EQ(Panel()->GetPage(1)->GetListSize(0), 1);  // the carrier's cargo
  Click(Panel(), kCargoTab, 1, 0);                      // back into the airport
  EXPECT_TRUE(airport->props.IsInside(static_cast<int>(Id(tank))));
  EXPECT_FALSE(carrier->props.IsInside(static_cast<int>(Id(tank))));
  EXPECT_EQ(carrier->props.cargo_free, 4);

  // The same cell again drops the carrier.
  airport->BuildActionPanel();
  Click(Panel(), kCargoTab, 0, 0);
  airport->BuildActionPanel();
  EXPECT_EQ(airport->selected_carrier, nullptr);
  EXPECT_EQ(airport->selected_carrier_id, -1);
}

TEST_F(Airports, AClickOnTheActionRowActsOnThatUnitOnly) {
  auto* harbour = Building<BHarbor>(65);
  Entity* waiting = Unit(UNIT_WATER, MOVE_WATER);  // outside, near the harbour
  waiting->props.x = harbour->props.x + 20;
  waiting->props.y = harbour->props.y;
  Inside(harbour, Unit(UNIT_WATER, MOVE_WATER));
  Entity* second = Inside(harbour, Unit(UNIT_WATER, MOVE_WATER));
  harbour->BuildActionPanel();
  ASSERT_NE(Panel(), nullptr);
  ASSERT_EQ(harbour->nearby_count, 1);
  SidebarPage* action = Panel()->GetPage(0);
  // The ships waiting outside come first in this row, so index 2 is the second ship inside. Their
  // empty entries keep the row's positions in step with the transfer list, and a click on one must
  // not send out a unit from a neighbouring position.
  ASSERT_EQ(action->GetListSize(1), 3);  // the waiting ship's empty entry, then the two inside
  EXPECT_EQ(action->GetListId(1, 0), SidebarPage::kEmptyCommand);

  CallTraceClear();
  Click(Panel(), kActionTab, 2, 0);  // the waiting ship's entry does nothing
  EXPECT_TRUE(Trace("GameServer::SendEntityOut").empty());
  Click(Panel(), kActionTab, 2, 2);
  char expected[64];
  snprintf(expected, sizeof expected, "GameServer::SendEntityOut %08x %08x", Id(harbour), Id(second));
  EXPECT_EQ(Trace("GameServer::SendEntityOut"), std::vector<std::string>{expected});  // not the first

  // Mode 1 sends the unit along every path with a point at the harbour.
  Click(Panel(), kActionTab, 1, 1);
  EXPECT_EQ(harbour->action_mode, 1);
  // An index of -1 means that no entry was hit, and the mode chosen before has to stay.
  Click(Panel(), kActionTab, 1, -1);
  EXPECT_EQ(harbour->action_mode, 1);
}

// The panel keeps the grid between rebuilds: a click on the cell of a ship that has gone since
// acts on nothing.
TEST_F(Airports, AGridCellOfAShipThatIsGoneDoesNothing) {
  auto* harbour = Building<BHarbor>(65);
  Entity* waiting = Unit(UNIT_WATER, MOVE_WATER);
  waiting->props.x = harbour->props.x + 20;
  waiting->props.y = harbour->props.y;
  harbour->BuildActionPanel();
  ASSERT_EQ(harbour->cargo_grid[0], waiting);
  CallTraceClear();
  Click(Panel(), kActionTab, 0, 0);
  EXPECT_EQ(Trace("RemoveUnitFromPathGroups").size(), 1u);  // while it is there
  // The ship leaves the player's list while the panel still has it in its first cell. There is no
  // rebuild in between, so the second click meets a stale cell, and the click itself has to find
  // out that the ship is gone.
  Rec().UnlinkEntity(waiting);
  CallTraceClear();
  Click(Panel(), kActionTab, 0, 0);
  EXPECT_TRUE(Trace("RemoveUnitFromPathGroups").empty());
}

// The lists of units the panel gathers hold 256 at most, however many there are.
TEST_F(Airports, NearbyShipAndTransferListsStopAt256) {
  auto* harbour = Building<BHarbor>(65);
  for (int i = 0; i < 300; ++i) {
    Entity* ship = Unit(UNIT_WATER, MOVE_WATER);
    // The offsets run from 0 to 39, so all 300 ships lie within the harbour's range of 60 and only
    // the limit of the list can leave some out.
    ship->props.x = harbour->props.x + i % 40;
    ship->props.y = harbour->props.y;
  }
  harbour->ScanNearbyShips();
  EXPECT_EQ(harbour->nearby_count, kMaxListedUnits);

  auto* airport = Building<BBigAirport>(64);
  // Ground units are of another kind than the airport serves, so they enter the transfer row
  // without a carrier being selected.
  for (int i = 0; i < 300; ++i) Inside(airport, Unit(UNIT_LIGHT_GROUND, MOVE_WHEEL));
  airport->BuildActionPanel();
  EXPECT_EQ(airport->transfer_count, kMaxListedUnits);
  EXPECT_EQ(Panel()->GetPage(1)->GetListSize(1), kMaxListedUnits);
  harbour->BuildActionPanel();
  EXPECT_EQ(harbour->transfer_count, kMaxListedUnits);  // the waiting ships fill it
}

TEST_F(Airports, WaitingShipsAreTheOwnersNearTheServicePointAndNotInACarrier) {
  auto* harbour = Building<BHarbor>(65);
  struct Case {
    const char* what;
    int owner, type, dx, dz;
    bool inside;
    bool listed;
  };
  // The range is strictly less than 60 in a straight line: 42, 42 is about 59.4 away and counts,
  // while 60 does not. The ship in the last case stands at distance 0, so only its being inside
  // can keep it off the list.
  const Case cases[] = {
      {"a ship 59 away", 0, UNIT_WATER, 59, 0, false, true},
      {"a submarine diagonally 42, 42", 0, UNIT_DEEP_WATER, 42, 42, false, true},
      {"60 away", 0, UNIT_WATER, 60, 0, false, false},
      {"an ally's", 2, UNIT_WATER, 10, 0, false, false},
      {"an aircraft", 0, UNIT_AIR, 10, 0, false, false},
      {"inside the harbour", 0, UNIT_WATER, 0, 0, true, false},
  };
  std::vector<Entity*> ships;
  for (const Case& c : cases) {
    Entity* ship = Unit(c.type, MOVE_WATER, c.owner);
    if (c.inside) Inside(harbour, ship);
    ship->props.x = harbour->props.x + c.dx;
    ship->props.y = harbour->props.y + c.dz;
    ships.push_back(ship);
  }
  harbour->ScanNearbyShips();
  for (size_t i = 0; i < std::size(cases); ++i) {
    bool found = false;
    for (int k = 0; k < harbour->nearby_count; ++k) found |= harbour->nearby_ships[static_cast<size_t>(k)] == ships[i];
    EXPECT_EQ(found, cases[i].listed) << cases[i].what;
  }
}

TEST_F(Airports, SendingAlongAUserPathUsesEveryPathNamingTheBuilding) {
  auto* airport = Building<BBigAirport>(64);
  Entity* tank = Inside(airport, Unit(UNIT_HEAVY_GROUND, MOVE_CHAIN));
  auto point = [](int building, int flags, float x) {
    auto* p = new UserPathPoint();
    p->building_id = building;
    p->flags = flags;
    p->x = x;
    return p;
  };
  UserPath path;
  // The first point ties this path to the airport by the building's id, and -1 names no building.
  // The second path differs only in naming another id, so a unit joining it would show that the
  // match is too loose.
  path.points = {point(static_cast<int>(Id(airport)), kPathPointLoad, 0), point(-1, 0, 2000)};
  UserPath other;
  other.points = {point(12345, 0, 0), point(-1, 0, 2000)};
  theUserPaths().paths = {&path, &other};
  // Mode 1 is set directly rather than through the mode row, so that the click below sends the
  // tank along a path instead of just sending it out.
  airport->action_mode = 1;
  airport->BuildActionPanel();
  CallTraceClear();
  Click(Panel(), kActionTab, 2, 0);
  char expected[64];
  snprintf(expected, sizeof expected, "GameServer::SendEntityOut %08x %08x", Id(airport), Id(tank));
  EXPECT_EQ(Trace("GameServer::SendEntityOut"), std::vector<std::string>{expected});
  EXPECT_EQ(path.groups.size(), 1u);
  EXPECT_TRUE(other.groups.empty() && other.return_groups.empty());
  // The global list points at paths on this test's stack, so it is emptied before they go out of
  // scope. The group orders queued by the click are deleted as well, so that none reach a later
  // test.
  theUserPaths().Clear();
  DeleteQueuedOrders(theLocalGroupOrders());
}

// ---- The demo mission ----

Entity* FirstOfType(int player, int type) {
  for (Entity* e = thePlayerTable().records[player].first_entity; e; e = e->next)
    if (e->TypeId() == type) return e;
  return nullptr;
}

// m1 has a damaged ship in its harbour, which the service tick mends, and a damaged aircraft
// beside its landing pad, which the pad offers to serve.
TEST(DemoAirports, M1ServesTheShipInTheHarbourAndOffersThePadsService) {
  d3d7::GlInfo info;
  ASSERT_TRUE(d3d7::QueryGlInfo(d3d7::GlMode::Headless, &info)) << "no headless OpenGL context";
  testsupport::TempProgramDir dir;
  ASSERT_TRUE(testsupport::MountDemoArchive()) << "run `make build` first";
  std::string log;
  testsupport::DemoMissionSession m1(&log, 640, 480);
  ASSERT_TRUE(m1.started);
  // A missing building and one created as the wrong class both end as null here, so the assertions
  // below catch either.
  auto* harbour = dynamic_cast<BHarbor*>(FirstOfType(0, 65));
  auto* pad = dynamic_cast<BSmallAirport*>(FirstOfType(0, 71));
  ASSERT_NE(harbour, nullptr);
  ASSERT_NE(pad, nullptr);
  ASSERT_NE(harbour->props.mesh, nullptr);
  EXPECT_GE(harbour->props.mesh->find_node("ship_center"), 0);

  ASSERT_EQ(harbour->props.cargo.size(), 1u);
  Entity* ship = harbour->props.cargo[0];
  ASSERT_TRUE(ship && ship->tmpl);
  EXPECT_EQ(ship->tmpl->name, "zenit");
  const int health = ship->props.health;
  ASSERT_LT(health, ship->props.health_max);
  // The harbour is put into working order by hand, with ample energy, so the result does not
  // depend on the mission's networks. Two seconds repair 20 points, which also requires that the
  // ship lacks at least 20.
  harbour->state = Working;
  harbour->props.work_state = harbour->props.tube_connected = harbour->props.energy_connected = 1;
  thePlayerTable().records[0].resources[RES_ENERGY] = 10000.0f;
  harbour->last_service_time = 100.0f;
  harbour->DoWork(102.0f);
  EXPECT_EQ(ship->props.health, health + 20);

  pad->ScanServiceTargets();
  // When the pad lists nothing, the search is made for type -1, which is meant to match no entity,
  // so an empty list ends at the assertion below instead of reading an entry that is not there.
  Entity* plane = FirstOfType(0, pad->service_list->Count() ? pad->service_list->Get(0)->TypeId() : -1);
  ASSERT_NE(plane, nullptr);
  EXPECT_EQ(plane->tmpl->name, "genom");
  EXPECT_TRUE(pad->CanRepair(plane));
}

}  // namespace
