// The briefing player driven by hand with its game time: step order and blocking, the camera
// flights and the orbit, text placement, fades, Stop and the step editing.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "core/CallTrace.h"
#include "gui/GuiManager.h"
#include "render/CrFont.h"
#include "render/CrFrame.h"
#include "scenario/BriefingPlayer.h"
#include "screens/GameInput.h"
#include "screens/GameView.h"
#include "core/GameState.h"
#include "terrain/Grid.h"

namespace {

constexpr float kPi = 3.14159265358979f;
using BP = BriefingPlayer;

class Briefing : public ::testing::Test {
 protected:
  void SetUp() override {
    BP::Stop();
    BP::ClearSteps();
    saved_ = theGrid;
    theGrid = nullptr;  // flat ground at 0: the camera's height is its y
    GameView& v = theGameView();
    savedView_ = CameraState{v.cameraX, v.cameraAbsHeight, v.cameraZ, v.yaw, v.pitch};
    PlaceCamera(0, 100, 0, 0.0f, 0.5f);
    crSetViewport(0, 0, 640, 480);
    CallTraceEnable(true);
    CallTraceClear();
  }
  void TearDown() override {
    BP::Stop();
    BP::ClearSteps();
    CallTraceEnable(false);
    theGrid = saved_;
    theGameView().RestoreCameraState(savedView_);
    theCameraGlide() = CameraGlide();
  }
  static void PlaceCamera(float x, float h, float z, float yaw, float pitch) {
    GameView& v = theGameView();
    v.PlaceCamera(Vec3{x, h, z});
    v.yaw = yaw;
    v.pitch = pitch;
  }
  static void Step(int kind, Vec3 pos = {0, 0, 0}, float a = 0, float b = 0, uint32_t c = 0, int e = 0,
                   const char* text = nullptr) {
    BP::AddStep(kind, pos, a, b, c, 0, e, text);
  }
  // A step of no known kind: the briefing stays there until stopped.
  static void Hold() { Step(99); }
  static int Traced(const std::string& line) {
    const auto& log = CallTraceLog();
    return static_cast<int>(std::count(log.begin(), log.end(), line));
  }
  Grid* saved_ = nullptr;
  CameraState savedView_;
};

TEST_F(Briefing, SoundOnlyPlaysInTheFrameAfterTheStartAndStopsThere) {
  Step(BP::kSound, {0, 0, 0}, 0, 0, 0, 0, "hello.wav");
  BP::Start();
  EXPECT_TRUE(BP::IsActive());
  EXPECT_TRUE(theGuiManager().suspended);
  EXPECT_EQ(Traced("SoundManager::DuckMusic 1"), 1);
  BP::Update(10.0f);  // the start frame only takes the time
  EXPECT_EQ(Traced("SoundManager::PlayFile data\\briefings\\sounds\\hello.wav"), 0);
  BP::Update(10.05f);
  EXPECT_EQ(Traced("SoundManager::PlayFile data\\briefings\\sounds\\hello.wav"), 1);
  EXPECT_FALSE(BP::IsActive());
  EXPECT_FALSE(theGuiManager().suspended);
  EXPECT_EQ(Traced("SoundManager::StopFileSounds"), 1);
  EXPECT_EQ(Traced("SoundManager::DuckMusic 0"), 1);
  // No camera step: the camera stays.
  EXPECT_EQ(theGameView().cameraX, 0.0f);
  EXPECT_EQ(theGameView().cameraAbsHeight, 100.0f);
  EXPECT_EQ(theGameView().yaw, 0.0f);

  // Sounds are plain names below the briefing sounds.
  BP::ClearSteps();
  Step(BP::kSound, {0, 0, 0}, 0, 0, 0, 0, "..\\..\\x.wav");
  BP::Start();
  BP::Update(0.0f);
  BP::Update(0.1f);
  EXPECT_EQ(Traced("SoundManager::PlayFile data\\briefings\\sounds\\..\\..\\x.wav"), 0);
}

TEST_F(Briefing, SmoothFlightEasesOutAndEndsPastItsDuration) {
  // From (0, 100, 0) to (400, 300, 800) in 4 seconds.
  Step(BP::kCameraFlight, {400, 300, 800}, 0.8f, 1.0f, 4, 1);
  BP::Start();
  BP::Update(0.0f);
  BP::Update(0.0f);  // the flight starts at game time 0
  BP::Update(2.0f);  // s = 0.5: 1 - 0.5^3 = 87.5 % of the way
  const GameView& v = theGameView();
  EXPECT_NEAR(v.cameraX, 350.0f, 1e-3f);
  EXPECT_NEAR(v.cameraZ, 700.0f, 1e-3f);
  EXPECT_NEAR(v.GetCameraHeight(), 275.0f, 1e-3f);
  EXPECT_TRUE(theCameraGlide().on);
  EXPECT_NEAR(theCameraGlide().x, 350.0f, 1e-3f);
  EXPECT_EQ(theCameraGlide().yaw, 1.0f);
  EXPECT_TRUE(BP::IsActive());
  BP::Update(3.0f);
  EXPECT_NEAR(v.cameraX, 400.0f - 400.0f / 64.0f, 1e-3f);
  EXPECT_TRUE(BP::IsActive());
  // Past s = 1 the flight ends in that frame; the briefing's end puts the camera on the step.
  BP::Update(4.1f);
  EXPECT_FALSE(BP::IsActive());
  EXPECT_NEAR(v.cameraX, 400.0f, 1e-3f);
  EXPECT_NEAR(v.cameraZ, 800.0f, 1e-3f);
  EXPECT_EQ(v.yaw, 1.0f);
  EXPECT_EQ(v.pitch, 0.8f);
  EXPECT_FALSE(theCameraGlide().on);
}

TEST_F(Briefing, NegativeYawIsStoredInZeroToTwoPi) {
  Step(BP::kCameraFlight, {10, 50, 20}, 0.3f, -kPi / 2, 0, 0);
  Hold();
  BP::Start();
  BP::Update(0.0f);
  BP::Update(0.1f);  // the jump: the step holds for this frame
  EXPECT_NEAR(BP::GetStep(0)->B, 3 * kPi / 2, 1e-5f);
  EXPECT_NEAR(theGameView().yaw, 3 * kPi / 2, 1e-5f);
  EXPECT_EQ(theGameView().cameraX, 10.0f);
  EXPECT_EQ(theGameView().GetCameraHeight(), 50.0f);
  EXPECT_EQ(BP::State().StepIndex(), 0);
  BP::Update(0.2f);  // found there, compared with the yaw in 0 to 2 pi
  EXPECT_EQ(BP::State().StepIndex(), 1);
}

TEST_F(Briefing, TextAfterAWaitShowsInTheFirstFramePastTheWait) {
  Step(BP::kWait, {0, 0, 0}, 2.0f);
  Step(BP::kText, {30, 0, 40}, 0, 0, 0x102030, 0, "plain words");
  Hold();
  BP::Start();
  BP::Update(0.0f);
  float shown = -1.0f;
  for (float t = 0.5f; t < 4.0f && shown < 0.0f; t += 0.5f) {
    BP::Update(t);
    if (BP::State().Text(0).visible) shown = t;
  }
  EXPECT_EQ(shown, 2.5f);
  const BP::TextSlot& slot = BP::State().Text(0);
  EXPECT_EQ(slot.text, "plain words");  // not a text key: shown as written
  EXPECT_EQ(slot.colour, 0x102030u);
  EXPECT_EQ(slot.x, 30);
  EXPECT_EQ(slot.y, 40);
  EXPECT_FALSE(slot.font0);
}

TEST_F(Briefing, AnchorsPlaceItemsFromTheScreenEdges) {
  // A 100 x 20 item at (10, 10) on 640 x 480.
  struct {
    int type;
    float px, py;
  } rows[] = {{0, 10, 10},    {1, 630, 10},  {2, 530, 10}, {3, 630, 470},
              {4, 530, 450},  {5, 10, 470},  {6, 10, 450}, {7, 10, 10}};
  for (const auto& r : rows) {
    float px = -1, py = -1;
    BP::AnchorPosition(10, 10, r.type, 100, 20, &px, &py);
    EXPECT_EQ(px, r.px) << r.type;
    EXPECT_EQ(py, r.py) << r.type;
  }
  // Anchor 4: the text's bottom-right corner 10 pixels from the screen's.
  Step(BP::kTextFont0, {10, 0, 10}, 3, 0, 0, 4, "corner");
  Hold();
  BP::Start();
  BP::Update(0.0f);
  BP::Update(0.1f);
  crFontSelect(0);  // the font the text is drawn in
  crFontSetScale(1, 1, 0);
  const int w = static_cast<int>(crFontTextWidth("corner")), h = static_cast<int>(crFontTextHeight("corner"));
  const BP::TextSlot& slot = BP::State().Text(3);
  ASSERT_TRUE(slot.visible);
  EXPECT_EQ(slot.x + w, 630);
  EXPECT_EQ(slot.y + h, 470);
  EXPECT_TRUE(slot.font0);
}

TEST_F(Briefing, SlotNumbersOutsideTheTenAreIgnored) {
  for (float a : {-1.0f, 10.0f, 1e30f, NAN}) {
    Step(BP::kText, {0, 0, 0}, a, 0, 0, 0, "x");
    Step(BP::kTextFade, {0, 0, 0}, a, 0);
    Step(BP::kPicture, {0, 0, 0}, a, 0, 0, 0, "none");
    Step(BP::kPictureFade, {0, 0, 0}, a, 0);
  }
  Hold();
  BP::Start();
  BP::Update(0.0f);
  BP::Update(0.1f);
  EXPECT_EQ(BP::State().StepIndex(), BP::GetStepCount() - 1);
  for (int n = 0; n < BP::kSlots; ++n) EXPECT_FALSE(BP::State().Text(n).visible) << n;
}

TEST_F(Briefing, TextFadeHidesTheSlotWhenItsTimeIsUp) {
  Step(BP::kText, {0, 0, 0}, 1, 0, 0, 0, "a");
  Step(BP::kTextFade, {0, 0, 0}, 1, 1.0f);
  Hold();
  BP::Start();
  BP::Update(0.0f);
  BP::Update(0.1f);
  EXPECT_TRUE(BP::State().Text(1).visible);
  BP::Update(0.6f);
  EXPECT_TRUE(BP::State().Text(1).visible);
  BP::Update(1.2f);
  EXPECT_FALSE(BP::State().Text(1).visible);
}

TEST_F(Briefing, FadeOutStaysBlackUntilAFadeInOrStop) {
  Step(BP::kFadeOut, {0, 0, 0}, 1.0f);
  Step(BP::kWait, {0, 0, 0}, 3.0f);
  Step(BP::kFadeIn, {0, 0, 0}, 2.0f);
  Hold();
  BP::Start();
  EXPECT_FALSE(BP::IsFading());
  BP::Update(0.0f);
  BP::Update(0.0f);  // the fade out starts at 0
  EXPECT_TRUE(BP::IsFading());
  EXPECT_EQ(BP::GetFadeColour(), 0xFFFFFFFFu);
  BP::Update(0.5f);
  EXPECT_EQ(BP::GetFadeColour(), 0xFF7F7F7Fu);
  BP::Update(1.0f);
  EXPECT_EQ(BP::GetFadeColour(), 0xFF000000u);
  BP::Update(2.5f);
  EXPECT_TRUE(BP::IsFading());
  EXPECT_EQ(BP::GetFadeColour(), 0xFF000000u);
  BP::Update(3.5f);  // the wait is over: the fade in starts at 3.5
  BP::Update(4.5f);
  EXPECT_EQ(BP::GetFadeColour(), 0xFF7F7F7Fu);
  BP::Update(6.0f);
  EXPECT_EQ(BP::GetFadeColour(), 0xFFFFFFFFu);

  // A fade out and Stop: the frame is no longer darkened.
  BP::ClearSteps();
  Step(BP::kFadeOut, {0, 0, 0}, 0.0f);
  Hold();
  BP::Start();
  BP::Update(0.0f);
  BP::Update(0.1f);
  EXPECT_TRUE(BP::IsFading());
  EXPECT_EQ(BP::GetFadeColour(), 0xFF000000u);
  BP::Stop();
  EXPECT_FALSE(BP::IsFading());
  // Started again, the screen is normal until a fade step.
  BP::Start();
  EXPECT_FALSE(BP::IsFading());
  EXPECT_EQ(BP::GetFadeColour(), 0xFFFFFFFFu);
}

TEST_F(Briefing, StopPutsTheCameraAtTheLastCameraStep) {
  Step(BP::kCameraFlight, {5, 60, 7}, 0.2f, 0.4f, 0, 0);
  Step(BP::kWait, {0, 0, 0}, 100.0f);
  Step(BP::kCameraFlight, {50, 200, 60}, 0.5f, 1.0f, 3, 1);
  BP::Start();
  BP::Update(0.0f);
  BP::Update(0.1f);
  BP::Update(0.2f);
  EXPECT_EQ(BP::State().StepIndex(), 1);  // the flight to the last step has not started
  BP::Stop();
  const GameView& v = theGameView();
  EXPECT_EQ(v.cameraX, 50.0f);
  EXPECT_EQ(v.cameraZ, 60.0f);
  EXPECT_EQ(v.GetCameraHeight(), 200.0f);
  EXPECT_EQ(v.yaw, 1.0f);
  EXPECT_EQ(v.pitch, 0.5f);
  Vec3 first;
  float yaw, pitch;
  ASSERT_TRUE(BP::GetFirstCameraStep(&first, &yaw, &pitch));
  EXPECT_EQ(first.x, 5.0f);
  EXPECT_EQ(yaw, 0.4f);
  EXPECT_EQ(pitch, 0.2f);

  // A Stop of a briefing that is not running leaves the camera alone.
  PlaceCamera(1, 2, 3, 0, 0);
  BP::Stop();
  EXPECT_EQ(v.cameraX, 1.0f);
  // Without steps Start only gives the cursor and the interface back.
  BP::ClearSteps();
  theGuiManager().suspended = true;
  BP::Start();
  EXPECT_FALSE(BP::IsActive());
  EXPECT_FALSE(theGuiManager().suspended);
  EXPECT_FALSE(BP::GetLastCameraStep(nullptr, nullptr, nullptr));
}

TEST_F(Briefing, OrbitCirclesTheCentreAndStaysPutOnIt) {
  // Ground speed 10 at distance 100: k = 0.1.
  PlaceCamera(200, 150, 300, 0, 0.5f);
  Step(BP::kOrbit, {100, 0, 300}, 10.0f);
  Hold();
  BP::Start();
  BP::Update(0.0f);
  BP::Update(0.1f);
  const GameView& v = theGameView();
  EXPECT_TRUE(BP::State().Orbiting());
  EXPECT_NEAR(v.cameraX, 200.0f, 1e-3f);
  EXPECT_NEAR(v.cameraZ, 299.0f, 1e-3f);
  EXPECT_NEAR(v.yaw, std::atan2(1.0f, 100.0f) - kPi / 2 + 2 * kPi, 1e-4f);
  EXPECT_EQ(v.GetCameraHeight(), 150.0f);
  EXPECT_EQ(v.pitch, 0.5f);

  // With the camera on the centre there is no circle: nothing moves and nothing turns NaN.
  BP::Stop();
  BP::ClearSteps();
  PlaceCamera(100, 150, 300, 0, 0.5f);
  Step(BP::kOrbit, {100, 0, 300}, 10.0f);
  Hold();
  BP::Start();
  BP::Update(0.0f);
  for (float t = 0.1f; t < 1.0f; t += 0.1f) BP::Update(t);
  EXPECT_EQ(v.cameraX, 100.0f);
  EXPECT_EQ(v.cameraZ, 300.0f);
  EXPECT_EQ(v.yaw, 0.0f);
  EXPECT_EQ(v.GetCameraHeight(), 150.0f);
}

TEST_F(Briefing, StepEditing) {
  Step(BP::kWait, {0, 0, 0}, 1.0f);
  Step(BP::kText, {1, 2, 3}, 0, 0, 0, 0, "two");
  Step(BP::kSound, {0, 0, 0}, 0, 0, 0, 0, "three");
  EXPECT_EQ(BP::GetStep(-1), nullptr);
  EXPECT_EQ(BP::GetStep(3), nullptr);
  BriefingStep from;
  from.kind = BP::kPicture;
  from.x = 9;
  from.C = 7;
  from.text = "pic";
  BP::SetStepField(0, 0, from);
  BP::SetStepField(0, 1, from);
  BP::SetStepField(0, 4, from);
  BP::SetStepField(0, 7, from);
  BP::SetStepField(5, 7, from);  // outside the list: nothing
  EXPECT_EQ(BP::GetStep(0)->kind, BP::kPicture);
  EXPECT_EQ(BP::GetStep(0)->x, 9.0f);
  EXPECT_EQ(BP::GetStep(0)->C, 7u);
  EXPECT_EQ(BP::GetStep(0)->A, 1.0f);  // untouched
  EXPECT_EQ(BP::GetStep(0)->text, "pic");
  BP::SwapSteps(0, 2);
  EXPECT_EQ(BP::GetStep(0)->text, "three");
  EXPECT_EQ(BP::GetStep(2)->text, "pic");
  BP::SwapSteps(0, 3);
  BP::RemoveStep(1);
  BP::RemoveStep(7);
  ASSERT_EQ(BP::GetStepCount(), 2);
  EXPECT_EQ(BP::GetStep(1)->text, "pic");
}

TEST_F(Briefing, AltBStopsARunningBriefingAndStartsItAgain) {
  const int savedState = theGameState;
  theGameState = GS_InGame;
  Hold();
  HandleGameKey(48, 1);  // B alone does nothing
  EXPECT_FALSE(BP::IsActive());
  HandleGameKey(56, 1);
  HandleGameKey(48, 1);
  EXPECT_TRUE(BP::IsActive());
  HandleGameKey(48, 0);
  HandleGameKey(48, 1);
  EXPECT_FALSE(BP::IsActive());
  HandleGameKey(56, 0);
  theGameState = savedState;
}

}  // namespace
