#pragma once
// The four saved camera positions of the function keys (F9-F12): stored while the save modifier is
// held, restored otherwise. A saved game keeps them as "CameraPos%d".
#include <array>
#include <cstdint>

struct CameraSlot {
  uint8_t used = 0;
  float x = 0.0f, height = 0.0f, z = 0.0f;  // height above the terrain
  float angles[2] = {0.0f, 0.0f};            // the two view angles, in the order the file keeps them
};

std::array<CameraSlot, 4>& theCameraSlots();
