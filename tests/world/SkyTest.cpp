// Cloud counts by weather and their drift, fade and removal; the star field; sky colours.
#include <cmath>

#include "WorldFixture.h"
#include "render/MapEnvironment.h"
#include "support/WeatherKeys.h"
#include "services/GameRandom.h"

namespace {

class SkyTest : public WorldFixture {
 protected:
  void SetUp() override {
    WorldFixture::SetUp();
    MakeGrid();
  }
  WeatherRecord& Weather() { return theGameStateStruct().currentWeather; }
};

TEST_F(SkyTest, CloudTargetsPerWeatherKind) {
  const int expect[4][2] = {{24, 0}, {48, 16}, {24, 32}, {24, 32}};
  for (int k = 0; k < 4; ++k) {
    Weather().type = uint32_t(k);
    grid->set_cloud_cover();
    EXPECT_EQ(grid->sky().top_target, expect[k][0]) << k;
    EXPECT_EQ(grid->sky().dark_target, expect[k][1]) << k;
  }
}

TEST_F(SkyTest, TargetsFollowTheNextWeatherSixtySecondsAhead) {
  Weather().type = 0;
  testsupport::SetWeatherKeys(0, 2, 1000.0f);
  SetClock(930.0f, 0.0f);  // 70 s before: still sunny
  grid->update_sky();
  EXPECT_EQ(grid->sky().dark_target, 0);
  SetClock(950.0f, 0.0f);  // 50 s before: the rain's counts
  grid->update_sky();
  EXPECT_EQ(grid->sky().top_target, 24);
  EXPECT_EQ(grid->sky().dark_target, 32);
}

TEST_F(SkyTest, ResetScattersThenCloudsArriveAtTheUpwindRimOnePerSixSeconds) {
  korv::srand(7);
  Weather().type = 1;
  Weather().windDirection = 0.0f;  // the wind blows towards +x
  SetClock(1.0f, 0.0f);
  grid->update_sky();
  GridSky& s = grid->sky();
  EXPECT_EQ(s.reset, 0);
  // Scattered over the square, the corners beyond the rim leave in the same update.
  EXPECT_EQ(s.top_target, 48);
  EXPECT_GT(s.top_active, 24);
  EXPECT_LE(s.top_active, 48);
  for (int i = 0; i < 48; ++i) {
    const float d = std::hypot(s.top[i].x, s.top[i].z);
    if (i >= s.top_active) {
      EXPECT_GT(d, 1700.0f) << i;
    }
    EXPECT_LE(std::fabs(s.top[i].x), 1700.0f);
    EXPECT_GE(s.top[i].size, 400.0f);
    EXPECT_LE(s.top[i].size, 600.0f);
  }
  for (int i = 0; i < s.dark_active; ++i) EXPECT_GE(s.dark[i].size, 440.0f - 0.01f);

  // Rain: 16 more dark clouds are wanted; one comes after 6 s, on the rim upwind (x < 0).
  Weather().type = 2;
  s.top_active = s.dark_active = 0;
  SetClock(5.0f, 0.0f);
  grid->update_sky();
  EXPECT_EQ(s.dark_active, 0);
  SetClock(7.5f, 0.0f);
  grid->update_sky();
  ASSERT_EQ(s.dark_active, 1);
  ASSERT_EQ(s.top_active, 1);
  EXPECT_FLOAT_EQ(s.last_cloud_time, 7.5f);
  EXPECT_NEAR(std::hypot(s.dark[0].x, s.dark[0].z), 1700.0f, 0.5f);
  EXPECT_LT(s.dark[0].x, -1400.0f);
  EXPECT_LE(std::fabs(s.dark[0].z), 510.0f);
  // A top cloud added with a dark one is 1.1 times larger.
  EXPECT_GE(s.top[0].size, 440.0f - 0.01f);
  SetClock(9.0f, 0.0f);
  grid->update_sky();
  EXPECT_EQ(s.dark_active, 1);
}

TEST_F(SkyTest, CloudsFadeBeyondFifteenHundredAndLeaveBeyondSeventeenHundred) {
  GridSky& s = grid->sky();
  s.reset = 0;
  s.last_cloud_time = 100.0f;
  s.top_active = 3;
  s.top[0] = SkyCloud{1600.0f, 0.0f, 0.0f, 500.0f, 0.0f, 255, 0};
  s.top[1] = SkyCloud{0.0f, 1750.0f, 0.0f, 500.0f, 0.0f, 255, 1};
  s.top[2] = SkyCloud{100.0f, 0.0f, 0.0f, 500.0f, 0.0f, 0, 2};
  SetClock(50.0f, 0.0f);
  grid->update_sky();
  EXPECT_EQ(s.top[0].fade, 127);
  EXPECT_EQ(s.top_active, 2);
  EXPECT_EQ(s.top[1].variant, 2);  // moved up one place
  EXPECT_EQ(s.top[2].variant, 1);  // the leaver takes the last place
}

TEST_F(SkyTest, DriftFollowsTheWindThroughALowPass) {
  GridSky& s = grid->sky();
  s.reset = 0;
  s.last_cloud_time = 100.0f;
  Weather().windStrength = 10.0f;
  Weather().windDirection = 3.14159265f / 2.0f;  // towards +z
  s.top_active = 1;
  s.top[0] = SkyCloud{0.0f, 0.0f, 0.5f, 500.0f, 0.0f, 255, 0};
  SetClock(50.0f, 0.5f);
  grid->update_sky();
  // Wanted 0.3 x 10 + 6 = 9 along z; one update moves 1 % of the way.
  EXPECT_NEAR(s.drift[1], 0.09f, 1e-4f);
  EXPECT_NEAR(s.drift[0], 0.0f, 1e-4f);
  EXPECT_NEAR(s.top[0].z, 0.09f * 2.0f * 0.5f * 1.5f, 1e-5f);
}

TEST(SkyStars, FollowTheGeneratorFromSeedZero) {
  const SkyStar* stars = SkyStars();
  // The project's rand() is the same formula: seed 0 gives the star values in turn.
  korv::srand(0);
  for (int i = 0; i < kSkyStars; ++i) {
    const float a = float(korv::rand()) * 2.0f * 3.14159265f / 32767.0f;
    const float b = float(korv::rand()) * 3.14159265f / 32767.0f;
    const float size = 0.5f + float(korv::rand()) / 65534.0f;
    EXPECT_FLOAT_EQ(stars[i].size, size) << i;
    // The table's steps of 2 pi / 1024 move a star less than a unit on its sphere of 100.
    EXPECT_NEAR(stars[i].position.x, 100.0f * std::sin(b) * std::cos(a), 1.0f) << i;
    EXPECT_NEAR(stars[i].position.y, 100.0f * std::sin(b) * std::sin(a), 1.0f) << i;
    EXPECT_NEAR(stars[i].position.z, 100.0f * std::cos(b), 1.0f) << i;
  }
  EXPECT_NEAR(stars[0].size, 0.5f + 21238.0f / 65534.0f, 1e-6f);  // 38, 7719, 21238
}

TEST(SkyShapes, DomeHeightAndColours) {
  EXPECT_FLOAT_EQ(SkyDomeHeight(0, 0), 200.0f);
  EXPECT_NEAR(SkyDomeHeight(1200, 1600), -1800.0f, 0.01f);
  EXPECT_FLOAT_EQ(SkyDomeHeight(2100, 0), -(2000.0f / 3.0f - 200.0f));
  theMapEnvironment().sun_dir = {0, 1, 0};
  float sw[3], aw[3];
  SkyWeatherColours(0, sw, aw);
  Vec3 up = {0, 1, 0}, down = {0, -1, 0}, side = {1, 0, 0};
  EXPECT_EQ(SkyColourForDirection(&up, sw, aw), 0x9C9CF8u);
  EXPECT_EQ(SkyColourForDirection(&down, sw, aw), 0x3686C1u);
  EXPECT_EQ(SkyColourForDirection(&side, sw, aw), uint32_t(105 << 16 | 145 << 8 | 220));
  EXPECT_EQ(SkyGreyForDirection(&up), 0xFFFFFFu);
  // Directions from a damaged model's vertices: the colours saturate, NaN gives black.
  Vec3 far = {0, 1e30f, 0}, below = {0, -1e30f, 0}, broken = {std::nanf(""), 0, 0};
  EXPECT_EQ(SkyGreyForDirection(&far), 0xFFFFFFu);
  EXPECT_EQ(SkyGreyForDirection(&broken), 0u);
  EXPECT_EQ(SkyColourForDirection(&far, sw, aw), 0xFFFFFFu);
  EXPECT_EQ(SkyColourForDirection(&below, sw, aw), 0u);
}

TEST_F(SkyTest, NightShowsStarsAndDayNone) {
  MapEnvironment& env = theMapEnvironment();
  env.set_defaults();
  env.times_to_seconds();
  env.daylight = 0.0f;
  env.sun_dir = {0, -1, 0};
  env.far_rgb = 0x203040;
  ASSERT_EQ(crBeginFrame(), 0);
  fake.ClearCalls();
  grid->render_sky();
  int stars = 0;
  for (const d3d7::Call* c : fake.Find("Device::DrawIndexedPrimitiveVB"))
    if (c->indices.size() == 1800) ++stars;
  EXPECT_EQ(stars, 1);
  // The haze rings are the far colour; nothing of the sky is left lit at night.
  for (const StdVertex& v : Drawn()) EXPECT_TRUE((v.diffuse & 0xFFFFFF) == 0x203040 || (v.diffuse & 0xFFFFFF) == 0xFFFFFF || (v.diffuse & 0xFFFFFF) == 0);
  for (float day : {1.0f, std::nanf("")}) {
    env.daylight = day;
    fake.ClearCalls();
    grid->render_sky();
    for (const d3d7::Call* c : fake.Find("Device::DrawIndexedPrimitiveVB")) EXPECT_NE(c->indices.size(), 1800u) << day;
  }
  crEndFrame(false);
}

}  // namespace
