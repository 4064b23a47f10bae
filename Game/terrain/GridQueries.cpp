// Terrain queries: heights, normals, terrain kinds, slope classes and segment tests.
#include <algorithm>
#include <cmath>

#include "objects/Entity.h"
#include "render/MapEnvironment.h"
#include "scenario/UnitTemplate.h"
#include "screens/CameraFXClass.h"
#include "terrain/Grid.h"
#include "units/UnitProjection.h"

// Answers questions about the terrain: how high it is, which way it faces, what kind of ground a
// tile has and whether a line meets it. Heights start from samples 8 world units apart;
// sample_height blends four of them, and ground_height_at takes tile corners from it. The segment
// tests turn both ends into grid units, walk between them in equal steps and compare a running
// height with a surface: the drawn one, the plain blend, or the blend raised to water level.
float Grid::sample_height(int x, int z) const {
  uint32_t ox = static_cast<uint32_t>(x + kGridWorldHalf - 4), oz = static_cast<uint32_t>(z + kGridWorldHalf - 4);
  uint32_t i = ox >> 3, j = oz >> 3;
  float fx = static_cast<float>(ox & 7) / 8.0f, fz = static_cast<float>(oz & 7) / 8.0f;
  return (1 - fz) * ((1 - fx) * get_height(i, j) + fx * get_height(i + 1, j)) +
         fz * ((1 - fx) * get_height(i, j + 1) + fx * get_height(i + 1, j + 1));
}

// The corners of the 16-unit tile under the point come from sample_height, and the point is
// interpolated inside one of the tile's two triangles. Without a tile the height is 0.
float Grid::ground_height_at(float x, float z) const {
  int X = GridCoord(x) & ~15, Z = GridCoord(z) & ~15;
  const GridTile* t = get_tile(static_cast<unsigned>(X + kGridWorldHalf) / 16, static_cast<unsigned>(Z + kGridWorldHalf) / 16);
  if (!t) return 0.0f;
  float fx = (x - static_cast<float>(X)) / 16.0f, fz = (z - static_cast<float>(Z)) / 16.0f;
  float h00 = sample_height(X, Z), h10 = sample_height(X + 16, Z);
  float h01 = sample_height(X, Z + 16), h11 = sample_height(X + 16, Z + 16);
  // The flag splits the tile from h00 to h11, otherwise the split runs from h10 to h01.
  // QuadWriter::quad chooses its triangles by the same bit, and both must agree or objects sink
  // into or float above the drawn ground. With the flag, h00 = 0, h10 = 8, h11 = 16, fx = 0.75 and
  // fz = 0.5 give 0.75 * 8 + 0.5 * 8 = 10.
  if (*t & kTileDiagonal) {
    if (fx >= fz) return h00 + fx * (h10 - h00) + fz * (h11 - h10);
    return h00 + fz * (h01 - h00) + fx * (h11 - h01);
  }
  if (fx + fz <= 1.0f) return h00 + fx * (h10 - h00) + fz * (h01 - h00);
  return h11 - (1 - fx) * (h11 - h01) - (1 - fz) * (h11 - h10);
}

float Grid::height_at(float x, float z) const {
  int gx, gy;
  world_to_grid_round(x, z, &gx, &gy);
  const GridCell* c = get_cell(static_cast<unsigned>(gx), static_cast<unsigned>(gy));
  if (!c) return static_cast<float>(kSeaLevel);
  float g = ground_height_at(x, z);
  return static_cast<float>(c->water_level) > g ? static_cast<float>(c->water_level) : g;
}

float Grid::cursor_height_at(float x, float z) const {
  float g = ground_height_at(x, z);
  int gx, gy;
  world_to_grid_round(x, z, &gx, &gy);
  const GridCell* c = get_cell(static_cast<unsigned>(gx), static_cast<unsigned>(gy));
  if (!c) return 80.0f;
  float r = g;
  float water = static_cast<float>(c->water_level + 40);
  // Water counts 40 above its level here, but in a cell marked shallow it is ignored and the
  // ground height stands.
  if (water > r && (c->flags & kCellWaterBits) != kCellWaterShallow) r = water;
  if (CameraFXClass::IsActive()) return r;
  float best = 0.0f;
  for (const Entity* e : c->objects) {
    const UnitTemplate* t = e->tmpl;
    if (!t || t->unit_type == 2 || t->type_id == 76 || e->props.BeingDestroyed()) continue;
    const UnitProjection* p = t->projection.get();
    if (!p) continue;  // covers nothing
    int n = p->get_size();
    float u = (x - static_cast<float>(e->props.x)) * 0.75f;
    float v = (z - static_cast<float>(e->props.y)) * 0.75f;
    if (std::fabs(u) >= n + 2 && std::fabs(v) >= n + 2) continue;
    int rot = (8 - e->props.direction) & 7;
    float fu = std::floor(u), fv = std::floor(v);
    int col = GridCoord(fu) + n / 2, row = n / 2 - GridCoord(fv);
    float a = u - fu, b = v - fv;
    float v00 = static_cast<float>(p->get_value(rot, col, row));
    float v10 = static_cast<float>(p->get_value(rot, col + 1, row));
    float v01 = static_cast<float>(p->get_value(rot, col, row + 1));
    float v11 = static_cast<float>(p->get_value(rot, col + 1, row + 1));
    // Projection values are in quarter units, and anything above 0.1 is lifted by a further 4.
    // Overlapping objects do not add up: best keeps the tallest.
    float h = ((1 - b) * ((1 - a) * v00 + a * v10) + b * ((1 - a) * v01 + a * v11)) * 0.25f;
    if (h > 0.1f) h += 4.0f;
    best = std::max(best, h);
  }
  return best > 0.0f ? r + best : r;
}

// Takes two slopes from samples 6 units toward lower x and lower z. Where the ground falls toward
// higher x, hx exceeds h0 and the normal leans that way: h0 = 10 and hx = 15 give x = 1 against y
// = 1 before normalising.
Vec3* Grid::terrain_normal(Vec3* out, int x, int z) const {
  float h0 = sample_height(x, z), hx = sample_height(x - 6, z), hz = sample_height(x, z - 6);
  out->Set(0.2f * (hx - h0), 1.0f, 0.2f * (hz - h0));
  return out->Normalize();
}

// Works in place on the square from gx - size / 2 up to, but not including, gx + size / 2, so a
// size of 1 changes nothing. The neighbours at i - 1 and j - 1 may already be smoothed, which
// makes the loop order part of the result.
void Grid::smooth_heights(int gx, int gy, int size) {
  for (int j = gy - size / 2; j < gy + size / 2; ++j)
    for (int i = gx - size / 2; i < gx + size / 2; ++i) {
      auto at = [this](int a, int b) { return a < 0 || b < 0 ? nullptr : get_height_ptr(static_cast<unsigned>(a), static_cast<unsigned>(b)); };
      uint8_t* c = at(i, j);
      uint8_t *n = at(i, j - 1), *e = at(i + 1, j), *s = at(i, j + 1), *w = at(i - 1, j);
      // A point lacking one of its four neighbours keeps its height. Otherwise its own value has
      // half the weight: 100 among four 60s becomes (400 + 240) / 8 = 80.
      if (!c || !n || !e || !s || !w) continue;
      *c = static_cast<uint8_t>((4 * *c + *n + *e + *s + *w) / 8);
    }
}

// A cluster covers 32 by 32 tiles, and cluster numbers wrap at 256. The terrain is in bits 4 to 7
// of the tile class; get_tile_slope reads bits 1 to 3 of the same value.
int Grid::get_tile_terrain(unsigned tx, unsigned ty) const {
  const GridCluster* c = clusters_[((tx / 32) % 256) * 256 + (ty / 32) % 256];
  if (!c || !c->has_cells()) return TK_DeepWater;
  return (*c->tile_class(static_cast<int>(tx % 32), static_cast<int>(ty % 32)) >> 4) & 15;
}

int Grid::get_tile_slope(unsigned tx, unsigned ty) const {
  const GridCluster* c = clusters_[((tx / 32) % 256) * 256 + (ty / 32) % 256];
  if (!c || !c->has_cells()) return 0;
  return (*c->tile_class(static_cast<int>(tx % 32), static_cast<int>(ty % 32)) >> 1) & 7;
}

// Works the kind out from the cell, where get_tile_terrain reads a stored one. Codes 0 and 1 are
// water whatever the texture; otherwise the tile's texture entry decides, and a missing entry or
// negative kind counts as road.
int Grid::compute_terrain_kind(unsigned gx, unsigned gy) const {
  GridCell* cell = get_cell(gx, gy);
  if (!cell) return TK_DeepWater;
  int code = cell->get_terrain_code(static_cast<int>((gx % 8) / 2), static_cast<int>((gy % 8) / 2));
  bool shallow = (cell->flags & kCellWaterBits) == kCellWaterShallow;
  if (code == 0) return shallow ? TK_ShallowWater : TK_Water;
  if (code == 1) return shallow ? TK_ShallowWater : TK_DeepWater;
  const GridTile* t = get_tile(gx / 2, gy / 2);
  const TileTextureEntry* e = t ? cell->cluster->get_tile_texture_entry(TileTextureIndex(*t)) : nullptr;
  return e && e->kind >= 0 ? e->kind : TK_Road;
}

// ---- Segment tests ----

float Grid::bilinear_height(float gx, float gy) const {
  // Samples sit in the middle of their grid squares, so half is taken off first: gx = 10.75
  // becomes 10.25, which is sample 10 with a share of 0.25 for sample 11.
  int i = GridCoord(gx - 0.5f), j = GridCoord(gy - 0.5f);
  float fx = gx - 0.5f - static_cast<float>(i), fy = gy - 0.5f - static_cast<float>(j);
  unsigned ui = static_cast<unsigned>(i), uj = static_cast<unsigned>(j);
  int h00, h10, h01, h11;
  if (ui < kGridPoints && uj < kGridPoints && ui % 64 != 63 && uj % 64 != 63) {
    // The four samples in one cluster (the line-of-sight tests read thousands a frame).
    const GridCluster* c = clusters_[(ui >> 6) * 256 + (uj >> 6)];
    if (c && c->heights) {
      const uint8_t* p = &c->heights[(ui % 64) * 64 + (uj % 64)];
      h00 = p[0], h10 = p[64], h01 = p[1], h11 = p[65];
    } else {
      h00 = h10 = h01 = h11 = 0;
    }
  } else {
    h00 = get_height(ui, uj), h10 = get_height(ui + 1, uj), h01 = get_height(ui, uj + 1), h11 = get_height(ui + 1, uj + 1);
  }
  return (1 - fy) * ((1 - fx) * h00 + fx * h10) + fy * ((1 - fx) * h01 + fx * h11);
}

float Grid::smoothed_height_water(float gx, float gy) const {
  float h = bilinear_height(gx, gy);
  int i = GridCoord(gx - 0.5f), j = GridCoord(gy - 0.5f);
  const GridCell* c = get_cell(static_cast<unsigned>(i), static_cast<unsigned>(j));
  float w = c ? static_cast<float>(c->water_level) : static_cast<float>(kSeaLevel);
  return std::max(h, w);
}

// The drawn surface, or the bilinear value when the test height is above the four samples.
float Grid::surface_for_segment(float gx, float gy, float t) const {
  int i = GridCoord(gx - 0.5f), j = GridCoord(gy - 0.5f);
  unsigned ui = static_cast<unsigned>(i), uj = static_cast<unsigned>(j);
  int m = std::max({get_height(ui, uj), get_height(ui + 1, uj), get_height(ui, uj + 1), get_height(ui + 1, uj + 1)});
  // The blend cannot exceed the largest of its four samples, so it lies below t as well: the
  // caller sees no contact, and the tile interpolation is spared.
  if (t > static_cast<float>(m)) return bilinear_height(gx, gy);
  float x, z;
  float_grid_to_world(gx, gy, &x, &z);
  return ground_height_at(x, z);
}

int Grid::segment_hit(const Vec3* from, const Vec3* to, Vec3* hit, float step, float* distance, bool water) const {
  float ax, ay, bx, by;
  world_to_grid_float(from->x, from->z, &ax, &ay);
  world_to_grid_float(to->x, to->z, &bx, &by);
  float dx = bx - ax, dy = by - ay, d2 = dx * dx + dy * dy;
  auto surface = [this, water](float gx, float gy, float t) {
    return water ? smoothed_height_water(gx, gy) : surface_for_segment(gx, gy, t);
  };
  // A land segment shorter than one grid unit is judged by its start alone, and hit and distance
  // stay unwritten even when the result is 1.
  if (!water && d2 < 1.0f) return from->y <= surface(ax, ay, from->y) ? 1 : 0;
  float len = std::sqrt(d2);
  if (!(step > 0.0f)) step = 1.0f;
  // The mouse ray may look straight down: its steps also count the fall in grid units, or a steep
  // segment would be judged by a point or two high above the ground.
  float span = water ? std::max(len, std::fabs(to->y - from->y) / 8.0f) : len;
  int n = GridCoord(span / step) + 1;
  float sx = dx / static_cast<float>(n), sy = dy / static_cast<float>(n), sh = (to->y - from->y) / static_cast<float>(n);
  float px = ax, py = ay, ph = from->y;
  float ux = ax, uy = ay, uh = from->y;  // the last point above the surface
  for (int i = 0; i < n; ++i) {
    if (ph <= surface(px, py, ph)) {
      // Horizontal world distance to the coarse step, not to the refined point. A length of 7.5
      // with step 2 gives n = 4, and stopping at i = 2 gives 1.875 * 2 * 8 = 30.
      if (distance) *distance = (len / static_cast<float>(n)) * static_cast<float>(i) * 8.0f;
      float lx = px, ly = py, lh = ph;  // below
      float mx = ux, my = uy, mh = uh;
      // Six halvings between the last point above and the first one below narrow the contact to
      // 1/64 of a step. At i = 0 both are the start, which then becomes the hit.
      for (int k = 0; k < 6; ++k) {
        mx = (ux + lx) * 0.5f;
        my = (uy + ly) * 0.5f;
        mh = (uh + lh) * 0.5f;
        if (surface(mx, my, mh) > mh) {
          lx = mx;
          ly = my;
          lh = mh;
        } else {
          ux = mx;
          uy = my;
          uh = mh;
        }
      }
      float wx, wz;
      float_grid_to_world(mx, my, &wx, &wz);
      hit->Set(wx, mh, wz);
      return 1;
    }
    ux = px;
    uy = py;
    uh = ph;
    px += sx;
    py += sy;
    ph += sh;
  }
  return 0;
}

int Grid::intersect_segment(const Vec3* from, const Vec3* to, Vec3* hit, float step, float* distance) const {
  return segment_hit(from, to, hit, step, distance, false);
}

int Grid::intersect_segment_water(const Vec3* from, const Vec3* to, Vec3* hit, float step, float* distance) const {
  return segment_hit(from, to, hit, step, distance, true);
}

// Walks from the point against shade_dir in steps of 0.1 grid units. A blocked way returns bit 31;
// end is written only when the way is free, with its height set to 0.
uint32_t Grid::in_terrain_shadow(const Vec3* point, Vec3* end) const {
  const Vec3& shade = theMapEnvironment().shade_dir;
  Vec3 to{point->x - 512.0f * shade.x, point->y - 512.0f * shade.y, point->z - 512.0f * shade.z};
  Vec3 hit;
  if (intersect_segment(point, &to, &hit, 0.1f, nullptr)) return 0x80000000u;
  if (end) {
    *end = to;
    end->y = 0.0f;
  }
  return 0;
}

int Grid::segment_blocked(const Vec3* from, const Vec3* to) const {
  float ax, ay, bx, by;
  world_to_grid_float(from->x, from->z, &ax, &ay);
  world_to_grid_float(to->x, to->z, &bx, &by);
  float dx = bx - ax, dy = by - ay, d2 = dx * dx + dy * dy;
  if (d2 < 1.0f) return from->y <= bilinear_height(ax, ay) ? 1 : 0;
  float len = std::sqrt(d2);
  // Rounds up, so steps are about 8 grid units at most: a length of 20 gives 2.5 + 0.9999, hence 3
  // steps. The far end itself is not sampled.
  int n = GridCoord(len / 8.0f + 0.9999f);
  float sx = dx / static_cast<float>(n), sy = dy / static_cast<float>(n), sh = (to->y - from->y) / static_cast<float>(n);
  float px = ax, py = ay, ph = from->y;
  for (int i = 0; i < n; ++i) {
    if (bilinear_height(px, py) >= ph) return 1;
    px += sx;
    py += sy;
    ph += sh;
  }
  return 0;
}

// Length and step set the number of samples, and the returned distance is in their unit, while the
// samples spread evenly over from..to. A tie keeps the point nearer the start. Without samples the
// height is -1e10 and the distance 0.
int Grid::highest_on_segment(const Vec3* from, const Vec3* to, float length, float step, float* height,
                             float* distance) const {
  float ax, ay, bx, by;
  world_to_grid_float(from->x, from->z, &ax, &ay);
  world_to_grid_float(to->x, to->z, &bx, &by);
  int n = step > 0.0f ? GridCoord(length / step + 0.9999f) : 0;
  float best = -1e10f;
  int bestIndex = 0;
  float sx = n > 0 ? (bx - ax) / static_cast<float>(n) : 0.0f, sy = n > 0 ? (by - ay) / static_cast<float>(n) : 0.0f;
  for (int i = 0; i < n; ++i) {
    float h = bilinear_height(ax + sx * static_cast<float>(i), ay + sy * static_cast<float>(i));
    if (h > best) {
      best = h;
      bestIndex = i;
    }
  }
  *height = best;
  *distance = static_cast<float>(bestIndex) * step;
  return 0;
}

int Grid::clip_segment_to_square(const Vec3* from, const Vec3* to, float cx, float cz, float half, Vec3* entry,
                                 Vec3* exit) const {
  float t0 = 0.0f, t1 = 1.0f;
  auto clip = [&t0, &t1](float p, float d, float c, float h) {
    if (d == 0.0f) return std::fabs(p - c) < h - 0.0001f;
    // The parameters at which the segment crosses the two sides. From -10 to 30 across a square at
    // 0 with half 5, a = 5 / 40 = 0.125 and b = 15 / 40 = 0.375; the swap handles segments running
    // the other way.
    float a = (c - h - p) / d, b = (c + h - p) / d;
    if (a > b) std::swap(a, b);
    t0 = std::max(t0, a);
    t1 = std::min(t1, b);
    return t0 <= t1;
  };
  if (!clip(from->z, to->z - from->z, cz, half)) return 0;
  if (!clip(from->x, to->x - from->x, cx, half)) return 0;
  if (t0 > 1.0f || t1 < 0.0f) return 0;
  t0 = std::max(t0, 0.0f);
  t1 = std::min(t1, 1.0f);
  entry->Lerp(from, to, t0);
  exit->Lerp(from, to, t1);
  return 1;
}
