// The steepness display: the slope class of the tiles around the cursor, drawn over the terrain
// with a quarter of the "steepness" texture per class.
#include <cstring>

#include "core/RunFrame.h"
#include "platform/d3d7/D3d7Types.h"
#include "render/CrFrame.h"
#include "render/CrTransform.h"
#include "render/CrVertexBuffer.h"
#include "terrain/Grid.h"

using namespace d3d7;

namespace {

constexpr int kSlopeRadius = 16;        // tiles around the cursor
// A multiple of 4, as the batch closes on whole quads: 75 quads fill it exactly.
constexpr int kSlopeBatchVertices = 300;

}  // namespace

// Draws nothing while the overlay is off or the cursor is not on the ground. Walks the square of
// tiles around the cursor and writes one quad per sloped tile straight into the open batch.
void Grid::draw_slope_overlay() {
  const PickResults& pick = thePickResults();
  if (!slope_overlay || !pick.CursorGroundValid) return;
  crMatrixMode(CR_MATRIX_WORLD);
  crLoadIdentity();
  crSetRenderState(rs::CullMode, cull::None);
  crSetRenderState(rs::ZEnable, zbuf::True);
  // Depth is tested but not written, so nearer geometry still hides the overlay and the overlay
  // leaves the depth buffer as it was.
  crSetRenderState(rs::ZWriteEnable, 0);
  crSetRenderState(rs::FogEnable, 0);
  crSetRenderState(rs::SpecularEnable, 0);
  crSetTextureStageState(0, tss::MinFilter, texfilter::Linear);
  crSetTextureStageState(0, tss::MagFilter, texfilter::Linear);
  crTBind(tex_steepness_, 0);

  // World coordinates are centred on 0 and tiles are 16 units wide: x = 0 gives (0 + 65536) / 16 =
  // tile 4096.
  const int cx = static_cast<int>((pick.CursorGround.x + static_cast<float>(kGridWorldHalf)) / 16.0f);
  const int cz = static_cast<int>((pick.CursorGround.z + static_cast<float>(kGridWorldHalf)) / 16.0f);
  int quads = 0;
  bool open = false;
  for (int dy = -kSlopeRadius; dy <= kSlopeRadius; ++dy)
    for (int dx = -kSlopeRadius; dx <= kSlopeRadius; ++dx) {
      // Trims the square to a disc: offset (16, 0) gives 256 and stays, (12, 12) gives 288 and is
      // skipped.
      if (dx * dx + dy * dy > kSlopeRadius * kSlopeRadius) continue;
      const int tx = cx + dx, ty = cz + dy;
      if (tx < 0 || ty < 0) continue;  // get_tile rejects the far side itself
      const int slope = get_tile_slope(static_cast<unsigned>(tx), static_cast<unsigned>(ty));
      const GridTile* word = get_tile(static_cast<unsigned>(tx), static_cast<unsigned>(ty));
      // Class 0 is level ground and stays bare; only classes 1 to 4 have a texture quarter.
      if (slope <= 0 || slope > 4 || !word) continue;
      // Opened on demand, so a disc without slopes starts no batch.
      if (!open) {
        crBeginIndexedPrimitive(kSlopeBatchVertices, prim::TriangleList);
        open = true;
        quads = 0;
      }
      if (crVertexPtr && crIndexPtr) {
        const int X = tx * 16 - kGridWorldHalf, Z = ty * 16 - kGridWorldHalf;
        // Bit 0 of class - 1 picks the column and bit 1 the row: class 1 starts at (0, 0), class 2
        // at (0.5, 0), class 3 at (0, 0.5), class 4 at (0.5, 0.5).
        const float u0 = (slope - 1) & 1 ? 0.5f : 0.0f, v0 = (slope - 1) & 2 ? 0.5f : 0.0f;
        // Corners 00, 10, 11, 01.
        const int cxs[4] = {X, X + 16, X + 16, X}, czs[4] = {Z, Z, Z + 16, Z + 16};
        const float us[4] = {u0, u0 + 0.5f, u0 + 0.5f, u0}, vs[4] = {v0, v0, v0 + 0.5f, v0 + 0.5f};
        auto* out = reinterpret_cast<StdVertex*>(crVertexPtr);
        for (int k = 0; k < 4; ++k) {
          StdVertex s = {static_cast<float>(cxs[k]), sample_height(cxs[k], czs[k]), static_cast<float>(czs[k]),
                         0xFFFFFFFFu, 0xFF000000u, us[k], vs[k]};
          std::memcpy(&out[k], &s, sizeof s);
        }
        crVertexPtr += 4 * sizeof(StdVertex);
        // Indices count from the start of the batch, which is why quads returns to 0 when one
        // opens.
        const uint16_t b = static_cast<uint16_t>(quads * 4);
        // Bit 14: the diagonal from corner 00 to 11, as the terrain draws it.
        const uint16_t diag[6] = {b, uint16_t(b + 1), uint16_t(b + 2), b, uint16_t(b + 2), uint16_t(b + 3)};
        const uint16_t other[6] = {b, uint16_t(b + 1), uint16_t(b + 3), uint16_t(b + 1), uint16_t(b + 2), uint16_t(b + 3)};
        std::memcpy(crIndexPtr, (*word & kTileDiagonal) ? diag : other, sizeof diag);
        crIndexPtr += 6;
      }
      if (++quads * 4 >= kSlopeBatchVertices) {
        crEndPrimitive(false);
        open = false;
      }
    }
  // Closes the last, partly filled batch.
  if (open) crEndPrimitive(false);
}
