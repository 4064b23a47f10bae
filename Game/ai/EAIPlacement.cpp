// The controller's site searches and relay chains over the shared class cache.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <strings.h>
#include <vector>

#include "ai/EAIController.h"
#include "ai/EAIPlanner.h"
#include "ai/PlacementClassCache.h"
#include "core/PlacementMap.h"
#include "core/CallTrace.h"
#include "scenario/UnitTemplate.h"
#include "services/CLogManager.h"
#include "services/GameConstants.h"
#include "terrain/GridTypes.h"

namespace {

constexpr int kMaxRing = 255;
constexpr int kMargin = 2;

// Shifts world coordinates so that the map's low edge is 0, then divides by 16. The sum is made in
// 64 bits so that extreme inputs cannot overflow before the clamp. A point 40 units from the low
// edge lies on tile 2, and TileToWorld(2) gives that tile's corner, 32 units from the edge.
int WorldToTile(int v) { return static_cast<int>(std::clamp<int64_t>(int64_t{v} + kGridWorldHalf, 0, int64_t{kGridWorldHalf} * 2) >> 4); }
int TileToWorld(int t) { return t * 16 - kGridWorldHalf; }
// Rounds up, and a size of zero or less still takes one tile: 16 gives 1, 17 gives 2, 0 gives 1.
int FootprintTiles(int size) { return std::max(1, (size + 15) / 16); }

// Candidate (run, k) of ring r, as offsets from the start tile.
void RingOffset(int run, int k, int r, int* dx, int* dy) {
  // Each run starts at the middle of a side (k = 0) and moves out to a corner (k = r), so straight
  // offsets are tried before diagonal ones. For r = 2, run 4 with k = 1 gives (-2, -1).
  static const int kRuns[8][4] = {// k factors and r factors of x and y
                                  {-1, 0, 0, -1}, {-1, 0, 0, 1}, {1, 0, 0, 1}, {1, 0, 0, -1},
                                  {0, -1, -1, 0}, {0, 1, -1, 0}, {0, 1, 1, 0}, {0, -1, 1, 0}};
  const int* f = kRuns[run];
  *dx = f[0] * k + f[1] * r;
  *dy = f[2] * k + f[3] * r;
}

void MarkRect(PlacementClassCache& cache, const TubeRect& r, uint8_t bits) {
  // Both corners of the rectangle are inclusive.
  for (int y = r.y0; y <= r.y1; ++y)
    for (int x = r.x0; x <= r.x1; ++x) cache.AddBits(x, y, bits);
}

bool SameRect(const TubeRect& a, const TubeRect& b) { return a.x0 == b.x0 && a.x1 == b.x1 && a.y0 == b.y0 && a.y1 == b.y1; }

}  // namespace

bool EAIController::FindNearestPlace(int& x, int& y, int width, int depth, int rule, int& orientation, bool needsTube) {
  LogGeneral(" FindNearestPlace CACHED\n");
  TubeSearchWindows& windows = theTubeSearchWindows();
  if (windows.Refuses("FindNearestPlace")) return false;
  windows.MarkStale();
  PlacementClassCache& cache = thePlacementClassCache();
  // The cache is given the isle number and not the player's index; the two differ on a map where
  // the player has no isle of its own.
  cache.planningPlayer = OwnIsle();
  cache.countMoving = !needsTube;
  const int sx = WorldToTile(x), sy = WorldToTile(y);
  cache.Clear(sx, sy);
  const int fw = FootprintTiles(width), fd = FootprintTiles(depth);
  TubeRect lastUnjoinable;
  for (int r = 0; r <= kMaxRing; ++r) {
    // Ring corners and middles come up in two runs each: the first one counts.
    int seen[16][2];
    int seenCount = 0;
    for (int run = 0; run < (r == 0 ? 1 : 8); ++run)
      for (int k = 0; k <= r; ++k) {
        int dx, dy;
        RingOffset(run, k, r, &dx, &dy);
        // Only k = 0 and k = r can repeat. Ring 1 yields 16 candidates for 8 tiles; at most 8
        // distinct middles and corners are remembered, so the 16 slots suffice.
        if (k == 0 || k == r) {
          bool again = false;
          for (int i = 0; i < seenCount && !again; ++i) again = seen[i][0] == dx && seen[i][1] == dy;
          if (again) continue;
          if (seenCount < 16) seen[seenCount][0] = dx, seen[seenCount][1] = dy, ++seenCount;
        }
        const int cx = sx + dx, cy = sy + dy;
        for (int o = 0; o < 8; o += 2) {
          // Orientations 2 and 6 are quarter turns that swap the sides: a footprint of 3 by 2
          // tiles is tested as 2 by 3. The candidate tile is the low corner of the footprint, not
          // its centre.
          const int w = (o & 2) ? fd : fw, d = (o & 2) ? fw : fd;
          if (!cache.CheckFootprint(cx, cy, w, d, o, rule, kMargin)) continue;
          const TubeRect site{cx, cx + w - 1, cy, cy + d - 1};
          if (needsTube) {
            // The same rectangle again (a square turned) has the same answer.
            if (SameRect(site, lastUnjoinable)) continue;
            // The route search runs only for a footprint that has already passed, and the result
            // is marked on the whole site in the shared cache.
            const bool joinable = CanRouteTubeFromArea(cx, cy, site);
            MarkRect(cache, site, joinable ? kPlaceJoined : kPlaceUnjoinable);
            if (!joinable) {
              lastUnjoinable = site;
              continue;
            }
          } else {
            MarkRect(cache, site, kPlaceJoined);
          }
          // x, y and orientation are written only on success, so a failed search leaves the
          // caller's start point as it was.
          x = TileToWorld(cx), y = TileToWorld(cy);
          orientation = o;
          return true;
        }
      }
  }
  return false;
}

bool EAIController::FindNearestPlaceInPlan(int& x, int& y, int width, int depth, int rule, int& orientation,
                                           const UnitTemplate* t) {
  LogEai(" FindNearestPlace (in plan) \n");
  if (!t || !tubesNet) return false;
  const bool needsTube = (t->flags & kTemplateFlagTubeNet) != 0;
  const int flags = (t->flags & kTemplateFlagGroupA) ? 1 : 0;
  const int tx = WorldToTile(x), ty = WorldToTile(y);
  const BuildingPlanEntry* first = nullptr;
  std::vector<const BuildingPlanEntry*> entries;
  for (const BuildingPlanEntry* p = tubesNet->building_plan; p; p = p->next)
    if (strcasecmp(p->class_name.c_str(), t->class_name.c_str()) == 0) entries.push_back(p);
  // A template with no entry in the plan fails here, without falling back to the spiral search.
  if (entries.empty()) return false;
  // Taken before the sort, so the fallback below starts from the first entry in plan order, not
  // from the nearest one.
  first = entries.front();
  auto distSq = [&](const BuildingPlanEntry* p) {
    const int64_t dx = int64_t{p->x} - tx, dy = int64_t{p->y} - ty;
    return dx * dx + dy * dy;
  };
  std::stable_sort(entries.begin(), entries.end(), [&](auto* a, auto* b) { return distSq(a) < distSq(b); });
  for (const BuildingPlanEntry* p : entries) {
    // Masking with 6 leaves only the orientations 0, 2, 4 and 6: a direction of 3 becomes 2.
    const int o = p->direction & 6;
    const int fw = FootprintTiles((o & 2) ? depth : width), fd = FootprintTiles((o & 2) ? width : depth);
    // Plan entries hold the centre tile, while CheckPlace wants the low corner. With p->x = 10 and
    // fw = 4 the site starts at tile 8 and covers 8 to 11. CheckPlace gets the unturned width and
    // depth because it swaps them itself.
    const int siteX = TileToWorld(p->x - fw / 2), siteY = TileToWorld(p->y - fd / 2);
    if (!CheckPlace(siteX, siteY, width, depth, rule, o, flags, needsTube)) continue;
    x = siteX, y = siteY;
    orientation = o;
    return true;
  }
  // No planned site is free, so the spiral starts at a planned tile. x and y keep that tile even
  // if this search fails too.
  x = TileToWorld(first->x), y = TileToWorld(first->y);
  return FindNearestPlace(x, y, width, depth, rule, orientation, needsTube);
}

bool EAIController::CheckPlace(int x, int y, int width, int depth, int rule, int orientation, int flags, bool needsTube) {
  // The placement map is addressed in cells of half a tile, so tile 5 becomes cell 10, while fw
  // and fd stay in tiles.
  const int gx = (WorldToTile(x) * 2) & ~1, gy = (WorldToTile(y) * 2) & ~1;
  const int fw = FootprintTiles((orientation & 2) ? depth : width), fd = FootprintTiles((orientation & 2) ? width : depth);
  std::vector<uint8_t> map(size_t(fw) * size_t(fd), 0);
  uint32_t summary = 0;
  // The map judges the tiles of the owner argument's isle.
  const int rc = BuildPlacementMap(map.data(), OwnIsle(), gx, gy, fw, fd, rule, orientation, (flags & 1) != 0, kMargin, &summary);
  // The map starts as zeros, so a tile that was not filled in refuses the site just like a failed
  // call or a nonzero summary.
  if (rc == 0 || summary != 0 || std::find(map.begin(), map.end(), 0) != map.end()) return false;
  if (!needsTube) return true;
  const int tx = gx / 2, ty = gy / 2;
  TubeRect area{tx, tx + fw - 1, ty, ty + fd - 1};
  TubeRect water;
  if (rule == 5) {
    // The tube leaves a shore building on its land side: its water side is a strip of its own.
    area = TubeRect{tx + 1, tx + fw - 2, ty + 1, ty + fd - 2};
    // The strip is the edge that the orientation faces, without its corners. A site at tile (10,
    // 20) of 4 by 5 tiles has the inner area x 11-12, y 21-23; orientation 0 puts the water at y
    // 20, and orientation 2 at x 13.
    switch (orientation & 6) {
      case 0: water = TubeRect{tx + 1, tx + fw - 2, ty, ty}; break;
      case 2: water = TubeRect{tx + fw - 1, tx + fw - 1, ty + 1, ty + fd - 2}; break;
      case 4: water = TubeRect{tx + 1, tx + fw - 2, ty + fd - 1, ty + fd - 1}; break;
      default: water = TubeRect{tx, tx, ty + 1, ty + fd - 2}; break;
    }
  }
  return CanRouteTubeFrom(tx + fw / 2, ty + fd / 2, area, water);
}

bool EAIController::ConnectTwoPlaces(int x0, int y0, int x1, int y1) {
  LogGeneral(" ConnectTwoPlaces CACHED\n");
  constexpr int kSize = PlacementClassCache::kSize;
  if (theTubeSearchWindows().Refuses("ConnectTwoPlaces")) return false;
  PlacementClassCache& cache = thePlacementClassCache();
  cache.planningPlayer = OwnIsle();
  cache.countMoving = true;
  const int sx = WorldToTile(x0), sy = WorldToTile(y0), gx = WorldToTile(x1), gy = WorldToTile(y1);
  const int mx = static_cast<int>((int64_t{sx} + gx) / 2), my = static_cast<int>((int64_t{sy} + gy) / 2);
  cache.FillBlocked(mx, my);
  // The window is centred on the midpoint, so both ends must lie inside it. The arrays below are
  // indexed by window position and rely on this check.
  if (!cache.Inside(sx, sy) || !cache.Inside(gx, gy)) {
    LogGeneral(" ConnectTwoPlaces: the places lie too far apart\n");
    return false;
  }
  // Planned buildings keep their sites and a tile around them free.
  if (tubesNet)
    for (const BuildingPlanEntry* p = tubesNet->building_plan; p; p = p->next) {
      const UnitTemplate* t = p->class_name.empty() ? nullptr : GetUnitTemplate(p->class_name.c_str(), false);
      int fw = t ? FootprintTiles(t->footprint.length) : 0, fd = t ? FootprintTiles(t->footprint.width) : 0;
      if (p->direction & 2) std::swap(fw, fd);
      // With p->x = 10 and fw = 3 the marked columns are 8 to 12, the site and one tile on each
      // side. An entry without a template counts as a single tile, giving 9 to 11.
      const int left = p->x - fw / 2 - 1, top = p->y - fd / 2 - 1;
      MarkRect(cache, TubeRect{left, left + std::max(fw, 1) + 1, top, top + std::max(fd, 1) + 1}, kPlaceBuilding);
    }

  // A rail length from the constants file beyond the window would only make the circle huge.
  const int R = std::clamp(((EAI_EnergyNet_MaxRailLength / 16) * 4) / 5, 0, kSize / 2 - 1);
  const int buckets = 2 * R + 8;
  std::vector<std::pair<int, int>> circle;
  for (int dy = -R; dy <= R; ++dy)
    for (int dx = -R; dx <= R; ++dx)
      if ((dx || dy) && dx * dx + dy * dy <= R * R) circle.emplace_back(dx, dy);

  struct Entry {
    int32_t x, y;    // tile
    int16_t bx, by;  // back to the tile it was reached from
  };
  std::vector<std::vector<Entry>> ring(static_cast<size_t>(buckets));
  for (auto& list : ring) list.reserve(64);
  std::vector<Entry> taken;
  const int ox = mx - kSize / 2, oy = my - kSize / 2;
  std::vector<uint8_t> reached(size_t{kSize} * kSize, 0);
  std::vector<int16_t> back(size_t{kSize} * kSize * 2, 0);
  auto add = [&](int bucket, const Entry& e) {
    std::vector<Entry>& list = ring[size_t(bucket)];
    if (list.size() == list.capacity()) list.reserve(list.capacity() + 256);
    list.push_back(e);
  };
  auto dist = [&](int x, int y) { return std::sqrt(double(x - gx) * (x - gx) + double(y - gy) * (y - gy)); };
  add(0, Entry{sx, sy, 0, 0});

  int idle = 0;
  // The buckets form a circular priority queue taken in order of cost. One full round of empty
  // buckets means that nothing is left to expand, and the search fails.
  for (int cur = 0; idle < buckets; cur = (cur + 1) % buckets) {
    std::swap(ring[size_t(cur)], taken);
    if (taken.empty()) {
      ++idle;
      continue;
    }
    idle = 0;
    for (const Entry& e : taken) {
      const size_t i = size_t(e.y - oy) * kSize + size_t(e.x - ox);
      // A tile can be queued from several neighbours. The first entry taken out is the cheapest
      // and fixes the way back; the later ones are skipped.
      if (reached[i]) continue;
      reached[i] = 1;
      back[2 * i] = e.bx, back[2 * i + 1] = e.by;
      if (e.x == gx && e.y == gy) {
        // The chain from the goal back to the start.
        std::vector<std::pair<int, int>> chain;
        int x = gx, y = gy;
        for (int guard = 0; guard < kSize * kSize; ++guard) {
          chain.emplace_back(x, y);
          cache.AddBits(x, y, kPlaceJoined);
          if (x == sx && y == sy) break;
          const size_t j = size_t(y - oy) * kSize + size_t(x - ox);
          x += back[2 * j], y += back[2 * j + 1];
        }
        // The chain runs from goal to start, so it is walked backwards to order the posts from the
        // start outwards. Both ends are skipped, as they are the places being joined: a chain of 5
        // tiles orders 3 posts, and one of 2 orders none but still succeeds.
        for (size_t k = chain.size(); k-- > 0;)
          if (k != 0 && k + 1 != chain.size()) OrderRelayPost(chain[k].first, chain[k].second);
        return true;
      }
      const double here = dist(e.x, e.y);
      for (const auto& [dx, dy] : circle) {
        const int x = e.x + dx, y = e.y + dy;
        if (!cache.Inside(x, y) || reached[size_t(y - oy) * kSize + size_t(x - ox)]) continue;
        // The goal is accepted even when its tile is occupied, since it is usually a place where
        // something already stands.
        const bool goal = x == gx && y == gy;
        if (!goal) {
          // Tiles are classified only when the search reaches them. One marked as a planned site
          // is left unclassified and so refused by the next line.
          if (!cache.Classified(x, y) && !(cache.Raw(x, y) & kPlaceBuilding)) cache.Class(x, y);
          if (!cache.Classified(x, y) || cache.Raw(x, y) != 0) continue;
        }
        // Each hop costs R + 2 plus the change in distance to the goal, so few hops and progress
        // both pay. With R = 16 a hop costs 2 straight towards the goal and 34 straight away from
        // it. That stays below the 40 buckets and above 0, so no entry lands in the bucket being
        // emptied.
        const int cost = std::clamp(static_cast<int>(dist(x, y) - here + R + 2), 1, buckets);
        add((cur + cost) % buckets, Entry{x, y, static_cast<int16_t>(-dx), static_cast<int16_t>(-dy)});
      }
    }
    taken.clear();
  }
  return false;
}

void EAIController::OrderRelayPost(int tileX, int tileY) {
  CallTrace("EAIController::OrderRelayPost %d %d", tileX, tileY);
  LogEai("        relay post ordered at tile %d %d\n", tileX, tileY);
  // Takes tiles, not world units. Without a planner nothing is ordered, yet ConnectTwoPlaces still
  // reports the chain as found.
  if (planner) planner->CreateBuildingAt(tileX, tileY, planner->keyItems[EAIPlanner::kKeyRelayPost], true, 1);
}
