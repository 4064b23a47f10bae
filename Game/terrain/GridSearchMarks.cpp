// The path search keeps its visited sets in the grid itself: a bit of each cell's pass mask for
// the coarse searches and a 256-byte tile map per land cluster for the land search.
#include "terrain/Grid.h"

namespace {

// Byte and bit of tile (x, y) in its cluster's tile map: 8 cells x 8 cells x 4 rows of 4 tiles.
inline int TileMarkByte(unsigned x, unsigned y) {
  return static_cast<int>(((x >> 3) & 7) * 32 + ((y >> 3) & 7) * 4 + ((y >> 1) & 3));
}
inline uint8_t TileMarkBit(unsigned x) { return static_cast<uint8_t>(1u << ((x >> 1) & 3)); }

}  // namespace

GridCellPassMask* Grid::get_pass_mask(unsigned x, unsigned y) const {
  GridCluster* c = get_cluster(x, y);
  return c ? &c->pass_masks[((x >> 3) & 7) * 8 + ((y >> 3) & 7)] : nullptr;
}

void Grid::clear_cell_search_mark(unsigned x, unsigned y) {
  if (GridCellPassMask* m = get_pass_mask(x, y)) m->flags &= static_cast<uint16_t>(~GridCellPassMask::kSearchMark);
}

void Grid::set_tile_search_mark(unsigned x, unsigned y) {
  GridCluster* c = get_cluster(x, y);
  if (c && c->path_marks) c->path_marks[TileMarkByte(x, y)] |= TileMarkBit(x);
}

bool Grid::test_tile_search_mark(unsigned x, unsigned y) const {
  GridCluster* c = get_cluster(x, y);
  return c && c->path_marks && (c->path_marks[TileMarkByte(x, y)] & TileMarkBit(x)) != 0;
}

void Grid::clear_tile_search_marks(unsigned x, unsigned y) {
  GridCluster* c = get_cluster(x, y);
  if (c && c->path_marks) c->path_marks[TileMarkByte(x, y)] = 0;
}
