/*
 * Owns the points of a path and keeps flags that belong to its ends off the points between.
 */
#include "gui/UserPath.h"

UserPath::UserPath() {
  points.reserve(kGrowBy);
  groups.reserve(kGrowBy);
  return_groups.reserve(kGrowBy);
}

UserPath::~UserPath() {
  for (UserPathPoint* p : points) delete p;
}

void UserPath::NormalizeFlags() {
  const size_t n = points.size();
  for (size_t i = 0; i < n; ++i) {
    UserPathPoint* p = points[i];
    const bool first = i == 0, last = i + 1 == n;
    // Flags 0x82 on a middle point drop to 0x02 here, and the subtraction below leaves 0.
    if (!first && !last) p->flags &= ~kPathPointReturn;
    const int kind = p->flags & kPathPointKindMask;
    if (kind == kPathPointLoad && !first)
      p->flags &= ~kPathPointKindMask;
    else if ((kind == 2 || kind == 3) && !last)
      p->flags -= kPathPointUnload;
  }
}

int UserPath::IndexOf(const UserPathPoint* point) const {
  for (size_t i = 0; i < points.size(); ++i)
    if (points[i] == point) return static_cast<int>(i);
  return -1;
}
