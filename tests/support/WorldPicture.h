#pragma once
// One in-game world frame of the running mission from an eye towards a target, read back from
// the headless device: sky and terrain, the visible objects, water, transparent objects,
// particles, precipitation and lens flares, in the in-game view's order.
#include <cstdint>
#include <vector>

#include "services/Vec3.h"

namespace testsupport {

struct WorldLayers {
  bool objects = true;
  bool weather = true;
  bool rays = false;              // the grid's beams (the energy rails)
  bool buildingsByState = false;  // buildings draw themselves: pulsing, overlay, nothing
};

std::vector<uint32_t> DrawWorld(int width, int height, const Vec3& eye, const Vec3& target,
                                WorldLayers layers = {});

// Inside a begun frame: the world of the running mission from the game view's camera (sky,
// terrain, the visible objects and water), for pictures that draw their overlay on top.
void DrawViewWorld(int width, int height);

}  // namespace testsupport
