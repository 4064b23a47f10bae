// User paths: the point panel's commands and walk, and the "user_paths" file of saved games.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "gui/GuiHudButton.h"
#include "gui/GuiManager.h"
#include "gui/GuiServices.h"
#include "gui/UserPathPanel.h"
#include "core/PlayerTable.h"
#include "net/GameServer.h"
#include "screens/GameView.h"
#include "objects/Entity.h"
#include "scenario/UserPaths.h"
#include "services/FileLibrary.h"
#include "support/DemoDevice.h"
#include "support/EntityLists.h"
#include "support/LogCapture.h"
#include "support/TestSupport.h"
#include "terrain/Grid.h"
#include "units/GroupOrderQueue.h"

namespace {

// Tests user paths at three levels: the flag rules of a path, the commands of the point panel, and
// the text file that Save writes and Load reads. MakePath builds a path on the heap; most tests
// put it in the global path list, which the fixture empties afterwards. SelectPathPoint opens the
// panel and records the point and path in the global tool state, and the panel commands take their
// target from there. A command also closes the panel, so a test selects a point again before the
// next one.
UserPath* MakePath(const std::vector<std::pair<float, float>>& at) {
  auto* path = new UserPath();
  for (auto [x, z] : at) {
    auto* p = new UserPathPoint();
    p->x = x;
    p->z = z;
    path->points.push_back(p);
  }
  return path;
}

class UserPathsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir.WriteFile("save/work/keep", std::string());
    // The tool state is global and outlives a test, so each test starts from a fresh one in
    // drawing mode.
    hud = UserPathTool();
    hud.pathMode = kPathModeDrawing;
  }
  void TearDown() override {
    // The panel and the tool state refer to points and paths, so the panel closes before the paths
    // are deleted, and the state is then overwritten to drop the pointers it still holds.
    ClosePathPointPanel();
    theUserPaths().DeleteAll();
    DeleteQueuedOrders(theLocalGroupOrders());
    theGameServer().ClearEntityIds();
    hud = UserPathTool();
    theGrid = nullptr;
  }
  // Adds the path to the list and opens its panel at point i.
  UserPath* Open(UserPath* path, int i) {
    // Every call appends, even for a path already listed. A test that reopens a listed path should
    // call SelectPathPoint directly or remove the second entry.
    theUserPaths().paths.push_back(path);
    SelectPathPoint(path->points[static_cast<size_t>(i)], path);
    return path;
  }
  // Child ids in child order, so a comparison checks the order of the buttons as well as their
  // presence. Without a panel the result is empty.
  std::vector<int> PanelIcons() const {
    std::vector<int> ids;
    if (GuiWidget* panel = theHud().pathPointPanel)
      for (int i = 0; i < panel->GetChildCount(); ++i) ids.push_back(panel->GetChild(i)->id);
    return ids;
  }
  int LoadText(const std::string& text) {
    dir.WriteFile("save/work/user_paths", text);
    return theUserPaths().Load("save\\work\\user_paths");
  }
  testsupport::TempProgramDir dir;
  testsupport::LogCapture capture;
  // A reference to the global tool state: assigning to hud in SetUp and TearDown overwrites that
  // object.
  UserPathTool& hud = theUserPathTool();
};

TEST_F(UserPathsTest, FlagRulesKeepKindsAndReturnOnTheirEnds) {
  UserPath* path = MakePath({{0, 0}, {1, 0}, {2, 0}, {3, 0}});
  const int in[] = {kPathPointLoad | kPathPointReturn, 3 | kPathPointReturn, 1, 2 | kPathPointReturn};
  for (int i = 0; i < 4; ++i) path->points[static_cast<size_t>(i)]->flags = in[i];
  path->NormalizeFlags();
  // Both end points keep their kind and their return flag. The inner points lose return, and there
  // kind 3 becomes 1 while kind 1 becomes 0.
  const int out[] = {kPathPointLoad | kPathPointReturn, 1, 0, 2 | kPathPointReturn};
  for (int i = 0; i < 4; ++i) EXPECT_EQ(path->points[static_cast<size_t>(i)]->flags, out[i]) << i;
  delete path;
}

TEST_F(UserPathsTest, InsertingBeforeTheFirstPointExtendsThePathAndMovesTheLoad) {
  UserPath* path = Open(MakePath({{0, 0}, {10, 0}}), 0);
  path->points[0]->flags = kPathPointLoad | kPathPointReturn;
  PathPanelAddPointBefore(nullptr, nullptr);
  ASSERT_EQ(path->points.size(), 3u);
  // The new point lies beyond the first by half the distance to its neighbour: 0 - (10 - 0) / 2 =
  // -5.
  EXPECT_EQ(path->points[0]->x, -5.0f);
  EXPECT_EQ(path->points[0]->z, 0.0f);
  EXPECT_EQ(path->points[0]->size, 24.0f);
  EXPECT_EQ(path->points[0]->building_id, -1);
  EXPECT_EQ(path->points[1]->flags, 0);  // no longer the first: load and return gone
  EXPECT_EQ(theHud().pathPointPanel, nullptr);

  // After the middle point: the midpoint; after the last: extended away from the one before.
  Open(path, 1);
  // Open has listed the same path a second time; the extra entry goes so that the list holds it
  // once when TearDown deletes the paths.
  theUserPaths().paths.pop_back();
  PathPanelAddPointAfter(nullptr, nullptr);
  // The path is now -5, 0, 10 and the point at 0 is selected, so the new one falls at (0 + 10) / 2
  // = 5.
  EXPECT_EQ(path->points[2]->x, 5.0f);
  SelectPathPoint(path->points[3], path);
  PathPanelAddPointAfter(nullptr, nullptr);
  ASSERT_EQ(path->points.size(), 5u);
  // The last two points were 5 and 10, and half their distance is added at the end: 10 + 5 / 2 =
  // 12.5.
  EXPECT_EQ(path->points[4]->x, 12.5f);
}

TEST_F(UserPathsTest, PanelShowsTheButtonsOfThePointsPlace) {
  UserPath* path = Open(MakePath({{0, 0}, {10, 0}, {20, 0}}), 1);
  // An inner point gets neither a load or unload button nor a return button, since those belong to
  // the ends.
  EXPECT_EQ(PanelIcons(), (std::vector<int>{kPathIconAddBefore, kPathIconAddAfter, kPathIconRemovePoint,
                                            kPathIconRemovePath}));
  ClosePathPointPanel();
  // The first point offers load only when it names a building.
  path->points[0]->building_id = 77;
  path->points[0]->flags = kPathPointLoad;
  SelectPathPoint(path->points[0], path);
  EXPECT_EQ(PanelIcons(), (std::vector<int>{kPathIconAddBefore, kPathIconAddAfter, kPathIconLoad, kPathIconReturn,
                                            kPathIconRemovePoint, kPathIconRemovePath}));
  // Child 2 is the load button in the order checked above. It is marked because the point already
  // carried the load flag when the panel opened.
  auto* load = static_cast<GuiHudButton*>(theHud().pathPointPanel->GetChild(2));
  EXPECT_TRUE(load->marked);
  ClosePathPointPanel();
  SelectPathPoint(path->points[2], path);
  EXPECT_EQ(PanelIcons(), (std::vector<int>{kPathIconAddBefore, kPathIconAddAfter, kPathIconUnload, kPathIconReturn,
                                            kPathIconRemovePoint, kPathIconRemovePath}));
}

TEST_F(UserPathsTest, FlagCommandsToggleKindAndReturn) {
  UserPath* path = Open(MakePath({{0, 0}, {10, 0}}), 1);
  UserPathPoint* last = path->points[1];
  PathPanelToggleUnload(nullptr, nullptr);
  // Switching unload on brings return with it, and switching it off again clears both. Return can
  // also be flipped alone, as the next step shows.
  EXPECT_EQ(last->flags, kPathPointUnload | kPathPointReturn);
  SelectPathPoint(last, path);
  PathPanelToggleUnload(nullptr, nullptr);
  EXPECT_EQ(last->flags, 0);
  SelectPathPoint(last, path);
  PathPanelFlipReturn(nullptr, nullptr);
  EXPECT_EQ(last->flags, kPathPointReturn);
  SelectPathPoint(last, path);
  PathPanelToggleLoadUnload(nullptr, nullptr);
  // The return flag was already set by the flip before; the command adds kind 3 beside it.
  EXPECT_EQ(last->flags, 3 | kPathPointReturn);
  // Without a panel point the commands do nothing.
  PathPanelFlipReturn(nullptr, nullptr);
  // The previous command closed the panel and no point was selected since, so this flip has no
  // target and the flags stay.
  EXPECT_EQ(last->flags, 3 | kPathPointReturn);
}

TEST_F(UserPathsTest, RemovingAPointOfATwoPointPathRemovesThePath) {
  UserPath* three = Open(MakePath({{0, 0}, {10, 0}, {20, 0}}), 1);
  PathPanelRemovePoint(nullptr, nullptr);
  ASSERT_EQ(three->points.size(), 2u);
  EXPECT_EQ(three->points[1]->x, 20.0f);
  EXPECT_EQ(hud.selectedPoint, nullptr);
  SelectPathPoint(three->points[0], three);
  // Removing one of two points would leave a single point, so the whole path is deleted. The
  // variable three dangles from here on, and only the global state is checked.
  PathPanelRemovePoint(nullptr, nullptr);
  EXPECT_EQ(theUserPaths().Count(), 0);
  EXPECT_EQ(hud.selectedPath, nullptr);
  EXPECT_EQ(hud.panelPath, nullptr);
  EXPECT_EQ(theHud().pathPointPanel, nullptr);
}

// Each panel button clicked as the player clicks it: its command closes (and frees) the panel
// whose button is still being pressed.
TEST_F(UserPathsTest, PanelButtonsWorkWhenClickedThroughTheManager) {
  // Each case names the selected point and the button to press, then the expected number of paths,
  // the points left in the path and the flags of its last point.
  struct Case {
    const char* what;
    int point, icon;
    int paths;
    size_t points;
    int lastFlags;
  } cases[] = {
      {"add before", 1, kPathIconAddBefore, 1, 4, 0},
      {"add after", 1, kPathIconAddAfter, 1, 4, 0},
      {"return", 2, kPathIconReturn, 1, 3, kPathPointReturn},
      {"unload", 2, kPathIconUnload, 1, 3, kPathPointUnload | kPathPointReturn},
      {"remove point", 1, kPathIconRemovePoint, 1, 2, 0},
      {"remove path", 1, kPathIconRemovePath, 0, 0, 0},
  };
  GuiManager& gui = theGuiManager();
  theGameView().mouseX = 300;
  theGameView().mouseY = 200;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    theUserPaths().DeleteAll();
    UserPath* path = Open(MakePath({{0, 0}, {10, 0}, {20, 0}}), c.point);
    GuiWidget* panel = theHud().pathPointPanel;
    ASSERT_NE(panel, nullptr);
    GuiWidget* button = nullptr;
    for (int i = 0; i < panel->GetChildCount(); ++i)
      if (panel->GetChild(i)->id == c.icon) button = panel->GetChild(i);
    ASSERT_NE(button, nullptr);
    // The rectangle is copied while the button still exists. Its centre becomes the mouse
    // position, and the hover check makes sure that the click reaches this button and not another
    // widget.
    const GuiRect r = button->ScreenRect();
    gui.SetMousePos((r.left + r.right) / 2, (r.top + r.bottom) / 2);
    ASSERT_EQ(gui.GetHovered(), button);
    EXPECT_TRUE(gui.OnMouseButton(0, 1));
    gui.OnMouseButton(0, 0);
    EXPECT_EQ(theHud().pathPointPanel, nullptr);
    // The panel is already freed, so its pointer serves as an address to look up and must not be
    // dereferenced.
    EXPECT_FALSE(gui.HasWindow(panel));
    ASSERT_EQ(theUserPaths().Count(), c.paths);
    // Removing the path has freed it, so the checks below must not read it.
    if (c.paths == 0) continue;
    EXPECT_EQ(path->points.size(), c.points);
    EXPECT_EQ(path->points.back()->flags, c.lastFlags);
  }
}

TEST_F(UserPathsTest, NextPressesWalkThePathBackAndForth) {
  UserPath* path = Open(MakePath({{0, 0}, {10, 0}, {20, 0}}), 0);
  std::vector<int> visited;
  for (int press = 0; press < 6; ++press) {
    // The test passes the stored direction in and does not set it itself. The stepping turns it
    // round at the ends, which gives 1, 2, then back over 1 to 0, and forward again.
    StepPathPoint(hud.walkBackwards);  // the next-unit button
    visited.push_back(path->IndexOf(hud.panelPoint));
  }
  EXPECT_EQ(visited, (std::vector<int>{1, 2, 1, 0, 1, 2}));
}

class UserPathsFile : public UserPathsTest {
 protected:
  void SetUp() override {
    UserPathsTest::SetUp();
    ASSERT_TRUE(testsupport::MountDemoArchive());
    // The demo isle as player 0's.
    testsupport::ResetPlayers();
    thePlayerTable().records[0].isle_directory = "data\\isles\\demo";
    grid = std::make_unique<Grid>("data\\maps\\m", "save\\work", "default");
    theGrid = grid.get();
    // Points in the file tests are placed relative to these bounds, so a test can put one just
    // inside or just outside the world without fixed map coordinates.
    theGrid->get_world_bounds(&minX, &maxX, &minZ, &maxZ);
  }
  void TearDown() override {
    // The base class clears theGrid first, so the global pointer does not outlive the grid freed
    // on the next line.
    UserPathsTest::TearDown();
    grid.reset();
    thePlayerTable().records[0].isle_directory.clear();
    theFileLibrary().UnmountAll();
  }
  std::string Point(float x, float z, int flags = 0) const {
    char line[128];
    // The fields are x, z, size, flags and building id, with 0xffffffff standing for -1. Tests
    // compare saved files with this text character by character, so the tabs, the four decimals
    // and the hex form must match what Save writes.
    std::snprintf(line, sizeof line, "\t\tpoint %6.4f %6.4f 24.0000 0x%x 0xffffffff;\n", x, z, flags);
    return line;
  }
  std::unique_ptr<Grid> grid;
  float minX = 0, maxX = 0, minZ = 0, maxZ = 0;
};

TEST_F(UserPathsFile, SavedPathsLoadBackToTheSameFile) {
  const std::string text = "path_group_list {\n}\n\nuser_paths {\n\tpath {\n" + Point(minX + 8, minZ + 16, 0x81) +
                           Point(minX + 100.5f, minZ + 40.25f, 2) + "\t\tgroups;\n\t\trgroups;\n\t}\n}\n\n";
  ASSERT_EQ(LoadText(text), 0);
  ASSERT_EQ(theUserPaths().Count(), 1);
  const UserPath* path = theUserPaths().paths[0];
  ASSERT_EQ(path->points.size(), 2u);
  EXPECT_EQ(path->points[0]->flags, 0x81);
  EXPECT_EQ(path->points[1]->building_id, -1);
  // Saving over the loaded file proves the round trip: the text read back must equal the input,
  // including the empty group lists.
  ASSERT_EQ(theUserPaths().Save("save\\work\\user_paths"), 0);
  EXPECT_EQ(dir.ReadFile("save/work/user_paths"), text);
}

TEST_F(UserPathsFile, APathBeyondTheWorldIsDroppedAndTheOthersLoad) {
  const std::string text = "path_group_list { group; }\nuser_paths {\n path {\n" + Point(minX + 1, minZ + 1) +
                           Point(maxX + 1, minZ + 1) + " groups 0x0 0x5; }\n path {\n" + Point(minX + 2, minZ + 2) +
                           " groups 0x7; rgroups; }\n}\n";
  // One point past maxX costs its whole path but is no error: Load still returns 0, and the second
  // path becomes entry 0. The group table has a single empty group, so 0x0 names that one while
  // 0x5 and 0x7 lie past its end.
  ASSERT_EQ(LoadText(text), 0);
  ASSERT_EQ(theUserPaths().Count(), 1);
  EXPECT_EQ(theUserPaths().paths[0]->points[0]->x, minX + 2);
  // The empty group and the indices past the table send nothing.
  EXPECT_EQ(theLocalGroupOrders().GetCount(), 0);
}

TEST_F(UserPathsFile, DissolvedGroupsAreWrittenEmpty) {
  UserPath* path = MakePath({{minX + 1, minZ + 1}});
  // This order is in the path's groups but not in the queue, so Save has no index for it and
  // writes a bare groups line. The test deletes it itself, while the order pushed below belongs to
  // the queue and is written as the empty group.
  auto* order = new GroupOrder(nullptr, 0);
  path->groups.push_back(order);  // no longer in the queue
  theUserPaths().paths.push_back(path);
  theLocalGroupOrders().Push(new GroupOrder(nullptr, 0));
  ASSERT_EQ(theUserPaths().Save("save\\work\\user_paths"), 0);
  EXPECT_EQ(dir.ReadFile("save/work/user_paths"),
            "path_group_list {\n\tgroup;\n}\n\nuser_paths {\n\tpath {\n" + Point(minX + 1, minZ + 1) +
                "\t\tgroups;\n\t\trgroups;\n\t}\n}\n\n");
  delete order;
}

TEST_F(UserPathsFile, BrokenFilesGiveTheirCodes) {
  struct Case {
    const char* text;
    int code;
  };
  // -2 stands for text that does not parse, such as an unclosed block or a point outside a path.
  // -3 means user_paths is missing or doubled, -4 that it comes before the group list, and -5 that
  // the group list is doubled. The last text lacks user_paths too, yet gives -5, so the doubled
  // list takes precedence.
  const Case cases[] = {
      {"path_group_list { group 1", -2},
      {"user_paths { point 1 2 3 4 5; }", -2},
      {"path_group_list { }", -3},
      {"path_group_list { } user_paths { } user_paths { }", -3},
      {"user_paths { } path_group_list { }", -4},
      {"path_group_list { } path_group_list { }", -5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(LoadText(c.text), c.code);
  }
  // A file that does not exist has its own code, apart from the ones for bad content.
  EXPECT_EQ(theUserPaths().Load("save\\work\\missing"), -1);
  // A failure before the structure checks keeps the paths.
  theUserPaths().paths.push_back(MakePath({{0, 0}}));
  EXPECT_EQ(LoadText("path_group_list { }"), -3);
  EXPECT_EQ(theUserPaths().Count(), 1);
}

}  // namespace
