// A game-list refresh without its ping pass, as it runs on the user-interface thread: the rows' texts
// and the sort of 1,000 games by the current column, beside std::sort of the same records by lag
// alone (the least any sorted list does).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <string>
#include <vector>

#include "channel/GameRows.h"

namespace {

std::vector<channel::GameRecord> Games() {
  std::vector<channel::GameRecord> games;
  for (int i = 0; i < 1000; ++i)
    games.push_back({"Game " + std::to_string((i * 7919) % 1000), "10.0." + std::to_string(i / 250) + "." + std::to_string(i % 250),
                     3000 + i % 7, (i % 9 == 0) ? -1 : (i * 37) % 400, 1 + i % 4, 4});
  return games;
}

void RefreshRows(benchmark::State& state) {
  const std::vector<channel::GameRecord> games = Games();
  channel::GameOrder order;
  for (auto _ : state) {
    std::vector<channel::GameRow> rows;
    rows.reserve(games.size());
    for (int index : order.Sort(games)) rows.push_back(channel::FormatGameRow(games[size_t(index)], index));
    benchmark::DoNotOptimize(rows.data());
  }
}
BENCHMARK(RefreshRows)->Unit(benchmark::kMillisecond);

void PeerSortByLag(benchmark::State& state) {
  const std::vector<channel::GameRecord> games = Games();
  for (auto _ : state) {
    std::vector<channel::GameRecord> copy = games;
    std::sort(copy.begin(), copy.end(), [](const channel::GameRecord& a, const channel::GameRecord& b) { return a.lag < b.lag; });
    benchmark::DoNotOptimize(copy.data());
  }
}
BENCHMARK(PeerSortByLag)->Unit(benchmark::kMillisecond);

}  // namespace
