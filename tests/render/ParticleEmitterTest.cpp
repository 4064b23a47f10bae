// Emitter timing and emission rules, with the project's rand() seeded.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <utility>
#include <vector>

#include "render/ConstAnim.h"
#include "render/Particle.h"
#include "render/ParticleEmitter.h"
#include "services/GameRandom.h"

namespace {

struct Emitters : ::testing::Test {
  ParticleEmitterParams params = {};
  std::vector<ParticleParamEntry> entries = {{13, 0, 1, 0, 0}};
  std::vector<ParticleKey> keys = {{0.0f, 0, 0.0f}};
  void SetUp() override {
    korv::srand(1);
    DestroyAllParticleEmitters();
    params.direction = {0, 1, 0};
    params.axis_a = {1, 0, 0};
    params.axis_b = {0, 0, 1};
    params.lifetime = 100.0f;
    keys[0].set_fvalue(1.0f);
  }
  void TearDown() override { DestroyAllParticleEmitters(); }
  int Make(float start = 0.0f) {
    return CreateParticleEmitter(start, &params, entries.data(), int(entries.size()), keys.data(), int(keys.size()));
  }
  // Particles created by one update at time t.
  int Step(float t) {
    int before = GetParticleCount();
    UpdateParticles(t);
    return GetParticleCount() - before;
  }
};

TEST_F(Emitters, NeverPositionedReleasesNothing) {
  params.rate = 10.0f;
  int id = Make();
  ASSERT_GT(id, 0);
  EXPECT_EQ(Step(5.0f), 0);
  MoveParticleEmitter(id, 1, 2, 3);
  // Only the last 4 seconds of the 6 at rate 10: births 2.1 .. 6.0 in 0.1 steps.
  EXPECT_EQ(Step(6.0f), 40);
}

TEST_F(Emitters, CountOverDurationAndTheRestAtTheEnd) {
  params.duration = 2.0f;
  params.count = 10;
  int id = Make();
  MoveParticleEmitter(id, 0, 0, 0);
  int total = Step(0.0f);  // the first emission
  EXPECT_EQ(total, 1);
  total += Step(0.5f);     // trunc(11 x 0.5 / 2) = 2
  EXPECT_EQ(total, 3);
  total += Step(1.0f);     // elapsed 0.5 again
  EXPECT_EQ(total, 5);
  total += Step(2.5f);     // the cycle is over: the rest at once
  EXPECT_EQ(total, 10);
  EXPECT_EQ(Step(3.0f), 0);  // ended: the emitter stops
  EXPECT_TRUE(FindParticleEmitter(id)->stopped());
}

TEST_F(Emitters, NoCountNoRateNoDurationGivesExactlyOneParticle) {
  int id = Make();
  MoveParticleEmitter(id, 0, 0, 0);
  EXPECT_EQ(Step(0.0f), 1);
  EXPECT_EQ(Step(1.0f), 0);
  EXPECT_EQ(Step(10.0f), 0);
}

TEST_F(Emitters, RepeatModeWaitsAndStartsANewCycle) {
  params.mode = EMITTER_MODE_REPEAT;
  params.mode_value = 3.0f;
  params.duration = 1.0f;
  params.count = 2;
  int id = Make();
  MoveParticleEmitter(id, 0, 0, 0);
  int total = Step(0.0f) + Step(0.5f) + Step(1.0f);  // 1 first, 1 at 0.5 (trunc 3 x 0.5 = 1), cycle over at 1.0
  EXPECT_EQ(total, 2);
  EXPECT_EQ(Step(1.5f), 0);  // the cycle ended at 1.0: waiting 3 s
  EXPECT_EQ(Step(3.9f), 0);
  EXPECT_EQ(Step(4.1f), 1);  // the new cycle's first particle
  EXPECT_FALSE(FindParticleEmitter(id)->stopped());
}

TEST_F(Emitters, StartDelayHoldsTheFirstEmission) {
  params.start_delay = 2.0f;
  params.rate = 1.0f;
  int id = Make(10.0f);
  MoveParticleEmitter(id, 0, 0, 0);
  EXPECT_EQ(Step(11.0f), 0);
  EXPECT_EQ(Step(12.0f), 1);  // delay over at 12: the first emission
  EXPECT_EQ(Step(13.5f), 1);  // elapsed 1.5 x rate 1
}

TEST_F(Emitters, ALongPauseReleasesOnlyTheLastFourSeconds) {
  params.rate = 2.0f;
  int id = Make();
  MoveParticleEmitter(id, 0, 0, 0);
  EXPECT_EQ(Step(0.0f), 1);
  // 10 s at 2 per second: 20 births spread over (0, 10], those at 6.0 and before are dropped.
  EXPECT_EQ(Step(10.0f), 8);
}

TEST_F(Emitters, SweepAndPingPongSpreadAngles) {
  // A spread of 30 degrees towards axis A from direction +y: the angle shows in atan(x / y).
  auto angles = [&](int mode) {
    DestroyAllParticleEmitters();
    params.mode = mode;
    params.mode_value = 10.0f;
    params.spread_a = 30.0f;
    params.rate = 1.0f;
    int id = Make();
    MoveParticleEmitter(id, 0, 0, 0);
    std::vector<int> out;
    for (int k = 0; k < 10; ++k) {
      UpdateParticles(float(k));
      Vec3 d = GetParticleList()->GetDirection();
      // Blend towards +-X by |r| / 90: x = r / 90, y = 1 - |r| / 90 before normalising.
      float r = 90.0f * d.x / (std::fabs(d.x) + d.y);
      out.push_back(int(std::lround(r)));
    }
    return out;
  };
  EXPECT_EQ(angles(EMITTER_MODE_SWEEP), (std::vector<int>{10, 20, 30, -30, -20, -10, 0, 10, 20, 30}));
  EXPECT_EQ(angles(EMITTER_MODE_PINGPONG), (std::vector<int>{10, 20, 30, 20, 10, 0, -10, -20, -30, -20}));
}

TEST_F(Emitters, RandomSpreadAndFrameNames) {
  EXPECT_EQ(RandomSpread(0.005f), 0.0f);
  EXPECT_EQ(RandomSpread(-1.0f), 0.0f);
  korv::srand(7);
  bool negative = false, positive = false;
  for (int i = 0; i < 200; ++i) {
    float v = RandomSpread(1.0f);
    EXPECT_GT(v, -1.0f);
    EXPECT_LT(v, 1.0f);
    EXPECT_FLOAT_EQ(v * 100.0f, std::round(v * 100.0f));
    negative |= v < 0, positive |= v > 0;
  }
  EXPECT_TRUE(negative && positive);
  struct {
    const char* in;
    const char* out;
  } names[] = {{"smoke07", "smoke08"}, {"smoke09", "smoke10"}, {"fire9", "firf0"}, {"a99", "b00"}, {"", ""}};
  for (auto& c : names) {
    char buf[16];
    std::strcpy(buf, c.in);
    NextFrameName(buf);
    EXPECT_STREQ(buf, c.out) << c.in;
  }
}

TEST_F(Emitters, IdsAreNeverGivenOutTwice) {
  int a = Make();
  StopParticleEmitter(a);
  UpdateParticles(0.0f);
  EXPECT_EQ(ParticleEmitterExists(a), 0);  // stopped without particles: removed
  int b = Make();
  EXPECT_GT(b, a);
  EXPECT_EQ(FindParticleEmitter(b)->id, b);
  EXPECT_EQ(FindParticleEmitter(999999), nullptr);
  StopParticleEmitter(999999);  // unknown ids do nothing
  EXPECT_EQ(IsParticleEmitterVisible(999999), 0);
}

TEST_F(Emitters, DefinitionsAreCheckedAtCreation) {
  EXPECT_EQ(CreateParticleEmitter(0, &params, nullptr, 0, keys.data(), 1), -1);
  EXPECT_EQ(CreateParticleEmitter(0, &params, entries.data(), 1, nullptr, 0), -1);
  // Keys beyond the table and an entry without keys are refused.
  std::vector<ParticleParamEntry> bad = {{13, 0, 2, 0, 0}};
  EXPECT_EQ(CreateParticleEmitter(0, &params, bad.data(), 1, keys.data(), 1), -1);
  bad = {{13, 1, 1, 0, 0}};
  EXPECT_EQ(CreateParticleEmitter(0, &params, bad.data(), 1, keys.data(), 1), -1);
  bad = {{13, 0, 0, 0, 0}};
  EXPECT_EQ(CreateParticleEmitter(0, &params, bad.data(), 1, keys.data(), 1), -1);
  // A count or rate no effect has (a damaged file) would release millions of particles at once.
  for (auto [count, rate] : {std::pair{kEmitterMaxCount + 1, 30.0f}, std::pair{0, 1e30f}}) {
    ParticleEmitterParams huge = params;
    huge.count = count;
    huge.rate = rate;
    EXPECT_EQ(CreateParticleEmitter(0, &huge, entries.data(), 1, keys.data(), 1), -1) << count << " " << rate;
  }
  // Numbers that are not finite: in the block, in a key time, in a float key's value; a float key
  // beyond any effect's range. A colour key holds bits, whatever float they would spell.
  const float nan = std::nanf(""), inf = HUGE_VALF;
  using Field = float ParticleEmitterParams::*;
  const struct { Field field; float block; uint32_t type; float time, value; bool made; } numbers[] = {
      {&ParticleEmitterParams::lifetime, nan, 13, 0.0f, 1.0f, false},
      {&ParticleEmitterParams::rate, inf, 13, 0.0f, 1.0f, false},
      {&ParticleEmitterParams::spread_b, -inf, 13, 0.0f, 1.0f, false},
      {&ParticleEmitterParams::frame_time, nan, 13, 0.0f, 1.0f, false},
      {nullptr, 0, 13, nan, 1.0f, false},
      {nullptr, 0, 0, -inf, 1.0f, false},
      {nullptr, 0, 1, 0.0f, nan, false},
      {nullptr, 0, 13, 0.0f, -inf, false},
      {nullptr, 0, 1, 0.0f, -5.8e25f, false},
      {nullptr, 0, 13, 0.0f, kEmitterMaxKeyValue, true},
      {nullptr, 0, 0, 0.0f, nan, true},
      {nullptr, 0, 11, 0.0f, inf, true}};
  for (const auto& c : numbers) {
    ParticleEmitterParams p = params;
    if (c.field) p.*c.field = c.block;
    ParticleParamEntry e = {c.type, 0, 1, 0, 0};
    ParticleKey k = {c.time, 0, 0.0f};
    k.set_fvalue(c.value);
    EXPECT_EQ(CreateParticleEmitter(0, &p, &e, 1, &k, 1) > 0, c.made)
        << "type " << c.type << ", time " << c.time << ", value " << c.value << ", block " << c.block;
  }
  // Unterminated names are cut; no frames means no texture.
  std::memset(params.texture_name, 'x', sizeof params.texture_name);
  std::memset(params.texture_folder, 'y', sizeof params.texture_folder);
  params.frame_count = -3;
  int id = Make();
  ASSERT_GT(id, 0);
  ParticleEmitter* e = FindParticleEmitter(id);
  EXPECT_EQ(std::strlen(e->params.texture_name), 15u);
  EXPECT_EQ(std::strlen(e->params.texture_folder), 63u);
  EXPECT_TRUE(e->frames.empty());

  // A node record without keys cannot start an emitter.
  EmitterNodeRecord node;
  std::memcpy(node.params, &params, sizeof params);
  node.entries.assign(reinterpret_cast<const uint8_t*>(entries.data()),
                      reinterpret_cast<const uint8_t*>(entries.data()) + 8);
  node.entry_count = 1;
  EXPECT_EQ(CreateNodeEmitter(0, &node), -1);
  node.keys.assign(reinterpret_cast<const uint8_t*>(keys.data()), reinterpret_cast<const uint8_t*>(keys.data()) + 12);
  node.key_count = 1;
  EXPECT_GT(CreateNodeEmitter(0, &node), 0);
  EXPECT_EQ(EmitterNodeDelay(&node), -1.0f);
  params.duration = 2.5f;
  params.flags = EMITTER_REDUCED_STATE;
  std::memcpy(node.params, &params, sizeof params);
  EXPECT_EQ(EmitterNodeDelay(&node), 2.5f);
  EXPECT_EQ(EmitterNodeFlag80(&node), 1);
}

TEST_F(Emitters, SingleParticleFollowsAndEndsWithItsEmitter) {
  params.type = EMITTER_SINGLE;
  params.lifetime = 1.0f;
  params.flags = EMITTER_MOVING;
  int id = Make();
  MoveParticleEmitter(id, 5, 0, 0);
  UpdateParticles(0.0f);
  ParticleEmitter* e = FindParticleEmitter(id);
  ASSERT_NE(e->single, nullptr);
  EXPECT_EQ(GetParticleCount(), 1);
  MoveParticleEmitter(id, 6, 0, 0);
  EXPECT_EQ(e->moved, 1);
  UpdateParticles(3.0f);  // past its lifetime the single particle holds on and follows
  EXPECT_EQ(GetParticleCount(), 1);
  EXPECT_FLOAT_EQ(GetParticleList()->position.x, 6.0f);
  StopParticleEmitter(id);
  EXPECT_TRUE(GetParticleList()->dead());
  UpdateParticles(3.1f);  // the dead particle goes, then the emitter
  EXPECT_EQ(GetParticleCount(), 0);
  UpdateParticles(3.2f);
  EXPECT_EQ(ParticleEmitterExists(id), 0);
}

TEST_F(Emitters, MovingEmittersCarryTheirParticles) {
  params.flags = EMITTER_MOVING;
  int id = Make();
  MoveParticleEmitter(id, 0, 0, 0);
  UpdateParticles(0.0f);
  MoveParticleEmitter(id, 10, 0, 0);
  MoveParticlesWithEmitters();
  UpdateParticles(0.05f);
  EXPECT_FLOAT_EQ(GetParticleList()->position.x, 10.0f);
  DestroyParticleEmitter(id);  // its particles go with it
  EXPECT_EQ(GetParticleCount(), 0);
}

}  // namespace
