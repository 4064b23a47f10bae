#pragma once
// STUB: the user paths of the view's input code, reduced to what the path overlay draws.
#include <cstdint>
#include <vector>

struct UserPathPoint {
  uint8_t flags = 0;  // low 7 bits: kind 1, 2 or 3; bit 0x80: return point
  float x = 0.0f, z = 0.0f;
  float size = 16.0f;
  int group = -1;  // -1: a free point
};

struct UserPath {
  std::vector<UserPathPoint*> points;
};
