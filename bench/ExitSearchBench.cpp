// The free-place search at its longest: every cell of the exit mask is blocked except the
// outermost ring, which the search never reaches, so each call builds the mask, clears the blocked
// exits and tests every cell of rings 1 to 34 before it gives up.
#include <benchmark/benchmark.h>

#include "scenario/UnitTemplate.h"
#include "units/AttackInterface.h"

namespace {

// Until the movement classes fill the mask from the terrain, its terrain fields are written here:
// slope class 4 (blocked) inside, flat road on the outer ring.
void BlockAllButTheOuterRing() {
  ExitMaskRows m = AttackInterface::ExitMask();
  for (int i = 0; i < kExitMaskSize; ++i)
    for (int j = 0; j < kExitMaskSize; ++j) {
      const bool outer = i == 0 || j == 0 || i == kExitMaskSize - 1 || j == kExitMaskSize - 1;
      m[i][j] = outer ? 0u : 4u << kExitSlopeShift;
    }
}

void BM_FindExitDirectionLongest(benchmark::State& state) {
  UnitTemplate t;
  t.type_id = 26;
  t.move_type = 3;
  BlockAllButTheOuterRing();
  Vec3 place;
  int direction = 0, bits = 0;
  bool found = false;
  for (auto _ : state) {
    Vec3 point = {100.9f, 40.0f, 52.0f};
    found = AttackInterface::FindExitDirection(&point, 40.0f, &t, &place, &direction, &bits);
    benchmark::DoNotOptimize(found);
  }
  if (found) state.SkipWithError("the search found a place");
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_FindExitDirectionLongest);

}  // namespace
