// Vertex light: point-light falloff, the sun term and its daylight cut-off, and the blended
// style's per-triangle colour.
#include <gtest/gtest.h>

#include "render/MapEnvironment.h"
#include "render/ModelDrawing.h"
#include "render/VertexLighting.h"

namespace {

struct Lighting : ::testing::Test {
  MapEnvironment& env = theMapEnvironment();
  PointLight red = {};
  const PointLight* lights[1] = {&red};
  void SetUp() override {
    env.set_defaults();
    for (float& c : env.surface_ambient) c = 0.0f;
    for (float& c : env.surface_diffuse) c = 1.0f;
    for (float& c : env.sun_light) c = 1.0f;
    env.sun_dir = {0, 1, 0};
    env.daylight = 0.0f;
    red.position = {0, 0, 0};
    red.set_radii(10.0f, 20.0f);
    red.colour[0] = 1.0f;
  }
  uint32_t RedAt(float distance) {
    Vec3 n = {0, 1, 0}, p = {distance, 0, 0};
    uint32_t c = 0;
    LightVertexPoints(&n, &p, &c, lights, 1, nullptr);
    return (c >> 16) & 0xFF;
  }
};

TEST_F(Lighting, PointLightFalloffBetweenInnerAndOuterRadius) {
  EXPECT_EQ(RedAt(0.0f), 255u);
  EXPECT_EQ(RedAt(9.99f), 255u);
  EXPECT_EQ(RedAt(10.0f), 255u);  // the ramp starts at full colour: no step
  EXPECT_EQ(RedAt(15.0f), 148u);  // (400 - 225) / 300
  EXPECT_EQ(RedAt(20.0f), 0u);    // at the outer radius: counted with factor 0
  EXPECT_EQ(RedAt(20.01f), 0u);
  // Inner equal to outer: a hard edge, no division by zero.
  red.set_radii(5.0f, 5.0f);
  EXPECT_EQ(RedAt(4.0f), 255u);
  EXPECT_EQ(RedAt(5.0f), 0u);
}

TEST_F(Lighting, SunTermNeedsDaylightAboveATenth) {
  Vec3 up = {0, 1, 0}, down = {0, -1, 0}, far = {100, 0, 0}, l = {0, 1, 0};
  const float ambient[3] = {0.2f, 0.2f, 0.2f}, diffuse[3] = {0.5f, 1.0f, 0.0f};
  uint32_t c = 0;
  env.daylight = 0.1f;
  EXPECT_EQ(LightVertexPointsObject(&up, &l, &far, &c, lights, 1, ambient, diffuse), 0xFF333333u);
  env.daylight = 0.11f;
  EXPECT_EQ(LightVertexPointsObject(&up, &l, &far, &c, lights, 1, ambient, diffuse), 0xFFB2FF33u);  // 0.2 + 0.5 red, 0.2 + 1 green
  EXPECT_EQ(LightVertexPointsObject(&down, &l, &far, &c, lights, 1, ambient, diffuse), 0xFF333333u);
  // The terrain form: tint multiplies the lit colour, then the point lights add.
  const float tint[3] = {0.5f, 0.5f, 0.5f};
  Vec3 near = {0, 0, 0};
  env.daylight = 1.0f;
  EXPECT_EQ(LightVertexPoints(&up, &near, &c, lights, 1, tint), 0xFFFF7F7Fu);
  // The sun alone ignores the daylight value.
  env.daylight = 0.0f;
  EXPECT_EQ(LightVertexSun(&up, &c), 0xFFFFFFFFu);
}

TEST_F(Lighting, BlendedTriangleColourFromTheTables) {
  env.set_defaults();
  env.times_to_seconds();
  env.update_daytime(3000.0f);  // noon: every table is the identity
  ASSERT_EQ(env.light_table[128][0], 128);
  const uint32_t ambient = 0x00204060u, diffuse = 0x00808080u;
  EXPECT_EQ(BlendedTriangleColour(0.5f, ambient, diffuse), 0x005F7F9Fu);  // + (127 x 128) >> 8
  EXPECT_EQ(BlendedTriangleColour(0.0f, ambient, diffuse), ambient);      // facing away: ambient
  EXPECT_EQ(BlendedTriangleColour(-1.0f, ambient, diffuse), ambient);
  EXPECT_EQ(BlendedTriangleColour(2.0f, ambient, diffuse), 0x00FFFFFFu);  // not normalised: clamped
  // At night blue takes the night table (ambient scale plus the night blue), red and green not.
  env.object_ambient_scale[0] = 0.5f;
  env.update_daytime(9000.0f);
  EXPECT_EQ(BlendedTriangleColour(0.0f, 0x00646464u, diffuse), 0x00323264u);
}

}  // namespace
