// The AI's building entries: the tower's target choice with the attack weight and the type
// factors, its attack order and after-fire state, and the unique building list.
#include <gtest/gtest.h>

#include <cmath>

#include "ai/TAIBuilding.h"
#include "ai/TAICommandState.h"
#include "ai/TAIFight.h"
#include "ai/TAIUnitList.h"
#include "objects/EntityWorldFixture.h"
#include "services/GameRandom.h"
#include "services/LogCapture.h"

namespace {

// Builds a tower and its targets for the building entry tests. Tower must come first, because
// Target both adds to that tower's attackable list and writes the tower's attack value. That value
// is kept per unit type, so to give two targets different net attacks a test has to vary their
// armour.
class Buildings : public EntityWorld {
 protected:
  Entity* Tower(int player) {
    UnitTemplate* t = Template(20, TEMPLATE_UNIT);
    t->unit_type = UNIT_STATIC;
    Entity* e = Make(player, t);
    e->props.health = e->props.health_max = 400;
    // Target adds through this pointer without checking it, so the list has to exist before the
    // first target is made.
    e->props.attackable_list = std::make_unique<TAIUnitList>();
    return e;
  }
  // A target of the player; the tower's net attack against it is attack.
  Entity* Target(int player, int typeId, int health, int attack, Entity* tower) {
    UnitTemplate* t = Template(typeId, TEMPLATE_UNIT);
    t->unit_type = UNIT_LIGHT_GROUND;
    Entity* e = Make(player, t);
    e->props.health = e->props.health_max = health;
    tower->props.attack[UNIT_LIGHT_GROUND] = attack;  // the last target sets the value for all
    tower->props.attackable_list->Add(e);
    return e;
  }
};

TEST_F(Buildings, AttackWeightIsALogisticCurveWithAFloor) {
  Entity* tower = Tower(1);
  UnitTemplate* t = Template(5, TEMPLATE_UNIT);
  Entity* target = Make(0, t);
  // The weights fit 120 / (1 + e^((10 - net) / 10)), where net is attack minus armour. Net 10
  // gives 60, whether from 10 - 0 or 50 - 40. Net -100 would come out near 0.002, so the last case
  // shows the floor of 4.
  struct Case {
    int attack, armour;
    float weight;
  } cases[] = {{10, 0, 60.0f}, {0, 0, 120.0f / (1.0f + std::exp(1.0f))}, {50, 40, 60.0f}, {0, 100, 4.0f}};
  for (const Case& c : cases) {
    tower->props.attack[0] = c.attack;
    target->props.armor_base = c.armour;
    EXPECT_NEAR(AttackWeight(tower, target), c.weight, 1e-4) << c.attack << " " << c.armour;
  }
}

TEST_F(Buildings, TypeFactorsAndTheTransporterDraw) {
  UnitTemplate* carrierType = Template(9, TEMPLATE_UNIT);
  Entity* carrier = Make(0, carrierType);
  carrier->props.cargo_capacity = 10;
  struct Fixed {
    int type;
    float factor;
  } fixed[] = {{2, 2.2f}, {4, 2.0f}, {79, 2.0f}, {7, 4.0f}, {24, 4.0f}, {44, 0.3f}, {21, 1.0f}, {50, 1.0f}};
  for (const Fixed& f : fixed) {
    Entity* e = Make(0, Template(f.type, TEMPLATE_UNIT));
    EXPECT_FLOAT_EQ(TypeFactor(e), f.factor) << f.type;
  }
  // Half full: 6.0 when the draw is below 60 of 101, else 3.0; empty: 1.5 either way. Each ask
  // draws once.
  bool sawHigh = false, sawLow = false;
  for (unsigned seed = 1; seed <= 20; ++seed) {
    // Seeding twice with the same value lets the test read the draw that the first TypeFactor call
    // will get.
    korv::srand(seed);
    const bool high = korv::rand() % 101 < 60;
    (high ? sawHigh : sawLow) = true;
    korv::srand(seed);
    carrier->props.cargo_free = 5;
    EXPECT_FLOAT_EQ(TypeFactor(carrier), high ? 6.0f : 3.0f) << seed;
    carrier->props.cargo_free = 10;
    EXPECT_FLOAT_EQ(TypeFactor(carrier), 1.5f) << seed;
    // Three of ten places are taken, and the factor is 3.0 whatever the draw gives.
    carrier->props.cargo_free = 7;
    EXPECT_FLOAT_EQ(TypeFactor(carrier), 3.0f) << seed;
  }
  // Without this the loop could pass with seeds that reach just one side of the draw.
  EXPECT_TRUE(sawHigh && sawLow);
}

TEST_F(Buildings, TowerPicksTheTargetItCanFinishAndDropsNeutralsAndScrap) {
  LogCapture log;
  Entity* tower = Tower(1);
  TAIBuilding entry(tower->props.id, nullptr);
  Target(kNeutralPlayer, 5, 100, 10, tower);
  Target(11, 46, 100, 10, tower);  // scrap
  EXPECT_EQ(entry.GetBestTarget(), nullptr);
  // The choice itself takes rejected targets out of the tower's list, so the next part starts with
  // an empty one.
  EXPECT_EQ(tower->props.attackable_list->Count(), 0);
  EXPECT_EQ(log.Count("\n\t\t\t\tTAIBuilding::GetBestTarget no target found"), 1);

  // Net attack 12 gives 65, 10 gives 60: the weaker threat whose health is below its weight
  // counts double and wins.
  Entity* strong = Target(0, 5, 100, 12, tower);
  Entity* finishable = Target(0, 6, 50, 12, tower);
  tower->props.attack[UNIT_LIGHT_GROUND] = 12;
  // Armour 2 brings net attack from 12 to 10 and the weight to 60. Health 50 is below that, so it
  // doubles to 120 and beats the 65 of the other target, whose health of 100 is too high for
  // doubling.
  finishable->props.armor_base = 2;
  EXPECT_EQ(entry.GetBestTarget(), finishable);
  // Health 70 is above the weight of 60, so nothing doubles and 65 wins.
  finishable->props.health = 70;
  EXPECT_EQ(entry.GetBestTarget(), strong);
  EXPECT_EQ(log.Count(" best_target = t5"), 1);
}

TEST_F(Buildings, AttackOrderAndAfterFireState) {
  thePlayerTable().records[1].control = PLAYER_COMPUTER;
  Entity* tower = Tower(1);
  tower->props.ap = tower->props.ap_per_attack = 0;
  Entity* target = Make(0, Template(5, TEMPLATE_UNIT));
  TAIBuilding entry(tower->props.id, nullptr);
  // Starts from a different command, so that COMMAND_NOTHINK below can only come from the attack
  // order.
  TAICommandState::Set(1, TAICommandState::COMMAND_RUN_MOVE, 3);
  tower->props.flags |= kEntityFlagUnitIsActive;
  EXPECT_EQ(entry.RTCommandAttack(target), 12);
  EXPECT_EQ(TAICommandState::GetCommand(1), TAICommandState::COMMAND_NOTHINK);
  EXPECT_EQ(Trace("GameServer::OrderAttack").size(), 1u);
  tower->props.flags &= ~kEntityFlagUnitIsActive;
  // With the active flag cleared the state moves on from 12 to 13.
  EXPECT_EQ(entry.AfterFireState(), 13);
  EXPECT_EQ(entry.RTCommandAttack(nullptr), 13);
  // The entry holds an id, not a pointer, and no entity has this one. The result is 13, as for a
  // null target, and the order count stays at one.
  TAIBuilding gone(0x10000999, nullptr);
  EXPECT_EQ(gone.RTCommandAttack(target), 13);
  EXPECT_EQ(Trace("GameServer::OrderAttack").size(), 1u);
}

TEST_F(Buildings, ListIsUniqueByIdAndGrowsByFive) {
  UnitTemplate* t = Template(62, TEMPLATE_BUILDING);
  TAIBuildingList list;
  Entity* first = Make(1, t);
  list.AddBuilding(first, nullptr);
  list.AddBuilding(first, nullptr);
  list.AddBuilding(nullptr, nullptr);
  EXPECT_EQ(list.Count(), 1);
  for (int i = 0; i < 4; ++i) list.AddBuilding(Make(1, t), nullptr);
  EXPECT_EQ(list.Count(), 5);
  // Five entries already give a capacity of 10, so there is spare room before a sixth is added.
  EXPECT_EQ(list.Capacity(), 10);
  EXPECT_TRUE(list.Contains(first->props.id));
  list.Remove(list.Get(0));
  EXPECT_FALSE(list.Contains(first->props.id));
  // An index past the end changes nothing: the count of 4 comes from the Remove above, and Get(4)
  // is then just out of range and gives null.
  list.RemoveAt(10);
  EXPECT_EQ(list.Count(), 4);
  EXPECT_EQ(list.Get(4), nullptr);
  list.Clear();
  EXPECT_EQ(list.Count(), 0);
}

}  // namespace
