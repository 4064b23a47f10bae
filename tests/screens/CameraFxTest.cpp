// Camera effects: the effect files' grammar, the keyframes' steps over game and real time, the
// start and stop around the camera, and the unit attack's effect.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

#include "core/RunFrame.h"
#include "gui/GuiManager.h"
#include "objects/Entity.h"
#include "scenario/GameOptions.h"
#include "scenario/UnitTemplate.h"
#include "screens/CameraFXClass.h"
#include "screens/GameView.h"
#include "support/LogCapture.h"
#include "support/TestSupport.h"
#include "terrain/Grid.h"
#include "units/UnitProjection.h"

namespace {

struct CameraFx : ::testing::Test {
  void SetUp() override {
    savedView = theGameView();
    savedOptions = theGameOptions();
    theGrid = nullptr;
    theGameOptions().camera_fx = 1;
    GameView& v = theGameView();
    v.SetCameraPosition(100.0f, 200.0f, 50.0f);
    v.yaw = 0.4f;
    v.pitch = 0.6f;
    theFrameClock().gameTime = 10.0f;
    theFrameClock().realDelta = 0.01f;
    attacker.tmpl = &tmpl;
    target.tmpl = &tmpl;
    tmpl.projection = std::make_unique<UnitProjection>();
    tmpl.projection->width = 4;
    tmpl.projection->depth = 6;
    tmpl.projection->height = 3;
    attacker.props.x = 300, attacker.props.y = 300, attacker.props.direction = 2;
    target.props.x = 400, target.props.y = 300, target.props.direction = 6;
  }
  void TearDown() override {
    theCameraFX().ClearEffects();
    theGameView() = savedView;
    theGameOptions() = savedOptions;
    theGuiManager().ShowCursor(true);
  }
  void File(const std::string& name, const std::string& text) { dir.WriteFile("data/camfx/" + name + ".cfx", text); }
  // Frames of dt real seconds that also advance the game clock by gameStep each.
  void Frames(int n, float dt = 0.01f, float gameStep = 0.01f) {
    for (int i = 0; i < n; ++i) {
      theFrameClock().realDelta = dt;
      theFrameClock().gameTime += gameStep;
      theCameraFX().Update();
    }
  }
  testsupport::TempProgramDir dir;
  GameView savedView;
  GameOptions savedOptions;
  UnitTemplate tmpl;
  Entity attacker, target;
};

TEST_F(CameraFx, TheGrammarFillsTheKeyframes) {
  File("g", R"(move { destination "Target"; speed 2; speed 3; distance 4 5; direction "rightside" 0.5;
                      yaw "bogus" 1; pitch 6 7; altitude 8 9; }
               move { direction "LEFTSIDE" 1; direction "nowhere" 2; destination "elsewhere"; }
               wait { time 2.5; })");
  CameraEffect* e = theCameraFX().PreloadEffect("g");
  ASSERT_NE(e, nullptr);
  ASSERT_EQ(e->keyframes->kind, CameraKeyframe::kMove);
  const auto* m = static_cast<CameraMoveKeyframe*>(e->keyframes);
  EXPECT_EQ(m->reference, kFxRefTarget);  // case-insensitive
  EXPECT_EQ(m->speed, 3.0f);              // the last one wins
  EXPECT_EQ(m->distanceFactor, 4.0f);
  EXPECT_EQ(m->distanceOffset, 5.0f);
  EXPECT_EQ(m->directionAnchor, kFxRightSide);
  EXPECT_EQ(m->directionAngle, 0.5f);
  EXPECT_EQ(m->yawAnchor, kFxTarget);  // an unknown word keeps the default
  EXPECT_EQ(m->yawAngle, 1.0f);
  EXPECT_EQ(m->pitchFactor, 6.0f);
  EXPECT_EQ(m->pitchOffset, 7.0f);
  EXPECT_EQ(m->altitudeFactor, 8.0f);
  EXPECT_EQ(m->altitudeOffset, 9.0f);
  const auto* m2 = static_cast<CameraMoveKeyframe*>(m->next);
  ASSERT_NE(m2, nullptr);
  EXPECT_EQ(m2->directionAnchor, kFxLeftSide);  // the earlier command's value stays
  EXPECT_EQ(m2->directionAngle, 2.0f);
  EXPECT_EQ(m2->reference, kFxRefNull);
  EXPECT_EQ(m2->speed, 1.0f);  // defaults
  EXPECT_EQ(m2->distanceFactor, 5.0f);
  EXPECT_EQ(m2->altitudeFactor, 2.0f);
  ASSERT_NE(m2->next, nullptr);
  ASSERT_EQ(m2->next->kind, CameraKeyframe::kWait);
  EXPECT_EQ(static_cast<CameraWaitKeyframe*>(m2->next)->time, 2.5f);
  EXPECT_EQ(m2->next->next, nullptr);
  // Loaded names are not loaded twice.
  EXPECT_EQ(theCameraFX().PreloadEffect("G"), nullptr);

  struct Row {
    const char* text;
  } refused[] = {{"wait { speed 2; }"}, {"move { time 1; }"}, {"move { distance 1; }"}, {"move { yaw 1 2; }"}};
  int i = 0;
  for (const Row& r : refused) {
    const std::string name = "bad" + std::to_string(i++);
    File(name, r.text);
    testsupport::LogCapture log;
    EXPECT_EQ(theCameraFX().PreloadEffect(name.c_str()), nullptr) << r.text;
    EXPECT_NE(log.text.find("CameraFXClass::PreloadEffect: error in file " + name + ": "), std::string::npos) << r.text;
  }
}

TEST_F(CameraFx, AWaitHoldsForItsGameTimeAlsoWhilePausedThenReturns) {
  File("w", "wait { time 2; }");
  GameView& v = theGameView();
  ASSERT_EQ(theCameraFX().StartEffect("w", &attacker, &target), 0);
  EXPECT_TRUE(CameraFXClass::IsActive());
  v.SetCameraPosition(150.0f, 250.0f, 80.0f);  // moved by someone during the effect
  Frames(500, 0.01f, 0.0f);                    // paused: the game clock stands
  EXPECT_TRUE(CameraFXClass::IsActive());
  Frames(199);
  EXPECT_TRUE(CameraFXClass::IsActive());
  EXPECT_EQ(v.cameraX, 150.0f);  // a wait does not move the camera
  Frames(2);
  EXPECT_FALSE(CameraFXClass::IsActive());
  EXPECT_FLOAT_EQ(v.cameraX, 100.0f);
  EXPECT_FLOAT_EQ(v.cameraZ, 200.0f);
  EXPECT_FLOAT_EQ(v.GetCameraHeight(), 50.0f);
  EXPECT_EQ(v.yaw, 0.4f);
  EXPECT_EQ(v.pitch, 0.6f);
}

TEST_F(CameraFx, MovesDefaultsOriginAndJumps) {
  GameView& v = theGameView();
  // All defaults: the reference null holds the keyframe; only the angles turn.
  File("d", "move { }");
  ASSERT_EQ(theCameraFX().StartEffect("d", &attacker, &target), 0);
  Frames(3000);
  EXPECT_TRUE(CameraFXClass::IsActive());
  EXPECT_FLOAT_EQ(v.cameraX, 100.0f);
  EXPECT_NE(v.yaw, 0.4f);
  theCameraFX().StopEffect();
  EXPECT_FALSE(CameraFXClass::IsActive());

  // Origin flies back to the start pose whatever the angles say.
  File("o", R"(move { destination "origin"; direction "backside" 2; altitude 9 9; yaw "leftside" 2; })");
  ASSERT_EQ(theCameraFX().StartEffect("o", &attacker, &target), 0);
  v.SetCameraPosition(160.0f, 260.0f, 90.0f);
  v.yaw = 2.0f;
  v.pitch = 1.0f;
  Frames(1);
  EXPECT_LT(v.cameraX, 160.0f);
  EXPECT_LT(v.yaw, 2.0f);
  Frames(3000);
  EXPECT_FALSE(CameraFXClass::IsActive());
  EXPECT_FLOAT_EQ(v.cameraX, 100.0f);

  // km and kt above 1 reach the goal in one frame: out to the target's left side.
  File("j", R"(move { destination "target"; direction "leftside" 0; distance 1 0; altitude 1 2; }
               wait { time 100; })");
  ASSERT_EQ(theCameraFX().StartEffect("j", &attacker, &target), 0);
  Frames(1, 2.0f);
  // The target faces 6 x pi/4; its left side lies at that - pi/2 = pi, the target size (6) away.
  const float a = 6.0f * 3.14159265f / 4.0f - 3.14159265f / 2.0f;
  EXPECT_NEAR(v.cameraX, 400.0f + 6.0f * std::cos(a), 1e-3f);
  EXPECT_NEAR(v.cameraZ, 300.0f + 6.0f * std::sin(a), 1e-3f);
  EXPECT_NEAR(v.GetCameraHeight(), 5.0f, 1e-3f);
  EXPECT_EQ(theCameraFX().currentKeyframe->kind, CameraKeyframe::kMove);
  Frames(1, 2.0f);  // nothing moves any more: the next keyframe
  EXPECT_EQ(theCameraFX().currentKeyframe->kind, CameraKeyframe::kWait);
}

TEST_F(CameraFx, ASecondStartRestoresTheFirstStartPoseBeforeSaving) {
  File("w", "wait { time 5; }");
  GameView& v = theGameView();
  ASSERT_EQ(theCameraFX().StartEffect("w", &attacker, &target), 0);
  v.SetCameraPosition(150.0f, 250.0f, 80.0f);
  v.yaw = 1.0f;
  ASSERT_EQ(theCameraFX().StartEffect("w", &attacker, &target), 0);
  EXPECT_FLOAT_EQ(theCameraFX().savedX, 100.0f);
  EXPECT_FLOAT_EQ(theCameraFX().savedYaw, 0.4f);
  theCameraFX().StopEffect();
  EXPECT_FLOAT_EQ(v.cameraX, 100.0f);
}

TEST_F(CameraFx, OptionOffMissingFileAndClearWhileRunning) {
  File("test", "wait { time 5; }");
  GameView& v = theGameView();
  tmpl.camera_fx.Add("test");
  PlayUnitCameraEffect(&attacker, &target);
  ASSERT_TRUE(CameraFXClass::IsActive());
  v.SetCameraPosition(150.0f, 250.0f, 80.0f);
  // Off: the attack stops the running effect and starts none.
  theGameOptions().camera_fx = 0;
  PlayUnitCameraEffect(&attacker, &target);
  EXPECT_FALSE(CameraFXClass::IsActive());
  EXPECT_FLOAT_EQ(v.cameraX, 100.0f);
  theGameOptions().camera_fx = 1;
  {
    testsupport::LogCapture log;
    EXPECT_EQ(theCameraFX().StartEffect("missing", &attacker, &target), -1);
    EXPECT_NE(log.text.find("CameraFXClass::PreloadEffect: error in file missing: "), std::string::npos);
    EXPECT_NE(log.text.find("CameraFXClass::StartEffect: failed to open camera effect: missing\n"), std::string::npos);
  }
  EXPECT_FALSE(CameraFXClass::IsActive());
  // Clearing while an effect runs stops it first; the frames after it touch nothing freed.
  ASSERT_EQ(theCameraFX().StartEffect("test", &attacker, &target), 0);
  theCameraFX().ClearEffects();
  EXPECT_FALSE(CameraFXClass::IsActive());
  EXPECT_EQ(theCameraFX().effects, nullptr);
  Frames(10);
  EXPECT_FLOAT_EQ(v.cameraX, 100.0f);
  // An effect without blocks stops at its first frame.
  File("empty", "");
  ASSERT_EQ(theCameraFX().StartEffect("empty", &attacker, &target), 0);
  Frames(1);
  EXPECT_FALSE(CameraFXClass::IsActive());
}

}  // namespace
