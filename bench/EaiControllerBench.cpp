// The economic AI's hot paths. CPU time per call.
// - BM_ControllerTick: the controller's tick of a player with 100 working buildings, its economy
//   headquarters among them (the supply watch, energy and water distribution), beside
//   BM_EconomyWorkPass, the economy tick's work pass over the same buildings (the economy
//   skipped), measured in the same run.
// - BM_PlannerStep: a timed planner step with its three lists full and 20 idle factories, each
//   step ordering a unit in every factory (the queues are emptied between steps, untimed).
// OnBuildingPlaced on the AI duel's isles is measured beside the duel's searches (EaiSearchBench).
#include <benchmark/benchmark.h>

#include <iterator>
#include <memory>
#include <vector>

#include "ai/EAIController.h"
#include "ai/EAIPlanner.h"
#include "buildings/BuildingBase.h"
#include "buildings/BuildingClasses.h"
#include "core/PlayerTable.h"
#include "gui/EconomyTick.h"
#include "objects/Entity.h"
#include "scenario/UnitTemplate.h"
#include "services/GameConstants.h"
#include "terrain/GridTypes.h"

namespace {

constexpr int kProducerTypes[] = {48, 49, 50, 52, 53, 55, 56, 57, 58, 59, 61, 63};
constexpr int kKinds = static_cast<int>(std::size(kProducerTypes));

// Player 0 with its economy headquarters and 99 working producers on a 10 x 10 field of tiles,
// joined to tubes and energy.
struct HundredBuildings {
  HundredBuildings() {
    PlayerTable& players = thePlayerTable();
    players.Create();
    players.local_player = 1;
    for (int p = 0; p < players.count; ++p) players.records[p].Reset();
    rec = &players.records[0];
    rec->control = PLAYER_COMPUTER;
    for (int r = 0; r < RES_COUNT; ++r) rec->capacities[r] = 1e9f, rec->resources[r] = 1e6f;
    for (int k = 0; k < kKinds; ++k) {
      templates[k].type_id = kProducerTypes[k];
      templates[k].kind = TEMPLATE_BUILDING;
      templates[k].flags = kTemplateFlagTubeNet | kTemplateFlagEnergyNode;
      templates[k].footprint.length = templates[k].footprint.width = 32;
    }
    hqTemplate.type_id = 62;
    hqTemplate.kind = TEMPLATE_BUILDING;
    hqTemplate.flags = kTemplateFlagTubeNet | kTemplateFlagEnergyNode;
    hqTemplate.footprint.length = hqTemplate.footprint.width = 32;
    // The headquarters first (the root of the energy net), then 99 producers.
    for (int i = 0; i < 100; ++i) {
      const int k = i % kKinds;
      UnitTemplate* t = i == 0 ? &hqTemplate : &templates[k];
      auto* b = static_cast<BuildingBase*>(FindBuildingClass(t->type_id)->make());
      b->tmpl = t;
      b->props.owner = 0;
      b->props.id = MakeEntityId(0, uint32_t(i + 1));
      b->props.x = (4096 + (i % 10) * 4) * 16 - kGridWorldHalf + 8;
      b->props.y = (4096 + (i / 10) * 4) * 16 - kGridWorldHalf + 8;
      b->props.work_state = b->props.tube_connected = b->props.energy_connected = 1;
      b->state = Working;
      b->work_delay = 0;
      b->ComputeArea();
      b->next = rec->first_entity;
      rec->first_entity = b;
      made.push_back(b);
    }
    EAI_IsActive = 1;
    rec->economy->OnLoad(rec);
    rec->economy->active = true;
    rec->economy->planner->phase = 2;  // the watch runs
  }
  ~HundredBuildings() {
    rec->economy->Release();
    rec->first_entity = nullptr;
    for (Entity* e : made) delete e;
    thePlayerTable().Destroy();
  }
  PlayerRecord* rec = nullptr;
  std::unique_ptr<UnitTemplate[]> templates = std::make_unique<UnitTemplate[]>(kKinds);
  UnitTemplate hqTemplate;
  std::vector<Entity*> made;
};

void BM_ControllerTick(benchmark::State& st) {
  HundredBuildings world;
  EAIController& eai = *world.rec->economy;
  float now = 10.0f;
  for (auto _ : st) {
    now += 1.0f / 30.0f;
    eai.Tick(now);
  }
  st.counters["alarm"] = eai.supplyAlarm;
  int nodes = 0;
  for (const Entity* e : world.made) nodes += e->props.energy_connected;
  st.counters["powered"] = nodes;
}
BENCHMARK(BM_ControllerTick)->Unit(benchmark::kMicrosecond);

void BM_EconomyWorkPass(benchmark::State& st) {
  HundredBuildings world;
  ResetEconomyTick();
  float now = 10.0f;
  for (auto _ : st) {
    // A skipped economy leaves the work pass alone.
    theEconomyTick().skipCounter = 1 << 30;
    now += 1.0f / 30.0f;
    UpdatePlayerEconomy(now);
  }
}
BENCHMARK(BM_EconomyWorkPass)->Unit(benchmark::kMicrosecond);

void BM_PlannerStep(benchmark::State& st) {
  PlayerTable& players = thePlayerTable();
  players.Create();
  for (int p = 0; p < players.count; ++p) players.records[p].Reset();
  PlayerRecord* rec = &players.records[0];
  UnitTemplate hqTemplate, factoryTemplate, jeep;
  hqTemplate.type_id = 62, hqTemplate.kind = TEMPLATE_BUILDING, hqTemplate.name = "hq";
  factoryTemplate.type_id = 50, factoryTemplate.kind = TEMPLATE_BUILDING, factoryTemplate.name = "factory";
  jeep.type_id = 121, jeep.kind = TEMPLATE_UNIT, jeep.name = "jeep";
  for (UnitTemplate* t : {&hqTemplate, &factoryTemplate, &jeep}) t->create_unit.time = 10;
  factoryTemplate.children = {&jeep};
  TemplateLists& lists = theTemplateLists();
  const TemplateLists saved = lists;
  lists.Clear();
  lists.Push(TEMPLATE_BUILDING, &hqTemplate);
  lists.Push(TEMPLATE_BUILDING, &factoryTemplate);
  lists.Push(TEMPLATE_UNIT, &jeep);
  std::vector<std::unique_ptr<BuildingBase>> buildings;
  auto make = [&](UnitTemplate* t, uint32_t n) {
    auto b = std::make_unique<BuildingBase>();
    b->tmpl = t;
    b->props.owner = 0;
    b->props.id = MakeEntityId(0, n);
    b->state = Working;
    b->next = rec->first_entity;
    rec->first_entity = b.get();
    buildings.push_back(std::move(b));
  };
  make(&hqTemplate, 1);
  for (uint32_t i = 0; i < 20; ++i) make(&factoryTemplate, 2 + i);
  EAIController& eai = *rec->economy;
  eai.player = rec;
  eai.itemsNet.Build(0);
  eai.itemsNet.MarkOwnedObjects(0);
  lists = saved;
  eai.planner = std::make_unique<EAIPlanner>(&eai);
  EAIPlanner& planner = *eai.planner;
  planner.FindKeyItems();
  planner.MakeBuildBlocks();
  for (auto& b : buildings) planner.AddBuilding(b.get());
  planner.phase = 3;
  for (BuildBlock& b : planner.blocks) b.done = 1;
  const int unit = eai.itemsNet.FindNode(&jeep, ItemsNet::kUnit);
  for (int i = 0; i < 30; ++i) {
    EAIPlanner::Append(&planner.workList, -1, 1);
    EAIPlanner::Append(&planner.researchList, -1, 1);
    EAIPlanner::Append(&planner.unitRequests, unit, 1000000);
  }
  planner.targets[0] = planner.targets[1] = planner.targets[2] = planner.baseWeights[0];
  for (auto _ : st) {
    planner.Step(nullptr, nullptr);
    st.PauseTiming();
    for (auto& b : buildings) b->props.creations.clear();
    planner.ReleaseSlots(planner.unitRequests);
    for (WorkEntry* e = planner.unitRequests; e; e = e->next) e->inProgress = 0;
    for (WorkEntry** l : {&planner.workList, &planner.researchList})
      for (WorkEntry* e = *l; e; e = e->next) e->count = 1, e->done = 0;
    st.ResumeTiming();
  }
  st.counters["units"] = planner.unitOrders / double(st.iterations());
  eai.Release();
  rec->first_entity = nullptr;
  buildings.clear();
  players.Destroy();
}
BENCHMARK(BM_PlannerStep)->Unit(benchmark::kMicrosecond);


}  // namespace
