// The demo tank driving a hand-made path on the demo isle, drawn from the frames of its path move
// on headless OpenGL, until enemy contact stops it and the interception marker hangs over the
// enemy. The frames go to build/test-output/units/path_*.png, the keyframes and frames to
// build/test-output/units/path_keyframes.txt.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "IsleScene.h"
#include "ai/TAIUnitList.h"
#include "core/PlayerTable.h"
#include "objects/Entity.h"
#include "objects/ObjectClasses.h"
#include "scenario/UnitCreation.h"
#include "scenario/UnitTemplate.h"
#include "support/DemoDevice.h"
#include "support/PngWriter.h"
#include "support/TestSupport.h"
#include "terrain/Grid.h"
#include "units/UnitBase.h"
#include "units/UnitPath.h"
#include "units/UnitClasses.h"

namespace {

using objecttest::kSceneH;
using objecttest::kSceneW;
constexpr int kW = kSceneW, kH = kSceneH;

class PathMovePicture : public objecttest::IsleScene {
 protected:
  void SetUp() override {
    IsleScene::SetUp();
    if (HasFatalFailure()) return;
    RegisterObjectClasses();
    RegisterUnitClasses();
    LoadObjectDefinition("data\\units", TEMPLATE_UNIT, true);
    LoadObjectDefinition("data\\objects", TEMPLATE_OBJECT, true);
  }
  // The pixel of a world point (x, height, y), raised by lift, changed by the entities.
  bool Covered(const std::vector<uint32_t>& pic, const std::vector<uint32_t>& bare, const Vec3& p, float lift) {
    int sx = 0, sy = 0;
    if (!testsupport::ScreenPoint({p.x, p.y + lift, p.z}, kW, kH, &sx, &sy)) return false;
    const size_t i = size_t(sy) * kW + size_t(sx);
    return (pic[i] & 0xFFFFFFu) != (bare[i] & 0xFFFFFFu);
  }
};

TEST_F(PathMovePicture, TheDemoTankDrivesItsPathUntilEnemyContact) {
  const int x0 = IsleX(80), y0 = IsleY(56);
  auto* tank = dynamic_cast<UnitBase*>(PlaceOnIsle("demo_tank", 0, x0, y0, 0));
  ASSERT_NE(tank, nullptr);
  tank->props.ap = 100;
  const Vec3 start = tank->props.anim_position;
  const int sx = tank->props.x, sy = tank->props.y;
  // An enemy seen on the way stops the move after the diagonal.
  Entity* enemy = PlaceOnIsle("demo_tank", 1, x0 + 170, y0 + 130, 4);
  ASSERT_NE(enemy, nullptr);
  tank->props.seen_list = std::make_unique<TAIUnitList>(TAIUnitList::kWithValues);
  tank->props.seen_list->AddWithValue(enemy, 1);

  // East 20 cells, north 16, north-east 10, then the stop.
  UnitPath path;
  const uint32_t steps[][3] = {{1, 20, 0}, {2, 0, 2}, {1, 16, 2}, {2, 0, 1}, {1, 10, 1}, {3, 0, 0}};
  for (int i = 0; i < 6; ++i) {
    path.SetKindAt(i, steps[i][0]);
    path.SetCountAt(i, steps[i][1]);
    path.SetDirAt(i, steps[i][2]);
  }
  path.SetFinalAP(61);
  const float t0 = 3000.0f;
  ASSERT_EQ(tank->StartPathMove(t0, &path, -1), 0);
  EXPECT_EQ(tank->props.x, sx + 60 + 30);
  EXPECT_EQ(tank->props.y, sy + 48 + 30);

  std::ofstream log(testsupport::TestOutputDir("units") + "/path_keyframes.txt");
  log << "keyframe time yaw lead_yaw dx dy dir\n";
  char line[160];
  const std::vector<MoveKeyframe>& kf = tank->props.keyframes;
  for (int k = 0; k <= tank->props.last_keyframe + 1; ++k) {
    std::snprintf(line, sizeof line, "%d %.2f %.4f %.4f %.1f %.1f %d\n", k, double(kf[k].time), double(kf[k].yaw),
                  double(kf[k].lead_yaw), double(kf[k].dx), double(kf[k].dy), kf[k].dir);
    log << line;
  }
  const float total = tank->props.total_time / 80.0f;
  log << "frame time x y yaw lead_offset fraction lean\n";

  const float gy = grid->height_at(float(x0 + 60), float(y0 + 50));
  const Vec3 eye = {float(x0) + 40.0f, gy + 260.0f, float(y0) - 190.0f};
  const Vec3 target = {float(x0 + 75), gy, float(y0 + 60)};
  const std::vector<uint32_t> bare = Draw(eye, target, false, t0);
  MoveFrame f;
  const float fractions[] = {0.0f, 0.3f, 0.6f, 0.9f};
  std::vector<std::vector<uint32_t>> pics;
  for (int n = 0; n < 4; ++n) {
    const float t = t0 + fractions[n] * total;
    ASSERT_EQ(tank->PathMoveStep(t, &f), 0);
    tank->AlignToTerrain(f.x, f.y, f.yaw, true);
    std::snprintf(line, sizeof line, "%d %.3f %.2f %.2f %.4f %.4f %.3f %.3f\n", n, double(t - t0), double(f.x),
                  double(f.y), double(f.yaw), double(f.lead_offset), double(f.fraction), double(f.lean));
    log << line;
    pics.push_back(Draw(eye, target, true, t));
    char name[64];
    std::snprintf(name, sizeof name, "/path_%02d.png", n);
    testsupport::WritePng(testsupport::TestOutputDir("units") + name, kW, kH, pics.back().data());
  }
  // Enemy contact at the end: settled, the marker over the enemy.
  ASSERT_EQ(tank->PathMoveStep(t0 + total + 0.1f, &f), -1);
  log << "settled " << tank->props.x << " " << tank->props.y << " dir " << tank->props.direction << " ap "
      << tank->props.ap << "\n";
  EXPECT_EQ(tank->props.ap, 61);
  EXPECT_EQ(tank->props.direction, 1);
  Entity* marker = nullptr;
  for (Entity* e = thePlayerTable().records[10].first_entity; e; e = e->next)
    if (e->tmpl && e->tmpl->name == "cursor") marker = e;
  ASSERT_NE(marker, nullptr);
  ASSERT_NE(marker->props.mesh, nullptr);
  pics.push_back(Draw(eye, target, true, t0 + total + 0.1f));
  testsupport::WritePng(testsupport::TestOutputDir("units") + "/path_04.png", kW, kH, pics.back().data());

  // The tank is where the frames put it: at the start first, at the end last, and gone from the
  // start once it has left; the marker shows above the enemy.
  const Vec3 end = tank->props.anim_position, cursor = marker->props.anim_position;
  EXPECT_TRUE(Covered(pics[0], bare, start, 10.0f));
  EXPECT_FALSE(Covered(pics[0], bare, end, 10.0f));
  EXPECT_FALSE(Covered(pics[4], bare, start, 10.0f));
  EXPECT_TRUE(Covered(pics[4], bare, end, 10.0f));
  EXPECT_TRUE(Covered(pics[4], bare, cursor, 6.0f));
  EXPECT_FALSE(Covered(pics[0], bare, cursor, 6.0f));
}

}  // namespace
