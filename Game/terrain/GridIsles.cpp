// The isles (connected land masses) with their small map textures, and the snow variants of the
// tile packs.
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "platform/d3d7/D3d7.h"
#include "render/CrTexture.h"
#include "render/CrTextureCache.h"
#include "services/CLogManager.h"
#include "services/FileLibrary.h"
#include "terrain/Grid.h"

namespace {

// Smallest power of two not below v: 96 gives 128, 64 stays 64 and anything up to 1 gives 1.
int NextPowerOfTwo(int v) {
  int n = 1;
  while (n < v) n <<= 1;
  return n;
}

}  // namespace

void Grid::init_isles() {
  // Old textures and entries go first, so isle numbers start at 0 again and match land_mass.
  free_isles();
  // 1. -1: land not yet numbered, -2: sea or no cluster.
  for (GridCluster* c : clusters_)
    if (c) c->land_mass = c->has_cells() ? -1 : -2;
  auto marked = [this](int x, int y) {
    const GridCluster* c = clusters_[x * 256 + y];
    return c && c->land_mass == -1;
  };
  // 2. Four-connected fill per isle; a stack in place of the recursion.
  int count = 0;
  std::vector<std::pair<int, int>> stack;
  for (int y = 0; y < 256; ++y)
    for (int x = 0; x < 256; ++x) {
      if (!marked(x, y)) continue;
      GridIsle isle;
      isle.min_x = isle.min_y = 255;
      int maxX = 0, maxY = 0;
      stack.assign(1, {x, y});
      while (!stack.empty()) {
        auto [cx, cy] = stack.back();
        stack.pop_back();
        // A cluster can be pushed by several neighbours before it is numbered; the later copies
        // drop out here.
        if (!marked(cx, cy)) continue;
        clusters_[cx * 256 + cy]->land_mass = count;
        isle.min_x = std::min(isle.min_x, cx);
        isle.min_y = std::min(isle.min_y, cy);
        maxX = std::max(maxX, cx);
        maxY = std::max(maxY, cy);
        if (cy < 255) stack.push_back({cx, cy + 1});
        if (cx > 0) stack.push_back({cx - 1, cy});
        if (cx < 255) stack.push_back({cx + 1, cy});
        if (cy > 0) stack.push_back({cx, cy - 1});
      }
      // 3.
      isle.width = maxX - isle.min_x + 1;
      isle.height = maxY - isle.min_y + 1;
      isles_.push_back(isle);
      ++count;
    }
  // 4.
  for (int i = 0; i < count; ++i) {
    GridIsle& isle = isles_[static_cast<size_t>(i)];
    // A cluster is 32 tiles wide with one texel per tile, so 8 clusters fill 256 texels. A larger
    // isle keeps its number and entry but has no texture.
    if (isle.width > 8 || isle.height > 8) {
      LogGeneral("Grid::init_isles: isle %d is too big to fit into 256x256 texture\n", i);
      isle.texture = -1;
      continue;
    }
    LogGeneral("isle %d: at [%d, %d] size is [%d, %d]\n", i, isle.min_x, isle.min_y, isle.width, isle.height);
    // An isle of 3 by 2 clusters needs 96 texels and gets a 128 by 128 texture.
    int n = NextPowerOfTwo(32 * std::max(isle.width, isle.height));
    isle.texture = crTCreate(n, n, 32, 1, CR_TKIND_RGBA, 0, 1, -1);
    render_isle_texture(i);
  }
}

// The pointer leads into isles_ and dies with the next init_isles or free_isles.
const GridIsle* Grid::get_isle(int index) const {
  return index >= 0 && index < static_cast<int>(isles_.size()) ? &isles_[static_cast<size_t>(index)] : nullptr;
}

void Grid::free_isles() {
  for (const GridIsle& isle : isles_)
    if (isle.texture >= 0) crTFree(isle.texture);
  isles_.clear();
}

void Grid::render_isle_texture(int index) {
  const GridIsle* isle = get_isle(index);
  if (!isle) return;
  TextureEntry* e = crTGetEntry(isle->texture);
  if (!e || !e->surface) return;
  d3d7::SurfaceDesc desc;
  if (d3d7::Failed(e->surface->Lock(nullptr, &desc, d3d7::lock::WriteOnly | d3d7::lock::Wait)) || !desc.surface) {
    LogGeneral("Grid::render_isle_texture: cannot lock the texture of isle %d\n", index);
    return;
  }
  // lockedPixels and pitch describe the surface just while it is locked; every path from here on
  // reaches the unlock at the end.
  e->lockedPixels = static_cast<uint8_t*>(desc.surface);
  e->pitch = static_cast<int>(desc.pitch);
  const int slot = isle->texture, w = 32 * isle->width, h = 32 * isle->height;
  auto H = [this](unsigned gx, unsigned gy) { return get_height(gx, gy); };
  for (int i = 0; i < h; ++i) {
    for (int j = 0; j < w; ++j) {
      const unsigned tx = static_cast<unsigned>(32 * isle->min_x + j), ty = static_cast<unsigned>(32 * isle->min_y + i);
      // Rows are flipped: the isle's lowest tile row lands in texel row h - 1.
      const int texelY = h - 1 - i;
      const GridTile* tile = get_tile(tx, ty);
      if (!tile) {
        crTPutPixel(slot, j, texelY, 0, 0, 0, 0);
        continue;
      }
      const int hs = H(2 * tx, 2 * ty);
      if (hs <= kSeaLevel) {
        // The height goes into alpha: 20 gives 127 and 0 gives 0.
        crTPutPixel(slot, j, texelY, 0, 255, 255, static_cast<int>(static_cast<float>(hs) / 40.0f * 255.0f));
        continue;
      }
      const GridCell* cell = get_cell(2 * tx, 2 * ty);
      if (!cell) {
        crTPutPixel(slot, j, texelY, 255, 0, 0, 255);
        continue;
      }
      const GridCluster* c = cell->cluster;
      const int texture = TileTextureIndex(*tile);
      const PackTile* pack = texture < c->tile_name_count ? c->tile_names[texture].pack : nullptr;
      if (!pack) {
        // A missing cell is opaque red and a missing pack tile is red with alpha 128, so the map
        // tells them apart.
        crTPutPixel(slot, j, texelY, 255, 0, 0, 128);
        continue;
      }
      int r, g, b, a = static_cast<int>(pack->extra >> 24);
      if (snow_textures_) {
        r = g = b = 224;
        a = 255;
      } else {
        r = static_cast<int>((pack->extra >> 16) & 255);
        g = static_cast<int>((pack->extra >> 8) & 255);
        b = static_cast<int>(pack->extra & 255);
      }
      const uint32_t col = tx % 4, row = ty % 4;
      // The nodes of a cell serve its 4 by 4 tiles. A value of 393 (3 x 128 + 2 x 4 + 1) means
      // column 1, row 2 and atile name 3.
      for (const AtileNode* n = cell->atiles; n; n = n->next) {
        if ((n->value & 3) != col || ((n->value >> 2) & 3) != row) continue;
        const int at = static_cast<int>((n->value >> 7) & 0xFFF);
        const PackTile* ap = at < c->atile_name_count ? c->atile_names[at].pack : nullptr;
        if (!ap) continue;
        const float wgt = static_cast<float>(ap->extra >> 24) / 255.0f;
        // Each node covers the colour so far by its own alpha, so the list order matters.
        r = static_cast<int>(wgt * static_cast<float>((ap->extra >> 16) & 255) + (1 - wgt) * static_cast<float>(r));
        g = static_cast<int>(wgt * static_cast<float>((ap->extra >> 8) & 255) + (1 - wgt) * static_cast<float>(g));
        b = static_cast<int>(wgt * static_cast<float>(ap->extra & 255) + (1 - wgt) * static_cast<float>(b));
      }
      if (snow_textures_) {
        r = (r + 255) / 2;
        g = (g + 255) / 2;
        b = (b + 255) / 2;
      } else {
        uint8_t t[3];
        get_tile_color(tx, ty, t);
        // The tile colour counts half: r = 200 with t[0] = 128 gives (200 + 100) / 2 = 150.
        r = (r + r * t[0] / 256) / 2;
        g = (g + g * t[1] / 256) / 2;
        b = (b + b * t[2] / 256) / 2;
      }
      const int s = (H(2 * tx - 2, 2 * ty) - H(2 * tx + 2, 2 * ty)) / 2;
      // Light depends on the slope along x: flat ground gives about 1.21, s = 16 gives 1.5 and s =
      // -16 gives 0.5. Steeper negative slopes can fall below 0, so shade clamps.
      const float light = 0.7071f * static_cast<float>(16 + s) / std::sqrt(static_cast<float>(s * s + 256)) + 0.5f;
      auto shade = [light](int v) { return std::clamp(static_cast<int>(static_cast<float>(v) * light), 0, 255); };
      crTPutPixel(slot, j, texelY, shade(r), shade(g), shade(b), a);
    }
    // Texels right of the isle are cleared, as the power-of-two texture may be wider than the
    // isle.
    for (int x = w; x < e->width; ++x) crTPutPixel(slot, x, h - 1 - i, 0, 0, 0, 0);
  }
  // The rows below the isle would otherwise keep whatever the new surface held.
  for (int y = h; y < e->height; ++y)
    for (int x = 0; x < e->width; ++x) crTPutPixel(slot, x, y, 0, 0, 0, 0);
  e->surface->Unlock(nullptr);
  e->lockedPixels = nullptr;
  crTUpload(slot, nullptr);
}

void Grid::set_snow_textures(bool on) {
  if (snow_textures_ == on) return;
  // Set before the redraw, as render_isle_texture reads it.
  snow_textures_ = on;
  for (int i = 0; i < get_isle_count(); ++i) render_isle_texture(i);
  for (int p = 0; p < pack_count_; ++p) {
    const TextureEntry* e = crTGetEntry(pack_textures_[p]);
    if (!e) continue;
    // Copied, since crTReload works on the very entry these come from.
    const std::string dir = e->directory, name = e->name;
    const bool snowy = name.size() >= 2 && (name.compare(name.size() - 2, 2, "_s") == 0 || name.compare(name.size() - 2, 2, "_S") == 0);
    if (on && !snowy) {
      std::string path = dir + "\\" + name + "_s.tga";
      // A pack without a snow file keeps its texture, and switching off later skips it for lack of
      // the suffix.
      if (theFileLibrary().FileExists(path.c_str()))
        pack_textures_[p] = crTReload(pack_textures_[p], dir.c_str(), (name + "_s").c_str());
    } else if (!on && snowy) {
      pack_textures_[p] = crTReload(pack_textures_[p], dir.c_str(), name.substr(0, name.size() - 2).c_str());
    }
  }
  // Cell colours are rebuilt last, once the flag and the pack textures are in their new state; 64
  // cells make a cluster.
  for (GridCgd* r = cgd_used_; r; r = r->next)
    if (r->owner && r->owner->cells)
      for (int i = 0; i < 64; ++i) r->owner->cells[i].build_colors();
}
