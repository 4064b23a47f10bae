// The building classes as the factory makes them, and the work step every producer shares.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <typeinfo>

#include "buildings/BProducers.h"
#include "buildings/BuildingClasses.h"
#include "buildings/ProducerFrame.h"
#include "core/ObjectFactory.h"
#include "objects/EntityWorldFixture.h"
#include "objects/ObjectClasses.h"
#include "services/LogCapture.h"
#include "units/UnitClasses.h"

namespace {

// Adds the three class registrations on top of EntityWorld's setup. CreateObjectByName returns
// null for a class whose constructor is not registered, so the factory tests below depend on them.
class BuildingClasses : public EntityWorld {
 protected:
  void SetUp() override {
    EntityWorld::SetUp();
    RegisterObjectClasses();
    RegisterUnitClasses();
    RegisterBuildingClasses();
  }
};

// One expected row. The flags are compared for equality, so a class that gains an extra flag fails
// just as one that loses a flag does.
struct ClassCase {
  const char* name;
  int type;
  bool switchable;
  uint32_t flags;
};

TEST_F(BuildingClasses, EveryBuildingNameMakesItsClassWithItsFlags) {
  // Short names that keep the table narrow; R | N expects both bits and 0 expects neither.
  constexpr uint32_t R = kBuildingReadyMade, N = kBuildingNoTubeConnect;
  const ClassCase cases[] = {
      {"BIronOreMine", 48, true, 0},          {"BAldiniumMine", 49, true, 0},
      {"BLightWeaponFactory", 50, true, 0},   {"BHeavyWeaponFactory", 51, true, 0},
      {"BAirplaneFactory", 52, true, 0},      {"BShipyard", 53, true, 0},
      {"BMilitaryStructuresFactory", 54, true, 0}, {"BSteelWorks", 55, true, 0},
      {"BSpecialSteelWorks", 56, true, 0},    {"BPowerPlant", 57, true, 0},
      {"BWindmill", 58, false, 0},            {"BSolarPowerPlant", 59, false, 0},
      {"BTidalPowerPlant", 60, false, 0},     {"BPumpingStation", 61, true, 0},
      {"BHQEconomyMode", 62, false, 0},       {"BAcademy", 63, true, 0},
      {"BBigAirport", 64, true, 0},           {"BHarbor", 65, true, 0},
      {"BEnergyRelayPost", 66, false, N},     {"BRailwayTube", 67, false, N},
      {"BHQMilitary", 68, false, R | N},      {"BPillbox", 69, false, R | N},
      {"BWallSegment", 70, false, R | N},     {"BSmallAirport", 71, false, R},
      {"BTubeCenter", 72, false, N},          {"BERPMilitary", 79, false, R | N},
      {"BDummyBuilding", 81, true, 0},
  };
  for (const ClassCase& c : cases) {
    EXPECT_EQ(GetClassTypeByName(c.name), c.type) << c.name;
    std::unique_ptr<Entity> e(CreateObjectByName(c.name));
    // Stops here on null, because the next check dereferences the object. That check relies on the
    // GCC and Clang form of typeid names, where a class in the global namespace is its length
    // followed by its name: BPillbox gives "8BPillbox". Moving a class into a namespace would
    // change the string.
    ASSERT_NE(e, nullptr) << c.name;
    // The object is of the named class itself, not a stand-in.
    EXPECT_EQ(std::string(typeid(*e).name()), std::to_string(std::strlen(c.name)) + c.name);
    auto* b = dynamic_cast<BuildingBase*>(e.get());
    ASSERT_NE(b, nullptr) << c.name;
    EXPECT_EQ(b->CanTurnOnOff(), c.switchable) << c.name;
    EXPECT_EQ(b->flags, c.flags) << c.name;
    // Looks the row up by number and compares the name, so the name-to-type and type-to-name
    // directions must agree.
    const BuildingClassInfo* info = FindBuildingClass(c.type);
    ASSERT_NE(info, nullptr);
    EXPECT_STREQ(info->name, c.name);
  }
}

TEST_F(BuildingClasses, EveryClassOfTheThreeTablesHasAConstructor) {
  // Type numbers have gaps, and those without a name are skipped. The bound sits just past 81, the
  // highest building type in the table above, so a class numbered 82 or more is covered only if
  // the bound is raised.
  for (int type = 1; type < 82; ++type) {
    const char* name = GetClassNameByType(type);
    if (!name) continue;
    std::unique_ptr<Entity> e(CreateObjectByName(name));
    EXPECT_NE(e, nullptr) << name;
  }
  // Without its constructor a class yields nothing, and says so.
  LogCapture log;
  // Registering null over an existing entry leaves the name known but takes its constructor away.
  // The capture is already in place, so the single log line from the next call is counted.
  RegisterObjectClass("BPillbox", nullptr);
  EXPECT_EQ(CreateObjectByName("BPillbox"), nullptr);
  EXPECT_EQ(log.Count("\"BPillbox\" has no constructor"), 1);
  EXPECT_EQ(CreateObjectByName("BNothing"), nullptr);
  // Registers the building classes again, because the null entry for BPillbox was put in by this
  // test.
  RegisterBuildingClasses();
}

TEST_F(BuildingClasses, TheBuildMenuOffersItsCells) {
  struct Cell {
    int page, row, column, type;
  };
  // Pages count from 1, rows and columns from 0. A type of 0 means the cell offers nothing, as for
  // the last cell of page 3 and for page 0. For example, page 1, row 0, column 0 must give 61, the
  // BPumpingStation.
  const Cell cells[] = {{1, 0, 0, 61}, {1, 0, 1, 48}, {1, 0, 2, 49}, {1, 1, 0, 55}, {1, 1, 1, 56},
                        {1, 2, 0, 57}, {1, 2, 1, 66}, {2, 0, 0, 50}, {2, 0, 1, 51}, {2, 0, 2, 54},
                        {2, 1, 0, 53}, {2, 1, 1, 52}, {2, 2, 0, 58}, {2, 2, 1, 59}, {2, 2, 2, 60},
                        {3, 0, 0, 65}, {3, 0, 1, 64}, {3, 1, 0, 63}, {3, 1, 1, 0},  {0, 0, 0, 0}};
  for (const Cell& c : cells) EXPECT_EQ(GetBuildMenuType(c.page, c.row, c.column), c.type) << c.page << c.row << c.column;
}

// ---- The producers' shared step ----

class ProducerStep : public EntityWorld {
 protected:
  void SetUp() override {
    EntityWorld::SetUp();
    // Room for any output, so a step meets a full store only where a test fills the stock or
    // lowers a capacity.
    for (float& c : thePlayerTable().records[0].capacities) c = 1e9f;
  }
  // Makes a building for player 0 that meets every condition for work: built, connected to tube
  // and power, and switched on. Nothing checks that T and the type number belong together, so the
  // caller must pass a matching pair. The last work time is left alone; tests that want output
  // from their first step set it themselves.
  template <typename T>
  T* Producer(int type) {
    T* b = Make<T>(0, Template(type, TEMPLATE_BUILDING));
    b->state = Working;
    b->props.tube_connected = b->props.energy_connected = b->props.work_state = 1;
    return b;
  }
  // Points at player 0's live stock, so a test must copy a value before the step to compare with
  // it afterwards.
  float* Stocks() { return thePlayerTable().records[0].resources; }
};

TEST_F(ProducerStep, TheFirstTickOnlyRecordsTheTime) {
  auto* mine = Producer<BSteelWorks>(55);
  ProducerRules r;
  r.resource = RES_STEEL;
  const float steel = Stocks()[RES_STEEL];
  // Counting from zero would have paid 3 s * 10 = 30 here. The second step pays (5 - 3) * 10 = 20,
  // and the production total of exactly 20 confirms that the first added nothing.
  EXPECT_EQ(RunProducerStep(mine, r, 3.0f, 10.0f), 0.0f);
  EXPECT_EQ(mine->last_work_time, 3.0f);
  EXPECT_FLOAT_EQ(RunProducerStep(mine, r, 5.0f, 10.0f), 20.0f);
  EXPECT_FLOAT_EQ(Stocks()[RES_STEEL], steel + 20.0f);
  EXPECT_FLOAT_EQ(thePlayerTable().records[0].production_totals[RES_STEEL], 20.0f);
  EXPECT_NE(mine->props.flags & kEntityFlagAnimates, 0u);
}

TEST_F(ProducerStep, OutputScalesWithNetworkSpeedAndUpgrade) {
  struct Case {
    bool network;
    int speed, upgrade;
    bool upgrades;
    float factor;
  };
  // Speeds 0, 1 and 2 give 1.0, 1.4 and 2.4, but only in a network game. Each upgrade level adds
  // 0.75, but only if the rules allow upgrades. The two factors multiply: the last row expects 20
  // * 2.4 * 1.75 = 84.
  const Case cases[] = {{false, 2, 0, false, 1.0f}, {true, 0, 0, false, 1.0f}, {true, 1, 0, false, 1.4f},
                        {true, 2, 0, false, 2.4f},  {false, 0, 1, true, 1.75f}, {false, 0, 2, true, 2.5f},
                        {false, 0, 3, true, 3.25f}, {false, 0, 3, false, 1.0f}, {true, 2, 1, true, 2.4f * 1.75f}};
  for (const Case& c : cases) {
    // A new plant for each row, since the amount produced is compared as a whole and not as a
    // difference.
    auto* plant = Producer<BPowerPlant>(57);
    // A time already recorded makes this an ordinary step: (3 - 1) * 10 = 20 before the factor.
    plant->last_work_time = 1.0f;
    plant->props.upgrade = c.upgrade;
    theGameServer().NetworkGameActive = c.network;
    theGameOptions().mpGameSpeed = c.speed;
    ProducerRules r;
    r.resource = RES_ENERGY;
    r.to_stock = false;
    r.upgrades = c.upgrades;
    EXPECT_FLOAT_EQ(RunProducerStep(plant, r, 3.0f, 10.0f), 20.0f * c.factor) << c.speed << " " << c.upgrade;
    EXPECT_FLOAT_EQ(plant->props.produced[RES_ENERGY], 20.0f * c.factor);
  }
  // The network switch is global state, so it is put back; the speed left behind has no effect
  // without it, as the first row shows.
  theGameServer().NetworkGameActive = 0;
}

TEST_F(ProducerStep, AFullStoreGivesBackWhatWasDelivered) {
  auto* works = Producer<BSteelWorks>(55);
  works->last_work_time = 1.0f;
  works->props.energy_received = 12.0f;
  works->props.water_received = 3.0f;
  PlayerRecord& rec = thePlayerTable().records[0];
  // Stock equal to capacity leaves no room, so the step must return 0 and hand the delivered 12
  // energy and 3 water back to the player.
  rec.resources[RES_STEEL] = rec.capacities[RES_STEEL];
  const float energy = rec.resources[RES_ENERGY], water = rec.resources[RES_WATER];
  ProducerRules r;
  r.resource = RES_STEEL;
  EXPECT_EQ(RunProducerStep(works, r, 2.0f, 10.0f), 0.0f);
  EXPECT_FLOAT_EQ(rec.resources[RES_ENERGY], energy + 12.0f);
  EXPECT_FLOAT_EQ(rec.resources[RES_WATER], water + 3.0f);
  EXPECT_EQ(rec.resources[RES_STEEL], rec.capacities[RES_STEEL]);
  // The power plant keeps the energy it makes and gives back only the water.
  r.returns_energy = false;
  // Winds the time back so that a second has passed again. Energy stays at +12 while water reaches
  // +6, because the 3 units received are still on the building after the first step.
  works->last_work_time = 1.0f;
  RunProducerStep(works, r, 2.0f, 10.0f);
  EXPECT_FLOAT_EQ(rec.resources[RES_ENERGY], energy + 12.0f);
  EXPECT_FLOAT_EQ(rec.resources[RES_WATER], water + 6.0f);
}

TEST_F(ProducerStep, NoWorkMarksTheProducerAsItsRowSays) {
  auto* iron = Producer<BIronOreMine>(48);
  iron->last_work_time = 1.0f;
  iron->props.energy_connected = 0;
  iron->DoWork(2.0f);
  EXPECT_EQ(iron->lack[kLackEnergy], 2);  // marked unpowered first
  EXPECT_NE(iron->props.flags & kEntityFlagStopAnimAtCycleEnd, 0u);
  // The clock moves on even without work, so idle time is not paid out later: once reconnected, a
  // step at 3.0 would count one second, not two.
  EXPECT_EQ(iron->last_work_time, 2.0f);

  // The power plant needs no power; the aldinium mine does not need to be built.
  auto* plant = Producer<BPowerPlant>(57);
  plant->props.energy_connected = 0;
  plant->last_work_time = 1.0f;
  plant->DoWork(2.0f);
  EXPECT_NE(plant->props.flags & kEntityFlagAnimates, 0u);
  auto* aldinium = Producer<BAldiniumMine>(49);
  aldinium->state = UnderConstruction;
  aldinium->last_work_time = 1.0f;
  aldinium->DoWork(2.0f);
  EXPECT_NE(aldinium->props.flags & kEntityFlagAnimates, 0u);
  auto* solar = Producer<BSolarPowerPlant>(59);
  // Set by hand so that the last check proves DoWork clears it. The switched-off solar plant loses
  // the animation flag itself, whereas the mine above is asked to stop at the end of its cycle.
  solar->props.flags |= kEntityFlagAnimates;
  solar->props.work_state = 0;
  solar->last_work_time = 1.0f;
  solar->DoWork(2.0f);
  EXPECT_EQ(solar->props.flags & kEntityFlagAnimates, 0u);
}

// Each producer switches itself off when its own store is above the high water mark.
TEST_F(ProducerStep, ProducersSwitchByTheirOwnResource) {
  // Lambdas without captures convert to plain function pointers, which lets one table build
  // different classes. The two rows that expect no switching are the wind and solar plants, which
  // also report CanTurnOnOff as false in the class table.
  struct Case {
    Entity* (*make)();
    int type, resource;
    bool switches;
  };
  const Case cases[] = {{[]() -> Entity* { return new BIronOreMine; }, 48, RES_IRON, true},
                        {[]() -> Entity* { return new BAldiniumMine; }, 49, RES_ALDINIUM, true},
                        {[]() -> Entity* { return new BPumpingStation; }, 61, RES_WATER, true},
                        {[]() -> Entity* { return new BSteelWorks; }, 55, RES_STEEL, true},
                        {[]() -> Entity* { return new BSpecialSteelWorks; }, 56, RES_SPECIAL_STEEL, true},
                        {[]() -> Entity* { return new BPowerPlant; }, 57, RES_ENERGY, true},
                        {[]() -> Entity* { return new BSolarPowerPlant; }, 59, RES_ENERGY, false},
                        {[]() -> Entity* { return new BWindmill; }, 58, RES_ENERGY, false}};
  PlayerRecord& rec = thePlayerTable().records[0];
  for (const Case& c : cases) {
    std::unique_ptr<Entity> e(c.make());
    auto* b = static_cast<BuildingBase*>(e.get());
    // These objects come from plain new, so the template, owner and working state are filled in by
    // hand. Owner 0 must match the record whose stock is set below.
    b->tmpl = Template(c.type, TEMPLATE_BUILDING);
    b->props.owner = 0;
    b->state = Working;
    b->props.tube_connected = b->props.energy_connected = b->props.work_state = 1;
    b->last_work_time = 1.0f;
    // Undoes the capacity lowered by the previous row, so only this row's resource is near its
    // limit, at 95 of 100.
    for (float& cap : rec.capacities) cap = 1e9f;
    rec.capacities[c.resource] = 100.0f;
    rec.resources[c.resource] = 95.0f;  // above the high water mark
    b->DoWork(2.0f);
    // A work state of 0 means the building switched itself off; the wind and solar plants must
    // still be at 1.
    EXPECT_EQ(b->props.work_state == 0, c.switches) << c.type;
  }
}

}  // namespace
