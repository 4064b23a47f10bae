// The computer players in real time on the AI duel with 200 more tanks per player: a whole turn of
// player 0 in fast-forward (ten TickComputerPlayers calls a frame), its mean and worst frame in
// microseconds beside the same frames' UpdateEntities (the goal: the AI's share of a frame below
// the entity update's); and the real-time steps per second of one group of 10 tanks fighting 10
// enemy tanks. Needs the demo archive: `make build` first (KORV_RUN_DIR, else build/run).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>

#include "BenchDemoDuel.h"
#include "BenchFrameClock.h"
#include "ai/AIT.h"
#include "screens/ComputerPlayers.h"
#include "core/EntityUpdate.h"
#include "core/RunFrame.h"
#include "core/PlayerTable.h"
#include "objects/Bullet.h"
#include "objects/Entity.h"
#include "scenario/GameStateStruct.h"
#include "scenario/UnitCreation.h"
#include "scenario/UnitTemplate.h"
#include "screens/GameView.h"
#include "services/GameConstants.h"

namespace {

using Clock = std::chrono::steady_clock;

double Micros(Clock::duration d) { return std::chrono::duration<double, std::micro>(d).count(); }

// Frames until no bullet flies (a shooter stays busy until its bullet lands).
void Drain(float* now) {
  for (int i = 0; i < 600 && theBulletList().Head(); ++i) {
    *now += 0.1f;
    SetBenchFrameTime(*now);
    theBulletList().Update(*now);
    UpdateEntities(*now);
  }
}

// 200 tanks per player in rows of 20, 24 world units apart, beside each economy headquarters, and
// 10 of player 1's just below player 0's rows (the fighting group's enemies); made once.
bool CrowdedDuel() {
  static const bool crowded = [] {
    if (!TheDuel().ok) return false;
    const int origins[2][2] = {{600, 300}, {2380, 380}};
    auto tank = [](int p, int x, int y) {
      Entity* e = CreateUnit("demo_tank", p, kNoEntityId);
      if (!e) return false;
      e->SetPosition(x, y, 60, true, true);
      e->RecalcAttributes();
      e->props.health = e->props.health_max;
      return true;
    };
    for (int p : {0, 1})
      for (int i = 0; i < 200; ++i)
        if (!tank(p, origins[p][0] + (i % 20) * 24, origins[p][1] + (i / 20) * 24)) return false;
    for (int i = 0; i < 10; ++i)
      if (!tank(1, 600 + i * 24, 300 + 10 * 24 + 40)) return false;
    return true;
  }();
  return crowded;
}

void Refill(int player) {
  for (Entity* e = thePlayerTable().records[player].first_entity; e; e = e->next)
    if (e->IsUnit()) {
      e->props.ap = e->props.ap_per_turn;
      e->props.health = e->props.health_max;
      e->props.energy = e->props.energy_max;
    }
}

// One group of player 0's 10 tanks nearest the enemy row, fighting those 10: the machine from the
// group's start to its end, a frame of entity updates every ten steps (not timed), again and
// again with everything refilled; the steps' own time only.
void BM_RealTimeStepsOfAFightingGroup(benchmark::State& state) {
  if (!CrowdedDuel()) return state.SkipWithError("the duel did not start: run `make build` first");
  PlayerTable& players = thePlayerTable();
  players.records[0].control = players.records[1].control = PLAYER_COMPUTER;
  AIT& ai = *players.records[0].tactical_ai;
  ai.SetPlayer(0);
  ai.Reset();
  TAIGroup* own = ai.NewGroup(0);
  TAIGroup* enemy = ai.NewGroup(0);
  int n = 0;
  for (Entity* e = players.records[0].first_entity; e; e = e->next)
    if (e->IsUnit() && e->props.y == 300 + 9 * 24 && n < 10) own->AddUnit(e), ++n;
  n = 0;
  for (Entity* e = players.records[1].first_entity; e; e = e->next)
    if (e->IsUnit() && e->props.y < 600 && n < 10) enemy->AddUnit(e), ++n;
  enemy->status = TAIGroup::ENEMY_HAS_OPPONENT;
  ai.ownGroups[0].Push(own);
  ai.enemyGroups[0].Push(enemy);
  theGameStateStruct().turnWord &= ~0xFFFFu;
  int64_t steps = 0;
  double seconds = 0;
  float now = 5000.0f;
  for (auto _ : state) {
    Refill(0);
    Refill(1);
    // Seen by player 0 all along (no sight pass runs here).
    for (uint16_t i = 0; i < enemy->units->Count(); ++i)
      if (Entity* e = enemy->units->Get(i)) e->props.seen_mask = 0xFFFFFFFFu;
    own->status = TAIGroup::FIGHT;
    own->fightStatus = TAIGroup::FIGHT_DEFENCE_MODE;
    own->enemyGroup = enemy;
    ai.stateStack->Clear();
    ai.currentGroup = own;
    ai.walkIndex = 0;
    ai.walkCount = 1;
    ai.state = 14;
    ai.running = true;
    Clock::duration spent{};
    for (int k = 0; k < 20000 && ai.state != 6 && ai.state != 8; ++k) {
      const auto t0 = Clock::now();
      ai.RealTimeStep();
      spent += Clock::now() - t0;
      ++steps;
      if (k % 10 == 9) {
        now += 0.1f;
        SetBenchFrameTime(now);
        theBulletList().Update(now);
        UpdateEntities(now);
      }
    }
    ai.running = false;
    Drain(&now);
    seconds += std::chrono::duration<double>(spent).count();
    state.SetIterationTime(std::chrono::duration<double>(spent).count());
  }
  SetClockOverride(-1.0f, -1.0f);
  state.counters["steps_per_second"] = seconds > 0 ? static_cast<double>(steps) / seconds : 0;
  state.counters["steps"] = static_cast<double>(steps);
  ai.Reset();
}
BENCHMARK(BM_RealTimeStepsOfAFightingGroup)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);


void BM_ComputerPlayersFrameOverAWholeTurn(benchmark::State& state) {
  if (!CrowdedDuel()) return state.SkipWithError("the duel did not start: run `make build` first");
  PlayerTable& players = thePlayerTable();
  for (int p : {0, 1}) {
    players.records[p].control = PLAYER_COMPUTER;
    players.records[p].tactical_ai->SetPlayer(static_cast<uint8_t>(p));
    players.records[p].tactical_ai->StartMission();
  }
  double aiSum = 0, aiWorst = 0, updateSum = 0, updateWorst = 0, lastAi = 0;
  int frames = 0;
  int64_t steps = 0;
  float now = 1000.0f;
  for (auto _ : state) {
    theGameStateStruct().turnWord &= ~0xFFFFu;  // alliance 0 has the turn
    Refill(0);
    AIT& ai = *players.records[0].tactical_ai;
    ai.StartTurn();
    ai.realTimeSteps = 0;
    ai.running = true;
    ai.state = 1;
    aiSum = aiWorst = updateSum = updateWorst = 0;
    frames = 0;
    // A tenth of a second a frame, until the AI's own end of turn hands the turn over.
    for (; frames < 20000 && theGameStateStruct().TurnAlliance() == 0; ++frames) {
      now += 0.1f;
      SetBenchFrameTime(now);
      const auto t0 = Clock::now();
      for (int k = 0; k < 10; ++k) TickComputerPlayers();
      const auto t1 = Clock::now();
      theBulletList().Update(now);
      UpdateEntities(now);
      const auto t2 = Clock::now();
      const double a = Micros(t1 - t0), u = Micros(t2 - t1);
      aiSum += a, updateSum += u, lastAi = a;
      aiWorst = std::max(aiWorst, a), updateWorst = std::max(updateWorst, u);
    }
    steps = static_cast<int64_t>(ai.realTimeSteps);
    ai.running = false;
    ai.state = 0;
    Drain(&now);
  }
  state.counters["ai_steps"] = static_cast<double>(steps);
  SetClockOverride(-1.0f, -1.0f);
  const double n = std::max(frames, 1);
  state.counters["frames"] = frames;
  state.counters["ai_mean_us"] = aiSum / n;
  state.counters["ai_worst_us"] = aiWorst;
  state.counters["update_mean_us"] = updateSum / n;
  state.counters["update_worst_us"] = updateWorst;
  state.counters["ai_per_update"] = updateSum > 0 ? aiSum / updateSum : 0;
  // The last frame also starts the other alliance's turn (single play hands it over at once).
  state.counters["handover_us"] = lastAi;
  state.counters["ai_mean_wo_handover_us"] = frames > 1 ? (aiSum - lastAi) / (n - 1) : 0;
}
BENCHMARK(BM_ComputerPlayersFrameOverAWholeTurn)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
