#pragma once
// The tactical AI's travel goals turned into coarse path requests for its groups: to another
// group, an entity, a cluster square, a free place near a target or a point. Each picks the
// search for the group's movement type; a new group path resets the group's and its units' path
// cursors. Coordinates are grid units.
#include <memory>

#include "units/PathPointList.h"

class Entity;
class TAIGroup;
class TAIIsleCluster;

// Air (0): the air search; water (5, 6): the water search; others the land search of the type.
std::unique_ptr<PathPointList> RequestPath(TAIGroup* group, int fromX, int fromY, int toX, int toY, int moveType);
// With both, the two groups get paths to each other with the higher of their move types.
bool PlanPathToGroup(TAIGroup* group, TAIGroup* other, bool both);
// To a passable cell within 5 of the entity.
bool PlanPathNearEntity(TAIGroup* group, uint32_t entityId);
bool PlanPathToEntity(TAIGroup* group, Entity* entity);
// To the first passable cell up the column from (gx, gy); an AIR group takes the first cell of the
// 8 x 8 from there that is no flight obstacle.
bool PlanPathToSquare(TAIGroup* group, int gx, int gy);
bool PlanPathToClusterSquare(TAIGroup* group, const TAIIsleCluster* record, int sx, int sy);
bool PlanPathToNowhere(TAIGroup* group);
// To open water near the target: the outermost ring (40 down to 8) with a water cell wins.
bool PlanWaterPathNearEntity(TAIGroup* group, Entity* target);
bool PlanWaterPathToPoint(TAIGroup* group, int x, int y);
bool PlanGroupPathToPoint(TAIGroup* group, int x, int y);
bool PlanGroupPathToEntity(TAIGroup* group, Entity* entity);
// The entity's grid cell; false without an entity or a grid.
bool EntityGridCell(const Entity* e, int* gx, int* gy);
