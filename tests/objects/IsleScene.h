#pragma once
// A frame of the demo isle drawn the way the game draws its world, for the pictures of the object
// tests: terrain, then (when asked) every visible entity, water and the see-through objects.
#include <cstdint>
#include <vector>

#include "services/Vec3.h"

class Grid;

namespace objecttest {

constexpr int kSceneW = 480, kSceneH = 360;

// The back buffer of the frame at the game time, lit by the noon light.
std::vector<uint32_t> DrawIsleScene(Grid* grid, const Vec3& eye, const Vec3& target, bool entities, float gameTime);

// Red + green + blue of a picture pixel.
inline int Brightness(uint32_t p) { return int((p >> 16) & 0xFF) + int((p >> 8) & 0xFF) + int(p & 0xFF); }

}  // namespace objecttest
