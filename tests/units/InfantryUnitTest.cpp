// The soldier's animations: the base name of its set, the fire animation by the target's
// elevation, the pre-fire time by type, the die animation's progress and sinking (also without a
// die animation), and footsteps on the template's step frames while running.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <utility>
#include <vector>

#include "core/EngineServices.h"
#include "objects/Bullet.h"
#include "objects/EntityWorldFixture.h"
#include "render/ConstAnim.h"
#include "sound/SoundManager.h"
#include "sound/SoundRef.h"
#include "units/InfantryUnit.h"
#include "units/UnitPath.h"

namespace {

// An animation of n frames with one node, owned by the test.
struct Anims {
  ConstAnim* Make(int n) {
    ConstAnim* a = ConstAnim::create(n);
    a->set_root(a->add_node("hips", ANIM_NODE_EMPTY, nullptr));
    a->finish();
    owned.emplace_back(a);
    return a;
  }
  std::vector<std::unique_ptr<ConstAnim>> owned;
};

class InfantryUnitTest : public EntityWorld {
 protected:
  void TearDown() override {
    theFootstepLists().Clear();
    EntityWorld::TearDown();
  }
  // A soldier of the type at (300, 300) with a full animation set, showing the ordinary idle.
  InfantryUnit* Soldier(int type, int player = 0, std::vector<int32_t> stepFrames = {}) {
    UnitTemplate* t = Template(type, 1);
    t->step_frames = std::move(stepFrames);
    t->move_type = 1;
    InfantryUnit* u = Make<InfantryUnit>(player, t);
    u->SetPosition(300, 300, 0, true, false);
    for (int i = 0; i < 3; ++i) {
      u->idle_anims[i] = anims.Make(25);
      u->fire_anims[i] = anims.Make(12);
    }
    u->die_anim = anims.Make(20);
    u->run_anim = anims.Make(16);
    u->special_idle_time = 1e9f;
    u->PlayIdle(0.0f, 0);
    return u;
  }
  Anims anims;
};

TEST(InfantryBaseName, CutAtTheFirstDotThenAtTheLastUnderscore) {
  const struct {
    const char* model;
    const char* base;
  } cases[] = {
      {"lightinfantry.ani", "lightinfantry"}, {"soldier_nude1.ani", "soldier"}, {"elite_guard_nude1.ani", "elite_guard"},
      {"plain", "plain"},                      {"a_b.c_d.ani", "a"},             {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(InfantryUnit::BaseName(c.model), c.base) << c.model;
  EXPECT_EQ(InfantryUnit::BaseName(nullptr), "");
}

TEST_F(InfantryUnitTest, FireAnimationByElevationAndPreFireTimeByType) {
  // The target 100 units away at the elevation angle; the pre-fire state starts a frame later.
  const struct {
    float elevation;
    int anim;
  } aims[] = {{1.0f, 1}, {1.3f, 2}, {-0.4f, 0}, {0.3f, 0}};
  for (const auto& c : aims) {
    InfantryUnit* u = Soldier(22);
    Entity* target = Make<Entity>(1, Template(5, 1));
    target->props.anim_position = {400.0f, 100.0f * std::tan(c.elevation), 300.0f};
    auto* bullet = new Bullet;
    u->BeginAttack(bullet, target);
    EXPECT_EQ(u->Update(10.0f), 0);
    EXPECT_EQ(u->props.mesh, u->idle_anims[0]);
    EXPECT_EQ(u->Update(10.01f), 0);
    EXPECT_EQ(u->props.the_attack.state, UAST_PRE_FIRE);
    EXPECT_EQ(u->props.mesh, u->fire_anims[c.anim]) << c.elevation;
    EXPECT_EQ(u->anim_state, InfantryUnit::ANIM_FIRING);
    EXPECT_EQ(u->fire_start_time, 10.01f);
    u->props.the_attack.bullet_ptr = nullptr;
    delete bullet;
  }

  const struct {
    int type;
    float preFire;
  } types[] = {{7, 0.2f},  {8, 0.2f},   {15, 0.2f},  {19, 0.2f}, {22, 0.2f},
               {24, 0.2f}, {14, 0.4f}, {18, 0.25f}, {44, 0.55f}};
  for (const auto& c : types) {
    InfantryUnit* u = Soldier(c.type);
    Entity* target = Make<Entity>(1, Template(5, 1));
    target->props.anim_position = {400.0f, 0.0f, 300.0f};
    Bullet bullet;
    u->BeginAttack(&bullet, target);
    u->props.the_attack.pre_fire_time = 7.0f;
    u->Update(10.0f);
    EXPECT_EQ(u->props.the_attack.pre_fire_time, c.preFire) << c.type;
    u->props.the_attack.bullet_ptr = nullptr;
  }
  // Other types keep theirs.
  EXPECT_LT(InfantryUnit::PreFireTime(5), 0.0f);
}

TEST_F(InfantryUnitTest, DieAnimationThenStillThenSinking) {
  // n = 20 frames over n + 899 = 919 progress steps: step g at game time (g + 0.5) / 100.
  const struct {
    int step;
    uint32_t frame;
    float sink;
  } cases[] = {
      {0, 0, 0.0f},    {10, 10, 0.0f},   {18, 18, 0.0f},  {19, 19, 0.0f},
      {118, 19, 0.0f}, {119, 19, 0.0f},  {519, 19, 1.5f}, {918, 19, 2.99625f},
  };
  InfantryUnit* u = Soldier(22);
  u->props.destruction_time_begin = 0.0f;
  u->props.destruction_time = 9.19f;
  for (const auto& c : cases) {
    EXPECT_EQ(u->Update((float(c.step) + 0.5f) / 100.0f), 0);
    EXPECT_EQ(u->props.mesh, u->die_anim);
    EXPECT_EQ(u->anim_state, InfantryUnit::ANIM_DYING);
    EXPECT_EQ(u->props.frame, c.frame) << c.step;
    EXPECT_NEAR(u->props.anim_position.y, -c.sink, 1e-3f) << c.step;
  }
  // Dead: the last frame is held.
  u->props.frame = 3;
  u->Update(20.0f);
  EXPECT_EQ(u->props.frame, 19u);
}

TEST_F(InfantryUnitTest, WithoutDieAnimationTheBodyHoldsItsModelAndFrameAndStillSinks) {
  InfantryUnit* u = Soldier(22);
  u->die_anim = nullptr;
  theEngineServices().SetEntityFrame(u, 7);
  ConstAnim* idle = u->props.mesh;
  u->props.destruction_time_begin = 0.0f;
  u->props.destruction_time = 9.0f;
  // As a one-frame animation: still for the first 100 of 900 steps, then sinking by 3.
  const struct {
    float time, sink;
  } cases[] = {{0.5f, 0.0f}, {1.0f, 0.0f}, {5.0f, 1.5f}, {8.995f, 2.99625f}};
  for (const auto& c : cases) {
    EXPECT_EQ(u->Update(c.time), 0);
    EXPECT_EQ(u->props.mesh, idle);
    EXPECT_EQ(u->props.frame, 7u);
    EXPECT_EQ(u->anim_state, InfantryUnit::ANIM_DYING);
    EXPECT_NEAR(u->props.anim_position.y, -c.sink, 1e-2f) << c.time;
  }
  u->Update(20.0f);
  EXPECT_EQ(u->props.mesh, idle);
  EXPECT_EQ(u->props.frame, 7u);
}

TEST_F(InfantryUnitTest, FootstepsOnTheStepFramesOfTheRunWhenSeen) {
  SoundRef step;
  step.kind = 4;
  step.file_name = "step01.wav";
  step.directory = "data\\sounds\\u_movement\\step_grass";
  for (const bool seen : {true, false}) {
    theFootstepLists().lists[0] = {&step};
    InfantryUnit* u = Soldier(22, 1, {4, 12});
    u->props.speed = 10.0f;  // 120 ticks for four cells
    thePlayerTable().records[0].visibility_mask = 1;
    u->props.seen_mask = seen ? 1u : 0u;
    UnitPath path;
    path.SetKindAt(0, UnitPath::kMove);
    path.SetCountAt(0, 4);
    path.SetDirAt(0, 0);
    ASSERT_EQ(u->StartPathMove(100.0f, &path, -1), 0);
    EXPECT_EQ(u->props.mesh, u->run_anim);
    EXPECT_EQ(u->anim_state, InfantryUnit::ANIM_RUNNING);
    // The first frame enters the path (the sight update); then half-way through frames 4, 5, ..
    // 20 of the 16-frame run: steps at 4, 12 and 4 again.
    u->Update(100.0f - 0.5f / 25.0f);
    const int before = theSoundManager().EffectCount();
    std::vector<uint32_t> frames;
    for (int k = 0; k <= 16; ++k) {
      u->props.seen_mask = seen ? 1u : 0u;
      u->Update(100.0f + (float(k) + 0.5f) / 25.0f);
      frames.push_back(u->props.frame);
    }
    EXPECT_EQ(frames.front(), 4u);
    EXPECT_EQ(frames[8], 12u);
    EXPECT_EQ(frames.back(), 4u);
    EXPECT_EQ(theSoundManager().EffectCount() - before, seen ? 3 : 0);
    if (seen) {
      EXPECT_EQ(theSoundManager().LastEffect().file, "step01.wav");
    }
    // Arrived: back to the ordinary idle.
    u->Update(102.0f);
    EXPECT_EQ(u->props.mesh, u->idle_anims[0]);
    EXPECT_EQ(u->anim_state, InfantryUnit::ANIM_IDLE);
  }
}

}  // namespace
