// The tactical AI's range fill on the demo isle, one frame at a time: the terrain frame (10,201
// cells under the weather) and the frame that lays the footprints of the collected blockers.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "BenchDemoGrid.h"
#include "core/PlayerTable.h"
#include "scenario/UnitTemplate.h"
#include "units/RangeMap.h"
#include "units/UnitBase.h"
#include "units/UnitProjection.h"

namespace {

// Ten full rows of twelve in the lattice below; also the item count per iteration of the units
// benchmark.
constexpr int kBlockers = 120;

// One planner of player 1 amid blockers of player 3. Units point at type through a raw pointer, so
// it is declared first and destroyed after them. theGrid must already be the grid passed in,
// because the destructor removes the blockers through the global.
struct FillScene {
  UnitTemplate type;
  std::unique_ptr<UnitBase> planner;
  std::vector<std::unique_ptr<UnitBase>> blockers;

  explicit FillScene(Grid* grid) {
    PlayerTable& players = thePlayerTable();
    players.Create();
    players.records[1].AllocAIBuffers();
    players.records[1].visibility_mask = 1 << 1;
    type.kind = 1;
    type.type_id = 26;
    type.move_type = 3;
    std::vector<uint8_t> pixels(12 * 24, 40);
    type.projection = std::make_unique<UnitProjection>();
    type.projection->load_pixels("bench", pixels.data(), 12, 24);
    const int x0 = kDemoIsleX * 512 - 65536 + 400, y0 = kDemoIsleY * 512 - 65536 + 400;
    planner = MakeUnit(x0, y0);
    // The owner is set before the binding; record 1 is the one whose AI buffers were allocated
    // above.
    planner->props.owner = 1;
    planner->BindPlayerWorkBuffers();
    // Blockers on a lattice around the planner, all of them seen by its side.
    for (int i = 0; i < kBlockers; ++i) {
      // Columns are 24 apart and rows 28: i = 0 lands at (-140, -140) from the planner, i = 119 at
      // column 11, row 9, which is (+124, +112).
      auto u = MakeUnit(x0 - 140 + (i % 12) * 24, y0 - 140 + (i / 12) * 28);
      // The top hex digit equals the owner, 3, and the low part starts at 1, so the ids run from
      // 0x30000001 to 0x30000078.
      u->props.id = 0x30000000u | static_cast<uint32_t>(i + 1);
      u->props.owner = 3;
      u->props.seen_mask = ~0u;
      grid->set_object_mode(u.get(), 1);
      // Moving the unique_ptr leaves the unit at its address, so the pointer given to the grid
      // stays valid.
      blockers.push_back(std::move(u));
    }
    // Ids resolve through the owner's list.
    for (size_t i = 0; i + 1 < blockers.size(); ++i) blockers[i]->next = blockers[i + 1].get();
    players.records[3].first_entity = blockers.front().get();
  }
  ~FillScene() {
    // The members are freed only after this body, so grid and player list must let go of the
    // blockers here.
    for (auto& u : blockers) theGrid->remove_object(u.get());
    thePlayerTable().records[3].first_entity = nullptr;
    thePlayerTable().records[1].FreeAIBuffers();
  }
  std::unique_ptr<UnitBase> MakeUnit(int x, int y) {
    auto u = std::make_unique<UnitBase>();
    u->tmpl = &type;
    u->SetPosition(x, y, 0, false, false);
    return u;
  }
};

void BM_RangeFillTerrainFrame(benchmark::State& state) {
  Grid* grid = benchdata::DemoGrid("RangeFillBench");
  if (!grid) return state.SkipWithError("no demo archive");
  theGrid = grid;
  FillScene scene(grid);
  for (auto _ : state) {
    // Restarting the fill each time, inside the timing, makes the measured call the first terrain
    // call of a fresh fill.
    scene.planner->RTFindRangeFillStart();
    benchmark::DoNotOptimize(scene.planner->RTFindRangeFillTerrain());
  }
  scene.planner->props.rt_state.reset();
  state.SetItemsProcessed(state.iterations() * kRangeMapCells);
}
BENCHMARK(BM_RangeFillTerrainFrame);

void BM_RangeFillUnitsFrame(benchmark::State& state) {
  Grid* grid = benchdata::DemoGrid("RangeFillBench");
  if (!grid) return state.SkipWithError("no demo archive");
  theGrid = grid;
  FillScene scene(grid);
  for (auto _ : state) {
    state.PauseTiming();
    // The start and both terrain calls run untimed, so only the footprint pass is measured.
    scene.planner->RTFindRangeFillStart();
    scene.planner->RTFindRangeFillTerrain();
    scene.planner->RTFindRangeFillTerrain();
    state.ResumeTiming();
    benchmark::DoNotOptimize(scene.planner->RTFindRangeFillUnits());
  }
  state.SetItemsProcessed(state.iterations() * kBlockers);
}
BENCHMARK(BM_RangeFillUnitsFrame);

}  // namespace
