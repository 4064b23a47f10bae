/*
 * Paints a tile map into a pixel buffer in memory and writes it as a PNG. OfIsle picks the tile
 * rectangle from the loaded clusters; the terrain is drawn first and the entities and marks over
 * it, since later drawing overwrites earlier pixels. Tile coordinates are those of the whole map,
 * and left_ and top_ are subtracted only when a pixel is addressed.
 */
#include "support/TopView.h"

#include <algorithm>
#include <cstdlib>

#include "buildings/TubesNet.h"
#include "core/PlayerTable.h"
#include "objects/Entity.h"
#include "scenario/UnitTemplate.h"
#include "support/PngWriter.h"
#include "terrain/Grid.h"
#include "terrain/GridCell.h"
#include "terrain/GridCluster.h"

namespace testsupport {

// Negative sizes become an empty picture and a scale below 1 becomes 1; the member order matters,
// because px_ is sized from the clamped values.
TopView::TopView(int left, int top, int width, int height, int scale)
    : left_(left), top_(top), width_(std::max(width, 0)), height_(std::max(height, 0)), scale_(std::max(scale, 1)),
      px_(size_t(width_) * size_t(scale_) * size_t(height_) * size_t(scale_), 0xff101828) {}

TopView TopView::OfIsle(int isle, int scale) {
  // The bounds start inside out, so the first matching cluster sets all four, and x1 still at -1
  // means that none matched.
  int x0 = 256, y0 = 256, x1 = -1, y1 = -1;
  for (int cx = 0; theGrid && cx < kGridClusters; ++cx)
    for (int cy = 0; cy < kGridClusters; ++cy) {
      const GridCluster* c = theGrid->get_cluster_at(cx, cy);
      if (!c || !c->has_cells() || (isle >= 0 && c->isle_id != isle)) continue;
      x0 = std::min(x0, cx), y0 = std::min(y0, cy), x1 = std::max(x1, cx), y1 = std::max(y1, cy);
    }
  if (x1 < 0) return TopView(0, 0, 0, 0, scale);
  // A cluster is 32 tiles wide: clusters 2 to 3 give left 64 and width 64.
  return TopView(x0 * 32, y0 * 32, (x1 - x0 + 1) * 32, (y1 - y0 + 1) * 32, scale);
}

uint32_t TopView::OwnerColour(int player) {
  static const uint32_t kColours[13] = {0xffe04040, 0xff4080ff, 0xff40c040, 0xffe0c040, 0xffc040e0, 0xff40e0e0,
                                        0xffe08040, 0xffffffff, 0xff808080, 0xff804020, 0xff202020, 0xffa0a0a0,
                                        0xff606060};
  return player >= 0 && player < 13 ? kColours[player] : 0xffff00ff;
}

void TopView::DrawTerrain() {
  static const uint32_t kCodes[4] = {0xff3878b8, 0xff183868, 0xff58904c, 0xff8c7c68};
  for (int y = top_; y < top_ + height_; ++y)
    for (int x = left_; x < left_ + width_; ++x) {
      // Tile (5, 6) asks for the cell at (10, 12) and for the code at (1, 2) within it. A tile
      // without a cell gets the colour of code 1.
      GridCell* cell = theGrid ? theGrid->get_cell(unsigned(2 * x), unsigned(2 * y)) : nullptr;
      FillTile(x, y, cell ? kCodes[cell->get_terrain_code(x % 4, y % 4)] : kCodes[1]);
    }
}

void TopView::DrawEntities() {
  PlayerTable& players = thePlayerTable();
  for (int p = 0; p < players.count; ++p)
    for (Entity* e = players.records[p].first_entity; e; e = e->next) {
      if (!e->tmpl) continue;
      if (e->tmpl->kind == TEMPLATE_BUILDING) {
        int l, r, t, b;
        // The rectangle's bounds lie just outside the drawn footprint: l = 10 and r = 14 fill
        // tiles 11 to 13.
        BuildingAreaRect(e, &l, &r, &t, &b);
        for (int y = t + 1; y < b; ++y)
          for (int x = l + 1; x < r; ++x) FillTile(x, y, OwnerColour(p));
        Frame(l + 1, t + 1, r - 1, b - 1, 0xff000000);
      } else if (e->tmpl->kind == TEMPLATE_UNIT) {
        int x, y;
        EntityTile(e, &x, &y);
        // At scale 8 the inset is 2, which leaves a dot of 4 x 4 pixels.
        MarkTile(x, y, OwnerColour(p), scale_ / 4);
      }
    }
}

void TopView::FillTile(int x, int y, uint32_t argb) { MarkTile(x, y, argb, 0); }

void TopView::MarkTile(int x, int y, uint32_t argb, int inset) {
  // Tiles outside are skipped, so callers may draw past the edges. An inset of half the scale or
  // more paints nothing.
  if (!Inside(x, y)) return;
  const size_t w = size_t(width_) * size_t(scale_);
  for (int py = inset; py < scale_ - inset; ++py)
    for (int pxl = inset; pxl < scale_ - inset; ++pxl)
      px_[(size_t(y - top_) * size_t(scale_) + size_t(py)) * w + size_t(x - left_) * size_t(scale_) + size_t(pxl)] = argb;
}

void TopView::Frame(int x0, int y0, int x1, int y1, uint32_t argb) {
  const size_t w = size_t(width_) * size_t(scale_);
  // Clips each pixel by itself, so a frame partly outside still shows the sides that lie within.
  auto put = [&](int px, int py) {
    if (px < 0 || py < 0 || px >= width_ * scale_ || py >= height_ * scale_) return;
    px_[size_t(py) * w + size_t(px)] = argb;
  };
  // The end tiles are inclusive: with left_ 0 and scale 4, tiles 2 to 3 span pixels 8 to 15.
  const int a = (x0 - left_) * scale_, b = (x1 - left_ + 1) * scale_ - 1;
  const int c = (y0 - top_) * scale_, d = (y1 - top_ + 1) * scale_ - 1;
  for (int px = a; px <= b; ++px) put(px, c), put(px, d);
  for (int py = c; py <= d; ++py) put(a, py), put(b, py);
}

void TopView::Segment(int x0, int y0, int x1, int y1, uint32_t argb, int inset) {
  const int dx = x1 - x0, dy = y1 - y0, adx = std::abs(dx), ady = std::abs(dy);
  const int sx = (dx > 0) - (dx < 0), sy = (dy > 0) - (dy < 0);
  // Both axes advance until the shorter one is used up: (0, 0) to (5, 2) goes through (1, 1) and
  // (2, 2), then straight along y = 2.
  for (int i = 0; i <= std::max(adx, ady); ++i) MarkTile(x0 + sx * std::min(i, adx), y0 + sy * std::min(i, ady), argb, inset);
}

uint32_t TopView::At(int x, int y) const {
  if (!Inside(x, y)) return 0;
  const size_t w = size_t(width_) * size_t(scale_);
  return px_[(size_t(y - top_) * size_t(scale_) + size_t(scale_ / 2)) * w + size_t(x - left_) * size_t(scale_) + size_t(scale_ / 2)];
}

bool TopView::Write(const std::string& path) const {
  if (width_ == 0 || height_ == 0) return false;
  return WritePng(path, uint32_t(width_ * scale_), uint32_t(height_ * scale_), px_.data());
}

}  // namespace testsupport
