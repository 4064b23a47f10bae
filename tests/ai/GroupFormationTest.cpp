// Group formation on a two-isle scene: the mission start's own groups by the status rules, enemy
// groups at their radius, transporters split into convoys; the turn start's regrouping of enemy
// units, new own units, and the deletion of a group that leaves nothing pointing at it.
#include <gtest/gtest.h>

#include "AiScene.h"
#include "objects/SightManager.h"
#include "services/LogCapture.h"

namespace {

constexpr int kIsle0 = 6400, kIsle1 = 7040;  // grid corners of the two isles' clusters

class GroupFormation : public AiScene {
 protected:
  void SetUp() override {
    AiScene::SetUp();
    Land(100, 100, 0);
    Land(110, 100, 1);
    grid->ensure_cluster(105, 100);  // sea between them
    Survey();
  }
  void FormAll() {
    for (int i = 0; i < AIT::kIsles; ++i) {
      ai->FormInitialOwnGroups(i);
      ai->FormInitialEnemyGroups(i);
    }
    ai->FormRemainingOwnGroups();
    ai->FormRemainingEnemyGroups();
    for (int i = 0; i < AIT::kIsles; ++i) ai->SplitOutTransporters(i);
  }
};

TEST_F(GroupFormation, MissionStartGroupsByTheStatusRules) {
  Entity* tankA = Unit(0, 5, kIsle0 + 10, kIsle0 + 10);
  Entity* ant1 = Unit(0, 2, kIsle0 + 12, kIsle0 + 12);
  Entity* ant2 = Unit(0, 2, kIsle0 + 13, kIsle0 + 12);
  Entity* tankB = Unit(0, 5, kIsle0 + 15, kIsle0 + 10);
  Entity* carrier = Unit(0, 1, kIsle0 + 11, kIsle0 + 11);
  carrier->props.cargo_capacity = 4;
  carrier->props.cargo_free = 3;
  Entity* rider = Unit(0, 5, kIsle0 + 11, kIsle0 + 11);
  PutInside(rider, carrier);
  auto* klaywor = UnitAt<UnitKlaywor>(0, UnitType(21), kIsle0 + 40, kIsle0 + 40);
  Entity* tankC = Unit(0, 5, kIsle0 + 42, kIsle0 + 40);
  Entity* magpie = Unit(0, 23, kIsle0 + 10, kIsle0 + 50);
  Entity* harbour = BuildingAt(0, 65, kIsle0 + 50, kIsle0 + 10);
  Entity* waiting = Unit(0, 5, kIsle0 + 50, kIsle0 + 10);
  PutInside(waiting, harbour);
  Entity* defender = Unit(0, 5, kIsle0 + 30, kIsle0 + 55);
  defender->props.ai_order = TAIGroup::DEFENCE;
  Entity* adrift = Unit(0, 5, 6730, kIsle0 + 10);  // over the sea, nearer isle 1's corner
  Entity* post = BuildingAt(0, 66, kIsle0 + 60, kIsle0 + 60);

  Entity* e1 = Unit(1, 5, kIsle1 + 10, kIsle0 + 10);
  Entity* e2 = Unit(1, 5, kIsle1 + 15, kIsle0 + 10);   // 40 units away: 1600
  Entity* e3 = Unit(1, 5, kIsle1 + 10, kIsle0 + 24);   // within 15625 of both
  Entity* e4 = Unit(1, 5, kIsle1 + 50, kIsle0 + 50);   // far
  Entity* enemyHq = BuildingAt(1, 62, kIsle1 + 30, kIsle0 + 30);
  FormAll();

  struct Expect {
    const char* what;
    Entity* unit;
    int status;
    int size;
  };
  // Which Ant joins the tanks depends on the list order; the other is a REPAIR group alone.
  Entity* loneAnt = OwnGroupOf(ant1) == OwnGroupOf(tankA) ? ant2 : ant1;
  Expect cases[] = {
      {"tank with one Ant", tankA, TAIGroup::FREE, 3},
      {"second Ant alone", loneAnt, TAIGroup::REPAIR, 1},
      {"Klaywor gathers nobody", klaywor, TAIGroup::BUILDING, 1},
      {"tank beside the Klaywor", tankC, TAIGroup::FREE, 1},
      {"Magpie alone", magpie, TAIGroup::COLLECT, 1},
      {"in a building", waiting, TAIGroup::GROWING, 1},
      {"preset kept", defender, TAIGroup::DEFENCE, 1},
      {"transporter split out", carrier, TAIGroup::CONVOY, 1},
      {"isle-independent", adrift, TAIGroup::FREE, 1},
  };
  for (const Expect& c : cases) {
    TAIGroup* g = OwnGroupOf(c.unit);
    ASSERT_NE(g, nullptr) << c.what;
    EXPECT_EQ(g->status, c.status) << c.what;
    EXPECT_EQ(g->units->Count(), c.size) << c.what;
    EXPECT_EQ(c.unit->props.ai_groups[0], g) << c.what;
  }
  EXPECT_EQ(OwnGroupOf(tankA), OwnGroupOf(tankB));
  EXPECT_NE(OwnGroupOf(ant1), OwnGroupOf(ant2));
  EXPECT_TRUE(OwnGroupOf(carrier)->hasCargo);
  EXPECT_TRUE(ai->ownGroups[1].Contains(OwnGroupOf(adrift)));
  EXPECT_EQ(OwnGroupOf(rider), nullptr);  // inside a unit: its carrier speaks for it
  for (Entity* e : {tankA, ant1, ant2, tankB, carrier, static_cast<Entity*>(klaywor), tankC, magpie, waiting,
                    defender, adrift})
    EXPECT_EQ(GroupsHolding(ai, e), 1) << e->TypeId();
  EXPECT_TRUE(ai->ownBuildings[0].Contains(post->props.id));
  EXPECT_TRUE(ai->ownBuildings[0].Contains(harbour->props.id));

  // Enemy groups within 15625, status 53, linked for player 0.
  TAIGroup* g1 = EnemyGroupOf(e1);
  ASSERT_NE(g1, nullptr);
  EXPECT_EQ(g1, EnemyGroupOf(e2));
  EXPECT_EQ(g1, EnemyGroupOf(e3));
  EXPECT_NE(g1, EnemyGroupOf(e4));
  EXPECT_EQ(g1->status, TAIGroup::ENEMY_NO_OPPONENT);
  EXPECT_EQ(e1->props.ai_groups[0], g1);
  EXPECT_EQ(e1->props.ai_groups[1], nullptr);
  EXPECT_TRUE(ai->enemyGroups[1].Contains(g1));
  EXPECT_TRUE(ai->enemyBuildings[1].Contains(enemyHq->props.id));
  EXPECT_NE(g1->serial, EnemyGroupOf(e4)->serial);
}

TEST_F(GroupFormation, EnemyUnitsRegroupAtTurnStart) {
  LogCapture log;
  // The owner's list runs from the newest: first1, first2, between.
  Entity* between = Unit(1, 5, kIsle1 + 25, kIsle0 + 10);  // 120 units from both
  Entity* first2 = Unit(1, 5, kIsle1 + 40, kIsle0 + 10);   // 240 units from the first
  Entity* first1 = Unit(1, 5, kIsle1 + 10, kIsle0 + 10);
  ai->FormInitialEnemyGroups(1);
  TAIGroup* g1 = EnemyGroupOf(first1);
  TAIGroup* g2 = EnemyGroupOf(first2);
  ASSERT_NE(g1, g2);
  EXPECT_EQ(EnemyGroupOf(between), g1);
  Entity* far = Unit(1, 5, kIsle1 + 60, kIsle0 + 60);
  ai->ReorganizeEnemyGroups();
  EXPECT_EQ(EnemyGroupOf(between), g2);  // the later group in isle and list order
  EXPECT_EQ(between->props.ai_groups[0], g2);
  TAIGroup* alone = EnemyGroupOf(far);
  ASSERT_NE(alone, nullptr);
  EXPECT_EQ(alone->units->Count(), 1);
  EXPECT_EQ(alone->status, TAIGroup::ENEMY_NO_OPPONENT);
  EXPECT_EQ(log.Count("\n +++ ReorganizeEnemyGroups +++"), 1);
  EXPECT_EQ(log.Count("unit is changing group"), 1);
  EXPECT_EQ(log.Count("\n\t\tCREATING NEW GROUP : "), 1);
  EXPECT_EQ(log.Count(" isle = 1"), 1);

  // Without records no group has a home cell: the groups go, and nothing points at them.
  TAIGroup* own = ai->NewGroup(0);
  own->AddUnit(Unit(0, 5, kIsle0 + 10, kIsle0 + 10));
  ai->ownGroups[0].Push(own);
  own->enemyGroup = g2;
  own->targetGroup = g1;
  own->secondTargetGroup = alone;
  ai->opponentGroup = g2;
  for (auto& isle : ai->clusters)
    for (auto& column : isle)
      for (TAIIsleCluster& r : column) r.cluster = nullptr;
  for (int pass = 0; pass < 4; ++pass) ai->ReorganizeEnemyGroups();
  for (const TAIGroupList& l : ai->enemyGroups) EXPECT_EQ(l.Count(), 0);
  EXPECT_EQ(own->enemyGroup, nullptr);
  EXPECT_EQ(own->targetGroup, nullptr);
  EXPECT_EQ(own->secondTargetGroup, nullptr);
  EXPECT_EQ(ai->opponentGroup, nullptr);
  for (Entity* e : {first1, first2, between, far}) {
    EXPECT_EQ(e->props.ai_groups[0], nullptr);
    EXPECT_EQ(e->props.ai_group_bits & 1, 0);  // let go at once
  }
  EXPECT_GE(log.Count(" no cluster - DELETE "), 1);
}

TEST_F(GroupFormation, NewOwnUnitsAtTurnStart) {
  // Spawned (preset 4): land units become one INTER_ISLE group, a water transporter a CONVOY; on
  // another isle than the home one, where no convoy loads, the land units are a FREE group.
  Entity* s1 = Unit(0, 5, kIsle0 + 10, kIsle0 + 10);
  Entity* s2 = Unit(0, 5, kIsle0 + 12, kIsle0 + 10);
  Entity* boat = Unit(0, 9, kIsle0 + 14, kIsle0 + 10, UNIT_WATER, 5);
  boat->props.cargo_capacity = 6;
  boat->props.cargo_free = 6;
  Entity* away = Unit(0, 5, kIsle1 + 10, kIsle1 + 10);
  for (Entity* e : {s1, s2, boat, away}) e->props.ai_order = 4;
  // Preset 0: joins the GROWING group near it; a transporter also starts a CONVOY group.
  TAIGroup* growing = ai->NewGroup(0);
  Entity* seed = Unit(0, 5, kIsle0 + 40, kIsle0 + 40);
  growing->AddUnit(seed);
  growing->status = TAIGroup::GROWING;
  growing->homeCell = &ai->clusters[0][0][0];
  ai->ownGroups[0].Push(growing);
  Entity* fresh = Unit(0, 5, kIsle0 + 42, kIsle0 + 40);
  Entity* truck = Unit(0, 1, kIsle0 + 41, kIsle0 + 41);
  Entity* lone = Unit(0, 5, kIsle0 + 60, kIsle0 + 60);
  ai->GroupNewUnits();

  EXPECT_EQ(OwnGroupOf(s1), OwnGroupOf(s2));
  EXPECT_EQ(OwnGroupOf(s1)->status, TAIGroup::INTER_ISLE);
  EXPECT_EQ(OwnGroupOf(away)->status, TAIGroup::FREE);
  EXPECT_TRUE(ai->ownGroups[1].Contains(OwnGroupOf(away)));
  EXPECT_EQ(OwnGroupOf(boat)->status, TAIGroup::CONVOY);
  EXPECT_FALSE(OwnGroupOf(boat)->hasCargo);
  EXPECT_TRUE(growing->units->Contains(fresh));
  EXPECT_TRUE(growing->units->Contains(truck));
  EXPECT_EQ(GroupsHolding(ai, truck), 2);  // the GROWING group and its own CONVOY group
  EXPECT_EQ(truck->props.ai_groups[0]->status, TAIGroup::CONVOY);
  EXPECT_EQ(OwnGroupOf(lone)->status, TAIGroup::GROWING);
  EXPECT_EQ(OwnGroupOf(lone)->units->Count(), 1);

  // With 8 CONVOY groups a new transporter starts none and grows a group of its own.
  for (int i = 0; i < 7; ++i) {
    TAIGroup* c = ai->NewGroup(1);
    c->status = TAIGroup::CONVOY;
    ai->ownGroups[1].Push(c);
  }
  Entity* late = Unit(0, 1, kIsle0 + 20, kIsle0 + 60);
  ai->GroupNewUnits();
  ASSERT_EQ(GroupsHolding(ai, late), 1);
  EXPECT_EQ(OwnGroupOf(late)->status, TAIGroup::GROWING);
}

TEST_F(GroupFormation, AReleasedUnitJoinsEveryAcceptingGroupNearIt) {
  TAIGroup* a = ai->NewGroup(0);
  a->AddUnit(Unit(0, 5, kIsle0 + 10, kIsle0 + 10));
  TAIGroup* b = ai->NewGroup(0);
  b->AddUnit(Unit(0, 5, kIsle0 + 14, kIsle0 + 10));
  ai->ownGroups[0].Push(a);
  ai->ownGroups[0].Push(b);
  Entity* dropped = Unit(0, 5, kIsle0 + 12, kIsle0 + 10);
  ai->AssignUnitToGroup(dropped);
  EXPECT_TRUE(a->units->Contains(dropped));
  EXPECT_TRUE(b->units->Contains(dropped));
  EXPECT_EQ(dropped->props.ai_groups[0], b);  // the link names the last
  ai->AssignUnitToGroup(dropped);             // already held: nothing
  EXPECT_EQ(a->units->Count(), 2);
  Entity* away = Unit(0, 5, kIsle0 + 50, kIsle0 + 50);
  ai->AssignUnitToGroup(away);
  ASSERT_NE(OwnGroupOf(away), nullptr);
  EXPECT_EQ(OwnGroupOf(away)->status, TAIGroup::FREE);
  EXPECT_EQ(OwnGroupOf(away)->homeCell, &ai->clusters[0][0][0]);
}

TEST_F(GroupFormation, EnemyVisibilityKeepsABufferOfTwoTurns) {
  Entity* e = Unit(1, 5, kIsle1 + 10, kIsle0 + 10);
  ai->FormInitialEnemyGroups(1);
  TAIGroup* g = EnemyGroupOf(e);
  ASSERT_NE(g, nullptr);
  auto buffer = [g] { return (g->flags & TAIGroup::kVisibleBufferMask) >> TAIGroup::kVisibleBufferShift; };
  const uint32_t side = SightManager::SideMask(0) ? SightManager::SideMask(0) : 1u;
  struct Step {
    uint32_t seen, radar, deep;
    bool visible;
    uint32_t buffer;
  } steps[] = {{side, 0, 0, true, 0}, {0, 0, 0, false, 2}, {0, 0, 0, false, 1},
               {0, side, side, false, 0}, {0, side, 0, true, 0}, {0, 0, 0, false, 2}};
  for (const Step& s : steps) {
    e->props.seen_mask = s.seen;
    e->props.radar_mask = s.radar;
    e->props.deep_radar_mask = s.deep;
    ai->UpdateEnemyVisibility(1);
    EXPECT_EQ((g->flags & TAIGroup::VISIBLE) != 0, s.visible);
    EXPECT_EQ(buffer(), s.buffer);
  }
}

TEST_F(GroupFormation, IsleOfAnEntityFallsBackToTheNearestRecord) {
  EXPECT_EQ(ai->GetEntityIsle(nullptr), 99);
  EXPECT_EQ(ai->GetEntityIsle(Unit(0, 5, kIsle1 + 3, kIsle0 + 3)), 1);
  EXPECT_EQ(ai->GetEntityIsle(Unit(0, 5, 6600, kIsle0)), 0);  // sea, nearer isle 0
  EXPECT_EQ(ai->GetEntityIsle(Unit(0, 5, 6900, kIsle0)), 1);
  Entity* tank = Unit(0, 5, 0, 0);
  Entity* boat = Unit(0, 9, 0, 0, UNIT_WATER, 5);
  Entity* plane = Unit(0, 5, 0, 0, UNIT_AIR, 0);
  Entity* tower = Unit(0, 5, 0, 0, UNIT_STATIC, 3);
  EXPECT_TRUE(AIT::CanGroupTogether(tank, plane));
  EXPECT_FALSE(AIT::CanGroupTogether(tank, boat));
  EXPECT_FALSE(AIT::CanGroupTogether(boat, tank));
  EXPECT_FALSE(AIT::CanGroupTogether(tank, tower));
  EXPECT_FALSE(AIT::CanGroupTogether(tank, Unit(0, 21, 0, 0)));
}

}  // namespace
