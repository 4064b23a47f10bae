// The demo campaign played through its script: the cutscene without a video ends at its first
// frame, "opening" plays its frames, m1 starts, its spawn points send their waves, the goals window is pictured, a save taken
// in m1 brings the script's place back, a won m1 goes on to m2 with the player's units and stocks
// and a won m2 ends the script in the main menu. The log and the goals picture go to
// build/test-output/campaign.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "core/GameState.h"
#include "core/PlayerTable.h"
#include "core/RunFrame.h"
#include "gui/CommandBarActions.h"
#include "gui/GuiManager.h"
#include "gui/GuiServices.h"
#include "objects/Entity.h"
#include "platform/d3d7/GlSystem.h"
#include "platform/video/VideoClip.h"
#include "render/StartupFonts.h"
#include "scenario/EventActions.h"
#include "scenario/MissionLoader.h"
#include "scenario/MissionServices.h"
#include "scenario/SaveGame.h"
#include "scenario/ScenarioInterpreter.h"
#include "scenario/ScenarioList.h"
#include "scenario/SpawnPoints.h"
#include "scenario/UnitTemplate.h"
#include "screens/GameView.h"
#include "services/GoalList.h"
#include "services/TextDatabase.h"
#include "support/DemoMissionSession.h"
#include "support/GuiFrame.h"
#include "support/PngWriter.h"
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

// Units and buildings of the player that stand in the world (not inside a carrier), and all units.
struct Owned {
  int units = 0, loose = 0;
};
Owned CountOwned(int player) {
  Owned o;
  for (Entity* e = thePlayerTable().records[player].first_entity; e; e = e->next) {
    if (!e->tmpl || e->tmpl->kind != TEMPLATE_UNIT) continue;
    ++o.units;
    o.loose += e->props.transp_id < 0;
  }
  return o;
}

double& OpeningNow() {
  static double t = 0;
  return t;
}
double OpeningClock() { return OpeningNow(); }

TEST(CampaignRun, TheDemoScriptRunsItsCutscenesAndCarriesM1IntoM2) {
  testsupport::TempProgramDir dir;
  ASSERT_TRUE(testsupport::MountDemoArchive()) << "run `make build` first";
  std::string log;
  {
    constexpr int kW = 640, kH = 480;
    testsupport::DemoMissionSession m1(&log, kW, kH);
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
    // "opening" on a clock that moves a frame's time per driver frame.
    pvideo::VideoClip::SetClockForTests(OpeningClock);
    RunFrame();  // the script plays "opening" and its first frame is shown
    EXPECT_EQ(theGameState, GS_Cutscene);
    EXPECT_EQ(Count(log, "OpenVideo: data\\cutscenes\\opening.bik, 320 x 240 at 15.00 frames per second\n"), 1) << log;
    int cutsceneFrames = 1;
    while (!theScriptRunning() && cutsceneFrames < 100) {
      OpeningNow() += 1.01 / 15.0;
      RunFrame();
      ++cutsceneFrames;
    }
    pvideo::VideoClip::SetClockForTests(nullptr);
    EXPECT_EQ(cutsceneFrames, 45);
    RunFrame();  // the script starts m1
    ASSERT_EQ(theGameState, GS_InGame);
    EXPECT_EQ(theMissionLoader().currentMission, "m1");
    EXPECT_EQ(Count(log, "Loaded: Scenario: demo, Mission: m1\n"), 2);

    // m1's two spawn points of the computer player: scouts by land every 90 to 120 s, riflemen by
    // water every 120 to 180 s. Three minutes and a bit of play bring a wave of each.
    ASSERT_EQ(theSpawnPoints().size(), 2u);
    const int spawnOwner = theSpawnPoints()[0]->owner;
    EXPECT_EQ(theSpawnPoints()[1]->owner, spawnOwner);
    const Owned before = CountOwned(spawnOwner);
    const size_t logBefore = log.size();
    testsupport::RunFrames(370, &m1.time, 0.5f);
    ASSERT_EQ(theGameState, GS_InGame);
    const std::string waves = log.substr(logBefore);
    EXPECT_EQ(Count(waves, "Spawn point: water transporter needed\n"), 1) << waves;
    EXPECT_GE(Count(waves, "Spawn point: generate "), 2) << waves;
    const Owned after = CountOwned(spawnOwner);
    // At least two scouts on land and four riflemen in a new transport.
    EXPECT_GE(after.units - before.units, 2 + 4 + 1);
    EXPECT_GE(after.loose - before.loose, 2 + 1);

    // The goals window as the command bar's button opens it, once the tutorial's locks are let go:
    // the heading and both goals open (red).
    ClearTutorialLocks();
    ASSERT_GT(LoadLanguageTexts(0), 0);
    ClearFontSlots();
    ASSERT_TRUE(LoadStartupFont(0, "normal1") && LoadStartupFont(4, "normal_b"));
    ASSERT_EQ(theGoalList().GetCount(), 2);
    CommandBarObjectives(nullptr, nullptr);
    ASSERT_NE(theHud().goalsWindow, nullptr);
    const GuiRect goals = theHud().goalsWindow->rect;
    constexpr uint32_t kClear = 0x203040;
    const std::vector<uint32_t> px = testsupport::DrawGuiFrame(kW, kH, kClear);
    testsupport::WritePng(testsupport::TestOutputDir("campaign") + "/goals.png", kW, kH, px.data());
    int red = 0, green = 0, light = 0;
    for (int y = goals.top; y < goals.bottom; ++y)
      for (int x = goals.left; x < goals.right; ++x) {
        const uint32_t c = px[size_t(y) * kW + size_t(x)];
        const int r = int(c >> 16 & 0xFF), g = int(c >> 8 & 0xFF), b = int(c & 0xFF);
        red += r > 190 && g < 130 && b < 130;
        green += g > 200 && r < 120 && b < 120;
        light += r > 200 && g > 200 && b > 200;
      }
    EXPECT_GT(red, 40);
    EXPECT_EQ(green, 0);
    EXPECT_GT(light, 20);
    CommandBarObjectives(nullptr, nullptr);
    EXPECT_EQ(theHud().goalsWindow, nullptr);
    FreeStartupFonts();

    // A save in m1 and its load: the script waits at the same place with the same flags.
    const int place = CursorNumber();
    const float remaining = theSpawnPoints()[0]->remaining;
    ASSERT_EQ(SaveGame("save\\save0001", false, false), 0);
    ClearScenarioState();
    ASSERT_EQ(LoadGame("save\\save0001"), 0);
    RunFrame();
    ASSERT_EQ(theGameState, GS_InGame);
    EXPECT_EQ(theCurrentScenario(), &theScenarioList()[0]);
    EXPECT_EQ(CursorNumber(), place);
    // The spawn points come back from the save with their timers.
    ASSERT_EQ(theSpawnPoints().size(), 2u);
    EXPECT_FLOAT_EQ(theSpawnPoints()[0]->remaining, remaining);
    EXPECT_TRUE(IsScenarioString("intro_seen"));
    EXPECT_FALSE(theScriptRunning());

    // m1 won: the script goes on to m2 with the player's units and stocks.
    const PlayerTable& players = thePlayerTable();
    const float stocks[RES_COUNT] = {1234.0f, 567.0f, 89.0f, 1011.0f, 1213.0f, 1415.0f};
    for (int r = 0; r < RES_COUNT; ++r) players.records[players.local_player].resources[r] = stocks[r];
    int carried = 0;
    for (Entity* e = players.records[players.local_player].first_entity; e; e = e->next)
      carried += e->tmpl && e->tmpl->kind == TEMPLATE_UNIT;
    ASSERT_GT(carried, 0);
    theGameState = GS_MissionWon;
    MissionEndHandOver(GS_MissionWon);
    EXPECT_TRUE(theScriptRunning());
    RunFrame();
    ASSERT_EQ(theGameState, GS_InGame);
    EXPECT_EQ(theMissionLoader().currentMission, "m2");
    EXPECT_TRUE(IsScenarioString("m2_started"));
    EXPECT_FALSE(IsScenarioString("no_m2"));
    int units = 0;
    for (Entity* e = players.records[players.local_player].first_entity; e; e = e->next)
      units += e->tmpl && e->tmpl->kind == TEMPLATE_UNIT;
    EXPECT_EQ(units, carried);
    for (int r = 0; r < RES_COUNT; ++r)
      EXPECT_FLOAT_EQ(players.records[players.local_player].resources[r], stocks[r]) << r;
    // m2 has no spawn files: the isle's spawn helpers make no spawn points there, and m1's saved
    // timers stay in save\\work.
    EXPECT_TRUE(theSpawnPoints().empty());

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
