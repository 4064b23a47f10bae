/*
 * Turns mouse input into user paths. Once a frame UpdateUserPathHover stores the path and point
 * under the cursor in the one shared UserPathTool, or moves the dragged point; HandleUserPathClick
 * acts on that stored state rather than searching again. pathMode decides what a click means:
 * adding points, dragging, settling a point from the panel, or sending the selection along the
 * hovered path. A path being drawn belongs to the tool until FinishEditedPath hands it to the list
 * of finished paths or deletes it.
 */
#include "screens/UserPathTool.h"

#include <algorithm>
#include <vector>

#include "ai/TAIUnitList.h"
#include "core/RunFrame.h"
#include "gui/GuiManager.h"
#include "gui/UserPath.h"
#include "objects/Entity.h"
#include "render/Cr2D.h"
#include "scenario/UnitTemplate.h"
#include "scenario/UserPaths.h"
#include "screens/GameView.h"
#include "screens/ScreenServices.h"
#include "screens/UserPathOrders.h"
#include "terrain/Grid.h"
#include "units/GroupOrderQueue.h"
#include "units/UnitProjection.h"

UserPathTool::UserPathTool() : pathOrders(&theLocalGroupOrders()) {}

UserPathTool& theUserPathTool() {
  static UserPathTool tool;
  return tool;
}

void SetUserPathTextures(int point, int freePoint, int dash, int returnMark) {
  UserPathTool& tool = theUserPathTool();
  tool.texPathPoint = point;
  tool.texFreePathPoint = freePoint;
  tool.texPathDash = dash;
  tool.texReturnMark = returnMark;
}

namespace {

constexpr int kKeyShiftLeft = 42, kKeyShiftRight = 54;
constexpr int kTypeBigAirport = 64, kTypeHarbor = 65;
constexpr float kGroundPointRadius = 24.0f;
constexpr float kSegmentPickDistance = 12.0f;
constexpr int kHubPointFlags = kPathPointLoad | kPathPointReturn;

bool ShiftHeld() {
  const GameView& view = theGameView();
  return view.IsKeyDown(kKeyShiftLeft) || view.IsKeyDown(kKeyShiftRight);
}

float GroundHeight(float x, float z) { return theGrid ? theGrid->height_at(x, z) : 0.0f; }

// Snaps the point to the hub's own position, so it does not matter where on the building the
// cursor was. The flags are left to the caller.
void PlaceOnHub(UserPathPoint* point, const Entity* hub) {
  point->building_id = static_cast<int>(hub->props.id);
  point->x = static_cast<float>(hub->props.x);
  point->z = static_cast<float>(hub->props.y);
  point->size = PathHubRadius(hub);
}

// The first path of the list that holds the point, and the point's index in it.
UserPath* PathHolding(const UserPathPoint* point, int* index) {
  for (UserPath* path : theUserPaths().paths) {
    const int i = path ? path->IndexOf(point) : -1;
    if (i >= 0) {
      if (index) *index = i;
      return path;
    }
  }
  if (index) *index = -1;
  return nullptr;
}

// Empty transporters on a path that starts on a building head back to that building.
bool AllEmptyTransporters(const TAIUnitList& list) {
  for (uint16_t i = 0; i < list.Count(); ++i) {
    const Entity* e = list.Get(i);
    // A unit with no capacity would pass the comparison as 0 == 0, so it is ruled out first.
    if (!e || e->props.cargo_capacity == 0 || e->props.cargo_free != e->props.cargo_capacity) return false;
  }
  return true;
}

bool AssignSelection(UserPath* path) {
  const PickResults& pick = thePickResults();
  bool reverse = theGameView().IsCtrlHeld();
  // The list belongs to this function until AssignUserPath takes it over, so only the early return
  // deletes it.
  auto* list = new TAIUnitList(TAIUnitList::kWithValues);
  for (Entity* e = theViewInput().SelectedEntity; e; e = e->next_selected) list->Add(e);
  if (list->Count() == 0) {
    delete list;
    return false;
  }
  // This can only switch reverse on: with Ctrl held as well the units still go in reverse.
  if (AllEmptyTransporters(*list) && !path->points.empty() && path->points.front()->building_id != -1) reverse = true;
  AssignUserPath(list, path, reverse, nullptr, pick.CursorGroundValid ? &pick.CursorGround : nullptr, true);
  return true;
}

// A press outside the left-button drag: only the point chosen in the path panel settles here.
bool HandlePress(int button) {
  UserPathTool& tool = theUserPathTool();
  const PickResults& pick = thePickResults();
  if (tool.pathMode != kPathModeMovingPoint || button != 0 || !pick.CursorGroundValid) return false;
  // The hover step has put the point under the cursor; over a hub it takes the building too.
  if (tool.dragPoint && IsPathHub(pick.HoverEntity)) {
    tool.dragPoint->building_id = static_cast<int>(pick.HoverEntity->props.id);
    tool.dragPoint->size = PathHubRadius(pick.HoverEntity);
  }
  // The tool lets go of the point before it turns idle, or a later left release would be taken for
  // the end of a drag.
  tool.dragPoint = nullptr;
  tool.pathMode = kPathModeIdle;
  return true;
}

void AppendDrawnPoint() {
  UserPathTool& tool = theUserPathTool();
  const PickResults& pick = thePickResults();
  if (!tool.editedPath) tool.editedPath = new UserPath();
  Entity* hover = pick.HoverEntity;
  if (hover) {
    // Over an entity that is no hub the click adds nothing, not even the ground point beneath it.
    if (!IsPathHub(hover)) return;
    auto* point = new UserPathPoint();
    point->flags = kHubPointFlags;
    PlaceOnHub(point, hover);
    tool.editedPath->points.push_back(point);
  } else if (pick.CursorGroundValid) {
    auto* point = new UserPathPoint();
    point->x = pick.CursorGround.x;
    point->z = pick.CursorGround.z;
    tool.editedPath->points.push_back(point);
  }
}

// Closes the path being drawn: it joins the list with two points or more and is dropped with fewer.
void FinishEditedPath() {
  UserPathTool& tool = theUserPathTool();
  // A selected path and point pin the hover to themselves; dropping them lets it follow the cursor
  // again.
  tool.selectedPath = nullptr;
  tool.selectedPoint = nullptr;
  if (tool.editedPath && tool.editedPath->points.size() >= 2)
    theUserPaths().paths.push_back(tool.editedPath);
  else
    delete tool.editedPath;
  tool.editedPath = nullptr;
  tool.pathMode = kPathModeIdle;
}

bool HandleRelease(int button, bool shift) {
  UserPathTool& tool = theUserPathTool();
  const ViewInput& in = theViewInput();
  // The release that ends a camera drag must neither add a point nor close the path.
  if (in.cameraDragActive) return false;
  // The mode changes before the button is looked at, so the Shift click that starts drawing
  // already lays the first point.
  if (shift && tool.pathMode == kPathModeIdle) tool.pathMode = kPathModeDrawing;
  if (tool.pathMode == kPathModeDrawing) {
    if (button == 0) {
      // A click on an existing point or path selects it; a new point is added only where nothing
      // is hovered.
      if (tool.hoverPoint) {
        tool.selectedPoint = tool.hoverPoint;
        tool.selectedPath = tool.hoverPath;
      } else if (tool.hoverPath) {
        tool.selectedPath = tool.hoverPath;
      } else {
        AppendDrawnPoint();
      }
    } else if (button == 1) {
      FinishEditedPath();
    }
    return false;
  }
  if (tool.pathMode == kPathModeIdle && button == 0 && in.SelectedEntity && tool.hoverPath &&
      !thePickResults().HoverEntity)
    return AssignSelection(tool.hoverPath);
  return false;
}

}  // namespace

bool IsPathHubType(int type) { return type == kTypeBigAirport || type == kTypeHarbor; }

bool IsPathHub(const Entity* entity) { return entity && entity->tmpl && IsPathHubType(entity->tmpl->type_id); }

float PathHubRadius(const Entity* hub) {
  const UnitProjection* proj = hub && hub->tmpl ? hub->tmpl->projection.get() : nullptr;
  // A building of 4 by 6 gives 9; without a projection the extent counts as 1 and the result is
  // 1.5.
  return 1.5f * static_cast<float>(proj ? std::max(proj->width, proj->depth) : 1u);
}

bool HandleUserPathClick(int button, bool down) {
  UserPathTool& tool = theUserPathTool();
  if (tool.pathMode == kPathModeOff) return false;
  const bool shift = ShiftHeld();
  if (button == 0 && !shift && (tool.pathMode == kPathModeIdle || tool.pathMode == kPathModeDragging)) {
    if (down) {
      // With units selected the press starts no drag, so that the release can send them along the
      // hovered path.
      if (tool.hoverPoint && !theViewInput().SelectedEntity && theGuiManager().GetCursor() == 0) {
        tool.dragPoint = tool.hoverPoint;
        tool.pathMode = kPathModeDragging;
        return true;
      }
    } else if (tool.dragPoint) {
      // The path is looked up while dragPoint is still set; its units are then sent anew because
      // the route has changed.
      UserPath* path = PathHolding(tool.dragPoint, nullptr);
      tool.dragPoint = nullptr;
      tool.pathMode = kPathModeIdle;
      if (theUserPaths().Count() > 0) StartUserPathOrders(path);
      return true;
    }
  }
  return down ? HandlePress(button) : HandleRelease(button, shift);
}

float ClosestPointOnSegment(const Vec3& a, const Vec3& b, const Vec3& p, Vec3& q) {
  Vec3 ab, ap;
  ab.Subtract(&b, &a);
  ap.Subtract(&p, &a);
  const float length2 = ab.LengthSquared();
  // No length, no direction: 0/0 would give NaN, which compares false everywhere and leaves the
  // caller's bounds test to chance.
  if (!(length2 > 0.0f)) {
    q = a;
    return -1.0f;
  }
  // t is not clamped. With a at 0, b at 10 and p at 12 on one axis it is 120 / 100 = 1.2 and q
  // lies beyond b, so callers test the range themselves.
  const float t = ap.Dot(&ab) / length2;
  q.Lerp(&a, &b, t);
  return t;
}

void UpdateUserPathHover(const Vec3& rayOrigin, const Vec3& rayDir) {
  UserPathTool& tool = theUserPathTool();
  // Cleared before the mode is tested, so that switching the tool off leaves no stale hover for a
  // click to act on.
  tool.hoverPath = nullptr;
  tool.hoverPoint = nullptr;
  if (tool.pathMode == kPathModeOff) return;
  const PickResults& pick = thePickResults();
  const std::vector<UserPath*>& paths = theUserPaths().paths;

  if ((tool.pathMode == kPathModeMovingPoint || tool.pathMode == kPathModeDragging) && tool.dragPoint) {
    UserPathPoint* point = tool.dragPoint;
    int index = -1;
    PathHolding(point, &index);
    if (Entity* hover = pick.HoverEntity) {
      // Only a path's first point goes onto a building, and only onto a hub.
      if (index == 0 && IsPathHub(hover)) {
        PlaceOnHub(point, hover);
        point->flags |= kHubPointFlags;
      }
      // Over an entity that cannot take the point, it stays where it was last put.
      return;
    }
    // Away from the hub the first point loses its load flag; the return flag is left as it is.
    if (index == 0) point->flags &= ~kPathPointLoad;
    point->building_id = -1;
    point->size = kGroundPointRadius;
    if (pick.CursorGroundValid) {
      point->x = pick.CursorGround.x;
      point->z = pick.CursorGround.z;
    }
    return;
  }

  // Both must be set: a path selected without a point does not stop the search below.
  if (tool.selectedPath && tool.selectedPoint) {
    tool.hoverPath = tool.selectedPath;
    tool.hoverPoint = tool.selectedPoint;
    return;
  }

  // Points first; where spheres overlap the later point wins. The heights are kept for the
  // segments: the terrain lookups are most of the step's time.
  static std::vector<float> heights;
  // Static, so the storage is reused from frame to frame instead of being allocated again.
  heights.clear();
  for (UserPath* path : paths) {
    if (!path) continue;
    for (UserPathPoint* p : path->points) {
      const Vec3 centre{p->x, GroundHeight(p->x, p->z), p->z};
      heights.push_back(centre.y);
      float t = 0.0f;
      // Half of size goes into the sphere test: a ground point of size 24 is hit within 12.
      if (crRaySphereHit(&centre, 0.5f * p->size, &rayOrigin, &rayDir, &t)) {
        tool.hoverPoint = p;
        tool.hoverPath = path;
      }
    }
  }
  if (tool.hoverPoint || !pick.CursorGroundValid) return;

  // Then the segments near the ground point; the first one wins.
  const Vec3& ground = pick.CursorGround;
  const float* height = heights.data();
  for (UserPath* path : paths) {
    if (!path) continue;
    const float* pathHeights = height;
    // Advanced before short paths are skipped: a path of one point has stored a height too, and
    // leaving it unread would shift the heights of the paths after it. Null paths stored none.
    height += path->points.size();
    if (path->points.size() < 2) continue;
    const UserPathPoint* first = path->points[0];
    Vec3 a{first->x, pathHeights[0], first->z};
    for (size_t i = 1; i < path->points.size(); ++i) {
      const UserPathPoint* next = path->points[i];
      const Vec3 b{next->x, pathHeights[i], next->z};
      Vec3 q, d;
      const float t = ClosestPointOnSegment(a, b, ground, q);
      // The distance counts height as well. The segment runs straight between its end heights, so
      // where it passes 15 above a hollow, the ground below it is no hit.
      if (t >= 0.0f && t <= 1.0f && d.Subtract(&q, &ground)->Length() < kSegmentPickDistance) {
        tool.hoverPath = path;
        return;
      }
      a = b;
    }
  }
}
