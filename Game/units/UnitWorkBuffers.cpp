#include "units/UnitWorkBuffers.h"

namespace {

// One set for the whole program, never one per unit.
struct SharedSet {
  uint8_t footprint_mask[kFootprintMaskSide * kFootprintMaskSide];
  RangeCell range_map[kRangeMapCells];
  uint8_t range_bytes[kRangeMapCells];
  PlaceRating place_grid[kPlaceGridSide * kPlaceGridSide];
};

}  // namespace

const UnitWorkBuffers& theSharedWorkBuffers() {
  static SharedSet set;  // static storage: zero-filled, no start-up cost
  static const UnitWorkBuffers buffers{set.footprint_mask, set.range_map, set.range_bytes, set.place_grid};
  return buffers;
}
