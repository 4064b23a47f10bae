// Ray-sphere tests, colour and vector helpers, and the random float of the render layer.
#include <cmath>

#include "render/Cr2D.h"
#include "services/GameRandom.h"
#include "services/NumberUtils.h"

namespace {
// The roots of |origin + t dir - centre|^2 = radius^2; false when there are none.
bool Roots(const Vec3* centre, float radius, const Vec3* origin, const Vec3* dir, float* t0,
           float* t1) {
  Vec3 oc;
  oc.Subtract(origin, centre);
  const float a = dir->Dot(dir);
  const float b = 2.0f * oc.Dot(dir);
  const float c = oc.Dot(&oc) - radius * radius;
  const float disc = b * b - 4.0f * a * c;
  if (disc < 0.0f || a == 0.0f) return false;
  const float root = std::sqrt(disc);
  *t0 = (-b - root) / (2.0f * a);
  *t1 = (-b + root) / (2.0f * a);
  return true;
}
}  // namespace

int crRaySphereHit(const Vec3* centre, float radius, const Vec3* origin, const Vec3* dir,
                   float* t) {
  float t0, t1;
  if (!Roots(centre, radius, origin, dir, &t0, &t1)) return 0;
  *t = t0;
  return 1;
}

int crRaySphereSpan(const Vec3* centre, float radius, const Vec3* origin, const Vec3* dir,
                    float* tNear, float* tFar) {
  float t0, t1;
  if (!Roots(centre, radius, origin, dir, &t0, &t1)) return 0;
  *tNear = t0;
  *tFar = t1;
  return 1;
}

void crColorAddScaled(uint32_t out[3], const uint32_t base[3], const uint32_t add[3],
                      float factor) {
  // From 65535 on every channel saturates anyway.
  const uint32_t f = uint32_t(TruncToRange(factor * 255.0f, 0, 65535));
  for (int i = 0; i < 3; ++i) {
    uint32_t v = factor > 0.0f ? base[i] + ((add[i] * f) >> 8) : base[i];
    out[i] = v > 255 ? 255 : v;
  }
}

void crVec3Scale(Vec3* out, float s, const Vec3* v) { out->Scale(v, s); }

float crRandomFloat() { return float(korv::rand_render()); }

void crRandWarmUp() {
  for (int i = 0; i < 10000; ++i) korv::rand();
}
