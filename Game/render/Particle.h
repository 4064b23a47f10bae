#pragma once
// STUB: the particle record reduced to the fields of a particle lit as a point light; the
// particle work replaces it with the full record (the grid's light fields stay as they are).
#include <cstdint>

#include "services/Vec3.h"

struct Particle {
  Vec3 pos = {0, 0, 0};
  float inner_radius = 0.0f;
  float outer_radius = 0.0f;
  uint32_t color = 0;  // 0xRRGGBB
  // Written by Grid::add_light.
  float inner2 = 0.0f, outer2 = 0.0f, inv_range = 0.0f;
  uint32_t cell_x = 0, cell_y = 0, cell_n = 0;
  float red = 0.0f, green = 0.0f, blue = 0.0f;
};
