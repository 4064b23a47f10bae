// Group movement and arrival: the turn's reach along the coarse path, the arrival tests, the order
// of the units, what an arrival resolves, and the repair plan of a damaged group.
#include <gtest/gtest.h>

#include <cstdlib>

#include "AiScene.h"
#include "buildings/BuildingBase.h"
#include "support/TemplateFixture.h"
#include "services/LogCapture.h"
#include "units/PathPointList.h"

namespace {

constexpr int kCorner = 6400;

class GroupMove : public AiScene {
 protected:
  void SetUp() override {
    AiScene::SetUp();
    Land(100, 100, 0);
    Survey();
  }
  Entity* Mover(int gx, int gy, int moves, int type = 5) {
    Entity* e = Unit(0, type, gx, gy);
    e->props.ap = moves * 5;
    e->props.ap_per_move = 5;
    e->props.energy = e->props.energy_max = 100000;
    e->props.energy_per_move = 1;
    return e;
  }
  TAIGroup* Own(std::initializer_list<Entity*> units, uint8_t status = TAIGroup::FREE) {
    TAIGroup* g = ai->NewGroup(0);
    for (Entity* e : units) g->AddUnit(e);
    g->status = status;
    g->UpdateGroupType();
    ai->ownGroups[0].Push(g);
    return g;
  }
  static std::unique_ptr<PathPointList> Path(std::initializer_list<std::pair<int, int>> points) {
    auto p = std::make_unique<PathPointList>(static_cast<int>(points.size()));
    int i = 0;
    for (auto [x, y] : points) {
      p->GetPoint(i)->x = x;
      p->GetPoint(i)->y = y;
      ++i;
    }
    return p;
  }
};

TEST_F(GroupMove, ReachAndOrderOfTheTurnsMove) {
  LogCapture log;
  const int x = kCorner + 10, y = kCorner + 10;
  Entity* fast = Mover(x, y, 200);
  Entity* slow = Mover(x + 1, y, 80);
  Entity* ant = Mover(x, y + 1, 300, 2);
  Entity* magpie = Mover(x + 1, y + 1, 300, 23);
  TAIGroup* g = Own({ant, fast, magpie, slow});
  // reach: min(45 x 3, 80) = 80 moves, (80 / 8)^2 = 100 squared grid units from the slowest unit.
  g->path = Path({{x, y}, {x + 6, y}, {x + 9, y}, {x + 13, y}, {x + 30, y}});
  EXPECT_EQ(ai->GroupMove(g), AIT::kMoveUnits);
  EXPECT_EQ(g->reachSquared, 100);
  EXPECT_EQ(log.Count("\n The slowest unit in player group : t5 minimal point : 80"), 1);
  EXPECT_EQ(log.Count("\n path point : x : "), 3);  // within reach of the slowest unit at x + 1
  EXPECT_EQ(log.Count("\n Group movement x = 12 y = 0"), 1);
  ASSERT_EQ(g->orderList->Count(), 4);
  EXPECT_EQ(g->orderList->Get(0), slow);  // nearest to the point first
  EXPECT_EQ(g->orderList->Get(1), fast);
  for (uint16_t i : {2, 3}) {
    EXPECT_TRUE(g->orderList->Get(i) == ant || g->orderList->Get(i) == magpie);
    EXPECT_EQ(g->orderList->GetValue(i), -1);
  }
  ASSERT_NE(g->path, nullptr);

  // Arrived: the slowest unit stands within 0.65 x 10000 of the last point.
  g->path = Path({{x, y}, {x + 5, y}});
  EXPECT_EQ(ai->GroupMove(g), AIT::kMoveArrived);
  EXPECT_EQ(g->path, nullptr);
  // One path point left, or none: arrived at once.
  g->path = Path({{x, y}, {x + 30, y}});
  g->pathPoint = 1;
  EXPECT_EQ(ai->GroupMove(g), AIT::kMoveArrived);
  EXPECT_EQ(g->path, nullptr);
  g->pathPoint = 0;
  EXPECT_EQ(ai->GroupMove(g), AIT::kMoveArrived);
  // An enemy target within reach of the units' ranges ends the move.
  Entity* target = Unit(1, 5, x + 25, y);  // 200 units from the centre: 40000
  g->targetId = target->props.id;
  g->path = Path({{x, y}, {x + 60, y}});
  EXPECT_EQ(ai->GroupMove(g), AIT::kMoveUnits);
  for (Entity* e : {fast, slow}) e->props.range_max = 190;
  g->path = Path({{x, y}, {x + 60, y}});
  EXPECT_EQ(ai->GroupMove(g), AIT::kMoveArrived);
  EXPECT_EQ(AIT::AverageRangeSquared(g), 190 * 190);
}

TEST_F(GroupMove, JoinAndMoveArrivals) {
  LogCapture log;
  const int x = kCorner + 10, y = kCorner + 10;
  TAIGroup* enemy = Enemy({Unit(1, 5, x + 15, y)});  // 120 units: within 18225
  TAIGroup* target = Own({Unit(0, 5, x + 5, y)});
  target->enemyGroup = enemy;
  TAIGroup* joiner = Own({Unit(0, 5, x, y)}, TAIGroup::JOIN);
  joiner->targetGroup = target;
  joiner->savedStatus = TAIGroup::PATROL;
  joiner->flags |= TAIGroup::MOVING;
  ai->OnArrival(joiner);
  EXPECT_EQ(joiner->units->Count(), 2);
  EXPECT_FALSE(ai->ownGroups[0].Contains(target));
  EXPECT_EQ(joiner->status, TAIGroup::FIGHT);  // the target's enemy group is near: attacked
  EXPECT_EQ(joiner->enemyGroup, enemy);
  EXPECT_EQ(joiner->flags & TAIGroup::MOVING, 0u);
  EXPECT_EQ(log.Count(" are joining"), 1);

  // Farther than 8100 (squared): no merge, back to the saved status.
  TAIGroup* far = Own({Unit(0, 5, x + 40, y + 40)});
  TAIGroup* late = Own({Unit(0, 5, x, y + 5)}, TAIGroup::JOIN);
  late->targetGroup = far;
  late->savedStatus = TAIGroup::DEFENCE;
  ai->OnArrival(late);
  EXPECT_EQ(late->status, TAIGroup::DEFENCE);
  EXPECT_EQ(late->targetGroup, nullptr);
  EXPECT_EQ(far->units->Count(), 1);

  // A MOVE against an enemy group: within 18225 it attacks, beyond it gives up.
  struct Case {
    int dx;
    uint8_t status, enemyStatus;
  } cases[] = {{16, TAIGroup::FIGHT, TAIGroup::ENEMY_HAS_OPPONENT}, {17, TAIGroup::FREE, TAIGroup::ENEMY_NO_OPPONENT}};
  for (const Case& c : cases) {
    TAIGroup* e = Enemy({Unit(1, 5, x + c.dx, y + 30)});
    TAIGroup* mover = Own({Unit(0, 5, x, y + 30)}, TAIGroup::MOVE);
    mover->targetGroup = e;
    ai->OnArrival(mover);
    EXPECT_EQ(mover->status, c.status) << c.dx;
    EXPECT_EQ(e->status, c.enemyStatus) << c.dx;
  }
}

TEST_F(GroupMove, RepairPlan) {
  LogCapture log;
  const int x = kCorner + 10, y = kCorner + 10;
  auto damagedUnit = [&](int type = 5) {
    Entity* u = Unit(0, type, x + 2, y);
    u->props.energy = 50;
    u->props.health = 90;
    return u;
  };
  struct Case {
    const char* what;
    int repairerType, energy;
    bool damaged;
    int result, value;
  } cases[] = {
      {"Ant at exactly 30 %", 2, 30, true, 0, 0},
      {"Ant short of energy", 2, 40, true, 1, 15},   // f = (40 - 25) / (50 + 10 x 25)
      {"Ant with plenty", 2, 10000, true, 1, 300},
      {"Spider: energy only", 36, 100, true, 1, 50},
      {"harbour", 65, 100, true, 1, 0},
      {"nothing needed", 2, 100, false, 1, 0},
      {"no repairer of a kind", 5, 100, true, 0, 0},
  };
  for (const Case& c : cases) {
    Entity* repairer = c.repairerType == 65 ? BuildingAt(0, 65, x, y) : Unit(0, c.repairerType, x, y);
    repairer->props.energy_max = c.energy > 100 ? c.energy : 100;
    repairer->props.energy = c.energy;
    Entity* u = c.damaged ? damagedUnit() : Unit(0, 5, x + 2, y);
    TAIGroup* g = Own({u}, TAIGroup::DAMAGED);
    g->repairerId = repairer->props.id;
    EXPECT_EQ(ai->PlanRepair(g), c.result) << c.what;
    if (c.result == 1) {
      ASSERT_EQ(g->orderList->Count(), 1) << c.what;
      EXPECT_EQ(g->orderList->GetValue(0), c.value) << c.what;
      EXPECT_EQ(ai->PlanRepair(g), 1) << c.what;  // booked already
    }
  }
  // The repairer in the group comes last with -1; a far repairer makes the group move first.
  Entity* ant = Unit(0, 2, x, y);
  Entity* hurt = damagedUnit();
  TAIGroup* g = Own({hurt, ant}, TAIGroup::DAMAGED);
  g->repairerId = ant->props.id;
  EXPECT_EQ(ai->PlanRepair(g), 1);
  ASSERT_EQ(g->orderList->Count(), 2);
  EXPECT_EQ(g->orderList->Get(1), ant);
  EXPECT_EQ(g->orderList->GetValue(1), -1);
  Entity* distant = Unit(0, 2, x + 40, y);
  TAIGroup* waiting = Own({damagedUnit()}, TAIGroup::DAMAGED);
  waiting->repairerId = distant->props.id;
  EXPECT_EQ(ai->PlanRepair(waiting), 3);
  EXPECT_GE(log.Count("\n\t\tOrder list for damaged group : "), 1);
}

TEST_F(GroupMove, PartnersArrivingTogetherResolveOnceEach) {
  const int x = kCorner + 10, y = kCorner + 10;
  Entity* ant = Unit(0, 2, x, y);
  TAIGroup* repair = Own({ant}, TAIGroup::REPAIR);
  TAIGroup* damaged = Own({Unit(0, 5, x + 3, y)}, TAIGroup::DAMAGED);
  damaged->repairerId = ant->props.id;
  damaged->savedStatus = TAIGroup::DEFENCE;
  damaged->flags |= TAIGroup::MOVING | TAIGroup::REPAIR_HELP;
  repair->flags |= TAIGroup::MOVING | TAIGroup::CHOOSED;
  repair->path = std::make_unique<PathPointList>(2);
  ai->OnArrival(damaged);
  // The repairer's arrival ran first (its path is gone); it found its partner resolved already.
  EXPECT_EQ(repair->path, nullptr);
  EXPECT_EQ(repair->flags & (TAIGroup::MOVING | TAIGroup::CHOOSED), 0u);
  EXPECT_EQ(damaged->flags & TAIGroup::MOVING, 0u);
  EXPECT_NE(damaged->flags & TAIGroup::REPAIR_HELP, 0u);
  EXPECT_EQ(ai->FindDamagedGroupServedBy(ant), damaged);
  // The repair over, the damaged group goes back to what it did.
  repair->savedStatus = TAIGroup::CONVOY;
  ai->EndRepairTask(repair);
  EXPECT_EQ(damaged->status, TAIGroup::DEFENCE);
  EXPECT_EQ(damaged->repairerId, 0u);
  EXPECT_EQ(repair->status, TAIGroup::CONVOY);
  EXPECT_EQ(ai->FindDamagedGroupServedBy(ant), nullptr);
}

TEST_F(GroupMove, WhatSuitsAGroup) {
  TAIGroup* land = Own({Unit(0, 5, kCorner, kCorner)});
  TAIGroup* fleet = Own({Unit(0, 9, kCorner, kCorner, UNIT_WATER, 5)});
  TAIGroup* air = Own({Unit(0, 5, kCorner, kCorner, UNIT_AIR, 0)});
  TAIIsleCluster ocean, coast, dry;
  ocean.SetKind(TAIIsleCluster::KIND_OCEAN);
  coast.SetKind(TAIIsleCluster::KIND_COAST);
  dry.SetKind(TAIIsleCluster::KIND_LAND);
  struct Case {
    TAIGroup* g;
    bool ocean, coast, dry, fightsLand, fightsWater;
  } cases[] = {{land, false, true, true, true, false}, {fleet, true, true, false, false, true},
               {air, true, true, true, true, true}};
  for (const Case& c : cases) {
    EXPECT_EQ(AIT::CellSuitsGroup(c.g, &ocean), c.ocean);
    EXPECT_EQ(AIT::CellSuitsGroup(c.g, &coast), c.coast);
    EXPECT_EQ(AIT::CellSuitsGroup(c.g, &dry), c.dry);
    EXPECT_EQ(AIT::CanFight(c.g, land), c.fightsLand);
    EXPECT_EQ(AIT::CanFight(c.g, fleet), c.fightsWater);
  }
  // An enemy entity within the arrival radius is attacked on the spot.
  Entity* bunker = BuildingAt(1, 70, kCorner + 5, kCorner);
  EXPECT_EQ(ai->PlanAttackOnTarget(land, bunker->props.id), nullptr);
  EXPECT_EQ(land->status, TAIGroup::FIGHT);
  EXPECT_EQ(land->fightStatus, TAIGroup::FIGHT_BUILDING);
  EXPECT_EQ(land->targetId, bunker->props.id);
}

TEST_F(GroupMove, AGroupSetsOutForABuildingBeyondItsArrivalRadius) {
  TAIGroup* land = Own({Unit(0, 5, kCorner + 10, kCorner + 10)});
  // 200 world units east, its footprint over the tiles around it, which no path enters.
  UnitTemplate* hqType = Template(68, TEMPLATE_BUILDING);
  testsupport::GiveFootprint(hqType, 64, 1);
  hqType->flags |= kTemplateFlagBlocksTiles;
  auto* hq = Make<BuildingBase>(1, hqType);
  Place(hq, kCorner + 36, kCorner + 12);
  hq->props.SetGridMode(GRID_MODE_STATIC);
  grid->add_object(hq);
  ASSERT_TRUE(grid->tile_occupied((kCorner + 36) / 2, (kCorner + 12) / 2));
  EXPECT_EQ(ai->PlanAttackOnTarget(land, hq->props.id), nullptr);
  EXPECT_EQ(land->status, TAIGroup::MOVE);
  EXPECT_EQ(land->targetId, hq->props.id);
  ASSERT_NE(land->path, nullptr);
  const PathPoint* end = land->path->GetPoint(land->path->count - 1);
  // Beside it: a coarse cell away at most, on a free tile.
  EXPECT_LE(std::abs(end->x - (kCorner + 36)), 8);
  EXPECT_LE(std::abs(end->y - (kCorner + 12)), 8);
  EXPECT_FALSE(grid->tile_occupied(static_cast<unsigned>(end->x) / 2, static_cast<unsigned>(end->y) / 2));
  grid->remove_object(hq);
}

}  // namespace
