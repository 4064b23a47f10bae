// The demo tank on the demo isle: its move range drawn by the grid's range overlay
// (build/test-output/units/range_tank.png), the tactical AI's sliced search against the whole
// search, and a planned path across the slope driven frame by frame (units/drive_*.png).
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <vector>

#include "IsleScene.h"
#include "objects/ObjectClasses.h"
#include "scenario/UnitCreation.h"
#include "scenario/UnitTemplate.h"
#include "screens/GameView.h"
#include "support/DemoDevice.h"
#include "support/PngWriter.h"
#include "support/TestSupport.h"
#include "terrain/Grid.h"
#include "units/RangeSearch.h"
#include "units/UnitClasses.h"
#include "units/UnitPath.h"
#include "units/VehicleUnit.h"
#include "units/RangeTestSupport.h"

namespace {

using objecttest::kSceneH;
using objecttest::kSceneW;
constexpr int C = kRangeMapCentre;

class VehicleRangePicture : public objecttest::IsleScene {
 protected:
  void SetUp() override {
    IsleScene::SetUp();
    if (HasFatalFailure()) return;
    RegisterObjectClasses();
    RegisterUnitClasses();
    LoadObjectDefinition("data\\units", TEMPLATE_UNIT, true);
    LoadObjectDefinition("data\\objects", TEMPLATE_OBJECT, true);
    x0 = IsleX(80);
    y0 = IsleY(56);
    tank = dynamic_cast<VehicleUnit*>(PlaceOnIsle("demo_tank", 0, x0, y0, 0));
    ASSERT_NE(tank, nullptr);
    tank->BindSharedWorkBuffers();
    tank->props.ap_per_move = 1;
    tank->props.ap = 120;
    tank->props.energy_per_move = 2;
    tank->props.energy = 400;
    // The unit stands on the 3-unit lattice.
    x0 = tank->props.x;
    y0 = tank->props.y;
  }
  // 1 when the pixel of the ground point differs between the pictures, 0 when not, -1 off screen.
  int Changed(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b, float wx, float wy) {
    int sx = 0, sy = 0;
    if (!testsupport::ScreenPoint({wx, grid->height_at(wx, wy) + 0.5f, wy}, kSceneW, kSceneH, &sx, &sy)) return -1;
    const size_t i = size_t(sy) * kSceneW + size_t(sx);
    return (a[i] & 0xFFFFFFu) != (b[i] & 0xFFFFFFu) ? 1 : 0;
  }
  int x0 = 0, y0 = 0;
  VehicleUnit* tank = nullptr;
};

TEST_F(VehicleRangePicture, RangeOverlayOfTheTank) {
  tank->ComputeMoveRange();
  const float gy = grid->height_at(float(x0), float(y0));
  const Vec3 eye = {float(x0), gy + 330.0f, float(y0) - 200.0f};
  const Vec3 target = {float(x0), gy, float(y0) + 20.0f};
  const std::vector<uint32_t> bare = Draw(eye, target, true, 100.0f);
  const std::vector<uint32_t> pic = DrawWithRange(tank, eye, target, 100.0f);
  ASSERT_TRUE(testsupport::WritePng(testsupport::TestOutputDir("units") + "/range_tank.png", kSceneW, kSceneH, pic.data()));

  // A cell 8 cells beside the tank is reachable and tinted; one 40 cells the other way is neither
  // reached nor refused and keeps its colour.
  auto reached = [&](int cx, int cy) {
    const RangeCell& c = tank->range_map[cx * kRangeMapSide + cy];
    int any = 0;
    for (int k = 0; k < 8; ++k) any |= c.ap[k] | RefusalOf(c.marks[k]);
    return any != 0;
  };
  ASSERT_TRUE(reached(C, C - 8));
  ASSERT_FALSE(reached(C - 40, C));
  EXPECT_EQ(Changed(pic, bare, float(x0), float(y0 - 24)), 1);
  EXPECT_EQ(Changed(pic, bare, float(x0 - 120), float(y0)), 0);
}

// With no other entity around, however the AI's search is cut into slices it leaves the same AP
// and energy in every entry as the whole search.
TEST_F(VehicleRangePicture, SlicedSearchOnTheIsleMatchesTheWholeSearch) {
  tank->ComputeMoveRange();
  const std::vector<RangeCell> whole(tank->range_map, tank->range_map + kRangeMapCells);
  int reached = 0;
  for (const RangeCell& c : whole) reached += c.ap[0] != 0;
  EXPECT_GT(reached, 500);

  EXPECT_GT(rangetest::RunSlicedSearch(tank), 1);
  int differing = 0;
  for (int i = 0; i < kRangeMapCells; ++i)
    for (int k = 0; k < 8; ++k)
      differing += whole[i].ap[k] != tank->range_map[i].ap[k] || whole[i].energy[k] != tank->range_map[i].energy[k];
  EXPECT_EQ(differing, 0);
}

TEST_F(VehicleRangePicture, TheTankDrivesAPlannedPathAcrossTheSlope) {
  tank->ComputeMoveRange();
  // The farthest cell reached north-east, in the facing with the most points left.
  int best = 0;
  for (int d = 1; d < 45; ++d)
    if (tank->GetArrivalDir(x0 + 3 * d, y0 + 3 * d) != 200) best = d;
  ASSERT_GT(best, 5);
  const int tx = x0 + 3 * best, ty = y0 + 3 * best;
  std::unique_ptr<UnitPath> path(tank->MakePath(tx, ty, tank->GetArrivalDir(tx, ty)));
  ASSERT_TRUE(path);
  const Vec3 start = tank->props.anim_position;
  const float t0 = 3000.0f;
  ASSERT_EQ(tank->StartPathMove(t0, path.get(), -1), 0);
  EXPECT_EQ(tank->props.x, tx);
  EXPECT_EQ(tank->props.y, ty);
  const float total = tank->props.total_time / 80.0f;
  const float gy = grid->height_at(float(x0), float(y0));
  const Vec3 eye = {float(x0) + 40.0f, gy + 260.0f, float(y0) - 190.0f};
  const Vec3 target = {float(x0 + 3 * best / 2), gy, float(y0 + 3 * best / 2)};
  MoveFrame f;
  std::vector<std::vector<uint32_t>> pics;
  const float fractions[] = {0.0f, 0.35f, 0.7f};
  for (int n = 0; n < 3; ++n) {
    ASSERT_EQ(tank->PathMoveStep(t0 + fractions[n] * total, &f), 0);
    tank->AlignToTerrain(f.x, f.y, f.yaw, true);
    pics.push_back(Draw(eye, target, true, t0 + fractions[n] * total));
    char name[64];
    std::snprintf(name, sizeof name, "/drive_%02d.png", n);
    testsupport::WritePng(testsupport::TestOutputDir("units") + name, kSceneW, kSceneH, pics.back().data());
  }
  ASSERT_EQ(tank->PathMoveStep(t0 + total + 0.1f, &f), -1);
  pics.push_back(Draw(eye, target, true, t0 + total + 0.1f));
  testsupport::WritePng(testsupport::TestOutputDir("units") + "/drive_03.png", kSceneW, kSceneH, pics.back().data());
  EXPECT_EQ(tank->props.ap, static_cast<int>(path->GetFinalAP()));
  EXPECT_NE(pics.front(), pics.back());
  (void)start;
}

}  // namespace
