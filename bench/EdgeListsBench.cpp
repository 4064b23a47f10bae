// The screen-edge lists of one frame: 500 own units around the view offered to the four lists,
// which keep the nearest and lay them out; and 2,000 own units beyond a level view against the
// same 2,000 on screen (the bare walk of the own list, the peer of the ratio).
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "BenchCrSession.h"
#include "core/PlayerTable.h"
#include "gui/GuiEdgeList.h"
#include "gui/GuiManager.h"
#include "gui/GuiServices.h"
#include "gui/MissionHud.h"
#include "objects/Entity.h"
#include "objects/EntityFlags.h"
#include "render/CrTransform.h"
#include "scenario/UnitTemplate.h"
#include "screens/ScreenServices.h"

namespace {

void BM_UpdateScreenEdgeLists(benchmark::State& state) {
  BenchCrSession session;
  if (!session.ok) {
    state.SkipWithError("no device");
    return;
  }
  PlayerTable& players = thePlayerTable();
  players.Create();
  players.local_player = 0;
  theGuiManager().RemoveAllWindows();
  CreateEdgeLists();
  SetUnitIconDistance(4000.0f);

  UnitTemplate tmpl;
  tmpl.kind = TEMPLATE_UNIT;
  tmpl.item_id = 0x4000016;
  const int count = static_cast<int>(state.range(0));
  std::vector<std::unique_ptr<Entity>> units;
  Entity** link = &players.records[0].first_entity;
  for (int i = 0; i < count; ++i) {
    units.push_back(std::make_unique<Entity>());
    Entity* e = units.back().get();
    e->tmpl = &tmpl;
    e->props.id = 0x1000 + static_cast<uint32_t>(i);
    // A spiral around the view: every edge gets more than it keeps.
    e->props.x = (i * 7919) % 6000 - 3000;
    e->props.y = (i * 104729) % 6000 - 3000;
    e->props.health = e->props.health_max = 100;
    *link = e;
    link = &e->next;
  }
  for (auto _ : state) UpdateScreenEdgeLists();
  int shown = 0;
  for (GuiEdgeList* l : theHud().edgeLists) shown += l ? l->GetCount() : 0;
  state.counters["icons"] = shown;
  players.records[0].first_entity = nullptr;
  theGuiManager().RemoveAllWindows();
  theHud().ForgetAll();
}
BENCHMARK(BM_UpdateScreenEdgeLists)->Arg(500)->Unit(benchmark::kMicrosecond);

// The camera at height 50 over the origin looking along +z through a 90-degree square view.
void LevelCamera() {
  crMatrixMode(CR_MATRIX_PROJECTION);
  crLoadIdentity();
  crPerspective(3.14159265f / 2.0f, 1.0f, 1.0f, 5000.0f);
  crMatrixMode(CR_MATRIX_VIEW);
  crLoadIdentity();
  const Vec3 eye{0.0f, 50.0f, 0.0f}, target{0.0f, 50.0f, 100.0f}, up{0.0f, 1.0f, 0.0f};
  crLookAt(&eye, &target, &up);
  crUpdateCamera();
  crBuildFrustum(Frustum);
}

// state.range(1): 1 when every unit carries the on-screen flag.
void BM_UpdateScreenEdgeListsBeyondTheView(benchmark::State& state) {
  BenchCrSession session;
  if (!session.ok) {
    state.SkipWithError("no device");
    return;
  }
  PlayerTable& players = thePlayerTable();
  players.Create();
  players.local_player = 0;
  theGuiManager().RemoveAllWindows();
  CreateEdgeLists();
  SetUnitIconDistance(4000.0f);
  LevelCamera();

  UnitTemplate tmpl;
  tmpl.kind = TEMPLATE_UNIT;
  tmpl.item_id = 0x4000016;
  const int count = static_cast<int>(state.range(0));
  const bool onScreen = state.range(1) != 0;
  std::vector<std::unique_ptr<Entity>> units;
  Entity** link = &players.records[0].first_entity;
  for (int i = 0; i < count; ++i) {
    units.push_back(std::make_unique<Entity>());
    Entity* e = units.back().get();
    e->tmpl = &tmpl;
    e->props.id = 0x1000 + static_cast<uint32_t>(i);
    // Half behind the camera, half beyond the side planes, all within the icon distance.
    if (i % 2 == 0) {
      e->props.x = (i * 7919) % 4000 - 2000;
      e->props.y = -1 - (i * 104729) % 2000;
    } else {
      const int z = (i * 104729) % 1500;
      e->props.x = ((i / 2) % 2 ? 1 : -1) * (z + 100 + (i * 7919) % 800);
      e->props.y = z;
    }
    e->props.height = 50;
    e->props.health = e->props.health_max = 100;
    if (onScreen) e->props.flags |= kEntityFlagHighlight;
    *link = e;
    link = &e->next;
  }
  for (auto _ : state) UpdateScreenEdgeLists();
  int shown = 0;
  for (GuiEdgeList* l : theHud().edgeLists) shown += l ? l->GetCount() : 0;
  state.counters["icons"] = shown;
  players.records[0].first_entity = nullptr;
  theGuiManager().RemoveAllWindows();
  theHud().ForgetAll();
}
BENCHMARK(BM_UpdateScreenEdgeListsBeyondTheView)
    ->ArgNames({"units", "onScreen"})
    ->Args({2000, 0})
    ->Args({2000, 1})
    ->Unit(benchmark::kMicrosecond);

}  // namespace
