#pragma once
// The path tool of the game view: its mode, the path being drawn, what is under the cursor and
// what was clicked. The finished paths are theUserPaths() (scenario/UserPaths.h).
#include "render/CrFrame.h"

struct UserPath;
struct UserPathPoint;
class GroupOrderQueue;

constexpr int kPathModeOff = 0;
constexpr int kPathModeDrawing = 1;
constexpr int kPathModeIdle = 2;         // the paths shown, units can be assigned
constexpr int kPathModeMovingPoint = 3;  // a point chosen in the path panel follows the cursor
constexpr int kPathModeDragging = 4;     // a point dragged with the mouse

struct UserPathTool {
  UserPathTool();
  int pathMode = kPathModeOff;
  UserPath* editedPath = nullptr;  // the path being drawn: in no list yet, the tool's alone
  UserPath* hoverPath = nullptr;   // under the cursor, found anew every frame
  UserPathPoint* hoverPoint = nullptr;
  UserPath* selectedPath = nullptr;  // chosen by a click; overrides the hover pair
  UserPathPoint* selectedPoint = nullptr;
  UserPathPoint* dragPoint = nullptr;  // follows the cursor in modes 3 and 4
  GroupOrderQueue* pathOrders = nullptr;  // every group order along a user path
  // The path panel's own: the path and point it shows, and its next-unit button's direction.
  UserPath* panelPath = nullptr;
  UserPathPoint* panelPoint = nullptr;
  bool walkBackwards = false;
  // The overlay's textures: a point, a point on no building, the dashes and the return mark.
  TextureSlot texPathPoint = -1, texFreePathPoint = -1, texPathDash = -1, texReturnMark = -1;
};
UserPathTool& theUserPathTool();
// STUB: the view's user paths ("Selecting and giving orders: ...") replace this least form, which
// consumes no click. Button 0 is left, 1 right; true when the tool took the event.
bool HandleUserPathClick(int button, bool down);
