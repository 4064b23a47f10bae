#pragma once
// STUB: the user paths of the view's input code, reduced to what the path overlay draws and the
// group orders follow; the GUI and screens subsystems replace them.
#include <cstdint>
#include <vector>

class GroupOrder;

// Point kinds in the low 7 bits of the flags.
constexpr uint8_t kPathPointLoad = 1;    // load at the building building_id
constexpr uint8_t kPathPointUnload = 2;  // unload at the point
constexpr uint8_t kPathPointReturn = 0x80;

struct UserPathPoint {
  uint8_t flags = 0;  // low 7 bits: kind 1, 2 or 3; bit 0x80: return point
  float x = 0.0f, z = 0.0f;
  float size = 16.0f;
  int group = -1;  // -1: a free point
  int building_id = -1;
};

struct UserPath {
  std::vector<UserPathPoint*> points;
  // The orders going along the path and those coming back; not owned (the user-path queue's).
  std::vector<GroupOrder*> forward_orders;
  std::vector<GroupOrder*> return_orders;
};
