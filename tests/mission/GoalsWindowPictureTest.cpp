// The goals window over the running demo mission m1: its two goals, one reached (green) and one
// open (red), and the info panel below. The picture goes to build/test-output/hud.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "gui/GuiGoalsWindow.h"
#include "gui/GuiManager.h"
#include "gui/GuiServices.h"
#include "platform/app/App.h"
#include "render/CrFont.h"
#include "render/StartupFonts.h"
#include "services/GoalList.h"
#include "services/TextDatabase.h"
#include "support/DemoMissionSession.h"
#include "support/PngWriter.h"
#include "support/TestSupport.h"

namespace {

struct Rgb {
  int r, g, b;
};

// m1 on the headless device with the demo texts and the window's two fonts.
struct GoalsScreen {
  GoalsScreen(int w, int h) {
    d3d7::GlInfo info;
    if (!d3d7::QueryGlInfo(d3d7::GlMode::Headless, &info) || !testsupport::MountDemoArchive() ||
        LoadLanguageTexts(0) <= 0)
      return;
    m1 = std::make_unique<testsupport::DemoMissionSession>(&log, w, h);
    ClearFontSlots();
    ready = m1->started && LoadStartupFont(0, "normal1") && LoadStartupFont(4, "normal_b");
    crFontSelect(0);
    crFontSetScale(1, 1, 0);
    h0 = static_cast<int>(crFontTextHeight("Mission goals"));
  }
  ~GoalsScreen() { FreeStartupFonts(); }
  testsupport::TempProgramDir dir;
  std::string log;
  std::unique_ptr<testsupport::DemoMissionSession> m1;
  bool ready = false;
  int h0 = 0;
};

TEST(GoalsWindowPicture, ListsTheMissionGoalsWithTheirStates) {
  constexpr int kW = 800, kH = 600;
  GoalsScreen screen(kW, kH);
  ASSERT_TRUE(screen.ready) << "no headless OpenGL context or no demo archive (run `make build`)";
  const int h0 = screen.h0;

  GoalList& goals = theGoalList();
  ASSERT_EQ(goals.GetCount(), 2);
  goals.SetReached(0, true);
  auto* window = new GuiGoalsWindow;
  theHud().goalsWindow = window;
  theGuiManager().AddWindow(window);
  const GuiRect opened = window->rect;
  EXPECT_STREQ(theTextDatabase().GetText(goals.Get(1)->text), "Reach the pumping station");
  EXPECT_EQ(opened.top, kH / 8);

  crFontSelect(4);
  const int hg = static_cast<int>(crFontTextHeight("Reach the pumping station"));
  ASSERT_GT(h0, 0);
  ASSERT_GT(hg, 0);

  auto draw = [&] {
    crSetClearColor(0x00203040);
    EXPECT_EQ(crBeginFrame(), 0);
    theGuiManager().Draw();
    EXPECT_EQ(crEndFrame(false), 0);
    return testsupport::ReadBackBuffer(kW, kH);
  };
  std::vector<uint32_t> px = draw();
  testsupport::WritePng(testsupport::TestOutputDir("hud") + "/goals_window.png", kW, kH, px.data());
  auto at = [&](int x, int y) {
    const uint32_t c = px[size_t(y) * size_t(kW) + size_t(x)];
    return Rgb{int(c >> 16 & 0xFF), int(c >> 8 & 0xFF), int(c & 0xFF)};
  };
  // Pixels of the text colour in a band of rows from x0 on.
  auto count = [&](int x0, int y0, int rows, bool (*match)(Rgb)) {
    int n = 0;
    for (int y = y0; y < y0 + rows; ++y)
      for (int x = x0; x < opened.right; ++x) n += match(at(x, y)) ? 1 : 0;
    return n;
  };
  auto green = [](Rgb c) { return c.g > 200 && c.r < 120 && c.b < 120; };
  auto red = [](Rgb c) { return c.r > 190 && c.g < 130 && c.b < 130; };
  auto light = [](Rgb c) { return c.r > 200 && c.g > 200 && c.b > 200; };

  const int goal0 = opened.top + h0 + 14, goal1 = goal0 + hg + 4;
  EXPECT_GT(count(opened.left + 20, goal0, hg, green), 20);
  EXPECT_EQ(count(opened.left + 20, goal0, hg, red), 0);
  EXPECT_GT(count(opened.left + 20, goal1, hg, red), 20);
  EXPECT_EQ(count(opened.left + 20, goal1, hg, green), 0);
  // The marks: discs in the goal's colour.
  EXPECT_TRUE(green(at(opened.left + 12, goal0 + 6)));
  EXPECT_TRUE(red(at(opened.left + 12, goal1 + 6)));
  // The heading, and the info panel's two lines below the window.
  EXPECT_GT(count(opened.left, opened.top + 6, h0, light), 20);
  const int below = goal1 + hg + 4;
  EXPECT_GT(below + 33, opened.bottom);
  EXPECT_GT(count(opened.left + 8, below + 33, h0, light), 20);
  EXPECT_GT(count(opened.left + 8, below + h0 + 33, h0, light), 20);
  // Outside the window and its frame the clear colour.
  EXPECT_EQ(px[size_t(opened.top - 20) * kW + size_t(opened.left)] & 0xFFFFFFu, 0x203040u);

  // A goal reached while open turns green at the next frame; the size stays.
  goals.SetReached(1, true);
  px = draw();
  EXPECT_GT(count(opened.left + 20, goal1, hg, green), 20);
  EXPECT_EQ(count(opened.left + 20, goal1, hg, red), 0);
  EXPECT_EQ(window->rect.bottom, opened.bottom);
  EXPECT_EQ(window->rect.right, opened.right);
  // Clicks on the info panel are not the window's.
  EXPECT_FALSE(window->ContainsPoint(GuiPoint{opened.left + 10, below + 35}));
  EXPECT_TRUE(window->ContainsPoint(GuiPoint{opened.left + 10, opened.top + 10}));

  theGuiManager().RemoveWindow(window, 1);
  theHud().goalsWindow = nullptr;
}

// Without goals only the heading and the info panel.
TEST(GoalsWindowPicture, NoGoalsLeavesHeadingAndInfoPanel) {
  GoalsScreen screen(640, 480);
  ASSERT_TRUE(screen.ready) << "no headless OpenGL context or no demo archive (run `make build`)";
  theGoalList().Clear();
  GuiGoalsWindow window;
  EXPECT_EQ(window.rect.bottom - window.rect.top, screen.h0 + 4 + 12);
}

}  // namespace
