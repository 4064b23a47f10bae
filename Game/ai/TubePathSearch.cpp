/*
 * Finds a tube route as a state machine of which Step advances one small piece per call. Grow adds
 * one node per sweep over the open nodes until the goal tile is reached; from then on the route is
 * the chain of parent links from the goal back to the start. ClrA splits oblique links, and ClrB1,
 * ClrB2 and ClrB3 shorten or straighten the bends, each pass walking cursor_ down the chain.
 * Between the passes the Optim states call Recompute, which tidies the chain and decides whether
 * it still has enough nodes for the next pass. TakePath finally stores the node indices.
 */
#include "ai/TubePathSearch.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "buildings/TubesNet.h"
#include "services/CLogManager.h"

namespace {

// Even directions are straight and odd ones diagonal, and (d + 4) & 7 is the opposite of d. The
// turn arithmetic and the cost in Grow rely on this order.
constexpr int kDx[8] = {1, 1, 0, -1, -1, -1, 0, 1};
constexpr int kDy[8] = {0, 1, 1, 1, 0, -1, -1, -1};

int Sign(int v) { return v > 0 ? 1 : v < 0 ? -1 : 0; }

// Only the signs count, so the oblique offset (5, 2) also yields 1, the diagonal. Callers that
// need a true run check Aligned as well.
int DirOf(int dx, int dy) {
  if (dx == 0 && dy == 0) return 255;
  for (int j = 0; j < 8; ++j)
    if (kDx[j] == Sign(dx) && kDy[j] == Sign(dy)) return j;
  return 255;
}

bool Aligned(int dx, int dy) { return dx == 0 || dy == 0 || std::abs(dx) == std::abs(dy); }

int Steps(int dx, int dy) { return std::max(std::abs(dx), std::abs(dy)); }

// Unique as long as y stays below kBound, which Usable ensures for grown tiles: (2, 3) gives 2 *
// 8192 + 3 = 16387.
uint32_t Key(int x, int y) { return static_cast<uint32_t>(x) * TubePathSearch::kBound + static_cast<uint32_t>(y); }

const char* StateLine(int state) {
  switch (state) {
    case TubePathSearch::kGrowing: return "AddPathStart";
    case TubePathSearch::kClrA: return "ClR_A";
    case TubePathSearch::kClrB1: return "CLR_B1";
    case TubePathSearch::kClrB2: return "CLR_B2";
    case TubePathSearch::kClrB3: return "CLR_B3";
    case TubePathSearch::kOptim1: return "Optim1";
    case TubePathSearch::kOptim2: return "Optim2";
    case TubePathSearch::kOptim3First:
    case TubePathSearch::kOptim3Next: return "Optim3";
    case TubePathSearch::kTakePath: return "TakePath";
    case TubePathSearch::kFound: return "Ready";
    default: return nullptr;
  }
}

}  // namespace

TubePathSearch::TubePathSearch(int poolSize) : pool_(std::max(1, poolSize)) {}

void TubePathSearch::Enter(int next) {
  state = next;
  if (const char* line = StateLine(next)) LogEai("      {Pathfinding} - %s\n", line);
}

void TubePathSearch::Fail(const char* why) {
  if (why) LogEai("      {Pathfinding} - stopped: %s\n", why);
  state = kFailed;
}

// Returns -1 and sets kFailed when the pool is full, so callers must return at once without
// touching the state. The push may reallocate nodes_: references taken before the call are invalid
// after it, whereas indices stay good.
int TubePathSearch::AddNode(int x, int y, int parent) {
  if (static_cast<int>(nodes_.size()) >= pool_) {
    Fail("the node pool is full");
    return -1;
  }
  TubeSearchNode n;
  n.x = x, n.y = y, n.parent = parent;
  nodes_.push_back(n);
  return static_cast<int>(nodes_.size()) - 1;
}

bool TubePathSearch::Usable(int x, int y) const {
  if (x <= 0 || y <= 0 || x >= kBound || y >= kBound) return false;
  if (theTubeSearchWindows().FreeInA(x, y)) return true;
  for (const TubeRect& r : rects)
    if (r.Contains(x, y)) return true;
  return false;
}

// The first point itself is not tested, so a walk of length 0 succeeds. The rectangles do not
// count here, unlike in Usable. An oblique walk from (0, 0) to (5, 2) visits (1, 1), (2, 2), (3,
// 2), (4, 2) and (5, 2).
bool TubePathSearch::LineTest(int x0, int y0, int x1, int y1, std::vector<std::pair<int, int>>* tested) {
  const TubeSearchWindows& w = theTubeSearchWindows();
  const int dx = x1 - x0, dy = y1 - y0, adx = std::abs(dx), ady = std::abs(dy), sx = Sign(dx), sy = Sign(dy);
  const int n = std::max(adx, ady);
  // The diagonal part first and then the straight one, as the laying cuts an oblique stretch; for
  // straight and diagonal segments this is the plain walk.
  auto freeAt = [&](int i) {
    const int x = x0 + sx * std::min(i, adx), y = y0 + sy * std::min(i, ady);
    if (tested) tested->emplace_back(x, y);
    return w.FreeInA(x, y);
  };
  // These probes only reject a blocked line sooner; the full walk below decides. For n = 12 they
  // look at points 1, 11, 6, 3 and 9, which then appear a second time in `tested` if the line is
  // free.
  if (n > 5 && (!freeAt(1) || !freeAt(n - 1) || !freeAt(n / 2))) return false;
  if (n > 11 && (!freeAt(n / 4) || !freeAt(3 * n / 4))) return false;
  for (int i = 1; i <= n; ++i)
    if (!freeAt(i)) return false;
  return true;
}

void TubePathSearch::Start(int x0, int y0, int x1, int y1) {
  nodes_.clear();
  path_.clear();
  occupied_.clear();
  head_ = cursor_ = -1;
  bestScore_ = -1.0;
  current_ = dirCounter_ = 0;
  anyUsable_ = false;
  repetitions_ = 0;
  changed_ = false;
  // Every early return below leaves the search failed; only Enter(kGrowing) sets it going.
  state = kFailed;
  // Integer halving: grid units 6 and 7 both fall on tile 3. From here on all coordinates are
  // tiles.
  startX_ = x0 / 2, startY_ = y0 / 2, goalX_ = x1 / 2, goalY_ = y1 / 2;
  TubeSearchWindows& w = theTubeSearchWindows();
  if (w.Refuses("TubePathSearch")) return;
  w.PrepareA(startX_, startY_);
  AddNode(startX_, startY_, -1);
  occupied_.insert(Key(startX_, startY_));
  auto inRects = [&](int x, int y) {
    for (const TubeRect& r : rects)
      if (r.Contains(x, y)) return true;
    return false;
  };
  // A blocked start or goal is accepted inside one of the rectangles, so these must be filled
  // before the call.
  if (!w.FreeInA(startX_, startY_) && !inRects(startX_, startY_)) return;
  if (!w.FreeInA(goalX_, goalY_) && !inRects(goalX_, goalY_)) return;
  Enter(kGrowing);
  if (AtGoal(startX_, startY_)) ReachGoal(0);
}

// The goal node lies on the same tile as `last`, and Recompute drops such a doubled node and moves
// head_ on. The cursor may therefore be set only afterwards.
void TubePathSearch::ReachGoal(int last) {
  const int goal = AddNode(goalX_, goalY_, last);
  if (goal < 0) return;
  LogEai("      {Pathfinding} - Recomp\n");
  head_ = goal;
  Enter(kClrA);
  Recompute(false);
  cursor_ = head_;
}

void TubePathSearch::Step() {
  switch (state) {
    case kGrowing: Grow(); break;
    case kClrA: ClrA(); break;
    case kClrB1: ClrB1(); break;
    case kClrB2: ClrB2(); break;
    case kClrB3: ClrB3(); break;
    case kOptim1:
      // ClrB1 looks at three nodes in a row, ClrB2 and ClrB3 at four; a shorter chain goes
      // straight to TakePath.
      if (Recompute(true) >= 3) {
        cursor_ = head_;
        Enter(kClrB1);
      } else {
        Enter(kTakePath);
      }
      break;
    case kOptim2:
      if (Recompute(true) >= 4) {
        cursor_ = head_;
        Enter(kClrB2);
      } else {
        Enter(kTakePath);
      }
      break;
    case kOptim3First:
    case kOptim3Next: {
      const int count = Recompute(true);
      // As long as four nodes remain, ClrB3 runs at least twice, then again while the previous
      // pass changed something, up to ten passes in all.
      const bool again = state == kOptim3First || (repetitions_ < kMaxRepetitions && (repetitions_ < 2 || changed_));
      if (count >= 4 && again) {
        ++repetitions_;
        changed_ = false;
        cursor_ = head_;
        Enter(kClrB3);
      } else {
        Enter(kTakePath);
      }
      break;
    }
    case kTakePath: TakePath(); break;
    default: break;
  }
}

// ---- Growing ----

void TubePathSearch::Grow() {
  const TubeSearchNode node = nodes_[static_cast<size_t>(current_)];
  const int d = dirCounter_;
  const int cx = node.x + kDx[d], cy = node.y + kDy[d];
  if (Usable(cx, cy) && !occupied_.count(Key(cx, cy))) {
    anyUsable_ = true;
    // A diagonal costs 1.4 and a change of direction 2 more; the start has direction -1 and pays
    // for no turn. From a node of cost 3 and direction 0, a step in direction 1 costs 3 + 1.4 + 2
    // = 6.4. With 10 tiles left to the goal its score is 10 + 1.1 * 6.4 = 17.04.
    const double cost = node.cost + ((d & 1) ? 1.4 : 1.0) + (node.direction != -1 && node.direction != d ? 2.0 : 0.0);
    const double gx = double(goalX_) - cx, gy = double(goalY_) - cy;
    const double score = std::sqrt(gx * gx + gy * gy) + 1.1 * cost;
    if (bestScore_ < 0.0 || score < bestScore_) {
      bestScore_ = score, bestCost_ = cost;
      bestX_ = cx, bestY_ = cy, bestParent_ = current_, bestDir_ = d;
    }
  }
  if (++dirCounter_ < 8) return;
  dirCounter_ = 0;
  // No neighbour was both usable and unoccupied, so later sweeps pass over this node.
  if (!anyUsable_) nodes_[static_cast<size_t>(current_)].closed = 1;
  anyUsable_ = false;
  for (int n = current_ + 1; n < NodeCount(); ++n)
    if (!nodes_[static_cast<size_t>(n)].closed) {
      current_ = n;
      return;
    }
  // The end of a sweep: the best candidate of all becomes a node.
  if (bestScore_ < 0.0) {
    state = kFailed;  // every node is closed
    return;
  }
  const int k = AddNode(bestX_, bestY_, bestParent_);
  if (k < 0) return;
  TubeSearchNode& added = nodes_[static_cast<size_t>(k)];
  added.direction = bestDir_, added.cost = bestCost_, added.score = bestScore_;
  occupied_.insert(Key(bestX_, bestY_));
  // A negative score means that there is no candidate yet; without this reset the next sweep would
  // compare against the tile just taken.
  bestScore_ = -1.0;
  if (AtGoal(bestX_, bestY_)) {
    ReachGoal(k);
    return;
  }
  for (int n = 0; n < NodeCount(); ++n)
    if (!nodes_[static_cast<size_t>(n)].closed) {
      current_ = n;
      return;
    }
  state = kFailed;
}

// ---- Cleaning and straightening ----

int TubePathSearch::Recompute(bool merge) {
  // The limit ends the walks even if the parent links formed a loop.
  const int limit = NodeCount() + 1;
  int prev = -1, guard = 0;
  for (int n = head_; n >= 0 && guard++ < limit;) {
    const int s = Next(n);
    if (s >= 0 && nodes_[size_t(n)].x == nodes_[size_t(s)].x && nodes_[size_t(n)].y == nodes_[size_t(s)].y) {
      if (prev < 0)
        head_ = s;
      else
        nodes_[size_t(prev)].parent = s;
      n = s;
      continue;
    }
    prev = n;
    n = s;
  }
  int count = 0;
  for (int n = head_; n >= 0 && count < limit; n = Next(n), ++count) {
    TubeSearchNode& node = nodes_[size_t(n)];
    const int s = node.parent;
    // Overwrites the direction that Grow stored, which was the step arriving at the node; from now
    // on it points along the chain towards the start.
    node.direction = s < 0 ? -1 : DirOf(nodes_[size_t(s)].x - node.x, nodes_[size_t(s)].y - node.y);
  }
  if (!merge) return count;
  for (int prev2 = head_, n = Next(head_); n >= 0 && Next(n) >= 0;) {
    const TubeSearchNode& p = nodes_[size_t(prev2)];
    const TubeSearchNode& m = nodes_[size_t(n)];
    const TubeSearchNode& s = nodes_[size_t(m.parent)];
    // Equal directions alone do not prove one line, since DirOf maps oblique links to diagonals;
    // hence both Aligned tests. The predecessor stays in place after a merge, so a long run
    // collapses completely: (9, 4), (6, 4), (2, 4) becomes (9, 4), (2, 4). The last node, the
    // start, is not merged away.
    if (m.direction == p.direction && Aligned(m.x - p.x, m.y - p.y) && Aligned(s.x - m.x, s.y - m.y)) {
      nodes_[size_t(prev2)].parent = m.parent;
      n = m.parent;
      --count;
    } else {
      prev2 = n;
      n = m.parent;
    }
  }
  return count;
}

// Handles one link per call. An aligned link only moves the cursor on; an oblique one gets a
// corner node, and the cursor continues from that corner. If neither corner has two free runs, the
// whole search fails.
void TubePathSearch::ClrA() {
  const int n = cursor_, s = Next(n);
  if (n < 0 || s < 0) {
    Enter(kOptim1);
    return;
  }
  const TubeSearchNode a = nodes_[size_t(n)], b = nodes_[size_t(s)];
  const int dx = b.x - a.x, dy = b.y - a.y;
  if (Aligned(dx, dy)) {
    cursor_ = s;
    return;
  }
  const int adx = std::abs(dx), ady = std::abs(dy), m = std::min(adx, ady), sx = Sign(dx), sy = Sign(dy);
  // A diagonal run followed by a straight one, or the other way round.
  const int corners[2][2] = {{a.x + sx * m, a.y + sy * m}, {a.x + sx * (adx - m), a.y + sy * (ady - m)}};
  for (const auto& c : corners)
    if (LineTest(a.x, a.y, c[0], c[1]) && LineTest(c[0], c[1], b.x, b.y)) {
      const int k = AddNode(c[0], c[1], s);
      if (k < 0) return;
      nodes_[size_t(n)].parent = k;
      cursor_ = k;
      return;
    }
  state = kFailed;
}

// Cuts the corner at B by a direct run between a point P on the side of A and a point Q on the
// side of C, both k steps from B. B moves to P and Q becomes a new node before C.
void TubePathSearch::ClrB1() {
  const int a = cursor_, b = Next(a), c = Next(b);
  if (c < 0) {
    Enter(kOptim2);
    return;
  }
  cursor_ = b;
  const TubeSearchNode A = nodes_[size_t(a)], B = nodes_[size_t(b)], C = nodes_[size_t(c)];
  if (!Aligned(B.x - A.x, B.y - A.y) || !Aligned(C.x - B.x, C.y - B.y)) return;
  // The angle between the two runs as they leave B: 4 is straight on, 3 and 5 a bend of 45
  // degrees, which has nothing to cut.
  const int relative = (DirOf(C.x - B.x, C.y - B.y) - DirOf(A.x - B.x, A.y - B.y)) & 7;
  if (relative == 3 || relative == 4 || relative == 5) return;
  const int ax = Sign(A.x - B.x), ay = Sign(A.y - B.y), cx = Sign(C.x - B.x), cy = Sign(C.y - B.y);
  // Tries the longest cut first. With A (0, 0), B (4, 0) and C (4, 6), k = 4 gives P (0, 0) and Q
  // (4, 4). P then coincides with A, and the Recompute of kOptim2 drops the double.
  for (int k = std::min(Steps(A.x - B.x, A.y - B.y), Steps(C.x - B.x, C.y - B.y)); k >= 1; --k) {
    const int px = B.x + k * ax, py = B.y + k * ay, qx = B.x + k * cx, qy = B.y + k * cy;
    if (!LineTest(px, py, qx, qy)) continue;
    const int q = AddNode(qx, qy, c);
    if (q < 0) return;
    // Taken only after AddNode, which may have moved the nodes.
    TubeSearchNode& moved = nodes_[size_t(b)];
    moved.x = px, moved.y = py, moved.parent = q;
    return;
  }
}

// Shifts the middle run B-C of four nodes: B slides back towards A and C on towards D by the same
// k, as far as the run between them stays free. This shortens a detour in the shape of a U.
void TubePathSearch::ClrB2() {
  const int a = cursor_, b = Next(a), c = Next(b), d = Next(c);
  if (d < 0) {
    Enter(kOptim3First);
    return;
  }
  cursor_ = b;
  const TubeSearchNode A = nodes_[size_t(a)], B = nodes_[size_t(b)], C = nodes_[size_t(c)], D = nodes_[size_t(d)];
  if (!Aligned(B.x - A.x, B.y - A.y) || !Aligned(C.x - B.x, C.y - B.y) || !Aligned(D.x - C.x, D.y - C.y)) return;
  const int dA = DirOf(B.x - A.x, B.y - A.y), dB = DirOf(C.x - B.x, C.y - B.y), dC = DirOf(D.x - C.x, D.y - C.y);
  const int t1 = (dA - dB) & 7, t2 = (dB - dC) & 7;
  if (t1 == 0 || t2 == 0) return;
  // Passes when both turns bend to the same side, or when exactly one of them is a reversal (4).
  // Turns to opposite sides form a staircase, which is left to ClrB3.
  const bool fit = (t1 <= 3 && t2 <= 4) || (t1 >= 5 && t2 >= 4) || (t1 == 4 && t2 != 4);
  if (!fit) return;
  // A diagonal middle run between a diagonal and a straight one stays.
  if ((dB & 1) && (dA & 1) != (dC & 1)) return;
  const int ax = Sign(A.x - B.x), ay = Sign(A.y - B.y), dx = Sign(D.x - C.x), dy = Sign(D.y - C.y);
  // With A (0, 0), B (5, 0), C (5, 3) and D (1, 3), k = 4 puts B on (1, 0) and C on (1, 3), which
  // is D's tile.
  for (int k = std::min(Steps(A.x - B.x, A.y - B.y), Steps(D.x - C.x, D.y - C.y)); k >= 1; --k) {
    const int bx = B.x + k * ax, by = B.y + k * ay, cx = C.x + k * dx, cy = C.y + k * dy;
    if (!LineTest(bx, by, cx, cy)) continue;
    nodes_[size_t(b)].x = bx, nodes_[size_t(b)].y = by;
    nodes_[size_t(c)].x = cx, nodes_[size_t(c)].y = cy;
    return;
  }
}

void TubePathSearch::ClrB3() {
  const int a = cursor_, b = Next(a), c = Next(b), d = Next(c);
  if (d < 0) {
    Enter(kOptim3Next);
    return;
  }
  cursor_ = b;
  const TubeSearchNode A = nodes_[size_t(a)], B = nodes_[size_t(b)], C = nodes_[size_t(c)], D = nodes_[size_t(d)];
  if (!Aligned(B.x - A.x, B.y - A.y) || !Aligned(C.x - B.x, C.y - B.y) || !Aligned(D.x - C.x, D.y - C.y)) return;
  // Only a staircase qualifies: the runs before and after the middle one must point the same way.
  if (DirOf(B.x - A.x, B.y - A.y) != DirOf(D.x - C.x, D.y - C.y)) return;
  const int e = Next(d);
  // Inside the chain the run after D must also repeat the middle run's direction; at either end of
  // the chain this is not asked.
  if (e >= 0 && a != head_) {
    const TubeSearchNode& E = nodes_[size_t(e)];
    if (DirOf(C.x - B.x, C.y - B.y) != DirOf(E.x - D.x, E.y - D.y)) return;
  }
  // The step of a staircase swaps its two runs, which then join their neighbours.
  const int bx = A.x + C.x - B.x, by = A.y + C.y - B.y;
  if (LineTest(A.x, A.y, bx, by) && LineTest(bx, by, C.x, C.y)) {
    nodes_[size_t(b)].x = bx, nodes_[size_t(b)].y = by;
    changed_ = true;
    return;
  }
  // The other way round, C moves instead: in the same example to (7, 0), so that B falls on the
  // line from A and disappears.
  const int cx = B.x + D.x - C.x, cy = B.y + D.y - C.y;
  if (LineTest(B.x, B.y, cx, cy) && LineTest(cx, cy, D.x, D.y)) {
    nodes_[size_t(c)].x = cx, nodes_[size_t(c)].y = cy;
    changed_ = true;
  }
}

void TubePathSearch::TakePath() {
  const int count = Recompute(true);
  path_.clear();
  int n = head_;
  for (int i = 0; n >= 0 && i < count; ++i, n = Next(n)) {
    // Clears the partial path first, so that a failed search leaves none behind.
    if (static_cast<int>(path_.size()) >= kMaxPath) {
      path_.clear();
      Fail("the path array is full");
      return;
    }
    path_.push_back(n);
  }
  Enter(kFound);
}

// Goal first, start last, in tiles and not in the grid units that Start takes.
TubePath* TubePathSearch::MakeTubePath() const {
  if (state != kFound) return nullptr;
  auto* path = new TubePath;
  for (const int32_t n : path_) path->Append(nodes_[size_t(n)].x, nodes_[size_t(n)].y);
  return path;
}
