#pragma once
// A path the player draws on the map for groups of units: its points, the group orders that
// follow it forwards and those that follow it back.
#include <cstddef>
#include <vector>

class GroupOrder;

// Point kinds in the low 7 bits of the flags.
constexpr int kPathPointLoad = 1;    // load at the building building_id
constexpr int kPathPointUnload = 2;  // unload at the point
constexpr int kPathPointKindMask = 0x7F;
constexpr int kPathPointReturn = 0x80;

struct UserPathPoint {
  int flags = 0;  // low 7 bits: kind 0-3; bit 0x80: return point
  float x = 0.0f, z = 0.0f;
  float size = 24.0f;
  int building_id = -1;  // -1: a free point (no load building)
};

struct UserPath {
  static constexpr size_t kGrowBy = 64;

  UserPath();
  // Deletes the points; the group orders are the path-group queue's.
  ~UserPath();
  UserPath(const UserPath&) = delete;
  UserPath& operator=(const UserPath&) = delete;

  // Keeps the return bit on the ends only, the load kind on the first point only and the unload
  // kind on the last point only.
  void NormalizeFlags();
  // -1 when the point is not on the path.
  int IndexOf(const UserPathPoint* point) const;

  std::vector<UserPathPoint*> points;  // owned
  std::vector<GroupOrder*> groups;         // following it forwards
  std::vector<GroupOrder*> return_groups;  // following it back
};
