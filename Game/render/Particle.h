#pragma once
// STUB: the particle record reduced to the fields of a particle lit as a point light; the
// particle work replaces it with the full record (the light cache and the grid's fields stay).
#include <cstdint>

#include "render/VertexLighting.h"

// The light cache (position, radii squared, falloff, colour) is filled by Grid::add_light.
struct Particle : PointLight {
  float inner_radius = 0.0f;
  float outer_radius = 0.0f;
  uint32_t color = 0;  // 0xRRGGBB
  // The square of cells the light was added to, written by Grid::add_light.
  uint32_t cell_x = 0, cell_y = 0, cell_n = 0;
};
