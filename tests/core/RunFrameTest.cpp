#include <gtest/gtest.h>

#include "ai/AIT.h"

#include <algorithm>
#include <memory>

#include "CoreTestSupport.h"
#include "ai/AIT.h"
#include "core/CGameApp.h"
#include "core/PlayerTable.h"
#include "core/RegistryKey.h"
#include "core/RunFrame.h"
#include "gui/GuiDialog.h"
#include "gui/GuiServices.h"
#include "net/GameServer.h"
#include "objects/Bullet.h"
#include "objects/Entity.h"
#include "platform/d3d7/RecordingSystem.h"
#include "platform/registry/Registry.h"
#include "render/ConstAnim.h"
#include "scenario/ScenarioInterpreter.h"
#include "services/LogCapture.h"
#include "scenario/ScenarioList.h"
#include "scenario/GameStateStruct.h"
#include "scenario/MissionServices.h"
#include "screens/GameView.h"
#include "screens/MainMenu.h"
#include "screens/ScreenServices.h"
#include "sound/SoundManager.h"
#include "support/BoxModel.h"
#include "support/DemoDevice.h"
#include "support/TestSound.h"
#include "support/TestSupport.h"
#include "terrain/Grid.h"
#include "scenario/UnitTemplate.h"
#include "units/GroupOrderQueue.h"
#include "units/UnitBase.h"

namespace {

using Lines = std::vector<std::string>;

// An entity whose update shows in the trace.
struct TracedEntity : Entity {
  int Update(float) override {
    CallTrace("Entity::Update %08x", props.id);
    return -1;
  }
};

class RunFrameTest : public CoreTest {
 protected:
  void SetUp() override {
    CoreTest::SetUp();
    setenv("KORVANE_NO_SHELL", "1", 1);
    preg::SetRegistryDir(dir.path() + "/registry");
  }
  void TearDown() override {
    preg::SetRegistryDir("");
    CoreTest::TearDown();
  }
  void EnterMission() {
    MakeGrid();
    theGameState = GS_InGame;
  }
  // A grid of sea only: no player has an isle.
  void MakeGrid() {
    grid.reset();
    grid = std::make_unique<Grid>("data\\maps\\m", "data\\maps\\m", "default");
  }
  int Count(const std::string& line) const {
    const auto& log = CallTraceLog();
    return static_cast<int>(std::count(log.begin(), log.end(), line));
  }
  testsupport::TempProgramDir dir;
  std::unique_ptr<Grid> grid;
};

TEST_F(RunFrameTest, EachStateDoesItsOwnWork) {
  struct Row {
    int state;
    Lines work;
  } rows[] = {
      {GS_MainMenu, {}},  // the menu's frame leaves no call trace
      {GS_MenuWeather, {"GameServer::WeatherStep"}},  // then the sound listener, which leaves no trace
      {GS_Cutscene, {"DrawCutsceneScreen"}},
      // The waiting screens and the statistics draw frames that leave no trace.
      {GS_Statistics, {}},
      {GS_Connecting, {}},
      {GS_LoadingMission, {}},
      {GS_WaitingForPlayers, {}},
      {GS_ExitSlideshow, {}},
      {GS_Credits, {}},  // the credits frame cannot begin here either
      {14, {}},
      // The economy tick, the particle steps and the frame (which cannot begin here) leave no stub
      // trace.
      {GS_NetworkSave, {"SetupCamera", "SetupFog"}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.state);
    CallTraceClear();
    theGameState = r.state;
    RunFrame();
    Lines expect = {"GameServer::PumpNetwork"};
    expect.insert(expect.end(), r.work.begin(), r.work.end());
    EXPECT_EQ(Trace(), expect);
    EXPECT_EQ(renderer.clearValue, 0u);
  }
}

TEST_F(RunFrameTest, InGameStepOrder) {
  EnterMission();
  theFrameDriver().firstFrameDone = true;
  // Step 11 clears the highlight of the grid's moving objects.
  Entity moving;
  moving.props.SetGridMode(GRID_MODE_MOVING);
  moving.props.flags |= kEntityFlagHighlight;
  ASSERT_EQ(grid->add_object(&moving), 0);
  // An entity of player 0 that stays visible shows where the entity pass runs.
  TracedEntity own;
  own.props.seen_mask = 1;
  thePlayerTable().records[0].visibility_mask = 1;
  thePlayerTable().records[0].first_entity = &own;
  ASSERT_EQ(grid->view_range2(), 0);
  // A bullet launched before the frame lands in it; looking up its (absent) shooter shows where.
  auto* shot = new Bullet;
  shot->SetStartTime(-1.0f);
  theBulletList().Add(shot);
  // The user-path queue steps last: an order without a type finishes at its first step.
  theLocalGroupOrders().Push(new GroupOrder(nullptr, 1));
  // The grid's loading progress pumped a frame of its own; only this frame's steps count.
  CallTraceClear();
  RunFrame();
  EXPECT_EQ(theBulletList().Head(), nullptr);
  EXPECT_EQ(theLocalGroupOrders().GetCount(), 0);
  thePlayerTable().records[0].first_entity = nullptr;
  EXPECT_FALSE(moving.props.flags & kEntityFlagHighlight);
  grid->remove_object(&moving);
  // The grid's visibility update is real now and leaves no trace line; it set the view range.
  EXPECT_GT(grid->view_range2(), 0);
  Lines expect = {"GameServer::PumpNetwork",
                  "UpdateSpawnPoints",
                  "GameServer::WeatherStep",
                  "GameServer::FindEntityById 00000000",
                  "SetupCamera",
                  "Entity::Update 00000000",
                  "SetupFog",
                  // The emitter placement, MoveParticlesWithEmitters, UpdateParticles and the frame
                  // run here; they leave no call trace.
                  };
  EXPECT_EQ(Trace(), expect);
  EXPECT_EQ(renderer.clearValue, 0xFFFFFFFFu);
  // The camera 465 above a sea of height 40: the near plane is 2, the far plane the view distance.
  EXPECT_FLOAT_EQ(renderer.lastNear, 2.0f);
  EXPECT_FLOAT_EQ(renderer.lastFar, static_cast<float>(grid->get_view_distance()));
  EXPECT_FLOAT_EQ(theViewGlobals().cameraHeightAboveSurface, 425.0f);
}

// The cursor ray meets the sea and the objects of the grid along the same 680-unit segment.
// The view's orders step only while the auto-move request is set on the local alliance's turn; the
// user-path orders step every frame of that turn.
TEST_F(RunFrameTest, GroupOrderQueuesStepOnTheLocalTurn) {
  EnterMission();
  theFrameDriver().firstFrameDone = true;
  GroupOrderQueue& pending = theAutoMoveOrders();
  pending.Push(new GroupOrder(nullptr, 1));
  RunFrame();
  EXPECT_EQ(pending.GetCount(), 1);
  theFrameRequests().autoMove = true;
  RunFrame();
  EXPECT_EQ(pending.GetCount(), 0);

  pending.Push(new GroupOrder(nullptr, 1));
  theLocalGroupOrders().Push(new GroupOrder(nullptr, 2));
  theGameStateStruct().turnWord = 1;  // the other alliance
  RunFrame();
  EXPECT_EQ(pending.GetCount() + theLocalGroupOrders().GetCount(), 2);
  EXPECT_FALSE(theFrameRequests().autoMove);
  theGameStateStruct().turnWord = 0;
  RunFrame();
  EXPECT_EQ(theLocalGroupOrders().GetCount(), 0);
  EXPECT_EQ(pending.GetCount(), 1);
  DeleteQueuedOrders(pending);
}

TEST_F(RunFrameTest, CursorRayHitsTheSeaAndPicksObjects) {
  EnterMission();
  theFrameDriver().firstFrameDone = true;
  // A box of half size 6 in one node, on a template with a pick sphere of radius 10.
  testsupport::BoxModel model(6.0f);
  UnitTemplate tmpl;
  tmpl.kind = 1;
  tmpl.footprint.height = 10;
  tmpl.footprint.size = 10;

  // Straight ahead from the camera at height 465, 100 units away.
  Entity box;
  box.tmpl = &tmpl;
  box.props.anim_position.x = 0.0f;
  box.props.anim_position.y = 465.0f;
  box.props.anim_position.z = 100.0f;
  box.props.mesh = model.anim.get();
  box.props.seen_mask = 1;
  box.props.SetGridMode(GRID_MODE_MOVING);
  thePlayerTable().records[0].visibility_mask = 1;
  ASSERT_EQ(grid->add_object(&box), 0);
  RunFrame();
  EXPECT_FALSE(thePickResults().CursorGroundValid);  // level: the sea is never reached
  EXPECT_EQ(thePickResults().HoverEntity, &box);
  EXPECT_EQ(thePickResults().TargetEntity, &box);
  // The only selected entity is left out of the second pick.
  theViewInput().SelectedEntity = &box;
  RunFrame();
  EXPECT_EQ(thePickResults().HoverEntity, &box);
  EXPECT_EQ(thePickResults().TargetEntity, nullptr);
  theViewInput().SelectedEntity = nullptr;
  grid->remove_object(&box);

  // Looking 45 degrees down, the ray meets the sea at height 40 after 425 units.
  theGameView().pitch = 0.7853982f;
  RunFrame();
  ASSERT_TRUE(thePickResults().CursorGroundValid);
  EXPECT_NEAR(thePickResults().CursorGround.z, 425.0f, 8.0f);
  EXPECT_NEAR(thePickResults().CursorGround.x, 0.0f, 0.01f);
  EXPECT_EQ(thePickResults().HoverEntity, nullptr);
}

// The cursor ray goes through the camera the picture is drawn with, also when the camera's
// orientation is a quaternion of its own rather than the view's turn and tilt: the cursor's world
// point, taken through the frame's view, projection and screen mapping, lands on the mouse.
class RunFrameOnDevice : public RunFrameTest {
 protected:
  void SetUp() override {
    RunFrameTest::SetUp();
    ASSERT_GE(testsupport::StartDevice(640, 480, reinterpret_cast<d3d7::WindowHandle>(0x1234)), 0);
    SetCoreRenderer(nullptr);  // the render layer's own camera
  }
  void TearDown() override {
    crFreeVertexBuffer(crGetVertexBuffer());
    crShutdown();
    RunFrameTest::TearDown();
  }
  d3d7::RecordingSystem device;
  d3d7::ScopedSystem use{&device};
};

TEST_F(RunFrameOnDevice, CursorPointIsWhereThePictureShowsTheMouse) {
  EnterMission();
  theFrameDriver().firstFrameDone = true;
  // Turned, looking steeply down and rolled: no turn and tilt angles give this camera, and the
  // view's own angles (0, level) would miss the sea altogether.
  const Vec3 yAxis{0, 1, 0}, xAxis{1, 0, 0}, zAxis{0, 0, 1};
  Quat turn, tilt, roll, turnTilt;
  turn.FromAxisAngle(&yAxis, 0.5f);
  tilt.FromAxisAngle(&xAxis, 1.2f);
  roll.FromAxisAngle(&zAxis, 0.35f);
  // The close-up flight holding at its end is what gives the camera such an orientation.
  CloseUpFlight& flight = theCameraController().closeUp;
  turn.Multiply(&tilt, &turnTilt)->Multiply(&roll, &flight.endOrientation);
  flight.state = 1;
  flight.startTime = flight.endTime = -1.0f;
  flight.end = theGameView().CameraPoint();

  const float mice[][2] = {{0.5f, 0.5f}, {0.2f, 0.3f}, {0.85f, 0.75f}};
  for (const auto& m : mice) {
    SCOPED_TRACE(testing::Message() << m[0] << " " << m[1]);
    theGuiManager().SetMousePos(static_cast<int>(m[0] * 640.0f), static_cast<int>(m[1] * 480.0f));
    RunFrame();
    const PickResults& pick = thePickResults();
    ASSERT_TRUE(pick.CursorGroundValid);
    EXPECT_NEAR(pick.CursorGround.y, 40.0f, 0.5f);  // the sea
    Matrix4 viewProj, all;
    crMatrixMode(CR_MATRIX_VIEW);
    const Matrix4 viewM = *crGetMatrix();
    crMatrixMode(CR_MATRIX_PROJECTION);
    crMatrixMultiply(&viewM, crGetMatrix(), &viewProj);
    crMatrixMode(0);
    crLoadIdentity();
    crMultScreenMapping();
    crMatrixMultiply(&viewProj, crGetMatrix(), &all);
    crLoadMatrix(&all);
    Vec3 pixel;
    float w = 0.0f;
    crProjectPoint(&pick.CursorGround, &pixel, &w);
    crMatrixMode(CR_MATRIX_WORLD);
    ASSERT_GT(w, 0.0f);
    EXPECT_NEAR(pixel.x / w, m[0] * 640.0f, 0.5f);
    EXPECT_NEAR(pixel.y / w, m[1] * 480.0f, 0.5f);
  }
  // Looking straight down, the middle of the screen finds the sea right under the camera.
  flight.endOrientation.FromAxisAngle(&xAxis, 1.5707964f);
  theGuiManager().SetMousePos(320, 240);
  RunFrame();
  ASSERT_TRUE(thePickResults().CursorGroundValid);
  EXPECT_NEAR(thePickResults().CursorGround.x, 0.0f, 0.01f);
  EXPECT_NEAR(thePickResults().CursorGround.y, 40.0f, 0.5f);
  EXPECT_NEAR(thePickResults().CursorGround.z, 0.0f, 0.01f);
  flight = CloseUpFlight();
}

TEST_F(RunFrameTest, MarkedObjectsNearTheMouseStandInWhenTheRayHitsNothing) {
  EnterMission();
  theFrameDriver().firstFrameDone = true;
  Entity near, far, selected;
  theGameView().mouseX = 100;
  theGameView().mouseY = 100;
  theViewInput().SelectedEntity = &selected;
  ClearPickAnchors();
  AddPickAnchor(100, 100, &selected);  // the only selected one: not "other"
  AddPickAnchor(110, 110, &near);      // 200 px^2: within both limits
  AddPickAnchor(125, 100, &far);       // 625 px^2: only within the wider one
  RunFrame();
  EXPECT_EQ(thePickResults().TargetEntity, &near);
  EXPECT_EQ(thePickResults().HoverEntity, &selected);
  ClearPickAnchors();
  AddPickAnchor(125, 100, &far);
  AddPickAnchor(132, 100, &near);  // 1024 px^2: not below the limit
  RunFrame();
  EXPECT_EQ(thePickResults().TargetEntity, nullptr);
  EXPECT_EQ(thePickResults().HoverEntity, &far);
  ClearPickAnchors();
  theViewInput().SelectedEntity = nullptr;
}

TEST_F(RunFrameTest, FirstFrameStartsTheBriefingAndAutosavesOutsideNetworkGames) {
  EnterMission();
  // A briefing that waits for ever: it runs until it is stopped.
  BriefingPlayer::ClearSteps();
  BriefingPlayer::AddStep(99, Vec3{0, 0, 0}, 0, 0, 0, 0, 0, nullptr);
  RunFrame();
  EXPECT_EQ(Trace({"EventManager", "SoundManager::DuckMusic", "SaveGame"}),
            (Lines{"EventManager::ResetForMission", "SoundManager::DuckMusic 1", "SaveGame save\\autosave1 0 0"}));
  EXPECT_TRUE(theFrameDriver().firstFrameDone);
  EXPECT_TRUE(BriefingPlayer::IsActive());
  BriefingPlayer::Stop();
  CallTraceClear();
  RunFrame();
  EXPECT_TRUE(Trace({"EventManager", "SaveGame"}).empty());
  EXPECT_FALSE(BriefingPlayer::IsActive());

  // A loaded game opens without its briefing.
  theFrameDriver().firstFrameDone = false;
  theMissionLoader().loadedFromSave = true;
  RunFrame();
  EXPECT_FALSE(BriefingPlayer::IsActive());
  theMissionLoader().loadedFromSave = false;

  theFrameDriver().firstFrameDone = false;
  theGameServer().NetworkGameActive = true;
  CallTraceClear();
  RunFrame();
  EXPECT_EQ(Trace({"EventManager", "SoundManager::DuckMusic", "SaveGame"}), (Lines{"EventManager::ResetForMission"}));
  EXPECT_FALSE(BriefingPlayer::IsActive());
  BriefingPlayer::ClearSteps();
}

TEST_F(RunFrameTest, ComputerPlayersStepCount) {
  EnterMission();
  theFrameDriver().firstFrameDone = true;
  // Player 1 is a computer player of alliance 0, which has the turn; player 2 one of alliance 1.
  PlayerTable& players = thePlayerTable();
  AIT* withTurn = players.records[1].tactical_ai;
  AIT* without = players.records[2].tactical_ai;
  players.records[1].control = players.records[2].control = PLAYER_COMPUTER;
  players.records[1].alliance = 0;
  players.records[2].alliance = 1;
  theGameStateStruct().turnWord = 0;
  for (AIT* ai : {withTurn, without}) {
    ai->state = 4;
    ai->running = true;
    ai->realTimeStart = GetGameClock();
  }
  struct {
    bool fast, paused, briefing;
    int steps;
  } rows[] = {{false, false, false, 1}, {true, false, false, 10}, {true, true, false, 0}, {false, false, true, 0}};
  for (auto& r : rows) {
    AiFastForward = r.fast;
    theGameStateStruct().paused = r.paused;
    BriefingPlayer::ClearSteps();
    BriefingPlayer::AddStep(99, Vec3{0, 0, 0}, 0, 0, 0, 0, 0, nullptr);
    if (r.briefing) BriefingPlayer::Start();
    else BriefingPlayer::Stop();
    const uint32_t before = withTurn->realTimeSteps;
    RunFrame();
    EXPECT_EQ(withTurn->realTimeSteps - before, static_cast<uint32_t>(r.steps)) << r.fast << r.paused << r.briefing;
    EXPECT_EQ(without->realTimeSteps, 0u);
  }
  for (AIT* ai : {withTurn, without}) {
    ai->state = 0;
    ai->running = false;
  }
  players.records[1].control = players.records[2].control = PLAYER_PASSIVE;
  BriefingPlayer::Stop();
  BriefingPlayer::ClearSteps();
}

// An entity update that ends the mission skips the rest of the in-game frame.
TEST_F(RunFrameTest, MissionEndSkipsRemainingSteps) {
  EnterMission();
  theFrameDriver().firstFrameDone = true;
  // The camera set-up runs just before the entity update: end the mission there.
  struct Hook : FakeCoreRenderer {
    void SetupCamera(float f, float a, float n, float fa, const Quat& q, const Vec3& p) override {
      FakeCoreRenderer::SetupCamera(f, a, n, fa, q, p);
      theGameState = GS_MissionWon;
    }
  } hook;
  SetCoreRenderer(&hook);
  TracedEntity own;
  own.props.seen_mask = 1;
  thePlayerTable().records[0].visibility_mask = 1;
  thePlayerTable().records[0].first_entity = &own;
  RunFrame();
  thePlayerTable().records[0].first_entity = nullptr;
  Lines t = Trace();
  EXPECT_EQ(t.back(), "Entity::Update 00000000");
  EXPECT_EQ(Count("RenderGameFrame"), 0);
}

TEST_F(RunFrameTest, OneMinuteWarningOnlyAt59Or60) {
  EnterMission();
  theFrameDriver().firstFrameDone = true;
  GuiBottomBar bar;
  theHud().bottomBar = &bar;
  GuiTurnTimer* timer = bar.GetTurnTimer();
  theFrameRequests().oneMinuteWarning = true;
  timer->Start(61);
  RunFrame();
  timer->Start(58);  // skipped past the window: no warning
  RunFrame();
  EXPECT_TRUE(theStatusMessageLines().Lines().empty());
  timer->Start(60);
  RunFrame();
  timer->Start(59);
  RunFrame();
  ASSERT_EQ(theStatusMessageLines().Lines().size(), 1u);
  EXPECT_EQ(Count("SoundManager::PlayEffect c001.wav data\\sounds\\voice"), 1);
  EXPECT_FALSE(theFrameRequests().oneMinuteWarning);
  theHud().bottomBar = nullptr;
}

TEST_F(RunFrameTest, AmbienceEveryTenthFrame) {
  EnterMission();
  theFrameDriver().firstFrameDone = true;
  testsupport::TestSound sound;
  GameStateStruct& gs = theGameStateStruct();
  gs.night = 1;
  gs.currentWeather.type = WEATHER_SUNNY;
  SoundManager& sm = theSoundManager();
  for (int i = 0; i < 9; ++i) RunFrame();
  EXPECT_EQ(sm.envVariant, -1);
  RunFrame();
  EXPECT_EQ(sm.envVariant, 1);
  gs.currentWeather.type = WEATHER_RAINY;
  for (int i = 0; i < 9; ++i) RunFrame();
  EXPECT_EQ(sm.envVariant, 1);
  RunFrame();
  EXPECT_EQ(sm.envVariant, 3);
  gs.night = 0;
}

// A unit that traces the planning calls of the frame driver, with the planning flag of the search.
struct PlanningUnit : UnitBase {
  void BindSharedWorkBuffers() override {
    CallTrace("UnitBase::BindSharedWorkBuffers");
    UnitBase::BindSharedWorkBuffers();
  }
  void ComputeMoveRange() override {
    CallTrace("UnitBase::ComputeMoveRange ship=%d", ShortRangePlanning ? 1 : 0);
    UnitBase::ComputeMoveRange();
  }
  void DrawMoveRange(int textureSlot) override {
    CallTrace("UnitBase::DrawMoveRange %d", textureSlot);
    UnitBase::DrawMoveRange(textureSlot);
  }
  void BindPlayerWorkBuffers() override {
    CallTrace("UnitBase::BindPlayerWorkBuffers");
    UnitBase::BindPlayerWorkBuffers();
  }
  int FindTransporters() override {
    CallTrace("UnitBase::FindTransporters");
    return UnitBase::FindTransporters();
  }
};

TEST_F(RunFrameTest, SelectionRefreshAndPendingAttack) {
  EnterMission();
  theFrameDriver().firstFrameDone = true;
  PlanningUnit unit;
  unit.props.id = 0x00000001;
  unit.props.anim_position.x = 123.5f;
  unit.props.anim_position.z = -77.0f;
  theViewInput().SelectedEntity = &unit;
  theGameStateStruct().refreshBits = 1;
  RunFrame();
  EXPECT_EQ(Trace({"UnitBase::", "Entity::Scan"}),
            (Lines{"UnitBase::BindSharedWorkBuffers", "UnitBase::ComputeMoveRange ship=0", "UnitBase::DrawMoveRange -1",
                   "UnitBase::FindTransporters", "UnitBase::BindPlayerWorkBuffers"}));
  // The attack targets were scanned where the unit stands.
  EXPECT_NE(unit.props.attackable_list, nullptr);
  // The range overlay is on, centred on the unit.
  ASSERT_NE(theGrid, nullptr);
  EXPECT_TRUE(theGrid->range_overlay_on());
  EXPECT_EQ(theGrid->range_x, 123);
  EXPECT_EQ(theGrid->range_z, -77);
  EXPECT_EQ(theGameStateStruct().refreshBits, 0u);

  // A finished unit hides the overlay; an attack-camera request whose entities are gone is dropped.
  unit.props.flags |= kEntityFlagUnitIsActive;
  theGameStateStruct().refreshBits = 1;
  theFrameRequests().attackCamera.pending = true;
  CallTraceClear();
  RunFrame();
  EXPECT_FALSE(grid->range_overlay_on());
  EXPECT_FALSE(theFrameRequests().attackCamera.pending);
  EXPECT_TRUE(Trace({"GameServer::OrderAttack"}).empty());

  // A water unit is planned on the short range, and only while it is planned.
  UnitTemplate boat;
  boat.unit_type = UNIT_WATER;
  unit.tmpl = &boat;
  unit.props.flags &= ~kEntityFlagUnitIsActive;
  theGameStateStruct().refreshBits = 1;
  CallTraceClear();
  RunFrame();
  EXPECT_EQ(Count("UnitBase::ComputeMoveRange ship=1"), 1);
  EXPECT_FALSE(ShortRangePlanning);
  unit.tmpl = nullptr;
  theViewInput().SelectedEntity = nullptr;
}

// A unit that can reach every target from directions 1 and 3 and arrives from 3.
struct ReachingUnit : UnitBase {
  ReachInfo* GetReachInfo(int x, int z) override {
    CallTrace("UnitBase::GetReachInfo %d %d", x, z);
    auto* info = new ReachInfo;
    info->dir_mask = (1u << 1) | (1u << 3);
    info->ap_left[3] = 12;
    info->energy_left[3] = 34;
    info->attacks_left[3] = 0x12345678;
    return info;
  }
  int GetArrivalDir(int, int) override { return 3; }
};

TEST_F(RunFrameTest, MovePreviewMarksTheTargetForTheMarker) {
  EnterMission();
  theFrameDriver().firstFrameDone = true;
  theGameView().pitch = 0.7853982f;  // the cursor ray meets the sea 425 units ahead
  ReachingUnit unit;
  theViewInput().SelectedEntity = &unit;
  theGameStateStruct().refreshBits = 1;
  RunFrame();
  Grid& g = *theGrid;
  ASSERT_TRUE(g.range_overlay_on());
  EXPECT_EQ(Count("UnitBase::GetReachInfo 0 425"), 1);
  EXPECT_EQ(g.marker_x, 0);
  EXPECT_EQ(g.marker_z, 425);
  EXPECT_EQ(g.marker_flags, kGridMarkerRange | kGridMarkerPreview | 3u << kGridMarkerDirShift);
  EXPECT_EQ(g.preview_cost1, 12);
  EXPECT_EQ(g.preview_cost2, 34);
  EXPECT_EQ(g.preview_value, 0x5678);
  EXPECT_EQ((theViewInput().arrivalDirection >> 3) & 0xFF, 0xF5);

  // The rose part under the mouse is the wanted direction: one the unit cannot arrive from makes
  // the order impossible. Parts 8-15 are toggles, no directions: whatever their low bits, they
  // block nothing, nor does any other part number.
  struct Row {
    uint32_t underMouse;
    bool blocked;
  } rows[] = {{16, false}, {1, false}, {3, false}, {0, true}, {2, true}, {7, true},
              {8, false}, {8 + 2, false}, {8 + 7, false}, {8 + 3, false}, {17, false}, {31, false}};
  for (const Row& r : rows) {
    g.rose_flags = (g.rose_flags & ~(31u << 8)) | r.underMouse << 8;
    RunFrame();
    EXPECT_EQ((g.overlay_flags & kGridOverlayBlocked) != 0, r.blocked) << r.underMouse;
  }

  // A held button starts the path drag only while the marker shows.
  theViewInput().pressInRange = true;
  theGameView().buttonStates[0] = 1;
  theGameView().buttonPressTimes[0] = theFrameClock().realTime - 1.0f;
  g.marker_flags &= ~kGridMarkerPreview;
  RunFrame();  // the preview is made again after the drag check
  EXPECT_FALSE(theViewInput().directionMode);
  RunFrame();
  EXPECT_TRUE(theViewInput().directionMode);
  theViewInput().directionMode = false;

  // Hiding the overlay takes the marker's range bit too; no preview is made without it.
  g.hide_range_overlay();
  RunFrame();
  EXPECT_EQ(g.marker_flags & (kGridMarkerRange | kGridMarkerPreview), 0u);

  // With nothing selected the rose goes.
  g.show_rose(0, 0);
  theViewInput().SelectedEntity = nullptr;
  RunFrame();
  EXPECT_EQ(g.rose_flags & Grid::kRoseShown, 0u);
}

TEST_F(RunFrameTest, ScreenshotAndFrameCapture) {
  EnterMission();
  theFrameDriver().firstFrameDone = true;
  theGameView().screenshotRequest = true;
  theGameView().active = true;
  // Without a device every frame fails to begin and asks for its pause: one per frame.
  static int frames = 0;
  frames = 0;
  SetFrameSleep([](int) { ++frames; });
  RunFrame();
  EXPECT_EQ(frames, 3);
  EXPECT_FALSE(theGameView().screenshotRequest);  // taken (the picture itself is the render layer's)
  frames = 0;
  theGameView().recordMode = 2;
  RunFrame();
  EXPECT_EQ(frames, 3);
  SetFrameSleep(nullptr);
}

TEST_F(RunFrameTest, LeavingMissionEnds) {
  // The smallest main menu, so that the way back has one to show.
  dir.WriteFile("data/game/def", "menu \"main_menu\" { x_size 1024; y_size 1024; enter_cb \"enter_main\"; }\n");
  MakeGrid();
  grid.release();  // the unload deletes the mission's grid
  // Lost, or won outside a campaign: back to the main menu.
  for (int state : {GS_MissionLost, GS_MissionWon}) {
    theGameState = state;
    theViewInput().endScreenContinue = true;
    CallTraceClear();
    RunFrame();
    EXPECT_EQ(theGameState, GS_MainMenu);
    EXPECT_EQ(Trace({"UnloadMission"}), (Lines{"UnloadMission 1"}));
    EXPECT_EQ(theMainMenuOpen, 1);
  }
  theGuiManager().RemoveAllWindows();
  theMainMenu = nullptr;
  theMainMenuOpen = 0;
  // Won in a campaign: entities under destruction die, the game goes to "save\\work", the script runs.
  ScenarioInfo campaign;
  campaign.name = "c";
  campaign.script = std::make_shared<ScriptNode>(ScriptNode::kPlay);
  campaign.script->text = "next";
  theCurrentScenario() = &campaign;
  theScriptCursor() = campaign.script.get();
  auto* dying = new TracedEntity;
  auto* alive = new TracedEntity;
  dying->props.id = 0x20000001;
  alive->props.id = 0x20000002;
  dying->props.owner = alive->props.owner = 2;
  dying->props.destruction_time = 0.5f;
  dying->next = alive;
  thePlayerTable().records[2].first_entity = dying;
  theGameState = GS_MissionWon;
  theViewInput().endScreenContinue = true;
  CallTraceClear();
  RunFrame();
  // The entity under destruction is deleted by the second entity pass, before the save; the
  // unload then frees the survivor.
  EXPECT_EQ(thePlayerTable().records[2].first_entity, nullptr);
  EXPECT_EQ(Trace({"Entity::Update", "OnEntityDeleted", "SaveGame", "DeleteMission", "UnloadMission"}),
            (Lines{"Entity::Update 20000001", "Entity::Update 20000002", "Entity::Update 20000001",
                   "Entity::Update 20000002", "OnEntityDeleted 20000001", "SaveGame save\\work 1 0",
                   "DeleteMissionSaveFiles save\\work", "UnloadMission 1"}));
  EXPECT_TRUE(theScriptRunning());
  // The next frame's prologue runs the script (not while a loading screen pumps frames).
  LogCapture log;
  theFramePumpActive = true;
  RunFrame();
  EXPECT_EQ(log.Count("OpenVideo: cannot open data\\cutscenes\\next.bik\n"), 0);
  theFramePumpActive = false;
  RunFrame();
  EXPECT_EQ(log.Count("OpenVideo: cannot open data\\cutscenes\\next.bik\n"), 1);
  EXPECT_EQ(theGameState, GS_Cutscene);
  ClearScenarioState();
}

// A campaign chosen in the main menu whose script ends at once is back in the main menu within the
// same frame: the menu then shown is the game's menu, and showing the menu again adds none.
TEST_F(RunFrameTest, ACampaignThatEndsAtOnceKeepsTheMenuItShows) {
  dir.WriteFile("data/game/def", "menu \"main_menu\" { x_size 1024; y_size 1024; enter_cb \"enter_main\"; }\n");
  ScenarioInfo campaign;
  campaign.name = "c";
  campaign.script = std::make_shared<ScriptNode>(ScriptNode::kSet);
  campaign.script->text = "x";
  theScenarioList().push_back(campaign);
  theGameState = GS_MainMenu;
  ShowMainMenu();
  const GuiDialog* chosenIn = theMainMenu;
  ASSERT_NE(chosenIn, nullptr);
  theMissionLoader().pendingScenario = "c";
  RunFrame();
  EXPECT_TRUE(theMissionLoader().pendingScenario.empty());
  EXPECT_EQ(theGameState, GS_MainMenu);
  ASSERT_NE(theMainMenu, nullptr);
  EXPECT_EQ(theMainMenuOpen, 1);
  EXPECT_TRUE(theGuiManager().HasWindow(theMainMenu));
  const int windows = theGuiManager().WindowCount();
  ShowMainMenu();
  EXPECT_EQ(theGuiManager().WindowCount(), windows);
  theScenarioList().pop_back();
  ClearScenarioState();
  theGuiManager().RemoveAllWindows();
}

TEST_F(RunFrameTest, MissionStartRequest) {
  MissionLoaderState& ml = theMissionLoader();
  ml.startRequested = true;
  ml.scenario = "demo";
  ml.mission = "m1";
  ml.saveName = "save0001";
  theScriptStack().depth = 7;
  // A frame pumped from inside a loader leaves the request for the next idle pass.
  theFramePumpActive = true;
  RunFrame();
  EXPECT_EQ(Count("GameServer::StartMission demo m1 save0001"), 0);
  EXPECT_TRUE(ml.startRequested);
  theFramePumpActive = false;
  RunFrame();
  EXPECT_EQ(Count("GameServer::StartMission demo m1 save0001"), 1);
  EXPECT_FALSE(ml.startRequested);
  EXPECT_TRUE(ml.saveName.empty());
  EXPECT_EQ(theScriptStack().depth, 0);
  // The mission owns its grid and entities until it is unloaded; the fixture forgets the grid.
  UnloadMission(true);
  EXPECT_EQ(theGrid, nullptr);
}

TEST_F(RunFrameTest, LobbyHandoverWithoutChannelClient) {
  theFrameRequests().lobbyHandover = true;
  SetClockOverride(10.0f, 0.0f);
  RunFrame();
  EXPECT_EQ(theGameState, GS_LobbyHandover);
  EXPECT_EQ(Count("ShellOpen https://korvane.invalid/lobby/error.htm"), 1);
  RegistryKey key;
  ASSERT_EQ(key.Open(RegRoot::CurrentUser, kSettingsKey), 1);
  EXPECT_EQ(key.ReadDword("LobbyConnectionFlag", 0), 1u);
  EXPECT_FALSE(theExitPageShown);
  // Started once; the program quits only after more than 4 seconds.
  SetClockOverride(14.0f, 0.0f);
  RunFrame();
  EXPECT_EQ(Count("ShellOpen https://korvane.invalid/lobby/error.htm"), 1);
  EXPECT_FALSE(theGameView().quit);
  theGuiManager().AddWindow(new GuiWidget(GuiRect{0, 0, 10, 10}));
  SetClockOverride(14.5f, 0.0f);
  RunFrame();
  EXPECT_TRUE(theGameView().quit);
  EXPECT_EQ(theGuiManager().WindowCount(), 0);
  // A second failure leaves the flag at 1.
  theFrameDriver() = FrameDriverState();
  theFrameRequests().lobbyHandover = true;
  RunFrame();
  RunFrame();
  EXPECT_EQ(key.ReadDword("LobbyConnectionFlag", 0), 1u);
  EXPECT_EQ(Count("ShellOpen https://korvane.invalid/lobby/error.htm"), 2);
}

TEST_F(RunFrameTest, LobbyHandoverStartsChannelClient) {
  RegistryKey key;
  ASSERT_EQ(key.Open(RegRoot::LocalMachine, "Software\\Microsoft\\Windows\\CurrentVersion\\App Paths\\HWGChan.exe"), 1);
  key.WriteString("", "/bin/true");
  key.WriteString("Path", dir.path().c_str());
  theFrameRequests().lobbyHandover = true;
  RunFrame();
  RunFrame();
  EXPECT_TRUE(theExitPageShown);
  EXPECT_EQ(Count("ShellOpen https://korvane.invalid/lobby/error.htm"), 0);
}

TEST_F(RunFrameTest, FrameRateAverageAfterFourSeconds) {
  for (int i = 1; i <= 40; ++i) {
    SetClockOverride(i * 0.1f, 0.0f);
    RunFrame();
  }
  EXPECT_EQ(theFrameClock().fpsAverage, 0.0f);
  SetClockOverride(4.1f, 0.0f);
  RunFrame();
  EXPECT_NEAR(theFrameClock().fpsAverage, 41.0f / 4.1f, 0.01f);
  EXPECT_NEAR(theFrameClock().realDelta, 0.1f, 1e-5f);
}

TEST(NearPlane, ByHeight) {
  EXPECT_FLOAT_EQ(NearPlaneForHeight(21.0f), 2.0f);
  EXPECT_FLOAT_EQ(NearPlaneForHeight(20.0f), 2.0f);
  EXPECT_FLOAT_EQ(NearPlaneForHeight(5.0f), 0.5f);
  EXPECT_FLOAT_EQ(NearPlaneForHeight(0.5f), 0.1f);
  EXPECT_FLOAT_EQ(NearPlaneForHeight(-3.0f), 0.1f);
}

}  // namespace
