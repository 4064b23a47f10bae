// The command-bar actions on the view's selection and camera, the tutorial's button lock, the
// isle switch and the control-group hotkeys.
#include <gtest/gtest.h>

#include <cmath>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "core/EntityLookups.h"
#include "core/RunFrame.h"
#include "gui/CommandBarActions.h"
#include "gui/GroupHotkey.h"
#include "gui/GuiGoalsWindow.h"
#include "gui/MissionHud.h"
#include "gui/UserPathPanel.h"
#include "objects/EntityFlags.h"
#include "objects/EntityWorldFixture.h"
#include "scenario/EventActions.h"
#include "services/GoalList.h"
#include "units/GroupOrderQueue.h"
#include "screens/ViewInput.h"

namespace {

using Lines = std::vector<std::string>;

// Replaces the building of the action panel with a counter, so a test can tell whether an action
// built the panel and how many times.
struct Probe : Entity {
  void BuildActionPanel() override { ++panels; }
  int panels = 0;
};

// Shared fixture for the actions. Windows, input locks, remembered isle cameras and help mode are
// global and outlive a test, so they are reset both before and after it.
class CommandBarActions : public EntityWorld {
 protected:
  void SetUp() override {
    EntityWorld::SetUp();
    theGuiManager().RemoveAllWindows();
    theInputLocks().Clear();
    ClearIsleSwitchCameras();
    theViewInput().helpMode = false;
    theGoalList().Clear();
  }
  void TearDown() override {
    theGuiManager().RemoveAllWindows();
    theInputLocks().Clear();
    ClearIsleSwitchCameras();
    theViewInput().helpMode = false;
    // Done before the base class takes the world down, because the queue is reached through the
    // player record. GroupsAreStoredAndRecalled leaves a group in it.
    DeleteQueuedOrders(*thePlayerTable().records[0].group_orders);
    EntityWorld::TearDown();
  }
  // A selectable entity of the local player at (x, z) facing direction.
  Probe* Own(int type, int kind, int unitType = UNIT_LIGHT_GROUND, float x = 0.0f, float z = 0.0f, int direction = 0) {
    UnitTemplate* t = Template(type, kind);
    t->unit_type = unitType;
    Probe* e = Make<Probe>(0, t);
    // The unit walk passes over entities without this flag, so it is set by default and a test
    // removes it where it wants an entity that cannot be selected.
    e->props.flags |= kEntityFlagSelectable;
    e->props.anim_position = Vec3{x, 0.0f, z};
    e->props.direction = direction;
    return e;
  }
  // The local player's list in this order.
  static void Order(std::initializer_list<Entity*> list) {
    // Relinks the list through a pointer to the previous link, so the head needs no special case.
    // An entity left out of the argument is no longer reached from the player record, and an empty
    // argument leaves an empty list.
    Entity** link = &thePlayerTable().records[0].first_entity;
    for (Entity* e : list) {
      *link = e;
      link = &e->next;
    }
    *link = nullptr;
  }
  // The button reports since the test began, oldest first. The eight digits at the end carry the
  // button's id, so 00000006 is the next-unit button.
  static Lines Pressed() { return Trace("EventManager::OnButtonPressed"); }
  // Follows next_selected from the view's SelectedEntity, so the order is that of the selection
  // chain, not of the player's list. Nothing selected gives an empty vector.
  static std::vector<Entity*> Selection() {
    std::vector<Entity*> out;
    for (Entity* e = theViewInput().SelectedEntity; e; e = e->next_selected) out.push_back(e);
    return out;
  }
};

// The unit made first checks that the action looks for the headquarters and does not just take any
// own entity. The second press finds the headquarters already selected and deselects it.
TEST_F(CommandBarActions, HqSelectsTheHeadquartersThenDeselectsIt) {
  Own(20, TEMPLATE_UNIT);
  Probe* hq = Own(62, TEMPLATE_BUILDING);
  // Switched on beforehand, so that finding it off below shows the action did it.
  theCameraController().UnitCameraOn = true;
  CommandBarHq(nullptr, nullptr);
  EXPECT_EQ(Selection(), std::vector<Entity*>{hq});
  EXPECT_EQ(hq->panels, 1);
  EXPECT_FALSE(theCameraController().UnitCameraOn);
  EXPECT_TRUE(theGameStateStruct().refreshBits & 1u);
  CommandBarHq(nullptr, nullptr);
  EXPECT_TRUE(Selection().empty());
  EXPECT_EQ(Trace("EventManager::OnObjectDeselected").size(), 1u);
  // Both presses are reported, the one that deselects as well.
  EXPECT_EQ(Pressed(), (Lines{"EventManager::OnButtonPressed 00000000", "EventManager::OnButtonPressed 00000000"}));
}

TEST_F(CommandBarActions, NextAndPreviousUnitWalkTheOwnUnitsThroughTheFilters) {
  // The list: a building, a ground, an air and a water unit, a unit inside a carrier and one that
  // cannot be selected.
  Probe* building = Own(62, TEMPLATE_BUILDING);
  Probe* ground = Own(20, TEMPLATE_UNIT, UNIT_LIGHT_GROUND);
  Probe* air = Own(21, TEMPLATE_UNIT, UNIT_AIR);
  Probe* water = Own(22, TEMPLATE_UNIT, UNIT_DEEP_WATER);
  Probe* inside = Own(23, TEMPLATE_UNIT);
  // A transp_id other than 0 puts the unit inside a carrier, and the walk then passes over it.
  inside->props.transp_id = 5;
  Probe* locked = Own(24, TEMPLATE_UNIT);
  locked->props.flags &= ~kEntityFlagSelectable;
  Order({building, ground, air, water, inside, locked});
  // One press of next or previous. A null expected means that no unit passes the filters and the
  // selection must stay as it was.
  struct Case {
    Entity* selected;
    bool previous, air, water;
    Entity* expected;
  } cases[] = {
      {nullptr, false, false, false, ground}, {ground, false, false, false, air},
      {water, false, false, false, ground},   {air, false, true, false, air},
      {ground, false, false, true, water},    {nullptr, false, true, true, nullptr},
      {air, true, false, false, ground},      {ground, true, false, false, water},
      {nullptr, true, false, false, water},   {nullptr, true, true, false, air},
  };
  // A filter narrows the walk to its own kind: from ground with the water filter on, next skips
  // air and stops at water. With both filters on nothing matches. The walk wraps at both ends, so
  // next from water passes the carried and the locked unit and the building and arrives at ground,
  // while previous from ground arrives at water.
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "selected " << (c.selected ? c.selected->TypeId() : -1) << " previous "
                                      << c.previous << " air " << c.air << " water " << c.water);
    // Links left by the previous case would otherwise make this one start with more than a single
    // selected entity.
    ClearSelectionChain();
    theViewInput().SelectedEntity = c.selected;
    theGameOptions().airUnitFilter = c.air;
    theGameOptions().waterUnitFilter = c.water;
    c.previous ? CommandBarPrevUnit(nullptr, nullptr) : CommandBarNextUnit(nullptr, nullptr);
    EXPECT_EQ(theViewInput().SelectedEntity, c.expected ? c.expected : c.selected);
  }
}

TEST_F(CommandBarActions, NextUnitWithOneUnitSelectsItAgainAndLooksFromBehind) {
  Probe* unit = Own(20, TEMPLATE_UNIT, UNIT_LIGHT_GROUND, 100.0f, 200.0f, 2);  // facing +z
  // The unit is already selected and is the sole candidate, so the walk comes round to it. It must
  // still be selected afresh, with its panel built and the camera moved.
  theViewInput().SelectedEntity = unit;
  theGameView().PlaceCamera(Vec3{0.0f, 300.0f, 0.0f});
  // A running glide and a pending height target would go on moving the camera after the jump. Both
  // are set here to show that the action cancels them, the target by turning negative.
  theCameraGlide().on = true;
  theCameraController().heightTarget = 50.0f;
  CommandBarNextUnit(nullptr, nullptr);
  EXPECT_EQ(Selection(), std::vector<Entity*>{unit});
  EXPECT_EQ(unit->panels, 1);
  const GameView& view = theGameView();
  EXPECT_NEAR(view.cameraX, 100.0f, 1e-3f);
  // 32 units behind the unit, against its facing: 200 - 32 = 168 in z, while x stays at the unit's
  // 100.
  EXPECT_NEAR(view.cameraZ, 168.0f, 1e-3f);
  EXPECT_FLOAT_EQ(view.cameraAbsHeight, 300.0f);  // the height stays
  EXPECT_FLOAT_EQ(view.pitch, 0.78539816f);
  EXPECT_FALSE(theCameraGlide().on);
  EXPECT_LT(theCameraController().heightTarget, 0.0f);
  EXPECT_EQ(Pressed(), Lines{"EventManager::OnButtonPressed 00000006"});
}

TEST_F(CommandBarActions, LockedButtonsRunNothingAndFireNoTrigger) {
  Own(62, TEMPLATE_BUILDING);
  Own(20, TEMPLATE_UNIT);
  // Without a goal the objectives window would stay shut even with the buttons unlocked, and the
  // check would prove nothing. The headquarters and the unit above serve the same purpose for
  // their buttons.
  theGoalList().Add("goal_1");
  theInputLocks().buttonsLocked = 1;
  // 3 is the id of none of the buttons below, so the lock applies to all of them although the list
  // is not empty.
  theInputLocks().allowedButtons = {3};
  const int ids[] = {kBarButtonHq,         kBarButtonQuickIcons, kBarButtonHelp,     kBarButtonPrevUnit,
                     kBarButtonNextUnit,   kBarButtonEndTurn,    kBarButtonSwitchIsles, kBarButtonAutoMove,
                     kBarButtonPathMode,   kBarButtonWeather,    kBarButtonObjectives};
  // A recognisable position: a camera moved by the unit or isle buttons would no longer have x at
  // 1.
  theGameView().PlaceCamera(Vec3{1.0f, 2.0f, 3.0f});
  for (int id : ids) {
    SCOPED_TRACE(id);
    ASSERT_NE(GetCommandBarAction(id), nullptr);
    // Called directly, without going through OnButtonPressed, so the lock has to be checked within
    // the action itself.
    GetCommandBarAction(id)(nullptr, nullptr);
    EXPECT_TRUE(Pressed().empty());
    EXPECT_EQ(theGuiManager().WindowCount(), 0);
    EXPECT_EQ(theViewInput().SelectedEntity, nullptr);
    EXPECT_FALSE(theViewInput().helpMode);
    EXPECT_EQ(theUserPathTool().pathMode, 0);
    EXPECT_FLOAT_EQ(theGameView().cameraX, 1.0f);
  }
  EXPECT_TRUE(Trace("GameServer::EndTurn").empty());
  // An allowed id runs and is reported; an empty list after the lock blocks everything.
  theInputLocks().allowedButtons = {kBarButtonHelp};
  GuiWidget helpButton;  // the bar's buttons reach the action by their id
  helpButton.SetId(kBarButtonHelp);
  EXPECT_EQ(OnButtonPressed(&helpButton, nullptr), 1);
  EXPECT_TRUE(theViewInput().helpMode);
  EXPECT_EQ(Pressed(), Lines{"EventManager::OnButtonPressed 00000004"});
  // The lock is still on, so an empty list means that nothing is allowed, not that there is no
  // restriction.
  theInputLocks().allowedButtons.clear();
  CommandBarHelp(nullptr, nullptr);
  EXPECT_TRUE(theViewInput().helpMode);
}

TEST_F(CommandBarActions, WindowsToggleAndTheirActionsCloseEachOther) {
  GuiManager& gui = theGuiManager();
  HudWindows& hud = theHud();
  Probe* unit = Own(20, TEMPLATE_UNIT);
  // Gives the quick icon bar a selection to clear when it opens.
  theViewInput().SelectedEntity = unit;

  CommandBarQuickIcons(nullptr, nullptr);
  ASSERT_NE(hud.quickIconBar, nullptr);
  EXPECT_TRUE(Selection().empty());  // the panel closed, deselecting
  EXPECT_EQ(Trace("EventManager::OnObjectDeselected").size(), 1u);
  int w = 0, h = 0;
  GuiManager::ScreenSize(&w, &h);
  EXPECT_EQ(hud.quickIconBar->rect.top, h - 42);
  // The automatic-move dialog replaces the quick icon bar; outside the own turn it stays shut.
  CommandBarAutoMove(nullptr, nullptr);
  EXPECT_EQ(hud.quickIconBar, nullptr);
  ASSERT_NE(hud.autoMoveDialog, nullptr);
  EXPECT_TRUE(theFrameRequests().autoMoveDialogOpen);
  CommandBarAutoMove(nullptr, nullptr);
  EXPECT_EQ(hud.autoMoveDialog, nullptr);
  // From here on it is not the local player's turn. turnWord stays at 1, so the end-turn press
  // further down is refused as well.
  theGameStateStruct().turnWord = 1;
  CommandBarAutoMove(nullptr, nullptr);
  EXPECT_EQ(hud.autoMoveDialog, nullptr);
  CommandBarEndTurn(nullptr, nullptr);
  EXPECT_TRUE(Trace("GameServer::EndTurn").empty());
  // The window counts further down rely on starting from zero here.
  EXPECT_EQ(gui.WindowCount(), 0);

  // The goals window opens only for a mission with goals.
  CommandBarObjectives(nullptr, nullptr);
  EXPECT_EQ(hud.goalsWindow, nullptr);
  theGoalList().Add("goal_1");
  CommandBarObjectives(nullptr, nullptr);
  EXPECT_NE(dynamic_cast<GuiGoalsWindow*>(hud.goalsWindow), nullptr);
  CommandBarObjectives(nullptr, nullptr);
  EXPECT_EQ(hud.goalsWindow, nullptr);

  // Forecast: -1 toggles, 1 opens afresh, 0 closes.
  const struct {
    int mode;
    bool open;
  } steps[] = {{-1, true}, {-1, false}, {1, true}, {1, true}, {0, false}, {0, false}};
  // The repeated steps matter. A second 1 must leave a single window, so the old one is gone
  // before the new one counts, and a second 0 with nothing open must change nothing.
  for (const auto& s : steps) {
    ToggleForecastWindow(s.mode);
    EXPECT_EQ(hud.forecast != nullptr, s.open) << s.mode;
    EXPECT_EQ(gui.WindowCount(), s.open ? 1 : 0) << s.mode;
  }

  // The minimap and the compass are replaced, never doubled.
  CreateMinimap();
  CreateCompass();
  CreateMinimap();
  CreateCompass();
  // Two windows after four calls, and the hud's pointers refer to the ones that are still open.
  EXPECT_EQ(gui.WindowCount(), 2);
  EXPECT_TRUE(gui.HasWindow(hud.minimap) && gui.HasWindow(hud.compass));
}

TEST_F(CommandBarActions, PathModeOpensTheToolOrDropsThePath) {
  UserPathTool& paths = theUserPathTool();
  theViewInput().SelectedEntity = Own(20, TEMPLATE_UNIT);
  // With no path being edited the press enters the path tool and drops the selected unit. The next
  // press, with an edited path in place, leaves the tool and lets the path go.
  CommandBarPathMode(nullptr, nullptr);
  EXPECT_EQ(paths.pathMode, kPathModeIdle);
  EXPECT_EQ(theViewInput().SelectedEntity, nullptr);
  paths.editedPath = new UserPath();
  paths.editedPath->points.push_back(new UserPathPoint());
  CommandBarPathMode(nullptr, nullptr);
  EXPECT_EQ(paths.pathMode, 0);
  EXPECT_EQ(paths.editedPath, nullptr);
  // While a path is edited with its point panel open, next and previous walk the path instead.
  paths.pathMode = 2;
  UserPath path;
  for (int i = 0; i < 3; ++i) path.points.push_back(new UserPathPoint());
  // Fixes the direction of the walk: next goes from point 0 to point 1 and previous returns to
  // point 0.
  paths.walkBackwards = false;
  SelectPathPoint(path.points[0], &path);
  ASSERT_NE(theHud().pathPointPanel, nullptr);
  Probe* first = Own(22, TEMPLATE_UNIT);
  Probe* unit = Own(21, TEMPLATE_UNIT);
  Order({first, unit});
  CommandBarNextUnit(nullptr, nullptr);
  EXPECT_EQ(paths.panelPoint, path.points[1]);
  CommandBarPrevUnit(nullptr, nullptr);
  EXPECT_EQ(paths.panelPoint, path.points[0]);
  EXPECT_EQ(theViewInput().SelectedEntity, nullptr);
  ClosePathPointPanel();
  // The path is a local of this test, so the global tool must not keep pointers to it or its
  // points.
  paths.selectedPath = nullptr;
  paths.selectedPoint = nullptr;
  CommandBarNextUnit(nullptr, nullptr);
  // With nothing selected, the walk starts behind the head of the list, so it arrives at unit and
  // not at first.
  EXPECT_EQ(theViewInput().SelectedEntity, unit);
  // The path mode is global and the fixture does not reset it, so the test has to leave it at 0.
  paths.pathMode = 0;
}

// Adds a second isle to the fixture's world. The own isle, id 0, covers x and z from 0 to 512 and
// isle 3 lies beside it from x 512, so a camera at (200, 200) is at home and a unit at (700, 100)
// is abroad.
class IsleSwitch : public CommandBarActions {
 protected:
  void SetUp() override {
    CommandBarActions::SetUp();
    grid_ = LandGrid();  // cluster 128, 128 from world (0, 0): the local player's isle
    grid_->get_cluster_at(128, 128)->isle_id = 0;
    AddCluster(129, 128, 3);  // from world x 512
  }
  // The cluster has to exist before it can be fetched, so ensure_cluster comes first.
  void AddCluster(int cx, int cy, int isle) {
    grid_->ensure_cluster(cx, cy);
    grid_->get_cluster_at(cx, cy)->create_cells();
    grid_->get_cluster_at(cx, cy)->isle_id = isle;
  }
  static void CameraAt(float x, float z) {
    GameView& view = theGameView();
    // Puts the camera 100 above the ground at that spot. Yaw and pitch get values of their own, so
    // a test can see whether a switch keeps them.
    view.PlaceCamera(Vec3{x, theGrid->height_at(x, z) + 100.0f, z});
    view.yaw = 1.0f;
    view.pitch = 0.5f;
  }
  std::unique_ptr<Grid> grid_;
};

TEST_F(IsleSwitch, FromTheOwnIsleWithNobodyAbroadTheCameraStays) {
  // This unit stands on the own isle, so it gives the camera no reason to leave. The press is
  // still reported and still ends the unit camera.
  Own(20, TEMPLATE_UNIT, UNIT_LIGHT_GROUND, 100.0f, 100.0f);
  CameraAt(200.0f, 200.0f);
  const Vec3 before = theGameView().CameraPoint();
  theCameraController().UnitCameraOn = true;
  CommandBarSwitchIsles(nullptr, nullptr);
  EXPECT_FLOAT_EQ(theGameView().cameraX, before.x);
  EXPECT_FLOAT_EQ(theGameView().cameraZ, before.z);
  EXPECT_FALSE(theCameraController().UnitCameraOn);
  EXPECT_EQ(Pressed(), Lines{"EventManager::OnButtonPressed 00000008"});
}

TEST_F(IsleSwitch, GoesToTheUnitAbroadAndBackHome) {
  Probe* abroad = Own(20, TEMPLATE_UNIT, UNIT_LIGHT_GROUND, 700.0f, 100.0f);
  abroad->props.anim_position.y = 5.0f;
  CameraAt(200.0f, 200.0f);
  CommandBarSwitchIsles(nullptr, nullptr);
  // A reference to the live view, so the checks after later presses read the new camera position.
  const GameView& view = theGameView();
  EXPECT_FLOAT_EQ(view.cameraX, 700.0f);
  EXPECT_FLOAT_EQ(view.cameraZ, 100.0f);
  EXPECT_FLOAT_EQ(view.cameraAbsHeight, 105.0f);  // the unit's height + the camera's height above ground
  EXPECT_FLOAT_EQ(view.yaw, 1.0f);
  // Abroad the view is kept as "away", and home is the view that was left.
  theGameView().cameraX = 650.0f;
  CommandBarSwitchIsles(nullptr, nullptr);
  EXPECT_FLOAT_EQ(view.cameraX, 200.0f);
  EXPECT_FLOAT_EQ(view.cameraZ, 200.0f);
  CommandBarSwitchIsles(nullptr, nullptr);
  EXPECT_FLOAT_EQ(view.cameraX, 650.0f);
  // A new command bar forgets both views: from abroad the camera goes to the headquarters.
  ClearIsleSwitchCameras();
  Own(62, TEMPLATE_BUILDING, UNIT_LIGHT_GROUND, 300.0f, 50.0f);
  CommandBarSwitchIsles(nullptr, nullptr);
  EXPECT_FLOAT_EQ(view.cameraX, 300.0f);
  EXPECT_FLOAT_EQ(view.cameraZ, 50.0f);
}

TEST_F(IsleSwitch, FromTheOwnIsleTheNeutralIsleWinsAndItsCentreStandsIn) {
  AddCluster(128, 129, 10);  // from world z 512
  // Comes before the unit on the neutral isle 10 and is abroad as well, but isle 3 does not win
  // against the neutral isle.
  Own(20, TEMPLATE_UNIT, UNIT_LIGHT_GROUND, 700.0f, 100.0f);
  Own(21, TEMPLATE_UNIT, UNIT_LIGHT_GROUND, 100.0f, 700.0f);
  Own(22, TEMPLATE_UNIT, UNIT_LIGHT_GROUND, 800.0f, 100.0f);  // after the neutral one: not reached
  CameraAt(200.0f, 200.0f);
  CommandBarSwitchIsles(nullptr, nullptr);
  EXPECT_FLOAT_EQ(theGameView().cameraX, 100.0f);
  EXPECT_FLOAT_EQ(theGameView().cameraZ, 700.0f);

  // Nobody abroad: the neutral isle's centre.
  thePlayerTable().records[0].first_entity = nullptr;
  // The first press left views behind, and a remembered one would be used before the isle's centre
  // is looked up.
  ClearIsleSwitchCameras();
  CameraAt(200.0f, 200.0f);
  CommandBarSwitchIsles(nullptr, nullptr);
  Vec3 centre;
  ASSERT_TRUE(GetIsleCenter(10, &centre));
  EXPECT_FLOAT_EQ(theGameView().cameraX, centre.x);
  EXPECT_FLOAT_EQ(theGameView().cameraZ, centre.z);
}

TEST_F(CommandBarActions, GroupsAreStoredAndRecalled) {
  Probe* a = Own(20, TEMPLATE_UNIT, UNIT_LIGHT_GROUND, 100.0f, 200.0f, 0);
  Probe* b = Own(21, TEMPLATE_UNIT);
  Probe* c = Own(22, TEMPLATE_UNIT);
  GameView& view = theGameView();
  theViewInput().SelectedEntity = a;
  a->next_selected = b;
  b->next_selected = c;
  // The second argument stores the current selection under the number; without it the group is
  // recalled.
  GroupHotkey(2, true, false);
  GroupHotkey(10, true, false);  // no such group number
  GroupOrderQueue& groups = *thePlayerTable().records[0].group_orders;
  ASSERT_EQ(groups.GetCount(), 1);
  // Members are addressed by their place in the group, counted from 0, so 2 is c. The recall then
  // has to skip it.
  groups.FindById(2)->ClearUnitState(2);  // c is no longer an active member

  theViewInput().SelectedEntity = nullptr;
  GroupHotkey(2, false, true);
  EXPECT_EQ(Selection(), (std::vector<Entity*>{b, a}));  // linked in reverse order
  EXPECT_TRUE(theViewInput().groupSelectionFlag);
  // The camera 44 units behind the first member, 72 above the ground.
  EXPECT_NEAR(view.cameraX, 56.0f, 1e-3f);
  EXPECT_NEAR(view.cameraZ, 200.0f, 1e-3f);
  EXPECT_FLOAT_EQ(view.cameraAbsHeight, 72.0f);

  // An empty group number clears the selection.
  GroupHotkey(5, false, true);
  EXPECT_TRUE(Selection().empty());
  // The links between the members are cut too, not just the head of the chain, or b would still
  // drag a along when selected next.
  EXPECT_EQ(b->next_selected, nullptr);
}

}  // namespace
