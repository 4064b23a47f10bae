// The flare table file, the occlusion weights and where the flare sprites go.
#include <cmath>
#include <cstring>

#include "WorldFixture.h"
#include "platform/fs/Fs.h"
#include "render/LensFlares.h"
#include "render/MapEnvironment.h"

namespace {

TEST(LensFlareFile, LinesOfFourNumbersMakeElements) {
  LensFlareElement t[kLensFlareMax];
  const char* text =
      "a header line\n"
      "7 50 20 100\n"
      "1 2 3\n"
      "-3 10 10 50\r\n"
      "0 0 0 0\n"
      "2 0 10 200\n"
      "4 25 5 -5";
  ASSERT_EQ(ParseLensFlareText(text, t, 0), 5);
  EXPECT_EQ(t[0].texture, 4);  // above 4 counts as 4 ("halfring")
  EXPECT_FLOAT_EQ(t[0].position, 0.5f);
  EXPECT_FLOAT_EQ(t[0].size, 0.2f);
  EXPECT_EQ(t[0].colour, 0xFFFFFFFFu);
  EXPECT_EQ(t[1].texture, 0);  // a negative index selects the first texture
  EXPECT_EQ(t[1].colour, 0xFF808080u);
  EXPECT_EQ(t[2].colour, 0xFF000000u);
  EXPECT_EQ(t[3].colour, 0xFFFFFFFFu);
  EXPECT_EQ(t[4].colour, 0xFF000000u);

  std::string many;
  for (int i = 0; i < 45; ++i) many += "1 10 10 10\n";
  EXPECT_EQ(ParseLensFlareText(many.c_str(), t, 0), kLensFlareMax);
}

TEST(LensFlareCover, CentreCountsFourOfTwelve) {
  bool none[9] = {}, centre[9] = {}, all[9], one[9] = {};
  centre[8] = true;
  one[3] = true;
  for (bool& b : all) b = true;
  EXPECT_FLOAT_EQ(LensFlareCover(none), 1.0f);
  EXPECT_FLOAT_EQ(LensFlareCover(centre), 2.0f / 3.0f);
  EXPECT_FLOAT_EQ(LensFlareCover(one), 11.0f / 12.0f);
  EXPECT_FLOAT_EQ(LensFlareCover(all), 0.0f);
  int rgb[3];
  UnpackRGB(0x123456, rgb);
  EXPECT_EQ(rgb[0], 0x12);
  EXPECT_EQ(rgb[1], 0x34);
  EXPECT_EQ(rgb[2], 0x56);
}

class LensFlareDraw : public WorldFixture {
 protected:
  void SetUp() override {
    WorldFixture::SetUp();
    ASSERT_TRUE(pfs::MakeDir("data\\textures"));
    ASSERT_TRUE(pfs::MakeDir("data\\textures\\lensflare"));
    const char* def = "2 0 50 100\n1 50 10 50\n4 100 20 40\n";
    ASSERT_TRUE(pfs::WriteFileAtomic("data\\textures\\lensflare\\def", def, std::strlen(def)));
    LoadLensFlares();
    ASSERT_EQ(GetLensFlareCount(), 3);
    ASSERT_EQ(crBeginFrame(), 0);
    fake.ClearCalls();
  }
  void TearDown() override {
    crEndFrame(false);
    WorldFixture::TearDown();
  }
};

TEST_F(LensFlareDraw, SpritesLieOnTheLineFromTheSunThroughTheCentre) {
  Vec3 sun = {0.6f, 0.8f, 0.0f};
  Look({0, 100, 0}, {60, 180, 100});  // the sun off the view axis
  DrawLensFlare(&sun, 1.0f);
  std::vector<StdVertex> v = Drawn();
  ASSERT_EQ(v.size(), 12u);
  Vec3 up, right, F;
  crGetCameraAxes(&up, &right, &F);
  const float facing = F.Dot(&sun);
  const Vec3 C = crCameraPos;
  const Vec3 B = {C.x + sun.x * 4 / facing, C.y + sun.y * 4 / facing, C.z + sun.z * 4 / facing};
  const Vec3 A = {C.x + 4 * F.x, C.y + 4 * F.y, C.z + 4 * F.z};
  const float pos[3] = {0.0f, 0.5f, 1.0f};
  for (int e = 0; e < 3; ++e) {
    Vec3 mid = {0, 0, 0};
    for (int k = 0; k < 4; ++k) mid = {mid.x + v[e * 4 + k].x / 4, mid.y + v[e * 4 + k].y / 4, mid.z + v[e * 4 + k].z / 4};
    // P = B + 2 (A - B) x position: the sun's point, the centre, the mirrored point.
    EXPECT_NEAR(mid.x, B.x + 2 * (A.x - B.x) * pos[e], 1e-3f) << e;
    EXPECT_NEAR(mid.y, B.y + 2 * (A.y - B.y) * pos[e], 1e-3f) << e;
    EXPECT_NEAR(mid.z, B.z + 2 * (A.z - B.z) * pos[e], 1e-3f) << e;
  }
  // s = dot(F, D) x k x D.y for the first element's full white.
  const uint32_t g = uint32_t(std::floor(255.0f * facing * 0.8f + 0.5f));
  EXPECT_EQ(v[0].diffuse, 0xFF000000u | g << 16 | g << 8 | g);
}

TEST_F(LensFlareDraw, NothingBehindTheCameraOrBelowTheHorizon) {
  Vec3 behind = {0, 0.5f, -0.866f}, below = {0, -0.1f, 0.99f};
  DrawLensFlare(&behind, 1.0f);
  DrawLensFlare(&below, 1.0f);
  EXPECT_EQ(Draws(), 0);
}

TEST_F(LensFlareDraw, TerrainInFrontOfTheCentreSampleWeakensTheFlare) {
  // Land rising in front of the camera hides every sample: no flare at all.
  MakeGrid();
  GridCluster* c = Land(128, 128, 250);
  ASSERT_NE(c, nullptr);
  MapEnvironment& env = theMapEnvironment();
  env.sun_dir = {0.0f, 0.6f, 0.8f};
  Look({16.0f, 150.0f, 16.0f}, {16.0f, 210.0f, 96.0f});
  DrawLensFlares();
  EXPECT_EQ(Draws(), 0);
  // Over the sea nothing is in the way.
  Look({-20000.0f, 150.0f, -20000.0f}, {-20000.0f, 210.0f, -19920.0f});
  DrawLensFlares();
  EXPECT_EQ(Draws(), 3);
}

}  // namespace
