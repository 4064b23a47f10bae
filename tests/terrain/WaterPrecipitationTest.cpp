// Water layers by quality and with snow, the foam formula, and the precipitation timeline and
// field, on the recording device.
#include <cmath>

#include "TerrainDrawFixture.h"
#include "render/MapEnvironment.h"
#include "support/WeatherKeys.h"
#include "scenario/GameOptions.h"
#include "scenario/GameStateStruct.h"
#include "terrain/GridPrecipitation.h"

namespace {

uint32_t Entry(int column, int row, int kind, int level) {
  return static_cast<uint32_t>(column) | static_cast<uint32_t>(row) << 11 | static_cast<uint32_t>(kind) << 22 |
         static_cast<uint32_t>(level) << 24;
}

TEST(WaterFoam, AlphaFollowsTheGroundUnderTheWater) {
  struct Case {
    float h;
    int alpha;
  } cases[] = {{40, 0}, {35.5f, 0}, {35, 0}, {17.5f, 127}, {8.75f, 47}, {0, 0}, {-5, 0}};
  for (const Case& c : cases) EXPECT_EQ(WaterFoamAlpha(c.h), c.alpha) << c.h;
}

class WaterDraw : public TerrainDrawFixture {
 protected:
  void SetUp() override {
    TerrainDrawFixture::SetUp();
    MakeGrid();
    land = Land(100, 100, 20);
    // Inland water of kind 0 and of kind 3 (shallow) on the land cluster; sea over an empty
    // cluster and over a land cell.
    grid->water_list() = {Entry(800, 800, 0, 50), Entry(801, 800, 3, 50)};
    grid->sea_list() = {Entry(64 * 8, 64 * 8, 0, 40), Entry(802, 800, 0, 40)};
    crCameraPos = {-12000, 300, -12000};
    crFadeRange = 100000.0f;
    crFadeScale = 256.0f / 100000.0f;
    theMapEnvironment().daylight = 1.0f;
    theMapEnvironment().far_rgb = 0x203040;
  }
  void TearDown() override {
    theGameOptions().water_quality = 0;
    TerrainDrawFixture::TearDown();
  }
  std::vector<const d3d7::Call*> DrawWater(int quality, bool snow) {
    theGameOptions().water_quality = quality;
    grid->set_snow_textures(snow);
    Begin();
    grid->draw_water();
    End();
    return Draws();
  }
  GridCluster* land = nullptr;
};

TEST_F(WaterDraw, LayersByQualityAndWithSnow) {
  struct Case {
    int quality;
    bool snow;
    size_t draws;
  } cases[] = {
      {0, false, 4},   // base layers only
      {1, false, 8},   // + foam on kinds 0-2, cross-fade on the sea, foam on the land sea cell
      {2, false, 10},  // + reflection on both inland entries
      {7, false, 4},   // an unknown option acts as 0
      {2, true, 7},    // ice: one opaque layer per inland entry; the sea unchanged
  };
  for (const Case& c : cases) {
    auto draws = DrawWater(c.quality, c.snow);
    ASSERT_EQ(draws.size(), c.draws) << "quality " << c.quality << " snow " << c.snow;
    for (const d3d7::Call* d : draws) EXPECT_EQ(Vertices(d).size(), 25u);
  }
  // Base alphas: 0x80 for river and ocean kinds, 0xA0 for shallow water.
  auto plain = DrawWater(0, false);
  EXPECT_EQ(Vertices(plain[0])[0].diffuse, 0x80203040u);
  EXPECT_EQ(Vertices(plain[1])[0].diffuse, 0xA0203040u);
  EXPECT_EQ(Vertices(plain[2])[0].diffuse, 0xFF203040u);
  EXPECT_FLOAT_EQ(Vertices(plain[0])[0].y, 50.0f);
  // Ice brightness follows daylight: 255 by day, 128 at night.
  EXPECT_EQ(Vertices(DrawWater(2, true)[0])[0].diffuse, 0xFFFFFFFFu);
  theMapEnvironment().daylight = 0.0f;
  EXPECT_EQ(Vertices(DrawWater(2, true)[0])[0].diffuse, 0xFF808080u);
}

TEST_F(WaterDraw, SeaFoamOnlyOverCellsWithGroundAndTheSeaMoves) {
  float* w = grid->get_wave_params();
  w[0] = 4, w[1] = 2, w[2] = 0.01f, w[3] = 0.03f, w[4] = 1, w[5] = 2;
  SetFrameTime(3.0f);
  auto draws = DrawWater(1, false);
  ASSERT_EQ(draws.size(), 8u);
  // The empty cluster's sea square has base and cross-fade only; the land cell's has foam too.
  auto foam = Vertices(draws[7]);
  // Ground 20 under the middle vertex (the square's first row blends in the empty row beyond the
  // cluster): q = 20/35, u = q + (3 mod 5) x 0.2.
  EXPECT_EQ(foam[12].diffuse >> 24, static_cast<uint32_t>(WaterFoamAlpha(20)));
  EXPECT_NEAR(foam[12].u, 20.0f / 35.0f + 0.6f, 1e-4f);
  bool moved = false;
  for (const StdVertex& v : Vertices(draws[4])) moved |= std::fabs(v.y - 40.0f) > 0.01f;
  EXPECT_TRUE(moved);
}

TEST(Precipitation, IntensityTimeline) {
  struct Case {
    uint32_t now, next;
    float start, t, intensity;
    int kind;
  } cases[] = {
      {0, 2, 100, 95, 0.5f, 2},     // 5 s before rain after sunny weather: half the drops
      {0, 2, 100, 100, 1.0f, 2},    // rain begins
      {0, 3, 100, 80, 0.0f, 0},     // 20 s before: nothing yet
      {2, 3, 100, 99, 1.0f, 2},     // rain followed by snow stays full, still rain
      {3, 0, 100, 97.5f, 0.25f, 3}, // 2.5 s before snow ends in sunny weather
      {1, 1, 100, 99, 0.0f, 0},     // cloudy to cloudy
  };
  for (const Case& c : cases) {
    WeatherRecord now;
    now.type = c.now;
    WeatherKey next;
    next.type = c.next;
    next.startTime = c.start;
    int kind = -1;
    float i = PrecipitationIntensity(now, next, c.t, &kind);
    EXPECT_FLOAT_EQ(i, c.intensity) << c.now << "->" << c.next << " at " << c.t;
    if (c.intensity > 0) {
      EXPECT_EQ(kind, c.kind);
    }
    EXPECT_EQ(static_cast<int>(i * 2048), static_cast<int>(c.intensity * 2048));
  }
  EXPECT_FLOAT_EQ(PrecipitationWrap(-1.0f), 599.0f);
  EXPECT_FLOAT_EQ(PrecipitationWrap(1250.0f), 50.0f);
}

int FakeWeatherTexture(const char*, const char* name, int) {
  return std::strcmp(name, "rain") == 0 ? 11 : std::strcmp(name, "snow") == 0 ? 12 : -1;
}

class PrecipitationDraw : public TerrainDrawFixture {
 protected:
  void TearDown() override {
    theGameStateStruct().currentWeather = WeatherRecord();
    theGameStateStruct().CreateKeyTable(0);
    TerrainDrawFixture::TearDown();
  }
};

TEST_F(PrecipitationDraw, DropsWrapAroundACameraFarFromTheOrigin) {
  SetGridTextureLoader(&FakeWeatherTexture);
  MakeGrid();
  GameStateStruct& gs = theGameStateStruct();
  gs.currentWeather.type = 0;
  testsupport::SetWeatherKeys(0, 2, 105.0f);
  SetFrameTime(100.0f);
  const Vec3 cameras[] = {{-30000.5f, 60, 41999.25f}, {52000, 60, -17000}, {0, 60, 0}};
  for (const Vec3& cam : cameras) {
    crCameraPos = cam;
    Begin();
    grid->draw_precipitation();
    End();
    size_t vertices = 0;
    for (const d3d7::Call* d : Draws()) {
      for (const StdVertex& v : Vertices(d)) {
        // The world matrix carries the camera: positions are relative to it.
        EXPECT_LE(std::fabs(v.x), 301.0f);
        EXPECT_LE(std::fabs(v.z), 301.0f);
        EXPECT_LE(std::fabs(v.y), 311.0f);
      }
      vertices += Vertices(d).size();
    }
    EXPECT_EQ(vertices, 1024u * 3u);  // half of the field 5 s before the rain
  }
}

TEST_F(PrecipitationDraw, NothingWithoutTheSnowTexture) {
  SetGridTextureLoader([](const char*, const char* name, int) { return std::strcmp(name, "rain") == 0 ? 11 : -1; });
  MakeGrid();
  theGameStateStruct().currentWeather.type = 2;
  Begin();
  grid->draw_precipitation();
  End();
  EXPECT_TRUE(Draws().empty());
}

}  // namespace
