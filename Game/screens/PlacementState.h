#pragma once
// STUB: the building placement state that the game view's input keeps; the screens subsystem
// replaces it with its own record.
#include <cstdint>

struct UnitTemplate;

struct PlacementState {
  int kind = 0;  // 1..5 while a building is being placed, 0 not placing
  UnitTemplate* tmpl = nullptr;
  uint16_t width = 0, depth = 0;  // footprint in world units
  uint8_t rotation = 0;           // eighths of a turn; bit 1 swaps width and depth
  float cursor[3] = {0, 0, 0};    // the cursor's world point
  uint8_t on_terrain = 0;
};

PlacementState& thePlacementState();
