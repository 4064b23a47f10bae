// On the sea north of the demo isle a Wrecker bobs on the waves, sails a planned path and
// torpedoes a Zenit, and an Orca dives and surfaces. Pictures of each stage go to
// build/test-output/units/ships_*.png and sub_*.png.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "IsleScene.h"
#include "core/EngineServices.h"
#include "core/RunFrame.h"
#include "net/GameServer.h"
#include "objects/Bullet.h"
#include "objects/EntityFlags.h"
#include "core/PlayerTable.h"
#include "support/DemoDevice.h"
#include "support/PngWriter.h"
#include "support/TestSupport.h"
#include "scenario/UnitTemplate.h"
#include "terrain/Grid.h"
#include "units/ShipTypes.h"
#include "units/UnitClasses.h"
#include "units/UnitOrca.h"
#include "units/UnitPath.h"
#include "units/UnitRocket.h"

namespace {

using objecttest::kSceneH;
using objecttest::kSceneW;

// The tests place ships on the demo isle's sea, step them through simulated time and check both
// their state and the pixels drawn. The fixture's clock, now, is shared by the stages of a test:
// RunUntil moves it forward one kStep at a time, and Draw is then given the same time. Most
// picture checks draw one view twice, with units and bare, and compare a single pixel where a
// point on the hull lands. Stages depend on their order, since each begins from the position and
// time the last one left.
constexpr float kStep = 0.05f;
constexpr int kSubmerge = 0x200004c, kEmerge = 0x200004d;

class ShipsOnIsle : public objecttest::IsleScene {
 protected:
  void SetUp() override {
    if (!SetUpWithDemoClasses(RegisterUnitClasses)) return;
  }
  void TearDown() override {
    // The bullet list is global, so a torpedo still listed at the end of a test would otherwise
    // remain for the next one.
    theBulletList().Clear();
    objecttest::IsleScene::TearDown();
  }
  void Write(const std::string& name, const std::vector<uint32_t>& pic) {
    // A failed ASSERT here returns from Write alone; the test is marked as failed but runs on.
    ASSERT_TRUE(
        testsupport::WritePng(testsupport::TestOutputDir("units") + "/" + name + ".png", kSceneW, kSceneH, pic.data()));
  }
  // Whether the picture differs from the other one at the world point.
  static bool Differs(const std::vector<uint32_t>& pic, const std::vector<uint32_t>& other, const Vec3& p) {
    int sx = 0, sy = 0;
    // A point that cannot be projected counts as no difference, so a ship outside the view fails
    // the EXPECT_TRUE checks.
    if (!testsupport::ScreenPoint(p, kSceneW, kSceneH, &sx, &sy)) return false;
    const size_t i = size_t(sy) * kSceneW + size_t(sx);
    // The mask drops the top byte, leaving only the 24 colour bits to decide.
    return (pic[i] & 0xFFFFFFu) != (other[i] & 0xFFFFFFu);
  }
  // The limit counts from the current time, so 30 allows about 600 steps of 0.05. The condition is
  // tested after each update, never before the first, and the time reached is kept for the next
  // stage. Only the given entity is updated.
  template <typename Done>
  bool RunUntil(Entity* e, float limit, Done done) {
    for (const float end = now + limit; now < end;) {
      now += kStep;
      theFrameClock().gameTime = now;
      e->Update(now);
      if (done()) return true;
    }
    return false;
  }
  static Vec3 Above(const Entity* e, float h) {
    Vec3 p = e->props.anim_position;
    p.y += h;
    return p;
  }
  float now = 3000.0f;
};

TEST_F(ShipsOnIsle, AWreckerBobsSailsItsPathAndTorpedoesAZenit) {
  const int x0 = IsleX(40), y0 = IsleY(3);
  auto* w = dynamic_cast<UnitWrecker*>(PlaceOnIsle("wrecker", 0, x0, y0, 0));
  ASSERT_NE(w, nullptr);
  w->props.ap = 2000;
  w->props.energy = 5000;
  w->props.seen_mask = ~0u;
  auto* z = dynamic_cast<UnitZenit*>(PlaceOnIsle("zenit", 1, x0 + 300, y0, 4));
  ASSERT_NE(z, nullptr);
  z->props.seen_mask = ~0u;
  z->props.health = z->props.health_max = 1000000;
  float* wave = grid->get_wave_params();
  wave[0] = 4.0f, wave[1] = 2.0f, wave[2] = 0.03f, wave[3] = 0.07f, wave[4] = 1.1f, wave[5] = 0.6f;

  const Vec3 target = {float(x0 + 150), 40.0f, float(y0 + 10)};
  const Vec3 eye = {float(x0 + 150), 190.0f, float(y0) - 260.0f};
  // Two phases of the waves: the hull rides them, its deck above the water in both.
  std::vector<float> heights;
  // These times go straight to Update and Draw without advancing now, so the later sailing starts
  // again from 3000.
  for (const float t : {now, now + 1.4f}) {
    w->Update(t);
    heights.push_back(w->props.anim_position.y);
    const std::vector<uint32_t> pic = Draw(eye, target, true, t), bare = Draw(eye, target, false, t);
    Write("ships_0" + std::to_string(heights.size() - 1) + "_waves", pic);
    EXPECT_TRUE(Differs(pic, bare, Above(w, 8.0f)));
    EXPECT_TRUE(Differs(pic, bare, Above(z, 8.0f)));
    // The waves move only the animated position; the logical height stays at 40.
    EXPECT_EQ(w->props.height, 40);
  }
  EXPECT_GT(std::fabs(heights[0] - heights[1]), 0.5f);

  // A planned path ten cells east.
  w->BindSharedWorkBuffers();
  // The range must be computed before MakePath, which plans within it.
  w->ComputeMoveRange();
  UnitPath* path = w->MakePath(x0 + 90, y0, 0);
  ASSERT_NE(path, nullptr);
  const int startX = w->props.x;
  const Vec3 start = Above(w, 8.0f);
  ASSERT_EQ(w->StartPathMove(now, path, -1), 0);
  // The path can go before the ship has sailed, because the move runs on from the ship's
  // keyframes, which are empty on arrival.
  delete path;
  ASSERT_TRUE(RunUntil(w, 60.0f, [&] { return w->props.anim_position.x > float(x0 + 45); }));
  const std::vector<uint32_t> sailing = Draw(eye, target, true, now);
  Write("ships_02_sailing", sailing);
  EXPECT_TRUE(Differs(sailing, Draw(eye, target, false, now), Above(w, 8.0f)));
  ASSERT_TRUE(RunUntil(w, 60.0f, [&] { return w->props.keyframes.empty(); }));
  EXPECT_EQ(w->props.x, startX + 90);
  EXPECT_EQ(w->props.height, 40);
  const std::vector<uint32_t> arrived = Draw(eye, target, true, now);
  Write("ships_03_arrived", arrived);
  EXPECT_TRUE(Differs(arrived, Draw(eye, target, false, now), Above(w, 8.0f)));
  EXPECT_GT(w->props.anim_position.x, start.x + 85.0f);

  // The torpedo runs from its tube toward the Zenit.
  w->props.flags &= ~kEntityFlagUnitIsActive;
  theGameServer().OrderAttack(w, z, nullptr);
  ASSERT_NE(w->props.the_attack.bullet_ptr, nullptr);
  UnitRocket* torpedo = nullptr;
  // Only the Wrecker is updated here, so the torpedo is caught as soon as it appears as the first
  // entity of record 11. The cast gives null for anything else, and the wait goes on.
  ASSERT_TRUE(RunUntil(w, 20.0f, [&] {
    torpedo = dynamic_cast<UnitRocket*>(thePlayerTable().records[11].first_entity);
    return torpedo != nullptr;
  }));
  EXPECT_EQ(w->target_class, int(UNIT_WATER));
  // 24 steps of 0.05 give the torpedo 1.2 time units of travel, which must leave it between the
  // two ships.
  for (int i = 0; i < 24; ++i) {
    now += kStep;
    torpedo->Update(now);
  }
  const Vec3 running = torpedo->props.anim_position;
  EXPECT_GT(running.x, float(w->props.x));
  EXPECT_LT(running.x, float(z->props.x));
  const std::vector<uint32_t> shot = Draw(eye, target, true, now);
  Write("ships_04_torpedo", shot);
  // A bare view would lose the ships as well, so the torpedo alone is moved away and the remaining
  // difference is its own.
  torpedo->props.anim_position.x += 5000.0f;  // out of the picture
  EXPECT_TRUE(Differs(shot, Draw(eye, target, true, now), running));
  torpedo->props.anim_position = running;
}

TEST_F(ShipsOnIsle, AnOrcaDivesAndSurfaces) {
  const int x0 = IsleX(150), y0 = IsleY(3);
  auto* orca = dynamic_cast<UnitOrca*>(PlaceOnIsle("orca", 0, x0, y0, 0));
  ASSERT_NE(orca, nullptr);
  orca->props.ap = orca->props.energy = 1000;
  orca->props.seen_mask = ~0u;
  const Vec3 target = {float(x0), 40.0f, float(y0)};
  const Vec3 eye = {float(x0), 150.0f, float(y0) - 180.0f};
  orca->Update(now);
  // The deck point is taken once, at the surface, so the later pictures are all compared at the
  // same place even when the boat is far below it.
  const Vec3 deck = Above(orca, 10.0f);
  const std::vector<uint32_t> bare = Draw(eye, target, false, now);
  const std::vector<uint32_t> surface = Draw(eye, target, true, now);
  Write("sub_00_surface", surface);
  EXPECT_TRUE(Differs(surface, bare, deck));

  theFrameClock().gameTime = now;
  orca->OnCommand(kSubmerge);
  ASSERT_EQ(orca->dive_phase, UnitOrca::kDiving);
  // A height below 25 catches the boat partway between the surface and its final -5.
  ASSERT_TRUE(RunUntil(orca, 30.0f, [&] { return orca->props.anim_position.y < 25.0f; }));
  Write("sub_01_diving", Draw(eye, target, true, now));
  ASSERT_TRUE(RunUntil(orca, 30.0f, [&] { return orca->dive_phase == UnitOrca::kNoTransition; }));
  EXPECT_EQ(orca->submerged, 1);
  EXPECT_EQ(orca->props.anim_position.y, -5.0f);
  const std::vector<uint32_t> below = Draw(eye, target, true, now);
  Write("sub_02_submerged", below);
  // The comparison is with the surfaced picture, since the dive shows as the deck's pixel
  // changing.
  EXPECT_TRUE(Differs(below, surface, deck));

  theFrameClock().gameTime = now;
  orca->OnCommand(kEmerge);
  ASSERT_EQ(orca->dive_phase, UnitOrca::kSurfacing);
  ASSERT_TRUE(RunUntil(orca, 30.0f, [&] { return orca->dive_phase == UnitOrca::kNoTransition; }));
  EXPECT_EQ(orca->submerged, 0);
  EXPECT_EQ(orca->props.height, 40);
  const std::vector<uint32_t> again = Draw(eye, target, true, now);
  Write("sub_03_surfaced", again);
  EXPECT_TRUE(Differs(again, bare, deck));
}

}  // namespace
