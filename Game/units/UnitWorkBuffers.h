#pragma once
// The work buffers of unit planning: the range map and what the searches keep beside it. Each
// player record owns one set (its AI buffers, sized for these types) and one more set is shared by
// the interactive planning of the view; a unit only points at a set, never owns one.
#include <cstdint>

constexpr int kRangeMapSide = 101;
constexpr int kRangeMapCells = kRangeMapSide * kRangeMapSide;
constexpr int kFootprintMaskSide = 32;
constexpr int kPlaceGridSide = 20;

// One cell of the range map; slot s belongs to arrival direction (8 - s) mod 8.
struct RangeCell {
  uint16_t marks[8];     // bits 10-11 the refusal mark, 0-9 the search state
  uint16_t ap[8];        // action points left on arrival, in tenths; 0 unreachable
  uint16_t energy[8];    // energy left on arrival, in tenths
  uint16_t slot_bits;    // eight 2-bit values
  uint8_t next_x[8];     // the searches' work-list links
  uint8_t next_y[8];
  uint8_t terrain;       // bits 0-3 terrain kind, 4-6 slope class (4 also blocked)
};
static_assert(sizeof(RangeCell) == 68, "the player's range-map buffer holds 10,201 of these");

// One place of the fighting-place lattice.
struct PlaceRating {
  uint32_t threat;
  uint32_t value;
  uint8_t unused_a;
  uint8_t new_point;  // the neighbour chosen, 9 none
  uint8_t dir;
  uint8_t unused_b;
  uint16_t ap;
  uint16_t unused_c;
  float rating;
  uint8_t target_mask;
  uint8_t finishes_first;
  uint8_t danger;  // 0, 1 or 2
  uint8_t unused_d;
};
static_assert(sizeof(PlaceRating) == 24, "the player's place buffer holds 400 of these");

// One set of the four buffers.
struct UnitWorkBuffers {
  uint8_t* footprint_mask = nullptr;  // 32 x 32
  RangeCell* range_map = nullptr;     // 101 x 101, x major
  uint8_t* range_bytes = nullptr;     // 101 x 101
  PlaceRating* place_grid = nullptr;  // 20 x 20
};

// The set of the view's interactive planning; it lives as long as the program.
const UnitWorkBuffers& theSharedWorkBuffers();
