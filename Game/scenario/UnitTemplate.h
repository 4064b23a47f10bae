#pragma once
// STUB: the per-type record, reduced to the fields the terrain grid reads; the scenario subsystem
// replaces it with the template filled from the definition files.
#include <cstdint>

class UnitProjection;
class ConstAnim;

struct UnitTemplate {
  const char* name = "";
  int type_id = 0;
  int class_value = 0;  // 0 building, 1 unit, 2 other object; bit 4: ignored by tile_has_object
  int unit_type = 0;    // 2: air unit
  bool occupies = false;  // the occupancy flag (tile_occupied counts only these)
  const UnitProjection* projection = nullptr;
  int size = 0;           // the move marker's size value
  int move_type = 0;      // 0 air, 1-4 ground, 5 and 6 water
  uint32_t flags = 0;     // bit 3: moving objects block the placement
  ConstAnim* model = nullptr;
  uint32_t costs[4] = {};  // compared with resource amounts 6, 5, 3 and 4
};

// STUB: the template lookup of the scenario subsystem replaces this; flag 1 completes the
// template's loading. Until then it knows only the templates registered with it.
UnitTemplate* GetUnitTemplate(const char* name, int flag);
void RegisterUnitTemplate(UnitTemplate* t);
