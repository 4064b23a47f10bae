/*
 * Builds the button panel for one point of a drawn path and carries out its clicks. Opening copies
 * the path tool's selected path and point into its panel fields, and the click actions take their
 * target from those fields. Closing clears them, so an action holds its own copies before it
 * closes the panel. Inserting a point and switching load, unload or return also hand the path to
 * StartUserPathOrders after the panel is closed.
 */
#include "gui/UserPathPanel.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "gui/GuiButtonGrid.h"
#include "gui/GuiHudButton.h"
#include "gui/GuiManager.h"
#include "gui/GuiServices.h"
#include "gui/HudTextKeys.h"
#include "objects/Entity.h"
#include "scenario/MissionServices.h"
#include "scenario/UserPaths.h"
#include "screens/GameView.h"
#include "screens/UserPathOrders.h"
#include "units/GroupOrder.h"

namespace {

// Subtracted from an icon id to get its index in the HUD texts: 0x20000BD gives 29.
constexpr int kIconTextBase = 0x20000A0;
constexpr int kIconSheets = 5;

void AddPanelButton(GuiButtonGrid* grid, int iconId, int sheet, int column, int row, GuiCallback action,
                    bool marked) {
  auto* b = new GuiHudButton(GuiRect{0, 0, 32, 32});
  b->SetStyle(3);
  b->SetId(iconId);
  char name[16];
  // A sheet outside 0 to 4 falls back to the nearest one, so the name is one of icons0 to icons4.
  std::snprintf(name, sizeof name, "icons%d", std::clamp(sheet, 0, kIconSheets - 1));
  b->SetIconTexture(LoadGuiTexture(theGuiManager().GetSkinDir(), name, 0));
  // Both texts are optional; when HudText returns null the button goes without.
  if (const char* tip = HudText(kHudIconTexts, iconId - kIconTextBase, false)) b->SetTooltip(tip);
  if (const char* help = HudText(kHudIconTexts, iconId - kIconTextBase, true)) b->SetHelpText(help);
  b->SetClickCallback(action, nullptr);
  b->marked = marked;
  grid->AddButton(b, column, row);
}

UserPathPoint* NewPoint(float x, float z) {
  auto* p = new UserPathPoint();
  p->x = x;
  p->z = z;
  p->size = 24.0f;
  p->building_id = -1;
  return p;
}

// The panel's path and point with the point's index; false without them.
bool PanelTarget(UserPath** path, UserPathPoint** point, int* index) {
  // IndexOf compares addresses only, so a panel point that is no longer on the path gives -1 and a
  // false result. The outputs may be set even then, so callers must go by the return value.
  UserPathTool& tool = theUserPathTool();
  if (!tool.panelPath || !tool.panelPoint) return false;
  *path = tool.panelPath;
  *point = tool.panelPoint;
  *index = tool.panelPath->IndexOf(tool.panelPoint);
  return *index >= 0;
}

void AfterInsert(UserPath* path) {
  // Must come before the orders start: a point added beyond an end pushes the old end into the
  // middle, where it loses its return bit and its load or unload kind.
  path->NormalizeFlags();
  ClosePathPointPanel();
  StartUserPathOrders(path);
}

void FinishFlagChange(UserPath* path) {
  ClosePathPointPanel();
  StartUserPathOrders(path);
}

// A new point beside the panel's point, halfway to its neighbour on that side; at an end of the
// path, as far beyond it as halfway to the neighbour on the other side.
void InsertPointBeside(bool after) {
  UserPath* path = nullptr;
  UserPathPoint* point = nullptr;
  int i = -1;
  // With fewer than two points there is no neighbour to measure the distance from.
  if (!PanelTarget(&path, &point, &i) || path->points.size() < 2) return;
  const int n = static_cast<int>(path->points.size());
  const int side = after ? i + 1 : i - 1;
  const UserPathPoint* a = path->points[static_cast<size_t>(i)];
  UserPathPoint* p;
  if (side < 0 || side >= n) {
    const UserPathPoint* b = path->points[static_cast<size_t>(after ? i - 1 : i + 1)];
    // Continues the line away from the neighbour: a at x 100 and b at x 80 put the new point at x
    // 110.
    p = NewPoint(a->x + (a->x - b->x) / 2.0f, a->z + (a->z - b->z) / 2.0f);
  } else {
    const UserPathPoint* b = path->points[static_cast<size_t>(side)];
    p = NewPoint((a->x + b->x) / 2.0f, (a->z + b->z) / 2.0f);
  }
  // insert places p in front of the given position, so i puts it before the panel's point and i +
  // 1 after it.
  path->points.insert(path->points.begin() + (after ? i + 1 : i), p);
  AfterInsert(path);
}

// Load or unload on the panel's point: off again when it is set, else set with the return bit.
void ToggleEndKind(int kind) {
  UserPath* path = nullptr;
  UserPathPoint* point = nullptr;
  int i = -1;
  if (!PanelTarget(&path, &point, &i)) return;
  // The kinds replace each other rather than combine. For load, 0x81 becomes 0, while 0 and 0x82
  // both become 0x81.
  if ((point->flags & kPathPointKindMask) == kind)
    point->flags &= ~(kPathPointKindMask | kPathPointReturn);
  else
    point->flags = (point->flags & ~kPathPointKindMask) | kind | kPathPointReturn;
  FinishFlagChange(path);
}

}  // namespace

void DeleteEditedUserPath() {
  UserPathTool& tool = theUserPathTool();
  tool.pathMode = kPathModeOff;
  delete tool.editedPath;
  // Cleared so that a second call, or the reset below, has nothing left to delete.
  tool.editedPath = nullptr;
}

void ResetUserPathTool() {
  // Has to run before the tool is overwritten, because the fresh copy would drop editedPath
  // without deleting the path.
  DeleteEditedUserPath();
  UserPathTool& tool = theUserPathTool();
  UserPathTool fresh;
  // The overlay's textures outlive the mission.
  fresh.texPathPoint = tool.texPathPoint;
  fresh.texFreePathPoint = tool.texFreePathPoint;
  fresh.texPathDash = tool.texPathDash;
  fresh.texReturnMark = tool.texReturnMark;
  tool = fresh;
}

void OpenPathPointPanel() {
  HudWindows& h = theHud();
  if (h.pathPointPanel) return;
  UserPathTool& tool = theUserPathTool();
  auto* grid = new GuiButtonGrid(4, 3);
  theGuiManager().AddWindow(grid);
  h.pathPointPanel = grid;
  tool.panelPath = tool.selectedPath;
  tool.panelPoint = tool.selectedPoint;

  int screenW = 0, screenH = 0;
  GuiManager::ScreenSize(&screenW, &screenH);
  const GameView& view = theGameView();
  const int width = grid->rect.right - grid->rect.left, height = grid->rect.bottom - grid->rect.top;
  // Keeps the panel's centre at least 96 pixels above the bottom edge: on a 600 pixel high screen
  // a mouse at 590 counts as 504.
  const int mouseY = std::min(view.mouseY, screenH - 96);
  grid->MoveTo(view.mouseX - width / 2 - 11, mouseY - height / 2);

  const UserPathPoint* point = tool.panelPoint;
  const int i = tool.panelPath ? tool.panelPath->IndexOf(point) : -1;
  const int last = tool.panelPath ? static_cast<int>(tool.panelPath->points.size()) - 1 : -1;
  const int flags = point ? point->flags : 0;
  AddPanelButton(grid, kPathIconAddBefore, 1, 0, 1, PathPanelAddPointBefore, false);
  AddPanelButton(grid, kPathIconAddAfter, 1, 1, 1, PathPanelAddPointAfter, false);
  // The buttons of row 0 depend on the point, and column closes the gaps: a last point that gets
  // no load button has unload in column 0 and return in column 1.
  int column = 0;
  // Load is offered on the first point only, and only when it is tied to a building to load at.
  if (i == 0 && point && point->building_id != -1)
    AddPanelButton(grid, kPathIconLoad, 4, column++, 0, PathPanelToggleLoad, (flags & 1) != 0);
  // Without a path i and last are both -1; testing i >= 0 keeps that from passing as the last
  // point.
  if (i >= 0 && i == last) AddPanelButton(grid, kPathIconUnload, 1, column++, 0, PathPanelToggleUnload, (flags & 2) != 0);
  if (i >= 0 && (i == 0 || i == last))
    AddPanelButton(grid, kPathIconReturn, 1, column++, 0, PathPanelFlipReturn, (flags & kPathPointReturn) != 0);
  AddPanelButton(grid, kPathIconRemovePoint, 1, 0, 2, PathPanelRemovePoint, false);
  AddPanelButton(grid, kPathIconRemovePath, 1, 1, 2, PathPanelRemovePath, false);
}

void ClosePathPointPanel() {
  UserPathTool& tool = theUserPathTool();
  tool.panelPath = nullptr;
  tool.panelPoint = nullptr;
  HudWindows& h = theHud();
  if (GuiWidget* panel = h.pathPointPanel) {
    // Cleared before the window is removed, so the HUD no longer refers to the panel during the
    // removal. With no panel open, the function just clears the target.
    h.pathPointPanel = nullptr;
    theGuiManager().RemoveWindow(panel, 1);
  }
}

void SelectPathPoint(UserPathPoint* point, UserPath* path) {
  if (!point || !path) return;
  GameView& view = theGameView();
  const float h = view.yaw;
  // Stands the camera 100 units back from the point against the view direction: at yaw 0 that is
  // the same x and z - 100.
  view.SetCameraPosition(point->x - 100.0f * std::sin(h), point->z - 100.0f * std::cos(h), -1.0f);
  view.SetCameraHeight(240.0f);
  const float target[3] = {point->x, 0.0f, point->z};
  AimCameraAt(target, view.GetCameraHeight());
  UserPathTool& tool = theUserPathTool();
  // The selection must be set before opening, which copies it to the panel fields. The panel
  // fields are set here as well because OpenPathPointPanel returns early when a panel is open, and
  // its buttons would otherwise keep acting on the old point.
  tool.selectedPoint = tool.panelPoint = point;
  tool.selectedPath = tool.panelPath = path;
  OpenPathPointPanel();
}

void StepPathPoint(bool backwards) {
  UserPathTool& tool = theUserPathTool();
  if (tool.pathMode == kPathModeOff || !tool.panelPath) return;
  UserPath* path = tool.panelPath;
  const int i = path->IndexOf(tool.panelPoint);
  const int n = static_cast<int>(path->points.size());
  // Two points are the least that leave somewhere to turn to at an end.
  if (i < 0 || n < 2) return;
  int next;
  if (backwards) {
    // The argument alone chooses the direction; walkBackwards is only flipped at an end, for the
    // caller to read. With three points, backwards from 0 and forwards from 2 both lead to point
    // 1.
    if (i == 0) {
      tool.walkBackwards = !tool.walkBackwards;
      next = 1;
    } else {
      next = i - 1;
    }
  } else if (i == n - 1) {
    tool.walkBackwards = !tool.walkBackwards;
    next = i - 1;
  } else {
    next = i + 1;
  }
  // Closing clears the panel's path and point, which is why path and next are held in locals, and
  // it lets the next call build buttons that suit the new point.
  ClosePathPointPanel();
  SelectPathPoint(path->points[static_cast<size_t>(next)], path);
}

int PathPanelAddPointBefore(GuiWidget*, void*) {
  InsertPointBeside(false);
  return 1;
}

int PathPanelAddPointAfter(GuiWidget*, void*) {
  InsertPointBeside(true);
  return 1;
}

int PathPanelToggleLoad(GuiWidget*, void*) {
  ToggleEndKind(kPathPointLoad);
  return 1;
}

int PathPanelToggleUnload(GuiWidget*, void*) {
  ToggleEndKind(kPathPointUnload);
  return 1;
}

int PathPanelFlipReturn(GuiWidget*, void*) {
  UserPath* path = nullptr;
  UserPathPoint* point = nullptr;
  int i = -1;
  if (!PanelTarget(&path, &point, &i)) return 1;
  point->flags ^= kPathPointReturn;
  FinishFlagChange(path);
  return 1;
}

int PathPanelRemovePoint(GuiWidget* w, void* data) {
  UserPath* path = nullptr;
  UserPathPoint* point = nullptr;
  int i = -1;
  if (!PanelTarget(&path, &point, &i)) return 1;
  // A path keeps at least two points, so removing one of the last two removes the whole path. The
  // panel fields are still set here, as PathPanelRemovePath reads them.
  if (path->points.size() <= 2) return PathPanelRemovePath(w, data);
  path->points.erase(path->points.begin() + i);
  UserPathTool& tool = theUserPathTool();
  // The tool's pointers to the point are dropped before it is deleted; closing the panel clears
  // panelPoint.
  tool.selectedPoint = nullptr;
  if (tool.dragPoint == point) tool.dragPoint = nullptr;
  if (tool.hoverPoint == point) tool.hoverPoint = nullptr;
  delete point;
  ClosePathPointPanel();
  return 1;
}

int PathPanelRemovePath(GuiWidget*, void*) {
  UserPathTool& tool = theUserPathTool();
  UserPath* path = tool.panelPath;
  if (!path || !tool.panelPoint) return 1;
  // The units are gathered from both directions first, so the loops over the orders have ended
  // before any unit is taken out of them.
  std::vector<Entity*> units;
  for (const std::vector<GroupOrder*>* orders : {&path->groups, &path->return_groups})
    for (const GroupOrder* o : *orders)
      for (int u = 0; u < o->GetUnitCount(); ++u)
        if (Entity* e = o->GetUnit(u)) units.push_back(e);
  for (Entity* e : units) RemoveUnitFromPathGroups(e);
  theUserPaths().Remove(path);
  // The path being drawn is in no list; it must not stay behind as a dangling pointer.
  if (tool.editedPath == path) tool.editedPath = nullptr;
  tool.dragPoint = nullptr;
  // Deleting the path deletes its points too, so the hovered and selected points are cleared
  // together with their path.
  if (tool.hoverPath == path) {
    tool.hoverPath = nullptr;
    tool.hoverPoint = nullptr;
  }
  if (tool.selectedPath == path) {
    tool.selectedPath = nullptr;
    tool.selectedPoint = nullptr;
  }
  delete path;
  ClosePathPointPanel();
  return 1;
}

int PathPanelMovePoint(GuiWidget*, void*) {
  UserPath* path = nullptr;
  UserPathPoint* point = nullptr;
  int i = -1;
  if (!PanelTarget(&path, &point, &i)) return 1;
  UserPathTool& tool = theUserPathTool();
  tool.pathMode = kPathModeMovingPoint;
  tool.dragPoint = point;
  // A point that is moved leaves its building: it becomes a free point with the default size
  // again.
  if (point->building_id != -1) {
    point->building_id = -1;
    point->size = 24.0f;
  }
  ClosePathPointPanel();
  return 1;
}

int PathPanelToggleLoadUnload(GuiWidget*, void*) {
  UserPath* path = nullptr;
  UserPathPoint* point = nullptr;
  int i = -1;
  if (!PanelTarget(&path, &point, &i)) return 1;
  const int kind = point->flags & kPathPointKindMask;
  // Kind 3 is load and unload together. Any other kind becomes 3 and 3 becomes 0, with the return
  // bit kept: 0x81 gives 0x83, then 0x80.
  point->flags = (point->flags & kPathPointReturn) | (kind == 3 ? 0 : 3);
  ClosePathPointPanel();
  return 1;
}
