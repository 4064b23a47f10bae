// The command layer's hot paths: lookups by id with 10,000 entities (the registry's bucket lookup
// beside the walk of the owner's entity list), a path clipped against 200 live move traces, and a
// 200-step move written and read back.
#include <benchmark/benchmark.h>

#include <deque>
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
#include "units/UnitClasses.h"
#include "units/UnitPath.h"

namespace {

// Sets up the global game state a command-layer benchmark needs and takes it down again: classes
// registered, player records reset, one heavy ground template, then units made from it. The
// template lists are given the address of the member tank, so a World has to stay where it was
// built, and the destructor clears the lists before tank goes away.
struct World {
  UnitTemplate tank;
  std::vector<Entity*> made;

  explicit World(int count) {
    RegisterObjectClasses();
    RegisterUnitClasses();
    PlayerTable& players = thePlayerTable();
    players.Create();
    for (int p = 0; p < players.count; ++p) {
      players.records[p].Reset();
      players.records[p].control = PLAYER_HUMAN;
    }
    tank.name = "tank";
    tank.class_name = GetClassNameByType(5);
    tank.kind = TEMPLATE_UNIT;
    tank.type_id = 5;
    tank.unit_type = UNIT_HEAVY_GROUND;
    tank.state_points = 100;
    tank.footprint.length = 12;
    tank.footprint.width = 8;
    theTemplateLists().Push(TEMPLATE_UNIT, &tank);
    // Owners rotate through eight players, so 10,000 units give each a list of 1,250, which sets
    // the length of the walk the registry lookup is compared with.
    for (int i = 0; i < count; ++i) {
      Entity* e = CreateUnit("tank", i % 8, kNoEntityId);
      // A failed creation is skipped, so made can be shorter than count and callers check its size
      // before using a fixed index.
      if (!e) continue;
      // Rows of 100, spaced 400 apart: unit 0 stands at (-20000, -20000), unit 199 at (19600,
      // -19600).
      e->SetPosition(-20000 + (i % 100) * 400, -20000 + (i / 100) * 400, 0, true, false);
      e->props.speed = 1.0f;
      made.push_back(e);
    }
  }
  ~World() {
    GameServer& server = theGameServer();
    // Move traces live in the global server and would carry over into the next benchmark's World.
    server.FreeMoveTraces();
    for (Entity* e : made) {
      RemoveFromPlayerList(e);
      OnEntityDeleted(e);
    }
    theTemplateLists().Clear();
    server.ClearEntityIds();
  }
};

// A straight move of `cells` cells in direction dir, then its end.
std::unique_ptr<UnitPath> Straight(int dir, int cells) {
  auto p = std::make_unique<UnitPath>();
  int i = 0;
  for (; i < cells; ++i) {
    p->SetKindAt(i, UnitPath::kMove);
    p->SetDirAt(i, static_cast<uint32_t>(dir));
    p->SetCountAt(i, 1);
    // Points fall by one a cell, so 40 cells run from 1000 down to 961 here and from 500 down to
    // 461 for energy.
    p->StoreAPAt(i, static_cast<uint32_t>(1000 - i));
    p->StoreEnergyAt(i, static_cast<uint32_t>(500 - i));
  }
  // The end step starts as a copy of the last move, so it keeps that step's direction and points,
  // and only its kind changes. This needs cells to be at least 1 and room for cells + 1 steps.
  p->steps[i] = p->steps[i - 1];
  p->SetKindAt(i, UnitPath::kEnd);
  // The end step isn't counted.
  p->SetMoveCount(static_cast<uint32_t>(cells));
  return p;
}

void LookUp(benchmark::State& state, bool registry) {
  World world(10000);
  GameServer& server = theGameServer();
  std::vector<uint32_t> ids;
  for (const Entity* e : world.made) ids.push_back(e->props.id);
  size_t i = 0;
  for (auto _ : state) {
    const uint32_t id = ids[i];
    // 7919 is prime and shares no factor with 10,000, so the walk (0, 7919, 5838, ...) visits
    // every id once before repeating, in an order unlike that of creation.
    i = (i + 7919) % ids.size();
    benchmark::DoNotOptimize(registry ? server.FindEntityById(id) : server.FindUnitById(id));
  }
  state.SetItemsProcessed(state.iterations());
}

void BM_FindEntityById(benchmark::State& state) { LookUp(state, true); }
BENCHMARK(BM_FindEntityById);

// The peer: the same answer from the owner's list.
void BM_FindUnitById(benchmark::State& state) { LookUp(state, false); }
BENCHMARK(BM_FindUnitById);

void BM_ClipPathWith200Traces(benchmark::State& state) {
  World world(201);
  GameServer& server = theGameServer();
  // 200 units in their own rows keep their traces for the whole run.
  for (int i = 0; i < 200 && i < static_cast<int>(world.made.size()); ++i) {
    std::unique_ptr<UnitPath> path = Straight(0, 40);
    bool cut = false;
    server.ClipPath(world.made[static_cast<size_t>(i)], path, &cut);
  }
  if (world.made.size() < 201) return state.SkipWithError("the units were not made");
  Entity* unit = world.made[200];
  // Well outside the rows of the other units, whose x ends at 19600.
  unit->SetPosition(30000, 30000, 0, true, false);
  const std::unique_ptr<UnitPath> proto = Straight(2, 40);
  for (auto _ : state) {
    // ClipPath takes the path by non-const reference, so each pass clips a fresh copy and leaves
    // proto whole.
    auto path = std::make_unique<UnitPath>(*proto);
    bool cut = false;
    benchmark::DoNotOptimize(server.ClipPath(unit, path, &cut));
    // Without this the unit's own trace would stay behind and the next pass would no longer meet
    // just the 200 set up above.
    server.DropMoveTrace(unit->props.id);
  }
  state.counters["traces"] = static_cast<double>(server.moveTraces.size());
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ClipPathWith200Traces);

void BM_SerializeAndParseA200StepMove(benchmark::State& state) {
  // One less than kMaxSteps, because Straight puts the end step in the slot after the last move.
  const std::unique_ptr<UnitPath> path = Straight(1, UnitPath::kMaxSteps - 1);
  for (auto _ : state) {
    const std::vector<uint8_t> m = GameServer::SerializeMove(0x10000023u, *path, -1);
    uint32_t unit = 0;
    int enter = 0;
    benchmark::DoNotOptimize(GameServer::ParseMove(m.data(), static_cast<int>(m.size()), &unit, &enter));
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_SerializeAndParseA200StepMove);

}  // namespace
