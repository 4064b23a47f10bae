// One service start of the Ant with its arm solver at its worst: a target out of the arm's reach,
// so that the solver runs all 1000 rounds of four arm poses before it takes the fallback angles.
#include <benchmark/benchmark.h>

#include <memory>

#include "core/EngineServices.h"
#include "core/PlayerTable.h"
#include "render/ConstAnim.h"
#include "net/GameServer.h"
#include "scenario/UnitCreation.h"
#include "scenario/UnitTemplate.h"
#include "services/Matrix4.h"
#include "units/UnitAnt.h"

namespace {

// A hull, the turning tower and the four joints with the tip at the end.
std::unique_ptr<ConstAnim> ArmModel() {
  std::unique_ptr<ConstAnim> anim(ConstAnim::create(1));
  Matrix4 id;
  id.SetIdentity();
  int parent = -1;
  const struct {
    const char* name;
    float x, z;
  } nodes[] = {{"hull", 0, 0}, {"tower", 0, 3}, {"arm1", 1, 1}, {"arm2", 4, 0}, {"arm3", 4, 0}, {"arm4", 3, 0},
               {"_zvar01", 2, 0}};
  for (const auto& n : nodes) {
    const int i = anim->add_node(n.name, ANIM_NODE_EMPTY, nullptr);
    if (parent < 0)
      anim->set_root(i);
    else
      anim->add_child(parent, i);
    Matrix4 m = id;
    m.m[12] = n.x, m.m[14] = n.z;
    anim->set_node_matrix(i, 0, &m);
    parent = i;
  }
  anim->finish();
  return anim;
}

void ServiceStartWorstArm(benchmark::State& state) {
  thePlayerTable().Create();
  std::unique_ptr<ConstAnim> model = ArmModel();
  UnitTemplate antT, tankT;
  antT.kind = tankT.kind = 1;
  antT.type_id = 2;
  tankT.type_id = 37;
  auto* ant = new UnitAnt();
  auto* tank = new UnitBase();
  ant->tmpl = &antT;
  tank->tmpl = &tankT;
  for (Entity* e : {static_cast<Entity*>(ant), static_cast<Entity*>(tank)}) {
    AddToPlayerList(e, 0);
    e->props.id = TakeEntityId(0, kNoEntityId);
    theGameServer().RegisterEntityId(e->props.id, e);
  }
  ant->SetPosition(300, 300, 0, true, false);
  theEngineServices().SetEntityModel(ant, model.get());
  ant->InitModel();
  tank->SetPosition(360, 300, 0, true, false);
  tank->props.health_max = 100;
  for (auto _ : state) {
    state.PauseTiming();
    ant->service_kind = 0;
    ant->props.ap = 100;
    ant->props.energy = 2000;
    tank->props.health = 50;
    state.ResumeTiming();
    ant->Repair(static_cast<int>(tank->props.id), -1);
  }
  // 1: the target was out of reach, the solver ran all its rounds.
  state.counters["fallback"] = ant->arm_unreachable;
  thePlayerTable().records[0].first_entity = nullptr;
  delete tank;
  delete ant;
}
BENCHMARK(ServiceStartWorstArm)->Unit(benchmark::kMicrosecond);

}  // namespace
