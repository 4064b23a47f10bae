#pragma once
// STUB: the per-type record, reduced to the fields the terrain grid reads; the scenario subsystem
// replaces it with the template filled from the definition files.
#include <cstdint>

class UnitProjection;

struct UnitTemplate {
  const char* name = "";
  int type_id = 0;
  int class_value = 0;  // 0 building, 1 unit, 2 other object; bit 4: ignored by tile_has_object
  int unit_type = 0;    // 2: air unit
  bool occupies = false;  // the occupancy flag (tile_occupied counts only these)
  const UnitProjection* projection = nullptr;
  int model_radius = 0;  // world units, from the template's model record
};
