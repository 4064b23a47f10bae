// Visibility on the demo isle: the full recompute with 200 units per alliance, and single sight
// tests between units per second (run `make build` first for the demo archive).
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "BenchDemoGrid.h"
#include "objects/Entity.h"
#include "objects/SightManager.h"
#include "scenario/GameStateStruct.h"
#include "net/GameServer.h"
#include "scenario/UnitCreation.h"
#include "scenario/UnitTemplate.h"

namespace {

// Players 0 (local) and 1 in two alliances, each with n units spread over the isle.
struct Armies {
  // Every unit's tmpl points at this member. It is declared before units, so it is destroyed after
  // them and the pointer holds for as long as the entities exist.
  UnitTemplate tank;
  std::vector<std::unique_ptr<Entity>> units;
  explicit Armies(Grid* grid, int n) {
    tank.kind = TEMPLATE_UNIT;
    tank.type_id = 26;
    tank.unit_type = UNIT_HEAVY_GROUND;
    tank.move_type = 3;
    tank.footprint.length = 8;
    tank.footprint.width = 6;
    tank.footprint.height = 4;
    PlayerTable& players = thePlayerTable();
    players.Create();
    players.local_player = 0;
    GameStateStruct& gs = theGameStateStruct();
    for (int p = 0; p < 2; ++p) {
      players.records[p].Reset();
      players.records[p].alliance = p;
      // Each player gets a bit of its own: player 0 has mask 1 and player 1 has mask 2.
      players.records[p].visibility_mask = 1 << p;
      gs.alliances[p].members[0] = p;
      gs.alliances[p].count = 1;
    }
    benchdata::IslePoints points;
    // Owners alternate, even indices for player 0 and odd ones for player 1. BM_CanSeePairs relies
    // on this order to pick opponents. With n = 200 this makes 400 units.
    for (int i = 0; i < 2 * n; ++i) {
      auto e = std::make_unique<Entity>();
      e->tmpl = &tank;
      const int player = i % 2;
      AddToPlayerList(e.get(), player);
      // The id has to be set before the next line, which registers the entity under it.
      e->props.id = TakeEntityId(player, kNoEntityId);
      theGameServer().RegisterEntityId(e->props.id, e.get());
      // The ground plane's second axis is z in the points but y in props; the elevation goes into
      // height.
      e->props.x = static_cast<int>(points.x[i % 1024]);
      e->props.y = static_cast<int>(points.z[i % 1024]);
      e->props.height = static_cast<int>(grid->ground_height_at(points.x[i % 1024], points.z[i % 1024]));
      e->props.direction = i % 8;
      e->props.sight_range = 250;
      e->props.radar_range = 400;
      units.push_back(std::move(e));
    }
  }
  // This body runs before the members are destroyed, so the list heads are cleared while the
  // entities still exist and do not point at freed units afterwards.
  ~Armies() {
    PlayerTable& players = thePlayerTable();
    for (int p = 0; p < 2; ++p) players.records[p].first_entity = nullptr;
  }
};

void BM_RecomputeAll(benchmark::State& state) {
  Grid* grid = benchdata::DemoGrid("SightBench");
  if (!grid) return state.SkipWithError("no demo isle");
  theGrid = grid;
  Armies armies(grid, static_cast<int>(state.range(0)));
  for (auto _ : state) SightManager::RecomputeAll();
  // One recompute counts as both sides' units, 400 items for an argument of 200.
  state.SetItemsProcessed(state.iterations() * state.range(0) * 2);
  theGrid = nullptr;
}
BENCHMARK(BM_RecomputeAll)->Arg(200)->Unit(benchmark::kMillisecond);

// Sight tests between units of the two sides: pairs per second, seen or not.
void BM_CanSeePairs(benchmark::State& state) {
  Grid* grid = benchdata::DemoGrid("SightBench");
  if (!grid) return state.SkipWithError("no demo isle");
  theGrid = grid;
  Armies armies(grid, 200);
  size_t i = 0, seen = 0;
  const size_t n = armies.units.size();
  for (auto _ : state) {
    Entity* o = armies.units[i % n].get();
    // 7i + 1 has the opposite parity to i, and n = 400 is even, so the remainder keeps it: the two
    // units always belong to different players. For i = 57 the observer is unit 57 (player 1) and
    // the target is 400 % 400 = unit 0 (player 0).
    Entity* t = armies.units[(i * 7 + 1) % n].get();
    const Vec3 at = {float(t->props.x), float(t->props.height), float(t->props.y)};
    seen += o->CanSee(t, &at, t->props.direction, true);
    ++i;
  }
  // Using the sum keeps the compiler from dropping the CanSee results as unused.
  benchmark::DoNotOptimize(seen);
  state.SetItemsProcessed(state.iterations());
  theGrid = nullptr;
}
BENCHMARK(BM_CanSeePairs);

}  // namespace
