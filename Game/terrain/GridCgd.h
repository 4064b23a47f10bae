#pragma once
// The geometry cache of one cluster: positions, normals, lit colours and packed texture
// coordinates of its 33 x 33 vertices and 32 x 32 tiles, filled lazily for visible cells.
#include <cstdint>

#include "services/Vec3.h"

class GridCluster;

struct GridCgd {
  GridCgd* next = nullptr;
  GridCluster* owner = nullptr;
  int countdown = 0;  // frames
  Vec3 normals[33 * 33];
  uint32_t colors[33 * 33];
  Vec3 positions[33 * 33];
  uint32_t uv_codes[32 * 32];
  uint8_t detail_fade[33 * 33];
};
