// The aircraft and ship planning on synthetic maps: the whole range search as ComputeMoveRange runs
// it, and one 400-pass slice of the tactical AI's search.
#include <benchmark/benchmark.h>

#include <memory>

#include "../tests/units/ProfileUnits.h"
#include "core/PlayerTable.h"

namespace {

template <typename Unit>
void Prepare(Unit& u, UnitTemplate& type, int moveType) {
  thePlayerTable().Create();
  type.move_type = moveType;
  type.footprint.length = 27;
  type.footprint.width = 18;
  u.tmpl = &type;
  u.BindSharedWorkBuffers();
  u.props.ap_per_move = 1;
  u.props.ap = 600;
  u.props.energy_per_move = 5;
  u.props.energy = 5000;
  // A few obstacles in reach: other aircraft hovering, or islands.
  for (int d = -2; d <= 2; ++d)
    for (int e = -2; e <= 2; ++e) u.blocked.push_back({70 + d, 55 + e}), u.blocked.push_back({35 + d, 40 + e});
}

struct Air {
  UnitTemplate type;
  testsupport::SyntheticAircraft unit;
  Air() { Prepare(unit, type, MOVE_AIR); }
};
struct Ship {
  UnitTemplate type;
  testsupport::SyntheticShip unit;
  Ship() { Prepare(unit, type, MOVE_WATER); }
};

template <typename T>
void BM_ComputeMoveRange(benchmark::State& state) {
  T t;
  for (auto _ : state) t.unit.ComputeMoveRange();
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ComputeMoveRange<Air>)->Name("BM_AirComputeMoveRange");
BENCHMARK(BM_ComputeMoveRange<Ship>)->Name("BM_ShipComputeMoveRange");

// The slice after the fills: the start cell, then 400 passes.
template <typename T, int moveType>
void BM_RangeSlice(benchmark::State& state) {
  T t;
  for (auto _ : state) {
    state.PauseTiming();
    ClearRangeBuffers(t.unit);
    t.unit.FillRangeMapTerrain();
    auto s = std::make_unique<RangeSearchState>();
    s->move_type = static_cast<uint8_t>(moveType);
    s->lists.head_x[0] = s->lists.tail_x[0] = s->lists.head_y[0] = s->lists.tail_y[0] = kRangeMapCentre;
    t.unit.props.range_search = std::move(s);
    t.unit.RTFindRangeRun1();
    state.ResumeTiming();
    benchmark::DoNotOptimize(t.unit.RTFindRangeRun2());
  }
  t.unit.props.range_search.reset();
}
BENCHMARK(BM_RangeSlice<Air, MOVE_AIR>)->Name("BM_AirRangeSlice");
BENCHMARK(BM_RangeSlice<Ship, MOVE_SMALL_WATER>)->Name("BM_ShipRangeSlice");

}  // namespace
