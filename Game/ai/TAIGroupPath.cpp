/*
 * Turns a travel goal into a path stored on the group: the first unit's grid cell is the start, a
 * goal cell is chosen, the path search is asked, and the result tells whether a path came back.
 * The old path is dropped before the search, so a failed search leaves no stale one behind. The
 * group's and units' cursors count along the path and so have to restart with a new one; some
 * planners leave that to RequestPath, others do it themselves.
 */
#include "ai/TAIGroupPath.h"

#include <algorithm>

#include "ai/TAIGroup.h"
#include "ai/TAIIsleCluster.h"
#include "net/GameServer.h"
#include "objects/Entity.h"
#include "scenario/GameStateStruct.h"
#include "services/CLogManager.h"
#include "terrain/Grid.h"
#include "units/MovementCostTable.h"
#include "units/PathSearch.h"
#include "units/UnitBase.h"

namespace {

bool InGrid(int x, int y) { return x >= 0 && y >= 0 && x < static_cast<int>(kGridPoints) && y < static_cast<int>(kGridPoints); }

int Weather() { return static_cast<int>(theGameStateStruct().get_current_weather()->type); }

// The movement cost of the type on the tile holding the grid point.
float CellCost(int x, int y, int moveType, int weather) {
  // A tile covers two grid points on each axis: points 6 and 7 both read tile 3.
  const unsigned tx = static_cast<unsigned>(x) / 2, ty = static_cast<unsigned>(y) / 2;
  return StepCost(moveType, theGrid->get_tile_terrain(tx, ty), theGrid->get_tile_slope(tx, ty), weather);
}

void ResetCursors(TAIGroup* group) {
  group->pathPoint = group->nextPathPoint = 0;
  // IsUnit guards the cast, as the cursors exist only in UnitBase.
  for (uint16_t i = 0; i < group->units->Count(); ++i)
    if (Entity* e = group->units->Get(i); e && e->IsUnit()) {
      UnitBase* u = static_cast<UnitBase*>(e);
      u->tai_last_path_point = 0;
      u->tai_path_advance = 0;
    }
}

bool FirstUnitCell(const TAIGroup* group, int* x, int* y) { return EntityGridCell(group->FirstUnit(), x, y); }

// An open water cell: a cluster without cells, or water with no structure in the cell.
bool IsWaterCandidate(int x, int y) {
  if (!InGrid(x, y)) return false;
  const GridCluster* c = theGrid->get_cluster(static_cast<unsigned>(x), static_cast<unsigned>(y));
  if (!c) return false;
  if (!c->has_cells()) return true;
  const GridCell* cell = theGrid->get_cell(static_cast<unsigned>(x), static_cast<unsigned>(y));
  return cell && cell->water_level > 0 && (cell->flags & kCellWaterBits) == 0;
}

}  // namespace

bool EntityGridCell(const Entity* e, int* gx, int* gy) {
  // On failure the outputs stay unwritten, so callers must check the result before they read them.
  if (!e || !theGrid) return false;
  unsigned ux = 0, uy = 0;
  theGrid->world_to_grid(e->props.x, e->props.y, &ux, &uy);
  *gx = static_cast<int>(ux);
  *gy = static_cast<int>(uy);
  return true;
}

std::unique_ptr<PathPointList> RequestPath(TAIGroup* group, int fromX, int fromY, int toX, int toY, int moveType) {
  PathSearch& search = thePathSearch();
  std::unique_ptr<PathPointList> path;
  if (moveType == 0)
    path = search.FindAirPath(fromX, fromY, toX, toY);
  else if (moveType == 5 || moveType == 6)
    path = search.FindWaterPath(fromX, fromY, toX, toY);
  else
    path = search.FindLandPath(fromX, fromY, toX, toY, moveType);
  // The cursors stay as they are when the search fails. A null group merely gets the path
  // returned.
  if (path && group) ResetCursors(group);
  return path;
}

bool PlanPathToGroup(TAIGroup* group, TAIGroup* other, bool both) {
  if (!group || !other) return false;
  int ax, ay, bx, by;
  if (!FirstUnitCell(group, &ax, &ay) || !FirstUnitCell(other, &bx, &by)) {
    group->path.reset();
    if (both) other->path.reset();
    return false;
  }
  if (both) {
    // One shared type sends both groups through the same search: 2 and 5 give 5, the water search.
    const int type = std::max(group->GroupMoveType(), other->GroupMoveType());
    group->path.reset();
    other->path.reset();
    LogTai("\n movement_type : %d", type);
    group->path = RequestPath(group, ax, ay, bx, by, type);
    other->path = RequestPath(other, bx, by, ax, ay, type);
  } else {
    group->path.reset();
    group->path = RequestPath(group, ax, ay, bx, by, group->GroupMoveType());
  }
  // Only the first group's path counts for the result; with both set, the other's may still be
  // null.
  return group->path != nullptr;
}

bool PlanPathNearEntity(TAIGroup* group, uint32_t entityId) {
  if (!group) return false;
  group->path.reset();
  // Id 0 stands for no target and is not looked up; the null target then fails in EntityGridCell.
  Entity* target = entityId ? theGameServer().FindEntityById(entityId) : nullptr;
  int sx, sy, ex, ey;
  if (!FirstUnitCell(group, &sx, &sy) || !EntityGridCell(target, &ex, &ey)) return false;
  const int type = group->GroupMoveType();
  const int weather = Weather();
  // The rings widen from 1 to 5 and the first cell that passes is taken, in order of dx and then
  // dy, not by distance to the group. If the search to that cell fails, no further cell is tried.
  for (int r = 1; r <= 5; ++r)
    for (int dx = -r; dx <= r; ++dx)
      for (int dy = -r; dy <= r; ++dy) {
        // Keeps just the border of the square, since smaller rings covered the inside: at r = 2,
        // 16 of the 25 cells remain.
        if (dx != -r && dx != r && dy != -r && dy != r) continue;
        const int x = ex + dx, y = ey + dy;
        if (!InGrid(x, y)) continue;
        float cost = CellCost(x, y, type, weather);
        // Puts an occupied tile above the limit of 10, so it is refused like impassable ground.
        if (theGrid->tile_occupied(static_cast<unsigned>(x) / 2, static_cast<unsigned>(y) / 2)) cost = 11.0f;
        if (cost < 10.0f) {
          group->path = RequestPath(group, sx, sy, x, y, type);
          return group->path != nullptr;
        }
      }
  return false;
}

bool PlanPathToEntity(TAIGroup* group, Entity* entity) {
  if (!group) return false;
  group->path.reset();
  int sx, sy, ex, ey;
  if (!FirstUnitCell(group, &sx, &sy) || !EntityGridCell(entity, &ex, &ey)) return false;
  group->path = RequestPath(group, sx, sy, ex, ey, group->GroupMoveType());
  return group->path != nullptr;
}

// The column scan stops at the grid's edge: a start outside the grid has no goal.
bool PlanPathToSquare(TAIGroup* group, int gx, int gy) {
  if (!group || !theGrid) return false;
  group->path.reset();
  // GroupType only reads stored bits, so they are refreshed before the choice between air and
  // ground.
  group->UpdateGroupType();
  // GroupMoveType never returns 0, so the type that selects the air search has to be set here.
  const bool air = group->GroupType() == TAIGroup::TYPE_AIR;
  // An AIR group flies to its square with the air search.
  const int type = air ? 0 : group->GroupMoveType();
  int goalX = 0, goalY = 0;
  bool found = false;
  if (air) {
    for (int i = 0; i < 8 && !found; ++i)
      for (int j = 0; j < 8 && !found; ++j) {
        // Samples lie 8 grid points apart: from gx = 64 the columns are 64, 72 and so on up to
        // 120.
        const int x = gx + 8 * i, y = gy + 8 * j;
        const GridCluster* c =
            InGrid(x, y) ? theGrid->get_cluster(static_cast<unsigned>(x), static_cast<unsigned>(y)) : nullptr;
        // The point is reduced to its square within the cluster: x = 72 gives 72 / 8 = 9, and 9 %
        // 8 = 1. A null cluster blocks nothing.
        if (c && c->is_flight_obstacle((x / 8) % 8, (y / 8) % 8)) continue;
        goalX = x;
        goalY = y;
        found = true;
      }
  } else if (InGrid(gx, gy)) {
    const int weather = Weather();
    for (int y = gy; y < static_cast<int>(kGridPoints); ++y)
      if (CellCost(gx, y, type, weather) < 10.0f) {
        goalX = gx;
        goalY = y;
        found = true;
        break;
      }
  }
  int sx, sy;
  if (!found || !FirstUnitCell(group, &sx, &sy)) return false;
  group->path = RequestPath(group, sx, sy, goalX, goalY, type);
  return group->path != nullptr;
}

bool PlanPathToClusterSquare(TAIGroup* group, const TAIIsleCluster* record, int sx, int sy) {
  if (!record) return false;
  // A cluster is 64 grid points wide, in 8 squares of 8: cluster 2, square 3 gives 2 * 64 + 8 * 3
  // = 152.
  return PlanPathToSquare(group, record->clusterX * 64 + 8 * sx, record->clusterY * 64 + 8 * sy);
}

bool PlanPathToNowhere(TAIGroup* group) {
  // The point lies outside the grid. A group that is not of type AIR finds no goal there and ends
  // without a path; an AIR group passes the point on to the air search.
  PlanPathToSquare(group, -1, -1);
  return group && group->path != nullptr;
}

bool PlanWaterPathNearEntity(TAIGroup* group, Entity* target) {
  if (!group) return false;
  group->path.reset();
  // The cursors restart before the outcome is known, so they are reset even if no path is found.
  ResetCursors(group);
  int sx, sy, ex, ey;
  if (!FirstUnitCell(group, &sx, &sy) || !EntityGridCell(target, &ex, &ey)) return false;
  bool found = false;
  int bestX = 0, bestY = 0;
  // Rings run inwards: 40, 32, 24, 16, 8. Once one holds a candidate the smaller ones are skipped,
  // and within that ring the cell nearest to the group's start wins, by squared distance.
  for (int r = 40; r >= 8 && !found; r -= 8) {
    int64_t best = 0;
    for (int dx = -r; dx <= r; dx += 8)
      for (int dy = -r; dy <= r; dy += 8) {
        if (dx != -r && dx != r && dy != -r && dy != r) continue;
        const int x = ex + dx, y = ey + dy;
        if (!IsWaterCandidate(x, y)) continue;
        const int64_t d = int64_t{x - sx} * (x - sx) + int64_t{y - sy} * (y - sy);
        if (!found || d < best) {
          found = true;
          best = d;
          bestX = x;
          bestY = y;
        }
      }
  }
  if (!found) return false;
  group->path = thePathSearch().FindWaterPath(sx, sy, bestX, bestY);
  // Notes which entity the path leads to, or 0 when the search failed.
  group->targetId = group->path ? target->props.id : 0;
  return group->path != nullptr;
}

bool PlanWaterPathToPoint(TAIGroup* group, int x, int y) {
  if (!group) return false;
  group->path.reset();
  int sx, sy;
  // Without a first unit the search is skipped, yet the cursors and targetId are still reset
  // below, since a trip to a point has no target entity.
  if (FirstUnitCell(group, &sx, &sy)) group->path = thePathSearch().FindWaterPath(sx, sy, x, y);
  ResetCursors(group);
  group->targetId = 0;
  return group->path != nullptr;
}

bool PlanGroupPathToPoint(TAIGroup* group, int x, int y) {
  if (!group) return false;
  group->path.reset();
  int sx, sy;
  // This search is given the player instead of a movement type, so GroupMoveType plays no part.
  if (FirstUnitCell(group, &sx, &sy)) group->path = thePathSearch().FindGroupPath(group->player, sx, sy, x, y);
  ResetCursors(group);
  group->targetId = 0;
  return group->path != nullptr;
}

bool PlanGroupPathToEntity(TAIGroup* group, Entity* entity) {
  if (!group) return false;
  group->path.reset();
  int sx, sy, ex, ey;
  if (FirstUnitCell(group, &sx, &sy) && EntityGridCell(entity, &ex, &ey))
    group->path = thePathSearch().FindGroupPath(group->player, sx, sy, ex, ey);
  // Here the cursors restart only with a new path, unlike in PlanGroupPathToPoint.
  if (group->path) ResetCursors(group);
  // A path exists only if EntityGridCell accepted the entity, so it cannot be null where its id is
  // read.
  group->targetId = group->path ? entity->props.id : 0;
  return group->path != nullptr;
}
