// The mouse in the game view and the selection: the input locks, the right drag against the right
// click, Ctrl chain edits, the selection box in its three modes, the wheel's zoom levels, the
// double click on the sky and switching own buildings with a right click.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <vector>

#include "buildings/BuildingBase.h"
#include "core/CoreRenderer.h"
#include "core/GameState.h"
#include "core/RunFrame.h"
#include "gui/GuiManager.h"
#include "objects/EntityWorldFixture.h"
#include "platform/app/App.h"
#include "render/CrRenderer.h"
#include "scenario/EventActions.h"
#include "screens/GameInput.h"
#include "screens/PlacementState.h"
#include "screens/ScreenServices.h"
#include "services/GameRandom.h"
#include "services/Plane.h"
#include "units/UnitBase.h"

namespace {

constexpr float kPi = 3.14159265f;
// Index of the Ctrl key in the view's keyStates. Tests write that array directly, and since SetUp
// does not clear it, a test that sets the key must put it back to 0 before it ends.
constexpr int kCtrl = 29;

// A building whose switch the test decides.
struct SwitchProbe : BuildingBase {
  bool CanTurnOnOff() override { return switchable; }
  bool switchable = true;
};

// Calls the input handlers directly, with no frame loop and so no picking: a test writes into
// thePickResults what lies under the mouse before it clicks. The state it works on is global, so
// SetUp replaces each piece with a fresh value and TearDown does so again for whatever test comes
// next.
class MouseSelection : public EntityWorld {
 protected:
  void SetUp() override {
    EntityWorld::SetUp();
    theGameState = GS_InGame;
    theViewInput() = ViewInput();
    thePickResults() = PickResults();
    theInputLocks() = InputLocks();
    theCameraController() = CameraControllerState();
    theCameraGlide() = CameraGlide();
    theUserPathTool().pathMode = kPathModeOff;
    thePlacementState() = PlacementState();
    // Without the unit camera, selecting a unit does not move the view, so the tests can compare
    // camera positions exactly.
    theGameOptions().stratcam = 0;
    // The screen size is global to the renderer, so the old one is kept for TearDown. The box test
    // divides by the 800 and 600 set here.
    oldWidth = crR().screenWidth;
    oldHeight = crR().screenHeight;
    crR().screenWidth = 800;
    crR().screenHeight = 600;
    // The clock stands still at 10 seconds, so a press and its release fall at the same moment
    // however slowly the test runs.
    SetClockOverride(10.0f, 10.0f);
    theFrameClock().realTime = 10.0f;
    GameView& v = theGameView();
    // The third argument is the height. The zoom and double click tests count on this 100.
    v.SetCameraPosition(0.0f, 0.0f, 100.0f);
    Move(400, 300);
    unitTemplate = Template(26, TEMPLATE_UNIT);
    buildingTemplate = Template(70, TEMPLATE_BUILDING);
  }
  void TearDown() override {
    // The chain is linked through next_selected in the entities themselves, so it is cleared
    // before the base class takes its world down.
    ClearSelectionChain();
    theViewInput() = ViewInput();
    thePickResults() = PickResults();
    theInputLocks() = InputLocks();
    theCameraController() = CameraControllerState();
    theCameraGlide() = CameraGlide();
    // A drag hides the cursor, and a test that stops halfway through one would leave it hidden.
    theGuiManager().ShowCursor(true);
    theGuiManager().RemoveAllWindows();
    crR().screenWidth = oldWidth;
    crR().screenHeight = oldHeight;
    SetClockOverride(-1.0f, -1.0f);
    theGameState = GS_MainMenu;
    EntityWorld::TearDown();
  }
  // A selectable unit of the player at (x, z), busy so that no move range is planned.
  UnitBase* Unit(int player, int x, int z) {
    // The ground's z goes into props.y, as entity positions are two-dimensional. A test that needs
    // the move range has to clear the busy flag again.
    auto* u = Make<UnitBase>(player, unitTemplate);
    u->SetSelectable(true);
    u->props.x = x;
    u->props.y = z;
    u->props.flags |= kEntityFlagUnitIsActive;
    return u;
  }
  void Move(int x, int y) {
    GameView& v = theGameView();
    // The handler wants the movement as well as the position. It is taken from where the view last
    // saw the mouse, so a move that a lock swallowed is not counted as made.
    const int dx = x - v.mouseX, dy = y - v.mouseY;
    HandleGameMouseMove(x, y, dx, dy);
  }
  // Press and release with no move between them, which for button 1 makes a right click and not a
  // camera drag.
  static void Click(int button) {
    HandleGameMouseButton(button, 1);
    HandleGameMouseButton(button, 0);
  }
  // Lists the selection from its head, so comparisons with it check the order as well as the
  // members.
  static std::vector<Entity*> Chain() {
    std::vector<Entity*> out;
    for (Entity* e = theViewInput().SelectedEntity; e; e = e->next_selected) out.push_back(e);
    return out;
  }
  UnitTemplate* unitTemplate = nullptr;
  UnitTemplate* buildingTemplate = nullptr;
  int oldWidth = 0, oldHeight = 0;
};

// Mask bit 1 stops the left button and bit 2 the right one. Either alone still lets the mouse
// position through; with all four bits, 15, the hover stops too.
TEST_F(MouseSelection, TheLockMaskStopsItsButtonsAndAllFourStopTheHover) {
  struct Row {
    int mask;
    bool leftSelects, rightDrags, moveSeen;
  } rows[] = {{0, true, true, true}, {1, false, true, true}, {2, true, false, true}, {15, false, false, false}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.mask);
    ClearSelectionChain();
    // Done while nothing is locked, since mask 15 would swallow it. From 400 the later move to 460
    // is a real change in each row.
    Move(400, 300);
    theInputLocks().mouseLocked = 1;
    theInputLocks().lockedMouseButtons = r.mask;
    UnitBase* u = Unit(0, 50, 50);
    thePickResults().TargetEntity = thePickResults().HoverEntity = u;
    Click(0);
    EXPECT_EQ(theViewInput().SelectedEntity == u, r.leftSelects);
    // The right press below has to land on nothing, so that it tests the drag and not a click on
    // the unit.
    thePickResults().TargetEntity = thePickResults().HoverEntity = nullptr;

    const float x0 = theGameView().cameraX, z0 = theGameView().cameraZ;
    HandleGameMouseButton(1, 1);
    HandleGameMouseMove(460, 300, 60, 0);
    const bool moved = theGameView().cameraX != x0 || theGameView().cameraZ != z0;
    EXPECT_EQ(moved, r.rightDrags);
    EXPECT_EQ(theViewInput().cameraDragActive, r.rightDrags);
    int mx = 0, my = 0;
    theGuiManager().GetMousePos(&mx, &my);
    EXPECT_EQ(mx == 460, r.moveSeen);
    EXPECT_EQ(theGameView().mouseX == 460, r.moveSeen);
    HandleGameMouseButton(1, 0);
    theInputLocks() = InputLocks();
    // The next row must begin with no drag armed or running, whatever the locked release left
    // behind.
    theViewInput().cameraDragActive = theViewInput().cameraDragArmed = false;
  }
}

// Without movement the right button is a click and drops the selection. With 120 pixels of
// movement the mouse goes from (300, 200) to (420, 240), the selection stays, and the release
// returns the mouse to (300, 200).
TEST_F(MouseSelection, ARightDragPutsTheMouseBackAndIsNoRightClick) {
  struct Row {
    int dragX;
    bool stillSelected;
  } rows[] = {{0, false}, {120, true}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.dragX);
    UnitBase* u = Unit(0, 0, 0);
    SelectEntity(false, u);
    ASSERT_EQ(theViewInput().SelectedEntity, u);
    Move(300, 200);
    HandleGameMouseButton(1, 1);
    if (r.dragX) {
      Move(300 + r.dragX, 240);
      EXPECT_FALSE(theGuiManager().cursorShown);  // hidden while dragging
    }
    HandleGameMouseButton(1, 0);
    EXPECT_EQ(theViewInput().SelectedEntity == u, r.stillSelected);
    int mx = 0, my = 0;
    theGuiManager().GetMousePos(&mx, &my);
    EXPECT_EQ(mx, 300);
    EXPECT_EQ(my, 200);
    EXPECT_EQ(theGameView().mouseX, 300);
    EXPECT_TRUE(theGuiManager().cursorShown);
    EXPECT_FALSE(theViewInput().cameraDragActive);
    EXPECT_FALSE(theViewInput().cameraDragArmed);
  }
}

TEST_F(MouseSelection, CtrlTakesAUnitOutOfTheChainAndPutsItInFrontAgain) {
  UnitBase* a = Unit(0, 0, 0);
  UnitBase* b = Unit(0, 10, 0);
  UnitBase* c = Unit(0, 20, 0);
  SelectEntity(false, c);
  // With Ctrl down each newly selected unit goes to the front, so c, then b, then a gives the
  // chain a, b, c.
  theGameView().keyStates[kCtrl] = 1;
  SelectEntity(false, b);
  SelectEntity(false, a);
  ASSERT_EQ(Chain(), (std::vector<Entity*>{a, b, c}));
  SelectEntity(false, b);
  EXPECT_EQ(Chain(), (std::vector<Entity*>{a, c}));
  // A unit taken out must lose its own link too, or it would still point at c and bring a stale
  // tail along when it is put in again.
  EXPECT_EQ(b->next_selected, nullptr);
  SelectEntity(false, b);
  EXPECT_EQ(Chain(), (std::vector<Entity*>{b, a, c}));
  // The head itself: the chain goes on from the next one.
  SelectEntity(false, b);
  EXPECT_EQ(Chain(), (std::vector<Entity*>{a, c}));
  theGameView().keyStates[kCtrl] = 0;
}

// Selecting a foreign unit also drops what was selected, with or without Ctrl. The second pass of
// the loop therefore starts from an empty selection.
TEST_F(MouseSelection, AnotherPlayersUnitIsNeverSelected) {
  UnitBase* own = Unit(0, 0, 0);
  UnitBase* ally = Unit(2, 10, 0);
  UnitBase* enemy = Unit(1, 20, 0);
  SelectEntity(false, own);
  for (Entity* other : {static_cast<Entity*>(ally), static_cast<Entity*>(enemy)}) {
    SelectEntity(false, other);
    EXPECT_EQ(theViewInput().SelectedEntity, nullptr);
    // A click on it with nothing selected selects nothing either.
    thePickResults().TargetEntity = thePickResults().HoverEntity = other;
    Click(0);
    EXPECT_EQ(theViewInput().SelectedEntity, nullptr);
  }
  // Nor with Ctrl into a chain, nor by a box.
  SelectEntity(false, own);
  theGameView().keyStates[kCtrl] = 1;
  SelectEntity(false, enemy);
  theGameView().keyStates[kCtrl] = 0;
  EXPECT_TRUE(Chain().empty());
  Plane all[4];
  // A zero normal gives each point the same distance, 1, so these planes shut out nobody by
  // position and the owner alone decides.
  for (Plane& p : all) p.Set(0, 0, 0, 1);
  SelectUnitsInPlanes(all, false);
  EXPECT_EQ(Chain(), (std::vector<Entity*>{own}));
}

// The box's units are those inside it: a fixture of units around the point (0, 0) on the ground.
TEST_F(MouseSelection, EachBoxModeTakesExactlyTheUnitsInside) {
  // 81 units in a 9 by 9 grid. The enemy, the carried unit and the building made below are left
  // out of this list, so the set comparison fails if a box takes one of them.
  std::vector<UnitBase*> units;
  for (int x = -200; x <= 200; x += 50)
    for (int z = -200; z <= 200; z += 50) units.push_back(Unit(0, x, z));
  UnitBase* enemy = Unit(1, 0, 0);
  UnitBase* carried = Unit(0, 10, 10);
  // A transp_id of -1 means not carried, so any carrier's id will do here.
  carried->props.transp_id = 5;
  Entity* building = Make<SwitchProbe>(0, buildingTemplate);
  building->SetSelectable(true);

  // Looking straight down from 300 above the ground.
  GameView& v = theGameView();
  v.yaw = 0.0f;
  v.pitch = kPi / 2.0f;
  v.PlaceCamera(Vec3{0.0f, 300.0f, 0.0f});
  Quat turn, tilt, q;
  Vec3 up{0, 1, 0}, right{1, 0, 0};
  turn.FromAxisAngle(&up, v.yaw);
  tilt.FromAxisAngle(&right, v.pitch);
  turn.Multiply(&tilt, &q);
  // The 0.75 is 600 / 800, the screen set in SetUp. The camera must be loaded before the
  // projection is captured, as mode 0's expected units are found with ProjectToScreen.
  LoadCameraTransforms(kPi / 2.0f, 0.75f, 2.0f, 1000.0f, q, v.CameraPoint());
  CaptureOverlayProjection();

  // Mode 0 takes its corners as fractions of the screen, modes 1 and 2 as points on the ground.
  // For mode 1 the start is the centre and the current point lies on the rim; for the others they
  // are opposite corners in either order.
  struct Row {
    int mode;
    Vec3 start, current;
  } rows[] = {
      {0, {0.55f, 0.2f, 0.0f}, {0.9f, 0.45f, 0.0f}},      // the upper right of the screen
      {0, {0.6f, 0.75f, 0.0f}, {0.3f, 0.35f, 0.0f}},      // dragged up and to the left
      {1, {0.0f, 0.0f, 0.0f}, {120.0f, 0.0f, 30.0f}},    // a circle of radius ~124
      {2, {-60.0f, 0.0f, 130.0f}, {160.0f, 0.0f, -20.0f}},  // x -60..160, z -20..130
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.mode);
    theGameOptions().unitSelectionMode = r.mode;
    ClearSelectionChain();
    theViewInput().boxStart = r.start;
    theViewInput().boxCurrent = r.current;
    FinishSelectionBox();
    // The expected units are worked out from the geometry alone. Mode 1 should take 21 units,
    // those with x² + z² below 15300; mode 2 takes x -50 to 150 and z 0 to 100, 5 times 3 units.
    std::set<Entity*> expected;
    for (UnitBase* u : units) {
      const float x = float(u->props.x), z = float(u->props.y);
      bool in = false;
      if (r.mode == 0) {
        float sx, sy, depth;
        ASSERT_TRUE(ProjectToScreen(Vec3{x, 0.0f, z}, &sx, &sy, &depth));
        // Pixels become fractions of the screen, the measure of mode 0's corners: 400 of 800 is
        // 0.5.
        const float nx = sx / 800.0f, ny = sy / 600.0f;
        in = nx > std::min(r.start.x, r.current.x) && nx < std::max(r.start.x, r.current.x) &&
             ny > std::min(r.start.y, r.current.y) && ny < std::max(r.start.y, r.current.y);
      } else if (r.mode == 1) {
        in = x * x + z * z < 120.0f * 120.0f + 30.0f * 30.0f;
      } else {
        in = x >= -60.0f && x <= 160.0f && z >= -20.0f && z <= 130.0f;
      }
      if (in) expected.insert(u);
    }
    // Guards the table itself: a box around nobody or around all units would prove little, and one
    // around a single unit takes the path of a click.
    ASSERT_GT(expected.size(), 1u);
    ASSERT_LT(expected.size(), units.size());
    const std::vector<Entity*> chain = Chain();
    EXPECT_EQ(std::set<Entity*>(chain.begin(), chain.end()), expected);
    // The set hides duplicates, so the length is compared too: a unit linked in twice would show
    // here.
    EXPECT_EQ(chain.size(), expected.size());
  }
  (void)enemy;
  (void)building;
}

// A box that ends with one unit selects it as a click on it does: the same panel, move range and
// reply voice draw.
TEST_F(MouseSelection, ABoxWithOneUnitIsAClickOnIt) {
  std::unique_ptr<Grid> grid = LandGrid();
  UnitBase* u = Unit(0, 100, 100);
  // An idle unit gets its move range planned, which this test looks at.
  u->props.flags &= ~kEntityFlagUnitIsActive;
  Unit(0, 400, 400);  // outside the box
  struct Result {
    Entity* selected;
    Entity* panelOwner;
    bool range;
    int nextDraw;
  };
  // The random number is drawn after the selection, so it tells how far the selection advanced the
  // generator. Deselecting at the end lets the next way of selecting start from nothing.
  auto outcome = [&] {
    Result r{theViewInput().SelectedEntity, theHud().objectPanel ? theHud().objectPanel->owner : nullptr,
             theGrid->range_overlay_on(), korv::rand()};
    DeselectEntity();
    return r;
  };
  // The first number after seed 77 is what outcome would see if the selection drew nothing.
  // Seeding again before the click and before the box gives both the same start.
  korv::srand(77);
  const int undrawn = korv::rand();
  korv::srand(77);
  thePickResults().TargetEntity = thePickResults().HoverEntity = u;
  Click(0);
  const Result click = outcome();
  thePickResults().TargetEntity = thePickResults().HoverEntity = nullptr;

  korv::srand(77);
  theGameOptions().unitSelectionMode = 2;
  theViewInput().boxStart = Vec3{50.0f, 0.0f, 50.0f};
  theViewInput().boxCurrent = Vec3{150.0f, 0.0f, 150.0f};
  FinishSelectionBox();
  const Result box = outcome();
  EXPECT_EQ(click.selected, u);
  EXPECT_EQ(box.selected, u);
  EXPECT_EQ(click.panelOwner, u);
  EXPECT_EQ(box.panelOwner, u);
  EXPECT_TRUE(click.range);
  EXPECT_TRUE(box.range);
  EXPECT_EQ(click.nextDraw, box.nextDraw);
  EXPECT_NE(click.nextDraw, undrawn) << "no reply voice was drawn";
  // The same with Ctrl held: the single unit stays selected.
  theGameView().keyStates[kCtrl] = 1;
  // Under Ctrl, selecting a unit already in the chain takes it out. Adding the box's unit and then
  // selecting it again like a click would leave nothing selected.
  FinishSelectionBox();
  theGameView().keyStates[kCtrl] = 0;
  EXPECT_EQ(Chain(), (std::vector<Entity*>{u}));
  DeselectEntity();
  // The grid is owned by this test and goes with it, so the global pointer must not stay behind.
  theGrid = nullptr;
}

TEST_F(MouseSelection, TheReplyVoiceFollowsEnergyAndHealth) {
  UnitBase* u = Unit(0, 0, 0);
  // With both maxima at 100 the values read as percentages. At energy 10 a roll of 39 gives the
  // energy reply 5, while 40 falls through to health, which gives 10 at 100 and 12 at 10. With
  // more energy, health decides at once.
  struct Row {
    int energy, health, roll, kind;
  } rows[] = {{10, 100, 39, 5}, {10, 100, 40, 10}, {10, 10, 40, 12}, {50, 50, 0, 11}, {100, 60, 0, 10}, {100, 19, 99, 12}};
  u->props.energy_max = 100;
  u->props.health_max = 100;
  for (const Row& r : rows) {
    u->props.energy = r.energy;
    u->props.health = r.health;
    EXPECT_EQ(SelectionReplyVoice(u, r.roll), r.kind) << r.energy << " " << r.health << " " << r.roll;
  }
}

TEST_F(MouseSelection, TheWheelZoomsByLevelsOf44AndTiltsWhenCtrlDiffersFromWheelup) {
  // A notch leads to the next multiple of 44 in its direction: from 100 up to 132 or down to 88,
  // but from 88 itself down to 44. The target stays within 1.44 and 440.
  struct Row {
    float height, delta;
    float target;
  } rows[] = {{100.0f, 1.0f, 132.0f}, {100.0f, -1.0f, 88.0f}, {88.0f, 1.0f, 132.0f}, {88.0f, -1.0f, 44.0f},
              {440.0f, 1.0f, 440.0f}, {440.0f, 3.0f, 440.0f}, {20.0f, -1.0f, 1.44f}, {1.44f, -2.0f, 1.44f}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.height);
    SCOPED_TRACE(r.delta);
    // A target left from the row before would be counted on from, so each row starts with a fresh
    // controller.
    theCameraController() = CameraControllerState();
    theGameView().SetCameraPosition(0.0f, 0.0f, r.height);
    HandleGameMouseWheel(r.delta);
    EXPECT_FLOAT_EQ(theCameraController().heightTarget, r.target);
  }
  // A second notch goes on from the target, not from the camera still on its way.
  theCameraController() = CameraControllerState();
  theGameView().SetCameraPosition(0.0f, 0.0f, 100.0f);
  HandleGameMouseWheel(1.0f);
  HandleGameMouseWheel(1.0f);
  // 100 goes to 132 and then to 176; counted from the camera twice it would stop at 132.
  EXPECT_FLOAT_EQ(theCameraController().heightTarget, 176.0f);

  struct Tilt {
    bool ctrl;
    int wheelup;
    bool pitched;
  } tilts[] = {{false, 1, true}, {true, 1, false}, {true, 0, true}, {false, 0, false}};
  for (const Tilt& t : tilts) {
    theCameraController() = CameraControllerState();
    theGameView().SetCameraPosition(0.0f, 0.0f, 100.0f);
    theGameView().pitch = 0.1f;
    theGameOptions().wheelup = t.wheelup;
    theGameView().keyStates[kCtrl] = t.ctrl ? 1 : 0;
    HandleGameMouseWheel(1.0f);
    EXPECT_EQ(theCameraController().pitchAnimating, t.pitched) << t.ctrl << t.wheelup;
    if (t.pitched) {
      // Level 3: pi/10 + 2 (pi/2.2 - pi/10) 3/10, within pi/2.8.
      const float want = std::min(kPi / 10.0f + 2.0f * (kPi / 2.2f - kPi / 10.0f) * 0.3f, kPi / 2.8f);
      // The sum is about 0.982 and the limit pi/2.8 about 1.122, so here the formula decides and
      // not the limit.
      EXPECT_NEAR(theCameraController().pitchTarget, want, 1e-5f);
    }
  }
  theGameView().keyStates[kCtrl] = 0;
}

TEST_F(MouseSelection, ADoubleClickOnTheSkyDoesNothing) {
  UnitBase* u = Unit(0, 0, 0);
  SelectEntity(false, u);
  const float x0 = theGameView().cameraX, yaw0 = theGameView().yaw;
  // No ground under the cursor is how the pick reports the sky.
  thePickResults().CursorGroundValid = false;
  HandleGameDoubleClick(0);
  EXPECT_FALSE(theCameraGlide().on);
  EXPECT_EQ(theViewInput().SelectedEntity, u);
  EXPECT_EQ(theGameView().cameraX, x0);
  EXPECT_EQ(theGameView().yaw, yaw0);
  // On the ground the camera glides to look at the point from its height.
  thePickResults().CursorGroundValid = true;
  thePickResults().CursorGround = Vec3{0.0f, 0.0f, 300.0f};
  HandleGameDoubleClick(0);
  EXPECT_TRUE(theCameraGlide().on);
  // Looking down at 45 degrees, the camera sees the point as far ahead as it is high above it; the
  // height stays the 100 of SetUp.
  EXPECT_FLOAT_EQ(theCameraGlide().pitch, kPi / 4.0f);
  EXPECT_NEAR(theCameraGlide().height, 100.0f, 1e-3f);
}

// CanTurnOnOff holds back a working building but not one under construction, and another player's
// building is left alone even if it could be switched.
TEST_F(MouseSelection, ARightClickSwitchesAnOwnBuildingUnlessItMayNotBe) {
  struct Row {
    int state;
    bool switchable;
    int owner;
    bool switched;
  } rows[] = {{Working, false, 0, false}, {Working, true, 0, true}, {UnderConstruction, false, 0, true},
              {Working, true, 1, false}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.state);
    SCOPED_TRACE(r.switchable);
    auto* b = Make<SwitchProbe>(r.owner, buildingTemplate);
    b->SetSelectable(true);
    b->state = r.state;
    b->switchable = r.switchable;
    // The work state and the flag both start as on, because a switch has to change the two
    // together.
    b->props.work_state = 1;
    b->props.flags |= kEntityFlagSwitchedOn;
    thePickResults().HoverEntity = thePickResults().TargetEntity = b;
    // Cleared for each row, so that bit 0 afterwards can come from this click alone.
    theGameStateStruct().refreshBits = 0;
    Click(1);
    EXPECT_EQ(b->props.work_state == 0, r.switched);
    EXPECT_EQ((b->props.flags & kEntityFlagSwitchedOn) == 0, r.switched);
    EXPECT_EQ((theGameStateStruct().refreshBits & 1u) != 0, r.switched);
  }
}

}  // namespace
