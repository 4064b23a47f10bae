// The terrain geometry cache of the visible cells: dirty-bit refresh with staggered relighting,
// normals, lit colours, packed tile texture coordinates, the per-frame fog factors and the tile
// colour map.
#include <algorithm>
#include <cmath>

#include "render/Cr2D.h"
#include "render/CrFrame.h"
#include "render/CrTransform.h"
#include "render/Particle.h"
#include "render/VertexLighting.h"
#include "terrain/Grid.h"

namespace {

// The running relight counter staggers the relight moments of neighbouring cells.
uint32_t& RelightCounter() {
  static uint32_t counter = 0;
  return counter;
}

// The bits that describe cache contents. kCellCodesValid is left out because losing a cache record
// does not change the height samples the terrain codes depend on.
constexpr uint32_t kAllDirty = kCellColorsDirty | kCellHeightsDirty | kCellNormalsDirty | kCellUvDirty;

}  // namespace

// Rebuilds only what the dirty bits ask for, in dependency order: update_heights() supplies
// positions, build_normals() the normals, and build_colors() reads both from the cache. Moving the
// colours earlier would light the vertices with stale data.
void GridCell::refresh() {
  Grid* g = theGrid;
  if (!g || !cluster) return;
  // 1.
  if (!cluster->cgd) {
    g->acquire_cgd(cluster);
    // The record is new or last held another cluster's geometry, so all 64 cells need a rebuild,
    // not just the one being refreshed. The other cells catch up when their own refresh() runs.
    for (int i = 0; i < 64; ++i) cluster->cells[i].flags |= kAllDirty;
  }
  // 2.
  const int now = g->grid_time();
  if (now > next_relight) {
    flags |= kCellColorsDirty;
    // Each relight is due 512 to 767 time units ahead. Adding 1721 moves the low byte by 185, so
    // successive cells get 512, 697, 626, 555 and so on; the step is odd, so 256 relights pass
    // before an offset repeats.
    uint32_t& counter = RelightCounter();
    next_relight = now + static_cast<int>(counter & 255) + 512;
    counter += 1721;
  }
  // 3.
  g->touch_cgd(cluster, 2 * crGetFps() + 1);
  // 4.
  if (flags & kCellHeightsDirty) update_heights();
  if (flags & kCellNormalsDirty) build_normals();
  if (flags & kCellColorsDirty) build_colors();
  if (flags & kCellUvDirty) build_uv_codes();
}

void GridCell::build_normals() {
  // The bit is cleared even if there is no cache to fill. Nothing is lost, since refresh() sets it
  // again when it acquires a record.
  flags &= ~kCellNormalsDirty;
  const Grid* g = theGrid;
  GridCgd* cgd = cluster ? cluster->cgd : nullptr;
  if (!g || !cgd) return;
  const int wx0 = static_cast<int>(origin_x) * 8 - kGridWorldHalf, wz0 = static_cast<int>(origin_y) * 8 - kGridWorldHalf;
  const int cx = column(), cy = row();
  // A cell owns 4 x 4 tiles but writes 5 x 5 vertices, sharing its border vertices with its
  // neighbours. Cell (2, 1) with c = 3 and r = 1 writes index 5 * 33 + 11 = 176. Vertices lie 16
  // world units apart, two grid units.
  for (int r = 0; r <= 4; ++r)
    for (int c = 0; c <= 4; ++c)
      g->terrain_normal(&cgd->normals[(cy * 4 + r) * 33 + cx * 4 + c], wx0 + 16 * c, wz0 + 16 * r);
}

void GridCell::build_colors() {
  flags &= ~kCellColorsDirty;
  const Grid* g = theGrid;
  GridCgd* cgd = cluster ? cluster->cgd : nullptr;
  if (!g || !cgd) return;
  // Tile colours apply only without snow textures. Otherwise the tint stays at -1 in all three
  // channels, a value no real colour produces, as those lie in 0..1.
  const bool tinted = cluster->colors && !g->get_snow_textures();
  const PointLight* points[64];
  int count = 0;
  // At most 64 point lights reach the vertices; further entries in the list are ignored.
  for (const Particle* l : lights)
    if (count < 64) points[count++] = l;
  const int cx = column(), cy = row();
  for (int r = 0; r <= 4; ++r)
    for (int c = 0; c <= 4; ++c) {
      const int i = (cy * 4 + r) * 33 + cx * 4 + c;
      float tint[3] = {-1.0f, -1.0f, -1.0f};
      if (tinted) {
        uint8_t rgb[3];
        g->sample_tile_color(cgd->positions[i].x, cgd->positions[i].z, rgb);
        for (int k = 0; k < 3; ++k) tint[k] = static_cast<float>(rgb[k]) / 255.0f;
      }
      LightVertexPoints(&cgd->normals[i], &cgd->positions[i], &cgd->colors[i], points, count, tint);
    }
}

// Packs the four corner coordinates of each tile into one word: u of corner k in bits 4k to 4k +
// 3, v in the same place 16 bits higher. A tile without a word, a listed texture or a pack gets 0.
void GridCell::build_uv_codes() {
  flags &= ~kCellUvDirty;
  GridCgd* cgd = cluster ? cluster->cgd : nullptr;
  if (!cgd) return;
  const int cx = column(), cy = row();
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) {
      uint32_t code = 0;
      GridTile word;
      if (get_tile_word(&word, c, r)) {
        const int texture = TileTextureIndex(word);
        const PackTile* pack = texture < cluster->tile_name_count ? cluster->tile_names[texture].pack : nullptr;
        if (pack) {
          const float* uv = Grid::get_pack_tile_uv(word & 3, (word >> 12) & 1, pack);
          for (int k = 0; k < 4; ++k) {
            // Coordinates are stored in eighths. Adding 0.45 before truncation absorbs small
            // inaccuracies: 0.25 gives 2.45 and so 2, while 0.37 gives 3.41 and so 3.
            const uint32_t u = static_cast<uint32_t>(uv[2 * k] / 0.125f + 0.45f) & 15;
            const uint32_t v = static_cast<uint32_t>(uv[2 * k + 1] / 0.125f + 0.45f) & 15;
            code |= u << (4 * k) | v << (16 + 4 * k);
          }
        }
      }
      cgd->uv_codes[(cy * 4 + r) * 32 + cx * 4 + c] = code;
    }
}

// ---- Fog factors ----

void Grid::update_cell_fog(GridCell* cell) {
  GridCgd* cgd = cell->cluster ? cell->cluster->cgd : nullptr;
  if (!cgd) return;
  const int base = cell->row() * 4 * 33 + cell->column() * 4;
  // The fog factor lives in the top byte of the lit colour, so set() must keep the lower 24 bits.
  // Positions are read from the cache too, which means the cell has to be refreshed beforehand.
  auto at = [&](int c, int r) -> uint32_t& { return cgd->colors[base + r * 33 + c]; };
  auto alpha = [&](int c, int r) { return at(c, r) >> 24; };
  auto set = [&](int c, int r, uint32_t a) { at(c, r) = (at(c, r) & 0x00FFFFFFu) | (a & 255) << 24; };
  auto evaluate = [&](int c, int r) {
    const Vec3& p = cgd->positions[base + r * 33 + c];
    const float dx = p.x - crCameraPos.x, dy = p.y - crCameraPos.y, dz = p.z - crCameraPos.z;
    const float d = std::sqrt(dx * dx + dy * dy + dz * dz);
    uint32_t f = 0;
    if (d <= crFadeRange) f = crFadeTable[std::clamp(static_cast<int>(d * crFadeScale), 0, 255)];
    set(c, r, f);
    return f;
  };
  // 1. All corners beyond range: the whole cell is fogged and nothing else is computed.
  uint32_t corners = evaluate(0, 0) | evaluate(4, 0) | evaluate(0, 4) | evaluate(4, 4);
  // The factors were combined with OR, so the result is 0 only if all four corners are 0.
  if (corners == 0) {
    for (int r = 0; r <= 4; ++r)
      for (int c = 0; c <= 4; ++c) set(c, r, 0);
    return;
  }
  // 2.
  evaluate(2, 0);
  evaluate(0, 2);
  evaluate(4, 2);
  evaluate(2, 4);
  evaluate(2, 2);
  // 3. Edge positions average their two evaluated neighbours, diagonal positions their four.
  for (int r = 0; r <= 4; ++r)
    for (int c = 0; c <= 4; ++c) {
      // The nine positions with even column and row are already evaluated, and the sixteen others
      // read only those, so the loop order does not matter. Neighbours of 200 and 100 give 150.
      const bool oddC = c & 1, oddR = r & 1;
      if (oddC && oddR)
        set(c, r, (alpha(c - 1, r - 1) + alpha(c + 1, r - 1) + alpha(c - 1, r + 1) + alpha(c + 1, r + 1)) >> 2);
      else if (oddC)
        set(c, r, (alpha(c - 1, r) + alpha(c + 1, r)) / 2);
      else if (oddR)
        set(c, r, (alpha(c, r - 1) + alpha(c, r + 1)) / 2);
    }
}

// ---- Tile colours ----

void Grid::set_tile_color(unsigned tx, unsigned ty, uint8_t* rgb) {
  // Clusters are 32 tiles wide and stored x major, colours y major. Tile (70, 5) lies in cluster
  // (2, 0), slot 512, at local (6, 5), byte offset (5 * 32 + 6) * 3 = 498.
  GridCluster* c = tx < kGridTiles && ty < kGridTiles ? clusters_[(tx >> 5) * 256 + (ty >> 5)] : nullptr;
  if (!c || !c->colors) {
    rgb[0] = rgb[1] = rgb[2] = 255;
    return;
  }
  uint8_t* p = &c->colors[((ty % 32) * 32 + tx % 32) * 3];
  p[0] = rgb[0];
  p[1] = rgb[1];
  p[2] = rgb[2];
}

void Grid::get_tile_color(unsigned tx, unsigned ty, uint8_t* rgb) const {
  const GridCluster* c = tx < kGridTiles && ty < kGridTiles ? clusters_[(tx >> 5) * 256 + (ty >> 5)] : nullptr;
  if (!c || !c->colors) {
    rgb[0] = rgb[1] = rgb[2] = 255;
    return;
  }
  const uint8_t* p = &c->colors[((ty % 32) * 32 + tx % 32) * 3];
  rgb[0] = p[0];
  rgb[1] = p[1];
  rgb[2] = p[2];
}

void Grid::sample_tile_color(float x, float z, uint8_t* rgb) const {
  float gx, gy;
  world_to_grid_float(x, z, &gx, &gy);
  // Colours belong to tile centres, hence the half-tile shift: tile 2 covers grid units 4 to 6,
  // and its centre at 5 gives exactly 2.0, so that tile alone counts along this axis.
  const float tx = gx / 2.0f - 0.5f, ty = gy / 2.0f - 0.5f;
  const int i = GridCoord(tx), j = GridCoord(ty);
  const float fx = tx - static_cast<float>(i), fz = ty - static_cast<float>(j);
  uint8_t c00[3], c10[3], c01[3], c11[3];
  // Neighbours off the grid need no special case: -1 becomes a huge unsigned value, fails the
  // range test in get_tile_color() and reads as white.
  get_tile_color(static_cast<unsigned>(i), static_cast<unsigned>(j), c00);
  get_tile_color(static_cast<unsigned>(i + 1), static_cast<unsigned>(j), c10);
  get_tile_color(static_cast<unsigned>(i), static_cast<unsigned>(j + 1), c01);
  get_tile_color(static_cast<unsigned>(i + 1), static_cast<unsigned>(j + 1), c11);
  for (int k = 0; k < 3; ++k) {
    const float v = (1 - fz) * ((1 - fx) * c00[k] + fx * c10[k]) + fz * ((1 - fx) * c01[k] + fx * c11[k]);
    rgb[k] = static_cast<uint8_t>(TruncToRange(v, 0, 255));
  }
}
