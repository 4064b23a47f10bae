// Textured quads laid on the ground: decals, path marks and direction arrows.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "render/cr.h"
#include "terrain/Grid.h"

using namespace d3d7;

namespace {

// Bilinear height of the grid bytes in eighths of a grid unit.
float GroundAt(const Grid* g, float x, float z) {
  // Heights sit in the middle of 8-unit squares, hence the shift by 4. An offset of 12 gives gx =
  // 1 and fx = 0.5.
  const int ox = int(std::floor(x)) + kGridWorldHalf - 4, oz = int(std::floor(z)) + kGridWorldHalf - 4;
  if (ox < 0 || oz < 0) return float(kSeaLevel);
  const unsigned gx = unsigned(ox) / 8, gz = unsigned(oz) / 8;
  const float fx = float(ox % 8) / 8.0f, fz = float(oz % 8) / 8.0f;
  const float h00 = float(g->get_height(gx, gz)), h10 = float(g->get_height(gx + 1, gz));
  const float h01 = float(g->get_height(gx, gz + 1)), h11 = float(g->get_height(gx + 1, gz + 1));
  return (h00 * (1 - fx) + h10 * fx) * (1 - fz) + (h01 * (1 - fx) + h11 * fx) * fz;
}

}  // namespace

// STUB: the ground decals replace the sea surface of 40 with the wave height of the moment.
void Grid::draw_ground_quad(float x, float z, float sizeX, float sizeZ, uint32_t colour, int onWater, float angle,
                            float minHeight) {
  crSetRenderState(rs::CullMode, cull::None);
  crSetTexAddress(address::Clamp, address::Clamp, 0);
  crMatrixMode(CR_MATRIX_WORLD);
  crLoadIdentity();
  Matrix4 saved;
  // saved receives the projection matrix, which is loaded back at the end even when nothing is
  // drawn.
  crSetDepthOffset(0.02f, &saved);

  // Rounds down to a multiple of 16, below zero too: 20.5 gives 16 and -20.5 gives -32.
  auto low = [](float v) { return int(std::floor(std::trunc(v) / 16.0f)) * 16; };
  // For x = 100 and sizeX = 40 this runs from 80 to 128, so nx is 3 and four vertex columns cover
  // 80 to 120.
  const int x0 = low(x - sizeX / 2), x1 = low(x + sizeX / 2 + 15.9999f);
  const int z0 = low(z - sizeZ / 2), z1 = low(z + sizeZ / 2 + 15.9999f);
  const int nx = std::max(1, (x1 - x0) / 16), nz = std::max(1, (z1 - z0) / 16);
  const int W = nx + 1;
  const int vertices = W * (nz + 1);
  // A quad too large for one batch is left out whole; the test of sizeX also guards the divisions
  // below.
  if (vertices <= crGetVertexBufferCapacity(crGetVertexBuffer()) && nx * nz * 6 <= CR_INDEX_CAPACITY && sizeX > 0) {
    const int k = int(angle * 1024.0f / 6.2831853f);
    // A quarter turn is 256 table entries, which lets the sine table serve as a cosine.
    const float sn = angle != 0.0f ? crSinTable[k & 1023] : 0.0f, cs = angle != 0.0f ? crSinTable[(k + 256) & 1023] : 1.0f;
    crBeginIndexedPrimitive(vertices, prim::TriangleList);
    if (crVertexPtr && crIndexPtr) {
      for (int j = 0; j <= nz; ++j)
        for (int i = 0; i <= nx; ++i) {
          const float px = float(x0 + 16 * i), pz = float(z0 + 16 * j);
          float tx = px, tz = pz;
          // Just the texture coordinates turn about the centre; the vertices stay on the 16-unit
          // raster so that the mesh follows the ground. Clamp addressing covers coordinates
          // outside 0 to 1.
          if (angle != 0.0f) {
            tx = (px - x) * cs + (pz - z) * sn + x;
            tz = (pz - z) * cs - (px - x) * sn + z;
          }
          float h = std::max(GroundAt(this, px, pz), minHeight);
          if (onWater) h = std::max(h, float(kSeaLevel));
          StdVertex s{px, h, pz, colour, 0xFF000000u, (tx - (x - sizeX / 2)) / sizeX, 1.0f - (tz - (z - sizeX / 2)) / sizeX};
          std::memcpy(crVertexPtr, &s, sizeof s);
          crVertexPtr += sizeof s;
        }
      for (int j = 0; j < nz; ++j)
        for (int i = 0; i < nx; ++i) {
          const uint16_t a = uint16_t(j * W + i);
          const float cx = float(x0 + 16 * i + 8), cz = float(z0 + 16 * j + 8);
          const int ox = int(cx) + kGridWorldHalf, oz = int(cz) + kGridWorldHalf;
          // The tile is looked up at the square's middle, so its diagonal flag picks the matching
          // split; without a tile the a-d split is used.
          const GridTile* tile = ox >= 0 && oz >= 0 ? get_tile(unsigned(ox) / 16, unsigned(oz) / 16) : nullptr;
          const uint16_t b = uint16_t(a + 1), c = uint16_t(a + W), d = uint16_t(a + W + 1);
          if (!tile || (*tile & kTileDiagonal)) {
            const uint16_t idx[6] = {a, b, d, a, d, c};
            for (uint16_t v : idx) *crIndexPtr++ = v;
          } else {
            const uint16_t idx[6] = {a, b, c, b, d, c};
            for (uint16_t v : idx) *crIndexPtr++ = v;
          }
        }
    }
    crEndPrimitive(false);
  }
  crMatrixMode(CR_MATRIX_PROJECTION);
  crLoadMatrix(&saved);
  crMatrixMode(CR_MATRIX_WORLD);
}
