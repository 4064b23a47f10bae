// The day/night light: phases and their boundaries, the night blue ramp, the tables, the shade
// direction and degenerate settings.
#include <gtest/gtest.h>

#include <cmath>

#include "render/MapEnvironment.h"

namespace {

// Defaults with the times in seconds, as after loading a map; day 12000 s starting at 3000 s.
MapEnvironment& Env() {
  MapEnvironment& env = theMapEnvironment();
  env.set_defaults();
  env.times_to_seconds();
  // Exactly the default fractions of the day (0.2f x 12000 is not exactly 2400 in floats).
  const float exact[4] = {2400, 3600, 8400, 9600};
  for (int i = 0; i < 4; ++i) env.times[i] = exact[i];
  return env;
}

// The game time at which the time of day is tod.
float At(float tod) { return tod - 3000.0f; }

TEST(MapEnvironment, PhaseTableAndBoundaries) {
  struct Row {
    float tod;
    float daylight;
    int shadow;
    float light0, light2;  // sun light red and blue
  } rows[] = {
      {3000, 0.5f, 50, 1.0f, 0.0f},     // time 0: mid-sunrise, the sunrise light
      {2400, 0.0f, 0, 0.1f, 0.1f},      // exactly t0: sunrise with f = 0
      {3600, 1.0f, 100, 1.0f, 1.0f},    // exactly t1: day, k = 0, the edge shadow
      {6000, 1.0f, 140, 1.0f, 1.0f},    // noon
      {8400, 1.0f, 100, 1.0f, 1.0f},    // exactly t2: still day
      {9000, 0.5f, 50, 1.0f, 0.0f},     // mid-sunset, the sunset light
      {9600, 0.0f, 0, 0.1f, 0.1f},      // t3: the end of sunset is night light
      {0, 0.0f, 0, 0.1f, 0.1f},         // midnight
  };
  for (const Row& r : rows) {
    MapEnvironment& env = Env();
    env.update_daytime(At(r.tod));
    EXPECT_NEAR(env.time_of_day, r.tod, 0.01f);
    EXPECT_NEAR(env.daylight, r.daylight, 1e-4f) << r.tod;
    EXPECT_EQ(env.shadow_now, r.shadow) << r.tod;
    EXPECT_NEAR(env.sun_light[0], r.light0, 1e-4f) << r.tod;
    EXPECT_NEAR(env.sun_light[2], r.light2, 1e-4f) << r.tod;
  }
  MapEnvironment& env = Env();
  env.update_daytime(0.0f);
  EXPECT_NEAR(env.sun_dir.x, -1.0f, 1e-5f);
  EXPECT_NEAR(env.sun_dir.y, 0.0f, 1e-5f);
  EXPECT_EQ(env.far_rgb, 0xFFB100u);
  EXPECT_EQ(env.sun_argb, 0xFFFFFFBFu);  // halfway from (1, 1, 0.5) to white
  // Just after t2 the sunset branch takes over.
  env.update_daytime(At(8401.0f));
  EXPECT_LT(env.daylight, 1.0f);
  env.update_daytime(At(6000.0f));
  EXPECT_GT(env.sun_dir.y, 0.99f);
  EXPECT_EQ(env.far_rgb, 0xB9CCDAu);
  env.update_daytime(At(0.0f));
  EXPECT_LT(env.sun_dir.y, -0.99f);
}

TEST(MapEnvironment, NightBlueRampsAfterSunsetAndBeforeSunrise) {
  struct Row {
    float tod;
    int night200;
    uint32_t sun;
  } rows[] = {
      {10200, 150, 0xFFFF7F7Fu},  // half the ramp after t3: blue 0.25, sunset colour
      {2100, 125, 0xFFFFFF7Fu},   // a quarter of it before t0: blue 0.125, sunrise colour
      {0, 200, 0xFFFFFF7Fu},      // deep night: the full blue
  };
  for (const Row& r : rows) {
    MapEnvironment& env = Env();
    env.object_ambient_scale[0] = 0.5f;
    env.update_daytime(At(r.tod));
    EXPECT_EQ(env.object_ambient_table[200], 100);
    EXPECT_EQ(env.night_ambient_table[200], r.night200) << r.tod;
    EXPECT_EQ(env.sun_argb, r.sun) << r.tod;
  }
}

TEST(MapEnvironment, ShadeDirectionStaysAboveTheHorizon) {
  MapEnvironment& env = Env();
  env.sun_shift = 0.0f;
  for (float tod : {0.0f, 2000.0f, 6000.0f, 11000.0f}) {
    env.update_daytime(At(tod));
    EXPECT_GE(env.shade_dir.y, std::sin(0.2f) - 1e-5f) << tod;
  }
  env.update_daytime(At(0.0f));
  EXPECT_NEAR(env.shade_dir.y, std::sin(0.2f), 1e-5f);
  EXPECT_LT(env.sun_dir.y, 0.0f);
  EXPECT_GE(env.moon_brightness, 0.2f);
  EXPECT_LE(env.moon_brightness, 1.0f);
}

TEST(MapEnvironment, TablesSaturateAndDegenerateSettingsStayFinite) {
  MapEnvironment& env = Env();
  env.sun_light_day[0] = 2.0f;
  env.object_ambient_scale[1] = 3.0f;
  env.update_daytime(At(6000.0f));
  EXPECT_EQ(env.light_table[200][0], 255);
  EXPECT_EQ(env.light_table[200][1], 200);
  EXPECT_EQ(env.object_ambient_table[255], 255);
  // A phase time that is no number (a damaged map file) makes the dusk fraction NaN: no shadow.
  env.times[3] = std::nanf("");
  env.update_daytime(At(9000.0f));
  EXPECT_EQ(env.shadow_now, 0);

  // Every phase boundary at one instant, no night ramp, and a day of no length.
  MapEnvironment& flat = Env();
  for (float& t : flat.times) t = 6000.0f;
  flat.night_ambient_delta = 0.0f;
  for (float tod : {5999.0f, 6000.0f, 6001.0f}) {
    flat.update_daytime(At(tod));
    EXPECT_TRUE(std::isfinite(flat.daylight));
    EXPECT_TRUE(std::isfinite(flat.sun_light[0]));
  }
  flat.update_daytime(At(6000.0f));
  EXPECT_EQ(flat.shadow_now, 140);
  flat.update_daytime(At(5000.0f));
  EXPECT_EQ(flat.night_ambient_table[100], 100);  // the full blue at once, clamped to 1
  flat.day_length = 0.0f;
  flat.update_daytime(123.0f);
  EXPECT_EQ(flat.time_of_day, 0.0f);
  EXPECT_TRUE(std::isfinite(flat.sun_dir.x));
}

TEST(MapEnvironment, LayersSortByHeightKeepingEqualOnesInOrder) {
  MapEnvironment& env = Env();
  const float heights[4] = {5, 9, 9, 1};
  for (int i = 0; i < 4; ++i) env.cloud_layers[i].height = heights[i];
  env.layer_count = 4;
  env.sort_layers();
  const int expect[4] = {1, 2, 0, 3};
  for (int i = 0; i < 4; ++i) EXPECT_EQ(env.layer_order[i], expect[i]);
}

}  // namespace
