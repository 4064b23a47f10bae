// User paths in the view: drawing, picking and dragging points, the tool's modes, sending the
// selection along a path (forward, in reverse, empty transporters back to their hub) and the mark
// of the units that follow a path.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "ai/TAIUnitList.h"
#include "core/ObjectFactory.h"
#include "core/RunFrame.h"
#include "gui/MessageLines.h"
#include "gui/UserPath.h"
#include "objects/EntityFlags.h"
#include "objects/EntityWorldFixture.h"
#include "scenario/UserPaths.h"
#include "screens/ScreenServices.h"
#include "screens/UserPathOrders.h"
#include "screens/UserPathTool.h"
#include "services/TextDatabase.h"
#include "units/GroupOrderQueue.h"
#include "units/UnitBase.h"
#include "units/UnitProjection.h"

namespace {

// Checks the user path tool by writing pick results, view input and key states by hand, then
// calling its click and hover functions or assigning units to a path directly. The fixture works
// on the program's global objects and resets them around each test, so a test can set tool fields
// itself to start in the middle of an action. Hovering fills hoverPath and hoverPoint, a click
// turns them into a drag, a drawn point or an order, and the order then shows up both in the
// path's lists and in theLocalGroupOrders(). Leg searches are replaced by straight lines, so the
// expected waypoints follow from the grid columns alone. The two constants are indices into the
// view's keyStates.
constexpr int kShiftLeft = 42, kCtrlLeft = 29;

// A straight leg along the grid from start to goal.
std::unique_ptr<PathPointList> Leg(int x0, int y0, int x1, int y1) {
  // The longer axis sets the step count, so no step moves more than one cell on either axis.
  // Leg(0, 0, 4, 2) has n = 4 and gives (0,0), (1,0), (2,1), (3,1), (4,2), the y values coming
  // from the integer division 2 * i / 4.
  const int n = std::max(std::abs(x1 - x0), std::abs(y1 - y0));
  auto leg = std::make_unique<PathPointList>(0, n + 1);
  // The loop runs to n inclusive so that the goal itself is pushed. With start and goal in one
  // cell n is 0, and the test on n avoids a division by zero and leaves a single point.
  for (int i = 0; i <= n; ++i)
    leg->Push(x0 + (n ? (x1 - x0) * i / n : 0), y0 + (n ? (y1 - y0) * i / n : 0), 0.0f, 0.0f, false);
  return leg;
}

// Fixture with one vehicle template and one building template. Units get their positions from X(),
// and the points of a path lie on one line along x, so a case can be read as a row of column
// numbers.
class PathTool : public EntityWorld {
 protected:
  void SetUp() override {
    EntityWorld::SetUp();
    // The member is a reference to the global tool, so this assignment resets the tool that the
    // functions under test use.
    tool = UserPathTool();
    theUserPaths().Clear();
    thePickResults() = PickResults();
    theViewInput() = ViewInput();
    theMessageLines().Clear();
    tank = Template(26, TEMPLATE_UNIT);
    tank->move_type = MOVE_WHEEL;
    tank->unit_type = UNIT_HEAVY_GROUND;
    harbourType = Template(65, TEMPLATE_BUILDING);
    // The two extents differ so that a hub point's size shows which one was used: 1.5 x 60 = 90
    // from the depth, where the width would give 60.
    harbourType->projection = std::make_unique<UnitProjection>();
    harbourType->projection->width = 40;
    harbourType->projection->depth = 60;
    TextDatabase& texts = theTextDatabase();
    // Short texts under the message keys let a test compare whole message lines without depending
    // on the game's wording.
    texts.SetText("pw_fullpath", "full");
    texts.SetText("pw_partpath", "part");
    texts.SetText("pw_nopath", "none");
    texts.SetText("pw_reversepath", "back");
    // Leg number failLeg finds nothing; the others run straight.
    GroupOrder::LegSearchOverride() = [this](int, int x0, int y0, int x1, int y1, int) {
      // The counter rises with each search, starting at 0, so failLeg = 1 makes the second search
      // fail and -1 matches none. A test that assigns more than once has to set legs back to 0 for
      // failLeg to count from the new order's first leg.
      return legs++ == failLeg ? std::unique_ptr<PathPointList>() : Leg(x0, y0, x1, y1);
    };
  }
  void TearDown() override {
    // The override captures this fixture, so it has to go before the fixture does; a later search
    // would otherwise call into a destroyed object.
    GroupOrder::LegSearchOverride() = nullptr;
    DeleteQueuedOrders(theLocalGroupOrders());
    DeleteQueuedOrders(theAutoMoveOrders());
    theUserPaths().DeleteAll();
    // A path still being drawn belongs to the tool and is not yet in theUserPaths(), so it is
    // deleted separately. The reset that follows removes the pointer to it along with the hover
    // and drag pointers.
    delete tool.editedPath;
    tool = UserPathTool();
    thePickResults() = PickResults();
    theViewInput() = ViewInput();
    theMessageLines().Clear();
    EntityWorld::TearDown();
  }
  // The world x of grid column g0 + i; the points of a path lie on grid lines.
  static float X(int i) { return static_cast<float>(GridToWorld(g0 + i)); }
  // Adds a finished path whose points have just x set; flags, building and size keep their
  // defaults unless the test changes them. The path goes into theUserPaths(), so the returned
  // pointer is for setting up and checking, not for deleting.
  UserPath* Path(const std::vector<float>& xs) {
    auto* path = new UserPath();
    for (float x : xs) {
      auto* p = new UserPathPoint();
      p->x = x;
      path->points.push_back(p);
    }
    theUserPaths().paths.push_back(path);
    return path;
  }
  UnitBase* Unit(float x, int player = 0) {
    auto* u = Make<UnitBase>(player, tank);
    u->props.x = static_cast<int>(x);
    return u;
  }
  // props.y is the second ground axis, which a path point calls z. The 16 therefore comes back as
  // the z of a point placed on this building.
  Entity* Harbour(float x) {
    Entity* h = Make(0, harbourType);
    h->props.x = static_cast<int>(x);
    h->props.y = 16;
    return h;
  }
  // The list is made with new and handed to AssignUserPath or a GroupOrder; the tests do not
  // delete it afterwards.
  static TAIUnitList* ListOf(std::initializer_list<Entity*> units) {
    auto* list = new TAIUnitList(TAIUnitList::kWithValues);
    for (Entity* e : units) list->Add(e);
    return list;
  }
  // Builds the selection as the view keeps it: SelectedEntity is the head and next_selected links
  // the rest. The last entity's link is not written, so the units passed in must not already be
  // linked to others. An empty list leaves the selection as it was.
  static void Select(std::initializer_list<Entity*> chain) {
    Entity* prev = nullptr;
    for (Entity* e : chain) {
      (prev ? prev->next_selected : theViewInput().SelectedEntity) = e;
      prev = e;
    }
  }
  static void Ground(float x, float z) {
    thePickResults().CursorGround = Vec3{x, 0.0f, z};
    thePickResults().CursorGroundValid = true;
  }
  // This fixture's own SetUp and TearDown do not touch keyStates, so a test that holds a key down
  // releases it itself.
  static void Key(int code, bool down) { theGameView().keyStates[code] = down ? 1 : 0; }
  // The grid points of the waypoints along the x axis.
  static std::vector<int32_t> Waypoints(std::initializer_list<int> columns) {
    // An order stores its waypoints as a count followed by pairs of grid coordinates.
    // Waypoints({10, 20}) gives {2, g0 + 10, row, g0 + 20, row}, where row is the grid line of
    // world 0.
    std::vector<int32_t> w{static_cast<int32_t>(columns.size())};
    for (int c : columns) {
      w.push_back(g0 + c);
      w.push_back(WorldToGrid(0));
    }
    return w;
  }

  static constexpr int g0 = 65536 / 8;  // the grid column of world x = 0
  UserPathTool& tool = theUserPathTool();
  UnitTemplate* tank = nullptr;
  UnitTemplate* harbourType = nullptr;
  int legs = 0, failLeg = -1;
};

TEST_F(PathTool, AssigningGoesOnFromTheNearestPointAndReportsTheResult) {
  // The point nearest to the unit counts as reached and the order goes on with the next one in the
  // direction of travel: from X(0) forward that is 10, 20, 30. If no point follows, the nearest
  // one is the goal itself, as for the unit at X(29). A failed leg changes the message but not the
  // stored waypoints.
  const struct {
    const char* what;
    float unitAt;
    bool reverse;
    int failLeg;
    std::vector<int32_t> waypoints;
    std::vector<std::string> lines;
  } cases[] = {
      {"forward from the first point", X(0), false, -1, Waypoints({10, 20, 30}), {"full"}},
      {"forward from near the last point: the last point alone", X(29), false, -1, Waypoints({30}), {"full"}},
      {"reverse from near the first point: the first point alone", X(1), true, -1, Waypoints({0}), {"back", "full"}},
      {"reverse from the third point", X(20), true, -1, Waypoints({10, 0}), {"back", "full"}},
      {"the second leg fails: part of the path", X(0), false, 1, Waypoints({10, 20, 30}), {"part"}},
      {"the first leg fails: no way", X(10), false, 0, Waypoints({20, 30}), {"none"}},
  };
  for (const auto& c : cases) {
    // Paths and orders of earlier rows stay in the global lists, so each row takes a new path and
    // a new unit and looks at that path's orders alone.
    UserPath* path = Path({X(0), X(10), X(20), X(30)});
    legs = 0;
    failLeg = c.failLeg;
    theMessageLines().Clear();
    UnitBase* u = Unit(c.unitAt);
    AssignUserPath(ListOf({u}), path, c.reverse, nullptr, nullptr, true);
    // Forward orders are kept in groups and reverse ones in return_groups; the other list has to
    // stay empty.
    const std::vector<GroupOrder*>& list = c.reverse ? path->return_groups : path->groups;
    ASSERT_EQ(list.size(), 1u) << c.what;
    EXPECT_TRUE((c.reverse ? path->groups : path->return_groups).empty()) << c.what;
    EXPECT_EQ(list[0]->waypoints, c.waypoints) << c.what;
    EXPECT_GE(theLocalGroupOrders().IndexOf(list[0]), 0) << c.what;
    EXPECT_EQ(theMessageLines().Lines(), c.lines) << c.what;
    EXPECT_TRUE(u->props.flags & kEntityFlagInGroupOrder) << c.what;
  }
  // A start point wins over the units' middle; with messages off the player reads nothing.
  UserPath* path = Path({X(0), X(10), X(20)});
  theMessageLines().Clear();
  // The unit stands at X(0), which alone would give the waypoints 10 and 20. The start at X(19) is
  // nearest to the last point, so 20 is left.
  const Vec3 start{X(19), 0.0f, 0.0f};
  AssignUserPath(ListOf({Unit(X(0))}), path, false, nullptr, &start, false);
  ASSERT_EQ(path->groups.size(), 1u);
  EXPECT_EQ(path->groups[0]->waypoints, Waypoints({20}));
  EXPECT_TRUE(theMessageLines().Lines().empty());
  // An empty list sends nothing.
  AssignUserPath(new TAIUnitList(TAIUnitList::kWithValues), path, false, nullptr, nullptr, true);
  EXPECT_EQ(path->groups.size(), 1u);
  // A given order goes with its own units, in reverse now: it keeps them and is listed once.
  GroupOrder* order = path->groups[0];
  order->AddUnit(Unit(X(10)));
  AssignUserPath(nullptr, path, true, order, nullptr, false);
  EXPECT_TRUE(path->groups.empty());
  ASSERT_EQ(path->return_groups.size(), 1u);
  EXPECT_EQ(path->return_groups[0], order);
  EXPECT_EQ(order->GetUnitCount(), 2);
  // The units stand at X(0) and X(10), so their middle is as far from the first point as from the
  // second. Either choice ends in the same waypoint: the first point has none after it in reverse,
  // and the second is followed by the first.
  EXPECT_EQ(order->waypoints, Waypoints({0}));
  // Counts by pointer through the queue's raw array, since IndexOf would not show a second entry
  // for the same order.
  EXPECT_EQ(std::count(theLocalGroupOrders().items, theLocalGroupOrders().items + theLocalGroupOrders().count, order), 1);
}

// The point at the end of the direction of travel decides the order's type and target: point 2
// going forward, point 0 in reverse. Flags on the other end do not affect it.
TEST_F(PathTool, TheEndPointGivesTheLastLegItsLoadOrUnload) {
  Entity* harbour = Harbour(X(0));
  UserPath* path = Path({X(0), X(10), X(20)});
  path->points[0]->flags = kPathPointLoad | kPathPointReturn;
  path->points[0]->building_id = static_cast<int>(harbour->props.id);
  path->points[2]->flags = kPathPointUnload;
  // The order's target is in whole units and the fraction is cut off, not rounded: 7.9 becomes 7.
  path->points[2]->z = 7.9f;
  UnitBase* u = Unit(X(10));
  AssignUserPath(ListOf({u}), path, false, nullptr, nullptr, false);
  ASSERT_EQ(path->groups.size(), 1u);
  EXPECT_EQ(path->groups[0]->type, GROUP_ORDER_UNLOAD_LEG);
  EXPECT_EQ(path->groups[0]->target_x, static_cast<int>(X(20)));
  EXPECT_EQ(path->groups[0]->target_y, 7);
  // Back to the hub: a load leg at the building; the unit left the forward order.
  AssignUserPath(ListOf({u}), path, true, nullptr, nullptr, false);
  ASSERT_EQ(path->return_groups.size(), 1u);
  EXPECT_EQ(path->return_groups[0]->type, GROUP_ORDER_LOAD_LEG);
  EXPECT_EQ(path->return_groups[0]->target_id, static_cast<int>(harbour->props.id));
  // The emptied forward order is still in the path's list at this moment; assigning the unit
  // elsewhere takes it out of the order but does not remove the order.
  EXPECT_EQ(path->groups[0]->GetUnitCount(), 0);
  // The next assignment drops the emptied order from the queue and the path.
  AssignUserPath(ListOf({Unit(X(0))}), path, false, nullptr, nullptr, false);
  EXPECT_EQ(path->groups.size(), 1u);
  // One forward and one return order remain. With the emptied order still queued there would be
  // three.
  EXPECT_EQ(theLocalGroupOrders().GetCount(), 2);
}

TEST_F(PathTool, EmptyTransportersHeadBackToTheHubUnlessOneIsLoaded) {
  Entity* harbour = Harbour(X(0));
  UserPath* path = Path({X(0), X(10), X(20)});
  path->points[0]->flags = kPathPointLoad | kPathPointReturn;
  path->points[0]->building_id = static_cast<int>(harbour->props.id);
  const struct {
    const char* what;
    int freeOfSecond;
    bool ctrl, reverse;
  } cases[] = {
      {"all empty, no Ctrl", 4, false, true},
      {"one loaded", 2, false, false},
      {"one loaded, Ctrl", 2, true, true},
  };
  for (const auto& c : cases) {
    UnitBase* a = Unit(X(10));
    UnitBase* b = Unit(X(10));
    // A transporter is empty when cargo_free equals cargo_capacity. Unit a is empty in each row,
    // so b decides: 4 of 4 free is empty, 2 of 4 is loaded.
    a->props.cargo_capacity = a->props.cargo_free = b->props.cargo_capacity = 4;
    b->props.cargo_free = c.freeOfSecond;
    Select({a, b});
    Key(kCtrlLeft, c.ctrl);
    tool.pathMode = kPathModeIdle;
    tool.hoverPath = path;
    Ground(X(10), 0.0f);
    // The path is shared by the rows and its lists grow, so the checks compare sizes before and
    // after the click. Had a list shrunk, the unsigned difference would wrap to a huge number and
    // fail the check.
    const size_t forward = path->groups.size(), back = path->return_groups.size();
    EXPECT_TRUE(HandleUserPathClick(0, false)) << c.what;
    EXPECT_EQ(path->return_groups.size() - back, c.reverse ? 1u : 0u) << c.what;
    EXPECT_EQ(path->groups.size() - forward, c.reverse ? 0u : 1u) << c.what;
    // The assigned units left the selection from its head.
    EXPECT_EQ(theViewInput().SelectedEntity, nullptr) << c.what;
  }
  // Plain units on the same path go forward.
  Key(kCtrlLeft, false);
  // The path still starts at a load point, so it is the unit, whose cargo fields are left alone
  // here, that makes this order go forward.
  Select({Unit(X(10))});
  const size_t forward = path->groups.size();
  EXPECT_TRUE(HandleUserPathClick(0, false));
  EXPECT_EQ(path->groups.size(), forward + 1);
}

TEST_F(PathTool, NoAssignmentOverAnEntityOrWithTheRightButton) {
  UserPath* path = Path({X(0), X(10)});
  UnitBase* u = Unit(X(5));
  Select({u});
  tool.pathMode = kPathModeIdle;
  tool.hoverPath = path;
  // The cursor is on the path's line with a unit selected and the path hovered, so the click would
  // assign if nothing else stood in the way. Each check below adds one obstacle.
  Ground(X(5), 0.0f);
  thePickResults().HoverEntity = Unit(X(5), 1);
  EXPECT_FALSE(HandleUserPathClick(0, false));
  // Cleared so that the mouse button is the one reason left for the next two refusals.
  thePickResults().HoverEntity = nullptr;
  EXPECT_FALSE(HandleUserPathClick(1, false));
  EXPECT_FALSE(HandleUserPathClick(1, true));
  EXPECT_EQ(theLocalGroupOrders().GetCount(), 0);
  EXPECT_EQ(theViewInput().SelectedEntity, u);
  // Nor while the camera is dragged.
  theViewInput().cameraDragActive = true;
  EXPECT_FALSE(HandleUserPathClick(0, false));
  EXPECT_EQ(theLocalGroupOrders().GetCount(), 0);
}

TEST_F(PathTool, DrawingClicksAddGroundAndHubPointsOnly) {
  Entity* harbour = Harbour(X(30));
  // No path is being drawn yet; the first click that yields a point has to create editedPath.
  // Clicks return false here even when they add a point, so the return value does not tell whether
  // one was added.
  tool.pathMode = kPathModeDrawing;
  Ground(X(0), 5.0f);
  EXPECT_FALSE(HandleUserPathClick(0, false));
  // The cursor's ground position stays at X(0), 5, so the second point's X(30), 16 can only come
  // from the building.
  thePickResults().HoverEntity = harbour;
  EXPECT_FALSE(HandleUserPathClick(0, false));
  thePickResults().HoverEntity = Unit(X(20));  // not a hub
  EXPECT_FALSE(HandleUserPathClick(0, false));
  thePickResults().HoverEntity = nullptr;
  thePickResults().CursorGroundValid = false;  // over the sky
  EXPECT_FALSE(HandleUserPathClick(0, false));
  ASSERT_NE(tool.editedPath, nullptr);
  ASSERT_EQ(tool.editedPath->points.size(), 2u);
  const UserPathPoint& ground = *tool.editedPath->points[0];
  EXPECT_EQ(ground.flags, 0);
  EXPECT_FLOAT_EQ(ground.x, X(0));
  EXPECT_FLOAT_EQ(ground.z, 5.0f);
  EXPECT_FLOAT_EQ(ground.size, 24.0f);
  EXPECT_EQ(ground.building_id, -1);
  const UserPathPoint& hub = *tool.editedPath->points[1];
  EXPECT_EQ(hub.flags, 0x81);
  EXPECT_FLOAT_EQ(hub.x, X(30));
  EXPECT_FLOAT_EQ(hub.z, 16.0f);
  EXPECT_FLOAT_EQ(hub.size, 90.0f);  // 1.5 x the larger ground extent
  EXPECT_EQ(hub.building_id, static_cast<int>(harbour->props.id));
}

TEST_F(PathTool, TheModesChangeAsTheTableSays) {
  Entity* selected = Unit(X(40));
  // Each row is one mouse event: down = false is a release. The state before it is set by hand,
  // and the row gives the mode, the return value and the number of finished paths after it.
  const struct {
    const char* what;
    int from;
    int button;
    bool down, shift, onPoint, selection, cameraDrag;
    int points;  // of the path being drawn
    int to;
    bool consumed;
    int paths;  // finished paths afterwards (one exists before)
  } cases[] = {
      {"off: nothing", kPathModeOff, 0, false, true, false, false, false, 0, kPathModeOff, false, 1},
      {"idle, Shift release: drawing, a first point", kPathModeIdle, 0, false, true, false, false, false, 0,
       kPathModeDrawing, false, 1},
      {"idle, Shift release while the camera drags", kPathModeIdle, 0, false, true, false, false, true, 0,
       kPathModeIdle, false, 1},
      {"drawing, right release: two points join the list", kPathModeDrawing, 1, false, false, false, false, false, 2,
       kPathModeIdle, false, 2},
      {"drawing, right release: one point is dropped", kPathModeDrawing, 1, false, false, false, false, false, 1,
       kPathModeIdle, false, 1},
      {"idle, left press on a point: dragging", kPathModeIdle, 0, true, false, true, false, false, 0,
       kPathModeDragging, true, 1},
      {"idle, left press on a point with a selection", kPathModeIdle, 0, true, false, true, true, false, 0,
       kPathModeIdle, false, 1},
      {"idle, Shift press on a point", kPathModeIdle, 0, true, true, true, false, false, 0, kPathModeIdle, false, 1},
      {"moving a panel's point, left press over ground", kPathModeMovingPoint, 0, true, false, false, false, false, 0,
       kPathModeIdle, true, 1},
      {"moving a panel's point, right press", kPathModeMovingPoint, 1, true, false, false, false, false, 0,
       kPathModeMovingPoint, false, 1},
  };
  for (const auto& c : cases) {
    // Rows must not affect each other, so the paths and the tool are built anew. The tool reset
    // also drops hover and drag pointers into the paths just deleted.
    theUserPaths().DeleteAll();
    UserPath* path = Path({X(0), X(10)});
    delete tool.editedPath;
    tool = UserPathTool();
    tool.pathMode = c.from;
    if (c.points > 0) {
      tool.editedPath = new UserPath();
      for (int i = 0; i < c.points; ++i) tool.editedPath->points.push_back(new UserPathPoint());
    }
    if (c.onPoint) {
      tool.hoverPath = path;
      tool.hoverPoint = path->points[1];
    }
    if (c.from == kPathModeMovingPoint) tool.dragPoint = path->points[1];
    theViewInput().SelectedEntity = c.selection ? selected : nullptr;
    theViewInput().cameraDragActive = c.cameraDrag;
    Key(kShiftLeft, c.shift);
    Ground(X(20), 0.0f);
    EXPECT_EQ(HandleUserPathClick(c.button, c.down), c.consumed) << c.what;
    EXPECT_EQ(tool.pathMode, c.to) << c.what;
    EXPECT_EQ(theUserPaths().Count(), c.paths) << c.what;
    if (c.to == kPathModeDrawing) {
      ASSERT_NE(tool.editedPath, nullptr) << c.what;
      EXPECT_EQ(tool.editedPath->points.size(), 1u) << c.what;
    }
    // The tool lets go of the drawn path in both outcomes: with two points it moves to the
    // finished paths, with one it is discarded.
    if (c.from == kPathModeDrawing && c.button == 1) {
      EXPECT_EQ(tool.editedPath, nullptr) << c.what;
    }
    if (c.to == kPathModeDragging) {
      EXPECT_EQ(tool.dragPoint, path->points[1]) << c.what;
    }
    if (c.from == kPathModeMovingPoint && c.to == kPathModeIdle) {
      EXPECT_EQ(tool.dragPoint, nullptr) << c.what;
    }
  }
  Key(kShiftLeft, false);
}

TEST_F(PathTool, DraggingPointsOnAndOffAHub) {
  Entity* harbour = Harbour(X(0));
  Entity* other = Harbour(X(40));
  UserPath* path = Path({X(0), X(10), X(20)});
  UserPathPoint* first = path->points[0];
  first->flags = 0x81;
  first->building_id = static_cast<int>(harbour->props.id);
  first->size = 90.0f;
  UnitBase* u = Unit(X(10));
  AssignUserPath(ListOf({u}), path, false, nullptr, nullptr, false);
  ASSERT_EQ(path->groups.size(), 1u);
  path->groups[0]->target_id = 777;  // tells the old order from a new one

  // The first point dragged off its hub loses the load bit and its building.
  tool.pathMode = kPathModeIdle;
  tool.hoverPath = path;
  tool.hoverPoint = first;
  ASSERT_TRUE(HandleUserPathClick(0, true));
  Ground(X(3), 9.0f);
  const Vec3 eye{0, 500, 0}, down{0, -1, 0};
  // While dragging, the hover update moves dragPoint to the picked ground position; the ray, which
  // stays at the same place throughout this test, does not decide where it goes.
  UpdateUserPathHover(eye, down);
  EXPECT_EQ(first->flags, 0x80);
  EXPECT_EQ(first->building_id, -1);
  EXPECT_FLOAT_EQ(first->size, 24.0f);
  EXPECT_FLOAT_EQ(first->x, X(3));
  EXPECT_FLOAT_EQ(first->z, 9.0f);
  // Back over a hub it takes the building again.
  thePickResults().HoverEntity = other;
  UpdateUserPathHover(eye, down);
  EXPECT_EQ(first->flags, 0x81);
  EXPECT_EQ(first->building_id, static_cast<int>(other->props.id));
  EXPECT_FLOAT_EQ(first->x, X(40));
  // The release ends the drag and restarts the path's orders.
  ASSERT_TRUE(HandleUserPathClick(0, false));
  EXPECT_EQ(tool.pathMode, kPathModeIdle);
  EXPECT_EQ(tool.dragPoint, nullptr);
  // A single order in both the path and the queue shows that the restart replaces the old order
  // and does not add one beside it, while the unit is carried over.
  ASSERT_EQ(path->groups.size(), 1u);
  EXPECT_NE(path->groups[0]->target_id, 777);
  EXPECT_EQ(path->groups[0]->GetUnit(0), u);
  EXPECT_EQ(theLocalGroupOrders().GetCount(), 1);

  // Any other point over a building stays where it was.
  UserPathPoint* middle = path->points[1];
  // Starts the drag directly, without a press. HoverEntity is still the second harbour, which this
  // middle point must refuse.
  tool.pathMode = kPathModeDragging;
  tool.dragPoint = middle;
  UpdateUserPathHover(eye, down);
  EXPECT_EQ(middle->flags, 0);
  EXPECT_EQ(middle->building_id, -1);
  EXPECT_FLOAT_EQ(middle->x, X(10));
}

TEST_F(PathTool, ClosestPointOnSegment) {
  const Vec3 a{0, 0, 0}, b{10, 0, 0};
  // t is the projection onto a-b as a share of its length and is not clamped: for x = 20 on a
  // segment of length 10 it is 2, and q lies beyond b. A caller that wants the segment itself has
  // to check that t is within 0 to 1.
  const struct {
    Vec3 p;
    float t;
    float qx;
  } cases[] = {{{5, 0, 3}, 0.5f, 5.0f}, {{-5, 0, 0}, -0.5f, -5.0f}, {{20, 0, 1}, 2.0f, 20.0f}};
  for (const auto& c : cases) {
    Vec3 q{};
    EXPECT_FLOAT_EQ(ClosestPointOnSegment(a, b, c.p, q), c.t);
    EXPECT_FLOAT_EQ(q.x, c.qx);
  }
  // Two ends at one place: no 0/0, and a t outside the segment.
  Vec3 q{1, 1, 1};
  EXPECT_EQ(ClosestPointOnSegment(a, a, Vec3{0, 0, 0}, q), -1.0f);
  EXPECT_EQ(q.x, 0.0f);
  EXPECT_FALSE(std::isnan(q.y));
}

TEST_F(PathTool, HoverPicksPointsFirstThenSegments) {
  tool.pathMode = kPathModeIdle;
  const Vec3 down{0, -1, 0};
  // A ray down at z = 100 meets no point; the ground point is set apart from it.
  auto beside = [](float x) { return Vec3{x, 500, 100}; };
  // Two points at one place: that segment is never picked.
  UserPath* still = Path({X(0), X(0)});
  Ground(X(0), 0.0f);
  UpdateUserPathHover(beside(X(0)), down);
  EXPECT_EQ(tool.hoverPath, nullptr);
  // A segment within 12 of the ground point is picked; one 12 away is not.
  UserPath* line = Path({X(10), X(20)});
  Ground(X(15), 11.0f);
  UpdateUserPathHover(beside(X(15)), down);
  EXPECT_EQ(tool.hoverPath, line);
  EXPECT_EQ(tool.hoverPoint, nullptr);
  // The limit is exclusive: 11 is near enough and 12 is not. The check after it also shows that
  // the last hover is cleared when nothing is hit.
  Ground(X(15), 12.0f);
  UpdateUserPathHover(beside(X(15)), down);
  EXPECT_EQ(tool.hoverPath, nullptr);
  // Overlapping point spheres: the later point in path order wins, across paths and within one.
  UserPath* late = Path({X(20) + 4.0f, X(40)});
  UpdateUserPathHover(Vec3{X(20) + 2.0f, 500, 0}, down);
  EXPECT_EQ(tool.hoverPath, late);
  EXPECT_EQ(tool.hoverPoint, late->points[0]);
  // Here the ray is 1 from the first point and 3 from the second, and still the second is picked:
  // order in the path counts, not distance.
  UserPath* pair = Path({X(60), X(60) + 4.0f});
  UpdateUserPathHover(Vec3{X(60) + 1.0f, 500, 0}, down);
  EXPECT_EQ(tool.hoverPath, pair);
  EXPECT_EQ(tool.hoverPoint, pair->points[1]);
  // Points go before segments: the ground point on a segment does not count while a point is hit.
  Ground(X(15), 0.0f);
  UpdateUserPathHover(Vec3{X(20) + 2.0f, 500, 0}, down);
  EXPECT_EQ(tool.hoverPath, late);
  EXPECT_EQ(tool.hoverPoint, late->points[0]);
  // A chosen point holds the hover; with the tool off nothing is picked.
  tool.selectedPath = still;
  tool.selectedPoint = still->points[1];
  UpdateUserPathHover(Vec3{X(20) + 2.0f, 500, 0}, down);
  EXPECT_EQ(tool.hoverPoint, still->points[1]);
  EXPECT_EQ(tool.hoverPath, still);
  // The chosen point stays set, which shows that switching the tool off overrides it.
  tool.pathMode = kPathModeOff;
  UpdateUserPathHover(Vec3{X(20) + 2.0f, 500, 0}, down);
  EXPECT_EQ(tool.hoverPath, nullptr);
  EXPECT_EQ(tool.hoverPoint, nullptr);
}

TEST_F(PathTool, TheMarkIsOnExactlyTheUnitsOfPathOrders) {
  UnitBase* a = Unit(X(0));
  UnitBase* b = Unit(X(1));
  UnitBase* viewOrder = Unit(X(2));
  UnitBase* idle = Unit(X(3));
  UnitBase* foreign = Unit(X(4), 1);
  // These three start with the mark and a and b without it, so the test covers both clearing and
  // setting.
  for (Entity* e : {static_cast<Entity*>(viewOrder), static_cast<Entity*>(idle), static_cast<Entity*>(foreign)})
    e->props.flags |= kEntityFlagInGroupOrder;
  // Both queues hold an order, but only membership in theLocalGroupOrders() earns the mark; the
  // unit in theAutoMoveOrders() loses it. TearDown deletes the orders of both.
  theLocalGroupOrders().Push(new GroupOrder(ListOf({a, b}), 0));
  theAutoMoveOrders().Push(new GroupOrder(ListOf({viewOrder}), 0));
  MarkUnitsInGroupOrders();
  EXPECT_TRUE(a->props.flags & kEntityFlagInGroupOrder);
  EXPECT_TRUE(b->props.flags & kEntityFlagInGroupOrder);
  EXPECT_FALSE(viewOrder->props.flags & kEntityFlagInGroupOrder);
  EXPECT_FALSE(idle->props.flags & kEntityFlagInGroupOrder);
  EXPECT_TRUE(foreign->props.flags & kEntityFlagInGroupOrder);  // another player's list is not touched
}

}  // namespace
