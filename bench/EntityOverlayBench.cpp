// The entity overlays of one frame on the recording device (the processor's time outside any
// driver): 400 entities in view, a mix of own, allied and enemy units and own buildings with status
// icons, near the camera so that every bar and mark is drawn. Beside it the same frame with bars
// only under the mouse (unit_bars 2), where each entity only registers its box and pick anchor.
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <vector>

#include "BenchCrSession.h"
#include "buildings/BuildingBase.h"
#include "core/PlayerTable.h"
#include "objects/Entity.h"
#include "render/CrTexture.h"
#include "render/CrTransform.h"
#include "scenario/GameOptions.h"
#include "scenario/GameStateStruct.h"
#include "scenario/UnitTemplate.h"
#include "screens/ScreenServices.h"

namespace {

// A 64 x 64 sheet in the texture table under its data\layout name.
TextureSlot Sheet(const char* name) {
  const TextureSlot slot = crTCreate(64, 64, 32, 1, CR_TKIND_RGBA, 0, 0, -1);
  if (TextureEntry* e = crTGetEntry(slot)) {
    e->directory = "data\\layout";
    e->name = name;
  }
  return slot;
}

void BM_DrawEntityOverlay(benchmark::State& state) {
  BenchCrSession session;
  if (!session.ok) {
    state.SkipWithError("no device");
    return;
  }
  PlayerTable& players = thePlayerTable();
  players.Create();
  players.local_player = 0;
  GameStateStruct& game = theGameStateStruct();
  game.alliances[0].members[0] = 0, game.alliances[0].members[1] = 2, game.alliances[0].count = 2;
  game.alliances[1].members[0] = 1, game.alliances[1].count = 1;
  theGameOptions().unit_bars = static_cast<int>(state.range(0));
  Sheet("unitbar");
  Sheet("buildbar");
  // World x and y are screen pixels, world z the depth.
  Matrix4 screen;
  std::memset(screen.m, 0, sizeof screen.m);
  screen.m[0] = 2.0f / 640, screen.m[12] = -1.0f;
  screen.m[5] = -2.0f / 480, screen.m[13] = 1.0f;
  screen.m[10] = 1.0f, screen.m[15] = 1.0f;
  crMatrixMode(CR_MATRIX_VIEW);
  crLoadIdentity();
  crMatrixMode(CR_MATRIX_PROJECTION);
  crLoadMatrix(&screen);
  crMatrixMode(CR_MATRIX_WORLD);
  CaptureOverlayProjection();
  crCameraPos = Vec3{320.0f, 240.0f, -50.0f};

  UnitTemplate unit, building;
  unit.kind = TEMPLATE_UNIT, unit.type_id = 3, unit.footprint.height = 10;
  building.kind = TEMPLATE_BUILDING, building.type_id = 50, building.footprint.height = 20;
  building.flags = kTemplateFlagTubeNet;
  std::vector<std::unique_ptr<Entity>> entities;
  for (int i = 0; i < 400; ++i) {
    const int kind = i % 4;
    std::unique_ptr<Entity> e;
    if (kind == 3) {
      auto b = std::make_unique<BuildingBase>();
      b->lack[kLackWater] = i % 3 == 0;
      b->lack[kLackEnergy] = i % 5 == 0 ? 2 : 0;
      e = std::move(b);
      e->tmpl = &building;
    } else {
      e = std::make_unique<Entity>();
      e->tmpl = &unit;
      e->props.owner = kind == 2 ? 1 : (i % 8 == 1 ? 2 : 0);
    }
    EntityProps& p = e->props;
    p.x = 20 + (i * 37) % 600, p.height = 40 + (i * 53) % 400, p.y = 0;
    p.health_max = 100, p.health = 30 + i % 70;
    p.ap_per_turn = 50, p.ap = i % 50;
    p.energy_max = 80, p.energy = (i * 7) % 80;
    p.upgrade = i % 4, p.level = i % 3;
    p.energy_per_attack = 10, p.ap_per_attack = 20;
    if (i % 6 == 0) p.flags |= kEntityFlagInGroupOrder;
    entities.push_back(std::move(e));
  }
  for (auto _ : state) {
    ClearScreenBoxes();
    ClearPickAnchors();
    crBegin2D();
    for (const auto& e : entities) DrawEntityOverlay(e.get());
    crEnd2D();
    state.PauseTiming();
    session.fake.ClearCalls();
    state.ResumeTiming();
  }
  state.counters["boxes"] = GetScreenBoxCount();
  state.counters["anchors"] = GetPickAnchorCount();
  entities.clear();
  theGameOptions().unit_bars = 0;
}
BENCHMARK(BM_DrawEntityOverlay)->ArgName("unit_bars")->Arg(0)->Arg(2)->Unit(benchmark::kMicrosecond);

}  // namespace
