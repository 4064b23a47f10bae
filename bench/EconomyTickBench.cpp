// The HUD's economy tick for 13 simulated players with 300 working producers each (the work pass,
// the economic AI step, the clamp and the statistics), the game clock stepping 1/30 s. CPU time
// per frame. The producers are a mix of the economy's classes, joined to tubes and energy and
// switched on, so that each runs its own work step: mines, steel works, power stations, the pump,
// factories, the shipyard and the academy.
#include <benchmark/benchmark.h>

#include <iterator>
#include <memory>
#include <vector>

#include "buildings/BuildingBase.h"
#include "buildings/BuildingClasses.h"
#include "core/PlayerTable.h"
#include "gui/EconomyTick.h"
#include "objects/Entity.h"
#include "scenario/UnitTemplate.h"

namespace {

// Iron and aldinium mines, light weapon and airplane factories, shipyard, steel and special steel
// works, power plant, windmill, solar plant, pumping station, academy.
constexpr int kProducerTypes[] = {48, 49, 50, 52, 53, 55, 56, 57, 58, 59, 61, 63};
constexpr int kKinds = static_cast<int>(std::size(kProducerTypes));

void BM_EconomyTick(benchmark::State& st) {
  PlayerTable& players = thePlayerTable();
  players.Create();
  players.local_player = 0;
  std::vector<UnitTemplate> templates(kKinds);
  std::vector<Entity*> made;
  for (int k = 0; k < kKinds; ++k) {
    templates[k].type_id = kProducerTypes[k];
    templates[k].kind = TEMPLATE_BUILDING;
  }
  for (int p = 0; p < players.count; ++p) {
    PlayerRecord& rec = players.records[p];
    rec.Reset();
    rec.control = PLAYER_COMPUTER;
    for (int r = 0; r < RES_COUNT; ++r) {
      rec.capacities[r] = 1e9f;
      rec.resources[r] = 1e6f;
    }
    for (int i = 0; i < 300; ++i) {
      const int k = i % kKinds;
      Entity* e = FindBuildingClass(kProducerTypes[k])->make();
      auto* b = static_cast<BuildingBase*>(e);
      b->tmpl = &templates[k];
      b->props.owner = p;
      b->props.work_state = 1;
      b->props.tube_connected = 1;
      b->props.energy_connected = 1;
      b->state = Working;
      b->work_delay = 0;
      b->next = rec.first_entity;
      rec.first_entity = b;
      made.push_back(e);
    }
  }
  ResetEconomyTick();
  float now = 10.0f;
  for (auto _ : st) {
    now += 1.0f / 30.0f;
    UpdatePlayerEconomy(now);
  }
  st.SetItemsProcessed(st.iterations() * 13 * 300);
  // What the producers made, so that a run shows they worked.
  st.counters["players"] = players.count;
  st.counters["steel"] = players.records[0].production_totals[RES_STEEL];
  st.counters["iron"] = players.records[0].production_totals[RES_IRON];
  for (int p = 0; p < players.count; ++p) players.records[p].first_entity = nullptr;
  for (Entity* e : made) delete e;
  players.Destroy();
}
BENCHMARK(BM_EconomyTick)->Unit(benchmark::kMicrosecond);

}  // namespace
