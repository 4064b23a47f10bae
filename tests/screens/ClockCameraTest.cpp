// The game clocks over the platform tick, the camera limits and the camera recording.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>

#include "core/RunFrame.h"
#include "editor/MapEditor.h"
#include "platform/app/App.h"
#include "screens/GameView.h"
#include "screens/ScreenServices.h"
#include "support/TestSupport.h"
#include "terrain/Grid.h"

namespace {

uint64_t theNow = 0;
uint64_t Now() { return theNow; }

struct ClockCamera : ::testing::Test {
  void SetUp() override {
    papp::SetTickSource(Now);
    SetClockOverride(-1.0f, -1.0f);
    theNow = 1000;
    ResetRealClock(0.0f);
    ResetGameClock(1.0f);
    saved = theGameView();
  }
  void TearDown() override {
    papp::SetTickSource(nullptr);
    theGameView() = saved;
    theGrid = nullptr;
  }
  GameView saved;
};

TEST_F(ClockCamera, GameClockStopsAndResumesWithoutAJump) {
  theNow += 2000;
  EXPECT_FLOAT_EQ(GetGameClock(), 3.0f);
  SetGameClockSpeed(0.0f);
  theNow += 5000;
  EXPECT_FLOAT_EQ(GetGameClock(), 3.0f);
  SetGameClockSpeed(1.0f);
  EXPECT_FLOAT_EQ(GetGameClock(), 3.0f);
  theNow += 500;
  EXPECT_FLOAT_EQ(GetGameClock(), 3.5f);
  // Fast forward rebases too: the clock runs on from where it stands at the new speed.
  SetGameClockSpeed(10.0f);
  theNow += 100;
  EXPECT_FLOAT_EQ(GetGameClock(), 4.5f);
  EXPECT_FLOAT_EQ(GetRealClock(), 7.6f);
}

// A hold stands the game clock for its time and lets it run on from there; holds nest, and a
// speed set inside one (a pause at a turn's start) is the clock's once the last ends. A hold that is
// off changes nothing.
TEST_F(ClockCamera, AHeldGameClockRunsOnFromWhereItStoodAtTheSpeedSetMeanwhile) {
  theNow += 2000;  // 3 s
  {
    GameClockHold hold(true);
    theNow += 4000;
    EXPECT_FLOAT_EQ(GetGameClock(), 3.0f);
    {
      GameClockHold inner(true);
      theNow += 1000;
    }
    EXPECT_FLOAT_EQ(GetGameClock(), 3.0f);
  }
  theNow += 500;
  EXPECT_FLOAT_EQ(GetGameClock(), 3.5f);
  {
    GameClockHold hold(true);
    theNow += 1000;
    SetGameClockSpeed(0.0f);
  }
  theNow += 1000;
  EXPECT_FLOAT_EQ(GetGameClock(), 3.5f);
  SetGameClockSpeed(1.0f);
  {
    GameClockHold off(false);
    theNow += 1000;
  }
  EXPECT_FLOAT_EQ(GetGameClock(), 4.5f);
}

TEST_F(ClockCamera, TicksPastThirtyTwoBitsRunOn) {
  theNow = (uint64_t{1} << 32) - 1000;  // 49.7 days of uptime
  ResetRealClock(100.0f);
  ResetGameClock(50.0f);
  EXPECT_FLOAT_EQ(theFrameClock().realTime, 100.0f);
  theNow += 3000;  // across 2^32
  EXPECT_FLOAT_EQ(GetRealClock(), 103.0f);
  EXPECT_FLOAT_EQ(GetGameClock(), 53.0f);
}

TEST_F(ClockCamera, ResetGameClockOfANewMissionStartsAtZero) {
  theNow += 9000;
  ResetGameClock(-1.0f);
  EXPECT_FLOAT_EQ(GetGameClock(), 0.0f);
  EXPECT_FLOAT_EQ(theFrameClock().gameTime, 0.0f);
}

TEST(CameraTerrain, SmoothedTerrainNeverBelowTheCentre) {
  struct Row {
    float c, n, expect;
  } rows[] = {{10.0f, 16.0f, 14.0f}, {20.0f, 5.0f, 20.0f}, {40.0f, 40.0f, 40.0f}};
  for (const Row& r : rows) EXPECT_FLOAT_EQ(SmoothTerrain(r.c, r.n, r.n, r.n, r.n), r.expect) << r.c;
}

TEST_F(ClockCamera, CameraLimitsOverTheSea) {
  testsupport::TempProgramDir dir;
  auto grid = std::make_unique<Grid>("data\\maps\\m", "data\\maps\\m", "default");
  theGrid = grid.get();
  GameView& view = theGameView();
  const float sea = grid->height_at(0.0f, 0.0f);
  // The water surface the editor's cursor stands on is the camera's floor.
  const float floor = grid->cursor_height_at(10.0f, 20.0f) - sea;
  struct Row {
    float asked, stored;
  } rows[] = {{1000.0f, 444.0f}, {1.0f, std::max(1.44f, floor)}, {200.0f, 200.0f}, {-1.0f, 200.0f}, {0.0f, 200.0f}};
  for (const Row& r : rows) {
    view.SetCameraPosition(10.0f, 20.0f, r.asked);
    EXPECT_FLOAT_EQ(view.GetCameraHeight(), r.stored) << r.asked;
    EXPECT_FLOAT_EQ(view.cameraAbsHeight, sea + r.stored) << r.asked;
  }
  // Without that floor the lower limit holds: the stored height is never below 1.44.
  EXPECT_GE(view.GetCameraHeight(), 1.44f);
  float x, z, h;
  view.GetCameraPosition(&x, &z, &h);
  EXPECT_EQ(x, 10.0f);
  EXPECT_EQ(z, 20.0f);
  EXPECT_EQ(h, 200.0f);
  // The map editor takes the height as given.
  theMapEditorActive = 1;
  view.SetCameraPosition(10.0f, 20.0f, 1000.0f);
  theMapEditorActive = 0;
  EXPECT_FLOAT_EQ(view.GetCameraHeight(), 1000.0f);
  // SetCameraHeight keeps the point.
  view.SetCameraHeight(50.0f);
  EXPECT_EQ(view.cameraX, 10.0f);
  EXPECT_FLOAT_EQ(view.GetCameraHeight(), 50.0f);
  // The point stays in the world's rectangle.
  float minX, maxX, minZ, maxZ;
  grid->get_world_bounds(&minX, &maxX, &minZ, &maxZ);
  view.SetCameraPosition(1e7f, -1e7f, -1.0f);
  if (minX <= maxX) {
    EXPECT_EQ(view.cameraX, maxX);
  }
  if (minZ <= maxZ) {
    EXPECT_EQ(view.cameraZ, minZ);
  }
  // A restored view comes back as it was saved, beyond the limits.
  view.RestoreCameraState(CameraState{5.0f, sea + 2000.0f, 6.0f, 1.0f, 0.5f});
  EXPECT_FLOAT_EQ(view.GetCameraHeight(), 2000.0f);
  CameraState s;
  view.SaveCameraState(&s);
  EXPECT_EQ(s.height, sea + 2000.0f);
  EXPECT_EQ(s.yaw, 1.0f);
  EXPECT_EQ(s.pitch, 0.5f);
}

TEST_F(ClockCamera, ButtonsHeldByIndexAndTime) {
  GameView& view = theGameView();
  theFrameClock().realTime = 10.0f;
  view.buttonStates[2] = 1;
  view.buttonPressTimes[2] = 9.5f;
  EXPECT_TRUE(view.IsButtonHeld(2, 0.0f));
  EXPECT_TRUE(view.IsButtonHeld(2, 0.5f));
  EXPECT_FALSE(view.IsButtonHeld(2, 0.6f));
  EXPECT_FALSE(view.IsButtonHeld(16, 0.0f));
  EXPECT_FALSE(view.IsButtonHeld(-1, 0.0f));
  view.buttonStates[2] = 0;
  EXPECT_FALSE(view.IsButtonHeld(2, 0.0f));
}

TEST_F(ClockCamera, RecordingWritesAndReplaysWholeRecords) {
  GameView& view = theGameView();
  std::FILE* f = std::tmpfile();
  ASSERT_NE(f, nullptr);
  view.recordFile = f;
  view.recordMode = 1;
  theFrameClock().realTime = 3.0f;
  theFrameClock().gameTime = 2.0f;
  view.PlaceCamera(Vec3{1.0f, 2.0f, 3.0f});
  view.yaw = 0.25f;
  view.pitch = 0.5f;
  UpdateCameraRecording();
  view.PlaceCamera(Vec3{7.0f, 8.0f, 9.0f});
  UpdateCameraRecording();
  EXPECT_EQ(std::ftell(f), 64);
  std::fputc(0, f);  // a torn record at the end
  std::rewind(f);
  view.recordMode = 2;
  view.recordRealBase = 100.0f;
  UpdateCameraRecording();
  EXPECT_EQ(view.cameraX, 1.0f);
  EXPECT_EQ(view.yaw, 0.25f);
  EXPECT_FLOAT_EQ(theFrameClock().realTime, 103.0f);
  UpdateCameraRecording();
  EXPECT_EQ(view.cameraX, 7.0f);
  UpdateCameraRecording();  // the torn record ends the replay and is not applied
  EXPECT_EQ(view.recordMode, 0);
  EXPECT_EQ(view.cameraX, 7.0f);
  view.recordFile = nullptr;
  std::fclose(f);
}

}  // namespace
