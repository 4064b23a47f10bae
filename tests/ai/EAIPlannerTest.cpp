// The build-order planner over the twelve building types' templates in a real technology tree:
// the phases and their blocks, the finished-object branch, the list choice and its efforts,
// producers that vanish, failed placements and the delivery target of a unit.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <vector>

#include "ClassMap.h"
#include "ai/EAIController.h"
#include "ai/EAIPlanner.h"
#include "buildings/BAcademy.h"
#include "buildings/BHQEconomyMode.h"
#include "buildings/BuildingBase.h"
#include "core/PlayerTable.h"
#include "objects/EntityWorldFixture.h"
#include "support/TechTree.h"
#include "terrain/GridTypes.h"

namespace {

using C = EAIController;

// A building whose room for a unit the test decides.
class Carrier : public BuildingBase {
 public:
  bool HasCargoSpaceFor(const UnitTemplate*) override { return room; }
  bool room = false;
};

class EAIPlannerTest : public EntityWorld {
 protected:
  void SetUp() override {
    EntityWorld::SetUp();
    rec = thePlayerTable().get(0);
    eai = rec->economy;
    eai->player = rec;
    for (int type : {48, 49, 50, 51, 52, 53, 54, 55, 56, 57, 58, 59, 60, 61, 62, 63, 64, 65, 66}) {
      UnitTemplate* t = Template(type, TEMPLATE_BUILDING);
      t->create_unit = testsupport::Seconds(10);
      t->create_unit_set = {t->name + "_made"};
      T[type] = t;
    }
    tank = Template(120, TEMPLATE_UNIT);
    tank->research_unit = testsupport::Seconds(20);
    tank->create_unit = testsupport::Seconds(10);
    tank->research_unit_set = {"tank_research"};
    jeep = Template(121, TEMPLATE_UNIT);
    jeep->create_unit = testsupport::Seconds(10);
    jeep->create_unit_set = {"jeep_made"};
    // Never to be made while an economy headquarters stands.
    blocked = Template(122, TEMPLATE_UNIT);
    blocked->create_unit = testsupport::Seconds(10);
    blocked->create_cond = {testsupport::Condition(ConditionItem::kNot, {"t62_made"})};
    T[50]->children = {jeep, blocked};
    T[51]->children = {tank};
    testsupport::BuildTreeOver(eai->itemsNet, {T[48], T[49], T[50], T[51], T[52], T[53], T[54], T[55], T[56], T[57],
                                               T[58], T[59], T[60], T[61], T[62], T[63], T[64], T[65], T[66], tank,
                                               jeep, blocked});
    eai->planner = std::make_unique<EAIPlanner>(eai);
    planner = eai->planner.get();
    planner->FindKeyItems();
    planner->MakeBuildBlocks();
    theGameServer().recordCreations = &created;
  }
  void TearDown() override {
    theGameServer().recordCreations = nullptr;
    eai->Release();
    EntityWorld::TearDown();
  }
  template <typename B = BuildingBase>
  B* Building(int type, int state = Working) {
    auto* b = Make<B>(0, T[type]);
    b->props.owner = 0;
    b->state = state;
    return b;
  }
  int Item(int type) const { return planner->KeyItemOfType(type); }
  int ItemOf(const UnitTemplate* t, int kind) const { return eai->itemsNet.FindNode(t, kind); }
  std::vector<int> Items(const WorkEntry* list) const {
    std::vector<int> out;
    for (; list; list = list->next) out.push_back(list->item);
    return out;
  }

  PlayerRecord* rec = nullptr;
  EAIController* eai = nullptr;
  EAIPlanner* planner = nullptr;
  std::map<int, UnitTemplate*> T;
  UnitTemplate* tank = nullptr;
  UnitTemplate* jeep = nullptr;
  UnitTemplate* blocked = nullptr;
  std::vector<EntityCreateParams> created;
  LogCapture log;
};

TEST_F(EAIPlannerTest, KeyItemsAndBlocks) {
  for (int k = 0; k < EAIPlanner::kBuildingKeys; ++k)
    EXPECT_EQ(planner->keyItems[k], ItemOf(T[EAIPlanner::kKeyTypes[k]], ItemsNet::kBuilding)) << k;
  // No type has upgrades here.
  EXPECT_EQ(planner->KeyItemOfType(55, 1), -1);
  EXPECT_EQ(Items(planner->blocks[0].entries), (std::vector<int>{Item(57), Item(61), Item(48), Item(55), Item(49)}));
  EXPECT_EQ(Items(planner->blocks[11].entries), (std::vector<int>{Item(60), Item(58), Item(59)}));
  EXPECT_EQ(planner->blocks[4].entries->count, 7);
}

TEST_F(EAIPlannerTest, PhaseOneWithAPowerPlantStandingCopiesTheOtherFourEntries) {
  Building(57);
  planner->AdvancePhase();
  EXPECT_EQ(planner->phase, 1);
  EXPECT_EQ(Items(planner->workList), (std::vector<int>{Item(61), Item(48), Item(55), Item(49)}));
  EXPECT_TRUE(planner->blocks[0].entries->done);
  EXPECT_FALSE(planner->blocks[0].done);
  EXPECT_EQ(planner->targets[0], 1.0f);
}

TEST_F(EAIPlannerTest, AFinishedBuildingCountsDownItsEntry) {
  Building(55);
  planner->AddBuilding(Building(62));
  ASSERT_NE(planner->hqSlots, nullptr);
  planner->phase = 2;
  EXPECT_FALSE(planner->ApplyToDoBlc(planner->blocks[1]));
  WorkEntry* steel = planner->workList;
  ASSERT_NE(steel, nullptr);
  EXPECT_EQ(steel->item, Item(55));
  EXPECT_EQ(steel->count, 2);  // two more, beside the one standing
  for (int left : {1, 0}) {
    ProducerSlot* slot = planner->hqSlots;
    slot->item = Item(55), slot->entry = steel;
    steel->inProgress = 1;
    planner->Step(T[55], nullptr);
    EXPECT_EQ(steel->count, left);
    EXPECT_FALSE(steel->inProgress);
    EXPECT_EQ(slot->item, -1);
  }
  // Something nobody works for leaves everything as it was.
  planner->Step(T[57], nullptr);
  EXPECT_EQ(planner->workList, steel);
}

TEST_F(EAIPlannerTest, TheListWalkSkipsWorkInProgressAndOrdersAUnitForTheLastCarrierWithRoom) {
  planner->AddBuilding(Building<Carrier>(62));  // finished, without room
  auto* academy = Building<BAcademy>(63);
  auto* factory = Building(50);
  eai->itemsNet.MarkOwnedObjects(0);
  planner->AddBuilding(academy);
  planner->AddBuilding(factory);
  // The academy researches the tank: a tank request waits for it.
  const int research = ItemOf(tank, ItemsNet::kResearch);
  ASSERT_GE(research, 0);
  ASSERT_EQ(eai->itemsNet.FindFirstMissingRequirement(ItemOf(tank, ItemsNet::kUnit)), research);
  ProducerSlot* academySlot = planner->producers;
  academySlot->item = research;
  academy->props.AddCreation(tank, 1);
  // Delivery: a finished HQ with room on the tubes, a finished harbour with room off them (the
  // factory could never deliver there), an unfinished airport with room.
  Building<Carrier>(65)->room = true;
  auto* hq = Building<Carrier>(62);
  hq->room = true;
  hq->props.tube_connected = 1;
  Building<Carrier>(64, UnderConstruction)->room = true;

  EAIPlanner::Append(&planner->workList, -1, 0);  // keeps the phase where it is
  planner->phase = 1;
  planner->targets[0] = 0.0f, planner->targets[1] = 0.0f, planner->targets[2] = 1.0f;
  EAIPlanner::Append(&planner->unitRequests, ItemOf(tank, ItemsNet::kUnit), 1);
  WorkEntry* jeepEntry = EAIPlanner::Append(&planner->unitRequests, ItemOf(jeep, ItemsNet::kUnit), 1);
  planner->Step(nullptr, nullptr);
  // 0.2 for the skipped tank, 0.1 for the jeep; then no creator and no idle producer end the step.
  EXPECT_FLOAT_EQ(planner->effort[2], 0.3f);
  ASSERT_EQ(factory->props.creations.size(), 1u);
  EXPECT_EQ(factory->props.creations[0].tmpl, jeep);
  EXPECT_TRUE(jeepEntry->inProgress);
  EXPECT_EQ(factory->props.creation_target, static_cast<int>(hq->props.id));
  EXPECT_EQ(factory->props.creation_targets.size(), 3u);
  EXPECT_TRUE(planner->IsInProgress(ItemOf(jeep, ItemsNet::kUnit)));

  // Every producer busy and no creator: the step ends at once, the efforts untouched.
  planner->effort[0] = 7.0f;
  planner->Step(nullptr, nullptr);
  EXPECT_EQ(planner->effort[0], 7.0f);
}

TEST_F(EAIPlannerTest, NoWantedShareGivesNoOrder) {
  planner->AddBuilding(Building(62));
  auto* factory = Building(50);
  eai->itemsNet.MarkOwnedObjects(0);
  planner->AddBuilding(factory);
  EAIPlanner::Append(&planner->workList, -1, 0);
  planner->phase = 1;
  planner->targets[0] = planner->targets[1] = planner->targets[2] = 0.01f;
  EAIPlanner::Append(&planner->unitRequests, ItemOf(jeep, ItemsNet::kUnit), 1);
  planner->Step(nullptr, nullptr);
  EXPECT_TRUE(factory->props.creations.empty());
  // A share above it orders the jeep.
  planner->targets[2] = 0.02f;
  planner->Step(nullptr, nullptr);
  EXPECT_EQ(factory->props.creations.size(), 1u);
}

TEST_F(EAIPlannerTest, PhaseTwoGoesOnIntoPhaseThreeInOneCall) {
  planner->phase = 2;
  planner->blocks[1].done = planner->blocks[2].done = 1;
  planner->AdvancePhase();
  EXPECT_EQ(planner->phase, 3);
  // Block 6 first: one light weapon factory.
  EXPECT_EQ(Items(planner->workList), (std::vector<int>{Item(50)}));
  EXPECT_EQ(planner->targets[2], 0.33333331f);
}

TEST_F(EAIPlannerTest, WithEveryBlockDoneThePhasesReturnAndTheStepEnds) {
  planner->AddBuilding(Building(62));
  planner->phase = 3;
  for (BuildBlock& b : planner->blocks) b.done = 1;
  planner->AdvancePhase();
  EXPECT_EQ(planner->workList, nullptr);
  // The timed step finds list 1 empty and nothing else to do.
  planner->Step(nullptr, nullptr);
  EXPECT_EQ(planner->workList, nullptr);
  EXPECT_TRUE(created.empty());
  // A tree without the blocks' types: every entry names no item, and a restart passes through
  // all phases without ordering.
  eai->itemsNet = ItemsNet();
  planner->FindKeyItems();
  planner->MakeBuildBlocks();
  planner->Restart();
  EXPECT_EQ(planner->phase, 3);
  EXPECT_EQ(planner->workList, nullptr);
}

TEST_F(EAIPlannerTest, AFactoryDeletedBehindThePlannersBackIsNotUsed) {
  planner->AddBuilding(Building(62));
  BuildingBase* factory = Building(50);
  planner->AddBuilding(factory);
  ASSERT_NE(planner->producers, nullptr);
  // Gone without RemoveBuilding (as at a mission unload).
  factory->props.is_dead = 1.0f;
  EXPECT_EQ(planner->FindProducer(ItemOf(jeep, ItemsNet::kUnit)), nullptr);
  EXPECT_EQ(planner->producers, nullptr);
}

TEST_F(EAIPlannerTest, AFailedPlacementWaitsAtTheHeadUntilABuildingOfTheTypeIsLost) {
  Building(62);
  eai->CountBuilding(Building(62));
  uint8_t placed = 1;
  // No grid: no site anywhere.
  EXPECT_FALSE(planner->CreateBuilding(Item(48), true, 1, &placed));
  EXPECT_EQ(placed, 0);
  ASSERT_NE(planner->failedPlacements, nullptr);
  EXPECT_EQ(planner->failedPlacements->tmpl, T[48]);
  EXPECT_FALSE(planner->CreateBuilding(Item(49), true, 1, &placed));
  EXPECT_EQ(planner->failedPlacements->tmpl, T[49]);
  // On the list: true, and nothing placed.
  EXPECT_TRUE(planner->CreateBuilding(Item(48), true, 1, &placed));
  EXPECT_EQ(placed, 0);
  EXPECT_TRUE(created.empty());
  EXPECT_NE(log.Text().find(" create building : t48      bonus : "), std::string::npos);
  // The block's entries of a failed type are passed over.
  planner->ApplyToDoBlc(planner->blocks[0]);
  EXPECT_EQ(Items(planner->workList), (std::vector<int>{Item(57), Item(61), Item(55)}));
  // A lost iron mine takes the type off the list.
  BuildingBase* mine = Building(48);
  planner->RemoveBuilding(mine);
  EXPECT_EQ(planner->failedPlacements->tmpl, T[49]);
  EXPECT_FALSE(planner->IsFailed(T[48]));
}

// A map without iron the player can reach: the steel works, which needs an iron mine, is passed over
// with the mine, so that the first block is done and the planner goes on to the next phase.
TEST_F(EAIPlannerTest, WhatWaitsOnABuildingWithoutASiteIsPassedOverAndThePhaseGoesOn) {
  T[55]->create_cond = {testsupport::Condition(ConditionItem::kName, {"t48_made"})};
  testsupport::BuildTreeOver(eai->itemsNet, {T[48], T[49], T[50], T[51], T[52], T[53], T[54], T[55], T[56], T[57],
                                             T[58], T[59], T[60], T[61], T[62], T[63], T[64], T[65], T[66], tank,
                                             jeep, blocked});
  planner->FindKeyItems();
  planner->MakeBuildBlocks();
  for (int type : {57, 61, 49}) Building(type);
  ASSERT_EQ(eai->itemsNet.FindFirstMissingRequirement(Item(55)), Item(48));
  // No grid: no site for the iron mine.
  eai->CountBuilding(Building(62));
  uint8_t placed = 1;
  EXPECT_FALSE(planner->CreateBuilding(Item(48), true, 1, &placed));
  ASSERT_TRUE(planner->IsFailed(T[48]));
  planner->AdvancePhase();
  EXPECT_TRUE(planner->blocks[0].done);
  EXPECT_EQ(planner->phase, 2);
  // An iron mine lost (here it still stands) takes the type off the failed list: the steel works is
  // to be built again.
  planner->RemoveBuilding(Building(48));
  planner->phase = 0;
  EAIPlanner::DeleteList(&planner->workList);
  planner->AdvancePhase();
  EXPECT_EQ(planner->phase, 1);
  EXPECT_EQ(Items(planner->workList), (std::vector<int>{Item(55)}));
}

// Flat land all round the headquarters but no iron and no aldinium: the mines' entries are done
// for now, so the first phase ends once the rest of it is built (in the same step when nothing
// else is left), and the mines are not asked for again at every step.
TEST_F(EAIPlannerTest, AnEntryWithoutASiteDoesNotHoldItsPhase) {
  struct Case {
    const char* what;
    std::vector<int> standing;
    bool worksSite;  // the steel works is placed and has to be finished first
  } cases[] = {
      {"a steel works beside them", {57, 61}, true},
      {"only the mines are left", {57, 61, 55}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    aitest::ClassMap land(std::vector<std::string>(64, std::string(64, '.')), 4064, 4064);
    eai->planner = std::make_unique<EAIPlanner>(eai);
    planner = eai->planner.get();
    planner->FindKeyItems();
    planner->MakeBuildBlocks();
    eai->itemsNet.MarkOwnedObjects(0);
    auto* hq = Building<BHQEconomyMode>(62);
    hq->free_creators = {1, 2, 3, 4};
    eai->CountBuilding(hq);
    ASSERT_EQ(eai->EconomyHQ(), hq);
    planner->AddBuilding(hq);
    for (int type : c.standing) Building(type);
    created.clear();
    log.Reset();
    planner->Step(nullptr, nullptr);
    EXPECT_TRUE(planner->IsFailed(T[48]));
    EXPECT_TRUE(planner->IsFailed(T[49]));
    if (c.worksSite) {
      ASSERT_FALSE(created.empty());
      EXPECT_EQ(created[0].class_name, T[55]->name);
      EXPECT_EQ(planner->phase, 1);
      Building(55);
      planner->Step(T[55], nullptr);
    }
    EXPECT_EQ(planner->phase, 2);
    EXPECT_TRUE(planner->blocks[0].done);
    for (int i = 0; i < 3; ++i) planner->Step(nullptr, nullptr);
    EXPECT_EQ(log.Count(" create building : t48 "), 1);
    EXPECT_EQ(log.Count(" create building : t49 "), 1);
    rec->first_entity = nullptr;  // the next case starts without these buildings
  }
}

TEST_F(EAIPlannerTest, TheCreatorBudgetOfAnOrder) {
  struct Case {
    int phase, free, total, limit;
  } cases[] = {
      {0, 8, 8, 1}, {1, 8, 8, 4}, {2, 8, 9, 4}, {3, 8, 8, 2}, {3, 8, 3, 1},  // at least one
      {1, 2, 8, 2},                                                          // never more than are free
      {1, 0, 8, 0},                                                          // none free: none
  };
  for (const Case& c : cases)
    EXPECT_EQ(EAIPlanner::CreatorLimit(c.phase, c.free, c.total), c.limit)
        << "phase " << c.phase << ", " << c.free << " of " << c.total << " free";
}

TEST_F(EAIPlannerTest, ARelayPostIsOrderedOnItsTile) {
  planner->CreateBuildingAt(4100, 4200, Item(66), false, 1);
  EXPECT_TRUE(created.empty());
  planner->CreateBuildingAt(4100, 4200, Item(66), true, 1);
  ASSERT_EQ(created.size(), 1u);
  const EntityCreateParams& r = created[0];
  EXPECT_EQ(r.class_name, T[66]->name);
  EXPECT_EQ(r.owner, 0);
  // A footprint of no size takes its one tile: the tile's centre.
  EXPECT_EQ(r.x, 4100 * 16 - kGridWorldHalf + 8);
  EXPECT_EQ(r.y, 4200 * 16 - kGridWorldHalf + 8);
  EXPECT_EQ(r.direction, 0);
  EXPECT_EQ(r.construction_state, 0);
  EXPECT_EQ(r.creator_argument, 1);
  EXPECT_TRUE(eai->itemsNet.IsDone(T[66], ItemsNet::kBuilding));
  // A footprint of 48 x 32: the centre of its tiles.
  T[66]->footprint.length = 48, T[66]->footprint.width = 32;
  planner->CreateBuildingAt(4100, 4200, Item(66), true, 1);
  EXPECT_EQ(created.back().x, 4100 * 16 - kGridWorldHalf + 24);
  EXPECT_EQ(created.back().y, 4200 * 16 - kGridWorldHalf + 16);
}

TEST_F(EAIPlannerTest, RequestsThatCanNeverBeMadeAreClosed) {
  planner->AddBuilding(Building(62));
  auto* factory = Building(50);
  eai->itemsNet.MarkOwnedObjects(0);
  planner->AddBuilding(factory);
  EAIPlanner::Append(&planner->workList, -1, 1);  // an open list 1 keeps the phase where it is
  planner->phase = 1;
  planner->targets[2] = 1.0f;
  // The headquarters stands: the blocked unit's first missing requirement is none.
  const int item = ItemOf(blocked, ItemsNet::kUnit);
  ASSERT_EQ(eai->itemsNet.FindFirstMissingRequirement(item), -1);
  for (int i = 0; i < 3; ++i) EAIPlanner::Append(&planner->unitRequests, item, 1);
  EAIPlanner::Append(&planner->unitRequests, -1, 2);
  EAIPlanner::Append(&planner->unitRequests, ItemOf(T[48], ItemsNet::kBuilding) + 1000, 1);  // unknown to the tree
  planner->Step(nullptr, nullptr);
  // Closed one by one, each closing stepping again with its template as finished.
  int entries = 0;
  for (const WorkEntry* e = planner->unitRequests; e; e = e->next, ++entries) {
    EXPECT_EQ(e->count, 0) << entries;
    EXPECT_TRUE(e->done) << entries;
  }
  EXPECT_EQ(entries, 5);
  EXPECT_TRUE(factory->props.creations.empty());
  // The next finished object finds the list all done: finished and deleted.
  planner->Step(jeep, nullptr);
  EXPECT_EQ(planner->unitRequests, nullptr);
}

}  // namespace
