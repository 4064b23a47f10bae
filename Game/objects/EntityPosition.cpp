// The two places of an entity (the integer game position and the drawing position), its facing,
// its footprint square in cells, distances to its footprint and tilting the model to the ground.
#include <algorithm>
#include <cmath>
#include <cstdint>

#include "objects/Entity.h"
#include "scenario/UnitTemplate.h"
#include "terrain/Grid.h"
#include "units/AircraftUnit.h"

namespace {

constexpr float kPi = 3.14159265f;
constexpr float kDiag = 0.70710677f;
constexpr int kTypeCreator = 10;
constexpr int kWorldHalf = 65536;  // the world is 2048 cells of 64 units, centred on 0

struct DirectionTables {
  float angles[8];
  SinCos facing[8];
  DirVector unit[8];
};

// The tables are built on the first call and kept. Facing 3 gets the angle 3 * pi / 4, the facing
// pair (kDiag, -kDiag) and the unit vector (-kDiag, kDiag).
DirectionTables& Tables() {
  static DirectionTables t = [] {
    DirectionTables d;
    // Exact values: the diagonals must not pick up rounding of sin and cos.
    const float c[8] = {1, kDiag, 0, -kDiag, -1, -kDiag, 0, kDiag};
    const float s[8] = {0, kDiag, 1, kDiag, 0, -kDiag, -1, -kDiag};
    for (int i = 0; i < 8; ++i) {
      d.angles[i] = static_cast<float>(i) * kPi / 4.0f;
      d.facing[i] = {s[i], c[i]};
      d.unit[i] = {c[i], s[i]};
    }
    return d;
  }();
  return t;
}

float Ground(float x, float y) { return theGrid ? theGrid->ground_height_at(x, y) : 0.0f; }

// Buildings (kind 0), ships and submarines measure from the edge of their footprint.
bool MeasuresFromEdges(const UnitTemplate* t) {
  return t && (t->kind == 0 || t->unit_type == 3 || t->unit_type == 4);
}

// Distance from r to the segment from a to b. u is where r projects onto it, 0 at a and 1 at b;
// outside that range the nearer end counts. With a (0, 0), b (10, 0) and r (4, 3), u is 0.4 and
// the cross product 30 over the length 10 gives 3.
float EdgeDistance(float ax, float ay, float bx, float by, float rx, float ry) {
  const float ex = bx - ax, ey = by - ay, px = rx - ax, py = ry - ay;
  const float len2 = ex * ex + ey * ey;
  // A side of zero length would divide by zero below, so the distance to its one point is
  // returned.
  if (len2 <= 0.0f) return std::sqrt(px * px + py * py);
  const float u = (px * ex + py * ey) / len2;
  if (u > 1.0f) return std::sqrt((rx - bx) * (rx - bx) + (ry - by) * (ry - by));
  if (u < 0.0f) return std::sqrt(px * px + py * py);
  return std::fabs(ex * py - ey * px) / std::sqrt(len2);
}

int Shift6(int64_t v) { return static_cast<int>(v >> 6); }

}  // namespace

void Entity::InitDirectionTables() { Tables(); }
const float* theDirectionAngles() { return Tables().angles; }
const SinCos* FacingSinCos() { return Tables().facing; }
const DirVector* theDirectionVectors() { return Tables().unit; }

// Cargo moves with its carrier, and cargo of cargo follows because SetPosition calls back here. An
// entity listed in its own cargo has to be skipped, or the two methods would call each other
// without end.
void Entity::PlaceCargoAt(int x, int y, int height) {
  const Vec3 at = {static_cast<float>(x), static_cast<float>(height), static_cast<float>(y)};
  for (Entity* unit : props.cargo) {
    if (!unit || unit == this) continue;
    unit->props.anim_position = at;
    unit->SetPosition(x, y, height, false, false);
  }
}

void Entity::SetPosition(int x, int y, int height, bool setDrawingPosition, bool regrid) {
  PlaceCargoAt(x, y, height);
  // The entity leaves the grid before its coordinates and cells change and is inserted after
  // UpdateFootprintCells, so the insertion runs with the new cells in place.
  if (regrid) RemoveFromGrid();
  props.x = x;
  props.y = y;
  props.height = height;
  // The builder drone keeps its own flight position.
  if (setDrawingPosition && TypeId() != kTypeCreator)
    props.anim_position = {static_cast<float>(x), static_cast<float>(height), static_cast<float>(y)};
  UpdateFootprintCells();
  if (regrid && theGrid) theGrid->insert_object(this);
}

void Entity::GetPosition(int* x, int* y, int* height) {
  if (x) *x = props.x;
  if (y) *y = props.y;
  if (height) *height = props.height;
}

void Entity::SetDirection(int d, bool turnModel) {
  props.direction = d & 7;
  if (!turnModel) return;
  const Vec3 up = {0, 1, 0};
  props.orientation.FromAxisAngle(&up, theDirectionAngles()[props.direction]);
}

void Entity::RemoveFromGrid() {
  if (theGrid) theGrid->remove_object(this);
}

int Entity::UpdateFootprintCells() {
  // Half the longer side, or 0 without a template. A 100 by 60 footprint at x = 0 has half 50, so
  // 65486 and 65586 shifted by 6 give cells 1023 and 1024.
  const int half = tmpl ? std::max(tmpl->footprint.length, tmpl->footprint.width) >> 1 : 0;
  // The square ignores the facing. Shifts are arithmetic: x = -65536 with half 2 gives cell -1.
  const int64_t x = int64_t(props.x) + kWorldHalf, y = int64_t(props.y) + kWorldHalf;
  props.cell_x0 = Shift6(x - half);
  props.cell_x1 = Shift6(x + half);
  props.cell_y0 = Shift6(y - half);
  props.cell_y1 = Shift6(y + half);
  return half;
}

// Gives 0 for a point on the footprint placed at c with facing d, otherwise a distance to the
// centre or to an edge. With heights the point must also lie within the footprint's vertical span.
float Entity::FootprintDistance(const Vec3* c, int d, const Vec3* p, bool withHeights) const {
  const int W = tmpl ? tmpl->footprint.length : 0, D = tmpl ? tmpl->footprint.width : 0;
  const int H = tmpl ? tmpl->footprint.height : 0;
  const float hw = static_cast<float>(W >> 1), hd = static_cast<float>(D >> 1);
  const SinCos f = FacingSinCos()[d & 7];
  const float local[4][2] = {{-hw, hd}, {hw, hd}, {hw, -hd}, {-hw, -hd}};
  float cx[4], cy[4], ch[4];
  bool terrain = false;
  if (tmpl && (tmpl->unit_type == 0 || tmpl->unit_type == 1)) terrain = true;
  if (tmpl && tmpl->unit_type == 2) {
    const auto* aircraft = dynamic_cast<const AircraftUnit*>(this);
    terrain = aircraft && aircraft->air_status != 2;
  }
  for (int k = 0; k < 4; ++k) {
    const float u = local[k][0], t = local[k][1];
    // Turns the corner by the facing: with d = 2 the sine is 1 and the cosine 0, so (-hw, hd)
    // becomes (hd, hw).
    cx[k] = u * f.cos + t * f.sin;
    cy[k] = t * f.cos - u * f.sin;
    ch[k] = terrain ? Ground(c->x + cx[k], c->z + cy[k]) : c->y;
  }
  const float rx = p->x - c->x, ry = p->z - c->z;
  const float dh = p->y - (c->y + 1.5f);
  const float centre2D = std::sqrt(rx * rx + ry * ry);
  const float centre3D = std::sqrt(rx * rx + ry * ry + dh * dh);
  const float centre = withHeights ? centre3D : centre2D;

  if (d & 1) {
    // Two bands of the turned footprint. Facings 1 and 5 lay the length along the other diagonal
    // than 3 and 7, so their bands turn the other way; a fixed orientation would mirror every
    // footprint that is longer than wide.
    const float s = (d & 3) == 1 ? -1.0f : 1.0f;
    // The line ry = s * rx runs along the length, and a point hd away from it at right angles is
    // off by about 1.41 * hd in ry. With facing 1 and hd 20 a point passes while |rx + ry| is at
    // most 28.2.
    if (ry < s * rx - 1.41f * hd || ry > s * rx + 1.41f * hd) return centre;
    if (ry > -s * rx + 1.41f * hw || ry < -s * rx - 1.41f * hw) return centre;
  } else {
    // Quarter turns keep the sides parallel to the axes, so the extreme corner values bound the
    // footprint exactly.
    const float x0 = *std::min_element(cx, cx + 4), x1 = *std::max_element(cx, cx + 4);
    const float y0 = *std::min_element(cy, cy + 4), y1 = *std::max_element(cy, cy + 4);
    if (rx < x0 || rx > x1 || ry < y0 || ry > y1) {
      if (!MeasuresFromEdges(tmpl)) return centre;
      float best = EdgeDistance(cx[0], cy[0], cx[1], cy[1], rx, ry);
      for (int k = 1; k < 4; ++k)
        best = std::min(best, EdgeDistance(cx[k], cy[k], cx[(k + 1) & 3], cy[(k + 1) & 3], rx, ry));
      return best;
    }
  }
  if (!withHeights) return 0.0f;
  // The span runs from the lowest corner to the highest one plus the template height: corners at
  // 10 to 14 with H 20 accept p->y from 10 to 34.
  const float lo = *std::min_element(ch, ch + 4), hi = *std::max_element(ch, ch + 4) + static_cast<float>(H);
  if (p->y < lo || p->y > hi) return centre3D;
  return 0.0f;
}

float Entity::DistanceToPoint(const Vec3* point, bool withHeights) const {
  const Vec3 c = {static_cast<float>(props.x), static_cast<float>(props.height), static_cast<float>(props.y)};
  return FootprintDistance(&c, props.direction, point, withHeights);
}

// Measures from this entity's footprint to the other's centre, so swapping the two can change the
// result.
float Entity::DistanceToEntity(const Entity* other) const {
  const Vec3 p = {static_cast<float>(other->props.x), static_cast<float>(other->props.height),
                  static_cast<float>(other->props.y)};
  return DistanceToPoint(&p, false);
}

void Entity::AlignToTerrain(float x, float y, float yaw, bool applyYaw) {
  float hx = tmpl ? static_cast<float>(tmpl->footprint.length) / 2.0f : 0.0f;
  float hy = tmpl ? static_cast<float>(tmpl->footprint.width) / 2.0f : 0.0f;
  // Large footprints sample close to the centre.
  if (hx > 100.0f) hx = 10.0f;
  if (hy > 100.0f) hy = 10.0f;
  const float h0 = Ground(x, y);
  const float a = Ground(x - hx, y) - h0, b = Ground(x + hx, y) - h0;
  const float c = Ground(x, y - hy) - h0, e = Ground(x, y + hy) - h0;
  const Vec3 zAxis = {0, 0, 1}, xAxis = {1, 0, 0}, yAxis = {0, 1, 0};
  Quat roll, pitch, q;
  // Half the height difference over half the length is the slope: ground 10 higher on the low x
  // side, 10 lower on the other and hx 20 give atan2(10, 20), about 0.46. Without a template both
  // arguments are 0 and nothing tilts.
  roll.FromAxisAngle(&zAxis, std::atan2((a - b) * 0.5f, hx));
  pitch.FromAxisAngle(&xAxis, std::atan2((e - c) * 0.5f, hy));
  pitch.Multiply(&roll, &q);
  if (applyYaw) {
    Quat turn, pr = q;
    turn.FromAxisAngle(&yAxis, yaw);
    turn.Multiply(&pr, &q);
  }
  SetOrientation(&q);
  // The centre sample weighs a third and the four outer ones a sixth each: with all four 12 above
  // h0 the model stands 48 / 6 = 8 above it.
  const Vec3 at = {x, h0 + (a + b + c + e) / 6.0f, y};
  SetRenderPosition(&at);
}
