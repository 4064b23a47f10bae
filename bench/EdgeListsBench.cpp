// The screen-edge lists of one frame: 500 own units around the view offered to the four lists,
// which keep the nearest and lay them out.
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

}  // namespace
