// The HUD's economy tick for 13 simulated players with 300 working buildings each (the work pass,
// the economic AI step, the clamp and the statistics), the game clock stepping 1/30 s. CPU time
// per frame.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "buildings/BuildingBase.h"
#include "core/PlayerTable.h"
#include "gui/EconomyTick.h"
#include "scenario/UnitTemplate.h"

namespace {

void BM_EconomyTick(benchmark::State& st) {
  PlayerTable& players = thePlayerTable();
  players.Create();
  players.local_player = 0;
  UnitTemplate t;
  t.type_id = 50;
  t.kind = TEMPLATE_BUILDING;
  std::vector<std::unique_ptr<BuildingBase>> buildings;
  for (int p = 0; p < players.count; ++p) {
    PlayerRecord& rec = players.records[p];
    rec.Reset();
    rec.control = PLAYER_COMPUTER;
    for (int i = 0; i < 300; ++i) {
      auto b = std::make_unique<BuildingBase>();
      b->tmpl = &t;
      b->props.owner = p;
      b->state = Working;
      b->work_delay = 0;
      b->next = rec.first_entity;
      rec.first_entity = b.get();
      buildings.push_back(std::move(b));
    }
  }
  ResetEconomyTick();
  float now = 10.0f;
  for (auto _ : st) {
    now += 1.0f / 30.0f;
    UpdatePlayerEconomy(now);
  }
  st.SetItemsProcessed(st.iterations() * 13 * 300);
  for (int p = 0; p < players.count; ++p) players.records[p].first_entity = nullptr;
  players.Destroy();
}
BENCHMARK(BM_EconomyTick)->Unit(benchmark::kMicrosecond);

}  // namespace
