#pragma once
// The building being placed from the view: a building's command starts it, the view's mouse keeps
// its cursor point, Ctrl with the wheel and Page Up/Down turn it, a right click or a deselection
// cancels it.
#include <cstdint>

struct UnitTemplate;

struct PlacementState {
  int kind = 0;  // 1..5 while a building is being placed, 0 not placing
  UnitTemplate* tmpl = nullptr;
  uint16_t width = 0, depth = 0;  // footprint in world units
  uint8_t rotation = 0;           // the direction 0..7, in steps of 2; bit 1 swaps width and depth
  float cursor[3] = {0, 0, 0};    // the cursor's world point
  uint8_t on_terrain = 0;         // the cursor is over the ground
};

PlacementState& thePlacementState();
