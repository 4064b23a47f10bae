// The technology tree over tiny template sets: template chains, the forms of requirement names,
// producers, upgrades and what a ring of requirements does.
#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

#include "buildings/BAcademy.h"
#include "buildings/ItemsNet.h"
#include "core/PlayerTable.h"
#include "objects/Entity.h"
#include "scenario/UnitTemplate.h"
#include "services/LogCapture.h"
#include "support/TechTree.h"
#include "support/TestSupport.h"

namespace {

using testsupport::Seconds;
constexpr auto Cond = testsupport::Condition;

class ItemsNetTest : public ::testing::Test {
 protected:
  UnitTemplate* Make(const char* name, int kind) {
    UnitTemplate& t = store.emplace_back();
    t.name = name;
    t.kind = kind;
    return &t;
  }
  // A unit with research, creation and upgrade 1, found by "<name>" and "<name>_upg1".
  UnitTemplate* Unit(const char* name) {
    UnitTemplate* t = Make(name, TEMPLATE_UNIT);
    t->research_unit = Seconds(10);
    t->create_unit = Seconds(10);
    t->research_upg1 = Seconds(10);
    t->research_unit_set = {name};
    t->research_weap1_set = {std::string(name) + "_upg1"};
    return t;
  }
  // A building made without research, found by "<name>_created".
  UnitTemplate* Building(const char* name) {
    UnitTemplate* t = Make(name, TEMPLATE_BUILDING);
    t->create_unit = Seconds(10);
    t->create_unit_set = {std::string(name) + "_created"};
    return t;
  }
  std::vector<int> Kinds() const {
    std::vector<int> kinds;
    for (int i = 0; i < net.NodeCount(); ++i) kinds.push_back(net.GetNode(i).kind);
    return kinds;
  }

  testsupport::TempProgramDir dir;
  LogCapture log;
  std::deque<UnitTemplate> store;
  ItemsNet net;
};

TEST_F(ItemsNetTest, TemplateChains) {
  // Research, creation, upgrade 1: the upgrade follows the research, not the unit.
  UnitTemplate* tank = Unit("tank");
  // An upgrade 2 without an upgrade 1 makes no upgrade node at all.
  UnitTemplate* gap = Make("gap", TEMPLATE_UNIT);
  gap->research_unit = Seconds(5);
  gap->research_upg2 = Seconds(5);
  // A technology has no creation node.
  UnitTemplate* tech = Make("tech", TEMPLATE_TECHNOLOGY);
  tech->research_unit = Seconds(5);
  tech->create_unit = Seconds(5);
  testsupport::BuildTreeOver(net, {tank, gap, tech});
  EXPECT_EQ(Kinds(), (std::vector<int>{4, 3, 5, 4, 4}));
  EXPECT_EQ(net.GetNode(1).chain_prev, 0);
  EXPECT_EQ(net.GetNode(2).chain_prev, 0);
  EXPECT_EQ(net.GetNode(2).chain_root, 0);

  EXPECT_TRUE(net.IsAvailable(tank, 4));
  EXPECT_FALSE(net.IsAvailable(tank, 3));
  EXPECT_FALSE(net.IsAvailable(tank, 5));
  net.SetDone(tank, 4, true);
  EXPECT_FALSE(net.IsAvailable(tank, 4));  // a done research is not offered again
  EXPECT_TRUE(net.IsAvailable(tank, 3));
  EXPECT_TRUE(net.IsAvailable(tank, 5));  // without any tank built
  EXPECT_EQ(net.GetMaxAvailableUpgradeKind(tank), 5);
  net.SetDone(tank, 3, true);
  EXPECT_TRUE(net.IsAvailable(tank, 3));  // more units can be built
}

// A depot whose creation condition is one name form; what makes it available, step by step.
TEST_F(ItemsNetTest, RequirementNameForms) {
  struct Step {
    int kind;  // done on the tank
    bool available;
  };
  struct Case {
    const char* name;
    const char* condition;
    bool created;  // the item waits for a unit built after the upgrade
    std::vector<Step> steps;
  } cases[] = {
      {"created upgrade", "tank_upg1_created", true, {{4, false}, {5, false}, {3, true}}},
      {"unit built before the upgrade", "tank_upg1_created", true, {{4, false}, {3, false}, {5, false}}},
      {"researched upgrade", "tank_upg1_researched", false, {{4, false}, {5, true}}},
      {"plain research", "tank", false, {{4, true}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    store.clear();
    UnitTemplate* tank = Unit("tank");
    UnitTemplate* depot = Building("depot");
    depot->create_cond = {Cond(ConditionItem::kName, {c.condition})};
    testsupport::BuildTreeOver(net, {depot, tank});
    const ItemsNet::Node& node = net.GetNode(net.FindNode(depot, 2));
    ASSERT_EQ(node.groups.size(), 1u);
    ASSERT_EQ(node.groups[0].items.size(), 1u);
    EXPECT_EQ(node.groups[0].items[0].created, c.created ? 1 : 0);
    EXPECT_FALSE(net.IsAvailable(depot, 2));
    for (const Step& s : c.steps) {
      net.SetDone(tank, s.kind, true);
      EXPECT_EQ(net.IsAvailable(depot, 2), s.available) << "after kind " << s.kind;
    }
  }
}

TEST_F(ItemsNetTest, GroupsOrNotAndProducers) {
  UnitTemplate* hq = Building("hq");
  // A building's upgrade named in the created form never waits for a created mark.
  hq->research_unit = Seconds(5);
  hq->research_upg1 = Seconds(5);
  hq->research_weap1_set = {"hq_upg1"};
  UnitTemplate* mine = Building("mine");
  UnitTemplate* plant = Building("plant");
  plant->create_cond = {Cond(ConditionItem::kOr, {"hq_created", "mine_created"})};
  UnitTemplate* tower = Building("tower");
  tower->create_cond = {Cond(ConditionItem::kNot, {"mine_created"})};
  UnitTemplate* lab = Building("lab");
  lab->create_cond = {Cond(ConditionItem::kName, {"hq_upg1_created"})};
  UnitTemplate* factory = Building("factory");
  UnitTemplate* buggy = Make("buggy", TEMPLATE_UNIT);
  buggy->create_unit = Seconds(5);
  factory->children = {buggy};
  testsupport::BuildTreeOver(net, {hq, mine, plant, tower, lab, factory, buggy});

  const ItemsNet::Node& orNode = net.GetNode(net.FindNode(plant, 2));
  ASSERT_EQ(orNode.groups.size(), 1u);
  EXPECT_EQ(orNode.groups[0].items.size(), 2u);
  EXPECT_EQ(net.GetNode(net.FindNode(lab, 2)).groups[0].items[0].created, 0);

  EXPECT_FALSE(net.IsAvailable(plant, 2));
  EXPECT_TRUE(net.IsAvailable(tower, 2));
  EXPECT_FALSE(net.IsAvailable(buggy, 3));
  net.SetDone(mine, 2, true);
  EXPECT_TRUE(net.IsAvailable(plant, 2));
  EXPECT_FALSE(net.IsAvailable(tower, 2));  // only while no mine stands
  net.SetDone(factory, 2, true);
  EXPECT_TRUE(net.IsAvailable(buggy, 3));
  EXPECT_EQ(net.GetNode(net.FindNode(buggy, 3)).producer, net.FindNode(factory, 2));
  net.SetDone(hq, 4, true);
  net.SetDone(hq, 5, true);
  EXPECT_TRUE(net.IsAvailable(lab, 2));
}

TEST_F(ItemsNetTest, UpgradeLevels) {
  UnitTemplate* tank = Unit("tank");
  tank->research_upg2 = Seconds(10);
  tank->research_upg3 = Seconds(10);
  testsupport::BuildTreeOver(net, {tank});
  const struct {
    int doneKind, maxAvailable, level, maxDone;
  } steps[] = {{-1, 4, 0, -1}, {4, 5, 0, 4}, {5, 6, 1, 5}, {6, 7, 2, 6}, {7, -1, 3, 7}};
  for (const auto& s : steps) {
    SCOPED_TRACE(s.doneKind);
    if (s.doneKind >= 0) net.SetDone(tank, s.doneKind, true);
    EXPECT_EQ(net.GetMaxAvailableUpgradeKind(tank), s.maxAvailable);
    EXPECT_EQ(net.GetUpgradeLevel(tank), s.level);
    EXPECT_EQ(net.GetMaxDoneKind(tank), s.maxDone);
  }
  // The next layer holds what is one step away.
  EXPECT_EQ(net.GetMaxUpgradeKind(tank), -1);
}

TEST_F(ItemsNetTest, NextLayerAndDescent) {
  UnitTemplate* hq = Building("hq");
  UnitTemplate* lab = Building("lab");
  lab->create_cond = {Cond(ConditionItem::kName, {"hq_created"})};
  UnitTemplate* tank = Unit("tank");
  tank->research_unitcond = {Cond(ConditionItem::kName, {"lab_created"})};
  testsupport::BuildTreeOver(net, {hq, lab, tank});
  EXPECT_TRUE(net.GetNode(net.FindNode(lab, 2)).in_next_layer);
  EXPECT_FALSE(net.GetNode(net.FindNode(tank, 4)).in_next_layer);  // two steps away
  EXPECT_EQ(net.FindFirstMissingRequirement(net.FindNode(tank, 5)), net.FindNode(hq, 2));
  net.SetDone(hq, 2, true);
  EXPECT_EQ(net.GetMaxUpgradeKind(tank), 4);
  EXPECT_EQ(net.FindFirstMissingRequirement(net.FindNode(tank, 5)), net.FindNode(lab, 2));
  for (int bad : {-1, net.NodeCount()}) EXPECT_EQ(net.FindFirstMissingRequirement(bad), -1);
}

// Requirements from template data may go round: the descent, the grant and the restore end, and
// the ring is logged once.
TEST_F(ItemsNetTest, RingOfRequirementsEnds) {
  UnitTemplate* a = Unit("alpha");
  UnitTemplate* b = Unit("beta");
  a->research_unitcond = {Cond(ConditionItem::kName, {"beta"})};
  b->research_unitcond = {Cond(ConditionItem::kName, {"alpha"})};
  testsupport::BuildTreeOver(net, {a, b});
  EXPECT_EQ(net.FindFirstMissingRequirement(net.FindNode(a, 4)), -1);
  net.RemoveTechnology("alpha");
  net.RestoreTechnology("alpha");
  net.GrantTechnology("alpha");
  EXPECT_TRUE(net.IsDone(a, 4));
  EXPECT_EQ(log.Count("lead back to it"), 1);
}

TEST_F(ItemsNetTest, MarkOwnedObjectsAndQueueResearch) {
  PlayerTable& players = thePlayerTable();
  players.Create();
  for (int i = 0; i < PlayerTable::kPlayers; ++i) players.get(i)->Reset();
  UnitTemplate* academyT = Building("academy");
  academyT->type_id = 63;
  UnitTemplate* radar = Make("radar", TEMPLATE_TECHNOLOGY);
  radar->research_unit = Seconds(5);
  radar->research_unit_set = {"radar"};
  UnitTemplate* tank = Unit("tank");
  tank->research_unitcond = {Cond(ConditionItem::kName, {"radar"})};
  BAcademy academy;
  academy.tmpl = academyT;
  academy.props.owner = 0;
  players.get(0)->first_entity = &academy;
  testsupport::BuildTreeOver(net, {academyT, radar, tank});
  net.MarkOwnedObjects(0);
  EXPECT_TRUE(net.IsDone(academyT, 2));
  net.QueueMissingResearch(tank, &academy);
  net.QueueMissingResearch(tank, &academy);  // already queued: not twice
  ASSERT_EQ(academy.props.creations.size(), 1u);
  EXPECT_EQ(academy.props.creations[0].tmpl, radar);
  EXPECT_EQ(academy.props.creations[0].count, 1);
  players.get(0)->first_entity = nullptr;
}

}  // namespace
