// The hot paths of the network commands: the id lookup every received message makes (against a
// hash map of the same ids and the walk of the owner's list), the path clip against 200 live move
// traces (against tracing the same path without the conflict test), and the wire form of a 200-step move.
#include <benchmark/benchmark.h>

#include <memory>
#include <unordered_map>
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
#include "units/UnitPath.h"

namespace {

// Players, a land cluster and a tank template; the entities made are freed with the world.
struct World {
  std::unique_ptr<Grid> grid;
  UnitTemplate t;
  std::vector<Entity*> made;
  World() {
    RegisterObjectClasses();
    RegisterUnitClasses();
    PlayerTable& players = thePlayerTable();
    players.Create();
    for (int p = 0; p < players.count; ++p) {
      players.records[p].Reset();
      players.records[p].control = PLAYER_HUMAN;
    }
    grid = std::make_unique<Grid>("data\\maps\\m", "data\\maps\\m", "default");
    grid->ensure_cluster(128, 128);
    grid->get_cluster_at(128, 128)->create_cells();
    theGrid = grid.get();
    t.name = "tank";
    t.class_name = GetClassNameByType(5);
    t.kind = TEMPLATE_UNIT;
    t.type_id = 5;
    t.unit_type = UNIT_HEAVY_GROUND;
    t.state_points = 100;
    theTemplateLists().Push(TEMPLATE_UNIT, &t);
  }
  Entity* Unit(int player, int x, int y) {
    Entity* e = CreateUnit("tank", player, kNoEntityId);
    e->SetPosition(x, y, 0, true, false);
    made.push_back(e);
    return e;
  }
  ~World() {
    theGameServer().FreeMoveTraces();
    for (Entity* m : made) {
      RemoveFromPlayerList(m);
      OnEntityDeleted(m);
    }
    theGameServer().ClearEntityIds();
    theTemplateLists().Clear();
    theGrid = nullptr;
  }
};

// A path of n steps: a turn, then moves of one cell east and north by turns, and its end.
std::unique_ptr<UnitPath> Path(int steps, int cells) {
  auto p = std::make_unique<UnitPath>();
  p->SetKindAt(0, UnitPath::kTurn);
  p->SetDirAt(0, 2);
  int moves = 0;
  for (int i = 1; i < steps - 1; ++i) {
    p->SetKindAt(i, UnitPath::kMove);
    p->SetDirAt(i, i % 2 ? 2 : 0);
    p->SetCountAt(i, static_cast<uint32_t>(cells));
    p->SetValueAt(i, 7);
    p->StoreAPAt(moves, static_cast<uint32_t>(500 - moves));
    p->StoreEnergyAt(moves, static_cast<uint32_t>(300 - moves));
    ++moves;
  }
  p->steps[steps - 1] = p->steps[steps - 2];
  p->SetKindAt(steps - 1, UnitPath::kEnd);
  p->SetMoveCount(static_cast<uint32_t>(moves));
  p->SetFinalAP(10);
  p->SetFinalEnergy(20);
  return p;
}

void LookUp(benchmark::State& state, bool registry) {
  World w;
  std::vector<uint32_t> ids;
  for (int i = 0; i < 10000; ++i) ids.push_back(w.Unit(i % 8, 100 + i % 400, 100 + i / 400)->props.id);
  GameServer& gs = theGameServer();
  size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(registry ? gs.FindEntityById(ids[i]) : gs.FindUnitById(ids[i]));
    i = (i + 7919) % ids.size();
  }
  state.SetItemsProcessed(state.iterations());
}

void BM_FindEntityById(benchmark::State& state) { LookUp(state, true); }
BENCHMARK(BM_FindEntityById);

// A peer: the same answer from the owner's list.
void BM_FindUnitById(benchmark::State& state) { LookUp(state, false); }
BENCHMARK(BM_FindUnitById);

// Another peer: a hash map of the same 10,000 ids.
void BM_HashMapLookup(benchmark::State& state) {
  World w;
  std::unordered_map<uint32_t, Entity*> map;
  std::vector<uint32_t> ids;
  for (int i = 0; i < 10000; ++i) {
    Entity* e = w.Unit(i % 8, 100 + i % 400, 100 + i / 400);
    ids.push_back(e->props.id);
    map[e->props.id] = e;
  }
  size_t i = 0;
  for (auto _ : state) {
    auto it = map.find(ids[i]);
    benchmark::DoNotOptimize(it == map.end() ? nullptr : it->second);
    i = (i + 7919) % ids.size();
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_HashMapLookup);

// 200 units standing apart in a row, each with a 20-cell trace north; the clipped unit crosses
// below them all.
struct Traces {
  World w;
  Entity* mover = nullptr;
  Traces() {
    GameServer& gs = theGameServer();
    gs.NetworkGameActive = 0;
    for (int i = 0; i < 200; ++i) {
      Entity* e = w.Unit(1, 2000 + 40 * i, 4000);
      GameServer::MoveTrace t = gs.BuildMoveTrace(e, *Path(12, 2));
      t.start = 0;
      gs.moveTraces.push_back(std::move(t));
    }
    mover = w.Unit(2, 1000, 1000);
  }
};

void BM_ClipPath200Traces(benchmark::State& state) {
  Traces t;
  GameServer& gs = theGameServer();
  const std::unique_ptr<UnitPath> path = Path(40, 3);
  for (auto _ : state) {
    auto p = std::make_unique<UnitPath>(*path);
    bool cut = false;
    benchmark::DoNotOptimize(gs.ClipPath(t.mover, p, &cut));
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ClipPath200Traces);

// The peer: the same path traced without looking at the other traces.
void BM_BuildMoveTrace(benchmark::State& state) {
  Traces t;
  GameServer& gs = theGameServer();
  const std::unique_ptr<UnitPath> path = Path(40, 3);
  for (auto _ : state) benchmark::DoNotOptimize(gs.BuildMoveTrace(t.mover, *path));
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_BuildMoveTrace);

void BM_SerializeParseMove200(benchmark::State& state) {
  const std::unique_ptr<UnitPath> path = Path(UnitPath::kMaxSteps, 1);
  for (auto _ : state) {
    const std::vector<uint8_t> m = GameServer::SerializeMove(0x10000023u, *path, -1);
    uint32_t unit = 0;
    int enter = 0;
    benchmark::DoNotOptimize(GameServer::ParseMove(m.data(), static_cast<int>(m.size()), &unit, &enter));
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_SerializeParseMove200);

}  // namespace
