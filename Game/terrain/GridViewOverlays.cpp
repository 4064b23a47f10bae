// The aids of the game view drawn on the ground: the direction rose, the move marker, the range
// overlay and the cost label of the planned tube line.
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "buildings/TubesNet.h"
#include "gui/GuiServices.h"
#include "objects/DirectionTables.h"
#include "render/ConstAnim.h"
#include "render/ConstMesh.h"
#include "render/CrDevice.h"
#include "render/CrFrame.h"
#include "render/CrTransform.h"
#include "render/ModelDrawing.h"
#include "scenario/UnitTemplate.h"
#include "screens/GameView.h"
#include "services/CLogManager.h"
#include "services/TextDatabase.h"
#include "terrain/Grid.h"
#include "terrain/GridDraw.h"
#include "core/EngineServices.h"
#include "core/RunFrame.h"
#include "units/AircraftUnit.h"
#include "units/AttackInterface.h"

using namespace d3d7;
using griddraw::PutVertex;

namespace {

constexpr float kPi = 3.14159265f;

// Both the pushed matrix of pick_rose and the drawing in draw_rose need the same placement. This
// one scales before the axis swap and draw_rose after it; the two agree because the scale is 20 on
// all three axes. With unequal factors the picked shape would no longer match the drawn one.
void RoseMatrix(const Vec3& at) {
  crMatrixMode(CR_MATRIX_WORLD);
  crLoadIdentity();
  crTranslate(&at);
  Vec3 s = {20, 20, 20};
  crScale(&s);
  crApplyAxisSwap();
}

}  // namespace

int Grid::load_rose(const char* dir) {
  rose = ConstAnim::get_mission(dir, "ruza.ani");
  // Bits 8 to 12 hold the part under the cursor, and 16 is the value pick_rose writes for no hit.
  // The plain assignment clears every other bit too, so a reload also drops the greyed-out and
  // chosen parts. It happens before the null test, so a failed load leaves the same state.
  rose_flags = 16u << 8;
  if (!rose) {
    LogGeneral("Grid::load_rose: no \"ruza.ani\" in \"%s\"\n", dir ? dir : "");
    return -1;
  }
  return 0;
}

void Grid::show_rose(float x, float z) {
  // The ground height is read once here; the rose stays at that height until the next call, even
  // if the terrain below changes.
  rose_pos = {x, ground_height_at(x, z), z};
  rose_flags |= kRoseShown;
}

// Finds the rose node under the cursor and stores it in rose_flags, where rose_node reads it to
// choose the colour. The matrix and the matrix mode are both put back, so it can run between other
// drawing.
void Grid::pick_rose() {
  if (!(rose_flags & kRoseShown)) return;
  int previous = crMatrixMode(CR_MATRIX_WORLD);
  crPushMatrix();
  RoseMatrix(rose_pos);
  // The cursor ray of this frame, from the camera.
  const Vec3 eye = theGameView().CameraPoint();
  int node = -1;
  float best = rose ? pick_mesh(rose, nullptr, 0, rose->root_node(), &eye, &thePickResults().rayDir, &node)
                    : 1e30f;
  crPopMatrix();
  crMatrixMode(previous);
  // A missing model (1e30), a distance of a million or more and a node of -1 all become 16.
  // Otherwise the low five bits of the node are kept: node 9 gives 9, stored as 0x900.
  uint32_t part = (best >= 1000000.0f || node < 0) ? 16u : static_cast<uint32_t>(node & 31);
  rose_flags = (rose_flags & ~(31u << 8)) | part << 8;
}

void Grid::draw_rose() {
  if (!rose || !(rose_flags & kRoseShown)) return;
  crSetRenderMode(1);
  crSetRenderState(rs::CullMode, cull::CW);
  griddraw::Address(address::Clamp);
  griddraw::Filters(texfilter::Linear, texfilter::Linear, mipfilter::Point);
  crSetRenderState(rs::ZWriteEnable, 0);
  // With depth test and depth writes both off, the rose is painted over the terrain already on the
  // screen and leaves no trace in the depth buffer. Both states are switched on again at the end
  // of the method.
  crSetRenderState(rs::ZEnable, zbuf::False);
  int previous = crMatrixMode(CR_MATRIX_WORLD);
  crLoadIdentity();
  crTranslate(&rose_pos);
  crApplyAxisSwap();
  Vec3 s = {20, 20, 20};
  crScale(&s);
  rose_node(rose->root_node());
  crMatrixMode(CR_MATRIX_WORLD);
  crLoadIdentity();
  crMatrixMode(previous);
  crSetRenderState(rs::ZWriteEnable, 1);
  crSetRenderState(rs::ZEnable, zbuf::True);
}

// Draws a node and then its children, each under the matrix of its parent. The early returns come
// before crPushMatrix, so pushes and pops stay paired; a node without a mesh still passes its
// matrix on to its children.
void Grid::rose_node(int node) {
  if (node < 0 || node >= rose->node_count()) return;
  const Matrix4* m = rose->node_matrix(node, 0);
  if (!m) return;
  crPushMatrix();
  crMultMatrix(m);
  if (const ConstMesh* mesh = rose->node_mesh(node)) {
    const MeshMaterial& mat = mesh->material();
    crTBind(mat.base_texture, 0);
    // Two five-bit fields: the part under the cursor in bits 8 to 12 and the chosen part in bits
    // 13 to 17. The chosen value counts from node 8, so a stored 2 marks node 10.
    const uint32_t under = (rose_flags >> 8) & 31, chosen = (rose_flags >> 13) & 31;
    uint32_t rgb = 0x00FF00;
    float drop = 0;
    // The low four bits of rose_flags grey out parts by node number modulo 4: bit 1 covers nodes
    // 1, 5, 9 and 13. Grey is tested first, so such a part shows neither the cursor colour nor the
    // chosen colour.
    if (rose_flags & (1u << (node & 3)))
      rgb = 0x404040;
    else if (static_cast<uint32_t>(node) == under) {
      rgb = 0xFF0000;
      // The part under the cursor is shifted along its own z axis, in model units, before the node
      // matrix and the scale of 20 apply.
      drop = 0.03f;
    } else if (static_cast<uint32_t>(node) == chosen + 8)
      rgb = 0xFF00FF;
    // Only the colour is replaced; the opacity stays that of the material.
    const uint32_t colour = (mat.diffuse & 0xFF000000u) | rgb;
    // The batch room is counted in vertices, so a long mesh is sent in pieces of whole triangles:
    // room for 1000 vertices gives 333 triangles a time. With room for fewer than 3 vertices per
    // is 0, and the loop condition then stops what would otherwise never advance.
    const int per = griddraw::BatchRoom() / 3;
    for (int first = 0; per > 0 && first < mesh->triangle_count(); first += per) {
      const int last = std::min(mesh->triangle_count(), first + per);
      crBeginPrimitive((last - first) * 3, prim::TriangleList);
      if (!crVertexPtr) break;
      for (int t = first; t < last; ++t)
        for (int c = 0; c < 3; ++c) {
          const MeshVertex& v = mesh->tri_corner(t, c);
          PutVertex(v.x, v.y, v.z - drop, colour, 0xFF000000u, v.u, v.v);
        }
      crEndPrimitive(false);
    }
  }
  for (int j = 0; j < rose->child_count(node); ++j) rose_node(rose->child(node, j));
  crPopMatrix();
}

void Grid::draw_move_marker() {
  // Not while a help tip, a camera drag or an arrival direction is being chosen.
  const ViewInput& in = theViewInput();
  if (in.directionMode || in.helpMode || in.cameraDragActive) return;
  // The masked value is compared with the whole constant, so every bit of kGridMarkerShown must be
  // set, not just one of them.
  if ((marker_flags & kGridMarkerShown) != kGridMarkerShown || theGuiManager().GetCursor() != 3) return;
  griddraw::WorldIdentity();
  crSetRenderMode(1);
  crSetRenderState(rs::CullMode, cull::CCW);
  crSetRenderState(rs::ZEnable, zbuf::True);
  crSetRenderState(rs::ZWriteEnable, 0);
  griddraw::Address(address::Clamp);
  crSetRenderState(rs::FogEnable, 0);
  griddraw::Filters(texfilter::Linear, texfilter::Linear, mipfilter::None);
  crSetRenderState(rs::AlphaTestEnable, 1);
  crSetAlphaTest(cmp::Greater, 0);
  crTBind(tex_dir_arrow_[1], 0);

  Entity* selected = theViewInput().SelectedEntity;
  const UnitTemplate* t = selected ? selected->tmpl : nullptr;
  // Twice the footprint, held between 16 and 64: a footprint of 5 gives 16, 20 gives 40 and 50
  // gives 64.
  const float size = t ? static_cast<float>(std::clamp(2 * t->footprint.size, 16, 64)) : 16.0f;
  int step = t ? AttackInterface::GetPlacementStep(t) : 1;
  // The step is a divisor in the next statement, so 0 has to become 1.
  if (step == 0) step = 1;
  // Snaps the marker to the placement step. Integer division cuts toward zero: with step 4, 10
  // becomes 8 and -10 becomes -8.
  const int x = marker_x / step * step, z = marker_z / step * step;
  const int direction = static_cast<int>((marker_flags >> kGridMarkerDirShift) & 7);
  uint32_t colour = 0xFF00FF00u;
  // Red for a blocked place wins over the landing test; yellow means an aircraft cannot land there
  // in this direction. If the cast to AircraftUnit fails, the marker stays green.
  if (overlay_flags & kGridOverlayBlocked) {
    colour = 0xFFFF0000u;
  } else if (t && t->unit_type == 2) {
    auto* aircraft = dynamic_cast<AircraftUnit*>(selected);
    if (aircraft && !aircraft->CheckLandingPlace(x, z, direction)) colour = 0xFFFFFF00u;
  }
  const float angle = theDirectionAngles()[direction] - kPi / 2;
  draw_ground_quad(static_cast<float>(x), static_cast<float>(z), size, size, colour, 1, angle, 0);
  griddraw::Filters(texfilter::Linear, texfilter::Linear, mipfilter::Point);
}

// Lays a textured lattice over the ground around range_x, range_z. The move type selects the half
// width h in world units, a small shift r, the used part lo to hi of the texture, and whether the
// lattice rides on the waves. Other move types draw nothing.
void Grid::draw_range_overlay() {
  if (!(overlay_flags & kGridOverlayRange)) return;
  const Entity* selected = theViewInput().SelectedEntity;
  const UnitTemplate* t = selected ? selected->tmpl : nullptr;
  if (!t || t->kind != 1) return;
  float h, r, lo, hi;
  bool waves;
  switch (t->move_type) {
    case 0: h = 303.0f, r = 6, waves = true, lo = 1.0f / 128, hi = 101.0f / 128; break;
    case 5:
    case 6: h = 292.5f, r = 9, waves = true, lo = 19.0f / 128, hi = 83.0f / 128; break;
    case 1:
    case 2:
    case 3:
    case 4: h = 151.5f, r = 3, waves = false, lo = 1.0f / 128, hi = 101.0f / 128; break;
    default: return;
  }
  griddraw::WorldIdentity();
  crSetRenderMode(1);
  crSetRenderState(rs::ZEnable, zbuf::True);
  crSetRenderState(rs::ZWriteEnable, 0);
  crSetTextureStageState(0, tss::TexCoordIndex, 0);
  crSetRenderState(rs::FogEnable, 0);
  crTBind(range_texture, 0);
  griddraw::Filters(texfilter::Point, texfilter::Point, mipfilter::None);
  griddraw::Address(address::Clamp);
  crSetRenderState(rs::AlphaTestEnable, 1);
  crSetAlphaTest(cmp::Greater, 0);
  crSetRenderState(rs::CullMode, cull::None);
  Matrix4 saved;
  // The projection matrix is changed from here on and kept in saved. The code below must not
  // return before the restore at the end, or everything drawn later would keep the offset.
  crSetDepthOffset(0.03f, &saved);

  const float cx = static_cast<float>(range_x), cz = static_cast<float>(range_z), D = hi - lo;
  int x0, x1, z0, z1;
  GroundRange(cx, 2 * h, &x0, &x1);
  GroundRange(cz, 2 * h, &z0, &z1);
  const int nx = (x1 - x0) / 16, nz = (z1 - z0) / 16, W = nx + 1;
  const float t0 = theEngineServices().GetGameTime();
  // The lattice is sent in one batch, so it is dropped whole when its vertices or indices do not
  // fit. 20 by 20 squares need 21 * 21 = 441 vertices and 6 * 400 = 2400 indices.
  if (nx > 0 && nz > 0 && W * (nz + 1) <= griddraw::BatchRoom() && 6 * nx * nz <= CR_INDEX_CAPACITY) {
    crBeginIndexedPrimitive(W * (nz + 1), prim::TriangleList);
    if (crVertexPtr && crIndexPtr) {
      for (int j = 0; j <= nz; ++j)
        for (int i = 0; i <= nx; ++i) {
          const int vx = x0 + 16 * i, vz = z0 + 16 * j;
          const float fx = static_cast<float>(vx), fz = static_cast<float>(vz);
          float y = sample_height(vx, vz);
          // Over deep water the ground lies below the surface, so the higher of the two is taken
          // and the overlay stays visible.
          if (waves) y = std::max(y, sea_height_at(fx, fz, t0));
          Vec3 p = {fx, y, fz}, d;
          d.Subtract(&p, &crCameraPos);
          // The distance fade becomes the opacity as well as the fog value, so the alpha test
          // discards vertices' areas that have faded to 0.
          const uint32_t fog = static_cast<uint32_t>(DistanceFade(d.Length()));
          // Maps the square onto lo to hi. With h = 151.5 and r = 3, u is lo at cx - 153 and hi at
          // cx + 150. v runs against z: hi at cz - 150 and lo at cz + 153.
          const float u = lo + D * (fx - cx + h + r / 2) / (2 * h);
          const float v = lo + D * (1 - (fz - cz + h - r / 2) / (2 * h));
          PutVertex(fx, y, fz, fog << 24 | 0xFFFFFFu, fog << 24, u, v);
        }
      put_lattice_indices(x0, z0, nx, nz);
    }
    crEndPrimitive(false);
  }
  int previous = crMatrixMode(CR_MATRIX_PROJECTION);
  crLoadMatrix(&saved);
  crMatrixMode(previous);
  griddraw::Filters(texfilter::Linear, texfilter::Linear, mipfilter::Point);
}

// Energy per world unit and steel per ten world units of tube.
constexpr int kTubeEnergyPerLength = 2;
constexpr int kTubeSteelPerLength = 1;

// Adds up the planned segments in state 0 or 1, each weighted by its free share. Without a net the
// sum stays 0, and both results are still written. A free diagonal over 3 tiles has length 48 *
// 1.4 = 67.2, which costs 134 energy and 6 steel after cutting the fractions.
void TubePlanCost(int* energy, int* steel) {
  const TubesNet* net = LocalTubesNet();
  float sum = 0;
  for (const TubeDrawSegment* s = net ? net->draw_segments : nullptr; s; s = s->next) {
    if (s->state != 0 && s->state != 1) continue;
    // Tile centres: the offsets cancel in the differences.
    const float dx = static_cast<float>((s->x1 - s->x0) * 16), dz = static_cast<float>((s->y1 - s->y0) * 16);
    float length;
    // A segment is taken to be straight or an exact diagonal: only dx enters the diagonal length,
    // with 1.4 standing for the square root of 2.
    if (std::fabs(dx) <= 0.0001f)
      length = std::fabs(dz);
    else if (std::fabs(dz) <= 0.0001f)
      length = std::fabs(dx);
    else
      length = std::fabs(dx) * 1.4f;
    sum += length * net->GetLineFreeShare(s->x0, s->y0, s->x1, s->y1);
  }
  *energy = static_cast<int>(static_cast<float>(kTubeEnergyPerLength) * sum);
  *steel = static_cast<int>(static_cast<float>(kTubeSteelPerLength) * sum * 0.1f);
}

void Grid::draw_markers() {
  const TubesNet* net = LocalTubesNet();
  if (!net || !net->draw_segments) return;
  int energy = 0, steel = 0;
  TubePlanCost(&energy, &steel);
  TextDatabase& texts = theTextDatabase();
  const char* e = texts.GetText("bm_energy");
  const char* s = texts.GetText("bm_steel");
  char line[256];
  // A missing text prints as an empty name, since a null pointer must not reach %s. Long texts are
  // cut at the size of the buffer.
  std::snprintf(line, sizeof line, "%s: %d\n%s: %d\n", e ? e : "", energy, s ? s : "", steel);
  griddraw::CursorLabel(line);
}

// Appends to a line list that the caller has already begun, with room for two vertices per piece.
// The line is split so that it can follow the ground between its ends.
void Grid::add_terrain_line(const Vec3* from, const Vec3* to, uint32_t colour) {
  if (!crVertexPtr) return;
  const float dx = to->x - from->x, dz = to->z - from->z;
  const int n = GridCoord(std::sqrt(dx * dx + dz * dz)) + 1;
  for (int k = 0; k < n; ++k) {
    // Piece k runs from k/n to (k+1)/n of the line. Both ends are written each time, because a
    // line list shares no vertices between its lines.
    const float a = static_cast<float>(k) / static_cast<float>(n), b = static_cast<float>(k + 1) / static_cast<float>(n);
    const float ax = from->x + a * dx, az = from->z + a * dz, bx = from->x + b * dx, bz = from->z + b * dz;
    PutVertex(ax, height_at(ax, az), az, colour, 0xFF000000u, 0, 0);
    PutVertex(bx, height_at(bx, bz), bz, colour, 0xFF000000u, 0, 0);
  }
}

void Grid::draw_cell_lattice(const GridCell* cell) {
  if (!cell) return;
  const float x0 = static_cast<float>(static_cast<int>(cell->origin_x) * 8 - kGridWorldHalf);
  const float z0 = static_cast<float>(static_cast<int>(cell->origin_y) * 8 - kGridWorldHalf);
  crTBind(-1, 0);
  // Five lines in each of two directions, four pieces per line and two ends per piece: 80
  // vertices, which the loops below must fill exactly.
  crBeginPrimitive(5 * 4 * 2 * 2, prim::LineList);
  if (!crVertexPtr) return;
  for (int line = 0; line < 5; ++line)
    for (int k = 0; k < 4; ++k)
      for (int axis = 0; axis < 2; ++axis) {
        for (int e = 0; e < 2; ++e) {
          float along = 16.0f * static_cast<float>(k + e), across = 16.0f * static_cast<float>(line);
          float x = x0 + (axis ? across : along), z = z0 + (axis ? along : across);
          PutVertex(x, ground_height_at(x, z), z, 0xFFFFFFFFu, 0xFF000000u, 0, 0);
        }
      }
  crEndPrimitive(false);
}

// A straight red line between two points 2 units above the ground. Only the ends take the terrain
// height, so a hill in between can rise through it.
void Grid::draw_height_line(float x0, float z0, float x1, float z1) {
  crTBind(-1, 0);
  crBeginPrimitive(2, prim::LineList);
  if (!crVertexPtr) return;
  PutVertex(x0, sample_height(GridCoord(x0), GridCoord(z0)) + 2, z0, 0xFFFF0000u, 0xFF000000u, 0, 0);
  PutVertex(x1, sample_height(GridCoord(x1), GridCoord(z1)) + 2, z1, 0xFFFF0000u, 0xFF000000u, 0, 0);
  crEndPrimitive(false);
}
