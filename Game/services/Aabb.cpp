/*
 * Operations on axis-aligned boxes kept as a min and a max corner with a valid flag. Splitting and
 * intecting mark an empty result by clearing valid, so callers look at that flag before using the
 * corners. The three split methods share one helper that takes the axis as a number, and the ray
 * test walks the axes in the same way.
 */
#include "services/Aabb.h"

#include <cmath>
#include <initializer_list>

namespace {
float* AxisRef(Vec3* v, int axis) { return axis == 0 ? &v->x : (axis == 1 ? &v->y : &v->z); }
float Axis(const Vec3* v, int axis) { return axis == 0 ? v->x : (axis == 1 ? v->y : v->z); }

void Split(const Aabb* box, int axis, float v, Aabb* low, Aabb* high) {
  const Aabb b = *box;  // low or high may be box itself
  low->Copy(&b);
  float* lowMax = AxisRef(&low->max, axis);
  // A box from 0 to 10 split at 4 gives 0 to 4 and 4 to 10. Split at -2, the low part ends below
  // its own start and is marked invalid, while the high part keeps the whole box.
  if (v < *lowMax) *lowMax = v;
  if (v < Axis(&b.min, axis)) low->valid = 0;
  high->Copy(&b);
  float* highMin = AxisRef(&high->min, axis);
  if (v > *highMin) *highMin = v;
  if (v > Axis(&b.max, axis)) high->valid = 0;
}
}  // namespace

Aabb* Aabb::SetCube(const Vec3* centre, float s) {
  valid = 1;
  min.Set(centre->x - s, centre->y - s, centre->z - s);
  max.Set(centre->x + s, centre->y + s, centre->z + s);
  return this;
}

Aabb* Aabb::ExtendByBox(const Aabb* b) {
  // Per-axis min of mins and max of maxes: the same as adding both corners of a real box, but
  // an empty box (min 1e20, max -1e20) adds nothing instead of blowing this one up to +-1e20.
  if (b->min.x < min.x) min.x = b->min.x;
  if (b->min.y < min.y) min.y = b->min.y;
  if (b->min.z < min.z) min.z = b->min.z;
  if (b->max.x > max.x) max.x = b->max.x;
  if (b->max.y > max.y) max.y = b->max.y;
  if (b->max.z > max.z) max.z = b->max.z;
  return this;
}

bool Aabb::Overlaps(const Aabb* b) const {
  // Boxes that merely touch overlap here; Intersection compares strictly and calls the same pair
  // empty.
  return min.x <= b->max.x && b->min.x <= max.x && min.y <= b->max.y && b->min.y <= max.y &&
         min.z <= b->max.z && b->min.z <= max.z;
}

Aabb* Aabb::Intersection(const Aabb* b, Aabb* out) const {
  bool overlap = min.x < b->max.x && b->min.x < max.x && min.y < b->max.y && b->min.y < max.y &&
                 min.z < b->max.z && b->min.z < max.z;
  if (!overlap) {
    out->Reset();
    out->valid = 0;
    return out;
  }
  // Both corners are worked out before out is written, so out may be one of the two boxes.
  Vec3 lo{std::fmax(min.x, b->min.x), std::fmax(min.y, b->min.y), std::fmax(min.z, b->min.z)};
  Vec3 hi{std::fmin(max.x, b->max.x), std::fmin(max.y, b->max.y), std::fmin(max.z, b->max.z)};
  out->valid = 1;
  out->min = lo;
  out->max = hi;
  return out;
}

Aabb* Aabb::ScaleAboutCentre(const Vec3* s) {
  Vec3 c, h;
  c.Add(&min, &max)->Scale(&c, 0.5f);
  h.Subtract(&max, &min)->Scale(&h, 0.5f);
  h.Set(h.x * s->x, h.y * s->y, h.z * s->z);
  min.Subtract(&c, &h);
  max.Add(&c, &h);
  return this;
}

void Aabb::SplitX(float v, Aabb* low, Aabb* high) const { Split(this, 0, v, low, high); }
void Aabb::SplitY(float v, Aabb* low, Aabb* high) const { Split(this, 1, v, low, high); }
void Aabb::SplitZ(float v, Aabb* low, Aabb* high) const { Split(this, 2, v, low, high); }

Vec3* Aabb::GetCorner(int i, Vec3* out) const {
  if (i < 0 || i > 7) return out;
  // A set bit picks the min side: 0 is the max corner, 7 the min corner, and 5 takes min x, max y
  // and min z.
  return out->Set((i & 1) ? min.x : max.x, (i & 2) ? min.y : max.y, (i & 4) ? min.z : max.z);
}

bool Aabb::RayEntryDistance(const Vec3* o, const Vec3* dir, float* t) const {
  float best = 1e10f;
  for (int axis = 0; axis < 3; ++axis) {
    float d = Axis(dir, axis);
    // A ray running along these two faces cannot cross them, and dividing by d would blow up.
    if (!(std::fabs(d) > 0.00001f)) continue;
    int a1 = (axis + 1) % 3, a2 = (axis + 2) % 3;
    for (float face : {Axis(&min, axis), Axis(&max, axis)}) {
      float tt = (face - Axis(o, axis)) / d;
      // Faces behind the origin are skipped, so from inside the box the result is the distance to
      // the way out.
      if (!(tt > 0.0f && tt < best)) continue;
      float p1 = Axis(o, a1) + tt * Axis(dir, a1);
      float p2 = Axis(o, a2) + tt * Axis(dir, a2);
      if (p1 >= Axis(&min, a1) && p1 <= Axis(&max, a1) && p2 >= Axis(&min, a2) && p2 <= Axis(&max, a2))
        best = tt;
    }
  }
  *t = best;
  // On a miss t holds 1e10. Distances count in units of dir's length.
  return best < 1e9f;
}
