// The aircraft's landing tests at their fullest: 768 ground units stand around the aircraft on one
// land cluster, so the 71 x 71 landing mask collects the most obstacles it takes and closes the
// axes around every cell they cover.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "core/ObjectFactory.h"
#include "scenario/UnitTemplate.h"
#include "terrain/Grid.h"
#include "terrain/GridCluster.h"
#include "units/AircraftUnit.h"
#include "units/UnitProjection.h"

namespace {

constexpr int kAt = 246;

struct Field {
  Field() {
    grid = std::make_unique<Grid>("data\\maps\\m", "data\\maps\\m", "default");
    grid->ensure_cluster(128, 128);
    grid->get_cluster_at(128, 128)->create_cells();
    theGrid = grid.get();
    std::vector<uint8_t> pixels(9 * 18, 40);
    ground.kind = 1;
    ground.move_type = MOVE_CHAIN;
    ground.projection = std::make_unique<UnitProjection>();
    ground.projection->load_pixels("bench", pixels.data(), 9, 18);
    air.kind = 1;
    air.move_type = MOVE_AIR;
    air.type_id = 40;
    air.footprint.length = air.footprint.width = 18;
    // A lattice of 768 units, 15 units apart, over the mask around the aircraft.
    for (int n = 0; n < 768; ++n) {
      auto u = std::make_unique<UnitBase>();
      u->tmpl = &ground;
      u->SetPosition(kAt - 210 + (n % 28) * 15, kAt - 210 + (n / 28) * 15, 0, false, false);
      grid->set_object_mode(u.get(), GRID_MODE_MOVING);
      units.push_back(std::move(u));
    }
    plane.tmpl = &air;
    plane.SetPosition(kAt, kAt, 0, true, false);
  }
  ~Field() {
    for (auto& u : units) grid->remove_object(u.get());
    theGrid = nullptr;
  }
  std::unique_ptr<Grid> grid;
  UnitTemplate ground, air;
  std::vector<std::unique_ptr<UnitBase>> units;
  AircraftUnit plane;
};

void BM_CanLandWith768Obstacles(benchmark::State& state) {
  Field f;
  for (auto _ : state) benchmark::DoNotOptimize(f.plane.CanLandAt(kAt, kAt, 0));
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_CanLandWith768Obstacles);

void BM_FindLandingPlaceWith768Obstacles(benchmark::State& state) {
  Field f;
  int x = 0, y = 0, dir = 0;
  for (auto _ : state) benchmark::DoNotOptimize(f.plane.FindLandingPlace(&x, &y, &dir));
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_FindLandingPlaceWith768Obstacles);

}  // namespace
