// The support ship: it lists only ships and only for recharge, charges its flat cost on every
// service, runs its sequence a phase a frame and refills from the whole store.
#include <gtest/gtest.h>

#include <memory>
#include <typeinfo>

#include "buildings/BuildingBase.h"
#include "support/EnergySupply.h"
#include "core/ObjectFactory.h"
#include "services/GameConstants.h"
#include "terrain/GridRay.h"
#include "units/ShipWorld.h"
#include "units/UnitClasses.h"
#include "units/UnitSpider.h"

namespace {

// The fixture for a support ship of player 0 on water. The supply net is set through a test hook
// and not held by the fixture, so both SetUp and TearDown empty it; a store that one test puts
// there must not feed the next.
class SpiderTest : public Ships {
 protected:
  void SetUp() override {
    Ships::SetUp();
    testsupport::SetSupplyNet(0, {});
  }
  void TearDown() override {
    // The net holds building pointers, so it is emptied before the base fixture takes the world
    // down.
    testsupport::SetSupplyNet(0, {});
    Ships::TearDown();
  }
  UnitSpider* Spider() {
    // Energy is not set here, only its limit; the sums below count from a starting energy of 1000.
    UnitSpider* s = Ship<UnitSpider>(kSeaX, kSeaY, 0, 36, MOVE_WATER);
    s->props.energy_max = 2000;
    s->props.ap = 150;
    return s;
  }
  // A damaged, drained ship of player 0.
  Entity* Needy(int dx, int moveType = MOVE_WATER) {
    // Both health and energy are short, so a repair and a recharge each have something to give.
    // The distance to the support ship is dx, as both stand at kSeaY.
    ShipUnit* s = Ship(kSeaX + dx, kSeaY, 0, moveType == MOVE_WATER ? 41 : 35, moveType);
    s->props.health_max = 100;
    s->props.health = 50;
    s->props.energy_max = 500;
    s->props.energy = 100;
    return s;
  }
};

TEST_F(SpiderTest, ItListsOnlyShipsAndOnlyForRecharge) {
  UnitSpider* s = Spider();
  // The ship at 99 is in reach and the one at 120 is not; the tank is well within reach and fails
  // by its movement type alone.
  Entity* ship = Needy(99);
  Entity* boat = Needy(-60, MOVE_SMALL_WATER);
  Entity* far = Needy(120);
  Entity* tank = Needy(30, 3);
  s->ScanServiceTargets();
  EXPECT_EQ(s->GetServiceFlags(ship), 1);
  EXPECT_EQ(s->GetServiceFlags(boat), 1);
  EXPECT_FALSE(s->IsServiceTarget(far));
  EXPECT_FALSE(s->IsServiceTarget(tank));
  // With 30 points left, less than the flat charge of 70, a new scan drops even the ship that was
  // listed before.
  s->props.ap = 30;
  s->ScanServiceTargets();
  EXPECT_FALSE(s->IsServiceTarget(ship));
}

TEST_F(SpiderTest, AnExplicitRepairCostsTheFlatChargeAndRunsOnePhaseAFrame) {
  UnitSpider* s = Spider();
  Entity* ship = Needy(50);
  s->Repair(static_cast<int>(ship->props.id), 10);
  // Ten health points cost 30 action points on top of the flat 70, which leaves 50.
  EXPECT_EQ(s->props.ap, 150 - 70 - 30);
  EXPECT_EQ(s->props.energy, 1000 - 70 - 10 * Ant_RepairEnergyPerHealthPoint);
  AttackFrame f;
  const int phases[] = {1, 2, 3, 4, 5};
  for (int i = 0; i < 5; ++i) {
    s->ServiceAnimationStep(20.0f + 0.1f * static_cast<float>(i), &f);
    EXPECT_EQ(static_cast<int>(f.state), phases[i]) << i;
    // The health arrives in one piece at the third step, not at the start: 50 for phases 1 and 2,
    // then 60.
    EXPECT_EQ(ship->props.health, i < 2 ? 50 : 60) << i;
  }
  EXPECT_EQ(s->service_kind, 0);
  ASSERT_NE(theGrid->active_rays(), nullptr);
  EXPECT_EQ(theGrid->active_rays()->type, 9);
  EXPECT_EQ(theGrid->active_rays()->p2, 2.0f);

  // The flat charge is taken before the floored cost: a poor ship ends at 0, not below.
  s->props.ap = 80;
  // The amount is taken from the store as it was before the charge: the target lacks 400, the
  // store holds 100, so 100 is given although the flat 70 leaves just 30.
  s->props.energy = 100;
  s->Recharge(static_cast<int>(ship->props.id), -1);
  EXPECT_EQ(s->props.ap, 0);
  EXPECT_EQ(s->props.energy, 0);
  EXPECT_EQ(s->service_amount, 100);
}

// A second service with nothing to give leaves the running one to end, and the ship free.
TEST_F(SpiderTest, AServiceThatDoesNotStartLeavesTheRunningOneToEnd) {
  UnitSpider* s = Spider();
  Entity* ship = Needy(50);
  s->Repair(static_cast<int>(ship->props.id), 10);
  // An amount of 0 starts nothing, so kind and amount still describe the repair of 10 points.
  s->Recharge(static_cast<int>(ship->props.id), 0);
  EXPECT_EQ(s->service_kind, 2);
  EXPECT_EQ(s->service_amount, 10);
  AttackFrame f;
  for (int i = 0; i < 5; ++i) s->ServiceAnimationStep(20.0f + 0.1f * static_cast<float>(i), &f);
  EXPECT_EQ(ship->props.health, 60);
  EXPECT_EQ(s->service_kind, 0);
  EXPECT_FALSE(s->props.flags & kEntityFlagUnitIsActive);
}

TEST_F(SpiderTest, TheRefillTakesTheWholeStore) {
  UnitSpider* s = Spider();
  Entity* hq = Make<BuildingBase>(0, Template(60, TEMPLATE_BUILDING));
  hq->props.x = kSeaX + 50;
  hq->props.y = kSeaY;
  testsupport::SetSupplyNet(0, {hq});
  PlayerRecord& rec = thePlayerTable().records[0];
  rec.resources[RES_ENERGY] = 100.0f;
  s->OnCommand(0x2000042);
  // The limit of 2000 leaves room for 1000 more, so the store's 100 is what bounds the refill.
  EXPECT_EQ(s->props.energy, 1100);
  EXPECT_EQ(rec.resources[RES_ENERGY], 0.0f);
}

TEST(UnitSpiderClass, TheFactoryMakesTheSupportShip) {
  RegisterUnitClasses();
  std::unique_ptr<Entity> e(CreateObjectByName("UnitSpider"));
  ASSERT_NE(e, nullptr);
  // typeid compares the exact class, so an object of a mere base class would fail here.
  EXPECT_EQ(typeid(*e), typeid(UnitSpider));
  EXPECT_EQ(e->death_count, 3);
}

}  // namespace
