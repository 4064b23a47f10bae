// One shot's hit search among 500 moving units on a land cluster: half within 200 units of the
// impact, a few of them inside the splash radius.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "objects/Bullet.h"
#include "scenario/UnitTemplate.h"
#include "terrain/Grid.h"
#include "units/UnitBase.h"

namespace {

void BM_BulletCreateAmong500Movers(benchmark::State& state) {
  auto grid = std::make_unique<Grid>("data\\maps\\m", "data\\maps\\m", "default");
  grid->ensure_cluster(128, 128);
  grid->get_cluster_at(128, 128)->create_cells();
  theGrid = grid.get();
  UnitTemplate t;
  t.type_id = 5;
  t.kind = TEMPLATE_UNIT;
  t.unit_type = UNIT_HEAVY_GROUND;
  t.move_type = 3;
  t.attack_splash[UNIT_HEAVY_GROUND] = 12;
  std::vector<std::unique_ptr<UnitBase>> units;
  for (int i = 0; i < 500; ++i) {
    auto u = std::make_unique<UnitBase>();
    u->tmpl = &t;
    u->props.id = 0x10000000u | static_cast<uint32_t>(i + 1);
    u->props.owner = 1;
    // Rings of 25 units around (0, 0): the inner 250 within 200 units.
    u->props.x = (i % 2 ? 1 : -1) * (i / 2 % 10) * 20 + (i >= 250 ? 300 : 0);
    u->props.y = (i / 20) * 8 - (i >= 250 ? 0 : 100);
    u->props.health = u->props.health_max = 100;
    u->props.armor_base = 10;
    for (int& a : u->props.attack) a = 50;
    u->props.flags |= kEntityFlagAttackable;
    u->props.SetGridMode(GRID_MODE_MOVING);
    grid->add_object(u.get());
    units.push_back(std::move(u));
  }
  UnitBase* shooter = units.front().get();
  shooter->props.range_max = 300;
  const Vec3 aim = {0.0f, 0.0f, 0.0f};
  int hits = 0;
  for (auto _ : state) {
    Bullet b;
    b.Create(shooter, &aim, UNIT_HEAVY_GROUND, nullptr);
    hits = b.hits.Count();
    benchmark::DoNotOptimize(hits);
  }
  state.counters["hits"] = hits;
  state.SetItemsProcessed(state.iterations());
  theGrid = nullptr;
}
BENCHMARK(BM_BulletCreateAmong500Movers);

}  // namespace
