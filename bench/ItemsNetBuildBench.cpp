// The technology tree rebuilt at every mission load: ItemsNet::Build over 300 templates (100
// buildings, 150 units, 50 technologies), each with its chain, its set names and one or two
// requirements naming other templates.
#include <benchmark/benchmark.h>

#include <deque>
#include <string>

#include "buildings/ItemsNet.h"
#include "scenario/ScriptCondition.h"
#include "scenario/UnitTemplate.h"

namespace {

// Two or more names become an "or" condition, a single one a plain name condition.
ConditionItem Names(std::initializer_list<std::string> names) {
  ConditionItem c;
  c.kind = names.size() > 1 ? ConditionItem::kOr : ConditionItem::kName;
  c.names = names;
  return c;
}

void BM_ItemsNetBuild(benchmark::State& state) {
  // A deque, because the template lists and the child links keep pointers to its elements, and
  // emplace_back on a deque does not move them. Its order matters too: buildings fill 0 to 99,
  // units 100 to 249 and technologies 250 to 299.
  std::deque<UnitTemplate> store;
  const struct {
    int kind, count;
    const char* prefix;
  } lists[] = {{TEMPLATE_BUILDING, 100, "b"}, {TEMPLATE_UNIT, 150, "u"}, {TEMPLATE_TECHNOLOGY, 50, "t"}};
  TemplateLists& heads = theTemplateLists();
  // Put back at the end, since the lists filled here point into the local store.
  const TemplateLists saved = heads;
  heads.Clear();
  for (const auto& l : lists)
    for (int i = 0; i < l.count; ++i) {
      UnitTemplate& t = store.emplace_back();
      t.name = l.prefix + std::to_string(i);
      t.kind = l.kind;
      t.research_unit.time = 10;
      t.research_upg1.time = 10;
      t.research_upg2.time = i % 2 ? 10 : 0;
      if (l.kind != TEMPLATE_TECHNOLOGY) t.create_unit.time = 10;
      t.create_unit_set = {t.name + "_created"};
      t.research_unit_set = {t.name};
      t.research_weap1_set = {t.name + "_upg1"};
      // The seventh template further on, wrapping within its kind: building 98 names b5.
      const std::string other = std::string(l.prefix) + std::to_string((i + 7) % l.count);
      // Number 0 has no create condition. As 7 shares no factor with 100, 150 or 50, following
      // these conditions from any template ends at number 0 and never runs in a circle.
      if (i > 0) t.create_cond = {Names({other + "_created"})};
      t.research_upg1cond = {Names({other + "_upg1_created", "t" + std::to_string(i % 50) + "_researched"})};
      heads.Push(l.kind, &t);
    }
  // Each building makes three units.
  for (int b = 0; b < 100; ++b)
    for (int k = 0; k < 3; ++k) store[static_cast<size_t>(b)].children.push_back(&store[static_cast<size_t>(100 + (b * 3 + k) % 150)]);
  ItemsNet net;
  for (auto _ : state) {
    net.Build(0);
    benchmark::DoNotOptimize(net.NodeCount());
  }
  state.counters["nodes"] = net.NodeCount();
  heads = saved;
}
BENCHMARK(BM_ItemsNetBuild)->Unit(benchmark::kMillisecond);

}  // namespace
