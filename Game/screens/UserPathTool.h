#pragma once
// The path tool of the game view: its mode, the path being drawn, what is under the cursor and
// what was clicked. The finished paths are theUserPaths() (scenario/UserPaths.h).
#include "render/CrFrame.h"
#include "services/Vec3.h"

class Entity;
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

// The buildings a path may start or end on: the big airport and the harbour.
bool IsPathHubType(int type);
bool IsPathHub(const Entity* entity);
// A point on a hub covers 1.5 x the larger ground extent of the building.
float PathHubRadius(const Entity* hub);
// Button 0 is left, 1 right; true when the tool took the event. Left releases add points, end a drag
// and send the selection along a path, a right release ends the path being drawn; Shift turns a
// release in the idle tool into drawing.
bool HandleUserPathClick(int button, bool down);
// Once per in-game frame: the path and point under the cursor ray, or the dragged point following
// the cursor.
void UpdateUserPathHover(const Vec3& rayOrigin, const Vec3& rayDir);
// q = a + t (b - a), nearest to p on the line through a and b; returns t. Two ends at one place
// give t = -1 and q = a, which no test for 0 <= t <= 1 takes for a hit.
float ClosestPointOnSegment(const Vec3& a, const Vec3& b, const Vec3& p, Vec3& q);
