// m1's briefing over the running demo mission: frames of the camera flight with the text and the
// landing picture, then the fade to black. The pictures go to build/test-output/campaign.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "core/RunFrame.h"
#include "gui/GuiManager.h"
#include "objects/Entity.h"
#include "platform/d3d7/D3d7.h"
#include "render/CrFont.h"
#include "render/DrawRecords.h"
#include "render/CrTexture.h"
#include "render/CrTransform.h"
#include "render/MapEnvironment.h"
#include "render/ObjectMeshRenderer.h"
#include "render/StartupFonts.h"
#include "scenario/BriefingPlayer.h"
#include "scenario/MissionRes.h"
#include "scenario/MissionServices.h"
#include "screens/GameView.h"
#include "screens/GameFrame.h"
#include "screens/ScreenServices.h"
#include "services/TextDatabase.h"
#include "support/DemoMissionSession.h"
#include "support/GuiFrame.h"
#include "support/PngWriter.h"
#include "support/TestSupport.h"
#include "support/WorldPicture.h"

namespace {

constexpr int kW = 800, kH = 600;

struct Rgb {
  int r, g, b;
};

struct BriefingScreen {
  BriefingScreen() {
    d3d7::GlInfo info;
    if (!d3d7::QueryGlInfo(d3d7::GlMode::Headless, &info) || !testsupport::MountDemoArchive()) return;
    m1 = std::make_unique<testsupport::DemoMissionSession>(&log, kW, kH);
    ready = m1->started && testsupport::LoadHudTextsAndFonts();
  }
  ~BriefingScreen() {
    BriefingPlayer::Stop();
    FreeStartupFonts();
  }
  testsupport::TempProgramDir dir;
  std::string log;
  std::unique_ptr<testsupport::DemoMissionSession> m1;
  bool ready = false;
};

// The camera put on the glide's pose at once, so that each frame shows where the briefing sends
// it (the camera controller approaches it over frames).
void SnapGlide() {
  CameraGlide& g = theCameraGlide();
  if (!g.on) return;
  GameView& view = theGameView();
  view.cameraX = g.x;
  view.cameraZ = g.z;
  view.SetCameraHeight(g.height);
  view.yaw = g.yaw;
  view.pitch = g.pitch;
  g.on = false;
}

// One frame at game time t: the world from the view's camera, then the in-game frame's briefing
// step (the step runner, its texts and pictures) and its fade.
std::vector<uint32_t> Frame(float t) {
  SetClockOverride(t, t);
  theFrameClock().gameTime = t;
  theMapEnvironment().update_daytime(t);
  crSetClearColor(0x00000000);
  EXPECT_EQ(crBeginFrame(), 0);
  SnapGlide();
  testsupport::DrawViewWorld(kW, kH);
  DrawBriefingStep();
  DrawBriefingFade();
  EXPECT_EQ(crEndFrame(false), 0);
  return testsupport::ReadBackBuffer(kW, kH);
}

Rgb At(const std::vector<uint32_t>& px, int x, int y) {
  const uint32_t c = px[size_t(y) * kW + size_t(x)];
  return Rgb{int(c >> 16 & 0xFF), int(c >> 8 & 0xFF), int(c & 0xFF)};
}

TEST(BriefingPicture, M1OpensWithItsBriefing) {
  BriefingScreen screen;
  ASSERT_TRUE(screen.ready) << "no headless OpenGL context or no demo archive (run `make build`)";
  const std::string out = testsupport::TestOutputDir("campaign");
  LoadBriefing(theMissionLoader().missionDir.c_str());
  ASSERT_EQ(BriefingPlayer::GetStepCount(), 12);
  Vec3 first;
  float yaw = -1, pitch = -1;
  ASSERT_TRUE(BriefingPlayer::GetFirstCameraStep(&first, &yaw, &pitch));
  EXPECT_EQ(first.x, 700.0f);
  EXPECT_EQ(yaw, 0.0f);

  float t = screen.m1->time;
  BriefingPlayer::Start();
  EXPECT_TRUE(theGuiManager().suspended);
  Frame(t);  // takes the time
  // The fade in, the jump to the first camera step (found there a frame later), the text, the
  // picture, the sound and the start of the smooth flight.
  const BriefingPlayer& p = BriefingPlayer::State();
  std::vector<uint32_t> px;
  for (int i = 0; i < 3 && p.StepIndex() < 5; ++i) px = Frame(t += 0.05f);
  EXPECT_NEAR(theGameView().GetCameraHeight(), 300.0f, 1e-2f);
  EXPECT_EQ(theGameView().pitch, 0.6f);
  const float flightStart = t;
  // The picture (128 x 96) 20 pixels from the top right.
  ASSERT_TRUE(p.Text(0).visible);
  ASSERT_TRUE(p.Picture(0).visible);
  EXPECT_EQ(p.Picture(0).x, kW - 20 - 128);
  EXPECT_EQ(p.Picture(0).y, 20);
  EXPECT_STREQ(p.Text(0).text.c_str(), theTextDatabase().GetText("m1_brief"));
  EXPECT_EQ(BriefingPlayer::State().StepIndex(), 5);  // the smooth flight

  // Two seconds into the 4-second flight: 87.5 % of the way from the first camera step.
  for (int i = 0; i < 40; ++i) px = Frame(t += 0.05f);
  EXPECT_NEAR(theGameView().cameraX, 700.0f + 200.0f * (1.0f - std::pow(1.0f - (t - flightStart) / 4, 3.0f)),
              0.5f);
  testsupport::WritePng(out + "/briefing_flight.png", kW, kH, px.data());
  // The landing picture in the top right: sea blue around the isle, the red mark.
  const int left = p.Picture(0).x, top = p.Picture(0).y;
  const Rgb sea = At(px, left + 8, top + 8), mark = At(px, left + 52, top + 44);
  EXPECT_GT(sea.b, 100);
  EXPECT_LT(sea.r, 60);
  EXPECT_GT(mark.r, 180);
  EXPECT_LT(mark.g, 60);
  // The text box in its colour at the bottom left, the text in white on it.
  const BriefingPlayer::TextSlot& text = p.Text(0);
  EXPECT_EQ(text.x, 40);
  crFontSelect(3);
  const int th = static_cast<int>(crFontTextHeight(text.text.c_str()));
  EXPECT_EQ(text.y, kH - 60 - th);
  int white = 0;
  for (int y = text.y; y < text.y + th; ++y)
    for (int x = text.x; x < text.x + 200; ++x) {
      const Rgb c = At(px, x, y);
      white += c.r > 200 && c.g > 200 && c.b > 200 ? 1 : 0;
    }
  EXPECT_GT(white, 30);

  // The end of the flight, the second text at the bottom right, then the fades.
  for (int i = 0; i < 200 && p.StepIndex() < 10; ++i) px = Frame(t += 0.05f);
  ASSERT_EQ(p.StepIndex(), 11);  // fading out, waiting
  EXPECT_TRUE(BriefingPlayer::IsFading());
  testsupport::WritePng(out + "/briefing_text.png", kW, kH, px.data());
  // The second text, in font 0, anchored 10 pixels from the bottom-right corner.
  const BriefingPlayer::TextSlot& corner = p.Text(1);
  ASSERT_TRUE(corner.visible);
  crFontSelect(0);
  crFontSetScale(1, 1, 0);
  EXPECT_NEAR(float(corner.x) + crFontTextWidth(corner.text.c_str()), kW - 10, 1.0f);
  EXPECT_NEAR(float(corner.y) + crFontTextHeight(corner.text.c_str()), kH - 10, 1.0f);
  for (int i = 0; i < 10; ++i) px = Frame(t += 0.05f);
  testsupport::WritePng(out + "/briefing_fade.png", kW, kH, px.data());
  EXPECT_EQ(BriefingPlayer::GetFadeColour(), 0xFF7F7F7Fu);
  for (int i = 0; i < 12; ++i) px = Frame(t += 0.05f);
  // Black once the fade out is over, while the briefing still waits.
  ASSERT_TRUE(BriefingPlayer::IsActive());
  for (int y = 0; y < kH; y += 37)
    for (int x = 0; x < kW; x += 41) {
      const Rgb c = At(px, x, y);
      ASSERT_EQ(c.r + c.g + c.b, 0) << x << "," << y;
    }
  testsupport::WritePng(out + "/briefing_black.png", kW, kH, px.data());
  // The end: the camera on the last camera step, the interface back.
  for (int i = 0; i < 40 && BriefingPlayer::IsActive(); ++i) px = Frame(t += 0.05f);
  EXPECT_FALSE(BriefingPlayer::IsActive());
  EXPECT_FALSE(theGuiManager().suspended);
  EXPECT_NEAR(theGameView().cameraX, 900.0f, 1e-3f);
  EXPECT_NEAR(theGameView().cameraZ, 250.0f, 1e-3f);
  EXPECT_NEAR(theGameView().yaw, 6.2831855f - 0.6f, 1e-5f);  // stored in 0 to 2 pi
}

// Two slots showing the same picture share the cached texture: hiding one keeps it for the other.
TEST(BriefingPicture, SlotsSharingAPictureKeepItUntilTheLastLetsGo) {
  BriefingScreen screen;
  ASSERT_TRUE(screen.ready) << "no headless OpenGL context or no demo archive (run `make build`)";
  BriefingPlayer::ClearSteps();
  const Vec3 o{0, 0, 0};
  BriefingPlayer::AddStep(BriefingPlayer::kPicture, o, 1, 0, 0, 0, 0, "m1_landing");
  BriefingPlayer::AddStep(BriefingPlayer::kPicture, Vec3{200, 0, 0}, 2, 0, 0, 0, 0, "m1_landing");
  BriefingPlayer::AddStep(BriefingPlayer::kPictureFade, o, 1, 0, 0, 0, 0, nullptr);     // at once
  BriefingPlayer::AddStep(BriefingPlayer::kWait, o, 0.2f, 0, 0, 0, 0, nullptr);
  BriefingPlayer::AddStep(BriefingPlayer::kPictureFade, o, 2, 0.1f, 0, 0, 0, nullptr);  // over 0.1 s
  BriefingPlayer::AddStep(BriefingPlayer::kWait, o, 100, 0, 0, 0, 0, nullptr);
  float t = screen.m1->time;
  BriefingPlayer::Start();
  Frame(t);
  std::vector<uint32_t> px = Frame(t += 0.05f);
  const BriefingPlayer& p = BriefingPlayer::State();
  const int texture = p.Picture(2).texture;
  ASSERT_GE(texture, 0);
  EXPECT_FALSE(p.Picture(1).visible);
  ASSERT_TRUE(p.Picture(2).visible);
  ASSERT_NE(crTGetEntry(texture), nullptr);
  EXPECT_NE(crTGetEntry(texture)->surface, nullptr);
  EXPECT_GT(At(px, 200 + 52, 44).r, 180);  // still drawn from the shared texture
  for (int i = 0; i < 10; ++i) Frame(t += 0.05f);
  EXPECT_FALSE(p.Picture(2).visible);
  const TextureEntry* e = crTGetEntry(texture);
  EXPECT_TRUE(!e || !e->surface);  // the last slot freed it
}

}  // namespace
