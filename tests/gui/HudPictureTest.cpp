// A command-bar strip drawn for a person to look at: the turn timer, icon buttons in each state
// with their bars and marks, and the six resource counters.
#include <gtest/gtest.h>

#include "GuiPictureFixture.h"
#include "gui/GuiHudButton.h"
#include "gui/GuiResourceCounter.h"
#include "gui/GuiTurnTimer.h"
#include "gui/SpriteLayout.h"
#include "platform/app/App.h"

namespace {

uint32_t pictureNow = 0;
uint64_t PictureTicks() { return pictureNow; }

struct HudPicture : guitest::GuiPicture {
  HudPicture() : GuiPicture("hud") {}
  void SetUp() override {
    GuiPicture::SetUp();
    papp::SetTickSource(PictureTicks);
    oldSkin = theGuiManager().GetSkinDir();
    theGuiManager().SetSkinDir("data\\layout\\skins\\keswin");
    LoadSkinColors();  // the timer's colours, whatever an earlier test left
  }
  void TearDown() override {
    papp::SetTickSource(nullptr);
    theGuiManager().SetSkinDir(oldSkin.c_str());
    GuiPicture::TearDown();
  }
  std::string oldSkin;
};

TEST_F(HudPicture, TimerButtonsAndCounters) {
  auto* bar = new GuiWidget(GuiRect{0, kH - 40, kW, kH});
  bar->SetStyle(3);
  theGuiManager().AddWindow(bar);
  auto* timer = new GuiTurnTimer(GuiRect{kW / 2 + 18, 0, kW / 2 + 86, 32});
  bar->AddChild(timer);
  ASSERT_NE(timer->glyphs[0], nullptr) << "demo numbers.def missing";
  timer->SetActive(true);
  pictureNow = 5000;
  timer->Start(90);

  const TextureSlot sheet = LoadGuiTexture(theGuiManager().GetSkinDir(), "icons0", 0x80000000u);
  const int states[] = {0, 1, 2, 4, 5};
  for (int i = 0; i < 5; ++i) {
    auto* b = new GuiHudButton(GuiRect{8 + 36 * i, 4, 40 + 36 * i, 36});
    b->SetId(i);
    b->SetIconTexture(sheet);
    b->colourState = states[i];
    bar->AddChild(b);
    if (i == 1) b->progress = 1.0f;
    if (i == 2) b->bars[0] = 0.5f, b->bars[1] = 1.05f, b->bars[2] = 0.25f;
    if (i == 3) b->number = 7, b->level = 'A';
    if (i == 4) b->marked = true;
  }
  const int stocks[6] = {1200, 350, 980, 150, 3900, 120};
  for (int r = 0; r < 6; ++r) {
    auto* c = new GuiResourceCounter();
    c->rect = GuiRect{200 + 68 * (r / 2), 4 + 16 * (r % 2), 264 + 68 * (r / 2), 16 + 16 * (r % 2)};
    c->SetId(0x1000000 + r);
    c->SetIconTexture(sheet);
    c->SetValue(stocks[r] + 100, false);
    c->SetValue(stocks[r], stocks[r] < kResourceWarningLevels[r].low);
    bar->AddChild(c);
  }

  // The separator sits after two digit glyphs: 3 + inset + 16 pixels into the timer, in the gap
  // before the third digit.
  int bx = 0, by = 0;
  bar->GetBorder(&bx, &by);
  const int gx = bx + kW / 2 + 18 + 3 + timer->Metric(0) + 16, gy = kH - 40 + by;
  const GuiRect separator{gx, gy + 2, gx + 6, gy + 12};  // below the frame's top line
  const uint32_t timerRgb = theHudColors()[kTimerColorActive] & 0xFFFFFFu;
  Snapshot("bar_0130");
  const int digitsAt90 = CountNear(GuiRect{gx - 16, gy, gx + 24, gy + 12}, 0, timerRgb, 24);
  EXPECT_GT(digitsAt90, 10);
  EXPECT_EQ(CountNear(separator, 0, timerRgb, 24), 0);  // 30 s: even, hidden
  pictureNow += 2500;
  Snapshot("bar_0127");
  EXPECT_GT(CountNear(separator, 0, timerRgb, 24), 3);  // 27 s: odd, shown
  EXPECT_EQ(timer->GetRemainingSeconds(), 87);
}

}  // namespace
