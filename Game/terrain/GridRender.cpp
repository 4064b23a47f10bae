// The grid's render entry and the terrain tile passes: tiles sorted into one list per texture
// pack, each pack bound once and drawn as indexed triangle lists from the geometry cache.
#include <algorithm>
#include <cstring>

#include "objects/Entity.h"
#include "platform/d3d7/D3d7Types.h"
#include "render/Cr2D.h"
#include "render/CrFrame.h"
#include "render/CrTransform.h"
#include "render/CrVertexBuffer.h"
#include "screens/GameView.h"
#include "services/CLogManager.h"
#include "terrain/Grid.h"

using namespace d3d7;

namespace {

// Corner (u, v) sets by orientation: 0-3 rotations, 4-7 the mirrored rotations.
constexpr float kCornerSets[8][8] = {
    {0, 1, 1, 1, 1, 0, 0, 0}, {0, 0, 0, 1, 1, 1, 1, 0}, {1, 0, 0, 0, 0, 1, 1, 1}, {1, 1, 1, 0, 0, 0, 0, 1},
    {1, 1, 0, 1, 0, 0, 1, 0}, {1, 0, 1, 1, 0, 1, 0, 0}, {0, 0, 1, 0, 1, 1, 0, 1}, {0, 1, 0, 0, 1, 0, 1, 1},
};

// Indexed by six bits that get_pack_tile_uv puts together: bit 0 the wanted mirror, bits 1-2 the
// wanted rotation, bit 3 the pack tile's own mirror, bits 4-5 its own rotation. The entry picks
// one of the first four rows of kCornerSets, and the caller adds 4 when the two mirrors differ.
constexpr uint8_t kOrientation[64] = {0, 0, 1, 1, 2, 2, 3, 3, 0, 0, 1, 1, 2, 2, 3, 3, 3, 1, 0, 2, 1, 3,
                                      2, 0, 1, 3, 2, 0, 3, 1, 0, 2, 2, 2, 3, 3, 0, 0, 1, 1, 2, 2, 3, 3,
                                      0, 0, 1, 1, 1, 3, 2, 0, 3, 1, 0, 2, 3, 1, 0, 2, 1, 3, 2, 0};

// Quads per batch: the vertex buffer's count shifted right by 5 (93 of 3000 vertices).
int BatchQuads() {
  int capacity = crGetVertexBufferCapacity(crGetVertexBuffer());
  if (capacity <= 0) capacity = crGetVertexBufferSize();
  // Six indices to a quad put a second ceiling on the batch, and the floor of 1 keeps a tiny
  // buffer from giving empty batches.
  return std::clamp(capacity >> 5, 1, CR_INDEX_CAPACITY / 6);
}

// An open indexed triangle-list batch of tile quads.
class QuadWriter {
 public:
  // Nothing is opened until the first quad arrives, so a writer may be constructed before its
  // texture is bound. The destructor ends an open batch, which is why the passes let a writer go
  // out of scope before they change the texture or put the projection back.
  explicit QuadWriter(int quads) : max_(quads) {}
  ~QuadWriter() { flush(); }
  QuadWriter(const QuadWriter&) = delete;
  QuadWriter& operator=(const QuadWriter&) = delete;

  // Four vertices from the cache (vertex indices v[0..3]) and the two triangles by the diagonal.
  void quad(const GridCgd* cgd, const int* v, const float* uv, bool diagonal) {
    const Vec3* p[4] = {&cgd->positions[v[0]], &cgd->positions[v[1]], &cgd->positions[v[2]], &cgd->positions[v[3]]};
    const uint32_t c[4] = {cgd->colors[v[0]], cgd->colors[v[1]], cgd->colors[v[2]], cgd->colors[v[3]]};
    quad(p, c, uv, diagonal);
  }
  void quad(const Vec3* const* positions, const uint32_t* colours, const float* uv, bool diagonal) {
    if (!open_) {
      crBeginIndexedPrimitive(max_ * 4, prim::TriangleList);
      open_ = true;
      count_ = 0;
    }
    // Without buffer memory the quad is counted but not written, so the batch still closes in its
    // turn.
    if (crVertexPtr && crIndexPtr) {
      auto* out = reinterpret_cast<StdVertex*>(crVertexPtr);
      for (int k = 0; k < 4; ++k) {
        const Vec3& p = *positions[k];
        const uint32_t colour = colours[k];
        StdVertex s = {p.x, p.y, p.z, colour, colour & 0xFF000000u, uv[2 * k], uv[2 * k + 1]};
        std::memcpy(&out[k], &s, sizeof s);
      }
      crVertexPtr += 4 * sizeof(StdVertex);
      const uint16_t b = static_cast<uint16_t>(count_ * 4);
      // The four vertices run around the tile. diag cuts it from vertex 0 to 2, other from 1 to 3,
      // matching the two cases of ground_height_at; changing one place alone would separate the
      // drawn ground from the computed one.
      const uint16_t diag[6] = {b, uint16_t(b + 1), uint16_t(b + 2), b, uint16_t(b + 2), uint16_t(b + 3)};
      const uint16_t other[6] = {b, uint16_t(b + 1), uint16_t(b + 3), uint16_t(b + 1), uint16_t(b + 2), uint16_t(b + 3)};
      std::memcpy(crIndexPtr, diagonal ? diag : other, sizeof diag);
      crIndexPtr += 6;
    }
    // A full batch closes at once; the next quad opens a new one, whose indices start at 0 again.
    if (++count_ >= max_) flush();
  }
  void flush() {
    if (!open_) return;
    crEndPrimitive(false);
    open_ = false;
    count_ = 0;
  }

 private:
  int max_;
  int count_ = 0;
  bool open_ = false;
};

// The cache indices of the four corners of an entry's tile.
void TileVertices(const TerrainDrawEntry* e, int* v) {
  // A cluster has 32 tiles and therefore 33 vertices a side. Cell column 2, row 1 with tile column
  // 3, row 0 gives c = 11, r = 4 and the corners 143, 144, 177 and 176. Besides the cell, flag
  // bits 0 to 3 are all that is read, so callers may pass a temporary entry.
  const int c = e->cell->column() * 4 + static_cast<int>(e->flags & 3);
  const int r = e->cell->row() * 4 + static_cast<int>((e->flags >> 2) & 3);
  v[0] = r * 33 + c;
  v[1] = r * 33 + c + 1;
  v[2] = (r + 1) * 33 + c + 1;
  v[3] = (r + 1) * 33 + c;
}

}  // namespace

// The result is a static buffer that the next call overwrites, so it must be used or copied before
// then; QuadWriter::quad copies it at once.
const float* Grid::get_pack_tile_uv(int rotation, int mirror, const PackTile* tile) {
  static float uv[8];
  const int baseRotation = static_cast<int>((tile->placement >> 12) & 3);
  const int baseMirror = static_cast<int>((tile->placement >> 14) & 1);
  rotation &= 3;
  mirror &= 1;
  int set = kOrientation[((rotation + 4 * (baseMirror + 2 * baseRotation)) * 2 + mirror) & 63];
  if (mirror != baseMirror) set += 4;
  std::memcpy(uv, kCornerSets[set], sizeof uv);
  // The low two bits give the division of the texture: 0 is the whole of it, otherwise 2, 4 or 8
  // columns and as many rows. Code 2 with position 6 is column 2, row 1, so u covers 0.5..0.75 and
  // v covers 0.25..0.5.
  const int code = static_cast<int>(tile->placement & 3);
  if (code != 0) {
    const int columns = 1 << code;
    const int position = static_cast<int>((tile->placement >> 2) & 0x3FF);
    const float s = 1.0f / static_cast<float>(columns);
    const float column = static_cast<float>(position % columns), row = static_cast<float>((position / columns) % columns);
    for (int k = 0; k < 4; ++k) {
      uv[2 * k] = uv[2 * k] * s + column * s;
      uv[2 * k + 1] = uv[2 * k + 1] * s + row * s;
    }
  }
  return uv;
}

// uv needs room for eight floats. Returns the pack's texture, or -1 when an argument is null.
int Grid::GetTileUV(const PackTile* tile, float* uv) const {
  if (!tile || !uv) return -1;
  // The terrain's corner order runs from the tile's south-west corner, the screen's from its top
  // left: the same four pairs backwards.
  const float* t = get_pack_tile_uv(0, 0, tile);
  for (int k = 0; k < 4; ++k) {
    uv[2 * k] = t[2 * (3 - k)];
    uv[2 * k + 1] = t[2 * (3 - k) + 1];
  }
  return get_pack_texture(tile->pack);
}

int Grid::render_frame() {
  // 1.-3.
  render_sky();
  render_grid();
  if (slope_overlay) draw_slope_overlay();
  // 4.-6.
  age_cgd();
  pick_rose();
  draw_tube_plan();
  // 7. Moving objects join the static ones update_visible_set listed.
  for (Entity* e : moving_)
    if (is_object_visible(e)) {
      // The list is threaded through the entity's own nextVisible, so an entity pushed here must
      // not be on it already, or the chain would be broken.
      e->props.flags |= kEntityFlagHighlight;
      e->nextVisible = visible_objects_;
      visible_objects_ = e;
    }
  // 8.
  step_land_shadows();
  return 0;
}

// Lays down the base tiles with blending off and depth writes on, then the passes that lie on top
// of them. Atiles and land shadows switch depth writes off and are tested against the depth the
// base tiles left, so the order matters.
void Grid::render_grid() {
  // 1.
  crMatrixMode(CR_MATRIX_WORLD);
  crLoadIdentity();
  crSetRenderState(rs::AlphaBlendEnable, 0);
  crSetBlend(blend::One, blend::Zero);
  crSetRenderMode(0);
  crSetRenderState(rs::CullMode, cull::CW);
  // 2.
  if (texture_filter_ == 1) {
    crSetTextureStageState(0, tss::MinFilter, texfilter::Linear);
    crSetTextureStageState(0, tss::MagFilter, texfilter::Linear);
    crSetTextureStageState(0, tss::MipFilter, mipfilter::Linear);
  } else {
    crSetTextureStageState(0, tss::MinFilter, texfilter::Point);
    crSetTextureStageState(0, tss::MagFilter, texfilter::Linear);
    crSetTextureStageState(0, tss::MipFilter, mipfilter::Point);
  }
  // 3.
  crSetRenderState(rs::ZEnable, zbuf::True);
  crSetRenderState(rs::ZWriteEnable, 1);
  crSetTextureStageState(0, tss::TexCoordIndex, 0);
  crSetRenderState(rs::FogEnable, 1);
  crSetRenderState(rs::SpecularEnable, 0);
  crSetTexAddress(address::Wrap, address::Wrap, 0);
  if (pack_count_ >= kMaxTexturePacks && !packs_logged_) {
    // Packs from 256 on are skipped by the passes; the loader keeps the count at 256.
    LogFatal("Grid::render_grid: too many texture packs %d/%d\n", pack_count_, kMaxTexturePacks);
    packs_logged_ = true;
  }
  TerrainDrawEntry* lists[kMaxTexturePacks];
  int counter = 0;
  // 4.
  collect_base_tiles(lists, &counter);
  draw_base_tiles(lists);
  // 5.
  counter = 0;
  // The list heads and the entry pool are used again from the start, so the base tiles must have
  // been drawn before this call.
  collect_atiles(lists, &counter);
  draw_atiles(lists);
  // 6.
  if (get_detail_distance() > 0) {
    counter = 0;
    collect_detail_tiles(lists, &counter);
    switch (detail_mode_) {
      case 1: draw_detail_tiles(lists); break;
      case 2: draw_detail_bump(lists); break;
      case 3: draw_detail_mode3(lists); break;
      default: break;
    }
  }
  // 7.-8.
  draw_land_shadows();
  draw_debug_overlay();
}

int Grid::collect_base_tiles(TerrainDrawEntry** lists, int* counter) {
  const int packs = std::min(pack_count_, kMaxTexturePacks);
  for (int i = 0; i < packs; ++i) lists[i] = nullptr;
  int added = 0;
  for (GridCell* cell = visible_cells_; cell; cell = cell->next_visible) {
    update_cell_fog(cell);
    const GridCluster* c = cell->cluster;
    for (int r = 0; r < 4; ++r)
      for (int col = 0; col < 4; ++col) {
        GridTile word;
        if (!cell->get_tile_word(&word, col, r) || !c->tile_names) continue;
        const int texture = TileTextureIndex(word);
        if (texture >= c->tile_name_count) continue;
        const PackTile* pack = c->tile_names[texture].pack;
        if (!pack || pack->pack < 0 || pack->pack >= packs) continue;
        // The pool bounds the tiles of one pass. collect_atiles shares pool_full_logged_, so a
        // message from either one silences both.
        if (*counter >= kTerrainDrawPool) {
          if (!pool_full_logged_) LogGeneral("Grid::collect_base_tiles: more than %d tiles in view, the rest skipped\n", kTerrainDrawPool);
          pool_full_logged_ = true;
          return added;
        }
        TerrainDrawEntry* e = &draw_pool_[static_cast<size_t>((*counter)++)];
        e->cell = cell;
        // Column in bits 0-1, row in bits 2-3, diagonal in bit 4; TileVertices and the draw passes
        // unpack them.
        e->flags = static_cast<uint32_t>(col) | static_cast<uint32_t>(r) << 2 | ((word & kTileDiagonal) ? 1u << 4 : 0u);
        e->next = lists[pack->pack];
        lists[pack->pack] = e;
        ++added;
      }
  }
  return added;
}

void Grid::draw_base_tiles(TerrainDrawEntry** lists) {
  const int packs = std::min(pack_count_, kMaxTexturePacks);
  const int quads = BatchQuads();
  for (int p = 0; p < packs; ++p) {
    if (!lists[p]) continue;
    crTBind(pack_textures_[p], 0);
    // Each pack starts a fresh batch.
    QuadWriter writer(quads);
    for (const TerrainDrawEntry* e = lists[p]; e; e = e->next) {
      const GridCgd* cgd = e->cell->cluster->cgd;
      if (!cgd) continue;
      int v[4];
      TileVertices(e, v);
      const int tc = e->cell->column() * 4 + static_cast<int>(e->flags & 3);
      const int tr = e->cell->row() * 4 + static_cast<int>((e->flags >> 2) & 3);
      const uint32_t code = cgd->uv_codes[tr * 32 + tc];
      float uv[8];
      // Eight 4-bit numbers, the four u values in the low half and the four v values in the high
      // half, counted in eighths: 4 is 0.5 and 8 is 1.0.
      for (int k = 0; k < 4; ++k) {
        uv[2 * k] = static_cast<float>((code >> (4 * k)) & 15) * 0.125f;
        uv[2 * k + 1] = static_cast<float>((code >> (16 + 4 * k)) & 15) * 0.125f;
      }
      writer.quad(cgd, v, uv, (e->flags >> 4) & 1);
    }
  }
}

int Grid::collect_atiles(TerrainDrawEntry** lists, int* counter) {
  const int packs = std::min(pack_count_, kMaxTexturePacks);
  for (int i = 0; i < packs; ++i) lists[i] = nullptr;
  int added = 0;
  for (GridCell* cell = visible_cells_; cell; cell = cell->next_visible) {
    // Counts the atiles stacked on each of the cell's 16 tiles. The order of the list thus becomes
    // the drawing order, with the first node lowest.
    uint8_t layers[16] = {};
    const GridCluster* c = cell->cluster;
    for (const AtileNode* n = cell->atiles; n; n = n->next) {
      const int col = static_cast<int>(n->value & 3), row = static_cast<int>((n->value >> 2) & 3);
      const int index = static_cast<int>((n->value >> 7) & 0xFFF);
      uint8_t& layer = layers[row * 4 + col];
      if (*counter >= kTerrainDrawPool) {
        if (!pool_full_logged_) LogGeneral("Grid::collect_atiles: more than %d tiles in view, the rest skipped\n", kTerrainDrawPool);
        pool_full_logged_ = true;
        return added;
      }
      // The entry is taken before the checks, so a rejected atile uses one up too; it also still
      // raises the layer of those that follow on its tile.
      TerrainDrawEntry* e = &draw_pool_[static_cast<size_t>((*counter)++)];
      GridTile word;
      if (cell->get_tile_word(&word, col, row) && c->atile_names && index < c->atile_name_count) {
        const PackTile* record = c->atile_names[index].pack;
        if (record && record->pack >= 0 && record->pack < packs) {
          // The record's place in atile_packs_ travels in the flags, so record must point into
          // that array, and 14 bits hold numbers up to 16383.
          const uint32_t number = static_cast<uint32_t>(record - atile_packs_.data());
          e->cell = cell;
          // Above the five bits of a base tile come the layer in 5-8, the rotation in 9-10, the
          // mirror in 11 and the record number in 12-25.
          e->flags = static_cast<uint32_t>(col) | static_cast<uint32_t>(row) << 2 | ((word & kTileDiagonal) ? 1u << 4 : 0u) |
                     static_cast<uint32_t>(layer & 15) << 5 | ((n->value >> 4) & 3) << 9 | ((n->value >> 6) & 1) << 11 |
                     (number & 0x3FFF) << 12;
          e->next = lists[record->pack];
          lists[record->pack] = e;
          ++added;
        }
      }
      ++layer;
    }
  }
  return added;
}

void Grid::draw_atiles(TerrainDrawEntry** lists) {
  // 1.
  crSetRenderState(rs::ZWriteEnable, 0);
  crSetRenderState(rs::FogEnable, 1);
  crSetRenderMode(1);
  crSetAlphaTest(cmp::Greater, 32);
  crSetTexAddress(address::Clamp, address::Clamp, 0);
  crSetAlphaOp(top::SelectArg1, ta::Texture, ta::Diffuse, 0);
  // 2. Later layers lie nearer the camera.
  const int packs = std::min(pack_count_, kMaxTexturePacks);
  const int quads = BatchQuads();
  for (uint32_t layer = 0; layer < 16; ++layer) {
    Matrix4 saved;
    // The offset falls from 0.045 for layer 0 to 0 for layer 15. The saved projection is loaded
    // again after each layer, so offsets do not pile up.
    crSetDepthOffset(static_cast<float>(15 - layer) * 0.003f, &saved);
    for (int p = 0; p < packs; ++p) {
      bool bound = false;
      QuadWriter writer(quads);
      for (const TerrainDrawEntry* e = lists[p]; e; e = e->next) {
        if (((e->flags >> 5) & 15) != layer) continue;
        const GridCgd* cgd = e->cell->cluster->cgd;
        if (!cgd) continue;
        // Bound at the first tile that matches, which spares packs without a tile in this layer a
        // texture change. The writer has no batch open yet at that point.
        if (!bound) {
          crTBind(pack_textures_[p], 0);
          bound = true;
        }
        int v[4];
        TileVertices(e, v);
        const PackTile* record = &atile_packs_[(e->flags >> 12) & 0x3FFF];
        writer.quad(cgd, v, get_pack_tile_uv((e->flags >> 9) & 3, (e->flags >> 11) & 1, record), (e->flags >> 4) & 1);
      }
    }
    crMatrixMode(CR_MATRIX_PROJECTION);
    crLoadMatrix(&saved);
  }
  // 3.
  crSetRenderState(rs::FogEnable, 0);
  crSetAlphaTest(0, 0);
}

void Grid::draw_land_shadows() {
  const int n = get_land_shadow_size();
  if (n <= 0) return;
  crSetRenderMode(1);
  crSetRenderState(rs::ZWriteEnable, 0);
  crSetTexAddress(address::Clamp, address::Clamp, 0);
  crSetRenderState(rs::FogEnable, 1);
  crSetAlphaTest(cmp::Greater, 0);
  Matrix4 saved;
  crSetDepthOffset(0.0f, &saved);
  // Leaves one texel free on each side and shares the rest among the cluster's 8 cells: for n = 64
  // they run from 1/64 to 63/64 of the texture.
  const float step = (1.0f - 2.0f / static_cast<float>(n)) / 8.0f;
  for (GridCell* cell = visible_cells_; cell; cell = cell->next_visible) {
    const GridCgd* cgd = cell->cluster->cgd;
    const int texture = get_land_shadow(cell->cluster, cell->column(), cell->row());
    if (texture < 0 || !cgd) continue;
    crTBind(texture, 0);
    // Sixteen quads are exactly one cell, and the batch has ended before the next cell binds its
    // own texture.
    QuadWriter writer(16);
    const float u0 = 1.0f / static_cast<float>(n) + static_cast<float>(cell->column()) * step;
    const float v0 = 1.0f / static_cast<float>(n) + static_cast<float>(cell->row()) * step;
    for (int r = 0; r < 4; ++r)
      for (int c = 0; c < 4; ++c) {
        TerrainDrawEntry e{nullptr, cell, static_cast<uint32_t>(c | r << 2)};
        int v[4];
        TileVertices(&e, v);
        const float a = u0 + static_cast<float>(c) * step / 4, b = v0 + static_cast<float>(r) * step / 4;
        const float uv[8] = {a, b, a + step / 4, b, a + step / 4, b + step / 4, a, b + step / 4};
        GridTile word = 0;
        cell->get_tile_word(&word, c, r);
        writer.quad(cgd, v, uv, (word & kTileDiagonal) != 0);
      }
  }
  crMatrixMode(CR_MATRIX_PROJECTION);
  crLoadMatrix(&saved);
  crSetRenderState(rs::FogEnable, 0);
}

void Grid::draw_debug_overlay() {
  const int mode = get_debug_overlay();
  if (mode == 0) return;
  crSetRenderMode(1);
  crSetRenderState(rs::ZWriteEnable, 0);
  crSetRenderState(rs::FogEnable, 0);
  Matrix4 saved;
  crSetDepthOffset(0.1f, &saved);
  crTBind(-1, 0);
  // Other modes besides 0 pass through the setup and the restore but draw nothing.
  if (mode == 1 || mode == 2 || mode == 4) {
    static const uint32_t kCodes[4] = {0x40FF0000u, 0x4000FF00u, 0x400000FFu, 0x40808080u};
    static const uint32_t kSlopes[5] = {0x4000FF00u, 0x400000FFu, 0x4000FFFFu, 0x40FF0000u, 0x40FF00FFu};
    static const uint32_t kNodes[6] = {0x00000000u, 0x4000FF00u, 0x400000FFu, 0x40FF0000u, 0x40FF00FFu, 0x40FFFFFFu};
    // Batches take about a quarter of the buffer, four vertices to a quad: 3000 vertices give 187
    // quads.
    const int quads = std::max(1, crGetVertexBufferSize() / 4 / 4);
    QuadWriter writer(quads);
    for (GridCell* cell = visible_cells_; cell; cell = cell->next_visible) {
      const GridCgd* cgd = cell->cluster->cgd;
      if (!cgd) continue;
      for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) {
          uint32_t colour;
          if (mode == 1) {
            colour = kCodes[cell->get_terrain_code(c, r)];
          } else if (mode == 2) {
            // Cell origins count grid points, two to a tile, hence the halving. The slope field
            // can hold 0..7 but there are five colours, so classes from 4 up share the last.
            colour = kSlopes[std::clamp(get_tile_slope(cell->origin_x / 2 + static_cast<unsigned>(c), cell->origin_y / 2 + static_cast<unsigned>(r)), 0, 4)];
          } else {
            int nodes = 0;
            for (const AtileNode* n = cell->atiles; n; n = n->next)
              if (static_cast<int>(n->value & 3) == c && static_cast<int>((n->value >> 2) & 3) == r) ++nodes;
            colour = kNodes[std::min(nodes, 5)];
          }
          TerrainDrawEntry e{nullptr, cell, static_cast<uint32_t>(c | r << 2)};
          int v[4];
          TileVertices(&e, v);
          const Vec3* p[4] = {&cgd->positions[v[0]], &cgd->positions[v[1]], &cgd->positions[v[2]], &cgd->positions[v[3]]};
          const uint32_t colours[4] = {colour, colour, colour, colour};
          const float uv[8] = {};
          writer.quad(p, colours, uv, true);
        }
    }
  }
  crMatrixMode(CR_MATRIX_PROJECTION);
  crLoadMatrix(&saved);
}

void Grid::draw_texture_test(GridCell* cell) {
  if (!cell) return;
  // The clock chooses the texture number: one step every 64 ms through 0..127, about 8.2 s a
  // round.
  crTBind(static_cast<int>(static_cast<uint32_t>(GetRealClock() * 1000.0f) / 64 & 127), 0);
  // Nine by nine points 8 units apart cover one cell and make 64 quads, or 384 indices.
  crBeginIndexedPrimitive(81, prim::TriangleList);
  // The primitive has been begun even when no memory came back, so it is still ended here.
  if (!crVertexPtr || !crIndexPtr) {
    crEndPrimitive(false);
    return;
  }
  uint32_t running = 0x12345678u;
  const float wx0 = static_cast<float>(static_cast<int>(cell->origin_x) * 8 - kGridWorldHalf);
  const float wz0 = static_cast<float>(static_cast<int>(cell->origin_y) * 8 - kGridWorldHalf);
  auto* out = reinterpret_cast<StdVertex*>(crVertexPtr);
  for (int r = 0; r < 9; ++r)
    for (int c = 0; c < 9; ++c) {
      const float x = wx0 + 8.0f * static_cast<float>(c), z = wz0 + 8.0f * static_cast<float>(r);
      StdVertex s = {x, ground_height_at(x, z), z, 0xFF000000u | running, 0xFF000000u, 0.125f * static_cast<float>(c),
                     0.125f * static_cast<float>(r)};
      std::memcpy(&out[r * 9 + c], &s, sizeof s);
      running += 827791187u;
    }
  crVertexPtr += 81 * sizeof(StdVertex);
  for (int r = 0; r < 8; ++r)
    for (int c = 0; c < 8; ++c) {
      // Points lie in rows of 9, so b + 10 is the opposite corner: b = 0 gives the triangles 0, 1,
      // 10 and 0, 10, 9. Each quad is split the same way, whatever kTileDiagonal says for the
      // tile.
      const uint16_t b = static_cast<uint16_t>(9 * r + c);
      const uint16_t idx[6] = {b, uint16_t(b + 1), uint16_t(b + 10), b, uint16_t(b + 10), uint16_t(b + 9)};
      std::memcpy(crIndexPtr, idx, sizeof idx);
      crIndexPtr += 6;
    }
  crEndPrimitive(false);
}
