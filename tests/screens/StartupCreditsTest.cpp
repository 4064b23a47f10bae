// The start-up logos over the precaching screen and the credits on headless OpenGL with the demo
// archive: which logo a frame shows as time passes, the percentage line, the credits' speed, file
// and end, and a credits frame mid-scroll.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/CGameApp.h"
#include "core/GameState.h"
#include "gui/GuiPictureFixture.h"
#include "screens/MenuCallbacks.h"
#include "screens/ScreenServices.h"
#include "screens/StartupCredits.h"
#include "services/FileLibrary.h"
#include "services/TextDatabase.h"

namespace {

uint32_t& FakeTicks() {
  static uint32_t t = 0;
  return t;
}
uint32_t ReadFakeTicks() { return FakeTicks(); }

struct StartupScreens : guitest::GuiPicture {
  StartupScreens() : GuiPicture("screens") {}
  void SetUp() override {
    GuiPicture::SetUp();
    if (HasFatalFailure()) return;
    FakeTicks() = 1000;
    SetStartupTickSource(ReadFakeTicks);
    SetLanguageIndex(0);
    theTextDatabase().LoadTextFile("data\\texts\\game.eng");
  }
  void TearDown() override {
    SetStartupTickSource(nullptr);
    SetLanguageIndex(0);
    theGameState = GS_MainMenu;
    GuiPicture::TearDown();
  }
  // What the last present showed.
  void Shown(const std::string& name) {
    px = testsupport::ReadBackBuffer(kW, kH);
    testsupport::WritePng(testsupport::TestOutputDir("screens") + "/" + name + ".png", kW, kH, px.data());
  }
  // Bright pixels in a band of rows: the text drawn there.
  int WhiteIn(int top, int bottom) const {
    int n = 0;
    for (int y = top; y < bottom; ++y)
      for (int x = 0; x < kW; ++x) n += Near(At(x, y), 0xFFFFFF, 40);
    return n;
  }
};

// With a frame only every 6 seconds, each frame shows the next logo until the product logo, which
// stays; the percentage line sits at the bottom.
TEST_F(StartupScreens, PrecachingStepsThroughTheLogosAndStaysOnTheProduct) {
  LoadStartupLogos();
  ASSERT_EQ(StartupLogoIndex(), 0);
  struct Row {
    int index;
    uint32_t middle, left, right;  // the screen's middle, and the product halves' middles
    const char* png;
  } rows[] = {{0, 0xC03020, 0, 0, "precaching_harwick"},
              {1, 0x20A040, 0, 0, "precaching_ormlight"},
              {2, 0, 0x2050C0, 0xC0A020, "precaching_kv4"},
              {2, 0, 0x2050C0, 0xC0A020, nullptr}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.index);
    ShowPrecachingScreen(0.37f);
    EXPECT_EQ(StartupLogoIndex(), r.index);
    Shown(r.png ? r.png : "precaching_last");
    if (r.middle) {
      EXPECT_TRUE(Near(At(400, 300), r.middle, 12)) << std::hex << At(400, 300);
      EXPECT_EQ(At(400 - 125, 300), 0u) << "outside the 0.3 W logo";
    } else {
      EXPECT_TRUE(Near(At(240, 300), r.left, 12)) << std::hex << At(240, 300);
      EXPECT_TRUE(Near(At(560, 300), r.right, 12)) << std::hex << At(560, 300);
      EXPECT_EQ(At(400 - 245, 300), 0u) << "outside the 0.6 W logo";
    }
    EXPECT_GT(WhiteIn(500, 600), 20) << "the percentage line";
    EXPECT_EQ(WhiteIn(0, 100), 0);
    FakeTicks() += 6000;
  }
  // Within 5 s nothing moves, even over many frames.
  LoadStartupLogos();
  for (int i = 0; i < 5; ++i, FakeTicks() += 1000) ShowPrecachingScreen(0.5f);
  EXPECT_EQ(StartupLogoIndex(), 0);
  FakeTicks() += 1;
  ShowPrecachingScreen(0.5f);
  EXPECT_EQ(StartupLogoIndex(), 1);
}

TEST(CreditsRules, SpeedAndFilePerLanguage) {
  // 2400 pixels of text on a 600-pixel screen with a 200-second track: 15 pixels a second.
  EXPECT_FLOAT_EQ(CreditsScrollSpeed(2400, 600, 200.0f), 15.0f);
  EXPECT_FLOAT_EQ(CreditsScrollSpeed(2400, 600, 0.0f), 48.0f);  // no music length
  EXPECT_FLOAT_EQ(CreditsScrollSpeed(0, 0, 100.0f), 48.0f);
  EXPECT_EQ(CreditsFilePath(0), "data\\texts\\credits.e");
  EXPECT_EQ(CreditsFilePath(1), "data\\texts\\credits.g");
  EXPECT_EQ(CreditsFilePath(2), "data\\texts\\credits.fre");
  EXPECT_EQ(CreditsFilePath(14), "data\\texts\\credits.hun");
}

// The scroll ends when the last line has left the top: with 15 px/s that is when the music ends.
TEST_F(StartupScreens, CreditsFinishWithTheMusic) {
  std::string text;
  for (int i = 0; i < 40; ++i) text += i % 5 == 4 ? "\n" : "A credits line\n";  // empty lines count too
  const int h = CreditsSetText(text.c_str());
  ASSERT_EQ(CreditsLineCount(), 40);
  ASSERT_GT(h, 0);
  const float seconds = float(h + kH) / 15.0f;
  CreditsSetSpeed(CreditsScrollSpeed(h, kH, seconds));
  CreditsStart();
  const uint32_t start = FakeTicks();
  ASSERT_EQ(crBeginFrame(), 0);
  FakeTicks() = start + uint32_t(seconds * 1000.0f) - 100;
  CreditsDraw();
  EXPECT_FALSE(CreditsFinished());
  FakeTicks() = start + uint32_t(seconds * 1000.0f) + 100;
  CreditsDraw();
  EXPECT_TRUE(CreditsFinished());
  crEndFrame(true);
}

// A frame mid-scroll over the menu scene; without the music's length the speed is 48 px/s.
TEST_F(StartupScreens, CreditsFrameMidScroll) {
  theCreditsReturnState = GS_MainMenu;
  theGameState = GS_Credits;
  StartCredits();
  DrawCreditsScreen();
  EXPECT_EQ(theGameState, GS_Credits);
  EXPECT_GT(CreditsLineCount(), 20);
  EXPECT_FLOAT_EQ(CreditsSpeed(), 48.0f);
  FakeTicks() += 8000;  // 384 pixels up: the first lines in the screen's upper half
  DrawCreditsScreen();
  Shown("credits_mid_scroll");
  EXPECT_GT(WhiteIn(150, 300), 50);
  EXPECT_FALSE(CreditsFinished());
  EXPECT_EQ(theGameState, GS_Credits);
  // Entering again scrolls the text from the bottom edge again.
  StartCredits();
  DrawCreditsScreen();
  Shown("credits_restart");
  EXPECT_EQ(WhiteIn(0, kH), 0);
  FakeTicks() += 2000;
  DrawCreditsScreen();
  px = testsupport::ReadBackBuffer(kW, kH);
  EXPECT_GT(WhiteIn(kH - 96, kH), 20);
  EXPECT_EQ(WhiteIn(0, kH - 96 - 6), 0);
}

// A missing credits file, or one over 1 MiB, sends Escape down and up: the credits end at once.
TEST_F(StartupScreens, MissingOrOversizedCreditsEndAtOnce) {
  for (const char* what : {"missing", "oversized"}) {
    SCOPED_TRACE(what);
    if (std::string(what) == "oversized") dir.WriteFile("data/texts/credits.sp", std::string(kCreditsMaxBytes + 1, 'x'));
    SetLanguageIndex(5);
    theCreditsReturnState = GS_MainMenu;
    theGameState = GS_Credits;
    StartCredits();
    DrawCreditsScreen();
    EXPECT_EQ(theGameState, GS_MainMenu);
  }
}

}  // namespace
