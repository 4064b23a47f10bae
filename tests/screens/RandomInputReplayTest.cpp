// Faults the random player found, each replayed from the shortest input that showed it (the input
// log's own lines, sent to the game in-process as the platform's messages).
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "core/GameState.h"
#include "core/RunFrame.h"
#include "scenario/BriefingPlayer.h"
#include "scenario/MissionServices.h"
#include "support/GameHarness.h"
#include "support/GameInputReplay.h"

namespace {

using testsupport::GameHarness;

bool InM1() {
  return theGameState == GS_InGame && theMissionLoader().currentMission == "m1" && !BriefingPlayer::IsActive() &&
         theFrameDriver().firstFrameDone;
}

// "Single player", "demo" and the load of m1 on a 640 x 480 screen.
const char* const kStartM1 =
    "move 136 55\ndown 0 136 55\npass 1\nup 0 136 55\npass 4\n"
    "move 97 55\ndown 0 97 55\npass 1\nup 0 97 55\npass 1\n"
    "step 250\npass 100\nstep 40\npass 10\n";

bool Replay(GameHarness& game, const std::string& text) {
  bool ended = false;
  std::string why;
  EXPECT_TRUE(testsupport::ReplayInputText(game, text, &ended, &why)) << why;
  EXPECT_FALSE(ended) << game.Log();
  return !ended;
}

}  // namespace

// Escape in the in-game menu with its Save page open and the mouse off the page closed the menu
// behind the page. The next Escape opened the menu anew while the page still stood in for it, and
// starting m1 again destroyed the menu twice with the mission's windows (a double free). Escape
// now closes the page first, wherever the mouse is.
TEST(RandomInputReplay, EscapeWithTheMouseOffAMenuPageThenStartingAgain) {
  GameHarness game;
  START_GAME_OR_SKIP(game, 640, 480);
  ASSERT_TRUE(game.PassesUntil(100, [&] { return game.FindWidget("Single player") != nullptr; })) << game.Log();
  game.Passes(3);
  ASSERT_TRUE(Replay(game, kStartM1));
  ASSERT_TRUE(InM1()) << game.Log();

  // Escape opens the in-game menu (after closing what the mission shows); its Save page; the
  // mouse off the page; Escape.
  auto toMenu = [&] {
    return game.PassesUntil(30, [&] {
      if (theGameState == GS_InGame) game.Tap(1);
      return theGameState == GS_MenuWeather;
    });
  };
  ASSERT_TRUE(toMenu());
  game.Passes(3);
  ASSERT_TRUE(Replay(game, "move 136 170\ndown 0 136 170\npass 1\nup 0 136 170\npass 3\n"));
  int x = 0, y = 0;
  ASSERT_TRUE(game.FindText("- empty -", &x, &y)) << "the Save page did not open";
  ASSERT_TRUE(Replay(game, "move 600 100\npass 1\nkey 1 1\npass 1\nkey 1 0\npass 3\n"));
  EXPECT_EQ(theGameState, GS_MenuWeather);
  EXPECT_NE(game.FindWidget("Single player"), nullptr) << "the page did not give the menu back";

  // Escape closes the menu, Escape opens it again, and m1 starts anew from it.
  ASSERT_TRUE(Replay(game, "key 1 1\npass 1\nkey 1 0\npass 3\n"));
  ASSERT_TRUE(toMenu());
  game.Passes(3);
  ASSERT_TRUE(Replay(game, kStartM1));
  EXPECT_TRUE(game.PassesUntil(100, InM1)) << game.Log();
  EXPECT_EQ(game.Close(), 0);
}
