/*
 * Builds a plane from three points and measures points and lines against it.
 */
#include "services/Plane.h"

#include <cmath>

Plane* Plane::FromPoints(const Vec3* p0, const Vec3* p1, const Vec3* p2) {
  Vec3 a, b, n;
  a.Subtract(p2, p0);
  b.Subtract(p1, p0);
  n.Cross(&a, &b)->Normalize();
  // This d makes p0 satisfy the plane equation.
  return Set(n.x, n.y, n.z, -n.Dot(p0));
}

int Plane::IntersectRay(const Vec3* origin, const Vec3* dir, Vec3* point, float* t) const {
  float nd = nx * dir->x + ny * dir->y + nz * dir->z;
  // Returns before point and t are written.
  if (std::fabs(nd) <= 1e-35f) return 0;
  float tt = (-d - (nx * origin->x + ny * origin->y + nz * origin->z)) / nd;
  *t = tt;
  point->Set(origin->x + tt * dir->x, origin->y + tt * dir->y, origin->z + tt * dir->z);
  return 1;
}

float Plane::NormalizedDistance(const Vec3* p) const {
  float n2 = nx * nx + ny * ny + nz * nz;
  if (n2 <= 1e-35f) return 0.0f;
  // The result k puts p - k * n on the plane: n = (0, 2, 0), d = 0, p = (0, 4, 0) gives 8 / 4 = 2.
  return Distance(p) / n2;
}
