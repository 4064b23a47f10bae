/*
 * Finds routes over the grid for air, group, water and land moves with a best-first search. Each
 * Find method first passes MayStart, raises the running flag, fits its end points to the grid and
 * calls Search, which asks Accept whether a neighbour can be entered and at what cost, and
 * Estimate how far it is from the goal. They share members such as cur_x, goal_x and move_type,
 * and marks in the grid, so one search must finish before another starts. The result runs from
 * start to goal, or is null when the search is refused or finds nothing.
 */
#include "units/PathSearch.h"

#include <cmath>
#include <cstdlib>
#include <vector>

#include "core/PlayerTable.h"
#include "net/GameServer.h"
#include "objects/Entity.h"
#include "scenario/GameStateStruct.h"
#include "scenario/UnitTemplate.h"
#include "services/CLogManager.h"
#include "terrain/Grid.h"
#include "units/MovementCostTable.h"

namespace {

constexpr int kStepX[8] = {1, 1, 0, -1, -1, -1, 0, 1};
constexpr int kStepY[8] = {0, 1, 1, 1, 0, -1, -1, -1};
constexpr float kCoarseStraight = 8.0f, kCoarseDiagonal = 11.28f;
// Four times the normal coarse costs, so a group crosses danger only when the way round costs more
// than that.
constexpr float kDangerStraight = 32.0f, kDangerDiagonal = 45.12f;
constexpr float kLandStraight = 4.0f, kLandDiagonal = 8.0f;
constexpr int kTesseraTypeId = 25;

bool InGrid(int x, int y) {
  return x >= 0 && y >= 0 && x < static_cast<int>(kGridPoints) && y < static_cast<int>(kGridPoints);
}

GridCluster* ClusterAt(int x, int y) {
  return InGrid(x, y) ? theGrid->get_cluster(static_cast<unsigned>(x), static_cast<unsigned>(y)) : nullptr;
}

// Clears the running flag on every way out, so that a refused or failed search never blocks the next.
struct RunningScope {
  explicit RunningScope(bool& flag) : flag_(flag) { flag_ = true; }
  ~RunningScope() { flag_ = false; }
  bool& flag_;
};

}  // namespace

PathSearch& thePathSearch() {
  static PathSearch search;
  return search;
}

PathSearch::~PathSearch() = default;

bool PathSearch::MayStart(const char* who) const {
  // The network poll inside a search may run game code; a second search would spoil the grid
  // marks of the first.
  if (running_) {
    LogTai("PathSearch::%s: refused, another search is running\n", who);
    return false;
  }
  if (!theGrid) {
    LogTai("PathSearch::%s: no grid\n", who);
    return false;
  }
  return true;
}

bool PathSearch::IsMarked(bool cell, int x, int y) const {
  if (!InGrid(x, y)) return false;
  const unsigned ux = static_cast<unsigned>(x), uy = static_cast<unsigned>(y);
  if (cell) {
    const GridCellPassMask* m = theGrid->get_pass_mask(ux, uy);
    return m && (m->flags & GridCellPassMask::kSearchMark);
  }
  return theGrid->test_tile_search_mark(ux, uy);
}

void PathSearch::Mark(bool cell, int x, int y) {
  if (!InGrid(x, y)) return;
  const unsigned ux = static_cast<unsigned>(x), uy = static_cast<unsigned>(y);
  if (!cell) {
    theGrid->set_tile_search_mark(ux, uy);
  } else if (GridCellPassMask* m = theGrid->get_pass_mask(ux, uy)) {
    m->flags |= GridCellPassMask::kSearchMark;
  }
}

// Distance to the goal plus a charge for straying from the straight line between start and goal,
// which keeps the search narrow. The value can exceed the real cost, so the route found need not
// be the cheapest. From (0, 0) to (80, 0), the coarse estimate at (40, 8) is about 42.8 plus 8.
float PathSearch::Estimate(Kind kind, int x, int y) const {
  const float dx = static_cast<float>(x - goal_x), dy = static_cast<float>(y - goal_y);
  const float line = std::fabs(line_a * static_cast<float>(x) - line_b * static_cast<float>(y) + line_c);
  if (kind == Kind::Land) return std::sqrt(2.0f * (dx * dx + dy * dy)) + 4.0f * line;
  return std::sqrt(1.1f * (dx * dx + dy * dy)) + line;
}

bool PathSearch::IsWaterCell(int x, int y) const {
  const GridCluster* c = ClusterAt(x, y);
  if (!c) return false;
  if (!c->has_cells()) return true;  // open sea
  const GridCell* cell = theGrid->get_cell(static_cast<unsigned>(x), static_cast<unsigned>(y));
  return cell && cell->water_level > 0 && cell->water_kind_bits() == 0;
}

// Rounds the point down to its coarse cell and looks outward in rings of 0, 8 and 16 grid points;
// for x = 45 that covers 24 to 56. Without water there, the rounded point itself is returned.
void PathSearch::MoveToWater(int x, int y, int* outX, int* outY) const {
  const int X = x & ~7, Y = y & ~7;
  for (int r = 0; r <= 16; r += 8)
    for (int cx = X - r; cx <= X + r; cx += 8)
      for (int cy = Y - r; cy <= Y + r; cy += 8) {
        if (cx != X - r && cx != X + r && cy != Y - r && cy != Y + r) continue;  // inside the ring
        if (IsWaterCell(cx, cy)) {
          *outX = cx;
          *outY = cy;
          return;
        }
      }
  *outX = X;
  *outY = Y;
}

// Judges the point in cur_x and cur_y, which Search must set first; d only tells straight from
// diagonal. The step cost is written only when the answer is true.
bool PathSearch::Accept(Kind kind, int d, float* stepCost) const {
  const int x = cur_x, y = cur_y;
  const bool diagonal = d & 1;
  const GridCluster* c = ClusterAt(x, y);
  if (!c) return false;
  const unsigned ux = static_cast<unsigned>(x), uy = static_cast<unsigned>(y);
  switch (kind) {
    case Kind::Air:
    case Kind::Group: {
      // A marked cell is already in the list. It keeps its first cost and parent, even if a
      // cheaper way turns up later.
      if (IsMarked(true, x, y)) return false;
      int w = 0;
      if (danger_ && danger_->FindValueAt(x, y, &w))
        *stepCost = static_cast<float>(w) * (diagonal ? kDangerDiagonal : kDangerStraight);
      else
        *stepCost = diagonal ? kCoarseDiagonal : kCoarseStraight;
      return true;
    }
    case Kind::Water: {
      if (IsMarked(true, x, y)) return false;
      if (c->has_cells()) {
        const GridCell* cell = theGrid->get_cell(ux, uy);
        if (!cell || cell->water_level == 0 || cell->water_kind_bits() != 0) return false;
        // Near the goal a ship may reach the shore; elsewhere only wholly drowned cells.
        const bool nearGoal = std::abs(x - goal_x) <= 24 && std::abs(y - goal_y) <= 24;
        if (!nearGoal && cell->highest > cell->water_level) return false;
      }
      *stepCost = diagonal ? kCoarseDiagonal : kCoarseStraight;
      return true;
    }
    case Kind::Land: {
      if (!c->has_cells() || IsMarked(false, x, y)) return false;
      if (move_type == 0) {
        *stepCost = diagonal ? kLandDiagonal : kLandStraight;
        return true;
      }
      const unsigned tx = ux / 2, ty = uy / 2;
      float cost = StepCost(move_type, theGrid->get_tile_terrain(tx, ty), theGrid->get_tile_slope(tx, ty), weather);
      // An occupied tile takes 11 in place of its terrain cost, but only if the terrain is not
      // refused, so that occupation never opens a closed tile.
      if (!IsCostRefused(cost) && theGrid->tile_occupied(tx, ty)) cost = 11.0f;
      if (IsCostRefused(cost)) return false;
      // For these types the cost decides only whether a tile can be entered, not how much the step
      // adds.
      if (move_type == 5 || move_type == 6)
        *stepCost = diagonal ? kLandDiagonal : kLandStraight;
      else
        *stepCost = (diagonal ? kLandDiagonal : kLandStraight) * cost;
      return true;
    }
  }
  return false;
}

std::unique_ptr<PathPointList> PathSearch::Search(Kind kind, int sx, int sy, bool startIsCell, int gx, int gy) {
  const bool land = kind == Kind::Land;
  const bool coarse = !land;
  const bool pointsAreCells = coarse;  // the land search's neighbours are tiles
  const int step = coarse ? 8 : 2;
  const int limit = coarse ? kCoarseNodeLimit : kLandNodeLimit;
  const bool polls = (kind == Kind::Water || land) && theGameServer().NetworkGameActive;

  PathPointList list(0, PathPointList::kGrowBy);
  goal_x = gx;
  goal_y = gy;
  list.Push(sx, sy, 0.0f, 0.0f, startIsCell);

  const float dx = static_cast<float>(gx - sx), dy = static_cast<float>(gy - sy);
  const float len = std::sqrt(dx * dx + dy * dy);
  // Normalised line through start and goal for Estimate. Equal end points have no line, and zeros
  // avoid a division by zero.
  if (len > 0.0f) {
    line_a = dy / len;
    line_b = dx / len;
    line_c = (dx * static_cast<float>(sy) - dy * static_cast<float>(sx)) / len;
  } else {
    line_a = line_b = line_c = 0.0f;
  }

  int nextId = 0;
  int firstOpen = 0;  // every point before it is closed
  int found = -1;
  for (int expansion = 0;; ++expansion) {
    if (polls && expansion % kPollInterval == 0) theGameServer().PollTransport();
    while (firstOpen < list.count && (list.points[firstOpen].flags & PathPoint::kClosed)) ++firstOpen;
    // Gives up when all points are closed or the list outgrows its limit; both end as no route.
    if (firstOpen >= list.count || list.count > limit) break;
    PathPoint& p = list.points[firstOpen];
    p.flags |= PathPoint::kClosed;
    // Coarse points are multiples of 8, so within 4 means the same cell. Land points are all even
    // and step by 2, so they can meet the goal exactly.
    const bool atGoal = coarse ? std::abs(p.x - gx) <= 4 && std::abs(p.y - gy) <= 4 : p.x == gx && p.y == gy;
    if (atGoal) {
      found = firstOpen;
      break;
    }
    // InsertSorted moves the points: work from copies.
    const int px = p.x, py = p.y, pid = p.id;
    const float pcost = p.cost;
    for (int d = 0; d < 8; ++d) {
      cur_x = px + kStepX[d] * step;
      cur_y = py + kStepY[d] * step;
      float s = 0.0f;
      if (!Accept(kind, d, &s)) continue;
      const float cost = pcost + s;
      const int at = list.InsertSorted(cur_x, cur_y, cost, cost + Estimate(kind, cur_x, cur_y), pointsAreCells,
                                       ++nextId, pid, d);
      // A new point can be better than closed ones and land before them; without this step back
      // the scan would never visit it.
      if (at < firstOpen) firstOpen = at;
      Mark(pointsAreCells, cur_x, cur_y);
    }
  }

  // The marks live in the shared grid, so they are cleared on success and failure alike, or the
  // next search would take these points as visited. The flag of each point tells which of the two
  // kinds of mark to clear.
  for (int i = 0; i < list.count; ++i) {
    const PathPoint& p = list.points[i];
    if (!InGrid(p.x, p.y)) continue;
    if (p.flags & PathPoint::kCell)
      theGrid->clear_cell_search_mark(static_cast<unsigned>(p.x), static_cast<unsigned>(p.y));
    else
      theGrid->clear_tile_search_marks(static_cast<unsigned>(p.x), static_cast<unsigned>(p.y));
  }
  if (found < 0) return nullptr;

  // The parents lead from goal to start. The first walk counts the points, the second fills the
  // route from its end so that it reads from the start.
  int n = 0;
  for (const PathPoint* q = &list.points[found]; q; q = q->parent_id < 0 ? nullptr : list.FindById(q->parent_id)) ++n;
  auto route = std::make_unique<PathPointList>(n);
  int i = n;
  for (const PathPoint* q = &list.points[found]; q; q = q->parent_id < 0 ? nullptr : list.FindById(q->parent_id))
    route->points[--i] = *q;
  route->CopyFirstDirection();
  return route;
}

std::unique_ptr<PathPointList> PathSearch::FindAirPath(int x0, int y0, int x1, int y1) {
  if (!MayStart("FindAirPath")) return nullptr;
  RunningScope scope(running_);
  return Search(Kind::Air, x0 & ~7, y0 & ~7, true, x1 & ~7, y1 & ~7);
}

std::unique_ptr<PathPointList> PathSearch::FindGroupPath(int player, int x0, int y0, int x1, int y1) {
  if (!MayStart("FindGroupPath")) return nullptr;
  RunningScope scope(running_);
  // The enemies' UnitTessera: every member of an alliance other than the player's.
  std::vector<Entity*> towers;
  PlayerTable& players = thePlayerTable();
  if (PlayerRecord* own = players.get(player)) {
    const GameStateStruct& state = theGameStateStruct();
    for (int a = 0; a < 2; ++a) {
      if (a == own->alliance) continue;
      const AllianceMembers& members = state.alliances[a];
      for (int k = 0; k < members.count && k < AllianceMembers::kMax; ++k)
        if (PlayerRecord* rec = players.get(members.members[k]))
          for (Entity* e = rec->first_entity; e; e = e->next)
            if (e->tmpl && e->tmpl->type_id == kTesseraTypeId && e->props.is_dead == 0.0f) towers.push_back(e);
    }
  }
  PathPointList danger(0, PathPointList::kGrowBy);
  if (!towers.empty()) {
    // In coarse cells, taken from the first tower for all of them. A range of 400 gives 6 + 2 = 8.
    const int r = towers.front()->props.range_max / 64 + 2;
    for (Entity* e : towers) {
      unsigned ugx = 0, ugy = 0;
      theGrid->world_to_grid(e->props.x, e->props.y, &ugx, &ugy);
      const int ux = static_cast<int>(ugx & ~7u), uy = static_cast<int>(ugy & ~7u);
      // The strict circle test leaves out the rim, so the disc is symmetric although i and j stop
      // at r - 1. Contains keeps cells where discs overlap from being listed twice.
      for (int i = -r; i < r; ++i)
        for (int j = -r; j < r; ++j)
          if (i * i + j * j < r * r && !danger.Contains(ux + 8 * i, uy + 8 * j))
            danger.InsertSorted(ux + 8 * i, uy + 8 * j, 1.0f, 0.0f, true, 0, -1, 0);
    }
  }
  danger_ = &danger;
  auto route = Search(Kind::Group, x0 & ~7, y0 & ~7, true, x1 & ~7, y1 & ~7);
  // The list is local to this call, and a later air search would still read the pointer.
  danger_ = nullptr;
  return route;
}

std::unique_ptr<PathPointList> PathSearch::FindWaterPath(int x0, int y0, int x1, int y1) {
  if (!MayStart("FindWaterPath")) return nullptr;
  RunningScope scope(running_);
  int sx, sy, gx, gy;
  MoveToWater(x0, y0, &sx, &sy);
  MoveToWater(x1, y1, &gx, &gy);
  return Search(Kind::Water, sx, sy, true, gx, gy);
}

std::unique_ptr<PathPointList> PathSearch::FindLandPath(int x0, int y0, int x1, int y1, int moveType) {
  if (!MayStart("FindLandPath")) return nullptr;
  RunningScope scope(running_);
  // Both must be set before the endpoint lambda runs, which reads them for the pass mask.
  weather = static_cast<int>(theGameStateStruct().get_current_weather()->type);
  move_type = moveType;
  // A cell whose pass mask refuses the type holds tiles it cannot enter: start on the exact tile;
  // else from the cell's centre.
  auto endpoint = [this](int x, int y, int* ox, int* oy) {
    const GridCellPassMask* m =
        InGrid(x, y) ? theGrid->get_pass_mask(static_cast<unsigned>(x), static_cast<unsigned>(y)) : nullptr;
    if (m && m->get_bit(move_type, weather)) {
      *ox = x & ~1;
      *oy = y & ~1;
      return false;
    }
    *ox = (x & ~7) + 4;
    *oy = (y & ~7) + 4;
    return true;
  };
  int sx, sy, gx, gy;
  // For x = 47 an exact start is 46 and a cell centre 44. The goal's answer is not needed, since
  // only the start is put in the list.
  const bool startIsCell = endpoint(x0, y0, &sx, &sy);
  endpoint(x1, y1, &gx, &gy);
  return Search(Kind::Land, sx, sy, startIsCell, gx, gy);
}
