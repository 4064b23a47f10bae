// The tactical AI's real-time machine on a small scripted world: units whose real-time operations
// return scripted states and note their calls, towers whose targets the test hands out, and the
// machine walked state by state.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>

#include <string>
#include <vector>

#include "AiScene.h"
#include "ai/TAICommandState.h"
#include "screens/GameView.h"
#include "services/GameConstants.h"
#include "services/LogCapture.h"
#include "support/TestSupport.h"
#include "units/UnitKlaywor.h"
#include "ScriptedUnits.h"
#include "units/PathPointList.h"

namespace {

using testsupport::Format;

constexpr int kCorner = 6400;

// A tower whose scan finds the target while shots are left.
class ScriptedTower : public Entity {
 public:
  Entity* target = nullptr;
  int shots = 0;
  void ScanAttackTargetsHere() override {
    if (!props.attackable_list) props.attackable_list = std::make_unique<TAIUnitList>(TAIUnitList::kWithValues);
    props.attackable_list->Clear();
    if (shots-- > 0) props.attackable_list->AddWithValue(target, 1);
  }
};

class RealTimeMachine : public AiScene {
 protected:
  void SetUp() override {
    AiScene::SetUp();
    for (int i = 0; i < AIT::kIsles; ++i) ai->isleKind[i] = AIT::kIsleMissing;
    ai->isleKind[0] = AIT::kIsleExists;
    ai->stateStack->Clear();
    ai->isleCursor = 0;
    ai->walkIndex = ai->walkCount = 0;
    ai->currentGroup = ai->opponentGroup = nullptr;
    ai->running = true;
    SetClockOverride(0.0f, 100.0f);
  }
  void TearDown() override {
    ai->running = false;
    SetClockOverride(-1.0f, -1.0f);
    AiScene::TearDown();
  }
  template <typename T = ScriptedUnit>
  T* MakeScripted(int player, int type, int gx, int gy, int unitClass = UNIT_HEAVY_GROUND, int moveType = 3) {
    auto* u = UnitAt<T>(player, UnitType(type, unitClass, moveType), gx, gy);
    u->targets = std::make_unique<TAIUnitList>(TAIUnitList::kWithValues);
    return u;
  }
  // The states after each of n calls.
  std::vector<int> Steps(int n) {
    std::vector<int> out;
    for (int i = 0; i < n; ++i) {
      ai->RealTimeStep();
      out.push_back(ai->state);
    }
    return out;
  }
  TAIGroup* OwnGroup(std::initializer_list<Entity*> units, uint8_t status) {
    TAIGroup* g = ai->NewGroup(0);
    for (Entity* e : units) g->AddUnit(e);
    g->status = status;
    ai->ownGroups[0].Push(g);
    return g;
  }
};

TEST_F(RealTimeMachine, AQuietTurnWalksTheIslesAndEndsAfterTheMinimalTime) {
  LogCapture log;
  ai->state = 1;
  // Start, isle 0 (no buildings, no groups): 5, 7, 6, then 8; isles 1..10 missing; then the free
  // units (none) and the end of the turn.
  EXPECT_EQ(Steps(6), (std::vector<int>{2, 5, 7, 6, 8, 2}));
  EXPECT_FLOAT_EQ(ai->realTimeStart, 100.0f);
  std::vector<int> rest = Steps(12);
  EXPECT_EQ(rest.back(), 4);
  EXPECT_EQ(ai->isleCursor, AIT::kIsles);
  // Waiting: nothing happens before TAI_TURN_MINIMAL_TIME seconds of game time.
  SetClockOverride(0.0f, 100.0f + TAI_TURN_MINIMAL_TIME - 0.1f);
  Steps(3);
  EXPECT_EQ(ai->state, 4);
  EXPECT_TRUE(Trace("GameServer::EndTurn").empty());
  SetClockOverride(0.0f, 100.0f + TAI_TURN_MINIMAL_TIME);
  Steps(3);
  EXPECT_EQ(ai->state, 0);
  EXPECT_EQ(Trace("GameServer::EndTurn"), (std::vector<std::string>{"GameServer::EndTurn 0 0"}));
  EXPECT_EQ(log.Count("\n  END OF TAI REAL TIME WORKING \n"), 1);
  EXPECT_EQ(ai->stateStack->Count(), 0);
}

TEST_F(RealTimeMachine, FreeGroupsArePassedWithOnlyTheCursorMoving) {
  LogCapture log;
  OwnGroup({MakeScripted(0, 5, kCorner, kCorner)}, TAIGroup::FREE);
  OwnGroup({MakeScripted(0, 5, kCorner + 4, kCorner)}, TAIGroup::FREE);
  ai->state = 5;
  EXPECT_EQ(Steps(2), (std::vector<int>{7, 6}));
  EXPECT_EQ(ai->walkCount, 2);
  ai->RealTimeStep();
  EXPECT_EQ(ai->state, 6);
  EXPECT_EQ(ai->walkIndex, 1);
  ai->RealTimeStep();
  EXPECT_EQ(ai->state, 6);
  EXPECT_EQ(ai->walkIndex, 2);
  ai->RealTimeStep();
  EXPECT_EQ(ai->state, 8);
  EXPECT_EQ(log.Count(" group_status is free, skip to next group"), 2);
}

TEST_F(RealTimeMachine, ATowerFiresUntilItHasNoTarget) {
  Survey();
  UnitTemplate* towerType = Template(20, TEMPLATE_BUILDING);
  auto* tower = Make<ScriptedTower>(0, towerType);
  Place(tower, kCorner + 5, kCorner + 5);
  tower->props.health = tower->props.health_max = 100;
  tower->props.ap_per_attack = 1;  // no action points: the order returns at once
  tower->target = Unit(1, 5, kCorner + 9, kCorner + 5);
  tower->shots = 1;
  // A building that is not an armed tower is passed by the walk within the call.
  ai->ownBuildings[0].AddBuilding(BuildingAt(0, 62, kCorner + 20, kCorner + 20), &ai->clusters[0][0][0]);
  ai->ownBuildings[0].AddBuilding(tower, &ai->clusters[0][0][0]);
  ai->state = 5;
  EXPECT_EQ(Steps(3), (std::vector<int>{7, 9, 10}));
  EXPECT_EQ(ai->walkIndex, 1);
  tower->props.flags |= kEntityFlagUnitIsActive;  // busy with its shot
  ai->RealTimeStep();
  EXPECT_EQ(ai->state, 12);
  EXPECT_EQ(Trace("GameServer::OrderAttack").size(), 1u);
  ai->RealTimeStep();
  EXPECT_EQ(ai->state, 12);  // still busy
  tower->props.flags &= ~kEntityFlagUnitIsActive;
  // 13 pops back to 9; the rescan finds nothing: 11 goes on to the walk (7) in the same call,
  // which finds no more towers and starts the group walk.
  EXPECT_EQ(Steps(4), (std::vector<int>{13, 9, 11, 6}));
  EXPECT_EQ(ai->stateStack->Count(), 0);
}

TEST_F(RealTimeMachine, TheFreeUnitPassAsksOneUnitUntilItsAttacksAreSpent) {
  ScriptedUnit* shooter = MakeScripted(0, 5, kCorner, kCorner);
  shooter->target = Unit(1, 5, kCorner + 5, kCorner);
  shooter->attacks = 3;
  shooter->fallback = 80;
  ScriptedUnit* idle = MakeScripted(0, 5, kCorner + 3, kCorner);  // no attacks: passed
  (void)idle;
  // A grouped unit fights in its group's sequence: the pass leaves it alone.
  ScriptedUnit* grouped = MakeScripted(0, 5, kCorner + 6, kCorner);
  grouped->target = shooter->target;
  grouped->attacks = 2;
  OwnGroup({grouped}, TAIGroup::FREE);
  ai->state = 2;
  ai->isleCursor = AIT::kIsles;
  ai->RealTimeStep();
  ASSERT_EQ(ai->state, 3);
  EXPECT_EQ(Steps(3), (std::vector<int>{3, 3, 3}));
  EXPECT_EQ(ai->currentUnitId, shooter->props.id);
  EXPECT_EQ(shooter->calls, (std::vector<std::string>{"Attack", "Attack", "Attack"}));
  ai->RealTimeStep();
  EXPECT_EQ(ai->state, 4);
  EXPECT_EQ(ai->currentUnitId, 0xFFFFFFFFu);
  EXPECT_EQ(ai->stateStack->Count(), 0);
  EXPECT_TRUE(grouped->calls.empty());
}

TEST_F(RealTimeMachine, UnitStatesWithTheirUnitGone) {
  ScriptedUnit* u = MakeScripted(0, 5, kCorner, kCorner);
  TAIGroup* g = OwnGroup({u}, TAIGroup::MOVE);
  struct Case {
    int state;
    int next;
    int stackLeft;
  } cases[] = {
      {47, 14, 0}, {52, 14, 0}, {68, 14, 0}, {77, 14, 0}, {82, 14, 0},  // the group restarts
      {48, 33, 1}, {71, 33, 1}, {81, 33, 1},                            // pop
      {80, 81, 2},
  };
  u->props.is_dead = 1.0f;
  for (const Case& c : cases) {
    ai->stateStack->Clear();
    ai->stateStack->Push(19);
    ai->stateStack->Push(33);
    ai->currentGroup = g;
    ai->lowLevelUnitId = u->props.id;
    ai->groupUnitCursor = 3;
    ai->state = c.state;
    ai->RealTimeStep();
    EXPECT_EQ(ai->state, c.next) << c.state;
    EXPECT_EQ(ai->stateStack->Count(), c.stackLeft) << c.state;
    if (c.stackLeft == 0) {
      EXPECT_EQ(ai->groupUnitCursor, 0) << c.state;
    }
  }
  u->props.is_dead = 0.0f;
}

TEST_F(RealTimeMachine, AStateWithoutAStepNoLongerHoldsTheTurn) {
  LogCapture log;
  ScriptedUnit* u = MakeScripted(0, 5, kCorner, kCorner);
  u->script = {44};
  ai->currentGroup = OwnGroup({u}, TAIGroup::MOVE);
  ai->lowLevelUnitId = u->props.id;
  ai->stateStack->Push(15);
  ai->state = 68;
  ai->RealTimeStep();
  EXPECT_EQ(ai->state, 44);
  ai->RealTimeStep();
  // One line, the stack dropped, and the free units' pass from the first entity.
  EXPECT_EQ(ai->state, 3);
  EXPECT_EQ(ai->stateStack->Count(), 0);
  EXPECT_EQ(log.Count("no step for state 44"), 1);
  for (int s : {18, 41, 43, 45, 46, 50, 53, 75, 99}) {
    ai->state = s;
    ai->RealTimeStep();
    EXPECT_EQ(ai->state, 3) << s;
  }
  ai->RealTimeStep();
  EXPECT_EQ(ai->state, 4);
}

TEST_F(RealTimeMachine, ExecuteActionByKind) {
  LogCapture log;
  ScriptedUnit* u = MakeScripted(0, 5, kCorner, kCorner);
  Entity* enemy = Unit(1, 5, kCorner + 6, kCorner);
  u->props.ap_per_attack = 10;
  u->props.energy_per_attack = 10;
  ai->currentGroup = OwnGroup({u}, TAIGroup::FIGHT);
  struct Case {
    const char* what;
    int kind;
    int targetCount;  // -1: no target list entry
    int next;
    int kindAfter;
    std::vector<std::string> calls;
  } cases[] = {
      {"nothing", 0, -1, 79, 0, {}},
      {"move", 2, -1, 80, 0, {"Move"}},
      {"move then attack", 3, 2, 80, 5, {"Move"}},
      {"move then attack, no target", 3, -1, 79, 0, {}},
      {"attack", 5, 2, 80, 5, {"Attack"}},
      {"attack, target used up", 5, 0, 79, 5, {}},
      {"special that fails", 6, -1, 79, 0, {"Special"}},
  };
  for (const Case& c : cases) {
    u->calls.clear();
    u->script = {80};
    u->targets->Clear();
    if (c.targetCount >= 0) u->targets->AddWithValue(enemy, c.targetCount);
    u->rt_action = c.kind;
    ai->lowLevelUnitId = u->props.id;
    ai->state = 52;
    ai->RealTimeStep();
    EXPECT_EQ(ai->state, c.next) << c.what;
    EXPECT_EQ(u->rt_action, c.kindAfter) << c.what;
    EXPECT_EQ(u->calls, c.calls) << c.what;
  }
  EXPECT_EQ(log.Count(" move_attack on "), 1);
  EXPECT_EQ(log.Count("attack on nonexist target"), 1);
  // The attack took one of the target's two planned attacks.
  u->targets->Clear();
  u->targets->AddWithValue(enemy, 2);
  u->rt_action = 5;
  ai->state = 52;
  ai->RealTimeStep();
  EXPECT_EQ(u->targets->GetValue(0), 1);
  // A target that died is dropped; with none left the unit waits for its action's end (80).
  enemy->props.is_dead = 1.0f;
  ai->state = 52;
  ai->RealTimeStep();
  EXPECT_EQ(ai->state, 80);
  EXPECT_EQ(u->rt_action, 0);
  EXPECT_EQ(log.Count("\n  no enemy from target list exist "), 1);
  enemy->props.is_dead = 0.0f;
  // Without attacks left (no action points): the kind is cleared.
  u->props.ap = 0;
  u->targets->AddWithValue(enemy, 2);
  u->rt_action = 5;
  ai->state = 52;
  ai->RealTimeStep();
  EXPECT_EQ(u->rt_action, 0);
  EXPECT_EQ(ai->state, 79);
}

TEST_F(RealTimeMachine, WaitEndGoesBackToTheActionWhileAKindIsLeft) {
  ScriptedUnit* u = MakeScripted(0, 5, kCorner, kCorner);
  ai->currentGroup = OwnGroup({u}, TAIGroup::FIGHT);
  ai->lowLevelUnitId = u->props.id;
  ai->stateStack->Push(19);
  u->rt_action = 5;
  ai->state = 81;
  ai->RealTimeStep();
  EXPECT_EQ(ai->state, 52);
  u->rt_action = 0;
  ai->state = 81;
  ai->RealTimeStep();
  EXPECT_EQ(ai->state, 19);
  EXPECT_EQ(ai->stateStack->Count(), 0);
}

TEST_F(RealTimeMachine, AGroupWithCrashTypesLosesThemAtItsStart) {
  LogCapture log;
  Entity* creator = MakeScripted(0, 10, kCorner, kCorner);
  ScriptedUnit* tank = MakeScripted(0, 5, kCorner + 3, kCorner);
  TAIGroup* g = OwnGroup({creator, tank}, TAIGroup::DEFENCE);
  ai->currentGroup = g;
  ai->walkCount = 1;
  ai->walkIndex = 0;
  ai->state = 14;
  ai->RealTimeStep();
  // A DEFENCE group ends at once and the group walk goes on within the call (to the isle's end).
  EXPECT_EQ(ai->state, 8);
  EXPECT_EQ(ai->walkIndex, 1);
  EXPECT_EQ(g->units->Count(), 1);
  EXPECT_EQ(log.Count("Crash situation : in group was unit \"t10\""), 1);
  EXPECT_EQ(log.Count(" defence group"), 1);
}

TEST_F(RealTimeMachine, AMovingGroupRunsEachUnitThroughRangeFollowAndMove) {
  ScriptedUnit* a = MakeScripted(0, 5, kCorner, kCorner);
  TAIGroup* g = OwnGroup({a}, TAIGroup::MOVE);
  g->flags |= TAIGroup::MOVING;
  g->path = std::make_unique<PathPointList>(0, 8);
  a->props.ap_per_turn = 100;
  a->min_ap_fraction = 0.5f;
  g->orderList->Add(a);
  ai->currentGroup = g;
  ai->groupUnitCount = 1;
  ai->groupUnitCursor = 0;
  // Range search (start, run 1, done), then the wait of the move command.
  a->script = {72, 70, 71};
  ai->state = 15;
  EXPECT_EQ(Steps(4), (std::vector<int>{72, 70, 71, 16}));
  EXPECT_EQ(ai->workingUnitId, a->props.id);
  // Follow path: the unit's destination differs from its place, so it moves (17), waits (80, 81)
  // and its stack brings it back to the moving step.
  a->rt_dest_x = a->props.x + 30;
  a->rt_dest_y = a->props.y;
  a->script = {48, 80, 81};
  ai->RealTimeStep();  // 16: follow path -> 48
  EXPECT_EQ(ai->state, 48);
  EXPECT_TRUE(g->pathChanged);
  EXPECT_EQ(Steps(3), (std::vector<int>{17, 80, 81}));
  ai->RealTimeStep();  // 81: the action is over -> pop
  EXPECT_EQ(ai->state, 15);
  EXPECT_EQ(ai->stateStack->Count(), 0);
  EXPECT_EQ(a->calls,
            (std::vector<std::string>{"RangeStart", "FillStart", "Run2", "FollowPath", "Move", "WaitEnd"}));
  // Arrived: the second round ends the unit's part; with the path unchanged the group ends its
  // path for this turn.
  a->rt_dest_x = a->props.x;
  a->rt_dest_y = a->props.y;
  a->script = {72, 70, 71, 48};
  g->pathChanged = false;
  Steps(4);  // 15 -> 72 -> 70 -> 71 -> 16
  ai->RealTimeStep();  // 16: arrived -> 15, cursor 1
  EXPECT_EQ(ai->state, 15);
  EXPECT_EQ(ai->groupUnitCursor, 1);
  EXPECT_EQ(ai->stateStack->Count(), 0);
  ai->RealTimeStep();
  EXPECT_EQ(ai->state, 27);
}


// ---- Repair states ----

// Steps while the machine is inside a repair or unit sequence; the states it went through.
std::vector<int> RunWhile(AIT* ai, const std::vector<int>& inside, int bound = 400) {
  std::vector<int> seen;
  for (int i = 0; i < bound && std::find(inside.begin(), inside.end(), ai->state) != inside.end(); ++i) {
    ai->RealTimeStep();
    seen.push_back(ai->state);
  }
  return seen;
}
const std::vector<int> kServiceStates = {55, 56, 57, 58, 59, 60, 61, 62, 63, 64, 68, 79, 80, 81};

TEST_F(RealTimeMachine, AnAntServesItsOwnGroupWithTheSharesUntilEveryEntryIsDone) {
  LogCapture log;
  ScriptedUnit* ant = MakeScripted(0, 2, kCorner, kCorner);
  ant->fallback = 81;  // range searches and waits end at once
  ScriptedUnit* a = MakeScripted(0, 5, kCorner + 2, kCorner);
  ScriptedUnit* b = MakeScripted(0, 5, kCorner + 4, kCorner);
  ScriptedUnit* c = MakeScripted(0, 5, kCorner + 6, kCorner);
  TAIGroup* g = OwnGroup({ant, a, b, c}, TAIGroup::DAMAGED);
  g->repairerId = ant->props.id;
  g->orderList->AddWithValue(a, 100);
  g->orderList->AddWithValue(b, 200);
  g->orderList->AddWithValue(c, 50);
  g->orderList->AddWithValue(ant, -1);
  ai->currentGroup = g;
  ai->lowLevelUnitId = ant->props.id;
  ai->state = 55;
  RunWhile(ai, kServiceStates);
  // Recharge takes 0.7 of what a unit that also needs repair is owed, repair 0.3; an entry is
  // done when what is left falls below Ant_RepairEnergyPerHealthPoint (25).
  EXPECT_EQ(ant->recharged, (std::vector<int>{70, 140, 29, 35}));
  EXPECT_EQ(ant->repaired, (std::vector<int>{9, 18, 3, 4}));
  for (uint16_t i = 0; i < g->orderList->Count(); ++i) EXPECT_EQ(g->orderList->GetValue(i), -1) << i;
  EXPECT_EQ(ant->refills, 2);
  EXPECT_EQ(ai->state, 27);
  EXPECT_GT(log.Count("WSUnitRepairOwnGroup2Execution ( t2 )"), 0);
  EXPECT_EQ(ai->stateStack->Count(), 0);
}

TEST_F(RealTimeMachine, DamagedUnitsKeepTheirDistanceFromTheAnt) {
  ScriptedUnit* ant = MakeScripted(0, 2, kCorner, kCorner);
  ScriptedUnit* nearDone = MakeScripted(0, 5, kCorner + 2, kCorner);   // 16 world units: 256
  ScriptedUnit* farDone = MakeScripted(0, 5, kCorner + 10, kCorner);   // 80: 6400
  ScriptedUnit* farOpen = MakeScripted(0, 5, kCorner, kCorner + 10);
  ScriptedUnit* nearOpen = MakeScripted(0, 5, kCorner, kCorner + 2);
  TAIGroup* g = OwnGroup({ant, nearDone, farDone, farOpen, nearOpen}, TAIGroup::DAMAGED);
  g->repairerId = ant->props.id;
  for (auto [u, v] : {std::pair<Entity*, int>{nearDone, -1}, {farDone, -1}, {farOpen, 50}, {nearOpen, 50}, {ant, -1}})
    g->orderList->AddWithValue(u, v);
  ai->currentGroup = g;
  ai->groupUnitCount = 5;
  ai->groupUnitCursor = 0;
  struct Step {
    uint32_t working;
    int pushed;  // the state under the range search
    int cursorAfter;
  } steps[] = {{nearDone->props.id, 65, 1}, {farOpen->props.id, 66, 3}, {ant->props.id, 55, 5}};
  for (const Step& s : steps) {
    ai->stateStack->Clear();
    ai->state = 21;
    ai->RealTimeStep();
    EXPECT_EQ(ai->workingUnitId, s.working);
    EXPECT_EQ(ai->state, 71);  // the range search's scripted end
    EXPECT_EQ(ai->stateStack->Count(), 2);
    EXPECT_EQ(ai->stateStack->Pop(), s.pushed);
    EXPECT_EQ(ai->groupUnitCursor, s.cursorAfter);
  }
  // The end of the list: a repairer with energy and action points goes round again.
  ai->stateStack->Clear();
  ai->state = 21;
  ai->RealTimeStep();
  EXPECT_EQ(ai->state, 21);
  EXPECT_EQ(ai->groupUnitCursor, 0);
  // At or below 0.3 of its energy, or of its maximum energy in action points, it ends.
  for (auto [energy, ap] : {std::pair{30, 100}, {100, 30}}) {
    ant->props.energy = energy;
    ant->props.ap = ap;
    ai->groupUnitCursor = 5;
    ai->walkIndex = 0, ai->walkCount = 1;
    ai->state = 21;
    ai->RealTimeStep();
    EXPECT_EQ(ai->state, 27) << energy << " " << ap;
  }
  // Moving away and near: the Ant's distances; the move's result is the next state.
  ant->props.energy = ant->props.ap = 100;
  nearDone->script = {80};
  ai->lowLevelUnitId = nearDone->props.id;
  ai->state = 65;
  ai->RealTimeStep();
  EXPECT_EQ(ai->state, 80);
  farOpen->script = {80};
  ai->lowLevelUnitId = farOpen->props.id;
  ai->state = 66;
  ai->RealTimeStep();
  EXPECT_EQ(nearDone->placeDistances, std::vector<int>{3025});
  EXPECT_EQ(farOpen->placeDistances, std::vector<int>{625});
}

TEST_F(RealTimeMachine, AHarbourRepairerLeavesItsUnitsWhereTheyAre) {
  ScriptedUnit* u = MakeScripted(0, 5, kCorner + 2, kCorner);
  Entity* harbour = BuildingAt(0, 65, kCorner, kCorner);
  TAIGroup* g = OwnGroup({u}, TAIGroup::DAMAGED);
  g->repairerId = harbour->props.id;
  ai->currentGroup = g;
  ai->lowLevelUnitId = u->props.id;
  for (int s : {65, 66}) {
    ai->stateStack->Clear();
    ai->stateStack->Push(21);
    ai->state = s;
    ai->RealTimeStep();
    EXPECT_EQ(ai->state, 21) << s;
  }
  EXPECT_TRUE(u->placeDistances.empty());
  EXPECT_TRUE(u->calls.empty());
}

TEST_F(RealTimeMachine, ARepairGroupServesTheDamagedGroupElsewhere) {
  ScriptedUnit* ant = MakeScripted(0, 2, kCorner, kCorner);
  ant->serviceUnit = true;
  ant->fallback = 81;
  ScriptedUnit* hurt = MakeScripted(0, 5, kCorner + 30, kCorner);
  TAIGroup* repair = OwnGroup({ant}, TAIGroup::REPAIR);
  TAIGroup* damaged = OwnGroup({hurt}, TAIGroup::DAMAGED);
  damaged->savedStatus = TAIGroup::DEFENCE;
  damaged->repairerId = ant->props.id;
  damaged->orderList->AddWithValue(hurt, 40);
  ai->currentGroup = repair;
  ai->walkIndex = 0, ai->walkCount = 2;
  ai->state = 14;
  ai->RealTimeStep();
  EXPECT_EQ(ai->state, 22);
  ai->RealTimeStep();
  EXPECT_EQ(ai->state, 81);  // the unit's range search, then 60
  std::vector<int> states = RunWhile(ai, kServiceStates);
  EXPECT_NE(std::find(states.begin(), states.end(), 61), states.end());
  EXPECT_EQ(ant->recharged, std::vector<int>{28});
  EXPECT_EQ(ant->repaired, std::vector<int>{3});
  EXPECT_EQ(damaged->orderList->GetValue(0), -1);
  // The task ends: the damaged group takes back its status and lets the repairer go.
  EXPECT_EQ(damaged->status, TAIGroup::DEFENCE);
  EXPECT_EQ(damaged->repairerId, 0u);
}

// ---- Convoys ----

class ConvoyStates : public RealTimeMachine {
 protected:
  // A transporter with room for two, beside a loading point that takes it in.
  void SetUp() override {
    RealTimeMachine::SetUp();
    dock = MakeScripted(0, 65, kCorner, kCorner);
    dock->props.cargo_free = dock->props.cargo_capacity = 5;
    ship = MakeScripted(0, 1, kCorner, kCorner);
    ship->props.cargo_free = ship->props.cargo_capacity = 2;
    ship->carriers = {dock};
    ship->fallback = 81;
  }
  ScriptedUnit* dock = nullptr;
  ScriptedUnit* ship = nullptr;
};

TEST_F(ConvoyStates, LoadingTakesTheInterIsleGroupUnitByUnit) {
  struct Case {
    const char* what;
    int cargoUnits;
  } cases[] = {{"two units", 2}, {"an empty cargo group", 0}};
  for (const Case& c : cases) {
    LogCapture log;
    CallTraceClear();
    std::vector<Entity*> units;
    for (int i = 0; i < c.cargoUnits; ++i) units.push_back(MakeScripted(0, 5, kCorner + 20 + 2 * i, kCorner));
    TAIGroup* cargo = ai->NewGroup(0);
    for (Entity* e : units) cargo->AddUnit(e);
    cargo->status = TAIGroup::INTER_ISLE;
    ai->ownGroups[0].Push(cargo);
    TAIGroup* convoy = OwnGroup({ship}, TAIGroup::CONVOY);
    convoy->targetId = dock->props.id;
    convoy->convoyReady = true;
    ai->currentGroup = convoy;
    ai->walkIndex = 0, ai->walkCount = 1;
    ai->state = 14;
    std::vector<int> states;
    for (int i = 0; i < 60 && ai->state != 6 && ai->state != 8; ++i) {
      ai->RealTimeStep();
      states.push_back(ai->state);
    }
    for (int s : {28, 29, 30, 31, 32, 33}) EXPECT_NE(std::find(states.begin(), states.end(), s), states.end()) << c.what << s;
    EXPECT_EQ(log.Count("\n Loading unit t5 to transporter : t1"), c.cargoUnits) << c.what;
    EXPECT_EQ(ship->props.cargo.size(), static_cast<size_t>(c.cargoUnits)) << c.what;
    EXPECT_EQ(cargo->units->Count(), 0) << c.what;
    for (Entity* e : units) EXPECT_EQ(e->props.ai_groups[0], nullptr) << c.what;
    // The transporter leaves the building either way.
    EXPECT_EQ(Trace("GameServer::SendEntityOut").size(), 1u) << c.what;
    EXPECT_EQ(convoy->hasCargo, c.cargoUnits > 0) << c.what;
    EXPECT_EQ(convoy->targetId, 0u) << c.what;
    EXPECT_EQ(ai->stateStack->Count(), 0) << c.what;
    // Back out for the next case.
    for (Entity* e : units) ship->SendEntityOut(static_cast<int>(e->props.id), nullptr, nullptr, nullptr);
    dock->SendEntityOut(static_cast<int>(ship->props.id), nullptr, nullptr, nullptr);
    ai->DeleteGroup(convoy);
    ai->DeleteGroup(cargo);
    ship->calls.clear();
  }
}

// A ship whose move search finds nothing nearer its point than where it lies.
class HeldShip : public ScriptedUnit {
 public:
  bool FindMovePlace(int, int, int* x, int* y, int* slot) override {
    *x = props.x, *y = props.y, *slot = 0;
    return true;
  }
};

TEST_F(ConvoyStates, UnloadingShipsAndAircraft) {
  struct Case {
    const char* what;
    bool air, canTakeOff;
    int shortOf;  // grid units between the transporter and its unloading point
    bool held = false;
    int exitIsle = -1;  // the isle its cargo steps out onto; -1 for no place
    bool unloads;
  } cases[] = {{"ship", false, true, 0, false, -1, true},
               {"ship short of its point", false, true, 30, false, -1, false},
               {"ship short of its point that gets no nearer", false, true, 30, true, -1, true},
               {"ship short of its point beside the point's isle", false, true, 30, false, 0, true},
               {"ship short of its point beside another isle", false, true, 30, false, 1, false},
               {"aircraft", true, true, 0, false, -1, true},
               {"aircraft left on the ground", true, false, 0, false, -1, true}};
  // The point's isle under the ship and its point, another isle west of it.
  Land(kCorner / 64, (kCorner + 40) / 64, 0);
  Land(kCorner / 64 - 1, (kCorner + 40) / 64, 1);
  for (const Case& c : cases) {
    LogCapture log;
    ScriptedAircraft* air = c.air ? MakeScripted<ScriptedAircraft>(0, 30, kCorner, kCorner + 40, UNIT_AIR, 0) : nullptr;
    ScriptedUnit* ship = c.air    ? nullptr
                         : c.held ? MakeScripted<HeldShip>(0, 1, kCorner, kCorner + 40, UNIT_WATER, 6)
                                  : MakeScripted(0, 1, kCorner, kCorner + 40, UNIT_WATER, 6);
    UnitBase* t = air ? static_cast<UnitBase*>(air) : ship;
    if (air) air->fallback = 81, air->canTakeOff = c.canTakeOff;
    if (ship) ship->fallback = 81;
    if (ship && c.exitIsle >= 0) {
      const int gx = c.exitIsle == 0 ? kCorner + 2 : kCorner - 2;
      ship->exitAt = Vec3{static_cast<float>(gx * 8 - kGridWorldHalf), 50.0f,
                          static_cast<float>((kCorner + 40) * 8 - kGridWorldHalf)};
    }
    t->props.cargo_free = t->props.cargo_capacity = 2;
    ScriptedUnit* out = MakeScripted(0, 5, kCorner, kCorner + 40);
    ScriptedUnit* stuck = MakeScripted(0, 5, kCorner, kCorner + 40);
    stuck->stuck = true;
    for (ScriptedUnit* u : {out, stuck}) ASSERT_TRUE(u->GoInside(static_cast<int>(t->props.id), true));
    TAIGroup* convoy = OwnGroup({t}, TAIGroup::CONVOY);
    convoy->hasCargo = true;
    convoy->UpdateGroupType();
    convoy->targetCellX = kCorner + c.shortOf;
    convoy->targetCellY = kCorner + 40;
    ai->currentGroup = convoy;
    ai->walkIndex = 0, ai->walkCount = 1;
    ai->state = 14;
    std::vector<int> states;
    for (int i = 0; i < 80 && ai->state != 6 && ai->state != 8; ++i) {
      ai->RealTimeStep();
      states.push_back(ai->state);
    }
    for (int s : {34, 35, 38, 39}) EXPECT_NE(std::find(states.begin(), states.end(), s), states.end()) << c.what << s;
    // Short of its point (still within the convoy's radius) a ship keeps its cargo, unless it gets
    // no nearer or its cargo would step onto the point's isle.
    const int left = c.unloads ? 0 : 1;
    EXPECT_EQ(log.Count("\n\t\t\tTransporter t1 is not yet at the unloading point"), left) << c.what;
    EXPECT_EQ(log.Count(" unloads t5"), 1 - left) << c.what;
    EXPECT_EQ(log.Count("\n\t\t\tTransporter can't unload t5"), 1 - left) << c.what;
    EXPECT_EQ(out->Carrier(), left ? t : nullptr) << c.what;
    EXPECT_EQ(stuck->Carrier(), t) << c.what;
    // A unit still aboard is not unloaded: the convoy keeps its cargo. Short of its point it stays
    // ready for it; one whose unit could not leave is planned again rather than held ready at a
    // place where no unit steps ashore.
    EXPECT_EQ(convoy->hasCargo, !air || c.canTakeOff) << c.what;
    EXPECT_EQ(convoy->convoyReady, convoy->hasCargo && !c.unloads) << c.what;
    if (ScriptedAircraft* a = air) {
      EXPECT_EQ(a->landings, 1) << c.what;
      EXPECT_EQ(a->takeOffs, c.canTakeOff ? 1 : 0) << c.what;
      for (int s : {36, 37}) EXPECT_NE(std::find(states.begin(), states.end(), s), states.end()) << c.what << s;
      // One that cannot take off leaves the convoy.
      EXPECT_EQ(convoy->units->Contains(t), c.canTakeOff) << c.what;
      if (c.canTakeOff) {
        EXPECT_NE(std::find(states.begin(), states.end(), 40), states.end()) << c.what;
      }
    }
    EXPECT_EQ(ai->stateStack->Count(), 0) << c.what;
    ai->DeleteGroup(convoy);
  }
}

// Away from its point, a convoy whose transporter stands on or beside another isle than the home
// isle, where its cargo can step ashore, puts the cargo ashore there: on its way (a point it was
// refused at is planned again, perhaps far off, and a transporter crawling over land takes many
// turns to it) or when planned again out of its point's radius. Onto the home isle, with no place
// for its cargo, or from an aircraft, it goes on.
TEST_F(ConvoyStates, AwayFromItsPointACarryingConvoyPutsItsCargoAshoreOnAnotherIsle) {
  struct Case {
    const char* what;
    bool moving, air;
    int exitIsle;  // the isle its cargo steps out onto; -1 for no place
    bool ashore;
  } cases[] = {{"on its way beside another isle", true, false, 1, true},
               {"planned again beside another isle", false, false, 1, true},
               {"on its way beside the home isle", true, false, 0, false},
               {"on its way with no place for its cargo", true, false, -1, false},
               {"an aircraft on its way over another isle", true, true, 1, false}};
  // The home isle under the transporter, another isle west of it; the point far east.
  Land(kCorner / 64, (kCorner + 40) / 64, 0);
  Land(kCorner / 64 - 1, (kCorner + 40) / 64, 1);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    LogCapture log;
    UnitBase* t = c.air ? static_cast<UnitBase*>(MakeScripted<ScriptedAircraft>(0, 30, kCorner, kCorner + 40, UNIT_AIR, 0))
                        : MakeScripted(0, 1, kCorner, kCorner + 40, UNIT_WATER, 6);
    auto* scripted = dynamic_cast<Scripted<UnitBase>*>(t);
    auto* air = dynamic_cast<ScriptedAircraft*>(t);
    if (scripted) scripted->fallback = 81;
    if (air) air->fallback = 81;
    const Vec3 exit = {static_cast<float>((c.exitIsle == 0 ? kCorner + 2 : kCorner - 2) * 8 - kGridWorldHalf), 50.0f,
                       static_cast<float>((kCorner + 40) * 8 - kGridWorldHalf)};
    if (c.exitIsle >= 0) (scripted ? scripted->exitAt : air->exitAt) = exit;
    t->props.cargo_free = t->props.cargo_capacity = 2;
    ScriptedUnit* out = MakeScripted(0, 5, kCorner, kCorner + 40);
    ASSERT_TRUE(out->GoInside(static_cast<int>(t->props.id), true));
    TAIGroup* convoy = OwnGroup({t}, TAIGroup::CONVOY);
    convoy->hasCargo = true;
    convoy->UpdateGroupType();
    convoy->targetCellX = kCorner + 200;
    convoy->targetCellY = kCorner + 40;
    if (c.moving) convoy->flags |= TAIGroup::MOVING;
    ai->currentGroup = convoy;
    ai->walkIndex = 0, ai->walkCount = 1;
    ai->state = 14;
    ai->RealTimeStep();
    EXPECT_EQ(ai->state == 34, c.ashore) << ai->state;
    EXPECT_EQ(log.Count(" puts its cargo ashore where it stands"), c.ashore ? 1 : 0);
    if (c.ashore) {
      for (int i = 0; i < 80 && ai->state != 6 && ai->state != 8; ++i) ai->RealTimeStep();
      EXPECT_EQ(out->Carrier(), nullptr);
      EXPECT_EQ(log.Count(" unloads t5"), 1);
      EXPECT_FALSE(convoy->flags & TAIGroup::MOVING);
      EXPECT_FALSE(convoy->hasCargo);
    } else {
      EXPECT_EQ(out->Carrier(), t);
    }
    ai->stateStack->Clear();
    ai->DeleteGroup(convoy);
  }
}

TEST_F(ConvoyStates, AReadyConvoyOutOfItsPointsRadiusIsPlannedAgain) {
  ScriptedUnit* far = MakeScripted(0, 1, kCorner, kCorner, UNIT_WATER, 6);
  far->props.cargo_free = far->props.cargo_capacity = 2;
  ASSERT_TRUE(MakeScripted(0, 5, kCorner, kCorner)->GoInside(static_cast<int>(far->props.id), true));
  TAIGroup* convoy = OwnGroup({far}, TAIGroup::CONVOY);
  convoy->UpdateGroupType();
  convoy->hasCargo = convoy->convoyReady = true;
  // 456 world units: just beyond a water convoy's 450.
  convoy->targetCellX = kCorner + 57;
  convoy->targetCellY = kCorner;
  ai->currentGroup = convoy;
  ai->walkIndex = 0, ai->walkCount = 1;
  ai->state = 14;
  ai->RealTimeStep();
  EXPECT_EQ(ai->state, 27);
  EXPECT_FALSE(convoy->convoyReady);
  EXPECT_TRUE(convoy->hasCargo);
}

// A transporter whose moves are noted; its move search steps one cell of 9 toward the cell asked.
class NotedShip : public ScriptedUnit {
 public:
  std::vector<std::array<int, 2>> moves;
  int RTCommandMove(int x, int y, int dir) override {
    moves.push_back({x, y});
    return ScriptedUnit::RTCommandMove(x, y, dir);
  }
  bool FindMovePlace(int cellX, int cellY, int* x, int* y, int* slot) override {
    *x = props.x + 9 * ((cellX > 50) - (cellX < 50));
    *y = props.y + 9 * ((cellY > 50) - (cellY < 50));
    *slot = 0;
    return true;
  }
};

TEST_F(ConvoyStates, ATransporterBeyondThisTurnsReachOfItsBuildingSailsTowardsIt) {
  // 320 world units east of the building, within the convoy's arrival radius; the approach search
  // keeps it where it stands (its map holds nothing), and the building is not yet in its reach.
  auto* far = MakeScripted<NotedShip>(0, 1, kCorner + 40, kCorner);
  far->props.cargo_free = far->props.cargo_capacity = 2;
  far->fallback = 81;
  TAIGroup* cargo = OwnGroup({MakeScripted(0, 5, kCorner + 20, kCorner)}, TAIGroup::INTER_ISLE);
  TAIGroup* convoy = OwnGroup({far}, TAIGroup::CONVOY);
  convoy->targetId = dock->props.id;
  convoy->convoyReady = true;
  ai->currentGroup = convoy;
  ai->walkIndex = 1, ai->walkCount = 2;
  ai->state = 14;
  for (int i = 0; i < 60 && ai->state != 6 && ai->state != 8; ++i) ai->RealTimeStep();
  ASSERT_EQ(far->moves.size(), 1u);
  EXPECT_EQ(far->moves[0][0], far->props.x - 9);
  EXPECT_EQ(far->moves[0][1], far->props.y);
  // Nothing loaded: the convoy goes on loading at its building next turn.
  EXPECT_EQ(cargo->units->Count(), 1);
  EXPECT_EQ(convoy->targetId, dock->props.id);
  EXPECT_TRUE(convoy->convoyReady);
  EXPECT_EQ(ai->stateStack->Count(), 0);
}

TEST_F(ConvoyStates, TheFirstTransporterTakesTheHeadquartersCarriersToAnIsleWithoutOne) {
  Land(100, 100, 0);
  Land(110, 100, 1);
  Survey();
  thePlayerTable().records[1].control = PLAYER_COMPUTER;
  auto* klaywor = UnitAt<UnitKlaywor>(0, UnitType(21), kCorner + 10, kCorner);
  klaywor->inside_type = 68;
  TAIGroup* cargo = ai->NewGroup(0);
  cargo->status = TAIGroup::INTER_ISLE;
  ai->ownGroups[0].Push(cargo);
  TAIGroup* convoy = OwnGroup({ship}, TAIGroup::CONVOY);
  EXPECT_EQ(ai->ConvoyTargetIsle(convoy, true), 1);
  const std::string goInside = "GameServer::GoInside " + Format("%08x", klaywor->props.id);
  for (bool atHome : {true, false}) {
    CallTraceClear();
    ai->hqCarrierAtHome = atHome;
    ai->currentGroup = convoy;
    convoy->targetId = dock->props.id;
    convoy->targetGroup = cargo;
    ai->workingUnitId = ai->lowLevelUnitId = ship->props.id;
    ai->groupUnitCursor = 1;
    ai->state = 33;
    ai->RealTimeStep();
    EXPECT_EQ(Trace(goInside.c_str()).size(), atHome ? 0u : 1u) << atHome;
    EXPECT_EQ(ai->state, 29);
  }
  // Registered in a group, it stays.
  ai->SetRegistered(klaywor, true);
  CallTraceClear();
  ai->state = 33;
  ai->groupUnitCursor = 1;
  convoy->targetId = dock->props.id;
  ai->RealTimeStep();
  EXPECT_TRUE(Trace(goInside.c_str()).empty());
}

}  // namespace
