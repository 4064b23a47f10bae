#pragma once
// STUB: "Unit planning: path search, the range map, unit paths and path movement" gives the path
// record its step accessors and the movement classes make it; until then it is the bare record.
#include <cstdint>

// A planned move: packed steps (bits 0-3 kind, 4-11 count, 12-15 direction, 16-31 value), the
// action points and energy left after each move step, and what the unit has at the end.
struct UnitPath {
  static constexpr int kMaxSteps = 200;
  uint32_t steps[kMaxSteps] = {};
  uint16_t step_ap[kMaxSteps] = {};
  uint16_t step_energy[kMaxSteps] = {};
  uint32_t move_count = 0;
  uint32_t cursor = 0;
  uint32_t final_ap = 0;
  uint32_t final_energy = 0;
};
static_assert(sizeof(UnitPath) == 1616, "the move messages carry the record as it is");
