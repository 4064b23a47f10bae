/*
 * Solves the quadratic for the ray parameter; a negative discriminant or a zero direction returns
 * 0 and leaves *t untouched.
 */
#include "render/CrRaySphere.h"

#include <cmath>

int crRaySphereHit(const Vec3* centre, float radius, const Vec3* origin, const Vec3* direction, float* t) {
  Vec3 oc;
  oc.Subtract(origin, centre);
  float a = direction->Dot(direction);
  float b = 2.0f * oc.Dot(direction);
  float c = oc.Dot(&oc) - radius * radius;
  float disc = b * b - 4.0f * a * c;
  if (disc < 0.0f || a == 0.0f) return 0;
  *t = (-b - std::sqrt(disc)) / (2.0f * a);
  return 1;
}
