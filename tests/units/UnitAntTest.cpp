// The service vehicle: whom its scan lists, what a service costs and brings, the buffered second
// click, the voice's pause, the refill from the owner's store and the energy link; and the timed
// sequence with its arm solver.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <typeinfo>
#include <vector>

#include "ai/EAIController.h"
#include "buildings/BuildingBase.h"
#include "support/EnergySupply.h"
#include "buildings/ItemsNet.h"
#include "core/ObjectFactory.h"
#include "gui/MessageLines.h"
#include "objects/EntityWorldFixture.h"
#include "core/EngineServices.h"
#include "render/ConstAnim.h"
#include "render/ParticleEmitter.h"
#include "services/TextDatabase.h"
#include "support/NodeModel.h"
#include "terrain/GridRay.h"
#include "services/GameConstants.h"
#include "services/Matrix4.h"
#include "support/EmitterRecord.h"
#include "units/UnitAnt.h"
#include "units/UnitClasses.h"
#include "support/TechTree.h"

namespace {

using testsupport::NamedNodeModel;

constexpr int kAntX = 300, kAntY = 300;

// The service vehicle's arm: a tower turning about z, four joints bending about y, the tip
// "_zvar01" at the end and the effect nodes beside it.
std::unique_ptr<ConstAnim> ArmModel(float k = 1.0f) {
  std::unique_ptr<ConstAnim> anim(ConstAnim::create(1));
  Matrix4 id;
  id.SetIdentity();
  auto add = [&](const char* name, int parent, Vec3 at, bool emitter = false) {
    const int i = anim->add_node(name, emitter ? ANIM_NODE_EMITTER : ANIM_NODE_EMPTY, nullptr);
    if (parent >= 0) anim->add_child(parent, i);
    Matrix4 m = id;
    m.m[12] = at.x * k, m.m[13] = at.y * k, m.m[14] = at.z * k;
    anim->set_node_matrix(i, 0, &m);
    if (emitter) testsupport::GiveEmitterData(anim.get(), i);
    return i;
  };
  const int hull = add("hull", -1, {0, 0, 0});
  anim->set_root(hull);
  const int tower = add("tower", hull, {0, 0, 3});
  const int arm1 = add("arm1", tower, {1, 0, 1});
  const int arm2 = add("arm2", arm1, {4, 0, 0});
  const int arm3 = add("arm3", arm2, {4, 0, 0});
  const int arm4 = add("arm4", arm3, {3, 0, 0});
  const int tip = add("_zvar01", arm4, {2, 0, 0}, true);
  (void)tip;
  add("_zvar02", arm4, {2, 0, 0}, true);
  add("_zvar03", arm4, {1, 0, 0}, true);
  add("_zvar04", arm4, {1, 0, 0}, true);
  add("_target", hull, {0, 0, 2});
  anim->finish();
  return anim;
}

class UnitAntTest : public EntityWorld {
 protected:
  void SetUp() override {
    EntityWorld::SetUp();
    DestroyAllParticleEmitters();
    grid = LandGrid();
    PlayerTable& players = thePlayerTable();
    // Players 0 and 2 are allies.
    players.records[0].visibility_mask = players.records[2].visibility_mask = 0b101;
    players.records[1].visibility_mask = 0b010;
    antT = Template(2, TEMPLATE_UNIT);
    antT->move_type = 3;
    tankT = Template(37, TEMPLATE_UNIT);
    tankT->move_type = 3;
    planeT = Template(43, TEMPLATE_UNIT);
    planeT->move_type = 0;
    hqT = Template(60, TEMPLATE_BUILDING);
    theGameServer().recordServiceOrders = &orders;
    testsupport::SetSupplyNet(0, {});
  }
  void TearDown() override {
    theGameServer().recordServiceOrders = nullptr;
    testsupport::SetSupplyNet(0, {});
    thePlayerTable().records[0].unit_speed = 0;
    DestroyAllParticleEmitters();
    EntityWorld::TearDown();
  }
  UnitAnt* Ant(int ap = 50, int energy = 1000, const ConstAnim* model = nullptr) {
    UnitAnt* a = Make<UnitAnt>(0, antT);
    a->props.owner = 0;
    a->props.ap = a->props.ap_per_turn = ap;
    a->props.energy = energy;
    a->props.energy_max = 2000;
    a->props.health = a->props.health_max = 100;
    a->props.seen_mask = 0b111;
    a->props.SetGridMode(GRID_MODE_MOVING);
    a->SetPosition(kAntX, kAntY, 0, true, false);
    if (model) {
      a->props.node_effects.assign(static_cast<size_t>(model->node_count()), -1);
      theEngineServices().SetEntityModel(a, const_cast<ConstAnim*>(model));
      a->props.node_effects.assign(static_cast<size_t>(model->node_count()), -1);
    }
    a->InitModel();
    grid->add_object(a);
    return a;
  }
  // A damaged, drained unit of the player at (x, y), seen by everyone.
  Entity* Unit(int player, int x, int y, UnitTemplate* t = nullptr) {
    Entity* e = Make<UnitBase>(player, t ? t : tankT);
    e->props.owner = player;
    e->props.health_max = 100;
    e->props.health = 40;
    e->props.energy_max = 500;
    e->props.energy = 300;
    e->props.seen_mask = 0b111;
    e->props.SetGridMode(GRID_MODE_MOVING);
    e->SetPosition(x, y, 0, true, false);
    grid->add_object(e);
    return e;
  }
  Entity* Building(int player, int x, int y) {
    Entity* b = Make<BuildingBase>(player, hqT);
    b->props.owner = player;
    b->props.health_max = 1000;
    b->props.health = 500;
    b->props.SetGridMode(GRID_MODE_STATIC);
    b->SetPosition(x, y, 0, true, false);
    grid->add_object(b);
    return b;
  }
  void AllowUpgrades(UnitTemplate* t, int level) {
    testsupport::MarkResearched(testsupport::BuildTechTree(0, {t}), t, level);
  }
  // Runs the sequence frame by frame from time t0 until it ends; returns the time it ended.
  static float RunService(UnitAnt* a, float t0, float step = 0.05f) {
    float t = t0;
    AttackFrame f;
    for (int i = 0; i < 10000 && a->service_kind != 0; ++i, t += step) a->ServiceAnimationStep(t, &f);
    return t;
  }

  std::unique_ptr<Grid> grid;
  UnitTemplate *antT = nullptr, *tankT = nullptr, *planeT = nullptr, *hqT = nullptr;
  std::vector<GameServer::ServiceOrderRecord> orders;
};

// ---- Costs and gains ----

TEST_F(UnitAntTest, ACompleteServicePaysRechargeRepairAndUpgradesOnceAndFloorsAtZero) {
  AllowUpgrades(tankT, 3);
  const int k = Ant_RepairEnergyPerHealthPoint;
  const struct {
    const char* what;
    int ap, budget;
    int recharge, repair, upgrades, apLeft;
  } cases[] = {
      // 8 action points: recharge and repair cost 14, the rest is floored.
      {"eight action points", 8, 200 + 60 * k, 200, 60, 0, 0},
      // Exactly 20 above recharge and repair: the loop wants en + 20 below the budget.
      {"budget 20 above", 50, 200 + 60 * k + 20, 200, 60, 0, 36},
      {"budget 21 above", 50, 200 + 60 * k + 21, 200, 60, 1, 16},
      // Never more than the unit has, whatever the budget says (a peer's order, say).
      {"budget above the energy", 50, 1000000, 200, 60, 1, 16},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    UnitAnt* a = Ant(c.ap, 200 + 60 * k + 40);
    Entity* u = Unit(0, kAntX + 20, kAntY);
    u->props.energy = 300;
    a->CompleteService(static_cast<int>(u->props.id), c.budget);
    EXPECT_EQ(a->recharge_amount, c.recharge);
    EXPECT_EQ(a->repair_amount, c.repair);
    EXPECT_EQ(a->upgrade_count, c.upgrades);
    EXPECT_EQ(a->props.ap, c.apLeft);
    const int spent = c.recharge + c.repair * k + 20 * c.upgrades;
    EXPECT_EQ(a->props.energy, 200 + 60 * k + 40 - spent);
    EXPECT_TRUE(a->props.flags & kEntityFlagUnitIsActive);
    RunService(a, 1.0f);
    EXPECT_EQ(u->props.energy, 500);
    EXPECT_EQ(u->props.health, 100);
    EXPECT_EQ(u->props.upgrade, c.upgrades);
    EXPECT_FALSE(a->props.flags & kEntityFlagUnitIsActive);
  }
}

TEST_F(UnitAntTest, AnExplicitRechargeGivesAtMostTheUnitsEnergyAndAnUpgradeStopsAtTheTreesLimit) {
  UnitAnt* a = Ant(50, 100);
  Entity* u = Unit(0, kAntX + 20, kAntY);
  u->props.energy = 0;
  a->Recharge(static_cast<int>(u->props.id), 400);
  EXPECT_EQ(a->recharge_amount, 100);
  EXPECT_EQ(a->props.energy, 0);
  RunService(a, 1.0f);
  EXPECT_EQ(u->props.energy, 100);

  // A buffered or received upgrade past the tree's level costs nothing and gives nothing.
  AllowUpgrades(tankT, 1);
  UnitAnt* b = Ant(50, 100);
  u->props.upgrade = 1;
  b->Upgrade(static_cast<int>(u->props.id), 5);
  EXPECT_EQ(b->service_kind, 0);
  EXPECT_EQ(b->props.ap, 50);
  EXPECT_EQ(b->props.energy, 100);
  EXPECT_FALSE(b->props.flags & kEntityFlagUnitIsActive);
}

TEST_F(UnitAntTest, TwoAntsNeverRaiseAUnitAboveTheTreesLevelOrThree) {
  for (int tree : {2, 3}) {
    SCOPED_TRACE(tree);
    AllowUpgrades(tankT, tree);
    Entity* u = Unit(0, kAntX + 20, kAntY);
    u->props.upgrade = tree - 1;
    UnitAnt* a = Ant();
    UnitAnt* b = Ant();
    // Both start before either applies.
    a->Upgrade(static_cast<int>(u->props.id), -1);
    b->Upgrade(static_cast<int>(u->props.id), -1);
    EXPECT_EQ(a->upgrade_count, 1);
    EXPECT_EQ(b->upgrade_count, 1);
    RunService(a, 1.0f);
    RunService(b, 1.0f);
    EXPECT_EQ(u->props.upgrade, tree);
    // A complete service with a large budget stops at the tree's level too.
    u->props.upgrade = 0;
    UnitAnt* c = Ant(200, 2000);
    c->CompleteService(static_cast<int>(u->props.id), 2000);
    EXPECT_EQ(c->upgrade_count, tree);
  }
}

TEST_F(UnitAntTest, ANetworkGameSendsTheOrderKindWithTheAmount) {
  theGameServer().NetworkGameActive = true;
  UnitAnt* a = Ant();
  a->is_local = 1;
  Entity* u = Unit(0, kAntX + 20, kAntY);
  const int id = static_cast<int>(u->props.id);
  a->Repair(id, -1);
  a->service_kind = 0;
  a->Recharge(id, 7);
  a->service_kind = 0;
  a->Upgrade(id, 9);
  a->service_kind = 0;
  a->CompleteService(id, 300);
  a->service_kind = 0;
  UnitAnt* remote = Ant();
  remote->Repair(id, -1);
  theGameServer().NetworkGameActive = false;
  ASSERT_EQ(orders.size(), 4u);
  const int kinds[] = {11, 12, 13, 14}, amounts[] = {-1, 7, -1, 300};
  for (size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(orders[i].unit, a->props.id);
    EXPECT_EQ(orders[i].target, u->props.id);
    EXPECT_EQ(orders[i].kind, kinds[i]);
    EXPECT_EQ(orders[i].amount, amounts[i]);
  }
}

// ---- The scan ----

TEST_F(UnitAntTest, TheScanListsAlliesWithin50AndOnlyWhatEachCanTake) {
  AllowUpgrades(tankT, 2);
  UnitAnt* a = Ant();
  Entity* at50 = Unit(0, kAntX + 50, kAntY);
  Entity* at51 = Unit(0, kAntX + 51, kAntY);
  Entity* ally = Unit(2, kAntX, kAntY + 30);
  Entity* enemy = Unit(1, kAntX, kAntY - 30);
  Entity* plane = Unit(0, kAntX - 20, kAntY, planeT);
  Entity* allied = Building(2, kAntX - 30, kAntY - 30);
  Entity* whole = Unit(0, kAntX + 10, kAntY + 10);
  whole->props.health = whole->props.health_max;
  whole->props.energy = whole->props.energy_max;
  whole->props.upgrade = 2;
  a->ScanServiceTargets();
  EXPECT_EQ(a->GetServiceFlags(at50), 1 | 2 | 4);
  EXPECT_FALSE(a->IsServiceTarget(at51));
  // An ally's unit is served but not upgraded; nor is its building.
  EXPECT_EQ(a->GetServiceFlags(ally), 1 | 2);
  EXPECT_FALSE(a->IsServiceTarget(enemy));
  EXPECT_FALSE(a->IsServiceTarget(plane));
  EXPECT_TRUE(a->CanRepair(allied));
  EXPECT_FALSE(a->CanUpgrade(allied));
  EXPECT_FALSE(a->IsServiceTarget(whole));  // nothing it needs
  EXPECT_FALSE(a->IsServiceTarget(a));

  // Too few action points or too little energy mark nothing.
  a->props.ap = 7;
  a->ScanServiceTargets();
  EXPECT_EQ(a->GetServiceFlags(at50), 0);
  a->props.ap = 21;
  a->props.energy = Ant_RepairEnergyPerHealthPoint - 1;
  a->ScanServiceTargets();
  EXPECT_EQ(a->GetServiceFlags(at50), 1 | 4);
}

// ---- Clicks, the buffer, the voice and the automatic mode ----

TEST_F(UnitAntTest, ASecondClickDuringAServiceRunsWhenTheFirstHasEnded) {
  UnitAnt* a = Ant(50, 2000);
  Entity* first = Unit(0, kAntX + 20, kAntY);
  Entity* second = Unit(0, kAntX - 20, kAntY);
  theViewInput().SelectedEntity = a;
  a->ScanServiceTargets();
  a->OnCommand(0x2000045);  // repair
  a->ExecuteTargetAction(first);
  ASSERT_EQ(a->service_kind, 2);
  a->OnCommand(0x2000047);  // recharge
  a->ExecuteTargetAction(second);
  ASSERT_EQ(a->action_count, 1);
  EXPECT_EQ(a->GetAction(0)[0], 3);
  a->ProcessActions(1.0f);  // still active: it waits
  EXPECT_EQ(a->action_count, 1);
  const float end = RunService(a, 1.0f);
  EXPECT_EQ(first->props.health, 100);
  a->ProcessActions(end);
  EXPECT_EQ(a->action_count, 0);
  EXPECT_EQ(a->service_kind, 1);
  EXPECT_EQ(a->service_target, static_cast<int>(second->props.id));
  RunService(a, end);
  EXPECT_EQ(second->props.energy, 500);
  // A buffered command whose target is gone is dropped all the same.
  a->AddAction(2, 0, 0, 0x0FFFFFFF, 0);
  a->ProcessActions(end + 10.0f);
  EXPECT_EQ(a->action_count, 0);
  EXPECT_EQ(a->service_kind, 0);
}

TEST_F(UnitAntTest, TheVoiceForOneTargetPlaysAtMostOncePerTwoSeconds) {
  UnitAnt* a = Ant();
  Entity* u = Unit(0, kAntX + 20, kAntY);
  Entity* v = Unit(0, kAntX - 20, kAntY);
  const struct {
    float time;
    Entity* target;
    float voiced;
  } steps[] = {{10.0f, u, 10.0f}, {11.0f, u, 10.0f}, {12.0f, u, 10.0f}, {12.5f, u, 12.5f}, {13.0f, v, 13.0f},
               {13.5f, u, 13.5f}};
  for (const auto& s : steps) {
    a->ApplyService(s.time, static_cast<int>(s.target->props.id), 2);
    EXPECT_EQ(a->last_voice_time, s.voiced) << s.time;
    EXPECT_EQ(a->last_voice_target, s.target);
  }
}

TEST_F(UnitAntTest, TheAutomaticModeServesTheNeediestFirstUntilNoneIsLeft) {
  UnitAnt* a = Ant(200, 2000);
  Entity* light = Unit(0, kAntX + 20, kAntY);
  Entity* heavy = Unit(0, kAntX - 20, kAntY);
  light->props.health = 70;
  heavy->props.health = 50;
  for (Entity* e : {light, heavy}) e->props.energy = e->props.energy_max;
  theGameView().keyStates[29] = 1;
  a->ScanServiceTargets();
  a->OnCommand(0x2000044);
  EXPECT_TRUE(a->auto_service);
  EXPECT_EQ(a->service_target, static_cast<int>(heavy->props.id));
  float t = RunService(a, 1.0f);
  AttackFrame f;
  a->ServiceAnimationStep(t, &f);  // idle: the next one starts
  EXPECT_EQ(a->service_target, static_cast<int>(light->props.id));
  t = RunService(a, t);
  a->ServiceAnimationStep(t, &f);
  EXPECT_FALSE(a->auto_service);
  EXPECT_EQ(heavy->props.health, 100);
  EXPECT_EQ(light->props.health, 100);
}

// ---- Energy from the net ----

TEST_F(UnitAntTest, TheRefillKeeps150InTheStoreAndReportsItsRefusals) {
  PlayerRecord& rec = thePlayerTable().records[0];
  Entity* hq = Building(0, kAntX + 100, kAntY);
  UnitAnt* a = Ant(10, 100);
  const struct {
    const char* what;
    bool net;
    float store;
    int ap;
    int energy;
    float storeAfter;
    const char* message;
  } cases[] = {
      {"no supplier near", false, 1000.0f, 10, 100, 1000.0f, "war_noerpnearby"},
      {"empty store", true, 0.0f, 10, 100, 0.0f, "war_noenergyinhq"},
      {"no action points", true, 1000.0f, 0, 100, 1000.0f, "war_noapleft"},
      {"store of 100", true, 100.0f, 10, 100, 100.0f, nullptr},
      {"store of 1000", true, 1000.0f, 10, 950, 150.0f, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    testsupport::SetSupplyNet(0, {});
    if (c.net) testsupport::SetSupplyNet(0, {hq});
    theMessageLines().Clear();
    rec.resources[RES_ENERGY] = c.store;
    a->props.ap = c.ap;
    a->props.energy = 100;
    a->RefillEnergyFromNet();
    EXPECT_EQ(a->props.energy, c.energy);
    EXPECT_EQ(rec.resources[RES_ENERGY], c.storeAfter);
    const std::vector<std::string> lines = theMessageLines().Lines();
    if (c.message)
      EXPECT_EQ(lines, std::vector<std::string>{theTextDatabase().GetText(c.message)});
    else
      EXPECT_TRUE(lines.empty());
  }
}

TEST_F(UnitAntTest, TheEnergyLinkFollowsTheNearestSupplierAndRefillsEachFrame) {
  NamedNodeModel hqModel({{"target", {0, 0, 5}}});
  std::unique_ptr<ConstAnim> arm = ArmModel();
  Entity* nearHq = Building(0, kAntX + 100, kAntY);
  Entity* farHq = Building(0, kAntX + 130, kAntY);
  theEngineServices().SetEntityModel(nearHq, hqModel.anim.get());
  testsupport::SetSupplyNet(0, {farHq, nearHq});
  PlayerRecord& rec = thePlayerTable().records[0];
  rec.resources[RES_ENERGY] = 400.0f;
  UnitAnt* a = Ant(10, 1900, arm.get());
  EXPECT_EQ(a->energy_supplier, nearHq);
  ASSERT_NE(a->supply_beam, nullptr);
  EXPECT_EQ(a->supply_beam->type, 9);
  EXPECT_EQ(a->supply_beam->colour, RayPlayerColour(0));
  EXPECT_EQ(a->supply_beam->end, -1.0f);
  a->Update(1.0f);
  EXPECT_EQ(a->props.energy, 2000);
  EXPECT_EQ(rec.resources[RES_ENERGY], 300.0f);
  // The nearer supplier without a model: the link stays, the beam goes.
  a->SetPosition(kAntX + 200, kAntY, 0, true, false);
  EXPECT_EQ(a->energy_supplier, farHq);
  EXPECT_EQ(a->supply_beam, nullptr);
  EXPECT_TRUE(a->IsInEnergyRangeAt(kAntX + 130 + Ant_RangeFromERP - 8, kAntY));
  EXPECT_FALSE(a->IsInEnergyRangeAt(kAntX + 130 + Ant_RangeFromERP - 5, kAntY));
  a->SetPosition(kAntX + 130 + Ant_RangeFromERP + 3, kAntY, 0, true, false);
  EXPECT_EQ(a->energy_supplier, nullptr);
}

// ---- The AI ----

TEST_F(UnitAntTest, TheAIRepairsTheWeakestWithinItsBudget) {
  UnitAnt* a = Ant(50, 1000);
  Entity* weak = Unit(0, kAntX + 20, kAntY);
  weak->props.health = 10;
  Unit(0, kAntX - 20, kAntY);
  EXPECT_EQ(a->RTCommandSpecial(), 1);
  EXPECT_EQ(a->service_kind, 2);
  EXPECT_EQ(a->service_target, static_cast<int>(weak->props.id));
  // The budget keeps a tenth of the maximum: 1000 - 200 buys 32 points.
  EXPECT_EQ(a->repair_amount, 800 / Ant_RepairEnergyPerHealthPoint);
  EXPECT_EQ(a->ServiceUpgrade(weak, 19), 0);
}

// The AI's upgrade step asks for a recharge and then a repair at once: a second service that does
// not start (nothing to give, or its target gone) leaves the running one to give what it took and
// to end, and the unit free for its next order.
TEST_F(UnitAntTest, AServiceThatDoesNotStartLeavesTheRunningOneToEnd) {
  const int gone = 0x0FFFFFFF;
  for (bool targetGone : {false, true}) {
    SCOPED_TRACE(targetGone ? "its target gone" : "nothing to give");
    UnitAnt* a = Ant(50, 2000);
    Entity* u = Unit(0, kAntX + 30, kAntY);
    a->Recharge(static_cast<int>(u->props.id), 94);
    ASSERT_TRUE(a->props.flags & kEntityFlagUnitIsActive);
    a->Repair(targetGone ? gone : static_cast<int>(u->props.id), 0);
    EXPECT_EQ(a->service_kind, 1);
    EXPECT_EQ(a->recharge_amount, 94);
    RunService(a, 10.0f);
    EXPECT_EQ(u->props.energy, 300 + 94);
    EXPECT_FALSE(a->props.flags & kEntityFlagUnitIsActive);
  }
}

// ---- The sequence and the arm ----

TEST_F(UnitAntTest, PhaseDurationsFollowTheAimAndTheHoldIsRaisedWhenTheServiceIsApplied) {
  UnitAnt* a = Ant(50, 2000);
  Entity* ahead = Unit(0, kAntX + 30, kAntY);
  a->Repair(static_cast<int>(ahead->props.id), -1);
  // Straight ahead and level: no turn and no return, half a second to reach and to hold.
  EXPECT_EQ(a->phase_duration[0], 0.0f);
  EXPECT_FLOAT_EQ(a->phase_duration[1], 0.5f);
  EXPECT_FLOAT_EQ(a->phase_duration[2], 0.5f);
  EXPECT_EQ(a->phase_duration[3], 0.0f);
  AttackFrame f;
  a->ServiceAnimationStep(10.0f, &f);
  EXPECT_EQ(f.state, 1.0f);
  a->ServiceAnimationStep(10.01f, &f);
  EXPECT_EQ(f.state, 2.0f);
  a->ServiceAnimationStep(10.61f, &f);
  EXPECT_EQ(f.state, 3.0f);
  EXPECT_FLOAT_EQ(a->phase_duration[2], 2.5f);
  EXPECT_EQ(ahead->props.health, 100);

  // Beside it at speed 3: the turn takes half of its share.
  thePlayerTable().records[0].unit_speed = 3;
  UnitAnt* b = Ant();
  Entity* beside = Unit(0, kAntX, kAntY + 30);
  b->Repair(static_cast<int>(beside->props.id), -1);
  EXPECT_NEAR(b->tower_yaw, 1.5707964f, 1e-5f);
  EXPECT_NEAR(b->phase_duration[0], 0.5f * 0.02f, 1e-6f);
  EXPECT_NEAR(b->phase_duration[3], 0.5f * 0.02f, 1e-6f);
  EXPECT_NEAR(b->phase_duration[1], 0.02f, 1e-6f);
}

TEST_F(UnitAntTest, ALateFrameEndsOnlyOnePhase) {
  UnitAnt* a = Ant(50, 2000);
  Entity* u = Unit(0, kAntX, kAntY + 30);
  a->Repair(static_cast<int>(u->props.id), -1);
  AttackFrame f;
  a->ServiceAnimationStep(10.0f, &f);
  const int expected[] = {2, 3, 4};
  float t = 100.0f;
  for (int phase : expected) {
    a->ServiceAnimationStep(t, &f);
    EXPECT_EQ(static_cast<int>(f.state), phase);
    EXPECT_EQ(f.fraction, a->phase_duration[phase - 1] > 0.0f ? 0.0f : 1.0f);
    t += 100.0f;
  }
  EXPECT_EQ(u->props.health, 100);  // applied as the reach ended
  a->ServiceAnimationStep(t, &f);
  EXPECT_EQ(a->service_kind, 0);
  EXPECT_EQ(a->service_phase, 5);
  EXPECT_FALSE(a->props.flags & kEntityFlagUnitIsActive);
}

TEST_F(UnitAntTest, TheSolverBringsTheTipToAReachableTargetAndFallsBackOtherwise) {
  std::unique_ptr<ConstAnim> arm = ArmModel();
  UnitAnt* a = Ant(50, 2000, arm.get());
  Entity* near = Unit(0, kAntX + 10, kAntY + 5);
  // Points the arm reaches with known angles, on the hull as the solver sets it. The forward
  // differences leave the tip a little beside a point it must move to, but well within reach;
  // a point the rest pose already touches needs no round at all.
  const struct {
    float a1, a2;
    bool atOnce;
  } cases[] = {{UnitAnt::kArmRest0, UnitAnt::kArmRest1, true}, {1.0f, -0.6f, false}, {1.3f, -1.2f, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.a1);
    a->AlignToTerrain(static_cast<float>(kAntX), static_cast<float>(kAntY), 0.0f, true);
    const Vec3 p = a->PoseArm(0.4f, c.a1, c.a2);
    near->props.anim_position = p;
    a->service_target = static_cast<int>(near->props.id);
    a->tower_yaw = 0.4f;
    const int rounds = a->SolveArm();
    EXPECT_EQ(rounds, c.atOnce ? 0 : 1000);
    EXPECT_FALSE(a->arm_unreachable);
    const Vec3 tip = a->PoseArm(a->tower_yaw, a->arm_reach[0], a->arm_reach[1]);
    const float dx = tip.x - p.x, dy = tip.y - p.y, dz = tip.z - p.z;
    EXPECT_LT(dx * dx + dy * dy + dz * dz, c.atOnce ? 0.0001f : 0.01f);
  }

  // Out of reach: 1000 rounds, the fixed angles, the side effects while reaching and a beam.
  UnitAnt* b = Ant(50, 1000, arm.get());
  Entity* far = Unit(0, kAntX + 45, kAntY);
  b->Repair(static_cast<int>(far->props.id), -1);
  EXPECT_TRUE(b->arm_unreachable);
  EXPECT_EQ(b->arm_reach[0], 1.5707964f);
  EXPECT_EQ(b->arm_reach[1], -0.31415927f);
  EXPECT_EQ(b->SolveArm(), 1000);
  AttackFrame f;
  b->Update(10.0f);
  b->Update(10.01f);
  ASSERT_EQ(b->service_phase, 2);
  EXPECT_GT(b->props.node_effects[static_cast<size_t>(arm->find_node("_zvar03"))], 0);
  EXPECT_GT(b->props.node_effects[static_cast<size_t>(arm->find_node("_zvar04"))], 0);
  b->Update(10.7f);
  ASSERT_NE(theGrid->active_rays(), nullptr);
  EXPECT_EQ(theGrid->active_rays()->colour, 0x80c0ffe0u);
  EXPECT_EQ(theGrid->active_rays()->end - theGrid->active_rays()->start, 2.0f);
}

TEST(UnitAntClass, TheFactoryMakesTheServiceVehicle) {
  RegisterUnitClasses();
  std::unique_ptr<Entity> e(CreateObjectByName("UnitAnt"));
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(typeid(*e), typeid(UnitAnt));
}

}  // namespace
