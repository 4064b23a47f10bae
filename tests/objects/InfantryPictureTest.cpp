// A demo soldier on the demo isle, drawn on headless OpenGL: standing in its idle, running a
// hand-made path (its run animation, frame by frame) and dying (the die animation falls back and
// the body lies on the ground). The frames go to build/test-output/units/run_*.png.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "IsleScene.h"
#include "objects/Entity.h"
#include "objects/ObjectClasses.h"
#include "render/ConstAnim.h"
#include "scenario/UnitCreation.h"
#include "scenario/UnitTemplate.h"
#include "sound/SoundManager.h"
#include "support/DemoDevice.h"
#include "support/PngWriter.h"
#include "support/TestSupport.h"
#include "core/ObjectFactory.h"
#include "terrain/Grid.h"
#include "units/InfantryUnit.h"
#include "units/UnitClasses.h"
#include "units/UnitPath.h"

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
  { int vis = 0; for (Entity* e = grid->visible_objects(); e; e = e->nextVisible) vis += e == soldier;
    fprintf(stderr, "DBG q %f %f %f %f size %d mesh %p renderer %p pos %f %f %f vis %d nodes %d frame %u\n", soldier->props.orientation.x, soldier->props.orientation.y, soldier->props.orientation.z, soldier->props.orientation.w, soldier->tmpl->footprint.size, (void*)soldier->props.mesh, (void*)soldier->renderer, start.x, start.y, start.z, vis, soldier->props.mesh->node_count(), soldier->props.frame); }

  // East 8 cells, a turn, north 4.
  UnitPath path;
  const uint32_t steps[][3] = {{1, 8, 0}, {2, 0, 2}, {1, 4, 2}};
  for (int i = 0; i < 3; ++i) {
    path.SetKindAt(i, steps[i][0]);
    path.SetCountAt(i, steps[i][1]);
    path.SetDirAt(i, steps[i][2]);
  }
  path.SetFinalAP(40);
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
