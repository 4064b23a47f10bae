// One frame of the open map window on the recording device: the demo isle, 2,000 objects of ten
// players spread over it (every fourth a building, half of them big enough for a footprint with
// its shadow) and the camera wedge. CPU time per frame.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "BenchCrSession.h"
#include "BenchDemoGrid.h"
#include "core/PlayerTable.h"
#include "gui/GuiManager.h"
#include "gui/GuiMinimap.h"
#include "objects/Entity.h"
#include "scenario/UnitTemplate.h"
#include "units/UnitProjection.h"

namespace {

void BM_MinimapDraw(benchmark::State& state) {
  BenchCrSession session;
  if (!session.ok) {
    state.SkipWithError("no recording device");
    return;
  }
  Grid* grid = benchdata::DemoGrid("bench_MinimapBench");
  if (!grid) {
    state.SkipWithError("the demo archive is missing: run `make build` first");
    return;
  }
  PlayerTable& players = thePlayerTable();
  players.Create();
  players.local_player = 0;
  players.records[0].visibility_mask = 1;

  UnitTemplate kinds[4];
  const int sizes[4][2] = {{120, 80}, {16, 16}, {60, 40}, {4, 4}};
  for (int k = 0; k < 4; ++k) {
    kinds[k].kind = k == 0 ? TEMPLATE_BUILDING : TEMPLATE_UNIT;
    kinds[k].unit_type = k == 2 ? UNIT_AIR : UNIT_LIGHT_GROUND;
    kinds[k].projection = std::make_unique<UnitProjection>();
    kinds[k].projection->width = static_cast<uint32_t>(sizes[k][0]);
    kinds[k].projection->depth = static_cast<uint32_t>(sizes[k][1]);
  }
  const benchdata::IslePoints points;
  std::vector<std::unique_ptr<Entity>> entities;
  for (int i = 0; i < 2000; ++i) {
    auto e = std::make_unique<Entity>();
    const int player = i % 10;
    e->tmpl = &kinds[i % 4];
    e->props.alive = 1;
    e->props.seen_mask = 1;
    e->props.direction = i & 7;
    e->props.anim_position = Vec3{points.x[i % 1024], 0.0f, points.z[(i * 7) % 1024]};
    e->next = players.records[player].first_entity;
    players.records[player].first_entity = e.get();
    entities.push_back(std::move(e));
  }

  auto* map = new GuiMinimap(grid);
  theGuiManager().AddWindow(map);
  for (auto _ : state) {
    map->Draw(nullptr);
    crEndFrame(false);
    crBeginFrame();
    session.fake.ClearCalls();
  }
  theGuiManager().RemoveAllWindows();
  for (int p = 0; p < players.count; ++p) players.records[p].first_entity = nullptr;
}
BENCHMARK(BM_MinimapDraw)->Unit(benchmark::kMicrosecond);

}  // namespace
