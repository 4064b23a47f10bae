// The tactical AI's groups: membership with the units' links and bits, destruction of an emptied
// group, the group type and move type, the distance helpers and the ordered group list.
#include <gtest/gtest.h>

#include "ai/TAIGroup.h"
#include "ai/TAIIsleCluster.h"
#include "objects/EntityWorldFixture.h"
#include "services/LogCapture.h"

namespace {

// Built with player 3 a group is an own group; built without arguments it has no player and stands
// for an enemy or a plain list entry.
class Groups : public EntityWorld {
 protected:
  // A unit of the player with the unit class and movement type.
  Entity* Unit(int player, int unitClass, int moveType, int typeId = 5) {
    UnitTemplate* t = Template(typeId, TEMPLATE_UNIT);
    t->unit_type = unitClass;
    t->move_type = moveType;
    Entity* e = Make(player, t);
    e->props.health = e->props.health_max = 100;
    return e;
  }
};

TEST_F(Groups, MembershipKeepsLinksAndBitsInStep) {
  Entity* a = Unit(3, UNIT_HEAVY_GROUND, 3);
  Entity* b = Unit(3, UNIT_HEAVY_GROUND, 3);
  Entity* c = Unit(3, UNIT_HEAVY_GROUND, 3);
  {
    TAIGroup g(3, nullptr, nullptr);
    auto* list = new TAIUnitList();
    list->Add(a);
    list->Add(b);
    // A start energy other than 0 shows that SetUnits adds to it: 5 + 100 + 100 = 205, with 100
    // health per unit.
    g.startEnergy = 5;
    g.SetUnits(list, TAIGroup::DEFENCE);
    EXPECT_EQ(g.startEnergy, 205);
    g.AddUnit(c);
    // Units that came with the list and the one added later must look the same: slot 3 holds the
    // group and bit 3 is set, so ai_group_bits is 8.
    for (Entity* e : {a, b, c}) {
      EXPECT_EQ(e->props.ai_groups[3], &g);
      EXPECT_EQ(e->props.ai_group_bits, 1u << 3);
    }
    g.RemoveUnit(b);
    EXPECT_EQ(b->props.ai_groups[3], nullptr);
    EXPECT_EQ(b->props.ai_group_bits, 0);
    EXPECT_TRUE(g.flags & TAIGroup::STATE_CHANGED);
    EXPECT_EQ(g.units->Count(), 2);
    // A dying unit is not taken.
    b->props.destruction_time = 0.0f;
    // A destruction time of 0 already means dying. b was taken earlier with its default time, so
    // that default does not.
    g.AddUnit(b);
    EXPECT_EQ(g.units->Count(), 2);
  }
  // The destructor let go of the rest.
  for (Entity* e : {a, c}) {
    EXPECT_EQ(e->props.ai_groups[3], nullptr);
    EXPECT_EQ(e->props.ai_group_bits, 0);
  }
  // A group without a player writes and clears nothing.
  TAIGroup other(3, nullptr, nullptr);
  other.AddUnit(a);
  {
    // The inner scope runs this group's destructor before the checks below, so they cover both
    // adding to and destroying a group without a player: a must still belong to other.
    TAIGroup enemy;
    enemy.AddUnit(a);
  }
  EXPECT_EQ(a->props.ai_groups[3], &other);
  EXPECT_EQ(a->props.ai_group_bits, 1u << 3);
}

TEST_F(Groups, AnEmptiedGroupIsDestroyedAtOnce) {
  LogCapture log;
  Entity* u = Unit(3, UNIT_LIGHT_GROUND, 1);
  TAIGroup own(3, nullptr, nullptr);
  own.AddUnit(u);
  own.status = TAIGroup::FIGHT;
  own.RemoveUnit(Unit(3, UNIT_LIGHT_GROUND, 1));  // not in it: nothing
  EXPECT_EQ(own.status, TAIGroup::FIGHT);
  EXPECT_FALSE(own.flags & TAIGroup::STATE_CHANGED);
  own.RemoveUnitAt(0);
  EXPECT_EQ(own.status, TAIGroup::DESTROYED);
  EXPECT_EQ(own.savedStatus, TAIGroup::FIGHT);
  EXPECT_EQ(log.Count("\n\t\tMy group destroyed"), 1);

  TAIGroup enemy;
  enemy.status = TAIGroup::ENEMY_IN_CONTACT;
  enemy.AddUnit(u);
  enemy.RemoveUnit(u);
  EXPECT_EQ(enemy.status, TAIGroup::ENEMY_DESTROYED);
  EXPECT_EQ(log.Count("\n        Enemy group destroyed :-)"), 1);
}

TEST_F(Groups, TypeAcceptanceAndObjectAttacks) {
  TAIGroup g(3, nullptr, nullptr);
  g.UpdateGroupType();
  EXPECT_EQ(g.GroupType(), TAIGroup::TYPE_LAND);  // empty
  Entity* plane = Unit(3, UNIT_AIR, 0);
  g.AddUnit(plane);
  g.AddUnit(Unit(3, UNIT_AIR, 0));
  g.UpdateGroupType();
  EXPECT_EQ(g.GroupType(), TAIGroup::TYPE_AIR);
  EXPECT_EQ(g.ArrivalRadius(), 90000);
  EXPECT_TRUE(g.CanAcceptUnit(Unit(3, UNIT_AIR, 0)));
  EXPECT_FALSE(g.CanAcceptUnit(Unit(3, UNIT_LIGHT_GROUND, 1)));
  // AddUnit does not ask CanAcceptUnit: a ground unit like the one refused just above is added all
  // the same, and the mixed group then counts as land.
  g.AddUnit(Unit(3, UNIT_LIGHT_GROUND, 1));
  g.UpdateGroupType();
  EXPECT_EQ(g.GroupType(), TAIGroup::TYPE_LAND);
  EXPECT_TRUE(g.CanAcceptUnit(Unit(3, UNIT_LIGHT_GROUND, 2)));
  EXPECT_FALSE(g.CanAcceptUnit(Unit(3, UNIT_WATER, 6)));
  EXPECT_FALSE(g.CanAcceptUnit(plane));

  TAIGroup fleet(3, nullptr, nullptr);
  Entity* ship = Unit(3, UNIT_WATER, 6);
  // CanAttackObjects needs two things at once: an Ant or Spider in the group and a unit whose
  // attack[5] is above 0. The ship brings the second, the spider added later the first; with
  // either one missing the answer is false.
  ship->props.attack[5] = 40;
  fleet.AddUnit(ship);
  EXPECT_FALSE(fleet.CanAttackObjects());  // no Ant or Spider aboard
  EXPECT_EQ(fleet.GroupType(), TAIGroup::TYPE_WATER);
  EXPECT_EQ(fleet.ArrivalRadius(), 202500);
  Entity* spider = Unit(3, UNIT_WATER, 5, 36);
  fleet.AddUnit(spider);
  EXPECT_EQ(fleet.FindServiceUnit(), spider);
  EXPECT_TRUE(fleet.CanAttackObjects());
  EXPECT_TRUE(fleet.CanAcceptUnit(Unit(3, UNIT_WATER, 5)));
  ship->props.attack[5] = 0;
  EXPECT_FALSE(fleet.CanAttackObjects());  // nothing in it can hit objects
}

TEST_F(Groups, MoveTypeOfTheGroupsPathSearch) {
  // Each case adds its units in the listed order and gives the group's expected move type. Air (0)
  // with land type 1, 2 or 3 gives 7, 8 or 9, that is 6 plus the land type. Chains (3) and water
  // (6) end the scan, so {3, 4} gives 3, while {1, 2} goes on to 2.
  struct Case {
    const char* what;
    std::vector<int> moveTypes;
    int expected;
  } cases[] = {
      {"empty", {}, 10},
      {"air alone flies as hover", {0}, 4},
      {"air with infantry", {0, 1}, 7},
      {"air with wheels", {2, 0}, 8},
      {"air with chains", {0, 3}, 9},
      {"air with hover", {4, 0}, 4},
      {"the highest", {1, 2}, 2},
      {"stops at chains", {3, 4}, 3},
      {"stops at water", {6, 7}, 6},
  };
  for (const Case& c : cases) {
    TAIGroup g(3, nullptr, nullptr);
    // Just move type 0 gets the air class; 6 and 7 stay light ground, so in the water case it is
    // the movement type that decides.
    for (int m : c.moveTypes) g.AddUnit(Unit(3, m == 0 ? UNIT_AIR : UNIT_LIGHT_GROUND, m));
    EXPECT_EQ(g.GroupMoveType(), c.expected) << c.what;
  }
}

TEST_F(Groups, DistancesAndTheirSentinels) {
  Entity* tank = Unit(3, UNIT_LIGHT_GROUND, 2);
  Entity* ship = Unit(1, UNIT_WATER, 6);
  Entity* plane = Unit(1, UNIT_AIR, 0);
  ship->props.x = 90;  // 2D distance squared 8100
  plane->props.x = 60;
  // The height puts the plane farther away than the ship in 3D, 3600 + 6400 = 10000 against 8100,
  // though it is nearer on the map, 3600 against 8100.
  plane->props.height = 80;
  EXPECT_FLOAT_EQ(ScaledDistance(tank, ship), 900.0f);    // by the ship's step 9
  EXPECT_FLOAT_EQ(ScaledDistance(tank, plane), 600.0f);   // by the aircraft's step 6, height ignored
  EXPECT_FLOAT_EQ(ScaledDistance(tank, nullptr), 10000000.0f);
  EXPECT_FLOAT_EQ(UnitDistance3D(tank, plane), 3600.0f + 6400.0f);
  // The result for null differs between the helpers: 1,000,000 here, 10,000,000 from
  // ScaledDistance, so a caller must compare with the right one.
  EXPECT_FLOAT_EQ(UnitDistance3D(nullptr, plane), 1000000.0f);

  TAIGroup own(3, nullptr, nullptr), enemies, empty;
  own.AddUnit(tank);
  enemies.AddUnit(ship);
  enemies.AddUnit(plane);
  EXPECT_FLOAT_EQ(GroupDistance(&own, &enemies), 8100.0f);
  // The minimum is taken over 3D distances: with height ignored the plane would win with 3600.
  EXPECT_FLOAT_EQ(MinGroupDistance(&own, &enemies), 8100.0f);
  enemies.RemoveUnit(ship);
  EXPECT_FLOAT_EQ(MinGroupDistance(&own, &enemies), 10000.0f);
  EXPECT_FLOAT_EQ(MinGroupDistance(&own, nullptr), 10000000.0f);
  EXPECT_FLOAT_EQ(DistanceToFirstUnit(&empty, tank), 10000000.0f);
}

TEST_F(Groups, ListKeepsGroupsNearTheHeadquartersFirst) {
  TAIIsleCluster hq, inner, border;
  hq.SetZone(TAIIsleCluster::ZONE_HQ);
  inner.SetZone(TAIIsleCluster::ZONE_INNER);
  border.SetZone(TAIIsleCluster::ZONE_BORDER);
  // The list gets bare pointers to these stack objects, so it must not delete them. It is declared
  // after them and thus destroyed first.
  TAIGroup a, b, c, d, homeless, late;
  a.homeCell = &border;
  b.homeCell = &hq;
  c.homeCell = &border;
  d.homeCell = &inner;
  late.homeCell = &hq;
  TAIGroupList list;
  list.InsertByPriority(&a);  // into an empty list
  list.InsertByPriority(&b);
  list.InsertByPriority(&c);  // equal zones: the newer one in front
  list.InsertByPriority(&d);
  list.InsertByPriority(&homeless);
  auto order = [&] {
    std::vector<TAIGroup*> out;
    for (uint16_t i = 0; i < list.Count(); ++i) out.push_back(list.Get(i));
    return out;
  };
  EXPECT_EQ(order(), (std::vector<TAIGroup*>{&b, &d, &c, &a, &homeless}));
  // Growth by 5: the fifth entry filled the first array.
  EXPECT_EQ(list.Capacity(), 10);
  // A group meeting one without a home cell before its place goes last.
  list.RemoveAt(0);
  list.Remove(&d, false);
  list.Remove(&c, false);
  list.Remove(&a, false);
  list.InsertByPriority(&late);
  EXPECT_EQ(order(), (std::vector<TAIGroup*>{&homeless, &late}));
  EXPECT_EQ(list.Get(2), nullptr);
  // Removing with clearTargets leaves no group pointing to it.
  homeless.targetGroup = &a;
  late.targetGroup = &a;
  list.Push(&a);
  list.Remove(&a, true);
  EXPECT_FALSE(list.Contains(&a));
  EXPECT_EQ(homeless.targetGroup, nullptr);
  EXPECT_EQ(late.targetGroup, nullptr);
  list.Clear();
  EXPECT_EQ(list.Count(), 0);
  EXPECT_EQ(list.Capacity(), 5);
}

TEST_F(Groups, TurnMarksAndEnergy) {
  Entity* u = Unit(3, UNIT_LIGHT_GROUND, 1);
  Entity* ant = Unit(3, UNIT_LIGHT_GROUND, 1, 2);
  u->props.energy_max = 100;
  u->props.energy = 29;
  u->props.energy_per_move = 1;
  // Counting the ant would halve the ratio: 29 / 200 = 0.145 instead of 29 / 100 = 0.29.
  ant->props.energy_max = 100;  // an Ant's energy does not count
  TAIGroup g(3, nullptr, nullptr);
  g.AddUnit(u);
  g.AddUnit(ant);
  EXPECT_TRUE(g.IsLowEnergy());
  EXPECT_FLOAT_EQ(g.energyRatio, 0.29f);
  EXPECT_FALSE(g.EnergyReserveOk());  // 29 / 1 < 45
  u->props.energy = 90;
  EXPECT_TRUE(g.EnergyReserveOk());
  EXPECT_TRUE(g.IsSmall());
  EXPECT_TRUE(TAIGroup::HasAnt(ant));
  g.flags = TAIGroup::WAS_ATTACKED | TAIGroup::CHOOSED | TAIGroup::MOVING;
  g.attackerGroup = &g;
  // ResetTurnMarks carries nextPathPoint over into pathPoint, so the 4 has to turn up there. It
  // also drops the two turn flags and the attacker, while MOVING stays set.
  g.nextPathPoint = 4;
  g.pathChanged = true;
  g.ResetTurnMarks();
  EXPECT_EQ(g.flags, TAIGroup::MOVING);
  EXPECT_EQ(g.attackerGroup, nullptr);
  EXPECT_EQ(g.pathPoint, 4);
  EXPECT_FALSE(g.pathChanged);
}

}  // namespace
