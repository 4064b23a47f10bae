/*
 * Searches window B in a single call, spreading outwards from the start in order of integer cost.
 * Open tiles wait in a ring of buckets, one per cost value modulo kBuckets, so the cheapest come
 * out without a sorted queue. Each visited tile keeps its arrival direction in its work byte of
 * the window, and Trace follows these directions back from the goal rectangle to build the path. A
 * step must cost less than kBuckets, or the wrap would bring it out too early.
 */
#include "ai/TubePathSearch2.h"

#include <algorithm>
#include <cmath>

#include "buildings/TubesNet.h"

namespace {

// Even directions are straight and odd ones diagonal, but the numbering starts at -y and so
// differs from that of TubePathSearch.
constexpr int kDx[8] = {0, 1, 1, 1, 0, -1, -1, -1};
constexpr int kDy[8] = {-1, -1, 0, 1, 1, 1, 0, -1};
constexpr double kSqrt2 = 1.4142135623730951;

}  // namespace

// Indexed by the change of direction in steps of 45 degrees: straight on costs 0, a right angle 2.
TubePathSearch2::TubePathSearch2() : turnCosts{0, 1, 2, 3, -1, 3, 2, 1} {}

// Swapping with empty vectors gives the memory back, which clear() would not; the next Search
// sizes the ring again.
void TubePathSearch2::Release() {
  std::vector<std::vector<Entry>>().swap(ring_);
  std::vector<Entry>().swap(taken_);
}

// Positions are relative to the window's corner, which keeps them small enough for 16 bits.
void TubePathSearch2::Add(int bucket, int lx, int ly, int dir) {
  std::vector<Entry>& list = ring_[static_cast<size_t>(bucket)];
  if (list.size() == list.capacity()) list.reserve(list.capacity() + kGrowth);
  list.push_back(Entry{static_cast<int16_t>(lx), static_cast<int16_t>(ly), static_cast<uint8_t>(dir)});
}

TubePath* TubePathSearch2::Search(int startX, int startY, int goalX, int goalY, const TubeRect& startRect,
                                  const TubeRect& goalRect) {
  TubeSearchWindows& w = theTubeSearchWindows();
  expanded = 0;
  if (w.Refuses("TubePathSearch2")) return nullptr;
  w.PrepareB(startX, startY);
  startX_ = startX, startY_ = startY, goalX_ = goalX, goalY_ = goalY;
  startRect_ = startRect, goalRect_ = goalRect;

  // Loaded far enough for the start, the goal and both rectangles (as far as they lie inside).
  const int minX = w.CentreBX() - TubeSearchWindows::kHalfB, maxX = minX + TubeSearchWindows::kSizeB - 1;
  const int minY = w.CentreBY() - TubeSearchWindows::kHalfB, maxY = minY + TubeSearchWindows::kSizeB - 1;
  auto cover = [&](int x, int y) { w.CoverB(std::clamp(x, minX, maxX), std::clamp(y, minY, maxY)); };
  cover(startX, startY);
  cover(goalX, goalY);
  for (const TubeRect* r : {&startRect, &goalRect})
    if (r->x0 <= r->x1 && r->y0 <= r->y1) {
      cover(r->x0, r->y0);
      cover(r->x1, r->y1);
      cover(r->x0, r->y1);
      cover(r->x1, r->y0);
    }

  // Unit vector towards the goal, or zero when start and goal coincide, which leaves the step
  // costs without a preferred direction.
  const double gx = double(goalX) - startX, gy = double(goalY) - startY, len = std::sqrt(gx * gx + gy * gy);
  ux_ = len > 0.0 ? gx / len : 0.0;
  uy_ = len > 0.0 ? gy / len : 0.0;
  for (int j = 0; j < 8; ++j) {
    const double l = (j & 1) ? kSqrt2 : 1.0;
    // 2.828427 lies a hair below 2 x sqrt(2): without the tolerance a step across the goal
    // direction would cost 9 instead of 8.
    const double c = std::ceil((double(scale) / 2.828427) * (l - ux_ * kDx[j] - uy_ * kDy[j]) - 1e-6);
    // The cost measures how far a step strays from the goal direction, from 1 up to scale. With a
    // scale of 16 and the goal due +x, a step of +x costs 1, +y costs 6 and -x costs 12.
    stepCosts[j] = static_cast<int32_t>(std::clamp(c, 1.0, double(scale)));
  }

  ring_.resize(kBuckets);
  for (auto& list : ring_) list.clear();
  taken_.clear();

  auto inRects = [&](int x, int y) { return startRect.Contains(x, y) || goalRect.Contains(x, y); };
  if (!w.InB(startX, startY) || (w.BlockedB(w.IndexB(startX, startY)) && !inRects(startX, startY))) return nullptr;
  Add(0, startX - minX, startY - minY, TubeSearchWindows::kStartDir);

  int idle = 0;
  for (int cur = 0; idle < kBuckets; cur = (cur + 1) % kBuckets) {
    // Takes the bucket out of the ring, so that Add cannot alter the list being walked.
    std::swap(ring_[static_cast<size_t>(cur)], taken_);
    bool any = false;
    for (size_t i = 0; i < taken_.size(); ++i) {
      const Entry e = taken_[i];
      const int x = minX + e.x, y = minY + e.y, index = w.IndexB(x, y);
      uint8_t& b = w.WorkB(index);
      // Any tile of the goal rectangle ends the search, even a blocked one; the goal point itself
      // only steers the costs. Testing here and not when the tile is added lets cheaper arrivals
      // go first.
      if (goalRect.Contains(x, y)) {
        b = static_cast<uint8_t>((b & TubeSearchWindows::kBorder) | TubeSearchWindows::kVisited | e.dir);
        taken_.clear();
        return Trace(x, y);
      }
      // A tile may wait in several buckets, once per neighbour that reached it; the first one
      // taken out wins.
      if (b & TubeSearchWindows::kVisited) continue;
      if (w.BlockedB(index) && !startRect.Contains(x, y)) {
        // A border tile is only known once the ring beyond it is loaded.
        if (!(b & TubeSearchWindows::kBorder) || !w.GrowB() || w.BlockedB(index)) continue;
      }
      b = static_cast<uint8_t>(TubeSearchWindows::kVisited | e.dir);
      any = true;
      ++expanded;
      for (int j = 0; j < 8; ++j) {
        const int nx = x + kDx[j], ny = y + kDy[j];
        if (!w.InB(nx, ny)) continue;
        const int ni = w.IndexB(nx, ny);
        const uint8_t nb = w.WorkB(ni);
        if (nb & TubeSearchWindows::kVisited) continue;
        // Blocked border tiles are queued all the same, as their real state is settled only when
        // they are taken out.
        if (w.BlockedB(ni) && !(nb & TubeSearchWindows::kBorder) && !inRects(nx, ny)) continue;
        // Arriving in direction 2 and leaving in direction 4 is a change of 2, so a step cost of 6
        // puts the tile 8 buckets ahead.
        const int turn = e.dir == TubeSearchWindows::kStartDir ? 0 : turnCosts[(j - e.dir) & 7];
        const int cost = std::max(0, turn + stepCosts[j]);
        Add((cur + cost) % kBuckets, nx - minX, ny - minY, j);
      }
    }
    taken_.clear();
    // A full round of buckets without a visited tile means that nothing is left to expand.
    idle = any ? 0 : idle + 1;
  }
  return nullptr;
}

// Builds the path from the goal end to the start and stores corners only.
TubePath* TubePathSearch2::Trace(int x, int y) {
  TubeSearchWindows& w = theTubeSearchWindows();
  auto* path = new TubePath;
  path->Append(x, y);
  // Arrival directions point back to tiles visited earlier, so the walk ends at the start.
  for (int guard = 0; guard < TubeSearchWindows::kSizeB * TubeSearchWindows::kSizeB; ++guard) {
    uint8_t& b = w.WorkB(w.IndexB(x, y));
    b |= TubeSearchWindows::kOnPath;
    const int dir = b & TubeSearchWindows::kDirMask;
    if (dir == TubeSearchWindows::kStartDir) break;
    const int px = x - kDx[dir], py = y - kDy[dir];
    if (!w.InB(px, py)) break;
    const int pdir = w.WorkB(w.IndexB(px, py)) & TubeSearchWindows::kDirMask;
    x = px, y = py;
    // The tile is a corner if it was itself entered in another direction than it was left: entered
    // by 4 and left by 2, it is appended. The start is appended in any case.
    if (pdir == TubeSearchWindows::kStartDir || pdir != dir) path->Append(x, y);
  }
  return path;
}
