#pragma once
// Axis-aligned box. An empty box has min 1e20 and max -1e20, so the first point added sets both.
#include "services/Vec3.h"

struct Aabb {
  int valid;
  Vec3 min, max;

  Aabb() { Reset(); }
  Aabb* Reset() {
    valid = 1;
    min.Set(1e20f, 1e20f, 1e20f);
    max.Set(-1e20f, -1e20f, -1e20f);
    return this;
  }
  Aabb* Copy(const Aabb* b) {
    *this = *b;
    return this;
  }
  Aabb* SetCube(const Vec3* centre, float s);

  Aabb* Extend(float x, float y, float z) {
    if (x < min.x) min.x = x;
    if (y < min.y) min.y = y;
    if (z < min.z) min.z = z;
    if (x > max.x) max.x = x;
    if (y > max.y) max.y = y;
    if (z > max.z) max.z = z;
    return this;
  }
  Aabb* ExtendByPoint(const Vec3* p) { return Extend(p->x, p->y, p->z); }
  Aabb* ExtendByBox(const Aabb* b);

  // Bounds included.
  bool Contains(const Vec3* p) const {
    return p->x >= min.x && p->x <= max.x && p->y >= min.y && p->y <= max.y && p->z >= min.z &&
           p->z <= max.z;
  }
  bool IsOutside(const Vec3* p) const { return !Contains(p); }
  // Touching boxes overlap.
  bool Overlaps(const Aabb* b) const;
  // The common box; invalid unless the boxes overlap with positive extent on all three axes.
  Aabb* Intersection(const Aabb* b, Aabb* out) const;
  // Each axis keeps its centre; its extent is multiplied by the matching component of s.
  Aabb* ScaleAboutCentre(const Vec3* s);
  // low: the part with that coordinate <= v, high: the part >= v; an empty part is invalid.
  void SplitX(float v, Aabb* low, Aabb* high) const;
  void SplitY(float v, Aabb* low, Aabb* high) const;
  void SplitZ(float v, Aabb* low, Aabb* high) const;
  // Corner i (0..7): bit 0 set picks min x, clear max x; bit 1 y; bit 2 z. Other i leave out as
  // it was.
  Vec3* GetCorner(int i, Vec3* out) const;
  // Entry distance of the ray o + t dir in units of |dir| (the exit face when o is inside);
  // *t is 1e10 on a miss.
  bool RayEntryDistance(const Vec3* o, const Vec3* dir, float* t) const;
};

static_assert(sizeof(Aabb) == 28);
