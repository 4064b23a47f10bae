#include <gtest/gtest.h>

#include <algorithm>

#include "CoreTestSupport.h"
#include "core/CGameApp.h"
#include "core/PlayerTable.h"
#include "core/RegistryKey.h"
#include "core/RunFrame.h"
#include "gui/GuiServices.h"
#include "net/GameServer.h"
#include "objects/Entity.h"
#include "platform/registry/Registry.h"
#include "scenario/GameStateStruct.h"
#include "scenario/MissionServices.h"
#include "screens/GameView.h"
#include "support/TestSupport.h"
#include "terrain/Grid.h"
#include "units/UnitBase.h"

namespace {

using Lines = std::vector<std::string>;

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
    theGrid = &grid;
    theGameState = GS_InGame;
  }
  int Count(const std::string& line) const {
    const auto& log = StubTraceLog();
    return static_cast<int>(std::count(log.begin(), log.end(), line));
  }
  testsupport::TempProgramDir dir;
  Grid grid;
};

TEST_F(RunFrameTest, EachStateDoesItsOwnWork) {
  struct Row {
    int state;
    Lines work;
  } rows[] = {
      {GS_MainMenu, {"DrawMenuBackground"}},
      {GS_MenuWeather, {"GameStateStruct::weather_frame", "DrawMenuBackground", "UpdateSoundListener"}},
      {GS_Cutscene, {"DrawCutsceneScreen"}},
      {GS_Statistics, {"DrawStatisticsScreen"}},
      {GS_Connecting, {"DrawConnectingScreen"}},
      {GS_LoadingMission, {"DrawLoadingMissionScreen"}},
      {GS_WaitingForPlayers, {"DrawWaitingForPlayersScreen"}},
      {GS_Unused11, {}},
      {GS_Credits, {"DrawCreditsScreen"}},
      {14, {}},
      {GS_NetworkSave,
       {"ClearScreenBoxes", "ClearMapMarkers", "BulletList::Update", "SetupCamera", "UpdateEntities",
        "UpdatePlayerEconomy", "SetupFog", "UpdateEntityEmitters", "UpdateParticles", "RenderGameFrame"}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.state);
    StubTraceClear();
    theGameState = r.state;
    RunFrame();
    Lines expect = {"GameServer::PumpNetwork", "GuiManager::Update"};
    expect.insert(expect.end(), r.work.begin(), r.work.end());
    EXPECT_EQ(Trace(), expect);
    EXPECT_EQ(renderer.clearValue, 0u);
  }
}

TEST_F(RunFrameTest, InGameStepOrder) {
  EnterMission();
  theFrameDriver().firstFrameDone = true;
  RunFrame();
  Lines expect = {"GameServer::PumpNetwork",
                  "GuiManager::Update",
                  "UpdateSpawnPoints",
                  "CameraRecorderStep",
                  "CameraController",
                  "GameStateStruct::weather_frame",
                  "BulletList::Update",
                  "TickComputerPlayers",
                  "RefreshHudPanels",
                  "Grid::clear_moving_highlights",
                  "SetupCamera",
                  "UpdateEntities",
                  "UpdatePlayerEconomy",
                  "UserPathStep",
                  "SetupFog",
                  "Grid::update_visible_set",
                  "Grid::update_sky",
                  "UpdateEntityEmitters",
                  "UpdateParticles",
                  "RenderGameFrame",
                  "GroupOrderQueue::Update local"};
  EXPECT_EQ(Trace(), expect);
  EXPECT_EQ(renderer.clearValue, 0xFFFFFFFFu);
  // The camera 465 above a sea of height 40: the near plane is 2, the far plane the view distance.
  EXPECT_FLOAT_EQ(renderer.lastNear, 2.0f);
  EXPECT_FLOAT_EQ(renderer.lastFar, grid.viewDistance);
  EXPECT_FLOAT_EQ(theViewGlobals().cameraHeightAboveSurface, 425.0f);
}

TEST_F(RunFrameTest, FirstFrameAutosavesOutsideNetworkGames) {
  EnterMission();
  RunFrame();
  EXPECT_EQ(Trace({"EventManager", "Briefing", "SaveGame"}),
            (Lines{"EventManager::ResetForMission", "BriefingPlayer::Start", "BriefingPlayer::Update",
                   "SaveGame save\\autosave1 0 0"}));
  EXPECT_TRUE(theFrameDriver().firstFrameDone);
  StubTraceClear();
  RunFrame();
  EXPECT_TRUE(Trace({"EventManager", "SaveGame"}).empty());

  theFrameDriver().firstFrameDone = false;
  theGameServer().SetSessionActive(true);
  StubTraceClear();
  RunFrame();
  EXPECT_EQ(Trace({"EventManager", "Briefing", "SaveGame"}), (Lines{"EventManager::ResetForMission"}));
}

TEST_F(RunFrameTest, ComputerPlayersStepCount) {
  EnterMission();
  theFrameDriver().firstFrameDone = true;
  struct {
    bool fast, paused, briefing;
    int steps;
  } rows[] = {{false, false, false, 1}, {true, false, false, 10}, {true, true, false, 0}, {false, false, true, 0}};
  for (auto& r : rows) {
    theFrameRequests().fastForward = r.fast;
    theGameStateStruct().paused = r.paused;
    theMissionLoader().briefingActive = r.briefing;
    StubTraceClear();
    RunFrame();
    EXPECT_EQ(Count("TickComputerPlayers"), r.steps) << r.fast << r.paused << r.briefing;
  }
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
  RunFrame();
  Lines t = Trace();
  EXPECT_EQ(t.back(), "UpdateEntities");
  EXPECT_EQ(Count("RenderGameFrame"), 0);
}

TEST_F(RunFrameTest, OneMinuteWarningOnlyAt59Or60) {
  EnterMission();
  theFrameDriver().firstFrameDone = true;
  GuiBottomBar bar;
  theHud().bottomBar = &bar;
  GuiTurnTimer* timer = bar.GetTurnTimer();
  theFrameRequests().oneMinuteWarning = true;
  timer->remaining = 61;
  RunFrame();
  timer->remaining = 58;  // skipped past the window: no warning
  RunFrame();
  EXPECT_TRUE(theStatusMessageLines().Lines().empty());
  timer->remaining = 60;
  RunFrame();
  timer->remaining = 59;
  RunFrame();
  ASSERT_EQ(theStatusMessageLines().Lines().size(), 1u);
  EXPECT_EQ(Count("SoundManager::PlayEffect c001.wav data\\sounds\\voice"), 1);
  EXPECT_FALSE(theFrameRequests().oneMinuteWarning);
  theHud().bottomBar = nullptr;
}

TEST_F(RunFrameTest, AmbienceEveryTenthFrame) {
  EnterMission();
  theFrameDriver().firstFrameDone = true;
  for (int i = 0; i < 25; ++i) RunFrame();
  EXPECT_EQ(Count("SoundManager::SelectAmbience 0"), 2);
}

TEST_F(RunFrameTest, SelectionRefreshAndPendingAttack) {
  EnterMission();
  theFrameDriver().firstFrameDone = true;
  UnitBase unit;
  unit.id = 0x00000001;
  theGameView().selected = &unit;
  theGameStateStruct().refreshBits = 1;
  RunFrame();
  EXPECT_EQ(Trace({"UnitBase::", "Grid::place", "Entity::Scan"}),
            (Lines{"UnitBase::BindSharedWorkBuffers", "UnitBase::ComputeMoveRange ship=0", "UnitBase::DrawMoveRange -1",
                   "UnitBase::FindTransporters", "UnitBase::BindPlayerWorkBuffers", "Grid::place_range_overlay",
                   "Entity::ScanAttackTargetsHere 00000001"}));
  EXPECT_EQ(theGameStateStruct().refreshBits, 0u);

  // A finished unit hides the overlay; a pending attack whose entities are gone is dropped.
  unit.props.flags |= kEntityFlagTurnFinished;
  theGameStateStruct().refreshBits = 1;
  theFrameRequests().pendingAttack = true;
  StubTraceClear();
  RunFrame();
  EXPECT_EQ(grid.overlayFlags, 0u);
  EXPECT_FALSE(theFrameRequests().pendingAttack);
  EXPECT_EQ(Count("GameServer::OrderAttack 0"), 0);
  theGameView().selected = nullptr;
}

TEST_F(RunFrameTest, ScreenshotAndFrameCapture) {
  EnterMission();
  theFrameDriver().firstFrameDone = true;
  theFrameRequests().screenshot = true;
  theGameView().active = true;
  RunFrame();
  EXPECT_EQ(Count("RenderGameFrame"), 3);
  EXPECT_EQ(Count("SaveScreenshot -1"), 1);
  EXPECT_FALSE(theFrameRequests().screenshot);
  StubTraceClear();
  theGameView().recorderMode = 2;
  RunFrame();
  EXPECT_EQ(Count("RenderGameFrame"), 3);
  EXPECT_EQ(Count("SaveScreenshot 0"), 1);
}

TEST_F(RunFrameTest, LeavingMissionEnds) {
  theGrid = &grid;
  // Lost, or won outside a campaign: back to the main menu.
  for (int state : {GS_MissionLost, GS_MissionWon}) {
    theGameState = state;
    theFrameRequests().leaveMission = true;
    StubTraceClear();
    RunFrame();
    EXPECT_EQ(theGameState, GS_MainMenu);
    EXPECT_EQ(Trace({"UnloadMission", "RestartMenuBackground", "ShowMainMenu"}),
              (Lines{"UnloadMission 1", "RestartMenuBackground", "ShowMainMenu"}));
  }
  // Won in a campaign: entities under destruction die, the game goes to "save\\work", the script runs.
  theMissionLoader().campaignScriptLoaded = true;
  Entity dying, alive;
  dying.props.destruction_time = 0.5f;
  dying.nextOfPlayer = &alive;
  thePlayerTable().entities[2] = &dying;
  theGameState = GS_MissionWon;
  theFrameRequests().leaveMission = true;
  StubTraceClear();
  RunFrame();
  EXPECT_EQ(dying.props.is_dead, 1.0f);
  EXPECT_EQ(alive.props.is_dead, 0.0f);
  EXPECT_EQ(Trace({"UpdateEntities", "SaveGame", "DeleteMission", "UnloadMission"}),
            (Lines{"UpdateEntities", "UpdateEntities", "SaveGame save\\work 1 0", "DeleteMissionSaveFiles save\\work",
                   "UnloadMission 1"}));
  EXPECT_TRUE(theMissionLoader().runScriptRequest);
  thePlayerTable().entities[2] = nullptr;
  // The next frame's prologue runs the script (not while a loading screen pumps frames).
  theFramePumpActive = true;
  StubTraceClear();
  RunFrame();
  EXPECT_EQ(Count("RunScenarioScript"), 0);
  theFramePumpActive = false;
  RunFrame();
  EXPECT_EQ(Count("RunScenarioScript"), 1);
}

TEST_F(RunFrameTest, MissionStartRequest) {
  MissionLoaderState& ml = theMissionLoader();
  ml.startRequested = true;
  ml.scenario = "demo";
  ml.mission = "m1";
  ml.saveName = "save0001";
  ml.campaignScriptPos = 7;
  RunFrame();
  EXPECT_EQ(Count("GameServer::StartMission demo m1 save0001"), 1);
  EXPECT_FALSE(ml.startRequested);
  EXPECT_TRUE(ml.saveName.empty());
  EXPECT_EQ(ml.campaignScriptPos, 0);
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
  SetClockOverride(14.5f, 0.0f);
  RunFrame();
  EXPECT_TRUE(theGameView().quit);
  EXPECT_EQ(Count("GuiManager::RemoveAllWindows"), 1);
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
