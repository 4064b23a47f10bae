#pragma once
// Plane n.p + d = 0; a point is in front when n.p + d > 0.
#include "services/Vec3.h"

struct Plane {
  float nx, ny, nz, d;

  Plane* Set(float anx, float any, float anz, float ad) {
    nx = anx;
    ny = any;
    nz = anz;
    d = ad;
    return this;
  }
  Plane* FromPointNormal(const Vec3* point, const Vec3* normal) {
    return Set(normal->x, normal->y, normal->z, -point->Dot(normal));
  }
  // n = normalised (p2 - p0) x (p1 - p0). Collinear points give a zero normal (and d = 0), so
  // every point then reads as lying on the plane.
  Plane* FromPoints(const Vec3* p0, const Vec3* p1, const Vec3* p2);

  float Distance(const Vec3* p) const { return nx * p->x + ny * p->y + nz * p->z + d; }
  bool IsInFront(const Vec3* p) const { return Distance(p) >= 0.0f; }
  bool IsInFrontTolerant(const Vec3* p) const { return Distance(p) > -0.00001f; }
  // 1 with the point and parameter where the line origin + t dir meets the plane (t may be
  // negative); 0 when dir is parallel to the plane.
  int IntersectRay(const Vec3* origin, const Vec3* dir, Vec3* point, float* t) const;
  // Distance over |n|^2 (a true distance for a unit normal); 0 for a zero normal.
  float NormalizedDistance(const Vec3* p) const;
};

static_assert(sizeof(Plane) == 16);
