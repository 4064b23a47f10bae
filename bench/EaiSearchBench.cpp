// The economic AI's searches on the AI duel (started once, on the recording device): the
// single-call tube router with a cold window (marked stale before every search, so that it is
// loaded ring by ring again) and a warm one, the stepped tube searcher to a found route (steps per
// search as a counter), the site search per placement rule around player 1's headquarters with
// and without the tube check, and a relay chain over 60 tiles. Needs the demo archive: `make build`
// first (KORV_RUN_DIR, else build/run).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>

#include "BenchDemoDuel.h"
#include "ai/EAIController.h"
#include "ai/EAIPlanner.h"
#include "ai/PlacementClassCache.h"
#include "ai/TubePathSearch.h"
#include "ai/TubePathSearch2.h"
#include "buildings/BHQEconomyMode.h"
#include "buildings/BuildingClasses.h"
#include "buildings/TubesNet.h"
#include "core/EntityLookups.h"
#include "core/PlayerTable.h"
#include "objects/Entity.h"
#include "scenario/UnitTemplate.h"
#include "services/GameConstants.h"

namespace {

int RouteLength(const TubePath* p) {
  int n = 0;
  for (int i = 0; p && i + 1 < p->length; ++i)
    n += std::max(std::abs(p->x[size_t(i + 1)] - p->x[size_t(i)]), std::abs(p->y[size_t(i + 1)] - p->y[size_t(i)]));
  return n;
}

// Routes across the west isle (the demo isle's terrain): 50 tiles, and 66, about the longest one
// an isle of the duel gives (they are 96 tiles across at most). The third goes for the east
// isle's headquarters 144 tiles away: the deep sea between them refuses it once the whole west
// isle has been searched and the window loaded out to its limit.
struct Route {
  int sx, sy, gx, gy;
  bool found;
} const kRoutes[] = {{4112, 4126, 4162, 4126, true}, {4112, 4128, 4178, 4132, true}, {4112, 4128, 4256, 4128, false}};

void BM_TubePathSearch2(benchmark::State& state) {
  if (!TheDuel().ok) return state.SkipWithError("the duel did not start: run `make build` first");
  const Route& r = kRoutes[state.range(0)];
  const bool cold = state.range(1) != 0;
  TubePathSearch2 search;
  int length = 0, expanded = 0;
  theTubeSearchWindows().MarkStale();
  for (auto _ : state) {
    if (cold) theTubeSearchWindows().MarkStale();
    std::unique_ptr<TubePath> path(search.Search(r.sx, r.sy, r.gx, r.gy, TubeRect::Tile(r.sx, r.sy), TubeRect::Tile(r.gx, r.gy)));
    if ((path != nullptr) != r.found) return state.SkipWithError(r.found ? "no route" : "a route across the sea");
    length = RouteLength(path.get());
    expanded = search.expanded;
  }
  state.counters["tiles"] = length;
  state.counters["expanded"] = expanded;
  state.counters["searches/s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_TubePathSearch2)->ArgsProduct({{0, 1, 2}, {1, 0}})->ArgNames({"route", "cold"})->Unit(benchmark::kMicrosecond);

void BM_TubePathSearchStepped(benchmark::State& state) {
  if (!TheDuel().ok) return state.SkipWithError("the duel did not start: run `make build` first");
  const Route r{4112, 4140, 4172, 4140, true};
  long steps = 0;
  int length = 0;
  for (auto _ : state) {
    theTubeSearchWindows().MarkStale();
    TubePathSearch search;
    search.rects[TubePathSearch::kStartArea] = TubeRect::Tile(r.sx, r.sy);
    search.rects[TubePathSearch::kGoalArea] = TubeRect::Tile(r.gx, r.gy);
    search.Start(2 * r.sx, 2 * r.sy, 2 * r.gx, 2 * r.gy);
    for (steps = 0; steps < EAIController::kMaxRouteSteps && search.state != TubePathSearch::kFound &&
                    search.state != TubePathSearch::kFailed;
         ++steps)
      search.Step();
    if (search.state != TubePathSearch::kFound) return state.SkipWithError("no route");
    std::unique_ptr<TubePath> path(search.MakeTubePath());
    length = RouteLength(path.get());
  }
  state.counters["steps"] = double(steps);
  state.counters["tiles"] = length;
}
BENCHMARK(BM_TubePathSearchStepped)->Unit(benchmark::kMillisecond);

// Per placement rule around player 1's headquarters: 0 the factory without and 1 with the tube
// check, then the iron mine, the aldinium mine, the pumping station and the harbour.
void BM_FindNearestPlace(benchmark::State& state) {
  if (!TheDuel().ok) return state.SkipWithError("the duel did not start: run `make build` first");
  static const char* const kNames[] = {"lightweaponfactory", "lightweaponfactory", "ironoremine", "aldiniummine",
                                       "pumpingstation", "harbor"};
  const int which = int(state.range(0));
  const UnitTemplate* t = GetUnitTemplate(kNames[which], false);
  EAIController* eai = thePlayerTable().records[1].economy;
  Entity* hq = FindEconomyHQ(1);
  if (!t || !eai || !hq) return state.SkipWithError("no template, controller or headquarters");
  const int rule = BHQEconomyMode::BuildPlaceKindOfType(t->type_id);
  int x = 0, y = 0, orientation = 0;
  for (auto _ : state) {
    x = hq->props.x, y = hq->props.y;
    if (!eai->FindNearestPlace(x, y, t->footprint.length, t->footprint.width, rule, orientation, which == 1))
      return state.SkipWithError("no site");
  }
  state.counters["rule"] = rule;
  state.counters["ring"] = std::max(std::abs(x - hq->props.x), std::abs(y - hq->props.y)) / 16;
}
BENCHMARK(BM_FindNearestPlace)->DenseRange(0, 5)->ArgName("site")->Unit(benchmark::kMicrosecond);

void BM_ConnectTwoPlaces(benchmark::State& state) {
  if (!TheDuel().ok) return state.SkipWithError("the duel did not start: run `make build` first");
  EAIController* eai = thePlayerTable().records[0].economy;
  if (!eai) return state.SkipWithError("no controller");
  // 60 tiles across the west isle.
  constexpr int kStartX = 4110, kGoalX = 4170, kRow = 4128;
  const int x0 = kStartX * 16 - 65536, x1 = kGoalX * 16 - 65536, y = kRow * 16 - 65536;
  // The posts of a chain are ordered at once and stand in the way of the next search: about twenty
  // chains fill every free tile within a hop of the goal, and then there is none. Without the
  // planner no post is ordered, and every search meets the same isle.
  std::unique_ptr<EAIPlanner> planner = std::move(eai->planner);
  bool found = true;
  for (auto _ : state)
    if (found && !(found = eai->ConnectTwoPlaces(x0, y, x1, y))) state.SkipWithError("no chain");
  eai->planner = std::move(planner);
  if (!found) return;
  // The chain's tiles less its two ends.
  const PlacementClassCache& cache = thePlacementClassCache();
  int tiles = 0;
  for (int ty = kRow - 16; ty <= kRow + 16; ++ty)
    for (int tx = kStartX - 16; tx <= kGoalX + 16; ++tx) tiles += (cache.Raw(tx, ty) & kPlaceJoined) != 0;
  state.counters["posts"] = tiles - 2;
}
BENCHMARK(BM_ConnectTwoPlaces)->Unit(benchmark::kMillisecond);

// OnBuildingPlaced of a steel works below player 1's headquarters: the energy net rebuilt and the
// building joined to the tubes net and its plan (the controller held inactive, so that no route is
// searched and no tube laid). The building is removed again, untimed.
void BM_BuildingPlaced(benchmark::State& st) {
  if (!TheDuel().ok) return st.SkipWithError("the duel did not start: run `make build` first");
  PlayerRecord* rec = thePlayerTable().get(1);
  EAIController& eai = *rec->economy;
  eai.active = false;
  EAI_IsActive = 0;
  UnitTemplate* t = GetUnitTemplate("steelworks", true);
  Entity* hq = eai.EconomyHQ();
  if (!t || !hq) {
    st.SkipWithError("no steel works or headquarters");
    return;
  }
  for (auto _ : st) {
    st.PauseTiming();
    auto* b = static_cast<BuildingBase*>(FindBuildingClass(t->type_id)->make());
    b->tmpl = t;
    b->props.owner = 1;
    b->props.id = MakeEntityId(1, 0x0FFFFFF0u);
    b->props.x = hq->props.x;
    b->props.y = hq->props.y + 160;
    b->state = UnderConstruction;
    b->ComputeArea();
    b->next = rec->first_entity;
    rec->first_entity = b;
    st.ResumeTiming();
    eai.OnBuildingPlaced(b);
    st.PauseTiming();
    eai.RemoveBuilding(b);
    rec->first_entity = b->next;
    delete b;
    st.ResumeTiming();
  }
}
BENCHMARK(BM_BuildingPlaced)->Unit(benchmark::kMicrosecond);

}  // namespace
