// The demo campaign played through its script: the cutscene without a video ends at its first
// frame, m1 starts, a save taken in m1 brings the script's place back, a won m1 goes on to m2 and
// a won m2 ends the script in the main menu. The log goes to build/test-output/campaign/log.txt.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "core/GameState.h"
#include "core/PlayerTable.h"
#include "core/RunFrame.h"
#include "platform/d3d7/GlSystem.h"
#include "scenario/MissionLoader.h"
#include "scenario/MissionServices.h"
#include "scenario/SaveGame.h"
#include "scenario/ScenarioInterpreter.h"
#include "scenario/ScenarioList.h"
#include "support/DemoDevice.h"
#include "support/DemoMission.h"
#include "support/TestSupport.h"

namespace {

int CursorNumber() {
  const ScenarioInfo* s = theCurrentScenario();
  return s ? ScriptNodeNumber(s->script.get(), theScriptCursor()) : -1;
}

int Count(const std::string& text, const std::string& needle) {
  int n = 0;
  for (size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1)) ++n;
  return n;
}

TEST(CampaignRun, TheDemoScriptRunsItsCutsceneAndCarriesM1IntoM2) {
  testsupport::TempProgramDir dir;
  ASSERT_TRUE(testsupport::MountDemoArchive()) << "run `make build` first";
  std::string log;
  {
    testsupport::DemoMission m1{d3d7::GlSystem(d3d7::GlMode::Headless), &log, 640, 480};
    ASSERT_TRUE(m1.started);
    // m1 started on its own: its scenario is selected, the script waits for the mission's end.
    EXPECT_TRUE(IsCampaignScriptLoaded());
    EXPECT_FALSE(theScriptRunning());

    // The campaign from its start, as the main menu's entry starts it.
    ASSERT_EQ(SelectScenario("demo", true), 0);
    EXPECT_EQ(theGameState, GS_Cutscene);
    EXPECT_TRUE(IsScenarioString("intro_seen"));
    EXPECT_EQ(Count(log, "OpenVideo: cannot open data\\cutscenes\\intro.bik\n"), 1);
    RunFrame();  // the cutscene screen finds no video
    EXPECT_TRUE(theScriptRunning());
    RunFrame();  // the script starts m1
    ASSERT_EQ(theGameState, GS_InGame);
    EXPECT_EQ(theMissionLoader().currentMission, "m1");
    EXPECT_EQ(Count(log, "Loaded: Scenario: demo, Mission: m1\n"), 2);

    // A save in m1 and its load: the script waits at the same place with the same flags.
    const int place = CursorNumber();
    ASSERT_EQ(SaveGame("save\\save0001", false, false), 0);
    ClearScenarioState();
    ASSERT_EQ(LoadGame("save\\save0001"), 0);
    RunFrame();
    ASSERT_EQ(theGameState, GS_InGame);
    EXPECT_EQ(theCurrentScenario(), &theScenarioList()[0]);
    EXPECT_EQ(CursorNumber(), place);
    EXPECT_TRUE(IsScenarioString("intro_seen"));
    EXPECT_FALSE(theScriptRunning());

    // m1 won: the script goes on to m2 with the player's units.
    theGameState = GS_MissionWon;
    MissionEndHandOver(GS_MissionWon);
    EXPECT_TRUE(theScriptRunning());
    RunFrame();
    ASSERT_EQ(theGameState, GS_InGame);
    EXPECT_EQ(theMissionLoader().currentMission, "m2");
    EXPECT_TRUE(IsScenarioString("m2_started"));
    EXPECT_FALSE(IsScenarioString("no_m2"));
    const PlayerTable& players = thePlayerTable();
    EXPECT_NE(players.records[players.local_player].first_entity, nullptr);

    // m2 won: the script ends in the main menu.
    theGameState = GS_MissionWon;
    MissionEndHandOver(GS_MissionWon);
    RunFrame();
    EXPECT_EQ(theGameState, GS_MainMenu);
    EXPECT_EQ(theCurrentScenario(), nullptr);
    EXPECT_FALSE(theScriptRunning());
  }
  std::ofstream(testsupport::TestOutputDir("campaign") + "/log.txt") << log;
}

}  // namespace
