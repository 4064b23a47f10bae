// The tactical AI's real-time machine on a small scripted world: units whose real-time operations
// return scripted states and note their calls, towers whose targets the test hands out, and the
// machine walked state by state.
#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

#include "AiScene.h"
#include "ai/TAICommandState.h"
#include "screens/GameView.h"
#include "services/GameConstants.h"
#include "services/LogCapture.h"
#include "units/UnitBase.h"

namespace {

constexpr int kCorner = 6400;

// Every real-time operation returns the next scripted state (fallback when the script is used up).
class ScriptedUnit : public UnitBase {
 public:
  std::deque<int> script;
  int fallback = 71;
  std::vector<std::string> calls;
  Entity* target = nullptr;  // what GetBestTarget offers while attacks are left
  int attacks = 0;

  int Next(const char* what) {
    calls.push_back(what);
    if (script.empty()) return fallback;
    const int r = script.front();
    script.pop_front();
    return r;
  }
  int RTFindRangeStart() override { return Next("RangeStart"); }
  int RTFindRangeRun1() override { return Next("Run1"); }
  int RTFindRangeRun2() override { return Next("Run2"); }
  int RTFindRangeFillStart() override { return Next("FillStart"); }
  int RTFindRangeFillTerrain() override { return Next("FillTerrain"); }
  int RTFindRangeFillUnits() override { return Next("FillUnits"); }
  int RTFightDefendRun(TAIUnitList*, TAIUnitList*) override { return Next("DefendRun"); }
  int RTFindRangeMap(TAIUnitList*, TAIUnitList*) override { return Next("RangeMap"); }
  int RTFindAttackRangeMap(TAIUnitList*, TAIUnitList*) override { return Next("AttackRangeMap"); }
  int RTFindEnemy(TAIUnitList*) override { return Next("FindEnemy"); }
  int RTChooseDefendFightAction(TAIUnitList*) override { return Next("ChooseFight"); }
  int RTChooseDefendNonFightAction(TAIUnitList*) override { return Next("ChooseNonFight"); }
  int RTFollowPath(PathPointList*, int*) override { return Next("FollowPath"); }
  int RTCommandMove(int, int, int) override { return Next("Move"); }
  int RTCommandSpecial() override {
    calls.push_back("Special");
    return 0;
  }
  int RTCommandAttack(Entity*) override {
    --attacks;
    return Next("Attack");
  }
  int RTWaitStartUnitAction() override { return Next("WaitStart"); }
  int RTWaitEndUnitAction() override { return Next("WaitEnd"); }
  int GetAttacksLeft() override { return attacks > 0 ? attacks : 0; }
  void UpdateTurnMask() override {}
  void ScanAttackTargetsHere() override {}
  Entity* GetBestTarget() override { return attacks > 0 ? target : nullptr; }
};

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
  ScriptedUnit* Scripted(int player, int type, int gx, int gy) {
    auto* u = UnitAt<ScriptedUnit>(player, UnitType(type), gx, gy);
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
  OwnGroup({Scripted(0, 5, kCorner, kCorner)}, TAIGroup::FREE);
  OwnGroup({Scripted(0, 5, kCorner + 4, kCorner)}, TAIGroup::FREE);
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
  ScriptedUnit* shooter = Scripted(0, 5, kCorner, kCorner);
  shooter->target = Unit(1, 5, kCorner + 5, kCorner);
  shooter->attacks = 3;
  shooter->fallback = 80;
  ScriptedUnit* idle = Scripted(0, 5, kCorner + 3, kCorner);  // no attacks: passed
  (void)idle;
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
}

TEST_F(RealTimeMachine, UnitStatesWithTheirUnitGone) {
  ScriptedUnit* u = Scripted(0, 5, kCorner, kCorner);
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
  ScriptedUnit* u = Scripted(0, 5, kCorner, kCorner);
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
  ScriptedUnit* u = Scripted(0, 5, kCorner, kCorner);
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
  ScriptedUnit* u = Scripted(0, 5, kCorner, kCorner);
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
  Entity* creator = Scripted(0, 10, kCorner, kCorner);
  ScriptedUnit* tank = Scripted(0, 5, kCorner + 3, kCorner);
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
  ScriptedUnit* a = Scripted(0, 5, kCorner, kCorner);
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

}  // namespace
