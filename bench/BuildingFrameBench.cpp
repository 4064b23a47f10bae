// The buildings' part of a frame: Update and DoWork of 500 buildings in mixed states (awaiting a
// creator, levelling, under construction, working, dismantling) on a small land grid, with the
// game clock stepping 1/30 s. CPU time per frame.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "buildings/BuildingBase.h"
#include "core/PlayerTable.h"
#include "core/RunFrame.h"
#include "scenario/UnitCreation.h"
#include "scenario/UnitTemplate.h"
#include "terrain/Grid.h"
#include "terrain/GridCluster.h"

namespace {

void BM_BuildingFrame(benchmark::State& st) {
  PlayerTable& players = thePlayerTable();
  players.Create();
  for (int p = 0; p < players.count; ++p) players.records[p].Reset();
  for (float& stock : players.records[0].resources) stock = 1e9f;
  auto grid = std::make_unique<Grid>("data\\maps\\m", "data\\maps\\m", "default");
  grid->ensure_cluster(128, 128);
  grid->get_cluster_at(128, 128)->create_cells();
  for (int i = 0; i < 4096; ++i) grid->get_cluster_at(128, 128)->heights[i] = static_cast<uint8_t>(50 + i % 3);
  theGrid = grid.get();

  UnitTemplate t;
  t.type_id = 50;
  t.footprint.length = t.footprint.width = 32;
  for (int i = 0; i < 4; ++i) t.create_unit.amounts[i] = 100 * (i + 1);
  t.create_unit.time = 100000;  // nothing finishes while the benchmark runs

  std::vector<std::unique_ptr<BuildingBase>> buildings;
  float now = 10.0f;
  theFrameClock().gameTime = now;
  static const int kStates[] = {AwaitingCreator, Levelling, UnderConstruction, Working, Dismantling};
  for (int i = 0; i < 500; ++i) {
    auto b = std::make_unique<BuildingBase>();
    b->tmpl = &t;
    b->props.id = static_cast<uint32_t>(i + 1);
    b->is_local = 1;
    b->props.health = b->props.health_max = 100;
    b->SetPosition(40 + (i % 20) * 22, 40 + (i / 20) * 18, 50, true, false);
    b->StartConstruction();
    b->state = kStates[i % 5];
    b->working_creators = (i % 5 == 0) ? 0 : 1 + i % 3;
    b->last_step_time = now;
    b->levelling_total = 1000000;  // levelling keeps going
    buildings.push_back(std::move(b));
  }
  for (auto _ : st) {
    now += 1.0f / 30.0f;
    theFrameClock().gameTime = now;
    for (auto& b : buildings) {
      b->Update(now);
      b->DoWork(now);
    }
  }
  st.SetItemsProcessed(st.iterations() * 500);
  theGrid = nullptr;
  players.Destroy();
}
BENCHMARK(BM_BuildingFrame)->Unit(benchmark::kMicrosecond);

}  // namespace
