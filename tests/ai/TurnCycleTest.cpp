// The tactical AI's turn cycle: the attack order table, the mission's settings, mission start on
// a small scene, the turn start's convoy and regrouping, the turn close, the real-time start and
// the end of a computer turn, and single play's turn hand-over between the alliances.
#include <gtest/gtest.h>

#include "AiScene.h"
#include "ai/AITSettings.h"
#include "scenario/GameStateStruct.h"
#include "screens/ComputerPlayers.h"
#include "screens/GameView.h"
#include "services/LogCapture.h"
#include "net/GameServer.h"
#include "platform/app/App.h"
#include "services/CLogManager.h"

namespace {

constexpr int kCorner = 6400, kEast = 7040;

class TurnCycle : public AiScene {
 protected:
  void SetUp() override {
    AiScene::SetUp();
    theAITSettings().Reset();
    Land(100, 100, 0);
    Land(110, 100, 1);
  }
  void TearDown() override {
    SetClockOverride(-1.0f, -1.0f);
    AiScene::TearDown();
  }
};

TEST_F(TurnCycle, AttackOrderTableRanksByEffectiveAttack) {
  LogCapture log;
  std::vector<std::unique_ptr<UnitTemplate>> owned;
  auto make = [&owned](int type, const char* name, int attack, int apTurn, int apAttack, int acc, int accAttack) {
    owned.push_back(std::make_unique<UnitTemplate>());
    UnitTemplate* t = owned.back().get();
    t->type_id = type;
    t->kind = TEMPLATE_UNIT;
    t->name = name;
    t->attack_strength[0] = attack;
    t->action_points[0] = apTurn;
    t->action_points[2] = apAttack;
    t->energy_acc = acc;
    t->energy_attack = accAttack;
    return t;
  };
  const UnitTemplate* byType[AttackOrderTable::kTypes] = {};
  byType[3] = make(3, "twice", 10, 20, 10, 0, 0);        // 2 attacks by AP, energy factor falls back to 1
  byType[4] = make(4, "energetic", 5, 0, 0, 100, 5);     // AP factor 1, min(15, 20) / 4 = 3
  byType[5] = make(5, "tie", 15, 10, 10, 0, 0);           // 15, ties with type 4's 15: later id first
  byType[13] = make(13, "exterminator", 12, 30, 10, 0, 0);  // plain 12
  byType[20] = make(20, "unarmed", 0, 10, 10, 0, 0);      // skipped
  byType[21] = make(21, "weak", 1, 10, 10, 8, 1);         // 1 x 1 x 2
  AttackOrderTable table;
  table.Build(byType);
  const char* expected[] = {"twice", "tie", "energetic", "exterminator", "weak"};
  const int values[] = {20, 15, 15, 12, 2};
  for (int row = 0; row < 5; ++row) {
    ASSERT_NE(table.rows[row][0], nullptr) << row;
    EXPECT_EQ(table.rows[row][0]->name, expected[row]) << row;
    EXPECT_EQ(table.values[row][0], values[row]) << row;
  }
  EXPECT_EQ(table.rows[5][0], nullptr);  // the column ends
  EXPECT_EQ(table.rows[0][1], nullptr);  // nobody attacks class 1
  table.Log();
  EXPECT_EQ(log.Count("\n Units Attacks Order : "), 1);
  char first[128];
  std::snprintf(first, sizeof first, "\n %-15s %4d  %-15s %4d ", "twice", 20, "null", 0);
  EXPECT_EQ(log.Count(first), 1);
}

TEST_F(TurnCycle, MissionStartGroupsEveryOwnUnitAndTakesTheSettings) {
  theAITSettings().values[0][AITSettings::kMaxAttackGroupSize] = 9;
  std::vector<Entity*> own;
  for (int i = 0; i < 6; ++i) own.push_back(Unit(0, 5, kCorner + 10 + i * 7, kCorner + 10 + (i % 2) * 20));
  own.push_back(Unit(0, 2, kCorner + 50, kCorner + 50));
  own.push_back(Unit(0, 1, kCorner + 11, kCorner + 11));
  BuildingAt(0, 62, kCorner + 30, kCorner + 40);
  Entity* enemy = Unit(1, 5, kEast + 10, kCorner + 10);
  ai->StartMission();
  EXPECT_EQ(ai->maxUnitCount, 50);
  EXPECT_EQ(ai->maxAttackGroupSize, 9);
  EXPECT_EQ(ai->isleKind[0], AIT::kIsleExists);
  EXPECT_EQ(ai->isleKind[5], AIT::kIsleMissing);
  for (Entity* e : own) EXPECT_EQ(GroupsHolding(ai, e), 1) << e->TypeId();
  EXPECT_NE(EnemyGroupOf(enemy), nullptr);
  EXPECT_EQ(ai->ownBuildings[0].Count(), 1);
  EXPECT_TRUE(theAttackOrderTable().built);
}

TEST_F(TurnCycle, FirstTurnConvoyWithAndWithoutMwuUnits) {
  Survey();
  theGameStateStruct().moveUnitsMarkerSet = 1;
  theGameStateStruct().moveUnitsTarget[0] = static_cast<float>((kEast + 20) * 8 - kGridWorldHalf);
  theGameStateStruct().moveUnitsTarget[2] = static_cast<float>((kCorner + 20) * 8 - kGridWorldHalf);
  // No "mwu" unit: no convoy, the first turn is over all the same.
  Unit(0, 9, kCorner + 5, kCorner + 5, UNIT_WATER, 5);
  ai->StartTurn();
  EXPECT_FALSE(ai->firstTurn);
  for (const TAIGroupList& l : ai->ownGroups)
    for (uint16_t i = 0; i < l.Count(); ++i) EXPECT_EQ(l.Get(i)->flags & TAIGroup::MOVING, 0u);

  ai->firstTurn = true;
  Entity* a = Unit(0, 9, kCorner + 20, kCorner + 20, UNIT_WATER, 5);
  Entity* b = Unit(0, 36, kCorner + 22, kCorner + 20, UNIT_WATER, 6);
  a->props.SetAiScript("MWU");
  b->props.SetAiScript("mwu");
  ai->AssignUnitToGroup(a);
  ai->StartTurn();
  EXPECT_FALSE(ai->firstTurn);
  TAIGroup* convoy = OwnGroupOf(a);
  ASSERT_NE(convoy, nullptr);
  EXPECT_EQ(convoy, OwnGroupOf(b));
  EXPECT_EQ(convoy->status, TAIGroup::CONVOY);
  EXPECT_NE(convoy->flags & TAIGroup::MOVING, 0u);
  EXPECT_EQ(GroupsHolding(ai, a), 1);
  EXPECT_EQ(ai->state, 1);
}

TEST_F(TurnCycle, CloseTurnAndTheRealTimeStartAndEnd) {
  LogCapture log;
  Survey();
  Entity* post = BuildingAt(0, 66, kCorner + 5, kCorner + 5);
  ai->ownBuildings[0].AddBuilding(post, &ai->clusters[0][0][0]);
  ai->ownBuildings[0].AddBuilding(BuildingAt(0, 66, kCorner + 9, kCorner + 5), &ai->clusters[0][0][0]);
  theGameServer().UnregisterEntityId(post->props.id);  // its id no longer resolves: the entry goes at turn close
  TAIGroup* g = ai->NewGroup(0);
  g->flags |= TAIGroup::WAS_ATTACKED | TAIGroup::CHOOSED;
  g->nextPathPoint = 3;
  ai->ownGroups[0].Push(g);
  ai->state = 4;
  ai->CloseTurn();
  EXPECT_EQ(ai->state, 1);
  EXPECT_EQ(ai->ownBuildings[0].Count(), 1);
  EXPECT_EQ(g->flags & (TAIGroup::WAS_ATTACKED | TAIGroup::CHOOSED), 0u);
  EXPECT_EQ(g->pathPoint, 3);
  EXPECT_EQ(ai->clusters[0][0][0].turnCount, 1);
  EXPECT_EQ(log.Count("\n    Close turn start"), 1);

  // Not running: nothing at all.
  const uint32_t steps = ai->realTimeSteps;
  ai->RealTimeStep();
  EXPECT_EQ(ai->state, 1);
  EXPECT_EQ(ai->realTimeSteps, steps);
  // Running: state 1 notes the start, state 4 waits TAI_TURN_MINIMAL_TIME seconds of game time.
  ai->running = true;
  SetClockOverride(0.0f, 100.0f);
  ai->RealTimeStep();
  EXPECT_EQ(ai->state, 2);
  EXPECT_FLOAT_EQ(ai->realTimeStart, 100.0f);
  ai->state = 4;
  SetClockOverride(0.0f, 115.9f);
  ai->RealTimeStep();
  EXPECT_EQ(ai->state, 4);
  EXPECT_TRUE(Trace("GameServer::EndTurn").empty());
  SetClockOverride(0.0f, 116.0f);
  ai->RealTimeStep();
  EXPECT_EQ(ai->state, 0);
  EXPECT_EQ(log.Count("\n  END OF TAI REAL TIME WORKING \n"), 1);
  EXPECT_EQ(Trace("GameServer::EndTurn"), (std::vector<std::string>{"GameServer::EndTurn 0 0"}));
  ai->running = false;
}

TEST_F(TurnCycle, DroppedEnemyGroupsAreFreedOnceNothingPointsAtThem) {
  Survey();
  Entity* e = Unit(1, 5, kEast + 10, kCorner + 10);
  ai->FormInitialEnemyGroups(1);
  TAIGroup* enemy = EnemyGroupOf(e);
  ASSERT_NE(enemy, nullptr);
  TAIGroup* own = ai->NewGroup(0);
  own->AddUnit(Unit(0, 5, kCorner + 10, kCorner + 10));
  own->status = TAIGroup::MOVE;
  own->targetGroup = enemy;
  ai->ownGroups[0].Push(own);
  enemy->RemoveUnit(e);  // destroyed
  e->props.destruction_time = 0.0f;
  ai->StartTurn();
  // Dropped from the list but kept: the moving group still points at it.
  EXPECT_FALSE(ai->IsEnemyGroupListed(enemy));
  ASSERT_EQ(ai->droppedEnemyGroups.size(), 1u);
  EXPECT_EQ(own->targetGroup, enemy);
  own->targetGroup = nullptr;
  ai->StartTurn();
  EXPECT_TRUE(ai->droppedEnemyGroups.empty());
}

TEST_F(TurnCycle, ComputerPlayersStepOnlyInTheirAlliancesTurn) {
  PlayerTable& players = thePlayerTable();
  players.records[0].control = PLAYER_COMPUTER;
  players.records[1].control = PLAYER_COMPUTER;
  for (AIT* a : {ai, enemyAi}) {
    a->running = true;
    a->state = 4;
    a->realTimeStart = GetGameClock();
  }
  theGameStateStruct().turnWord = 1;
  const uint32_t own = ai->realTimeSteps, other = enemyAi->realTimeSteps;
  for (int i = 0; i < 10; ++i) TickComputerPlayers();
  EXPECT_EQ(ai->realTimeSteps, own);
  EXPECT_EQ(enemyAi->realTimeSteps, other + 10);
  enemyAi->state = 0;  // its turn is over: no more steps
  TickComputerPlayers();
  EXPECT_EQ(enemyAi->realTimeSteps, other + 10);
  for (AIT* a : {ai, enemyAi}) a->running = false;
}

// A computer player that thinks goes on within the frame: from its turn's start through the isle
// walk and the free units' pass to the wait for the turn's minimal time in one frame. A step a
// frame made its turn as long as its steps times the frame time. Waiting, it takes one step a
// frame.
TEST_F(TurnCycle, AThinkingComputerPlayerGoesOnWithinTheFrameAndAWaitingOneTakesAStep) {
  Survey();
  TAIGroup* g = ai->NewGroup(0);
  ai->ownGroups[0].Push(g);  // free: skipped in the group walk
  PlayerTable& players = thePlayerTable();
  players.records[0].control = PLAYER_COMPUTER;
  theGameStateStruct().turnWord = 0;
  SetClockOverride(0.0f, 50.0f);
  ai->running = true;
  ai->state = 1;
  const uint32_t before = ai->realTimeSteps;
  TickComputerPlayers();
  EXPECT_EQ(ai->state, 4);
  EXPECT_GT(ai->realTimeSteps - before, 5u);
  EXPECT_TRUE(ai->WaitsOnGame());
  const uint32_t waiting = ai->realTimeSteps;
  TickComputerPlayers();
  EXPECT_EQ(ai->realTimeSteps, waiting + 1);
  EXPECT_EQ(ai->state, 4);
  ai->running = false;
  players.records[0].control = PLAYER_PASSIVE;
}

// The time a computer player's steps take does not pass on the game clock in single play, so
// that a slow machine gives it neither a longer turn nor its factories more time; a network
// session keeps the clock its peers share. Each line the machine logs takes 20 ms here.
uint64_t theSlowTick = 0;
uint64_t SlowTick() { return theSlowTick; }
void SlowLine(const char*) { theSlowTick += 20; }

TEST_F(TurnCycle, TheComputersThinkingTakesNoGameTimeInSinglePlay) {
  Survey();
  for (int i = 0; i < 3; ++i) ai->ownGroups[0].Push(ai->NewGroup(0));
  PlayerTable& players = thePlayerTable();
  players.records[0].control = PLAYER_COMPUTER;
  theGameStateStruct().turnWord = 0;
  theLogManager().Init();
  theLogManager().SetToDebugger(CLogManager::ChTai, true);
  theLogManager().SetDebuggerSink(&SlowLine);
  papp::SetTickSource(&SlowTick);
  SetClockOverride(-1.0f, -1.0f);
  ResetGameClock(100.0f);
  for (const bool network : {false, true}) {
    SCOPED_TRACE(network ? "network" : "single play");
    theGameServer().NetworkGameActive = network;
    ai->running = true;
    ai->state = 1;
    const uint64_t ticks = theSlowTick;
    const float start = GetGameClock();
    TickComputerPlayers();
    ASSERT_GT(theSlowTick, ticks + 40) << "the machine logged too little to take time";
    EXPECT_FLOAT_EQ(ai->realTimeStart, start);
    if (network)
      EXPECT_NEAR(GetGameClock() - start, static_cast<float>(theSlowTick - ticks) * 0.001f, 1e-4f);
    else
      EXPECT_FLOAT_EQ(GetGameClock(), start);
  }
  theGameServer().NetworkGameActive = false;
  papp::SetTickSource(nullptr);
  ResetGameClock(100.0f);
  theLogManager().SetDebuggerSink(nullptr);
  theLogManager().CloseAll();
  ai->running = false;
  players.records[0].control = PLAYER_PASSIVE;
}

// Players 0 (alliance 0) and 1 (alliance 1); only the turn word's low 16 bits name the alliance.
TEST_F(TurnCycle, TheStepGoesToRunningComputerPlayersOfTheTurnsAlliance) {
  PlayerTable& players = thePlayerTable();
  struct Case {
    const char* what;
    uint32_t turnWord;
    int control1;
    int32_t state1;
    int ticks;  // 10 in fast forward
    uint32_t steps0, steps1;
  } cases[] = {
      {"alliance 1, fast forward", 0x00000001, PLAYER_COMPUTER, 4, 10, 0, 10},
      {"alliance 1, once", 0x00000001, PLAYER_COMPUTER, 4, 1, 0, 1},
      {"high bits ignored: alliance 1", 0x00070001, PLAYER_COMPUTER, 4, 1, 0, 1},
      {"high bits ignored: alliance 0", 0x00010000, PLAYER_COMPUTER, 4, 10, 10, 0},
      {"a human player of the turn", 0x00000001, PLAYER_HUMAN, 4, 10, 0, 0},
      {"a machine at rest", 0x00000001, PLAYER_COMPUTER, 0, 10, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    players.records[0].control = PLAYER_COMPUTER;
    players.records[1].control = c.control1;
    for (AIT* a : {ai, enemyAi}) {
      a->running = true;
      a->state = 4;
      a->realTimeStart = GetGameClock();
    }
    enemyAi->state = c.state1;
    theGameStateStruct().turnWord = c.turnWord;
    const uint32_t before0 = ai->realTimeSteps, before1 = enemyAi->realTimeSteps;
    for (int i = 0; i < c.ticks; ++i) TickComputerPlayers();
    EXPECT_EQ(ai->realTimeSteps - before0, c.steps0);
    EXPECT_EQ(enemyAi->realTimeSteps - before1, c.steps1);
  }
  for (AIT* a : {ai, enemyAi}) a->running = false;
  players.records[1].control = PLAYER_COMPUTER;
}

TEST_F(TurnCycle, SinglePlayTurnsPassBetweenTheAlliances) {
  PlayerTable& players = thePlayerTable();
  GameServer& server = theGameServer();
  struct Case {
    const char* what;
    int controls[3];  // players 0 (alliance 0), 1 and 2 (alliance 1)
    int turnAlliance;
    std::vector<std::pair<int, int>> ends;  // (kind, player)
    int finalAlliance;
  } cases[] = {
      {"the human ends", {PLAYER_HUMAN, PLAYER_COMPUTER, PLAYER_COMPUTER}, 0, {{0, -1}}, 1},
      {"the button: the local human", {PLAYER_HUMAN, PLAYER_COMPUTER, PLAYER_COMPUTER}, 0, {{0, 0}}, 1},
      {"an enemy during the human's turn", {PLAYER_HUMAN, PLAYER_COMPUTER, PLAYER_COMPUTER}, 0, {{0, 1}}, 0},
      {"one of two enemies", {PLAYER_HUMAN, PLAYER_COMPUTER, PLAYER_COMPUTER}, 1, {{0, 1}}, 1},
      {"both enemies", {PLAYER_HUMAN, PLAYER_COMPUTER, PLAYER_COMPUTER}, 1, {{0, 1}, {0, 2}}, 0},
      {"the timer", {PLAYER_HUMAN, PLAYER_COMPUTER, PLAYER_COMPUTER}, 1, {{1, -1}}, 0},
      {"duel: local computer ends", {PLAYER_COMPUTER, PLAYER_COMPUTER, PLAYER_PASSIVE}, 0, {{0, 0}}, 1},
      {"duel: the other ends", {PLAYER_COMPUTER, PLAYER_COMPUTER, PLAYER_PASSIVE}, 1, {{0, 1}}, 0},
  };
  for (const Case& c : cases) {
    for (int p = 0; p < 3; ++p) players.records[p].control = c.controls[p];
    players.records[2].alliance = 1;
    server.CountSinglePlayTurnEnders();
    theGameStateStruct().turnWord = static_cast<uint32_t>(c.turnAlliance);
    for (auto [kind, player] : c.ends) server.EndTurn(kind, player);
    EXPECT_EQ(theGameStateStruct().TurnAlliance(), c.finalAlliance) << c.what;
  }
  for (int p = 0; p < 3; ++p) players.records[p].control = PLAYER_PASSIVE;
}

}  // namespace
