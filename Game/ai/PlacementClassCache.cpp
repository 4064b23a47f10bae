/*
 * Sorts terrain tiles into classes of one byte and tests building footprints against them.
 * CheckFootprint reads its tiles through Class, which classifies a tile on first use and then
 * answers from the window. Stored classes don't follow later changes of planningPlayer,
 * countMoving, classifier or the terrain, so set these and call Clear before a new search. One
 * shared instance serves all callers, so a Clear by one discards the classes of another.
 */
#include "ai/PlacementClassCache.h"

#include <algorithm>

#include "core/PlacementMap.h"
#include "terrain/Grid.h"
#include "terrain/GridCluster.h"

uint8_t ClassifyPlacementTile(int x, int y, int isle, bool countMoving) {
  const int code = TileTerrainCode(x, y);
  if (code == 3) return kPlaceBlocked;
  const bool inWorld = theGrid && x >= 0 && y >= 0 && x < int(kGridTiles) && y < int(kGridTiles);
  GridCluster* cluster = inWorld ? theGrid->get_cluster(unsigned(2 * x), unsigned(2 * y)) : nullptr;
  // Deep water belongs to no isle.
  if ((code == 0 || code == 2) && (!cluster || cluster->isle_id != isle)) return kPlaceBlocked;
  if (inWorld) {
    // Buildings carry a bit of their own because the margin test in CheckFootprint refuses them
    // but accepts tiles that are merely blocked.
    if (theGrid->tile_has_blocking_object(unsigned(x), unsigned(y))) return kPlaceBlocked | kPlaceBuilding;
    if (theGrid->tile_has_object(unsigned(x), unsigned(y), false, countMoving)) return kPlaceBlocked;
  }
  uint8_t bits = 0;
  if (IsNearWaterLevel(x, y)) bits |= kPlaceNearWater;
  if (code != 2) return bits | kPlaceWater;
  float iron = 0.0f, aldinium = 0.0f;
  // Clusters are 32 tiles wide with deposit cells of 4 tiles: x = 45 gives 45 % 32 = 13, and 13 /
  // 4 = cell 3.
  if (cluster) cluster->get_deposits((x % 32) / 4, (y % 32) / 4, &iron, &aldinium);
  if (iron > 0.0f) bits |= kPlaceIron;
  if (aldinium > 0.0f) bits |= kPlaceAldinium;
  return bits;
}

PlacementClassCache& thePlacementClassCache() {
  static PlacementClassCache cache;
  return cache;
}

// The window covers x - 256 to x + 255, and y likewise. Only the done bits are reset; the old
// bytes remain, and Raw shows them until Class computes the tile again.
void PlacementClassCache::Clear(int x, int y) {
  originX_ = x - kSize / 2, originY_ = y - kSize / 2;
  std::fill(done_.begin(), done_.end(), 0);
}

// Raw then reads blocked everywhere, but the tiles are still unclassified, so Class would compute
// and overwrite them.
void PlacementClassCache::FillBlocked(int x, int y) {
  Clear(x, y);
  std::fill(classes_.begin(), classes_.end(), kPlaceBlocked);
}

bool PlacementClassCache::Classified(int x, int y) const {
  if (!Inside(x, y)) return false;
  const size_t i = Index(x, y);
  // One bit per tile, 64 to a word: the tile 2 right and 1 down from the origin has index 514,
  // which is bit 2 of word 8.
  return (done_[i >> 6] >> (i & 63)) & 1;
}

uint8_t PlacementClassCache::Raw(int x, int y) const { return Inside(x, y) ? classes_[Index(x, y)] : kPlaceBlocked; }

uint8_t PlacementClassCache::Class(int x, int y) {
  if (!Inside(x, y)) return kPlaceBlocked;
  const size_t i = Index(x, y);
  if (!((done_[i >> 6] >> (i & 63)) & 1)) {
    classes_[i] = classifier ? classifier(x, y) : ClassifyPlacementTile(x, y, planningPlayer, countMoving);
    done_[i >> 6] |= uint64_t{1} << (i & 63);
  }
  return classes_[i];
}

// Doesn't mark the tile as classified, so bits added before the first Class call on it are
// overwritten by that call.
void PlacementClassCache::AddBits(int x, int y, uint8_t bits) {
  if (Inside(x, y)) classes_[Index(x, y)] |= bits;
}

namespace {

enum { kPlusX = 1, kMinusX = 2, kPlusY = 4, kMinusY = 8 };

// The edge of a rule 4 or 5 footprint that counts: a column or a row, the first or the last, and
// the direction it looks in.
struct CountedEdge {
  bool column, last;
  int direction;
};

constexpr CountedEdge kRule4Edges[4] = {{true, true, kPlusX}, {false, true, kPlusY}, {true, false, kMinusX}, {false, false, kMinusY}};
// The land side, away from the water the footprint was extended into.
constexpr CountedEdge kRule5Edges[4] = {{false, true, kPlusY}, {true, false, kMinusX}, {false, false, kMinusY}, {true, true, kPlusX}};

CountedEdge EdgeOf(int rule, int orientation) {
  // Orientations 0, 2, 4 and 6 become table rows 0 to 3.
  const unsigned i = static_cast<unsigned>(orientation >> 1) & 3u;
  return rule == 4 ? kRule4Edges[i] : kRule5Edges[i];
}

}  // namespace

// Looks one and two tiles out in each given direction; one qualifying tile is enough. Rule 4 looks
// for tiles near water, rule 5 for unblocked land.
bool PlacementClassCache::EdgeTileCounts(int x, int y, int directions, int rule) {
  static const struct {
    int bit, dx, dy;
  } kDirs[] = {{kPlusX, 1, 0}, {kMinusX, -1, 0}, {kPlusY, 0, 1}, {kMinusY, 0, -1}};
  auto qualifies = [&](uint8_t c) { return rule == 4 ? (c & kPlaceNearWater) != 0 : (c & (kPlaceBlocked | kPlaceWater)) == 0; };
  for (const auto& d : kDirs)
    if ((directions & d.bit) && (qualifies(Class(x + d.dx, y + d.dy)) || qualifies(Class(x + 2 * d.dx, y + 2 * d.dy))))
      return true;
  return false;
}

bool PlacementClassCache::CheckFootprint(int x, int y, int w, int d, int orientation, int rule, int margin) {
  if (w <= 0 || d <= 0) return false;
  int x0 = x, x1 = x + w - 1, y0 = y, y1 = y + d - 1;
  // A shore building needs 16 more rows or columns of open water on its seaward side. The bounds
  // themselves grow, so the tests below cover that strip as well.
  if (rule == 5) {
    switch (orientation & 6) {
      case 0: y0 -= 16; break;
      case 2: x1 += 16; break;
      case 4: y1 += 16; break;
      default: x0 -= 16; break;
    }
  }
  for (int ty = y0; ty <= y1; ++ty)
    for (int tx = x0; tx <= x1; ++tx) {
      const uint8_t c = Class(tx, ty);
      bool ok;
      switch (rule) {
        case 2: ok = (c & kPlaceIron) != 0; break;
        case 3: ok = (c & kPlaceAldinium) != 0; break;
        case 5: ok = (c & kPlaceWater) != 0; break;
        default: ok = (c & (kPlaceBlocked | kPlaceIron | kPlaceAldinium | kPlaceWater)) == 0; break;
      }
      if (!ok) return false;
    }
  if (rule == 4 || rule == 5) {
    const CountedEdge e = EdgeOf(rule, orientation);
    int counted = 0;
    if (e.column) {
      const int tx = e.last ? x1 : x0;
      for (int ty = y0; ty <= y1; ++ty) {
        // The end tiles of the edge also look sideways, round the corner.
        const int dirs = e.direction | (ty == y0 ? kMinusY : 0) | (ty == y1 ? kPlusY : 0);
        if (EdgeTileCounts(tx, ty, dirs, rule)) ++counted;
      }
    } else {
      const int ty = e.last ? y1 : y0;
      for (int tx = x0; tx <= x1; ++tx) {
        const int dirs = e.direction | (tx == x0 ? kMinusX : 0) | (tx == x1 ? kPlusX : 0);
        if (EdgeTileCounts(tx, ty, dirs, rule)) ++counted;
      }
    }
    // At least two edge tiles must count. A 3 x 2 footprint under rule 4 with orientation 0 uses
    // its last column, which has two tiles, so both must have near-water tiles in reach.
    if (counted < 2) return false;
  }
  for (int ty = y0 - margin; ty <= y1 + margin; ++ty)
    for (int tx = x0 - margin; tx <= x1 + margin; ++tx) {
      if (ty >= y0 && ty <= y1 && tx >= x0 && tx <= x1) {
        // The loop's increment then moves on to x1 + 1, the first margin tile on the right.
        tx = x1;  // over the footprint
        continue;
      }
      const uint8_t c = Class(tx, ty);
      if (c & kPlaceBuilding) return false;
      // In front of the footprint a tried and unjoinable site counts as taken too.
      if (ty < y0 && tx >= x0 && tx <= x1 && (c & kPlaceUnjoinable)) return false;
    }
  return true;
}
