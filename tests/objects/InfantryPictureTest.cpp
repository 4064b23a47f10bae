// A demo soldier on the demo isle, drawn on headless OpenGL: standing in its idle, running a
// path it planned (its run animation, frame by frame) and dying (the die animation falls back and
// the body lies on the ground). The frames go to build/test-output/units/run_*.png; the move range
// of a soldier beside the lake to units/range_infantry.png.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "IsleScene.h"
#include "objects/Entity.h"
#include "objects/ObjectClasses.h"
#include "render/ConstAnim.h"
#include "scenario/UnitCreation.h"
#include "scenario/UnitTemplate.h"
#include "screens/GameView.h"
#include "sound/SoundManager.h"
#include "support/DemoDevice.h"
#include "support/PngWriter.h"
#include "support/TestSupport.h"
#include "core/ObjectFactory.h"
#include "terrain/Grid.h"
#include "units/AttackInterface.h"
#include "units/InfantryUnit.h"
#include "units/RangeSearch.h"
#include "units/UnitClasses.h"
#include "units/UnitPath.h"
#include "units/RangeTestSupport.h"

namespace {

using objecttest::kSceneH;
using objecttest::kSceneW;
constexpr int kW = kSceneW, kH = kSceneH;

class InfantryPicture : public objecttest::IsleScene {
 protected:
  void SetUp() override {
    IsleScene::SetUp();
    if (HasFatalFailure()) return;
    RegisterObjectClasses();
    RegisterUnitClasses();
    LoadFootstepSounds();
    LoadObjectDefinition("data\\units", TEMPLATE_UNIT, true);
    LoadObjectDefinition("data\\objects", TEMPLATE_OBJECT, true);
  }
  void TearDown() override {
    theFootstepLists().Clear();
    IsleScene::TearDown();
  }
  // Pixels within 2 of the pixel of a world point (x, height, y), raised by lift, that the
  // entities changed.
  static int Covered(const std::vector<uint32_t>& pic, const std::vector<uint32_t>& bare, const Vec3& p, float lift) {
    int sx = 0, sy = 0, n = 0;
    if (!testsupport::ScreenPoint({p.x, p.y + lift, p.z}, kW, kH, &sx, &sy)) return 0;
    for (int y = sy - 2; y <= sy + 2; ++y)
      for (int x = sx - 2; x <= sx + 2; ++x) {
        if (x < 0 || y < 0 || x >= kW || y >= kH) continue;
        const size_t i = size_t(y) * kW + size_t(x);
        if ((pic[i] & 0xFFFFFFu) != (bare[i] & 0xFFFFFFu)) ++n;
      }
    return n;
  }
  // Points for about 30 cells of open ground.
  static void Points(InfantryUnit* u) {
    u->props.ap_per_move = 1;
    u->props.ap = 120;
    u->props.energy_per_move = 2;
    u->props.energy = 400;
  }
  void Save(const std::vector<uint32_t>& pic, const char* name) {
    testsupport::WritePng(testsupport::TestOutputDir("units") + "/" + name, kW, kH, pic.data());
  }
};

TEST_F(InfantryPicture, ASoldierStandsRunsItsPathAndDies) {
  const int x0 = IsleX(80), y0 = IsleY(56);
  auto* soldier = dynamic_cast<InfantryUnit*>(PlaceOnIsle("lightinfantry", 0, x0, y0, 0));
  ASSERT_NE(soldier, nullptr);
  // The demo set is complete and the soldier shows its ordinary idle.
  for (int i = 0; i < 3; ++i) {
    EXPECT_NE(soldier->idle_anims[i], nullptr) << i;
    EXPECT_NE(soldier->fire_anims[i], nullptr) << i;
  }
  ASSERT_NE(soldier->run_anim, nullptr);
  ASSERT_NE(soldier->die_anim, nullptr);
  EXPECT_EQ(soldier->run_anim->frame_count(), 16);
  EXPECT_EQ(soldier->tmpl->step_frames, (std::vector<int32_t>{4, 12}));
  EXPECT_FALSE(theFootstepLists().lists[0].empty());

  const float t0 = 3000.0f;
  soldier->special_idle_time = t0 + 100.0f;
  soldier->Update(t0);
  EXPECT_EQ(soldier->props.mesh, soldier->idle_anims[0]);
  const Vec3 start = soldier->props.anim_position;

  const float gy = grid->height_at(float(x0 + 12), float(y0 + 6));
  const Vec3 eye = {float(x0) + 12.0f, gy + 45.0f, float(y0) - 55.0f};
  const Vec3 target = {float(x0 + 12), gy + 4.0f, float(y0 + 6)};
  const std::vector<uint32_t> bare = Draw(eye, target, false, t0);
  std::vector<std::vector<uint32_t>> pics;
  pics.push_back(Draw(eye, target, true, t0));
  Save(pics.back(), "run_00.png");

  // A path it planned itself, 8 cells east and 4 north, arriving facing north.
  soldier->BindSharedWorkBuffers();
  Points(soldier);
  soldier->ComputeMoveRange();
  std::unique_ptr<UnitPath> planned(soldier->MakePath(soldier->props.x + 24, soldier->props.y + 12, 2));
  ASSERT_TRUE(planned);
  UnitPath& path = *planned;
  ASSERT_EQ(soldier->StartPathMove(t0, &path, -1), 0);
  EXPECT_EQ(soldier->props.mesh, soldier->run_anim);
  const float total = soldier->props.total_time / 80.0f;
  const float fractions[] = {0.25f, 0.5f, 0.8f};
  std::vector<uint32_t> runFrames;
  for (int n = 0; n < 3; ++n) {
    const float t = t0 + 0.01f + fractions[n] * total;
    soldier->Update(t);
    runFrames.push_back(soldier->props.frame);
    pics.push_back(Draw(eye, target, true, t));
    char name[32];
    std::snprintf(name, sizeof name, "run_%02d.png", n + 1);
    Save(pics.back(), name);
  }
  EXPECT_NE(runFrames[0], runFrames[1]);
  soldier->Update(t0 + total + 0.5f);
  EXPECT_EQ(soldier->props.mesh, soldier->idle_anims[0]);
  const Vec3 end = soldier->props.anim_position;
  EXPECT_EQ(soldier->props.x, x0 / 3 * 3 + 24);
  EXPECT_EQ(soldier->props.y, y0 / 3 * 3 + 12);
  EXPECT_EQ(soldier->props.ap, static_cast<int>(path.GetFinalAP()));
  pics.push_back(Draw(eye, target, true, t0 + total + 0.5f));
  Save(pics.back(), "run_04.png");

  // Dying over 3 seconds: the fall takes its 20 frames, then the body lies still.
  const float td = t0 + 10.0f;
  soldier->props.destruction_time_begin = td;
  soldier->props.destruction_time = 3.0f;
  soldier->Update(td + 3.0f * 10.5f / 919.0f);
  EXPECT_EQ(soldier->props.mesh, soldier->die_anim);
  EXPECT_EQ(soldier->props.frame, 10u);
  pics.push_back(Draw(eye, target, true, td + 0.03f));
  Save(pics.back(), "run_05.png");
  soldier->Update(td + 0.3f);
  EXPECT_EQ(soldier->props.frame, 19u);
  pics.push_back(Draw(eye, target, true, td + 0.3f));
  Save(pics.back(), "run_06.png");

  // Standing at the start, then gone from it; running between; standing at the end, then lying
  // there: its head's height is bare, the ground under its hips is not.
  EXPECT_GT(Covered(pics[0], bare, start, 9.0f), 0);
  EXPECT_EQ(Covered(pics[0], bare, end, 9.0f), 0);
  EXPECT_EQ(Covered(pics[4], bare, start, 9.0f), 0);
  EXPECT_GT(Covered(pics[4], bare, end, 9.0f), 0);
  EXPECT_GT(objecttest::Differing(pics[2], bare), 20);
  EXPECT_EQ(Covered(pics[6], bare, end, 11.0f), 0);
  EXPECT_GT(Covered(pics[6], bare, end, 1.0f), 0);
}

}  // namespace

namespace {

constexpr int C = kRangeMapCentre;

// The soldier's move range beside the lake of the isle, drawn by the grid's range overlay
// (build/test-output/units/range_infantry.png); water is never entered, in the whole search or in
// the tactical AI's sliced one, and both leave the same points in every cell.
TEST_F(InfantryPicture, RangeOverlayOfTheSoldier) {
  auto* soldier = dynamic_cast<InfantryUnit*>(PlaceOnIsle("lightinfantry", 0, IsleX(84), IsleY(72), 0));
  ASSERT_NE(soldier, nullptr);
  soldier->BindSharedWorkBuffers();
  Points(soldier);
  const int x0 = soldier->props.x, y0 = soldier->props.y;
  soldier->ComputeMoveRange();
  const std::vector<RangeCell> whole(soldier->range_map, soldier->range_map + kRangeMapCells);

  auto isWater = [](const RangeCell& c) {
    const int kind = c.terrain & kRangeKindMask;
    return kind == 7 || kind == 8;
  };
  int reached = 0, waterMet = 0;
  for (const RangeCell& c : whole) {
    reached += c.ap[0] != 0;
    if (isWater(c)) {
      EXPECT_EQ(c.ap[0], 0);
      waterMet += RefusalOf(c.marks[0]) == kMarkAxis;
    }
  }
  EXPECT_GT(reached, 500);
  EXPECT_GT(waterMet, 0);

  const float gy = grid->height_at(float(x0), float(y0));
  const Vec3 eye = {float(x0), gy + 170.0f, float(y0) - 110.0f};
  const Vec3 target = {float(x0), gy, float(y0) + 15.0f};
  const std::vector<uint32_t> bare = Draw(eye, target, true, 100.0f);
  const std::vector<uint32_t> pic = DrawWithRange(soldier, eye, target, 100.0f);
  Save(pic, "range_infantry.png");
  auto changed = [&](int wx, int wy) {
    int sx = 0, sy = 0;
    if (!testsupport::ScreenPoint({float(wx), grid->height_at(float(wx), float(wy)) + 0.5f, float(wy)}, kW, kH, &sx,
                                  &sy))
      return -1;
    const size_t i = size_t(sy) * kW + size_t(sx);
    return (pic[i] & 0xFFFFFFu) != (bare[i] & 0xFFFFFFu) ? 1 : 0;
  };
  // 8 cells south of the soldier is reached and tinted; west, six cells beyond the range (the
  // overlay's texels blend over a few cells), the ground keeps its colour.
  ASSERT_NE(whole[C * kRangeMapSide + C - 8].ap[0], 0);
  EXPECT_EQ(changed(x0, y0 - 24), 1);
  int west = 1;
  while (west < 45 && (whole[(C - west) * kRangeMapSide + C].ap[0] != 0 ||
                       RefusalOf(whole[(C - west) * kRangeMapSide + C].marks[0]) != 0))
    ++west;
  west += 6;
  ASSERT_LT(west, 51);
  ASSERT_EQ(whole[(C - west) * kRangeMapSide + C].ap[0] | RefusalOf(whole[(C - west) * kRangeMapSide + C].marks[0]), 0);
  EXPECT_EQ(changed(x0 - 3 * west, y0), 0) << west;

  EXPECT_GT(rangetest::RunSlicedSearch(soldier), 1);
  EXPECT_EQ(soldier->props.range_search, nullptr);
  int differing = 0;
  for (int i = 0; i < kRangeMapCells; ++i) {
    const RangeCell& c = soldier->range_map[i];
    differing += whole[i].ap[0] != c.ap[0] || whole[i].energy[0] != c.energy[0];
    if (isWater(c)) {
      EXPECT_EQ(c.ap[0], 0);
    }
  }
  EXPECT_EQ(differing, 0);

  // Placing a soldier: the exit mask opens the land around the point and closes the water.
  AttackInterface::ComputeExitMask(x0, y0, soldier->tmpl, gy);
  ExitMaskRows mask = AttackInterface::ExitMask();
  int openLand = 0, closedWater = 0, water = 0;
  for (int i = 0; i < kExitMaskSize; ++i)
    for (int j = 0; j < kExitMaskSize; ++j) {
      const uint32_t kind = (mask[i][j] & kExitTerrainMask) >> kExitTerrainShift;
      const bool open = (mask[i][j] & kExitBits) == kExitBits;
      if (kind == 7 || kind == 8) {
        ++water;
        closedWater += !open;
      } else {
        openLand += open;
      }
    }
  EXPECT_GT(water, 0);
  EXPECT_EQ(closedWater, water);
  EXPECT_GT(openLand, 1000);
}

}  // namespace
