// Every page of the main menu in the program, in-process, walked as a player walks it, at 640 x 480
// and at 1024 x 768: the title menu and its pages (single player, tutorial, load, the multiplayer
// pages, the options pages), then in m1 the in-game menu, the save page and the question before a
// used slot is saved over. Each page's picture goes to build/test-output/screens/pages/, and every
// widget a page shows must lie on the screen.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/GameState.h"
#include "gui/GuiListBox.h"
#include "gui/GuiManager.h"
#include "gui/GuiTooltip.h"
#include "support/GameHarness.h"
#include "support/TestSupport.h"

namespace {

struct PageWalk {
  testsupport::GameHarness game;
  std::string size;
  std::string faults;
  int x = 0, y = 0;

  bool Shows(const char* text) { return game.PassesUntil(100, [&] { return game.FindText(text, &x, &y); }); }
  bool Press(const char* text) {
    if (!Shows(text)) return false;
    game.Click(x, y);
    game.Passes(2);
    return true;
  }
  // The picture of the page on top, and what of it lies off the screen.
  void Shot(const std::string& page) {
    game.Passes(3);
    game.Picture("pages/" + page + "_" + size + ".png");
    GuiManager& gui = theGuiManager();
    if (gui.WindowCount() == 0) {
      faults += page + ": no window\n";
      return;
    }
    std::vector<GuiWidget*> stack(1, gui.GetWindow(gui.WindowCount() - 1));
    while (!stack.empty()) {
      GuiWidget* w = stack.back();
      stack.pop_back();
      if (!w->IsShown()) continue;
      for (int i = 0; i < w->GetChildCount(); ++i) stack.push_back(w->GetChild(i));
      const GuiRect r = w->ScreenRect();
      // The in-game item of the main menu is moved far right on purpose while no mission runs.
      if (r.left >= 0x8000) continue;
      if (r.left < 0 || r.top < 0 || r.right > game.width() || r.bottom > game.height())
        faults += page + ": a widget at (" + std::to_string(r.left) + "," + std::to_string(r.top) + ")-(" +
                  std::to_string(r.right) + "," + std::to_string(r.bottom) + ") off the screen\n";
    }
  }
};

class MenuPagesProgram : public ::testing::TestWithParam<std::pair<int, int>> {};

TEST_P(MenuPagesProgram, EveryPageIsWholeOnTheScreen) {
  const auto [w, h] = GetParam();
  PageWalk p;
  p.size = std::to_string(w) + "x" + std::to_string(h);
  testsupport::GameHarness& game = p.game;
  START_GAME_OR_SKIP(game, w, h);
  testsupport::TestOutputDir("screens/pages");
  // The map descriptions lie loose beside the archive, as the game reads them.
  std::filesystem::copy(testsupport::RunDir() + "/data/map_desc", game.root() + "/data/map_desc",
                        std::filesystem::copy_options::recursive);

  // The title menu's pages, each reached by a click on a text and known by a text it shows.
  struct Step {
    const char* press;  // clicked first, unless null
    const char* shows;  // waited for, unless null
    const char* shot;   // the page's picture, unless null
  };
  const Step steps[] = {
      {nullptr, "Single player", "main_menu"},
      {"Single player", "demo", "single_player"},
      {"Back", "Tutorial", nullptr},
      {"Tutorial", "t1", "tutorial"},
      {"Back", "Load", nullptr},
      {"Load", "Quick save", "load"},
      {"Back", "Multiplayer", nullptr},
      // Multiplayer: creating (the map, then its settings), resuming a saved game and joining.
      {"Multiplayer", "Resume a game", "multiplayer"},
      {"Create a game", "Demo Isles", "mp_map"},
      {"Demo Isles", "Next", nullptr},
      {"Next", "Turn time (minutes)", "mp_create"},
      {"Back", "Demo Isles", nullptr},
      {"Back", "Resume a game", nullptr},
      {"Resume a game", "Next", nullptr},
      {"Next", "Server address", "mp_resume"},
      {"Back", "Next", nullptr},
      {"Back", "Join a game", nullptr},
      {"Join a game", "Server address", "mp_join"},
      {"Back", "Join a game", nullptr},
      {"Back", "Options", nullptr},
      // The options and each of their pages.
      {"Options", "Game", "options"},
      {"Game", "Unit speed", "opt_game"},
      {"Back", "Camera", nullptr},
      {"Camera", "Camera effects", "opt_camera"},
      {"Back", "Mouse", nullptr},
      {"Mouse", "Mouse sensitivity", "opt_mouse"},
      {"Back", "Sound", nullptr},
      {"Sound", "Ambience", "opt_sound"},
      {"Back", "View", nullptr},
      {"View", "View distance", "opt_view"},
      {"Back", "Look", nullptr},
      {"Look", "keswin_dusk", "opt_look"},
      {"Back", "Game", nullptr},
      {"Back", "Single player", nullptr},
  };
  for (const Step& s : steps) {
    if (s.press) {
      ASSERT_TRUE(p.Press(s.press)) << s.press;
    }
    if (s.shows) {
      ASSERT_TRUE(p.Shows(s.shows)) << s.shows << " after " << (s.press ? s.press : "the start");
    }
    if (s.shot) p.Shot(s.shot);
  }
  // The saved network games, with two in their list (the page reads only the folders' names).
  for (const char* name : {"isles_evening", "skirmish_3"})
    std::filesystem::create_directories(game.root() + "/save/network/" + name);
  ASSERT_TRUE(p.Press("Multiplayer"));
  ASSERT_TRUE(p.Press("Resume a game"));
  ASSERT_TRUE(p.Shows("skirmish_3"));
  p.Shot("mp_saved");
  ASSERT_TRUE(p.Press("Back"));
  ASSERT_TRUE(p.Press("Back"));
  ASSERT_TRUE(p.Shows("Single player"));

  // The game room of a created game; its buttons draw their own texts. Its Back leaves the room.
  ASSERT_TRUE(p.Press("Multiplayer"));
  ASSERT_TRUE(p.Press("Create a game"));
  ASSERT_TRUE(p.Press("Demo Isles"));
  ASSERT_TRUE(p.Press("Next"));
  ASSERT_TRUE(p.Press("Create a game"));
  ASSERT_TRUE(p.Shows("Start")) << game.Log();
  p.Shot("mp_room");
  ASSERT_TRUE(p.Press("Back"));
  ASSERT_TRUE(game.PassesUntil(100, [&] {
    if (game.FindWidget("Back") && !game.FindWidget("Single player")) p.Press("Back");
    return game.FindWidget("Single player") != nullptr;
  }));

  // In m1: the in-game menu, the save page and the question over a slot in use (its title file
  // is all the page reads).
  std::ofstream(game.root() + "/save/save0001/name", std::ios::binary) << "Used slot";
  ASSERT_TRUE(game.EnterDemoMission()) << game.Log();
  game.Passes(10);
  ASSERT_TRUE(game.PassesUntil(30, [&] {
    if (theGameState == GS_InGame) game.Tap(1);
    return theGameState == GS_MenuWeather;
  }));
  ASSERT_TRUE(p.Shows("Return to the mission"));
  p.Shot("ingame_menu");
  ASSERT_TRUE(p.Press("Save"));
  ASSERT_TRUE(p.Shows("Used slot"));
  p.Shot("save");
  // Saving over a used slot asks first.
  game.Click(p.x, p.y);
  game.Passes(2);
  ASSERT_TRUE(p.Press("Save"));
  ASSERT_TRUE(p.Shows("Replace the game saved in this slot?"));
  p.Shot("save_confirm");
  ASSERT_TRUE(p.Press("Back"));
  ASSERT_TRUE(p.Press("Back"));
  ASSERT_TRUE(p.Press("Return to the mission"));
  EXPECT_TRUE(game.PassesUntil(50, [] { return theGameState == GS_InGame; }));

  EXPECT_EQ(p.faults, "");
  EXPECT_EQ(game.Close(), 0);
}

INSTANTIATE_TEST_SUITE_P(Sizes, MenuPagesProgram, ::testing::Values(std::pair{640, 480}, std::pair{1024, 768}),
                         [](const ::testing::TestParamInfo<std::pair<int, int>>& i) {
                           return std::to_string(i.param.first) + "x" + std::to_string(i.param.second);
                         });

// A click on "Single player" leaves the pointer on the page's scenario list, over its first entry;
// whatever tooltip comes up there, with the pointer resting where it clicked or on the entry, leaves
// the "demo" entry readable. The pictures go to build/test-output/screens/sp_tooltip_*.png.
TEST(MenuTooltipProgram, TheSinglePlayerPageLeavesTheDemoEntryReadable) {
  testsupport::GameHarness game;
  START_GAME_OR_SKIP(game, 640, 480);
  int x = 0, y = 0;
  ASSERT_TRUE(game.PassesUntil(100, [&] { return game.FindWidget("Single player") != nullptr; })) << game.Log();
  game.Passes(3);
  ASSERT_TRUE(game.ClickTextUntil("Single player", [&] { return game.FindText("demo", &x, &y); }, &x, &y));
  GuiRect entry{};
  ASSERT_TRUE(testsupport::GameHarness::ListEntryRect("demo", &entry));
  int ex = 0, ey = 0;
  ASSERT_TRUE(game.FindText("demo", &ex, &ey));
  GuiManager& gui = theGuiManager();
  // Where the click left the pointer, then on the entry itself.
  const std::pair<int, int> rests[] = {{x, y}, {ex, ey}};
  const char* names[] = {"sp_tooltip_after_click.png", "sp_tooltip_on_demo.png"};
  for (int i = 0; i < 2; ++i) {
    const auto [mx, my] = rests[i];
    game.MouseTo(mx, my);
    gui.HideTooltip();  // the delay counts from here
    // Well past the tooltip's delay.
    game.Passes(int(3 * GuiManager::kTooltipDelay * 1000) / game.stepMs + 5);
    game.Picture(names[i]);
    const GuiTooltip* tip = gui.GetTooltipLabel();
    if (!tip->IsShown() || std::strlen(tip->GetText()) == 0) continue;
    const GuiRect& r = tip->rect;
    const bool meets = r.left < entry.right && entry.left < r.right && r.top < entry.bottom && entry.top < r.bottom;
    EXPECT_FALSE(meets) << "with the pointer at (" << mx << ", " << my << ") the tooltip \"" << tip->GetText()
                        << "\" at (" << r.left << ", " << r.top << ")-(" << r.right << ", " << r.bottom
                        << ") covers the demo entry (" << entry.left << ", " << entry.top << ")-(" << entry.right
                        << ", " << entry.bottom << ")";
  }
  EXPECT_EQ(game.Close(), 0);
}

}  // namespace
