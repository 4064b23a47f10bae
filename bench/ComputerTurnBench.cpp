// One turn of m1's computer player with an army of 50 units, from its turn start to its own end of
// turn, on frames of a quick machine (1/60 s) and of a slow one (1/10 s). Reported beside the
// turn's own unit moves (moves_s: the game seconds in which one of its units moved or fired):
// - turn_s and work_s: the turn's game seconds, and those until the machine had nothing left but the
//   turn's minimal time; work_per_moves = work_s / moves_s (the goal: about 1, and the same on
//   both machines);
// - frames and steps of the turn, and the AI's own processor time in it (think_ms: the turn start,
//   start_ms, and the real-time steps, at most worst_frame_ms in a frame) beside the entity updates
//   of the same frames (update_ms).
// Needs the demo archive: `make build` first (KORV_RUN_DIR, else build/run).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <string>

#include "BenchCrSession.h"
#include "BenchDemoMission.h"
#include "BenchFrameClock.h"
#include "BenchRunDir.h"
#include "ai/AIT.h"
#include "core/EntityUpdate.h"
#include "core/PlayerTable.h"
#include "core/RunFrame.h"
#include "core/TurnChange.h"
#include "objects/Bullet.h"
#include "objects/Entity.h"
#include "scenario/GameStateStruct.h"
#include "scenario/MissionLoader.h"
#include "scenario/ObjectLoader.h"
#include "scenario/UnitTemplate.h"
#include "screens/ComputerPlayers.h"
#include "screens/GameView.h"
#include "services/FileLibrary.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kComputer = 1, kArmy = 50;
constexpr int kTypeCreator = 10, kTypeEconomyHq = 62, kTypeMilitaryHq = 68;

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

const Entity* FirstOfType(int player, int type) {
  for (Entity* e = thePlayerTable().records[player].first_entity; e; e = e->next)
    if (e->TypeId() == type) return e;
  return nullptr;
}

int ArmedUnits(int player) {
  int n = 0;
  for (Entity* e = thePlayerTable().records[player].first_entity; e; e = e->next)
    n += e->IsUnit() && e->TypeId() != kTypeCreator && !e->Carrier();
  return n;
}

// m1 as single play starts it, with the computer's army made up to 50 units: tanks, buggies and
// light infantry in a block halfway between its headquarters and the human's military
// headquarters, each on a free place near its slot.
bool StartM1WithAnArmy() {
  if (theGrid) UnloadMission(true);
  if (!PrepareDemoScenario("m1")) return false;
  const Entity* own = FirstOfType(kComputer, kTypeEconomyHq);
  const Entity* target = FirstOfType(0, kTypeMilitaryHq);
  if (!own || !target) return false;
  const int cx = (own->props.x + target->props.x) / 2, cy = (own->props.y + target->props.y) / 2;
  const char* const kinds[3] = {"demo_tank", "buggy", "lightinfantry"};
  std::string text;
  for (int i = 0, n = ArmedUnits(kComputer); n + i < kArmy; ++i) {
    const int x = cx - 180 + (i % 10) * 40, y = cy - 80 + (i / 10) * 40;
    text += "object \"" + std::string(kinds[i % 3]) + "\" {\n\tposition " + std::to_string(x) + " 60 " +
            std::to_string(y) + ";\n\tdirection 6;\n}\n";
  }
  ObjectLoadOptions options;
  options.refill = true;
  options.placement = 1;
  LoadObjectsFromText(text.data(), text.size(), kComputer, options);
  return ArmedUnits(kComputer) >= kArmy;
}

bool AnyActive(int player) {
  for (Entity* e = thePlayerTable().records[player].first_entity; e; e = e->next)
    if (e->IsUnit() && (e->props.flags & kEntityFlagUnitIsActive)) return true;
  return false;
}

void BM_ComputerTurnWithAnArmy(benchmark::State& state) {
  const float step = 1.0f / static_cast<float>(state.range(0));
  BenchCrSession session;
  const std::string archive = benchsupport::RunDir() + "/data/system.fs";
  if (!session.ok || theFileLibrary().MountHostFile(archive.c_str(), 0) != 1)
    return state.SkipWithError("no demo archive: run `make build` first");
  double turnS = 0, workS = 0, movesS = 0, thinkMs = 0, updateMs = 0, startMs = 0, worstMs = 0;
  int frames = 0;
  uint32_t steps = 0;
  for (auto _ : state) {
    if (!StartM1WithAnArmy()) return state.SkipWithError("m1 did not start with the army");
    AIT& ai = *thePlayerTable().records[kComputer].tactical_ai;
    float now = 100.0f;
    SetBenchFrameTime(now);
    Clock::duration think{}, update{};
    const auto t0 = Clock::now();
    StartAllianceTurn(thePlayerTable().records[kComputer].alliance, 180, true);
    think += Clock::now() - t0;
    startMs = Ms(think);
    worstMs = 0;
    const uint32_t stepsBefore = ai.realTimeSteps;
    const float start = now;
    float workEnd = -1.0f, moves = 0.0f;
    frames = 0;
    // Until the machine ends its turn itself, within a bound far above the turn time limit.
    for (; frames < 20000 && theGameStateStruct().TurnAlliance() == thePlayerTable().records[kComputer].alliance;
         ++frames) {
      now += step;
      SetBenchFrameTime(now);
      const auto a = Clock::now();
      TickComputerPlayers();
      const auto b = Clock::now();
      theBulletList().Update(now);
      UpdateEntities(now);
      update += Clock::now() - b;
      think += b - a;
      worstMs = std::max(worstMs, Ms(b - a));
      if (AnyActive(kComputer)) moves += step;
      if (workEnd < 0.0f && ai.state == 4) workEnd = now;
    }
    turnS = now - start;
    workS = (workEnd < 0.0f ? now : workEnd) - start;
    movesS = moves;
    thinkMs = Ms(think);
    updateMs = Ms(update);
    steps = ai.realTimeSteps - stepsBefore;
  }
  if (theGrid) UnloadMission(true);
  SetClockOverride(-1.0f, -1.0f);
  state.counters["turn_s"] = turnS;
  state.counters["work_s"] = workS;
  state.counters["moves_s"] = movesS;
  state.counters["work_per_moves"] = movesS > 0 ? workS / movesS : 0;
  state.counters["frames"] = frames;
  state.counters["steps"] = steps;
  state.counters["think_ms"] = thinkMs;
  state.counters["start_ms"] = startMs;
  state.counters["worst_frame_ms"] = worstMs;
  state.counters["update_ms"] = updateMs;
  state.counters["think_per_update"] = updateMs > 0 ? thinkMs / updateMs : 0;
}
// Frames per second of the machine.
BENCHMARK(BM_ComputerTurnWithAnArmy)->Arg(60)->Arg(10)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
