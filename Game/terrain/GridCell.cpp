/*
 * Keeps the values derived for one terrain cell of 4 x 4 tiles, two height samples per tile side.
 * A height refresh rescans the samples, then the slope classes, terrain kinds and cached mesh
 * positions that depend on them. Terrain codes are computed lazily behind a valid flag that the
 * refresh clears. The cell also owns a linked list of atile nodes and holds pointers to static
 * objects, whose tops feed the cell's overall top.
 */
#include "terrain/GridCell.h"

#include <algorithm>

#include "objects/Entity.h"
#include "scenario/UnitTemplate.h"
#include "terrain/Grid.h"

GridCell::~GridCell() {
  while (atiles) {
    AtileNode* n = atiles->next;
    delete atiles;
    atiles = n;
  }
}

void GridCell::update_top() {
  // Must run after any change to one of the three inputs, as top is stored rather than computed on
  // reading.
  top = std::max({highest, water_level, object_top});
}

void GridCell::update_heights() {
  flags &= ~kCellHeightsDirty;
  const Grid* g = theGrid;
  if (!g) return;
  int lo = 255, hi = 0;
  // Scans 10 x 10 samples, one beyond the cell on each side. For a cell at origin 0 the start
  // wraps to the largest unsigned value, so the loops test with != and still make ten steps; a <
  // test would make none.
  for (uint32_t j = origin_y - 1; j != origin_y + 9; ++j)
    for (uint32_t i = origin_x - 1; i != origin_x + 9; ++i) {
      int h = g->get_height(i, j);
      lo = std::min(lo, h);
      hi = std::max(hi, h);
    }
  lowest = static_cast<uint8_t>(lo);
  highest = static_cast<uint8_t>(hi);
  update_top();
  if (hi == 0)
    flags |= kCellNoTerrain;
  else
    flags &= ~kCellNoTerrain;

  // Slope classes of all 16 tiles first: the terrain codes that the kinds compute on the way read
  // the slopes, and must see this refresh's values rather than the previous ones. Codes computed
  // before (a cluster loaded before its neighbours saw their heights as 0) are computed again.
  flags &= ~kCellCodesValid;
  // Keeps the class byte addresses found in the first pass for the second.
  uint8_t* classes[16];
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) {
      uint32_t f = origin_x + 2u * static_cast<uint32_t>(c), h = origin_y + 2u * static_cast<uint32_t>(r);
      // Height of a tile corner: the truncated mean of the four samples around it, so 10, 10, 11
      // and 12 give 10.
      auto corner = [g](uint32_t x0, uint32_t y0) {
        return (g->get_height(x0, y0) + g->get_height(x0 + 1, y0) + g->get_height(x0 + 1, y0 + 1) +
                g->get_height(x0, y0 + 1)) / 4;
      };
      int a = corner(f - 1, h - 1), b = corner(f + 1, h - 1), d = corner(f - 1, h + 1), e = corner(f + 1, h + 1);
      int range = std::max({a, b, d, e}) - std::min({a, b, d, e});
      // In the class byte the slope takes bits 1-3 and the kind bits 4-7; each pass masks out just
      // its own bits, and bit 0 survives both.
      uint8_t* cls = cluster->tile_class(static_cast<int>((f / 2) % 32), static_cast<int>((h / 2) % 32));
      *cls = static_cast<uint8_t>((*cls & ~0x0Eu) | static_cast<unsigned>(SlopeClass(range)) << 1);
      classes[r * 4 + c] = cls;
    }
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) {
      uint32_t f = origin_x + 2u * static_cast<uint32_t>(c), h = origin_y + 2u * static_cast<uint32_t>(r);
      int kind = g->compute_terrain_kind(f, h);
      uint8_t* cls = classes[r * 4 + c];
      *cls = static_cast<uint8_t>((*cls & 0x0Fu) | static_cast<unsigned>(kind & 15) << 4);
    }
  build_positions();
}

void GridCell::build_positions() {
  GridCgd* cgd = cluster ? cluster->cgd : nullptr;
  const Grid* g = theGrid;
  if (!cgd || !g) return;
  int cx = column(), cy = row();
  int wx0 = static_cast<int>(origin_x) * 8 - kGridWorldHalf, wz0 = static_cast<int>(origin_y) * 8 - kGridWorldHalf;
  for (int r = 0; r <= 4; ++r)
    for (int c = 0; c <= 4; ++c) {
      int x = wx0 + 16 * c, z = wz0 + 16 * r;
      // The 4-unit shift puts each lattice point midway between samples 8 units apart. With
      // origin_x 8 and c 1, ox is 76, so i is 9 and fx 0.5: the plain mean of samples 9 and 10.
      uint32_t ox = static_cast<uint32_t>(x - 4 + kGridWorldHalf), oz = static_cast<uint32_t>(z - 4 + kGridWorldHalf);
      uint32_t i = ox >> 3, j = oz >> 3;
      float fx = static_cast<float>(ox & 7) / 8.0f, fz = static_cast<float>(oz & 7) / 8.0f;
      float h = (1 - fz) * ((1 - fx) * g->get_height(i, j) + fx * g->get_height(i + 1, j)) +
                fz * ((1 - fx) * g->get_height(i, j + 1) + fx * g->get_height(i + 1, j + 1));
      // The lattice has 33 points per row, and a cell writes 5 x 5 of them, so neighbouring cells
      // both write their shared edge.
      cgd->positions[(cy * 4 + r) * 33 + cx * 4 + c].Set(static_cast<float>(x), h, static_cast<float>(z));
    }
}

void GridCell::compute_terrain_codes() {
  const Grid* g = theGrid;
  uint32_t codes = 0;
  int w = water_level;
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) {
      uint32_t x = origin_x + 2u * static_cast<uint32_t>(c), y = origin_y + 2u * static_cast<uint32_t>(r);
      int m = 0;
      if (g)
        m = std::min({g->get_height(x, y), g->get_height(x + 1, y), g->get_height(x + 1, y + 1), g->get_height(x, y + 1)});
      uint32_t code;
      // With water at 40, a lowest sample of 19 gives code 1, 20 to 47 give 0, and from 48 the
      // slope class decides: 2 below class 3, otherwise 3.
      if (m < w + 8)
        code = (w - m > 20) ? 1 : 0;
      else
        code = (g && g->get_tile_slope(x / 2, y / 2) < 3) ? 2 : 3;
      codes |= code << (r * 8 + c * 2);
    }
  terrain_codes = codes;
  flags |= kCellCodesValid;
  if (cluster) cluster->clear_derived();
}

uint32_t GridCell::get_terrain_codes() {
  if (!(flags & kCellCodesValid)) compute_terrain_codes();
  return terrain_codes;
}

int GridCell::get_terrain_code(int column, int row) {
  // Two bits per tile, eight per row: column 2, row 1 sits at bit 12. The masks wrap larger
  // coordinates into the cell.
  return static_cast<int>((get_terrain_codes() >> ((row & 3) * 8 + (column & 3) * 2)) & 3);
}

bool GridCell::get_tile_word(GridTile* word, int col, int r) const {
  // On failure the caller's word stays untouched.
  if (!cluster || !cluster->tiles) return false;
  *word = *cluster->tile(static_cast<int>((origin_x / 2) % 32) + col, static_cast<int>((origin_y / 2) % 32) + r);
  return true;
}

// ---- Atile placements ----

void GridCell::add_atile_node(AtileNode* node) {
  if (!node) return;
  // Appends a single node, cutting any chain behind it, and takes ownership, since the destructor
  // deletes it.
  node->next = nullptr;
  AtileNode** p = &atiles;
  while (*p) p = &(*p)->next;
  *p = node;
}

AtileNode* GridCell::find_atile(int col, int r) const {
  for (AtileNode* n = atiles; n; n = n->next)
    if (static_cast<int>(n->value & 3) == col && static_cast<int>((n->value >> 2) & 3) == r) return n;
  return nullptr;
}

int GridCell::remove_atile(int col, int r) {
  // Walks the links rather than the nodes, so unlinking the head needs no special case. Only the
  // first match goes; its number from bits 7-18 is read before the node is deleted.
  for (AtileNode** p = &atiles; *p; p = &(*p)->next) {
    AtileNode* n = *p;
    if (static_cast<int>(n->value & 3) == col && static_cast<int>((n->value >> 2) & 3) == r) {
      int index = static_cast<int>((n->value >> 7) & 0xFFF);
      *p = n->next;
      delete n;
      return index;
    }
  }
  return -1;
}

// ---- Static objects ----

void GridCell::compute_object_top() {
  int t = 0;
  for (const Entity* e : objects) {
    int h = (e->tmpl ? e->tmpl->footprint.height : 0) + GridCoord(e->props.anim_position.y);
    // Capped because object_top is one byte: 300 would otherwise be stored as 44.
    t = std::max(t, std::min(h, 255));
  }
  object_top = static_cast<uint8_t>(t);
  update_top();
}

void GridCell::add_static_object(Entity* e) {
  // A duplicate is not added again, but the top is still recomputed.
  if (std::find(objects.begin(), objects.end(), e) == objects.end()) {
    if (objects.size() == objects.capacity()) objects.reserve(objects.capacity() + 16);
    objects.push_back(e);
  }
  compute_object_top();
}

int GridCell::remove_static_object(Entity* e) {
  auto it = std::find(objects.begin(), objects.end(), e);
  if (it == objects.end()) return 0;
  *it = objects.back();
  objects.pop_back();
  compute_object_top();
  return 1;
}
