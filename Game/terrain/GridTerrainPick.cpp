// The ray against the drawn terrain of the visible cells: each cell's surface as 8 x 8 quads of two
// triangles, the nearest hit kept.
#include <algorithm>
#include <cmath>

#include "terrain/Grid.h"

namespace {

// The parameter range [t0, t1] of o + t d inside [lo, hi]; false when it leaves none.
bool ClipSlab(float o, float d, float lo, float hi, float* t0, float* t1) {
  if (d == 0.0f) return o >= lo && o <= hi;
  float a = (lo - o) / d, b = (hi - o) / d;
  if (a > b) std::swap(a, b);
  *t0 = std::max(*t0, a);
  *t1 = std::min(*t1, b);
  return *t0 <= *t1;
}

// Ray parameter of the hit on triangle (a, b, c), or -1 when there is none.
float RayTriangle(const Vec3& o, const Vec3& d, const Vec3& a, const Vec3& b, const Vec3& c) {
  const Vec3 e1{b.x - a.x, b.y - a.y, b.z - a.z}, e2{c.x - a.x, c.y - a.y, c.z - a.z};
  const Vec3 n{e1.y * e2.z - e1.z * e2.y, e1.z * e2.x - e1.x * e2.z, e1.x * e2.y - e1.y * e2.x};
  const float nd = n.x * d.x + n.y * d.y + n.z * d.z;
  if (std::fabs(nd) <= 0.00001f) return -1.0f;
  const float t = (n.x * (a.x - o.x) + n.y * (a.y - o.y) + n.z * (a.z - o.z)) / nd;
  if (t < 0.0f || t > 1.0f) return -1.0f;
  // Barycentric coordinates of the plane point, by least squares over the two edges.
  const Vec3 p{o.x + t * d.x - a.x, o.y + t * d.y - a.y, o.z + t * d.z - a.z};
  const float d11 = e1.x * e1.x + e1.y * e1.y + e1.z * e1.z, d12 = e1.x * e2.x + e1.y * e2.y + e1.z * e2.z;
  const float d22 = e2.x * e2.x + e2.y * e2.y + e2.z * e2.z;
  const float p1 = p.x * e1.x + p.y * e1.y + p.z * e1.z, p2 = p.x * e2.x + p.y * e2.y + p.z * e2.z;
  const float den = d11 * d22 - d12 * d12;
  if (den == 0.0f) return -1.0f;
  const float u = (d22 * p1 - d12 * p2) / den, v = (d11 * p2 - d12 * p1) / den;
  constexpr float kMargin = 0.0001f;
  if (u < -kMargin || v < -kMargin || u + v > 1.0f + kMargin) return -1.0f;
  return t;
}

}  // namespace

int Grid::pick_visible_terrain(float ox, float oy, float oz, float dx, float dy, float dz, Vec3* point,
                               float* distance) const {
  const Vec3 o{ox, oy, oz}, d{dx, dy, dz};
  float best = 1e11f;
  for (const GridCell* cell = visible_cells_; cell; cell = cell->next_visible) {
    const float wx = static_cast<float>(static_cast<int>(cell->origin_x) * 8 - kGridWorldHalf);
    const float wz = static_cast<float>(static_cast<int>(cell->origin_y) * 8 - kGridWorldHalf);
    float t0 = 0.0f, t1 = 1.0f;
    if (!ClipSlab(ox, dx, wx - 2, wx + 66, &t0, &t1) || !ClipSlab(oz, dz, wz - 2, wz + 66, &t0, &t1) ||
        !ClipSlab(oy, dy, static_cast<float>(cell->lowest) - 2, static_cast<float>(cell->top) + 2, &t0, &t1))
      continue;
    Vec3 p[9][9];  // [row][column]
    for (int r = 0; r <= 8; ++r)
      for (int c = 0; c <= 8; ++c)
        p[r][c] = {wx + 8.0f * static_cast<float>(c),
                   cell->interpolate_height(static_cast<float>(c) / 8.0f, static_cast<float>(r) / 8.0f),
                   wz + 8.0f * static_cast<float>(r)};
    for (int r = 0; r < 8; ++r)
      for (int c = 0; c < 8; ++c) {
        const float ta = RayTriangle(o, d, p[r][c], p[r][c + 1], p[r + 1][c + 1]);
        const float tb = RayTriangle(o, d, p[r][c], p[r + 1][c + 1], p[r + 1][c]);
        for (float t : {ta, tb})
          if (t >= 0.0f && t < best) best = t;
      }
  }
  if (best >= 1e10f) return 0;
  if (point) point->Set(ox + best * dx, oy + best * dy, oz + best * dz);
  if (distance) *distance = best * std::sqrt(dx * dx + dy * dy + dz * dz);
  return 1;
}
