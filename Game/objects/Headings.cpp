/*
 * Computes directions, facing cosines, distances and footprints on the ground plane. The public
 * heading and cosine functions differ only in where their differences come from and how these are
 * rounded; two local helpers do the common trigonometry. In a Vec3 the ground axes are x and z,
 * while the entities' integer positions use x and y. The isle and footprint cell lookups also need
 * the global grid and give up without it.
 */
#include "objects/Headings.h"

#include <cmath>
#include <cstdint>
#include <limits>
#include <utility>

#include "objects/Entity.h"
#include "scenario/UnitTemplate.h"
#include "terrain/Grid.h"
#include "terrain/GridCluster.h"
#include "terrain/GridTypes.h"

namespace {

constexpr float kTwoPi = 6.2831855f;

// atan2 yields -pi to pi, so negative angles are moved up by a full turn: dx 0 and dy -1 give
// -1.571, returned as about 4.712.
float Heading(double dx, double dy) {
  float a = static_cast<float>(std::atan2(dy, dx));
  if (a < 0.0f) a += kTwoPi;
  return a;
}

// The dot product of the facing's unit vector and the offset, divided by the offset's length: 1 is
// straight ahead, 0 sideways, -1 behind. The mask keeps the table index within 0 to 7.
float CosineOf(int dir, double dx, double dy) {
  const double len = std::sqrt(dx * dx + dy * dy);
  if (len == 0.0) return std::numeric_limits<float>::quiet_NaN();
  const SinCos f = FacingSinCos()[dir & 7];
  return static_cast<float>((dy * f.sin + dx * f.cos) / len);
}

}  // namespace

float HeadingOf(const Vec3* from, const Vec3* to) {
  return Heading(double(to->x) - double(from->x), double(to->z) - double(from->z));
}

float HeadingOfRounded(const Vec3* from, const Vec3* to) {
  return Heading(static_cast<float>(to->x - from->x), static_cast<float>(to->z - from->z));
}

float HeadingBetween(const Entity* a, const Entity* b) {
  return Heading(double(b->props.x) - a->props.x, double(b->props.y) - a->props.y);
}

float FacingCos(const Entity* a, const Entity* b) {
  return CosineOf(a->props.direction, double(b->props.x) - a->props.x, double(b->props.y) - a->props.y);
}

// The point is cut toward zero to match the entity's whole-number position: 10.9 counts as 10 and
// -10.9 as -10.
float FacingCosFromPoint(const Vec3* point, const Entity* e, int dir) {
  return CosineOf(dir, double(e->props.x) - std::trunc(point->x), double(e->props.y) - std::trunc(point->z));
}

float FacingCosToPoint(const Vec3* from, const Vec3* to, int dir) {
  return CosineOf(dir, double(to->x) - from->x, double(to->z) - from->z);
}

// Each difference is rounded to float before it is squared in double; Vec3Distance does the same,
// so the two agree on their input.
float Vec3DistanceSq(const Vec3* a, const Vec3* b) {
  const double dx = static_cast<float>(a->x - b->x), dy = static_cast<float>(a->y - b->y),
               dz = static_cast<float>(a->z - b->z);
  return static_cast<float>(dx * dx + dy * dy + dz * dz);
}

float Vec3Distance(const Vec3* a, const Vec3* b) {
  const double dx = static_cast<float>(a->x - b->x), dy = static_cast<float>(a->y - b->y),
               dz = static_cast<float>(a->z - b->z);
  return static_cast<float>(std::sqrt(dx * dx + dy * dy + dz * dz));
}

float Distance2D(int x1, int y1, int x2, int y2) {
  // In doubles: squares of world distances overflow 32 bits.
  const double dx = double(x1) - x2, dy = double(y1) - y2;
  return static_cast<float>(std::sqrt(dy * dy + dx * dx));
}

float EntityDistance2D(const Entity* a, const Entity* b) {
  return Distance2D(a->props.x, a->props.y, b->props.x, b->props.y);
}

int GetEntityIsle(const Entity* e) {
  if (!e || !theGrid) return kNoIsle;
  int gx, gy;
  theGrid->world_to_grid_round(e->props.anim_position.x, e->props.anim_position.z, &gx, &gy);
  const GridCluster* c = theGrid->get_cluster(static_cast<unsigned>(gx), static_cast<unsigned>(gy));
  return c ? c->isle_id : kNoIsle;
}

int CompareInts(int a, int b) {
  if (a == b) return 0;
  return b < a ? -1 : 1;
}

// The halves are whole numbers, so a length of 5 reaches 2 to each side. With cosine 1 and sine 0,
// an 8 by 4 footprint at (100, 100) has its corners at (96, 102), (104, 102), (104, 98) and (96,
// 98). Without a template all four fall on the position.
std::array<Vec3, 4> Entity::GetFootprintCorners() const {
  const int a = tmpl ? tmpl->footprint.length >> 1 : 0, b = tmpl ? tmpl->footprint.width >> 1 : 0;
  const int local[4][2] = {{-a, b}, {a, b}, {a, -b}, {-a, -b}};
  const SinCos f = FacingSinCos()[props.direction & 7];
  std::array<Vec3, 4> corners;
  for (int k = 0; k < 4; ++k) {
    const float u = static_cast<float>(local[k][0]), t = static_cast<float>(local[k][1]);
    corners[size_t(k)] = {static_cast<float>(props.x) + u * f.cos + t * f.sin, 0.0f,
                          static_cast<float>(props.y) + t * f.cos - u * f.sin};
  }
  return corners;
}

// Fills rect with lowest x, lowest y, highest x, highest y. Without a grid it is left as it was,
// so the caller must set it beforehand.
void Entity::GetFootprintCells(int rect[4]) const {
  if (!theGrid) return;
  int sx = tmpl ? tmpl->footprint.length : 0, sy = tmpl ? tmpl->footprint.width : 0;
  // Facings 2, 3, 6 and 7 lay the length across x.
  if (props.direction & 2) std::swap(sx, sy);
  unsigned x0, y0, x1, y1;
  theGrid->world_to_grid(props.x - sx / 2, props.y - sy / 2, &x0, &y0);
  theGrid->world_to_grid(props.x + sx / 2, props.y + sy / 2, &x1, &y1);
  // Grid coordinates are halved and the area widened by one on each side: x from 10 to 13 becomes
  // 4 to 7. The cast comes before the subtraction, so at the grid's edge the result is -1 and not
  // a huge unsigned number; users must allow for that.
  rect[0] = static_cast<int>(x0 >> 1) - 1;
  rect[1] = static_cast<int>(y0 >> 1) - 1;
  rect[2] = static_cast<int>(x1 >> 1) + 1;
  rect[3] = static_cast<int>(y1 >> 1) + 1;
}
