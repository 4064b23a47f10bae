/*
 * Judges where a footprint may stand, tile by tile, and collects the reasons against it.
 * JudgePlacement snaps the cursor to the grid, turns the size into whole tiles, has
 * BuildPlacementMap fill the tile map and reason flags, and then asks FootprintOnOthersIsle about
 * ownership. Positions passed to those two are grid units, while the tile helpers take tile
 * coordinates, and a tile is two grid units wide. The grid is only queried here, and the results
 * go to the caller's buffers.
 */
#include "core/PlacementMap.h"

#include <algorithm>
#include <vector>

#include "screens/PlacementState.h"
#include "terrain/Grid.h"
#include "scenario/UnitTemplate.h"

namespace {

// A cluster is 64 grid units, 32 tiles or 8 cells wide, and a cell is 4 tiles wide; 256 clusters
// make 8192 tiles.
constexpr int kTilesPerSide = 8192;

bool InWorld(int x, int y) { return x >= 0 && y >= 0 && x < kTilesPerSide && y < kTilesPerSide; }

// Null means no grid or a tile outside the world; each caller picks its own answer for that.
GridCell* TileCell(int x, int y) {
  if (!theGrid || !InWorld(x, y)) return nullptr;
  return theGrid->get_cell(static_cast<unsigned>(2 * x), static_cast<unsigned>(2 * y));
}

GridCluster* TileCluster(int x, int y) {
  if (!theGrid || !InWorld(x, y)) return nullptr;
  return theGrid->get_cluster(static_cast<unsigned>(2 * x), static_cast<unsigned>(2 * y));
}

// The four height samples of the tile's corner: heights are x major, so row is the grid x.
void CornerHeights(const GridCell* cell, int x, int y, int* lowest, int* highest) {
  const uint8_t* h = cell->cluster ? cell->cluster->heights : nullptr;
  if (!h) {
    *lowest = *highest = 0;
    return;
  }
  int r = (2 * x) % 64, c = (2 * y) % 64;  // both even, so r + 1 and c + 1 stay in the cluster
  // Tile (33, 0) gives r = 2 and c = 0, so it reads samples 128, 192, 129 and 193.
  int v[4] = {h[r * 64 + c], h[(r + 1) * 64 + c], h[r * 64 + c + 1], h[(r + 1) * 64 + c + 1]};
  *lowest = *std::min_element(v, v + 4);
  *highest = *std::max_element(v, v + 4);
}

// Neighbours at distance 1 and 2, directions tried in the order +x, -x, +y, -y.
template <typename Test>
bool NeighbourTest(int x, int y, int directions, bool needBoth, Test test) {
  static const struct {
    int bit, dx, dy;
  } kDirs[] = {{DIR_PLUS_X, 1, 0}, {DIR_MINUS_X, -1, 0}, {DIR_PLUS_Y, 0, 1}, {DIR_MINUS_Y, 0, -1}};
  for (const auto& d : kDirs) {
    if (!(directions & d.bit)) continue;
    bool a = test(x + d.dx, y + d.dy), b = test(x + 2 * d.dx, y + 2 * d.dy);
    // With needBoth the two tiles must lie in the same direction; one hit at +x and another at -y
    // do not add up.
    if (needBoth ? (a && b) : (a || b)) return true;
  }
  return false;
}

bool IsWaterCode(int code) { return code == 0 || code == 1; }

// The edge of the footprint that must face the water, and the direction it looks in.
struct Edge {
  bool column;  // a column edge (else a row edge)
  bool last;
  int direction;
};

bool EdgeOf(int type, int side, Edge* e) {
  // The same side means a different edge for each kind: side 0 faces +x on a shore but +y in
  // water. Adding 100 keeps the two sets of cases apart. An odd side has no edge, and the tiles
  // are then judged as if none faced the water.
  switch (type == PLACE_SHORE ? side : side + 100) {
    case 0: *e = {true, true, DIR_PLUS_X}; return true;
    case 2: *e = {false, true, DIR_PLUS_Y}; return true;
    case 4: *e = {true, false, DIR_MINUS_X}; return true;
    case 6: *e = {false, false, DIR_MINUS_Y}; return true;
    case 100: *e = {false, true, DIR_PLUS_Y}; return true;
    case 102: *e = {true, false, DIR_MINUS_X}; return true;
    case 104: *e = {false, false, DIR_MINUS_Y}; return true;
    case 106: *e = {true, true, DIR_PLUS_X}; return true;
    default: return false;
  }
}

// The directions an edge tile looks in, 0 for a tile off the edge.
int EdgeDirections(const Edge& e, int column, int row, int width, int height) {
  if (e.column) {
    if (column != (e.last ? width - 1 : 0)) return 0;
    int d = e.direction;
    // End tiles of the edge also look outwards along it. With a last-column edge on a 3 x 4
    // footprint, tile (2, 0) looks to +x and -y, and tile (2, 3) to +x and +y.
    if (row == 0) d |= DIR_MINUS_Y;
    if (row == height - 1) d |= DIR_PLUS_Y;
    return d;
  }
  if (row != (e.last ? height - 1 : 0)) return 0;
  int d = e.direction;
  if (column == 0) d |= DIR_MINUS_X;
  if (column == width - 1) d |= DIR_PLUS_X;
  return d;
}

}  // namespace

int TileTerrainCode(int x, int y) {
  GridCell* cell = TileCell(x, y);
  // A tile without a cell counts as code 1, which IsWaterCode accepts, so the surroundings of the
  // world act as water.
  return cell ? cell->get_terrain_code(x % 4, y % 4) : 1;
}

bool IsNearWaterLevel(int x, int y) {
  const GridCell* cell = TileCell(x, y);
  if (!cell) return true;
  if (cell->water_level == 0) return false;
  int lo, hi;
  CornerHeights(cell, x, y, &lo, &hi);
  // The lowest sample decides: at water level 20 a tile with lowest height 29 passes and one with
  // 30 does not.
  return lo <= cell->water_level + 9;
}

bool IsNotDeepUnderWater(int x, int y) {
  const GridCell* cell = TileCell(x, y);
  if (!cell) return true;
  if (cell->water_level == 0) return false;
  int lo, hi;
  CornerHeights(cell, x, y, &lo, &hi);
  // Here the highest sample decides: at water level 20 a highest height of 11 passes and 10 does
  // not.
  return hi + 9 >= cell->water_level;
}

bool HasTerrainCode(int x, int y, int codeA, int codeB) {
  int code = TileTerrainCode(x, y);
  return code == codeA || code == codeB;
}

bool HasNearWaterNeighbour(int x, int y, int directions) {
  return NeighbourTest(x, y, directions, false, [](int tx, int ty) { return IsNearWaterLevel(tx, ty); });
}

bool HasOpenWaterNeighbour(int x, int y, int directions) {
  return NeighbourTest(x, y, directions, true, [](int tx, int ty) { return HasTerrainCode(tx, ty, 0, 1); });
}

// Sets map to 1 for each usable tile and 0 for the others; it must hold width * height bytes, row
// by row. The return value is separate: it is 0 only when a tile has terrain code 3, so a result
// of 1 can come with a map full of zeros.
int BuildPlacementMap(uint8_t* map, int owner, int x, int y, int width, int height, int type, int side,
                      bool countMoving, int margin, uint32_t* flagsOut) {
  uint32_t flags = 0;
  int result = 1;
  if (!map || width <= 0 || height <= 0) {
    if (flagsOut) *flagsOut = flags;
    return result;
  }
  int x0 = x >> 1, y0 = y >> 1;  // halved, rounding down
  // Counts down the edge tiles that still have to pass; two are enough for the whole edge.
  int edgeCounter = 2;
  std::vector<int> edgeTiles;
  Edge edge{};
  bool hasEdge = (type == PLACE_SHORE || type == PLACE_IN_WATER) && EdgeOf(type, side, &edge);
  auto judgeOrdinary = [&](int code, float iron, float aldinium, int index) {
    if (code == 2 && iron <= 0.0f && aldinium <= 0.0f)
      map[index] = 1;
    else
      flags |= PLACE_NOT_FLAT_LAND;
  };

  for (int row = 0; row < height; ++row)
    for (int col = 0; col < width; ++col) {
      int tx = x0 + col, ty = y0 + row, index = row * width + col;
      map[index] = 0;
      int code = TileTerrainCode(tx, ty);
      if (code == 3) result = 0;
      bool inWorld = InWorld(tx, ty);
      if (theGrid && inWorld &&
          theGrid->tile_has_object(static_cast<unsigned>(tx), static_cast<unsigned>(ty), type == PLACE_IN_WATER, countMoving)) {
        flags |= PLACE_OCCUPIED;
        // Skipping here also keeps the tile out of edgeTiles, so the edge fill below can't turn an
        // occupied tile back to 1.
        continue;
      }
      float iron = 0.0f, aldinium = 0.0f;
      GridCluster* cluster = TileCluster(tx, ty);
      // Deposits are looked up per cell of the cluster: tile 45 is 13 tiles into its cluster,
      // hence cell 3.
      if (cluster) cluster->get_deposits((tx % 32) / 4, (ty % 32) / 4, &iron, &aldinium);
      int isle = cluster ? cluster->isle_id : kNoIsle;
      // A tile of another isle stays 0 without setting a reason flag; FootprintOnOthersIsle
      // reports that case. Code 1 tiles go on whatever their isle.
      if (code != 1 && isle != owner) continue;
      int dirs = hasEdge ? EdgeDirections(edge, col, row, width, height) : 0;
      switch (type) {
        case PLACE_ORDINARY: judgeOrdinary(code, iron, aldinium, index); break;
        case PLACE_IRON_MINE:
          if (code == 2 && iron > 0.0f) map[index] = 1; else flags |= PLACE_NO_IRON;
          break;
        case PLACE_ALDINIUM_MINE:
          if (code == 2 && aldinium > 0.0f) map[index] = 1; else flags |= PLACE_NO_ALDINIUM;
          break;
        case PLACE_SHORE:
          if (!dirs) {
            judgeOrdinary(code, iron, aldinium, index);
            break;
          }
          edgeTiles.push_back(index);
          if (code == 2 && HasNearWaterNeighbour(tx, ty, dirs)) {
            map[index] = 1;
            edgeCounter = std::max(edgeCounter - 1, 0);
          } else {
            flags |= PLACE_NOT_SHORE;
          }
          break;
        case PLACE_IN_WATER:
          if (!IsWaterCode(code)) flags |= PLACE_NOT_WATER;
          if (dirs) {
            edgeTiles.push_back(index);
            // The isle is tested again because code 1 tiles passed the ownership check above. The
            // edge tile's own terrain does not affect its map value, only PLACE_NOT_WATER.
            if (HasOpenWaterNeighbour(tx, ty, dirs) && isle == owner) {
              map[index] = 1;
              edgeCounter = std::max(edgeCounter - 1, 0);
            } else {
              flags |= PLACE_NOT_OPEN_WATER;
            }
          } else if (IsWaterCode(code)) {
            map[index] = 1;
          }
          break;
        default: break;
      }
    }

  // On a four-tile edge, two passing tiles bring the counter to 0 and the other two are accepted
  // with them, unless occupied or skipped for their isle. With one pass the counter stays at 1 and
  // only that tile is set. PLACE_NOT_WATER survives the clearing.
  if ((type == PLACE_SHORE || type == PLACE_IN_WATER) && edgeCounter == 0) {
    for (int index : edgeTiles) map[index] = 1;
    flags &= ~(PLACE_NOT_SHORE | PLACE_NOT_OPEN_WATER);
  }

  if (margin > 0 && theGrid) {
    bool blocked = false;
    for (int row = -margin; row < height + margin && !blocked; ++row)
      for (int col = -margin; col < width + margin && !blocked; ++col) {
        // Only the ring around the footprint is tested here. A margin of 2 around 3 x 2 tiles
        // leaves 7 * 6 - 6 = 36 tiles, and a single blocking object among them clears the whole
        // map.
        if (row >= 0 && row < height && col >= 0 && col < width) continue;
        int tx = x0 + col, ty = y0 + row;
        if (InWorld(tx, ty) && theGrid->tile_has_blocking_object(static_cast<unsigned>(tx), static_cast<unsigned>(ty)))
          blocked = true;
      }
    if (blocked) {
      flags |= PLACE_MARGIN_BLOCKED;
      std::fill(map, map + width * height, 0);
    }
  }
  if (flagsOut) *flagsOut = flags;
  return result;
}

bool FootprintOnOthersIsle(int owner, int x, int y, int width, int height) {
  const int x0 = x >> 1, y0 = y >> 1;
  for (int row = 0; row < height; ++row)
    for (int col = 0; col < width; ++col) {
      const int tx = x0 + col, ty = y0 + row;
      // Code 1 tiles belong to nobody for this test, which also covers tiles outside the world.
      if (TileTerrainCode(tx, ty) == 1) continue;
      const GridCluster* cluster = TileCluster(tx, ty);
      if ((cluster ? cluster->isle_id : kNoIsle) != owner) return true;
    }
  return false;
}

bool JudgePlacement(const PlacementState& ps, int owner, PlacementJudgement* out) {
  if (!theGrid || !out) return false;
  unsigned gx = 0, gz = 0;
  theGrid->world_to_grid(static_cast<int>(ps.cursor[0]), static_cast<int>(ps.cursor[2]), &gx, &gz);
  // Clearing the low bit puts the corner on a tile boundary, so 101 becomes 100 and the later
  // halving loses nothing.
  gx &= ~1u;
  gz &= ~1u;
  float x0 = 0.0f, z0 = 0.0f;
  theGrid->grid_to_world_float(gx, gz, &x0, &z0);
  int w = ps.width, d = ps.depth;
  if (ps.rotation & 2) std::swap(w, d);
  // Tiles are 16 world units wide and a partly covered one counts in full: 40 gives 3 tiles, as
  // does 48.
  const int nx = (w + 15) >> 4, nz = (d + 15) >> 4;
  // The last check before out is written, so a false return leaves the caller's judgement as it
  // was.
  if (nx <= 0 || nz <= 0) return false;
  PlacementJudgement& j = *out;
  j.gx = static_cast<int>(gx);
  j.gz = static_cast<int>(gz);
  j.x0 = x0;
  j.z0 = z0;
  j.width = w;
  j.depth = d;
  j.tilesX = nx;
  j.tilesZ = nz;
  j.map.assign(static_cast<size_t>(nx) * static_cast<size_t>(nz), 0);
  j.reasons = 0;
  const bool moving = ps.tmpl && (ps.tmpl->flags & 8u);
  // A true value here only rules out terrain code 3; whether each tile is usable has to be read
  // from map and reasons.
  j.allowed = BuildPlacementMap(j.map.data(), owner, j.gx, j.gz, nx, nz, ps.kind, ps.rotation, moving, 2, &j.reasons) != 0;
  j.othersIsle = FootprintOnOthersIsle(owner, j.gx, j.gz, nx, nz);
  // Half the size plus half the unused rest gives the middle of the tiled area: width 40 on 3
  // tiles gives 20 + 4 = 24 of 48. Each half rounds down, so width 41 gives 20 + 3 = 23.
  j.centreX = static_cast<int>(x0) + (w >> 1) + ((16 * nx - w) >> 1);
  j.centreZ = static_cast<int>(z0) + (d >> 1) + ((16 * nz - d) >> 1);
  return true;
}
