// Decals that follow the ground mesh, the building placement preview and the planned tube route.
#include <algorithm>
#include <cmath>
#include <vector>

#include "ai/EAIController.h"
#include "buildings/EnergyNet.h"
#include "buildings/TubesNet.h"
#include "core/PlacementMap.h"
#include "core/PlayerTable.h"
#include "objects/DirectionTables.h"
#include "render/CrDevice.h"
#include "render/CrFrame.h"
#include "render/CrTransform.h"
#include "render/ModelDrawing.h"
#include "scenario/UnitTemplate.h"
#include "screens/PlacementState.h"
#include "services/CLogManager.h"
#include "services/TextDatabase.h"
#include "terrain/Grid.h"
#include "terrain/GridDraw.h"
#include "core/EngineServices.h"
#include "render/LineOverlays.h"

using namespace d3d7;
using griddraw::PutIndex;
using griddraw::PutVertex;

namespace {
constexpr float kPi = 3.14159265f;
}

// Rounded down on both sides of the origin (truncation toward zero would add a cell west and
// south of it), in double: in float, 15.9999 added to a coordinate of 14336 rounds up to 16.
void GroundRange(float centre, float size, int* lo, int* hi) {
  *lo = GridCoord(std::floor(static_cast<double>(centre) - size / 2.0)) & ~15;
  *hi = GridCoord(std::floor(static_cast<double>(centre) + size / 2.0 + 15.9999)) & ~15;
}

// Sets culling off, clamped addressing and an identity world matrix, then hands over to
// ground_quad with the full texture range 0 to 1. Clamping matters because the mesh reaches past
// the rectangle.
void Grid::draw_ground_quad(float x, float z, float sizeX, float sizeZ, uint32_t colour, int onWater, float angle,
                            float minHeight) {
  crSetRenderState(rs::CullMode, cull::None);
  griddraw::Address(address::Clamp);
  griddraw::WorldIdentity();
  ground_quad(x, z, sizeX, sizeZ, colour, onWater, angle, minHeight, false, 0, 1, 0, 1);
}

// Unlike draw_ground_quad, this sets no render state, so culling, addressing and world matrix stay
// as the caller left them. The sub flag makes ground_quad ignore angle, onWater and minHeight.
void Grid::draw_ground_quad_sub(float x, float z, float sizeX, float sizeZ, uint32_t colour, float ua, float ub,
                                float va, float vb) {
  ground_quad(x, z, sizeX, sizeZ, colour, 0, 0, -1e30f, true, ua, ub, va, vb);
}

// Non-square decals scale v by 1 / size z, so the texture always spans the rectangle.
void Grid::ground_quad(float x, float z, float sizeX, float sizeZ, uint32_t colour, int onWater, float angle,
                       float minHeight, bool sub, float ua, float ub, float va, float vb) {
  int x0, x1, z0, z1;
  // The rectangle grows outwards to the 16-unit lattice: x = 100 with sizeX = 40 covers 80 to 120
  // and gives x0 = 80, x1 = 128, which is three cells.
  GroundRange(x, sizeX, &x0, &x1);
  GroundRange(z, sizeZ, &z0, &z1);
  const int nx = (x1 - x0) / 16, nz = (z1 - z0) / 16;
  if (nx <= 0 || nz <= 0) return;
  const int W = nx + 1;
  // Bands of whole rows that the vertex buffer and the index storage hold.
  const int band = std::min(griddraw::BatchRoom() / W - 1, CR_INDEX_CAPACITY / (6 * nx));
  // A band of n cell rows needs n + 1 vertex rows, hence the - 1 above. Below 1, not even a single
  // row of cells fits.
  if (band < 1) {
    LogGeneral("Grid::draw_ground_quad: %d x %d cells do not fit a batch\n", nx, nz);
    return;
  }
  Matrix4 saved;
  // saved is loaded back into the projection matrix at the end, so from here on no path may return
  // early.
  crSetDepthOffset(sub ? 0.03f : 0.02f, &saved);
  // A full turn is 1024 table steps. A quarter turn is 256, which is why adding 256 to the sine
  // index yields the cosine; the mask wraps negative and large angles.
  int k = TruncWrap(angle * 1024.0f / (2 * kPi));
  const float sn = crSinTable[k & 1023], cs = crSinTable[(k + 256) & 1023];
  const float left = x - sizeX / 2, bottom = z - sizeZ / 2;
  // The time is read once, so the vertex row that two bands share gets the same wave height in
  // both.
  const float t = onWater ? theEngineServices().GetGameTime() : 0.0f;
  for (int r0 = 0; r0 < nz; r0 += band) {
    // The last band takes what remains: nz = 10 with band = 4 gives 4, 4 and 2 rows. Each band
    // writes its own closing vertex row, which the next one repeats as its first.
    const int rows = std::min(band, nz - r0);
    crBeginIndexedPrimitive(W * (rows + 1), prim::TriangleList);
    // Leaves the loop instead of returning, so that the projection matrix is still restored.
    if (!crVertexPtr || !crIndexPtr) break;
    for (int j = 0; j <= rows; ++j)
      for (int i = 0; i <= nx; ++i) {
        const int vx = x0 + 16 * i, vz = z0 + 16 * (r0 + j);
        float px = static_cast<float>(vx), pz = static_cast<float>(vz);
        // Only the texture coordinates turn. The vertices stay on the lattice so that the decal
        // keeps to the ground mesh.
        if (!sub && angle != 0) {
          float dx = px - x, dz = pz - z;
          px = dx * cs + dz * sn + x;
          pz = dz * cs - dx * sn + z;
        }
        // Lattice points outside the rectangle fall outside 0 to 1: with x = 100 and sizeX = 40,
        // the vertex at 128 gets fu = 1.2.
        float fu = (px - left) / sizeX, fv = (pz - bottom) / sizeZ;
        float u = sub ? ua + (ub - ua) * fu : fu;
        // v runs against z: the low z edge gets 1, or vb for a sub-rectangle.
        float v = sub ? vb - (vb - va) * fv : 1 - fv;
        float h = sample_height(vx, vz);
        if (!sub) {
          // The highest of ground, minHeight and, on water, sea level plus wave wins, so the decal
          // never dips below any of them.
          h = std::max(h, minHeight);
          if (onWater)
            h = std::max(h, static_cast<float>(kSeaLevel) + theEngineServices().GetWaveHeight(static_cast<float>(vx),
                                                                                               static_cast<float>(vz), t));
        }
        PutVertex(static_cast<float>(vx), h, static_cast<float>(vz), colour, 0xFF000000u, u, v);
      }
    // Indices restart at 0 in every batch, so the z origin is moved to the band's first row to
    // keep the tile lookups in step with the vertices.
    put_lattice_indices(x0, z0 + 16 * r0, nx, rows);
    crEndPrimitive(false);
  }
  int previous = crMatrixMode(CR_MATRIX_PROJECTION);
  crLoadMatrix(&saved);
  crMatrixMode(previous);
}

// Expects the vertices row by row, columns + 1 to a row, starting at x0, z0. Each cell is split
// along the diagonal its tile uses; another split would cut through or float above uneven ground.
void Grid::put_lattice_indices(int x0, int z0, int columns, int rows) const {
  const int W = columns + 1;
  for (int j = 0; j < rows; ++j)
    for (int i = 0; i < columns; ++i) {
      const int a = j * W + i;
      const GridTile* tile = get_tile(static_cast<unsigned>(x0 + 16 * i + kGridWorldHalf) / 16,
                                      static_cast<unsigned>(z0 + 16 * j + kGridWorldHalf) / 16);
      // Split from a to a + W + 1. A cell without a tile takes this split too.
      if (!tile || (*tile & kTileDiagonal)) {
        PutIndex(a), PutIndex(a + 1), PutIndex(a + W + 1);
        PutIndex(a), PutIndex(a + W + 1), PutIndex(a + W);
      } else {
        // Split along the other diagonal, from a + 1 to a + W.
        PutIndex(a), PutIndex(a + 1), PutIndex(a + W);
        PutIndex(a + 1), PutIndex(a + W + 1), PutIndex(a + W);
      }
    }
}

void Grid::draw_ground_ring(const Vec3* centre, float radius, uint32_t colour, float v) {
  crSetRenderMode(1);
  crSetRenderState(rs::ZEnable, zbuf::False);
  crSetRenderState(rs::ZWriteEnable, 0);
  crSetRenderState(rs::CullMode, cull::CW);
  griddraw::Address(address::Wrap);
  crTBind(tex_brush_, 0);
  // The point count grows with the radius, is at least 8 and is capped by what one batch holds.
  // Under two points there is no line to draw.
  const int n = std::min(std::max(8, 3 * GridCoord(radius + 0.5f)), griddraw::BatchRoom());
  if (n < 2) return;
  crBeginPrimitive(n, prim::LineStrip);
  if (!crVertexPtr) return;
  for (int k = 0; k < n; ++k) {
    float a = static_cast<float>(k) * 2 * kPi / static_cast<float>(n);
    float px = centre->x + radius * std::cos(a), pz = centre->z + radius * std::sin(a);
    // u advances by radius * pi * 0.004 per point, about 0.126 at radius 10, and runs past 1, so
    // the brush texture needs wrapped addressing.
    PutVertex(px, height_at(px, pz), pz, colour, 0xFF000000u, static_cast<float>(k + 1) * radius * kPi * 0.004f, v);
  }
  crEndPrimitive(false);
}

// The texture and its addressing are the caller's to set; this function binds neither.
void Grid::draw_ground_patch(float x0, float x1, float z0, float z1) {
  // Also rejects NaN bounds, and guarantees that the divisions by x1 - x0 and z1 - z0 below are
  // not by zero.
  if (!(x0 < x1) || !(z0 < z1)) return;
  crSetRenderMode(1);
  crSetRenderState(rs::ZEnable, zbuf::False);
  crSetRenderState(rs::ZWriteEnable, 0);
  crSetRenderState(rs::CullMode, cull::CW);
  // Bounds snap outwards: x0 = 20 and x1 = 50 give 16 and 64. The texture still spans 20 to 50, so
  // u runs from -0.13 to 1.47 across the mesh.
  const int gx0 = GridCoord(std::floor(x0 / 16) * 16), gx1 = GridCoord(std::ceil(x1 / 16) * 16);
  const int gz0 = GridCoord(std::floor(z0 / 16) * 16), gz1 = GridCoord(std::ceil(z1 / 16) * 16);
  const int nx = (gx1 - gx0) / 16, nz = (gz1 - gz0) / 16, W = nx + 1;
  // The patch goes out as one batch or not at all, unlike ground_quad with its bands. The products
  // are 64-bit so that a huge patch cannot overflow its way past the test.
  if (nx <= 0 || nz <= 0 || int64_t(W) * (nz + 1) > griddraw::BatchRoom() || 6 * int64_t(nx) * nz > CR_INDEX_CAPACITY)
    return;
  crBeginIndexedPrimitive(W * (nz + 1), prim::TriangleList);
  if (!crVertexPtr || !crIndexPtr) return;
  for (int j = 0; j <= nz; ++j)
    for (int i = 0; i <= nx; ++i) {
      float px = static_cast<float>(gx0 + 16 * i), pz = static_cast<float>(gz0 + 16 * j);
      PutVertex(px, ground_height_at(px, pz) + 1.0f, pz, 0xFFFFFFFFu, 0xFF000000u, (px - x0) / (x1 - x0),
                (pz - z0) / (z1 - z0));
    }
  for (int j = 0; j < nz; ++j)
    for (int i = 0; i < nx; ++i) {
      int a = j * W + i;
      // The winding is the reverse of put_lattice_indices, and it matters here because culling is
      // on. Every cell is split the same way, whatever its tile says.
      PutIndex(a), PutIndex(a + W + 1), PutIndex(a + 1);
      PutIndex(a), PutIndex(a + W), PutIndex(a + W + 1);
    }
  crEndPrimitive(false);
}

// No template means nothing to pay, so the answer is true; no local player record means false.
// Having exactly the cost is enough.
bool Grid::can_afford(const UnitTemplate* t) const {
  if (!t) return true;
  PlayerTable& players = thePlayerTable();
  const PlayerRecord* p = players.get(players.local_player);
  if (!p) return false;
  // Costs 1-4 against the record's amounts 6, 5, 3 and 4, counted from the first.
  static const int kAmount[4] = {6, 5, 3, 4};
  // kAmount counts from 1, hence the - 1: cost 0 is checked against resources[5], cost 2 against
  // resources[2].
  for (int i = 0; i < 4; ++i)
    if (static_cast<float>(static_cast<uint32_t>(t->create_unit.amounts[i])) > p->resources[kAmount[i] - 1]) return false;
  return true;
}

void Grid::render_overlays() {
  PlacementState& ps = thePlacementState();
  if (ps.kind == 0 || !ps.on_terrain) return;
  PlacementJudgement pj;
  if (!JudgePlacement(ps, thePlayerTable().local_player, &pj)) return;
  const bool allowed = pj.allowed;
  const int nx = pj.tilesX, nz = pj.tilesZ;
  const float x0 = pj.x0, z0 = pj.z0;
  const std::vector<uint8_t>& map = pj.map;
  const int cx = pj.centreX, cz = pj.centreZ;
  const int h = static_cast<int>(height_at(static_cast<float>(cx), static_cast<float>(cz)));

  crSetRenderMode(1);
  crSetRenderState(rs::ZEnable, zbuf::False);
  crSetRenderState(rs::ZWriteEnable, 0);
  crSetRenderState(rs::FogEnable, 0);
  crSetRenderState(rs::SpecularEnable, 0);
  griddraw::Address(address::Wrap);
  griddraw::WorldIdentity();
  PlayerTable& players = thePlayerTable();
  const PlayerRecord* local = players.get(players.local_player);
  const EnergyNet* net = local && local->economy ? local->economy->GetEnergyNet() : nullptr;
  // The link-range texture is chosen once, from the centre of the placement, and holds for all its
  // cells.
  crTBind(net && net->IsInLinkRange(cx, cz) ? tex_construction_ : tex_construction_ne_, 0);
  for (int i = 0; i < nz; ++i)
    for (int j = 0; j < nx; ++j) {
      const float x = x0 + 16.0f * static_cast<float>(j), z = z0 + 16.0f * static_cast<float>(i);
      // map is row by row, nx entries to a row. A nonzero entry paints its cell green, zero red,
      // both at alpha 0x40, a quarter.
      const uint32_t colour = map[static_cast<size_t>(i) * static_cast<size_t>(nx) + static_cast<size_t>(j)]
                                  ? 0x4000FF00u : 0x40FF0000u;
      // x, z, u and v of the corners, inset by 1 so that neighbouring cells show a 2-unit gap.
      // Each corner takes its own ground height, so the square follows slopes.
      static const float kFan[5][4] = {{15, 1, 1, 1}, {15, 15, 1, 0}, {1, 15, 0, 0}, {1, 1, 0, 1}, {15, 1, 1, 1}};
      crBeginPrimitive(5, prim::TriangleFan);
      if (!crVertexPtr) return;
      for (const auto& f : kFan) {
        float px = x + f[0], pz = z + f[1];
        PutVertex(px, height_at(px, pz), pz, colour, 0xFF000000u, f[2], f[3]);
      }
      crEndPrimitive(false);
    }

  UnitTemplate* t = ps.tmpl;
  // The preview needs the model, which only a complete load brings.
  if (t && !t->FirstModel() && !t->name.empty()) GetUnitTemplate(t->name.c_str(), true);
  if (allowed && t && t->FirstModel()) {
    Vec3 at = {static_cast<float>(cx), static_cast<float>(h), static_cast<float>(cz)};
    Vec3 axis = {0, 1, 0};
    Quat q;
    q.FromAxisAngle(&axis, theDirectionAngles()[ps.rotation & 7]);
    // Pulses between 64 and 160 around 112: when the sine is 1 the cast gives -48, and 112 + 48 =
    // 160.
    int alpha = 112 - static_cast<int>(-48.0f * std::sin(2.0f * theEngineServices().GetRealTime()));
    DrawConstAnimAt(t->FirstModel(), 0, &at, &q, alpha);
  }
  // Independent of allowed, so the label can appear together with the model preview. A null
  // template counts as affordable and shows none.
  if (!can_afford(t)) griddraw::CursorLabel(theTextDatabase().GetText("war_nocreatres"));
}

void Grid::draw_tube_plan() {
  const TubesNet* net = LocalTubesNet();
  // One segment is a plan already: its two ends are the entries the line needs.
  if (!net || !net->draw_segments) return;
  for (const TubeDrawSegment* s = net->draw_segments; s; s = s->next) {
    // State 0 is drawn green and state 1 red; segments in any other state are skipped.
    if (s->state != 0 && s->state != 1) continue;
    const uint32_t colour = s->state == 0 ? 0xFF00FF00u : 0xFFFF0000u;
    float ax, az, bx, bz;
    grid_to_world_float(static_cast<unsigned>(s->x0) * 2, static_cast<unsigned>(s->y0) * 2, &ax, &az);
    grid_to_world_float(static_cast<unsigned>(s->x1) * 2, static_cast<unsigned>(s->y1) * 2, &bx, &bz);
    // Adds half of a 16-unit tile on both axes. The y of 0 is unused, since DrawTerrainLine is
    // given only x and z.
    Vec3 a = {ax + 8, 0, az + 8}, b = {bx + 8, 0, bz + 8};
    DrawTerrainLine(a.x, a.z, b.x, b.z, colour, colour);
  }
}
