// Particle curves, sub-steps, wind and lifetimes.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "render/Particle.h"
#include "render/ParticleEmitter.h"
#include "services/GameRandom.h"

namespace {

ParticleKey Key(float time, float value, float random = 0.0f) {
  ParticleKey k = {time, 0, random};
  k.set_fvalue(value);
  return k;
}

struct Particles : ::testing::Test {
  ParticleEmitterParams params = {};
  std::vector<ParticleParamEntry> entries;
  std::vector<ParticleKey> keys;
  void SetUp() override {
    korv::srand(3);
    DestroyAllParticleEmitters();
    params.direction = {0, 0, 1};
    params.lifetime = 2.0f;
    theWindDirection = {1, 0, 0};
    theWindStrength = 0.0f;
  }
  void TearDown() override {
    DestroyAllParticleEmitters();
    theWindDirection = {1, 0, 0};
    theWindStrength = 0.0f;
  }
  void Entry(uint32_t type, std::vector<ParticleKey> k) {
    entries.push_back({type, uint8_t(keys.size()), uint8_t(k.size()), 0, 0});
    keys.insert(keys.end(), k.begin(), k.end());
  }
  // Emits one particle at time 0 and returns it.
  Particle* Spawn() {
    int id = CreateParticleEmitter(0.0f, &params, entries.data(), int(entries.size()), keys.data(), int(keys.size()));
    EXPECT_GT(id, 0);
    MoveParticleEmitter(id, 0, 0, 0);
    UpdateParticles(0.0f);
    return GetParticleList();
  }
};

TEST_F(Particles, CurvesColourAlphaAndAngularSpeed) {
  ParticleKey black = {0.0f, 0x000000, 0}, orange = {1.0f, 0xFF8000, 0};
  Entry(0, {black, orange});
  Entry(1, {Key(0.0f, 1.0f), Key(1.0f, 0.0f)});
  Entry(3, {Key(0.0f, -1.0f)});
  Entry(5, {Key(0.0f, 2.0f), Key(0.5f, 4.0f), Key(1.0f, 10.0f)});
  Particle* p = Spawn();
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->argb, 0xFF000000u);  // alpha key 1.0: top byte 0xFF
  UpdateAllParticles(1.0f);          // a = 0.5
  EXPECT_EQ(p->argb & 0xFFFFFFu, 0x7F4000u);  // per-channel truncation
  EXPECT_EQ(p->argb >> 24, 127u);
  EXPECT_FLOAT_EQ(p->width, 4.0f);
  // -1 rad/s over 1 s from angle 0, in sub-steps: 2 pi - 1.
  EXPECT_NEAR(p->angle, 2.0f * float(M_PI) - 1.0f, 1e-4f);
  UpdateAllParticles(1.5f);          // a = 0.75: between the second and the last width key
  EXPECT_FLOAT_EQ(p->width, 7.0f);
  // Extrapolation before the first key's time.
  entries.clear();
  keys.clear();
  Entry(4, {Key(0.5f, 2.0f), Key(1.0f, 4.0f)});
  Particle* q = Spawn();
  EXPECT_FLOAT_EQ(q->height, 0.0f);  // 2 + (0 - 0.5) / 0.5 x 2
}

TEST_F(Particles, SubStepsOfATenthOfASecond) {
  // Speed 1 along +z and angular speed 1.
  Entry(6, {Key(0.0f, 1.0f)});
  Entry(3, {Key(0.0f, 1.0f)});
  Particle* p = Spawn();
  float last = p->last_update;
  // The updates land on +0, +0.1, +0.2 and +0.35: the position integrates all of them.
  UpdateAllParticles(last + 0.35f);
  EXPECT_NEAR(p->position.z, 0.35f, 1e-5f);
  EXPECT_FLOAT_EQ(p->last_update, last + 0.35f);
  EXPECT_NEAR(p->angle, 0.35f, 1e-5f);
}

TEST_F(Particles, WindTurnsTheDirectionAndAddsSpeed) {
  params.flags = EMITTER_WIND;
  Entry(6, {Key(0.0f, 0.0f)});
  Particle* p = Spawn();
  // Strength 0, factor 1: each update turns each component by 0.01; speed stays.
  Vec3 d = p->GetDirection();
  EXPECT_FLOAT_EQ(d.x, 0.01f);
  EXPECT_FLOAT_EQ(d.z, 0.99f);
  EXPECT_FLOAT_EQ(p->speed, 0.0f);
  // Strength 10: step 10 / 50 + 0.01 = 0.21 per component, speed target 10 (the speed curve sets 0
  // again before the wind each update).
  theWindStrength = 10.0f;
  UpdateAllParticles(0.05f);
  d = p->GetDirection();
  EXPECT_NEAR(d.x, 0.22f, 1e-5f);
  EXPECT_NEAR(d.z, 0.78f, 1e-5f);
  EXPECT_NEAR(p->speed, 0.21f, 1e-5f);
  // Wind factor 0 (switch off): straight into the wind at once, no speed gained.
  entries.clear();
  keys.clear();
  Entry(12, {{0.0f, 0, 0.0f}});
  Particle* q = Spawn();
  d = q->GetDirection();
  EXPECT_FLOAT_EQ(d.x, 1.0f);
  EXPECT_FLOAT_EQ(d.z, 0.0f);
  EXPECT_FLOAT_EQ(q->speed, 0.0f);
}

TEST_F(Particles, ZeroLifetimeLivesOneFrame) {
  params.lifetime = 0.0f;
  params.frame_count = 3;  // three frames over no lifetime must not divide by zero
  Entry(13, {Key(0.0f, 1.0f)});
  Particle* p = Spawn();
  EXPECT_FALSE(p->dead());
  EXPECT_EQ(p->frame, 0);
  EXPECT_EQ(GetParticleCount(), 1);
  UpdateAllParticles(0.05f);
  EXPECT_TRUE(p->dead());
  EXPECT_EQ(GetParticleCount(), 1);  // still drawn this frame
  UpdateAllParticles(0.1f);
  EXPECT_EQ(GetParticleCount(), 0);
}

TEST_F(Particles, SingleParticlesLoopOrHoldTheirEndValues) {
  params.type = EMITTER_SINGLE;
  params.flags = EMITTER_LOOP;
  Entry(5, {Key(0.0f, 0.0f), Key(1.0f, 10.0f)});
  Particle* p = Spawn();
  UpdateAllParticles(5.0f);  // lifetime 2, age 5: a = 0.5 with the cursor restarted
  EXPECT_FLOAT_EQ(p->width, 5.0f);
  DestroyAllParticleEmitters();
  params.flags = 0;
  Particle* q = Spawn();
  UpdateAllParticles(5.0f);
  EXPECT_FLOAT_EQ(q->width, 10.0f);
  EXPECT_FALSE(q->dead());
}

TEST_F(Particles, RandomPartsVaryFloatCurvesButNotColours) {
  Entry(5, {Key(0.0f, 10.0f, 5.0f)});
  Entry(0, {{0.0f, 0x123456, 5.0f}});
  Particle* a = Spawn();
  Particle* b = Spawn();
  EXPECT_NE(a->width, b->width);
  EXPECT_GT(a->width, 5.0f);
  EXPECT_LT(a->width, 15.0f);
  EXPECT_EQ(a->argb & 0xFFFFFFu, 0x123456u);
  EXPECT_EQ(b->argb & 0xFFFFFFu, 0x123456u);
}

// The largest numbers an emitter accepts, far outside a curve's sense, give defined results: alpha
// clamped to 0..255, and a colour step made huge by two keys one float step apart keeps the low
// byte of the true step.
TEST_F(Particles, HugeKeyValuesAreClampedBeforeConversion) {
  const struct { std::vector<ParticleKey> keys; uint32_t alpha; } alphas[] = {
      {{Key(0.0f, kEmitterMaxKeyValue)}, 255},
      {{Key(0.0f, -kEmitterMaxKeyValue), Key(1.0f, 0.0f)}, 0},
      {{Key(0.0f, 1e7f)}, 255}};
  for (const auto& c : alphas) {
    entries.clear();
    keys.clear();
    Entry(1, c.keys);
    Entry(14, {Key(0.0f, kEmitterMaxKeyValue)});
    Entry(15, {Key(0.0f, -kEmitterMaxKeyValue)});
    Particle* p = Spawn();
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->argb >> 24, c.alpha) << c.keys[0].fvalue();
  }
  entries.clear();
  keys.clear();
  const float t0 = 0.9f, t1 = std::nextafter(t0, 1.0f);
  Entry(0, {{t0, 0x000000, 0}, {t1, 0x0000FF, 0}});
  Particle* p = Spawn();  // a = 0: f = -0.9 / (t1 - t0), about -1.5e7, times 255 beyond the int range
  ASSERT_NE(p, nullptr);
  const float step = (0.0f - t0) / (t1 - t0) * 255.0f;
  ASSERT_LT(step, -2147483648.0f);
  EXPECT_EQ(p->argb & 0xFFFFFFu, uint32_t(int64_t(step)) & 0xFFu);
}

}  // namespace
