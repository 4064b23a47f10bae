// Detail textures: the shared table of 64 reference-counted textures that tiles name, and the
// detail pass that multiplies them over the terrain near the camera.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include "render/CrFrame.h"
#include "render/CrTexture.h"
#include "render/CrTextureCache.h"
#include "render/CrTransform.h"
#include "render/MapEnvironment.h"
#include "services/CLogManager.h"
#include "services/StrDup.h"
#include "terrain/Grid.h"
#include "terrain/GridDraw.h"

using namespace d3d7;

namespace {
// Distance from the camera, in world units, at which detail has faded out completely.
constexpr float kDetailDistance = 140.0f;
}

int DetailTiling(const char* name) {
  // Names begin with a digit 0-9 for 1-10 repeats; anything else is kept inside that range.
  int r = name ? static_cast<unsigned char>(name[0]) - 47 : 1;
  return std::clamp(r, 1, 10);
}

void Grid::set_detail_distance(float d) {
  detail_distance_ = d;
  detail_distance2_ = d * d;
  detail_scale_ = d > 0 ? 255.0f / d : 0.0f;
}

// The slot table is emptied first because detail_texture_load picks a different texture per mode.
// Tiles therefore have to be given their detail again after a call.
void Grid::set_detail_mode(int mode) {
  free_detail_names();
  if (mode < 0 || mode > 3) return;
  // The bump variant needs the device's environment bump mapping; start-up selects it only then.
  if (mode == 2 && !crDetailTextureCaps) {
    LogGeneral("Grid::set_detail_mode: no bump environment mapping, detail mode 2 becomes 0\n");
    mode = 0;
  }
  // With distance 0, detail_fade_at returns 0 everywhere, so mode 0 collects no tiles.
  set_detail_distance(mode == 0 ? 0.0f : kDetailDistance);
  detail_mode_ = mode;
  if (mode == 2) tex_embm_env_ = GridTextureGet("data\\textures", "embm_env", 1);
}

void Grid::free_detail_names() {
  for (GridDetailSlot& s : detail_slots_) {
    delete[] s.name;
    s = GridDetailSlot();
  }
}

// Mode 2 loads the bump map whose name has "_embm" appended; modes 1 and 3 load the plain texture.
// Mode 0 gives -1, which set_tile_detail treats as a failed load.
int Grid::detail_texture_load(const char* name) const {
  switch (detail_mode_) {
    case 2: {
      std::string bump = std::string(name) + "_embm";
      return crTGetBumpmap("data\\tiles\\detail", bump.c_str(), 1, 0, 1.0f);
    }
    case 1:
    case 3:
      return GridTextureGet("data\\tiles\\detail", name, 1);
    default:
      return -1;
  }
}

// Releases the tile's old slot, then shares the slot that already holds name or fills a free one.
// A slot's count is the number of tiles naming it. The table keeps its own copy of the name.
void Grid::set_tile_detail(unsigned tx, unsigned ty, const char* name) {
  if (tx >= kGridTiles || ty >= kGridTiles) return;
  // Clusters are 32 by 32 tiles, with x as the major index: tile (40, 70) lies in cluster 1 * 256
  // + 2 = 258, at byte 8 * 32 + 6 = 262.
  GridCluster* c = clusters_[(tx >> 5) * 256 + (ty >> 5)];
  if (!c || !c->detail) return;
  uint8_t& b = c->detail[(tx % 32) * 32 + (ty % 32)];
  if (b < 64) {
    GridDetailSlot& s = detail_slots_[b];
    // The last tile to use a slot frees its name and empties it for reuse.
    if (s.count == 1) {
      delete[] s.name;
      s = GridDetailSlot();
    } else if (s.count > 1) {
      --s.count;
    }
  }
  // Cleared before the lookup, so every early return below leaves the tile without detail.
  b = 255;
  if (!name) return;
  int freeSlot = -1, slot = -1;
  // Emptied slots leave holes, so the search goes on past a free one: the name may still sit
  // further along. Case is ignored.
  for (int i = 0; i < 64; ++i) {
    if (detail_slots_[i].name && StrCmpNoCase(detail_slots_[i].name, name) == 0) {
      slot = i;
      break;
    }
    if (!detail_slots_[i].name && freeSlot < 0) freeSlot = i;
  }
  if (slot < 0) {
    // A full table leaves the tile without detail rather than indexing slot -1.
    if (freeSlot < 0) {
      LogGeneral("Grid::set_tile_detail: all 64 detail slots in use, \"%s\" not given to tile %u %u\n", name, tx, ty);
      return;
    }
    int tex = detail_texture_load(name);
    if (tex == -1) return;
    GridDetailSlot& s = detail_slots_[freeSlot];
    s.texture = tex;
    s.name = StrDup(name);
    // Starts at 0 because the shared increment at the end counts this tile, for new and found
    // slots alike.
    s.count = 0;
    slot = freeSlot;
  }
  b = static_cast<uint8_t>(slot);
  ++detail_slots_[slot].count;
}

const char* Grid::get_tile_detail(unsigned tx, unsigned ty) const {
  int i = get_tile_detail_index(tx, ty);
  // The range test turns 255, the value for no detail or no such tile, into null.
  return i >= 0 && i < 64 ? detail_slots_[i].name : nullptr;
}

int Grid::get_tile_detail_index(unsigned tx, unsigned ty) const {
  if (tx >= kGridTiles || ty >= kGridTiles) return 255;
  const GridCluster* c = clusters_[(tx >> 5) * 256 + (ty >> 5)];
  if (!c || !c->detail) return 255;
  return c->detail[(tx % 32) * 32 + (ty % 32)];
}

// ---- The detail pass ----

int Grid::detail_fade_at(const Vec3* p) const {
  Vec3 d;
  d.Subtract(p, &crCameraPos);
  const float r2 = d.Dot(&d);
  if (r2 > detail_distance2_ || detail_distance_ <= 0) return 0;
  return 255 - static_cast<int>(std::sqrt(r2) * detail_scale_);
}

// Refreshes the fade of the cell's 5 by 5 vertices and returns false, leaving the old values, when
// all four corners are out of range. collect_detail_tiles uses that to drop the cell.
bool Grid::update_detail_fade(GridCell* cell) {
  GridCgd* cgd = cell && cell->cluster ? cell->cluster->cgd : nullptr;
  if (!cgd) return false;
  // A cluster has 33 vertices to a row and a cell spans 4 tiles: row 1, column 2 starts at 132 + 8
  // = 140.
  const int base = cell->row() * 4 * 33 + cell->column() * 4;
  auto at = [&](int c, int r) { return base + r * 33 + c; };
  auto fade = [&](int c, int r) {
    cgd->detail_fade[at(c, r)] = static_cast<uint8_t>(detail_fade_at(&cgd->positions[at(c, r)]));
  };
  const int corners[4][2] = {{0, 0}, {4, 0}, {0, 4}, {4, 4}};
  int any = 0;
  for (const auto& k : corners) any |= detail_fade_at(&cgd->positions[at(k[0], k[1])]);
  if (!any) return false;
  // Only the nine vertices with even coordinates are computed exactly; the other 16 are averaged
  // from them, so this loop has to finish first.
  for (int r = 0; r <= 4; r += 2)
    for (int c = 0; c <= 4; c += 2) fade(c, r);
  uint8_t* f = cgd->detail_fade;
  for (int r = 0; r <= 4; ++r)
    for (int c = 0; c <= 4; ++c) {
      // An odd vertex on the cell's border averages two vertices of that same border, so the
      // neighbouring cell arrives at the same value and no seam shows.
      if (!(c & 1) && !(r & 1)) continue;
      int v;
      if ((c & 1) && (r & 1))
        v = (f[at(c - 1, r - 1)] + f[at(c + 1, r - 1)] + f[at(c - 1, r + 1)] + f[at(c + 1, r + 1)]) >> 2;
      else if (c & 1)
        v = (f[at(c - 1, r)] + f[at(c + 1, r)]) / 2;
      else
        v = (f[at(c, r - 1)] + f[at(c, r + 1)]) / 2;
      f[at(c, r)] = static_cast<uint8_t>(v);
    }
  return true;
}

// Sorts the tiles of visible cells into one linked list per slot, so that each texture is bound
// once. lists needs room for 64 heads. Entries come from draw_pool_ starting at *counter, and stay
// valid only until the pool is reused.
int Grid::collect_detail_tiles(TerrainDrawEntry** lists, int* counter) {
  for (int i = 0; i < 64; ++i) lists[i] = nullptr;
  int added = 0;
  for (GridCell* cell = visible_cells_; cell; cell = cell->next_visible) {
    if (!update_detail_fade(cell)) continue;
    const GridCluster* c = cell->cluster;
    if (!c || !c->detail) continue;
    for (int row = 0; row < 4; ++row)
      for (int col = 0; col < 4; ++col) {
        GridTile word;
        if (!cell->get_tile_word(&word, col, row)) continue;
        const unsigned tx = cell->origin_x / 2 + static_cast<unsigned>(col);
        const unsigned ty = cell->origin_y / 2 + static_cast<unsigned>(row);
        const uint8_t slot = c->detail[(tx % 32) * 32 + (ty % 32)];
        if (slot >= 64) continue;  // 255: no detail, never drawn
        if (*counter >= kTerrainDrawPool) return added;  // the pool is full: the rest goes without
        TerrainDrawEntry& e = draw_pool_[static_cast<size_t>((*counter)++)];
        e.cell = cell;
        // Bits 0-1 hold the column, 2-3 the row, bit 4 the diagonal, and the slot starts at bit
        // 12. Column 2, row 3, diagonal, slot 5 gives 2 + 12 + 16 + 20480 = 20510.
        e.flags = static_cast<uint32_t>(col) | static_cast<uint32_t>(row) << 2 | ((word & kTileDiagonal) ? 16u : 0u) |
                  static_cast<uint32_t>(slot) << 12;
        // Pushed at the head, so a slot's tiles are drawn in the reverse of the order they were
        // found.
        e.next = lists[slot];
        lists[slot] = &e;
        ++added;
      }
  }
  return added;
}

namespace {

// The four cached vertices of a detail entry's tile, in corner order 0-3.
int TileVertex(const GridCell* cell, uint32_t flags, int corner) {
  // Column and row steps of the corners, going round the tile. In cell column 1, row 0, tile
  // column 2, row 3, corner 2 is c = 7, r = 4, vertex 139.
  static const int kOffset[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
  const int c = cell->column() * 4 + static_cast<int>(flags & 3) + kOffset[corner][0];
  const int r = cell->row() * 4 + static_cast<int>((flags >> 2) & 3) + kOffset[corner][1];
  return r * 33 + c;
}

// b is the quad's first vertex in the batch. As the corners go round, b + 2 is opposite b, so the
// diagonal case splits from 0 to 2, the same cut that put_lattice_indices makes.
void PutQuadIndices(int b, bool diagonal) {
  using griddraw::PutIndex;
  if (diagonal) {
    PutIndex(b), PutIndex(b + 1), PutIndex(b + 2);
    PutIndex(b), PutIndex(b + 2), PutIndex(b + 3);
  } else {
    PutIndex(b), PutIndex(b + 1), PutIndex(b + 3);
    PutIndex(b + 1), PutIndex(b + 2), PutIndex(b + 3);
  }
}

// Each slot's tiles as indexed quads in batches that fit the buffers; emit writes the vertex of a
// tile corner from its position, colour and detail coordinates.
template <class Emit>
void DrawDetailQuads(TerrainDrawEntry** lists, const GridDetailSlot* slots, int stage, float tilingScale, Emit emit) {
  // Counted in quads of four vertices. At 0 the loop condition fails at once and nothing is drawn.
  const int perBatch = std::min(crGetVertexBufferSize() >> 4, griddraw::BatchRoom() / 4);
  for (int slot = 0; perBatch > 0 && slot < 64; ++slot) {
    const GridDetailSlot& s = slots[slot];
    if (!lists[slot] || !s.name) continue;
    crTBind(s.texture, stage);
    const float r = static_cast<float>(DetailTiling(s.name)) * tilingScale;
    const float uv[4][2] = {{0, 0}, {r, 0}, {r, r}, {0, r}};
    int quads = 0;
    for (const TerrainDrawEntry* e = lists[slot]; e; e = e->next) {
      const GridCgd* cgd = e->cell->cluster ? e->cell->cluster->cgd : nullptr;
      if (!cgd) continue;
      // A batch is opened only when a quad is ready for it, so a slot whose cells have no vertex
      // data opens none.
      if (quads == 0) {
        crBeginIndexedPrimitive(perBatch * 4, prim::TriangleList);
        if (!crVertexPtr || !crIndexPtr) return;
      }
      for (int k = 0; k < 4; ++k) {
        const int v = TileVertex(e->cell, e->flags, k);
        // The fade goes into alpha over mid grey. The stage setup blends from that grey to the
        // texture by alpha, so a faded vertex tends to 0x80.
        emit(cgd->positions[v], static_cast<uint32_t>(cgd->detail_fade[v]) << 24 | 0x808080u, uv[k][0], uv[k][1]);
      }
      PutQuadIndices(quads * 4, (e->flags & 16u) != 0);
      if (++quads == perBatch) {
        crEndPrimitive(false);
        quads = 0;
      }
    }
    // Flushes the partly filled batch before the next slot binds its own texture.
    if (quads > 0) crEndPrimitive(false);
  }
}

}  // namespace

void Grid::draw_detail_tiles(TerrainDrawEntry** lists) {
  crSetRenderState(rs::ZWriteEnable, 0);
  crSetRenderState(rs::FogEnable, 0);
  crSetRenderState(rs::AlphaTestEnable, 0);
  Matrix4 saved;
  // Pulls the pass towards the camera in depth, since it redraws the very triangles of the
  // terrain. The previous projection is kept for the end.
  crSetDepthOffset(0.02f, &saved);
  crSetRenderMode(1);
  griddraw::Address(address::Wrap);
  crSetRenderState(rs::AlphaBlendEnable, 1);
  // Source times destination is added twice, giving 2 * s * d. Grey 0x80 thus leaves the terrain
  // practically unchanged, while a texel of 0xC0 brightens it about 1.5 times.
  crSetBlend(blend::DestColor, blend::SrcColor);
  crSetColorOp(top::BlendDiffuseAlpha, ta::Texture, ta::Diffuse, 0);
  griddraw::Filters(texfilter::Linear, texfilter::Linear, mipfilter::Point);
  DrawDetailQuads(lists, detail_slots_, 0, 1.0f, [](const Vec3& p, uint32_t colour, float u, float v) {
    griddraw::PutVertex(p.x, p.y, p.z, colour, 0xFF000000u, u, v);
  });
  int previous = crMatrixMode(CR_MATRIX_PROJECTION);
  crLoadMatrix(&saved);
  crMatrixMode(previous);
}

// Stage 0 only passes the vertex colour on, stage 1 reads the bump map, and its offsets shift the
// lookup into the environment map at stage 2. Blending and fade match draw_detail_tiles.
void Grid::draw_detail_bump(TerrainDrawEntry** lists) {
  crSetColorOp(top::SelectArg2, ta::Texture, ta::Diffuse, 0);
  crSetAlphaOp(top::SelectArg2, ta::Texture, ta::Diffuse, 0);
  // Stage 1 reads the tiling coordinates, set 0; stage 2 reads set 1, which carries the sun
  // offset.
  crSetTextureStageState(1, tss::TexCoordIndex, 0);
  crSetColorOp(top::BumpEnvMap, ta::Texture, ta::Current, 1);
  crSetAlphaOp(top::SelectArg2, ta::Texture, ta::Diffuse, 1);
  // The matrix is 0.5 times identity: each bump component shifts its own environment coordinate by
  // half its value, without mixing the two.
  crSetTextureStageState(1, tss::BumpEnvMat00, 0x3F000000u);  // 0.5f
  crSetTextureStageState(1, tss::BumpEnvMat01, 0);
  crSetTextureStageState(1, tss::BumpEnvMat10, 0);
  crSetTextureStageState(1, tss::BumpEnvMat11, 0x3F000000u);
  crSetTextureStageState(1, tss::BumpEnvLScale, 0x3F800000u);  // 1.0f
  crSetTextureStageState(1, tss::BumpEnvLOffset, 0);
  crSetTextureStageState(2, tss::TexCoordIndex, 1);
  crTBind(tex_embm_env_, 2);
  crSetColorOp(top::BlendDiffuseAlpha, ta::Texture, ta::Diffuse, 2);
  crSetAlphaOp(top::SelectArg1, ta::Current, ta::Diffuse, 2);
  crSetTexAddress(address::Wrap, address::Wrap, 0);
  crSetTexAddress(address::Wrap, address::Wrap, 1);
  // The environment map is clamped because bump offsets can push its coordinates past the edge,
  // where wrapping would bring in the opposite side.
  crSetTexAddress(address::Clamp, address::Clamp, 2);
  for (uint32_t stage = 1; stage <= 2; ++stage) {
    crSetTextureStageState(stage, tss::MinFilter, texfilter::Linear);
    crSetTextureStageState(stage, tss::MagFilter, texfilter::Linear);
  }
  crSetTextureStageState(1, tss::MipFilter, mipfilter::Linear);
  crSetRenderState(rs::ZWriteEnable, 0);
  crSetRenderState(rs::FogEnable, 0);
  crSetRenderState(rs::AlphaTestEnable, 0);
  Matrix4 saved;
  crSetDepthOffset(0.02f, &saved);
  crSetRenderState(rs::AlphaBlendEnable, 1);
  crSetBlend(blend::DestColor, blend::SrcColor);
  // These vertices carry two coordinate sets, so they go into the terrain's own buffer; the
  // caller's buffer is selected again at the end.
  const int previousBuffer = crGetVertexBuffer();
  crSelectVertexBuffer(vertex_buffer_);
  const Vec3& sun = theMapEnvironment().sun_dir;
  // One lookup point for the whole pass, the map's centre moved against the sun: a sun straight
  // overhead, with x and z 0, gives 0.5, 0.5. Variation comes only from the bump map.
  const float su = 0.5f - sun.x, sv = 0.5f - sun.z;
  // Stage 1 holds the bump map, and the scale halves the repeats: a name starting with '3' means 4
  // and tiles twice here.
  DrawDetailQuads(lists, detail_slots_, 1, 0.5f, [su, sv](const Vec3& p, uint32_t colour, float u, float v) {
    TerrainVertex out = {p.x, p.y, p.z, colour, u, v, su, sv};
    std::memcpy(crVertexPtr, &out, sizeof out);
    // The pointer must move by exactly one vertex, as the next corner is written where it points.
    crVertexPtr += sizeof out;
  });
  int previous = crMatrixMode(CR_MATRIX_PROJECTION);
  crLoadMatrix(&saved);
  crMatrixMode(previous);
  crSelectVertexBuffer(previousBuffer);
}
