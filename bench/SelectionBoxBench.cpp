// The selection box's walk: 2,000 own units tested against the four planes of a box that holds
// about a quarter of them, the chain emptied again each time; beside it the bare plane tests of
// the same points as the yardstick.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "core/PlayerTable.h"
#include "objects/Entity.h"
#include "scenario/UnitTemplate.h"
#include "screens/GameView.h"
#include "services/Plane.h"

namespace {

struct Field {
  UnitTemplate tmpl;
  std::vector<std::unique_ptr<Entity>> units;
  Plane planes[4];

  explicit Field(int count) {
    PlayerTable& players = thePlayerTable();
    players.Create();
    players.local_player = 0;
    tmpl.kind = TEMPLATE_UNIT;
    Entity** link = &players.records[0].first_entity;
    for (int i = 0; i < count; ++i) {
      units.push_back(std::make_unique<Entity>());
      Entity* e = units.back().get();
      e->tmpl = &tmpl;
      e->SetSelectable(true);
      e->props.id = 0x1000 + static_cast<uint32_t>(i);
      e->props.x = (i * 7919) % 2000 - 1000;
      e->props.y = (i * 104729) % 2000 - 1000;
      *link = e;
      link = &e->next;
    }
    // x and z within -500..500.
    planes[0].Set(1, 0, 0, 500);
    planes[1].Set(-1, 0, 0, 500);
    planes[2].Set(0, 0, 1, 500);
    planes[3].Set(0, 0, -1, 500);
  }
  ~Field() {
    ClearSelectionChain();
    thePlayerTable().records[0].first_entity = nullptr;
  }
};

void BM_SelectUnitsInPlanes(benchmark::State& state) {
  Field field(static_cast<int>(state.range(0)));
  int selected = 0;
  for (auto _ : state) {
    SelectUnitsInPlanes(field.planes, false);
    selected = 0;
    for (Entity* e = theViewInput().SelectedEntity; e; e = e->next_selected) ++selected;
    ClearSelectionChain();
  }
  state.counters["selected"] = selected;
}
BENCHMARK(BM_SelectUnitsInPlanes)->Arg(2000)->Unit(benchmark::kMicrosecond);

// The same points and planes without the entity walk and the chain.
void BM_PlaneTestsOnly(benchmark::State& state) {
  Field field(static_cast<int>(state.range(0)));
  std::vector<Vec3> points;
  for (const auto& e : field.units)
    points.push_back(Vec3{static_cast<float>(e->props.x), static_cast<float>(e->props.height), static_cast<float>(e->props.y)});
  for (auto _ : state) {
    int inside = 0;
    for (const Vec3& p : points) {
      bool in = true;
      for (int i = 0; i < 4 && in; ++i) in = field.planes[i].IsInFront(&p);
      inside += in;
    }
    benchmark::DoNotOptimize(inside);
  }
}
BENCHMARK(BM_PlaneTestsOnly)->Arg(2000)->Unit(benchmark::kMicrosecond);

}  // namespace
