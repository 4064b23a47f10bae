// Entities made and put into the world per second: CreateUnit + InitUnit of a ground unit on a
// land cluster, freed again in batches of 500 through the deleted entity's clean-up.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "core/ObjectFactory.h"
#include "core/PlayerTable.h"
#include "net/GameServer.h"
#include "objects/Entity.h"
#include "objects/ObjectClasses.h"
#include "scenario/MissionServices.h"
#include "scenario/UnitCreation.h"
#include "scenario/UnitTemplate.h"
#include "terrain/Grid.h"
#include "units/UnitClasses.h"

namespace {

// Times the making, placing and initialising of one entity per iteration against a minimal world:
// registered classes, reset player records, one cluster with cells and a single pushed template.
// CreateUnit finds that template by its name, so the setup must come before the loop. Finished
// entities gather in a vector and are released with the timer paused, and the shared tables are
// emptied at the end.
void BM_CreateAndInitUnit(benchmark::State& state) {
  RegisterObjectClasses();
  RegisterUnitClasses();
  PlayerTable& players = thePlayerTable();
  players.Create();
  for (int p = 0; p < players.count; ++p) players.records[p].Reset();
  auto grid = std::make_unique<Grid>("data\\maps\\m", "data\\maps\\m", "default");
  grid->ensure_cluster(128, 128);
  grid->get_cluster_at(128, 128)->create_cells();
  theGrid = grid.get();
  UnitTemplate t;
  t.name = "buggy";
  t.class_name = GetClassNameByType(5);
  t.kind = TEMPLATE_UNIT;
  t.type_id = 5;
  t.unit_type = UNIT_LIGHT_GROUND;
  t.state_points = 100;
  theTemplateLists().Push(TEMPLATE_UNIT, &t);
  std::vector<Entity*> made;
  int n = 0;
  for (auto _ : state) {
    Entity* e = CreateUnit("buggy", 1, kNoEntityId);
    // Positions fill a 400 by 400 square row by row: n = 401 gives x 1, y 1, and n = 160,000
    // starts over at 0, 0.
    e->SetPosition(n % 400, n / 400 % 400, 0, true, false);
    InitUnit(e);
    made.push_back(e);
    if (++n % 500 == 0) {
      state.PauseTiming();
      for (Entity* m : made) {
        RemoveFromPlayerList(m);
        OnEntityDeleted(m);
      }
      made.clear();
      state.ResumeTiming();
    }
  }
  // Releases the last, incomplete batch, which the loop did not reach.
  for (Entity* m : made) {
    RemoveFromPlayerList(m);
    OnEntityDeleted(m);
  }
  state.SetItemsProcessed(state.iterations());
  theTemplateLists().Clear();
  theGameServer().ClearEntityIds();
  // The global only borrows the grid, so it is cleared before the local owner destroys it.
  theGrid = nullptr;
}
BENCHMARK(BM_CreateAndInitUnit);

}  // namespace
