// Growing attack groups and convoys: when the home isle needs help, when a group is ready to go to
// war, the target isle of a convoy, its unloading markers and buildings, the gathering point.
#include <gtest/gtest.h>

#include <set>

#include "AiScene.h"
#include "scenario/UnitTemplate.h"
#include "services/GameRandom.h"
#include "services/LogCapture.h"
#include "terrain/GridCell.h"

namespace {

// Grid corners of the clusters: isle 0 at (100, 100), isle 1 at (110, 100), isle 10 at (104, 100).
constexpr int G(int cluster, int local) { return cluster * 64 + local; }

class GrowingConvoy : public AiScene {
 protected:
  void SetUp() override {
    AiScene::SetUp();
    Land(100, 100, 0);
    Land(110, 100, 1);
    Land(104, 100, 10);
    Survey();
    for (int p : {0, 1}) thePlayerTable().records[p].control = PLAYER_COMPUTER;
  }
  TAIGroup* Own(std::initializer_list<Entity*> units, uint8_t status) {
    TAIGroup* g = ai->NewGroup(0);
    for (Entity* e : units) g->AddUnit(e);
    g->status = status;
    g->UpdateGroupType();
    ai->ownGroups[0].Push(g);
    return g;
  }
  Entity* Ship(int gx, int gy, int attack = 10) {
    Entity* e = Unit(0, 7, gx, gy, UNIT_WATER, 5);
    e->props.attack[UNIT_HEAVY_GROUND] = attack;
    return e;
  }
  Entity* Marker(int player, const char* name, int gx, int gy, const char* script = "") {
    UnitTemplate* t = Template(300, TEMPLATE_BUILDING);
    t->name = name;
    Entity* e = Make(player, t);
    Place(e, gx, gy);
    e->props.ai_script = script;
    return e;
  }
};

TEST_F(GrowingConvoy, OwnIsleNeedsHelpByTheCensus) {
  struct Case {
    int home, enemy;
    bool help;
  } cases[] = {{10, 16, false}, {10, 17, true}, {0, 0, false}, {3, 0, false}, {9, 1, true}};
  ai->minEnemyIsleUnitCount = 10;
  for (const Case& c : cases) {
    ai->homeUnits = c.home;
    ai->enemyHomeUnits = c.enemy;
    EXPECT_EQ(ai->OwnIsleNeedsHelp(), c.help) << c.home << " / " << c.enemy;
  }
}

TEST_F(GrowingConvoy, TheNeutralIsleIsATargetOnlyWhenAskedFor) {
  thePlayerTable().records[10].control = PLAYER_COMPUTER;
  TAIGroup* convoy = Own({Ship(G(100, 60), G(100, 10))}, TAIGroup::CONVOY);
  EXPECT_EQ(ai->ConvoyTargetIsle(convoy, false), 1);
  EXPECT_EQ(ai->ConvoyTargetIsle(convoy, true), 10);  // nearer
  thePlayerTable().records[1].control = PLAYER_PASSIVE;
  EXPECT_EQ(ai->ConvoyTargetIsle(convoy, false), 99);
}

TEST_F(GrowingConvoy, Readiness) {
  // Fifteen units of any type: ready, even ships without a service unit.
  TAIGroup* fleet = Own({}, TAIGroup::GROWING);
  for (int i = 0; i < 15; ++i) fleet->AddUnit(Ship(G(100, 10 + i), G(100, 10)));
  EXPECT_TRUE(fleet->GrowingGroupReady());
  fleet->RemoveUnitAt(0);
  EXPECT_FALSE(fleet->GrowingGroupReady());  // 14 ships, none a service unit

  // A land group with attack power: ready when the draw is above 10 (15 / 16 is 0 units).
  Entity* tank = Unit(0, 5, G(100, 30), G(100, 30));
  TAIGroup* land = Own({tank}, TAIGroup::GROWING);
  EXPECT_FALSE(land->GrowingGroupReady());  // no attack power
  tank->props.attack[UNIT_HEAVY_GROUND] = 10;
  for (unsigned seed = 1; seed < 60; ++seed) {
    korv::srand(seed);
    const bool expected = korv::rand() % 101 > 10;
    korv::srand(seed);
    EXPECT_EQ(land->GrowingGroupReady(), expected) << seed;
  }

  // Aircraft against an enemy building: the armed entities filed in the grid cells around the
  // target whose reach covers it count as the threat.
  Entity* plane = Unit(0, 6, G(100, 40), G(100, 40), UNIT_AIR, 0);
  Entity* plane2 = Unit(0, 6, G(100, 41), G(100, 40), UNIT_AIR, 0);
  for (Entity* p : {plane, plane2}) p->props.attack[UNIT_HEAVY_GROUND] = 10;
  TAIGroup* air = Own({plane, plane2}, TAIGroup::GROWING);
  ASSERT_EQ(air->GroupType(), TAIGroup::TYPE_AIR);
  Entity* target = BuildingAt(1, 40, G(110, 20), G(100, 20));
  EXPECT_EQ(ai->FindAirTarget(air), target);
  EXPECT_TRUE(air->GrowingGroupReady());  // 20 / 1
  Entity* flak = BuildingAt(1, 41, G(110, 22), G(100, 20));
  flak->props.range_max = 100;
  flak->props.attack[UNIT_AIR] = 30;
  grid->get_cell(G(110, 16), G(100, 16))->add_static_object(flak);
  EXPECT_FALSE(air->GrowingGroupReady());  // 20 / 31
  flak->props.attack[UNIT_AIR] = 24;
  EXPECT_TRUE(air->GrowingGroupReady());  // 20 / 25 = 0.8
  grid->get_cell(G(110, 16), G(100, 16))->remove_static_object(flak);

  // An enemy Tessera in the target isle's building list threatens with its template's reach and
  // strength against aircraft.
  UnitTemplate* tessera = UnitType(25, UNIT_STATIC, 10);
  tessera->attack_range[1] = 100;
  tessera->attack_strength[UNIT_AIR] = 30;
  theTemplateLists().Push(0, tessera);
  Entity* tower = Unit(1, 25, G(110, 22), G(100, 20), UNIT_STATIC, 10);
  ai->enemyBuildings[1].AddBuilding(tower, nullptr);
  EXPECT_FALSE(air->GrowingGroupReady());  // 20 / 31
  Place(tower, G(110, 60), G(100, 20));  // out of its reach of the target
  EXPECT_TRUE(air->GrowingGroupReady());
  ai->enemyBuildings[1].Clear();
  theTemplateLists().heads[0] = tessera->next;
}

TEST_F(GrowingConvoy, WaterReadinessAsWritten) {
  // Ships need a service unit, and a water target of the enemy.
  TAIGroup* fleet = Own({Ship(G(100, 50), G(100, 50)), Ship(G(100, 51), G(100, 50))}, TAIGroup::GROWING);
  ASSERT_EQ(fleet->GroupType(), TAIGroup::TYPE_WATER);
  EXPECT_FALSE(fleet->GrowingGroupReady());
  fleet->AddUnit(Unit(0, 36, G(100, 52), G(100, 50), UNIT_WATER, 6));
  EXPECT_FALSE(fleet->GrowingGroupReady());  // no target
  Entity* harbour = BuildingAt(1, 65, G(110, 30), G(100, 30));
  EXPECT_EQ(ai->FindWaterTarget(fleet->units->Get(fleet->units->Count() - 1)), harbour);
  EXPECT_TRUE(fleet->GrowingGroupReady());  // 20 / 1
  // A listed enemy unit counts when its reach falls short of the target, as the rule is written.
  Entity* guard = Unit(1, 20, G(110, 31), G(100, 30));
  guard->props.attack[UNIT_WATER] = 30;
  ai->enemyBuildings[1].AddBuilding(guard, nullptr);
  EXPECT_FALSE(fleet->GrowingGroupReady());  // 20 / 31
  guard->props.range_max = 1000;
  EXPECT_TRUE(fleet->GrowingGroupReady());  // its reach covers the target: not counted
  ai->enemyBuildings[1].Clear();
}

TEST_F(GrowingConvoy, GrowingGroupsGoToWarOrHelpAtHome) {
  LogCapture log;
  Entity* tank = Unit(0, 5, G(100, 30), G(100, 30));
  tank->props.attack[UNIT_HEAVY_GROUND] = 10;
  tank->props.attack[UNIT_STATIC] = 10;  // can attack objects
  TAIGroup* land = Own({tank}, TAIGroup::GROWING);
  ai->enemyHomeUnits = 5;
  ai->homeUnits = 1;
  ai->NewCommandGrowing(0);
  EXPECT_EQ(land->status, TAIGroup::FREE);
  EXPECT_EQ(log.Count("\n Land group is going is to help on my isle"), 1);
  land->status = TAIGroup::GROWING;
  ai->enemyHomeUnits = 0;
  ai->maxAttackGroupSize = 1;  // one unit is a whole group
  ai->NewCommandGrowing(0);
  EXPECT_EQ(land->status, TAIGroup::INTER_ISLE);
  EXPECT_EQ(log.Count("\n Land group is going attack enemy isle"), 1);
  // Away from the home isle no convoy fetches it: it goes to war where it stands.
  Entity* away = Unit(0, 5, G(110, 30), G(110, 30));
  away->props.attack[UNIT_HEAVY_GROUND] = 10;
  TAIGroup* there = ai->NewGroup(1);
  there->AddUnit(away);
  there->status = TAIGroup::GROWING;
  there->UpdateGroupType();
  ai->ownGroups[1].Push(there);
  ai->NewCommandGrowing(1);
  EXPECT_EQ(there->status, TAIGroup::FREE);
  EXPECT_EQ(log.Count("\n Land group is going attack enemy isle"), 2);
}

TEST_F(GrowingConvoy, GatheringPointAndHeadquartersTarget) {
  Marker(11, "DC_THQ", G(100, 5), G(100, 5), "x");  // one character: never
  Marker(11, "dc_thq", G(100, 6), G(100, 5), "x1");  // player 1's
  EXPECT_EQ(ai->FindHqTarget(), nullptr);
  Entity* mine = Marker(11, "dc_thq", G(100, 7), G(100, 5), "x0");
  EXPECT_EQ(ai->FindHqTarget(), mine);
  Entity* hq = BuildingAt(0, 68, G(100, 50), G(100, 50));
  EXPECT_EQ(ai->FindHqTarget(), hq);
}

TEST_F(GrowingConvoy, ConvoyUnloadingMarkersAndBuildings) {
  LogCapture log;
  TAIGroup* convoy = Own({Ship(G(100, 60), G(100, 10))}, TAIGroup::CONVOY);
  ASSERT_EQ(convoy->GroupType(), TAIGroup::TYPE_WATER);
  convoy->hasCargo = true;
  ai->neutralUnits = 1;  // the neutral isle needs no help: the enemy isle is the target
  ai->ConvoyCommands(0);
  ai->ConvoyCommands(0);
  EXPECT_EQ(log.Count("\n Convoy has no target for unloading"), 2);  // every turn
  Marker(10, "dc_air", G(110, 5), G(100, 5));  // not for ships
  Marker(10, "dc_water", G(100, 5), G(100, 5));  // not on the target isle
  ai->ConvoyCommands(0);
  EXPECT_EQ(log.Count("\n Convoy has no target for unloading"), 3);
  std::set<Entity*> markers;
  for (int i = 0; i < 4; ++i) markers.insert(Marker(10, "dc_water", G(110, 2), G(100, 10 + 10 * i)));
  std::set<Entity*> picked;
  korv::srand(5);
  for (int turn = 0; turn < 12; ++turn) {
    Entity* p = ai->FindDropPoint(1, convoy, TAIGroup::TYPE_WATER);
    EXPECT_TRUE(markers.count(p));
    picked.insert(p);
  }
  EXPECT_GT(picked.size(), 1u);
  ai->ConvoyCommands(0);
  EXPECT_EQ(log.Count("\n Convoy is going near to unloading point, set unload phase "), 1);
  EXPECT_NE(convoy->flags & TAIGroup::MOVING, 0u);
  EXPECT_FALSE(convoy->convoyReady);
  // Arriving at the end of its path far from its point (beside a marker of its own isle), it is
  // not ready: the next turn's orders send it on. At its point it is.
  Marker(10, "dc_water", G(100, 60), G(100, 10));
  ai->OnArrival(convoy);
  EXPECT_EQ(convoy->flags & TAIGroup::MOVING, 0u);
  EXPECT_FALSE(convoy->convoyReady);
  ai->ConvoyCommands(0);
  EXPECT_EQ(log.Count("\n Convoy is going near to unloading point, set unload phase "), 2);
  convoy->flags &= ~TAIGroup::MOVING;
  Place(convoy->FirstUnit(), convoy->targetCellX, convoy->targetCellY);
  ai->OnArrival(convoy);
  EXPECT_TRUE(convoy->convoyReady);
  convoy->convoyReady = false;
  Place(convoy->FirstUnit(), G(100, 60), G(100, 10));

  // Empty: the nearest own harbour (ships) or big airport (aircraft).
  BuildingAt(0, 65, G(100, 50), G(100, 10));
  Entity* nearHarbour = BuildingAt(0, 65, G(100, 55), G(100, 10));
  Entity* airport = BuildingAt(0, 64, G(100, 60), G(100, 12));
  EXPECT_EQ(ai->FindConvoyBuilding(convoy, TAIGroup::TYPE_WATER), nearHarbour);
  EXPECT_EQ(ai->FindConvoyBuilding(convoy, TAIGroup::TYPE_AIR), airport);
  EXPECT_EQ(ai->FindConvoyBuilding(convoy, TAIGroup::TYPE_LAND), nullptr);
  convoy->hasCargo = false;
  convoy->flags &= ~TAIGroup::MOVING;
  ai->ConvoyCommands(0);
  EXPECT_EQ(convoy->targetId, nearHarbour->props.id);
  EXPECT_EQ(log.Count("\n Convoy found new target --> building"), 1);
}

}  // namespace
