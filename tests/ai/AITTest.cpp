// The tactical AI object: what it starts with, and what Reset and the destructor let go of.
#include <gtest/gtest.h>

#include "ai/AIT.h"
#include "scenario/UnitTemplate.h"
#include "objects/EntityWorldFixture.h"

namespace {

// Checks the tactical AI object over a hand-made entity world: the values it starts with, the
// shared attack order table, and the release of its groups. Groups and units refer to each other,
// a group through its unit list and a unit through the ai_groups slot of the AI's player. The
// release test therefore builds both directions and looks at the units afterwards. The template
// lists and the order table are global, so the test that changes them puts them back.
class TacticalAI : public EntityWorld {};

TEST_F(TacticalAI, StartsIdleWithTheNeutralIsleOnly) {
  AIT ai;
  EXPECT_EQ(ai.state, 0);
  EXPECT_FALSE(ai.running);
  EXPECT_FALSE(ai.IsRealTimeRunning());
  EXPECT_EQ(ai.player, 1);
  EXPECT_TRUE(ai.firstTurn);
  EXPECT_TRUE(ai.hqCarrierAtHome);
  for (int i = 0; i < 10; ++i) EXPECT_EQ(ai.isleKind[i], 0) << i;
  EXPECT_EQ(ai.isleKind[10], AIT::kIsleExists);
  EXPECT_EQ(ai.stateStack->Count(), 0);
  EXPECT_EQ(ai.ownGroups[3].Capacity(), 5);
  EXPECT_EQ(ai.clusters[10][7][7].cluster, nullptr);
  EXPECT_EQ(ai.clusters[10][7][7].clusterFlags, 0u);
  EXPECT_EQ(ai.maxUnitCount, 50);
  EXPECT_EQ(ai.maxAttackGroupSize, 15);
  // Every player record has one.
  for (int p = 0; p < thePlayerTable().count; ++p) EXPECT_NE(thePlayerTable().records[p].tactical_ai, nullptr);
}

TEST_F(TacticalAI, TheAttackOrderTableFollowsAReloadOfTheTemplates) {
  // A copy of the global lists, put back at the end because the rest of the test works on cleared
  // ones.
  TemplateLists saved = theTemplateLists();
  theTemplateLists().Clear();
  auto load = [&] {
    UnitTemplate* t = Template(5, TEMPLATE_UNIT);
    t->attack_strength[UNIT_HEAVY_GROUND] = 10;
    theTemplateLists().heads[0] = t;
    return t;
  };
  const UnitTemplate* first = load();
  AIT::BuildAttackOrderTable();
  EXPECT_EQ(theAttackOrderTable().rows[0][UNIT_HEAVY_GROUND], first);
  // The templates are loaded again (the old ones freed): the table takes the new ones.
  const UnitTemplate* second = load();
  // The table holds template pointers, so it has to be rebuilt after each load; otherwise the row
  // would still name the first template.
  AIT::BuildAttackOrderTable();
  EXPECT_EQ(theAttackOrderTable().rows[0][UNIT_HEAVY_GROUND], second);
  theTemplateLists() = saved;
  theAttackOrderTable() = AttackOrderTable();
}

TEST_F(TacticalAI, ResetAndDestructorFreeGroupsAndUnlinkTheirUnits) {
  UnitTemplate* t = Template(5, TEMPLATE_UNIT);
  // The entities are made outside the inner block so that they outlive the AI and their links can
  // still be read after its destructor.
  Entity* mine = Make(4, t);
  Entity* theirs = Make(1, t);
  Entity* building = Make(4, Template(62, TEMPLATE_BUILDING));
  {
    AIT ai;
    ai.SetPlayer(4);
    auto* own = new TAIGroup(4, &ai.ownGroups[4], &ai.enemyGroups[4]);
    own->AddUnit(mine);
    ai.ownGroups[4].Push(own);
    auto* enemy = new TAIGroup();
    enemy->AddUnit(theirs);
    theirs->props.ai_groups[4] = enemy;  // the AI's link to the enemy group
    ai.enemyGroups[4].Push(enemy);
    own->status = TAIGroup::INTER_ISLE;
    EXPECT_EQ(ai.FindInterIsleGroup(), own);
    ai.ownBuildings[4].AddBuilding(building, &ai.clusters[4][0][0]);
    // Declared after the AI and so destroyed before it; Reset has to drop the pointer while the
    // cluster still exists.
    GridCluster somewhere;
    ai.clusters[4][0][0].cluster = &somewhere;
    // These three are set to the opposite of their starting values, so the checks after Reset
    // can't pass by accident.
    ai.firstTurn = false;
    ai.isleHasOwnHq[4] = true;
    ai.hqCarrierAtHome = false;
    ai.Reset();
    EXPECT_EQ(ai.ownGroups[4].Count(), 0);
    EXPECT_EQ(ai.enemyGroups[4].Count(), 0);
    EXPECT_EQ(ai.ownBuildings[4].Count(), 0);
    EXPECT_EQ(ai.clusters[4][0][0].cluster, nullptr);
    EXPECT_TRUE(ai.firstTurn);
    EXPECT_FALSE(ai.isleHasOwnHq[4]);
    EXPECT_TRUE(ai.hqCarrierAtHome);
    EXPECT_EQ(mine->props.ai_groups[4], nullptr);
    EXPECT_EQ(theirs->props.ai_groups[4], nullptr);
    EXPECT_EQ(mine->props.ai_group_bits, 0);

    // A second group, filled after Reset, leaves the unlinking of this unit to the destructor at
    // the end of the block.
    auto* later = new TAIGroup(4, &ai.ownGroups[0], &ai.enemyGroups[0]);
    later->AddUnit(mine);
    ai.ownGroups[0].Push(later);
  }
  EXPECT_EQ(mine->props.ai_groups[4], nullptr);
}

}  // namespace
