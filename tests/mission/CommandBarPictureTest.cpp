// The command bar of the running demo mission m1 at 1024 x 768 and 800 x 600: the skin's bar with
// its buttons, the counters following the economy's stocks and the turn timer counting down.
// The pictures go to build/test-output/hud.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "core/PlayerTable.h"
#include "gui/GuiBottomBar.h"
#include "gui/GuiHudButton.h"
#include "gui/GuiManager.h"
#include "gui/GuiResourceCounter.h"
#include "gui/GuiServices.h"
#include "render/StartupFonts.h"
#include "support/DemoMissionSession.h"
#include "support/PngWriter.h"
#include "support/TestSupport.h"

namespace {

struct Size {
  int w, h;
};

class CommandBarPicture : public ::testing::TestWithParam<Size> {};

std::vector<uint32_t> DrawHud(int w, int h) {
  crSetClearColor(0x00203040);
  EXPECT_EQ(crBeginFrame(), 0);
  theGuiManager().Draw();
  EXPECT_EQ(crEndFrame(false), 0);
  return testsupport::ReadBackBuffer(w, h);
}

TEST_P(CommandBarPicture, BarCountersAndTimerOfTheRunningMission) {
  const Size size = GetParam();
  d3d7::GlInfo info;
  ASSERT_TRUE(d3d7::QueryGlInfo(d3d7::GlMode::Headless, &info)) << "no headless OpenGL context";
  testsupport::TempProgramDir dir;
  ASSERT_TRUE(testsupport::MountDemoArchive()) << "run `make build` first";
  std::string log;
  {
    testsupport::DemoMissionSession m1(&log, size.w, size.h);
    ASSERT_TRUE(m1.started);
    ClearFontSlots();
    ASSERT_TRUE(LoadStartupFont(1, "normal"));
    GuiBottomBar* bar = theHud().bottomBar;
    ASSERT_NE(bar, nullptr);
    ASSERT_TRUE(theGuiManager().HasWindow(bar));
    GuiTurnTimer* timer = bar->GetTurnTimer();
    ASSERT_FALSE(timer->IsStopped());
    const int startSeconds = timer->GetRemainingSeconds();
    ASSERT_GT(startSeconds, 10);

    // Ten seconds of play (the turn timer counts the frames' time); the economy's stocks move and
    // reach the counters.
    const PlayerRecord* me = thePlayerTable().get(thePlayerTable().local_player);
    ASSERT_NE(me, nullptr);
    std::vector<float> before(me->resources, me->resources + RES_COUNT);
    testsupport::RunFrames(200, &m1.time, 0.05f);
    ASSERT_EQ(theGameState, GS_InGame);
    EXPECT_NE(std::vector<float>(me->resources, me->resources + RES_COUNT), before);
    for (int r = 0; r < RES_COUNT; ++r) {
      SCOPED_TRACE(r);
      ASSERT_NE(theHud().resourceCounters[r], nullptr);
      EXPECT_EQ(theHud().resourceCounters[r]->GetShownValue(),
                static_cast<uint32_t>(static_cast<int>(me->resources[r])) & 0xFFFFFu);
    }
    const std::vector<uint32_t> px = DrawHud(size.w, size.h);
    EXPECT_EQ(timer->GetRemainingSeconds(), startSeconds - 10);
    const std::string name = "commandbar_" + std::to_string(size.w);
    testsupport::WritePng(testsupport::TestOutputDir("hud") + "/" + name + ".png", size.w, size.h, px.data());

    auto at = [&](int x, int y) { return px[size_t(y) * size_t(size.w) + size_t(x)] & 0xFFFFFFu; };
    const int top = size.h - 32;
    // The pieces' bright top edges: the left end, the middle beside the timer, the right end.
    EXPECT_EQ(at(4, top), 0x60B0C8u);
    EXPECT_EQ(at(size.w / 2 - 90, top), 0xB060D0u);
    EXPECT_EQ(at(size.w - 4, top), 0xC0C040u);
    // Above the bar the clear colour.
    EXPECT_EQ(at(4, top - 2), 0x203040u);
    // The headquarters button (second of group 0, 24 pixels from x 52 inside the bar's border): the
    // style's normal colour (black) is added to its icon, which shows as it is, not as a black
    // square.
    int icon = 0, black = 0;
    for (int x = 52; x < 76; ++x)
      for (int y = top + 4; y < top + 28; ++y) {
        icon += at(x, y) != 0 ? 1 : 0;
        black += at(x, y) == 0 ? 1 : 0;
      }
    EXPECT_GT(icon, 24 * 20);
    EXPECT_LT(black, 24 * 4);
    // Its neighbours show labels of their own: the quick icons' "QI" and the help's "?" differ from
    // its "HQ" over much of their area, not in a digit or two.
    for (int other : {20, 84}) {
      int differing = 0;
      for (int x = 0; x < 24; ++x)
        for (int y = top + 4; y < top + 28; ++y) differing += at(other + x, y) != at(52 + x, y) ? 1 : 0;
      EXPECT_GT(differing, 24 * 24 / 10) << other;
    }
    // The iron counter's icon (24 x 24 texels on 12 pixels) in the third column from the right.
    const int ironLeft = size.w - 68 * 3 + 24;
    EXPECT_EQ(at(ironLeft + 6, top + 8), 0x909090u);
    FreeStartupFonts();
  }
}

INSTANTIATE_TEST_SUITE_P(Screens, CommandBarPicture, ::testing::Values(Size{1024, 768}, Size{800, 600}),
                         [](const ::testing::TestParamInfo<Size>& p) { return std::to_string(p.param.w); });

}  // namespace
