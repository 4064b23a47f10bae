// Text lookups on 10,000 keys: hits, and misses (which answer "MissingText").
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "services/TextDatabase.h"

namespace {

// Times single lookups in one text database that both benchmarks share. Each builds its 10,000
// query keys before the timed loop and then walks them in a ring, so neither string building nor
// filling the database is measured.
std::vector<std::string> Keys(const char* prefix, int count) {
  std::vector<std::string> keys;
  for (int i = 0; i < count; ++i) keys.push_back(prefix + std::to_string(i));
  return keys;
}

TextDatabase& Filled() {
  static TextDatabase db;
  // The count guards the fill: the first call stores the texts and later calls reuse them.
  if (db.GetCount() == 0)
    for (const std::string& k : Keys("war_unit_", 10000)) db.SetText(k.c_str(), "Some text of a unit");
  return db;
}

void BM_TextLookupHit(benchmark::State& state) {
  TextDatabase& db = Filled();
  // Upper case against keys stored in lower case, so these are hits only because the lookup
  // ignores case.
  const std::vector<std::string> keys = Keys("WAR_UNIT_", 10000);
  size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(db.GetText(keys[i].c_str()));
    if (++i == keys.size()) i = 0;
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_TextLookupHit);

void BM_TextLookupMiss(benchmark::State& state) {
  TextDatabase& db = Filled();
  const std::vector<std::string> keys = Keys("st_missing_", 10000);
  size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(db.GetText(keys[i].c_str()));
    if (++i == keys.size()) i = 0;
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_TextLookupMiss);

}  // namespace
