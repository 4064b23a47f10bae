// Help mode ends with the mission it was switched on in: the command bar's "?" in m2, a help text
// open, then m2 won; the campaign ends in the main menu, where a click on "Single player" opens its
// page and no help text. The menu as it then shows is in build/test-output/screens/help_mode_menu.png.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/GameState.h"
#include "core/RunFrame.h"
#include "gui/CommandBarActions.h"
#include "gui/GuiManager.h"
#include "gui/GuiServices.h"
#include "gui/GuiTextPopup.h"
#include "scenario/BriefingPlayer.h"
#include "scenario/EndOfGame.h"
#include "scenario/MissionServices.h"
#include "screens/ViewInput.h"
#include "support/GameHarness.h"

namespace {

// The cheat word (unless cheats are on), then Alt+M: the mission is won.
void WinMission(testsupport::GameHarness& game) {
  if (!CheatModeOn()) game.Type(CheatWord());
  game.Key(56, true);
  game.Key(50, true);
  game.Key(50, false);
  game.Key(56, false);
}

bool InMission(const char* name) {
  return theGameState == GS_InGame && theMissionLoader().currentMission == name && theFrameDriver().firstFrameDone &&
         !BriefingPlayer::IsActive();
}

int HelpPopups() {
  int n = 0;
  GuiManager& gui = theGuiManager();
  for (int i = 0; i < gui.WindowCount(); ++i)
    if (auto* popup = dynamic_cast<GuiTextPopup*>(gui.GetWindow(i)); popup && popup->helpOwner) ++n;
  return n;
}

TEST(HelpModeProgram, TheMenuAfterTheCampaignsEndTakesClicksThoughHelpModeWasOn) {
  testsupport::GameHarness game;
  START_GAME_OR_SKIP(game, 640, 480);
  const int W = game.width(), H = game.height();
  ASSERT_TRUE(game.EnterDemoMission()) << game.Log();
  WinMission(game);
  ASSERT_EQ(theGameState, GS_MissionWon);
  game.Passes(3);
  game.Click(W / 2, H / 2);
  game.stepMs = 250;
  ASSERT_TRUE(game.PassesUntil(400, [&] {
    if (theGameState == GS_InGame && BriefingPlayer::IsActive()) game.Tap(1);
    return InMission("m2");
  })) << "state " << int(theGameState) << "\n" << game.Log();
  game.stepMs = 40;
  game.Passes(3);

  // The command bar's "?", then a left click on the end-turn button opens its help text.
  ASSERT_NE(theHud().bottomBar, nullptr);
  GuiWidget* help = testsupport::GameHarness::FindById(theHud().bottomBar, kBarButtonHelp);
  GuiWidget* endTurn = testsupport::GameHarness::FindById(theHud().bottomBar, kBarButtonEndTurn);
  ASSERT_TRUE(help && endTurn);
  int x = 0, y = 0;
  testsupport::GameHarness::Centre(help, &x, &y);
  game.Click(x, y);
  ASSERT_TRUE(theViewInput().helpMode);
  testsupport::GameHarness::Centre(endTurn, &x, &y);
  game.Click(x, y);
  game.Passes(2);
  ASSERT_EQ(HelpPopups(), 1) << "no help text on a left click in help mode";

  // m2 won: the campaign's last mission, so its end goes to the main menu.
  WinMission(game);
  ASSERT_EQ(theGameState, GS_MissionWon);
  EXPECT_FALSE(theViewInput().helpMode) << "help mode outlived the mission's end";
  EXPECT_EQ(HelpPopups(), 0);
  game.Passes(3);
  game.Click(W / 2, H / 2);
  game.stepMs = 250;
  ASSERT_TRUE(game.PassesUntil(400, [] { return theGameState == GS_MainMenu; })) << int(theGameState);
  game.stepMs = 40;
  ASSERT_TRUE(game.PassesUntil(100, [&] { return game.FindWidget("Single player") != nullptr; }));
  game.Passes(3);

  ASSERT_TRUE(game.ClickTextUntil("Single player", [&] { return game.FindText("demo", &x, &y); }, &x, &y))
      << "a click on Single player opens nothing; help texts open: " << HelpPopups();
  EXPECT_EQ(HelpPopups(), 0);
  const std::vector<uint32_t> px = game.Picture("help_mode_menu.png");
  ASSERT_EQ(px.size(), size_t(W) * size_t(H));
  // The page's list shows its entry where the harness found it: not the menu's black background.
  EXPECT_NE(px[size_t(y) * size_t(W) + size_t(x)] & 0xffffff, 0u);
}

}  // namespace
