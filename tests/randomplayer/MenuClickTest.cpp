// What the random player's watch tells a click's answer from (programs/MenuClicks.h), on the
// game in the harness: each button of the save and load paths, "Return to the mission" and the
// pause key are answered once the game does what they are for, and not before.
#include <gtest/gtest.h>

#include <string>

#include "core/GameState.h"
#include "randomplayer/programs/MenuClicks.h"
#include "screens/SlotMenus.h"
#include "support/GameHarness.h"

namespace {

using Goal = MenuClick::Goal;
constexpr int kEsc = 1, kP = 25;

// As the load and save pages list it.
std::string Title(const char* slotDir) {
  char title[256];
  return ReadSlotTitle(slotDir, title, sizeof title) ? title : "";
}

struct Paths {
  testsupport::GameHarness game;
  int x = 0, y = 0;
  // The click's comment reads back as the same click; what it is for does not hold before it and
  // holds within the time the player gives it.
  void Click(MenuClick c) {
    SCOPED_TRACE(MenuClickComment(c));
    MenuClick back;
    ASSERT_TRUE(ParseMenuClickComment(MenuClickComment(c), &back));
    EXPECT_EQ(back.button, c.button);
    EXPECT_EQ(back.goal, c.goal);
    EXPECT_EQ(back.shows, c.shows);
    EXPECT_EQ(back.slot, c.slot);
    if (c.goal != Goal::Runs) {
      ASSERT_TRUE(game.PassesUntil(100, [&] { return game.FindText(c.button.c_str(), &x, &y); }));
    }
    MenuClickBegin(&c, game);
    EXPECT_FALSE(MenuClickAnswered(c, game));
    if (c.goal == Goal::Runs) game.Tap(kP);
    else game.Click(x, y);
    EXPECT_TRUE(game.PassesUntil(60, [&] { return MenuClickAnswered(c, game); }));
  }
  void ClickEntry(const std::string& text) {
    ASSERT_TRUE(game.PassesUntil(100, [&] { return game.FindText(text.c_str(), &x, &y); })) << text;
    game.Click(x, y);
    game.Passes(2);
  }
  void OpenMenu() {
    ASSERT_TRUE(game.PassesUntil(30, [&] {
      if (theGameState == GS_InGame) game.Tap(kEsc);
      return theGameState == GS_MenuWeather;
    }));
  }
};

TEST(MenuClicks, EachClickOfThePathsIsAnsweredByWhatTheGameDoes) {
  Paths p;
  START_GAME_OR_SKIP(p.game, 640, 480);
  ASSERT_TRUE(p.game.EnterDemoMission()) << p.game.Log();
  p.OpenMenu();
  p.Click({"Save", Goal::ShowsList});
  p.ClickEntry("- empty -");
  p.Click({"Save", Goal::SavesOrAsks, "", "save0001"});
  const std::string title = Title("save\\save0001");
  ASSERT_FALSE(title.empty());
  // Into the used slot: the question comes first, its Yes saves.
  p.ClickEntry(title);
  p.Click({"Save", Goal::SavesOrAsks, "", "save0001"});
  MenuClick saves{"Yes", Goal::Saves, "", "save0001"};
  MenuClickBegin(&saves, p.game);
  EXPECT_FALSE(MenuClickAnswered(saves, p.game)) << "the question alone saved";
  p.Click(saves);
  p.ClickEntry("Back");
  p.Click({"Return to the mission", Goal::LeavesMenu});
  EXPECT_EQ(theGameState, GS_InGame);
  p.game.Tap(kP);
  p.Click({"P", Goal::Runs});
  p.OpenMenu();
  p.Click({"Load", Goal::ShowsList});
  p.ClickEntry(Title("save\\save0001"));
  p.Click({"Load", Goal::LeavesMenu});
}

}  // namespace
