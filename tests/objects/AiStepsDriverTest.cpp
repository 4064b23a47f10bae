// A small fight on the demo isle driven through the tactical AI's unit steps in the order of its
// states: the sliced range search (68 to 71), the fighting-place search (47, 77, 78), the choice
// (51), the orders (52) and the waits on them (79, 80, 81). The decisions go to tai.log, a summary
// per unit and step to build/test-output/units/ai_steps.log.
#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "IsleScene.h"
#include "ai/TAICommandState.h"
#include "ai/TAIUnitList.h"
#include "core/EngineServices.h"
#include "core/EntityUpdate.h"
#include "core/ObjectFactory.h"
#include "core/PlayerTable.h"
#include "core/RunFrame.h"
#include "core/TurnChange.h"
#include "net/GameServer.h"
#include "objects/Bullet.h"
#include "objects/ObjectClasses.h"
#include "objects/WeaponEffectTable.h"
#include "scenario/GameStateStruct.h"
#include "scenario/UnitCreation.h"
#include "scenario/UnitTemplate.h"
#include "scenario/WeaponDefinitions.h"
#include "services/CLogManager.h"
#include "services/GameRandom.h"
#include "support/EntityLists.h"
#include "support/TestSupport.h"
#include "terrain/Grid.h"
#include "units/UnitBase.h"
#include "units/UnitClasses.h"
#include "units/PathPointList.h"
#include "units/UnitRealTime.h"

namespace {

// Game time starts here in each test: Google Test builds a fresh fixture per test, so now is back
// at 3000 however far the test before it ran.
constexpr float kStart = 3000.0f;
constexpr float kStep = 0.05f;
// Bounds one wait, not the whole drive: 600 frames of 0.05 are 30 seconds of game time, after
// which Wait hands back the state still pending instead of hanging.
constexpr int kMaxFrames = 600;

// The offsets count from the centre (cx, cy). Player 1 is the side driven through the steps. The
// two infantry units stand 3 apart in x and 51 in y, and the last checks of the first test need
// them that close.
const struct {
  const char* name;
  int player, dx, dy;
} kForces[] = {
    {"demo_tank", 0, -30, -60}, {"lightinfantry", 0, 15, -27},
    {"buggy", 1, -33, 63},      {"lightinfantry", 1, 18, 24},
};

using testsupport::Format;

class AiStepsDriver : public objecttest::IsleScene {
 protected:
  // After the early return the centre stays at 0, 0 and the logs are not initialised here, yet
  // Google Test still calls TearDown.
  void SetUp() override {
    if (!SetUpWithDemoClasses(RegisterUnitClasses)) return;
    theLogManager().Init();
    cx = IsleX(96);
    cy = IsleY(40);
  }
  // The tables cleared here are shared by the whole process, so what stays in them would reach the
  // next test. The logs are closed and the bullets dropped before the scene itself is taken down.
  void TearDown() override {
    theLogManager().CloseAll();
    theBulletList().Clear();
    IsleScene::TearDown();
    theWeaponEffectTable().Clear();
    theEngineServices().FreeSoundRegistry();
    theGameStateStruct() = GameStateStruct();
  }

  void Frame() {
    now += kStep;
    FrameClock& clk = theFrameClock();
    // Must come before gameTime is overwritten, or both times would be equal. The first frame
    // gives about 3000 and 3000.05.
    clk.prevGameTime = clk.gameTime;
    clk.gameTime = now;
    clk.gameDelta = kStep;
    theBulletList().Update(now);
    UpdateEntities(now);
  }

  // Appends to the caller's list without clearing it and returns the same pointer. Units that have
  // no health left or are already being destroyed are skipped, so the AI does not plan with them.
  static TAIUnitList* UnitsOf(int player, TAIUnitList* list) {
    for (Entity* e = thePlayerTable().records[player].first_entity; e; e = e->next)
      if (e->IsUnit() && e->props.health > 0 && !e->props.BeingDestroyed()) list->Add(e);
    return list;
  }

  // States 79 to 81 of one order, a frame between the calls; the state it ended in.
  int Wait(UnitBase* u, int state) {
    // A frame runs before each call, so the world has moved on by one step when the unit is asked.
    // An order that returns neither wait state comes straight back without a frame.
    for (int f = 0; f < kMaxFrames && (state == kRtWaitStart || state == kRtWaitEnd); ++f) {
      Frame();
      state = state == kRtWaitStart ? u->RTWaitStartUnitAction() : u->RTWaitEndUnitAction();
    }
    return state;
  }

  // One AI unit through the states; the summary lines.
  std::string Drive(uint32_t id) {
    // Looked up by id because an earlier unit's drive ran frames of fighting in between; a unit
    // that is gone adds nothing to the summary.
    auto* u = static_cast<UnitBase*>(theGameServer().FindEntityById(id));
    if (!u) return "";
    const char* name = u->tmpl->name.c_str();
    std::string out = Format("unit %s %08x at %d %d ap %d\n", name, id, u->props.x - cx, u->props.y - cy, u->props.ap);
    // The player's AI buffers come with a mission; the view's set stands in for them.
    if (!u->range_map) u->BindSharedWorkBuffers();
    int state = u->RTFindRangeStart(), slices = 0;
    const int first = state;
    // The state each call returns picks the next call, so the order of the slices is the unit's
    // and not the loop's. A start that returns 71 at once counts 0 slices; the limit of 2000 keeps
    // a search that does not finish from hanging the test.
    for (; state != 71 && slices < 2000; ++slices) {
      switch (state) {
        case 72: state = u->RTFindRangeFillStart(); break;
        case 73: state = u->RTFindRangeFillTerrain(); break;
        case 74: state = u->RTFindRangeFillUnits(); break;
        case 69: state = u->RTFindRangeRun1(); break;
        case 70: state = u->RTFindRangeRun2(); break;
        // An unexpected state quietly ends the search here; the next test reports it as a failure.
        default: state = 71;
      }
    }
    out += Format("  68 -> %d, range search in %d slices\n", first, slices);
    // Built anew for each driven unit, so one killed while an earlier unit had its turn is left
    // out. The sides are fixed: the driven unit must belong to player 1.
    TAIUnitList enemies(TAIUnitList::kWithValues), allies;
    UnitsOf(0, &enemies);
    UnitsOf(1, &allies);
    // Allies come first here but enemies first in RTFindRangeMap. Both arguments have the same
    // type, so the compiler does not notice a swap.
    state = u->RTFightDefendRun(&allies, &enemies);
    out += Format("  47 -> %d targets %d\n", state, u->targets->Count());
    int calls = 0;
    while (state == kRtSearchPlaces && calls < 500) state = u->RTFindRangeMap(&enemies, &allies), ++calls;
    out += Format("  77 -> %d after %d calls\n", state, calls);
    // The targets are counted after the place search has run, and this count alone decides which
    // of the two choices is asked.
    const bool fight = u->targets->Count() > 0;
    state = fight ? u->RTChooseDefendFightAction(&enemies) : u->RTChooseDefendNonFightAction(&enemies);
    out += Format("  51 %s -> %d rt_action %d dest %d %d dir %d\n", fight ? "fight" : "non-fight", state, u->rt_action,
                  u->rt_dest_x - cx, u->rt_dest_y - cy, u->rt_dest_dir);
    // Read once before any order is given, so the branches below follow the same choice whatever
    // the orders do to the unit's fields.
    const int action = u->rt_action;
    // Action 2 is a move alone, 3 attacks and 4 uses the special after it. With the destination
    // equal to the unit's own position no move is ordered, and action 3 goes straight to its
    // attacks.
    if (action >= 2 && action <= 4 && (u->rt_dest_x != u->props.x || u->rt_dest_y != u->props.y)) {
      state = Wait(u, u->RTCommandMove(u->rt_dest_x, u->rt_dest_y, u->rt_dest_dir));
      out += Format("  52 move -> %d now at %d %d ap %d\n", state, u->props.x - cx, u->props.y - cy, u->props.ap);
    }
    if (action == 3) {
      // Frames run between the attacks, so the count, the entry and the attacks left are read
      // again for each target. Once no attack is left, the remaining targets are passed over
      // without an order.
      for (uint16_t i = 0; i < u->targets->Count(); ++i) {
        Entity* t = u->targets->Get(i);
        if (!t || u->GetAttacksLeft() == 0) continue;
        state = Wait(u, u->RTCommandAttack(t));
        out += Format("  52 attack %s %08x -> %d health %d\n", t->tmpl->name.c_str(), t->props.id, state,
                      t->props.health);
      }
    } else if (action == 4) {
      // The state is logged as returned; no frames are run to wait for the special.
      out += Format("  52 special -> %d\n", u->RTCommandSpecial());
    }
    return out;
  }

  int cx = 0, cy = 0;
  float now = kStart;
};

TEST_F(AiStepsDriver, AComputerPlayerFightsThroughTheSteps) {
  testsupport::DeleteAllEntities();
  theBulletList().Clear();
  // A fixed seed makes the draws from this generator repeat from run to run, which the checks on
  // the log lines rely on.
  korv::srand(2025);
  theFrameClock().gameTime = now;
  std::vector<uint32_t> ai;
  for (const auto& f : kForces) {
    Entity* e = CreateUnit(f.name, f.player, kNoEntityId);
    ASSERT_NE(e, nullptr) << f.name;
    const int x = cx + f.dx, y = cy + f.dy;
    e->SetPosition(x, y, int(grid->ground_height_at(float(x), float(y))), true, false);
    // 2 and 6 are opposite ones of the eight facings, so the two sides look at each other across
    // the centre.
    e->SetDirection(f.player == 0 ? 2 : 6, true);
    InitUnit(e);
    if (f.player == 1) ai.push_back(e->props.id);
  }
  // Moves and attacks are paid in action points, so every entity of player 1 gets a full turn's
  // worth before the turn starts.
  for (Entity* e = thePlayerTable().records[1].first_entity; e; e = e->next) e->props.ap = e->props.ap_per_turn;
  StartAllianceTurn(1, 0, true);
  std::string summary;
  for (uint32_t id : ai) summary += Drive(id);
  std::ofstream(testsupport::TestOutputDir("units") + "/ai_steps.log") << summary;
  // Closed before the file is read back, so that no buffered line is missing; TearDown closes the
  // logs once more.
  theLogManager().CloseAll();
  const std::string tai = dir.ReadFile("logs/tai.log");
  std::ofstream(testsupport::TestOutputDir("units") + "/ai_steps_tai.log") << tai;

  // Every AI unit walked the states to a choice.
  for (const char* line : {"unit buggy ", "unit lightinfantry ", "  47 -> ", "  77 -> 78 after ", "  51 "})
    EXPECT_NE(summary.find(line), std::string::npos) << line << "\n" << summary;
  EXPECT_NE(tai.find("\tRTChooseDefend"), std::string::npos);
  EXPECT_NE(tai.find("\n\t\t\t\t\tRTWaitStartUnitAction"), std::string::npos) << summary;
  // The infantry stands within rifle range of the enemy's: it has a target and attacks.
  EXPECT_NE(summary.find("  51 fight -> 52 rt_action 3"), std::string::npos) << summary;
  // The line before proves the choice, this one that an order followed: it is written only for a
  // target that exists while an attack is left.
  EXPECT_NE(summary.find("  52 attack "), std::string::npos) << summary;
}


// Every state the real operations return has a step in the tactical AI's machine: the isle and
// group states, the unit states 47 to 82 without the attack chain (50, 53) and 75.
bool MachineHandles(int state) {
  if (state < 1 || state > 82) return false;
  // These numbers lie inside the range but have no step: 42 passes, 43 does not.
  for (int none : {18, 41, 43, 44, 45, 46, 50, 53, 75})
    if (state == none) return false;
  return true;
}

TEST_F(AiStepsDriver, EveryRealTimeOperationReturnsAStateTheMachineHandles) {
  testsupport::DeleteAllEntities();
  theBulletList().Clear();
  korv::srand(2025);
  theFrameClock().gameTime = now;
  const struct {
    const char* name;
    int player, dx, dy;
  } units[] = {{"demo_tank", 1, -30, 40}, {"lightinfantry", 1, 15, 30}, {"buggy", 1, -33, 63},
               {"zenit", 1, 40, 50},      {"orca", 1, 60, -40},         {"demo_tank", 0, -20, -50},
               {"lightinfantry", 0, 10, -20}};
  std::vector<uint32_t> ids;
  for (const auto& f : units) {
    Entity* e = CreateUnit(f.name, f.player, kNoEntityId);
    ASSERT_NE(e, nullptr) << f.name;
    const int x = cx + f.dx, y = cy + f.dy;
    e->SetPosition(x, y, int(grid->ground_height_at(float(x), float(y))), true, false);
    e->SetDirection(f.player == 0 ? 2 : 6, true);
    InitUnit(e);
    if (f.player == 1) ids.push_back(e->props.id);
  }
  for (Entity* e = thePlayerTable().records[1].first_entity; e; e = e->next) e->props.ap = e->props.ap_per_turn;
  StartAllianceTurn(1, 0, true);
  // Filled once, before any unit gets an order, and then shared by all five driven units.
  TAIUnitList enemies(TAIUnitList::kWithValues), allies;
  UnitsOf(0, &enemies);
  UnitsOf(1, &allies);
  // Gathers each wrong state with its unit and operation, so one run shows them all instead of
  // stopping at the first.
  std::string bad;
  // Returns the state it was given, so it can wrap a call without breaking the chain that feeds
  // the next step.
  auto check = [&bad](const char* unit, const char* op, int state) {
    if (!MachineHandles(state)) bad += Format("%s %s -> %d\n", unit, op, state);
    return state;
  };
  for (uint32_t id : ids) {
    auto* u = static_cast<UnitBase*>(theGameServer().FindEntityById(id));
    ASSERT_NE(u, nullptr);
    const char* name = u->tmpl->name.c_str();
    if (!u->range_map) u->BindSharedWorkBuffers();
    int state = check(name, "RTFindRangeStart", u->RTFindRangeStart());
    for (int slices = 0; state != 71 && slices < 2000; ++slices) {
      switch (state) {
        case 72: state = check(name, "RTFindRangeFillStart", u->RTFindRangeFillStart()); break;
        case 73: state = check(name, "RTFindRangeFillTerrain", u->RTFindRangeFillTerrain()); break;
        case 74: state = check(name, "RTFindRangeFillUnits", u->RTFindRangeFillUnits()); break;
        case 69: state = check(name, "RTFindRangeRun1", u->RTFindRangeRun1()); break;
        case 70: state = check(name, "RTFindRangeRun2", u->RTFindRangeRun2()); break;
        // A non-fatal failure; setting 71 ends the loop, so the unit's other operations are still
        // tried.
        default: ADD_FAILURE() << name << " range search in state " << state; state = 71;
      }
    }
    check(name, "RTFindAttackRangeMap", u->RTFindAttackRangeMap(&enemies, &allies));
    state = check(name, "RTFightDefendRun", u->RTFightDefendRun(&allies, &enemies));
    for (int calls = 0; state == kRtSearchPlaces && calls < 500; ++calls)
      state = check(name, "RTFindRangeMap", u->RTFindRangeMap(&enemies, &allies));
    // Both choices are asked whatever the target count, unlike in Drive, because here the returned
    // state is what matters.
    check(name, "RTChooseDefendFightAction", u->RTChooseDefendFightAction(&enemies));
    check(name, "RTChooseDefendNonFightAction", u->RTChooseDefendNonFightAction(&enemies));
    check(name, "RTFindEnemy", u->RTFindEnemy(&enemies));
    PathPointList path(2);
    // Path points count in cells of 8 units. Adding 65536 first keeps the division from rounding
    // toward zero at negative positions: x = -4 gives 65532 / 8 = 8191, just below the 8192 of x =
    // 0. The second point lies 3 cells along x and 2 along y from the first.
    const int gx = (u->props.x + 65536) / 8, gy = (u->props.y + 65536) / 8;
    path.GetPoint(0)->x = gx, path.GetPoint(0)->y = gy;
    path.GetPoint(1)->x = gx + 3, path.GetPoint(1)->y = gy + 2;
    int reached = 0;
    check(name, "RTFollowPath", u->RTFollowPath(&path, &reached));
    check(name, "RTCommandMove", u->RTCommandMove(u->rt_dest_x, u->rt_dest_y, u->rt_dest_dir));
    // Lets the move play out for at most 200 frames, 10 seconds, before the waits are asked once
    // each.
    for (int f = 0; f < 200 && (u->props.flags & kEntityFlagUnitIsActive); ++f) Frame();
    check(name, "RTWaitStartUnitAction", u->RTWaitStartUnitAction());
    check(name, "RTWaitEndUnitAction", u->RTWaitEndUnitAction());
    // No check that the target can be hit: a refused attack must return a state with a step too.
    if (Entity* t = enemies.Get(0)) check(name, "RTCommandAttack", u->RTCommandAttack(t));
    for (int f = 0; f < 200 && (u->props.flags & kEntityFlagUnitIsActive); ++f) Frame();
    check(name, "RTWaitEndUnitAction", u->RTWaitEndUnitAction());
  }
  EXPECT_TRUE(bad.empty()) << bad;
}

// The move of a computer unit that meets an enemy on its way is seen by the machine's wait as an
// interception (82); a human's order leaves the AI command table as it was.
TEST_F(AiStepsDriver, AComputerMoveMetByAnEnemyEndsInTheInterception) {
  testsupport::DeleteAllEntities();
  theBulletList().Clear();
  theFrameClock().gameTime = now;
  Entity* mover = CreateUnit("buggy", 1, kNoEntityId);
  Entity* enemy = CreateUnit("demo_tank", 0, kNoEntityId);
  ASSERT_NE(mover, nullptr);
  ASSERT_NE(enemy, nullptr);
  // Both stand at the same x, 120 apart in y and facing each other, so the way toward the tank
  // leads straight at it.
  const struct {
    Entity* e;
    int dx, dy, dir;
  } places[] = {{mover, -40, 60, 6}, {enemy, -40, -60, 2}};
  for (const auto& p : places) {
    const int x = cx + p.dx, y = cy + p.dy;
    p.e->SetPosition(x, y, int(grid->ground_height_at(float(x), float(y))), true, false);
    p.e->SetDirection(p.dir, true);
    InitUnit(p.e);
  }
  auto* u = static_cast<UnitBase*>(mover);
  u->props.ap = u->props.ap_per_turn;
  StartAllianceTurn(1, 0, true);
  if (!u->range_map) u->BindSharedWorkBuffers();
  for (int state = u->RTFindRangeStart(), slices = 0; state != 71 && slices < 2000; ++slices) {
    switch (state) {
      case 72: state = u->RTFindRangeFillStart(); break;
      case 73: state = u->RTFindRangeFillTerrain(); break;
      case 74: state = u->RTFindRangeFillUnits(); break;
      case 69: state = u->RTFindRangeRun1(); break;
      case 70: state = u->RTFindRangeRun2(); break;
      default: state = 71;
    }
  }
  TAIUnitList enemies(TAIUnitList::kWithValues);
  enemies.Add(enemy);
  // Fatal, like the next check, because the move below uses the destination this call leaves in
  // the unit.
  ASSERT_EQ(u->RTFindEnemy(&enemies), kRtExecuteAction);
  ASSERT_EQ(u->rt_action, 2);
  const int start = u->RTCommandMove(u->rt_dest_x, u->rt_dest_y, u->rt_dest_dir);
  EXPECT_EQ(TAICommandState::GetCommand(1), TAICommandState::COMMAND_RUN_MOVE);
  EXPECT_EQ(start, kRtWaitEnd);
  // Checked before any frame has run: the order itself already cut the path short.
  EXPECT_TRUE(u->props.intercepted) << "the path toward the tank did not stop at its sighting";
  int state = start;
  // Ends at the first state that is not the wait; if 600 frames pass without one, the check below
  // fails on the wait state.
  for (int f = 0; f < kMaxFrames && state == kRtWaitEnd; ++f) {
    Frame();
    state = u->RTWaitEndUnitAction();
  }
  EXPECT_EQ(state, kRtInterception);

  // The human's move: its entry of the table stays as it was.
  TAICommandState::Clear(0);
  auto* tank = static_cast<UnitBase*>(enemy);
  tank->props.ap = tank->props.ap_per_turn;
  if (!tank->range_map) tank->BindSharedWorkBuffers();
  // Given to the server directly and not through RTCommandMove, so a table entry written by the
  // order itself would show up in the check below.
  theGameServer().OrderMove(tank, tank->MakePath(tank->props.x + 9, tank->props.y, tank->props.direction), -1);
  EXPECT_EQ(TAICommandState::GetCommand(0), TAICommandState::COMMAND_NOTHINK);
}

}  // namespace
