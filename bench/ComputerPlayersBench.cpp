// The computer players' headline figures on the AI duel with 200 more tanks per player:
// - their whole cost per frame in fast-forward (ten TickComputerPlayers calls and both economies'
//   Tick a frame) over one turn of player 0, mean and worst frame in microseconds, beside the same
//   frames' UpdateEntities (the goal: below 1). The frame that ends the turn also hands it over
//   (the next alliance's turn start and the turn's autosave), so it is given apart.
// - AIT::StartTurn with all its orders in milliseconds, beside AIT::StartMission of the same run.
// Needs the demo archive: `make build` first (KORV_RUN_DIR, else build/run).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>

#include "BenchDemoDuel.h"
#include "BenchFrameClock.h"
#include "ai/AIT.h"
#include "screens/ComputerPlayers.h"
#include "ai/EAIController.h"
#include "core/EntityUpdate.h"
#include "core/PlayerTable.h"
#include "core/RunFrame.h"
#include "objects/Bullet.h"
#include "objects/Entity.h"
#include "scenario/GameStateStruct.h"
#include "scenario/UnitCreation.h"
#include "screens/GameView.h"

namespace {

using Clock = std::chrono::steady_clock;

double Micros(Clock::duration d) { return std::chrono::duration<double, std::micro>(d).count(); }

// 200 tanks per player in rows of 20 beside each economy headquarters; made once.
bool CrowdedDuel() {
  static const bool crowded = [] {
    if (!TheDuel().ok) return false;
    const int origins[2][2] = {{600, 300}, {2380, 380}};
    for (int p : {0, 1})
      for (int i = 0; i < 200; ++i) {
        Entity* e = CreateUnit("demo_tank", p, kNoEntityId);
        if (!e) return false;
        e->SetPosition(origins[p][0] + (i % 20) * 24, origins[p][1] + (i / 20) * 24, 60, true, true);
        e->RecalcAttributes();
        e->props.health = e->props.health_max;
      }
    return true;
  }();
  return crowded;
}

void Refill(int player) {
  for (Entity* e = thePlayerTable().records[player].first_entity; e; e = e->next)
    if (e->IsUnit()) e->RestoreFull();
}

void BM_ComputerPlayersPerFrame(benchmark::State& state) {
  if (!CrowdedDuel()) return state.SkipWithError("the duel did not start: run `make build` first");
  PlayerTable& players = thePlayerTable();
  double startMissionMs = 0;
  for (int p : {0, 1}) {
    players.records[p].control = PLAYER_COMPUTER;
    players.records[p].tactical_ai->SetPlayer(static_cast<uint8_t>(p));
    const auto t0 = Clock::now();
    players.records[p].tactical_ai->StartMission();
    startMissionMs += Micros(Clock::now() - t0) / 1000.0;
  }
  double aiSum = 0, aiWorst = 0, updateSum = 0, lastAi = 0, startTurnMs = 0;
  int frames = 0;
  float now = 2000.0f;
  for (auto _ : state) {
    theGameStateStruct().turnWord &= ~0xFFFFu;  // alliance 0 has the turn
    Refill(0);
    AIT& ai = *players.records[0].tactical_ai;
    const auto s0 = Clock::now();
    ai.StartTurn();
    startTurnMs = Micros(Clock::now() - s0) / 1000.0;
    ai.running = true;
    ai.state = 1;
    aiSum = aiWorst = updateSum = lastAi = 0;
    frames = 0;
    for (; frames < 20000 && theGameStateStruct().TurnAlliance() == 0; ++frames) {
      now += 0.1f;
      SetBenchFrameTime(now);
      const auto t0 = Clock::now();
      for (int k = 0; k < 10; ++k) TickComputerPlayers();
      for (int p : {0, 1})
        if (EAIController* eai = players.records[p].economy) eai->Tick(now);
      const auto t1 = Clock::now();
      theBulletList().Update(now);
      UpdateEntities(now);
      const auto t2 = Clock::now();
      const double a = Micros(t1 - t0);
      aiSum += a, updateSum += Micros(t2 - t1), lastAi = a;
      aiWorst = std::max(aiWorst, a);
    }
    ai.running = false;
    ai.state = 0;
    for (int i = 0; i < 600 && theBulletList().Head(); ++i) {
      now += 0.1f;
      SetBenchFrameTime(now);
      theBulletList().Update(now);
      UpdateEntities(now);
    }
  }
  SetClockOverride(-1.0f, -1.0f);
  const double n = std::max(frames, 1), steady = std::max(frames - 1, 1);
  state.counters["frames"] = frames;
  state.counters["ai_mean_us"] = aiSum / n;
  state.counters["ai_worst_us"] = aiWorst;
  state.counters["update_mean_us"] = updateSum / n;
  state.counters["ai_per_update"] = updateSum > 0 ? aiSum / updateSum : 0;
  state.counters["handover_us"] = lastAi;
  state.counters["ai_per_update_wo_handover"] = updateSum > 0 ? (aiSum - lastAi) / steady / (updateSum / n) : 0;
  state.counters["start_turn_ms"] = startTurnMs;
  state.counters["start_mission_ms"] = startMissionMs / 2;
  state.counters["start_turn_per_start_mission"] = startMissionMs > 0 ? startTurnMs / (startMissionMs / 2) : 0;
}
BENCHMARK(BM_ComputerPlayersPerFrame)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
