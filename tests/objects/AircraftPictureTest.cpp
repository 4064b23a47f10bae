// A demo Genom on the demo isle takes off, flies a planned path, lands where FindLandingPlace finds
// room beside a tank standing at the end of its flight, and takes off again. Pictures of each stage
// go to build/test-output/units/air_*.png.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "IsleScene.h"
#include "core/ObjectFactory.h"
#include "core/RunFrame.h"
#include "objects/ObjectClasses.h"
#include "scenario/UnitCreation.h"
#include "support/DemoDevice.h"
#include "support/PngWriter.h"
#include "support/TestSupport.h"
#include "terrain/Grid.h"
#include "units/AircraftTypes.h"
#include "units/UnitClasses.h"
#include "units/UnitPath.h"

namespace {

using objecttest::kSceneH;
using objecttest::kSceneW;

constexpr float kStep = 0.05f;

class AircraftOnIsle : public objecttest::IsleScene {
 protected:
  void SetUp() override {
    if (!SetUpWithDemoClasses(RegisterUnitClasses)) return;
  }
  void Write(const char* name, const std::vector<uint32_t>& pic) {
    ASSERT_TRUE(testsupport::WritePng(testsupport::TestOutputDir("units") + "/air_" + name + ".png", kSceneW,
                                      kSceneH, pic.data()));
  }
  // Frames of the aircraft until done says so; false when the time runs out.
  template <typename Done>
  bool RunUntil(AircraftUnit* a, float limit, Done done) {
    for (const float end = now + limit; now < end;) {
      now += kStep;
      theFrameClock().gameTime = now;
      a->Update(now);
      if (done()) return true;
    }
    return false;
  }
  // Whether the picture differs from the bare isle at the world point.
  bool Shows(const std::vector<uint32_t>& pic, const std::vector<uint32_t>& bare, const Vec3& p) {
    int sx = 0, sy = 0;
    if (!testsupport::ScreenPoint(p, kSceneW, kSceneH, &sx, &sy)) return false;
    const size_t i = size_t(sy) * kSceneW + size_t(sx);
    return (pic[i] & 0xFFFFFFu) != (bare[i] & 0xFFFFFFu);
  }
  // Plans and flies a path to (x, y) arriving facing dir.
  void FlyTo(AircraftUnit* a, int x, int y, int dir) {
    a->BindSharedWorkBuffers();
    a->ComputeMoveRange();
    UnitPath* path = a->MakePath(x, y, dir);
    ASSERT_NE(path, nullptr) << x << " " << y;
    ASSERT_EQ(a->StartPathMove(now, path, -1), 0);
    delete path;
  }
  float now = 3000.0f;
};

TEST_F(AircraftOnIsle, AGenomTakesOffFliesLandsBesideATankAndTakesOffAgain) {
  const int x0 = IsleX(70), y0 = IsleY(56);
  auto* genom = dynamic_cast<UnitGenom*>(PlaceOnIsle("genom", 0, x0, y0, 0));
  ASSERT_NE(genom, nullptr);
  genom->props.ap = genom->props.energy = 2000;
  // Standing on the ground, as a landed aircraft is loaded.
  const float ground0 = grid->ground_height_at(float(genom->props.x), float(genom->props.y));
  genom->air_status = AircraftUnit::kLanded;
  genom->props.height = int(ground0 + AircraftUnit::kLandedHeight);
  genom->props.anim_position.y = float(genom->props.height);
  const Vec3 start = genom->props.anim_position;

  // A tank where the flight ends: the aircraft must land beside it.
  const int x1 = x0 + 150, y1 = y0 + 60;
  Entity* tank = PlaceOnIsle("demo_tank", 0, x1, y1, 0);
  ASSERT_NE(tank, nullptr);

  const float gy = grid->height_at(float(x0 + 75), float(y0 + 30));
  const Vec3 eye = {float(x0 + 75), gy + 230.0f, float(y0) - 230.0f};
  const Vec3 target = {float(x0 + 75), gy + 20.0f, float(y0 + 30)};
  const std::vector<uint32_t> bare = Draw(eye, target, false, now);

  const std::vector<uint32_t> landed = Draw(eye, target, true, now);
  Write("00_landed", landed);
  EXPECT_TRUE(Shows(landed, bare, start));

  ASSERT_TRUE(genom->CanTakeOff());
  genom->TakeOff();
  ASSERT_TRUE(RunUntil(genom, 3.0f, [&] { return genom->props.anim_position.y > start.y + 15.0f; }));
  Write("01_takeoff", Draw(eye, target, true, now));
  ASSERT_TRUE(RunUntil(genom, 10.0f, [&] { return genom->flight_state == AircraftUnit::kNoManoeuvre; }));
  EXPECT_EQ(genom->air_status, AircraftUnit::kInTheAir);
  EXPECT_EQ(genom->props.height, int(ground0 + AircraftUnit::kLandedHeight) + genom->GetFlightAltitude());

  FlyTo(genom, x1, y1, 0);
  if (HasFatalFailure()) return;
  ASSERT_TRUE(RunUntil(genom, 30.0f, [&] { return genom->props.anim_position.x > float(x0 + 70); }));
  const Vec3 midway = genom->props.anim_position;
  const std::vector<uint32_t> flying = Draw(eye, target, true, now);
  Write("02_flight", flying);
  EXPECT_TRUE(Shows(flying, bare, midway));
  EXPECT_FALSE(Shows(flying, bare, start));  // gone from its start
  ASSERT_TRUE(RunUntil(genom, 60.0f, [&] { return genom->props.keyframes.empty(); }));
  EXPECT_EQ(genom->props.x, x1 / 6 * 6);

  // Over the tank: the place is taken, the nearest free one is beside it.
  int lx = 0, ly = 0, dir = 0;
  ASSERT_TRUE(genom->FindLandingPlace(&lx, &ly, &dir));
  EXPECT_TRUE(lx != genom->props.x || ly != genom->props.y);
  EXPECT_FALSE(genom->CanLand());
  FlyTo(genom, lx, ly, dir);
  if (HasFatalFailure()) return;
  ASSERT_TRUE(RunUntil(genom, 30.0f, [&] { return genom->props.keyframes.empty(); }));
  EXPECT_EQ(genom->props.x, lx);
  EXPECT_EQ(genom->props.y, ly);
  ASSERT_TRUE(genom->CanLand());
  genom->Land();
  ASSERT_TRUE(RunUntil(genom, 10.0f, [&] { return genom->flight_state == AircraftUnit::kNoManoeuvre; }));
  EXPECT_EQ(genom->air_status, AircraftUnit::kLanded);
  const float ground1 = grid->ground_height_at(float(lx), float(ly));
  EXPECT_NEAR(genom->props.anim_position.y, ground1 + AircraftUnit::kLandedHeight, 0.01f);
  const std::vector<uint32_t> down = Draw(eye, target, true, now);
  Write("03_landed_beside_tank", down);
  EXPECT_TRUE(Shows(down, bare, genom->props.anim_position));
  EXPECT_TRUE(Shows(down, bare, tank->props.anim_position));

  ASSERT_TRUE(genom->CanTakeOff());
  genom->TakeOff();
  ASSERT_TRUE(RunUntil(genom, 10.0f, [&] { return genom->flight_state == AircraftUnit::kNoManoeuvre; }));
  EXPECT_EQ(genom->air_status, AircraftUnit::kInTheAir);
  const std::vector<uint32_t> up = Draw(eye, target, true, now);
  Write("04_airborne", up);
  EXPECT_GT(objecttest::Differing(down, up), 20);
}

}  // namespace
