// 2D primitives, particle quads, screen pixels, screenshots, helpers and the built-in screen text
// on the recording fake.
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "CrFakeFixture.h"
#include "core/RunFrame.h"
#include "platform/fs/Fs.h"
#include "render/Cr2D.h"
#include "render/CrText.h"
#include "render/CrTextureCache.h"
#include "screens/GameView.h"
#include "scenario/Screenshot.h"
#include "services/TgaImage.h"

using namespace d3d7;
using crtest::CrFake;

namespace {

// Calls the 2D drawing, screen and text functions and checks what reaches the recording fake or
// the disk. Outlines and fills are read back from the last recorded draw as vertices, while
// particle quads are only queued, so their tests compare the deferred count before and after. Both
// fixtures clear the recorded calls at the end of SetUp, so a test finds only its own draws.
// Several settings, such as the 2D depth and the text font and size, are global, and the tests put
// them back when done.
struct Draw2D : CrFake {
  void SetUp() override {
    OpenWithBuffer();
    ASSERT_EQ(crBeginFrame(), 0);
    fake.ClearCalls();
  }
  // Returns an empty vector when nothing was drawn. The fake records vertices as raw bytes, so the
  // count comes from dividing by the vertex size.
  std::vector<StdVertex> LastDraw() {
    const Call* c = fake.Last("Device::DrawIndexedPrimitiveVB");
    if (!c) return {};
    const auto* v = reinterpret_cast<const StdVertex*>(c->vertices.data());
    return std::vector<StdVertex>(v, v + c->vertices.size() / sizeof(StdVertex));
  }
};

TEST_F(Draw2D, OutlineBorderAndFill) {
  // The arguments run left, right, top, bottom. A negative last argument closes the outline: six
  // points go from the middle of the top edge round the four corners and back.
  crDrawRectOutline(0, 100, 10, 50, 0xFFFF0000u, -1.0f);
  std::vector<StdVertex> v = LastDraw();
  ASSERT_EQ(v.size(), 6u);
  EXPECT_FLOAT_EQ(v[0].x, 50.0f);  // both ends at the middle of the top edge
  EXPECT_FLOAT_EQ(v[5].x, 50.0f);
  EXPECT_FLOAT_EQ(v[2].y, 50.0f);
  EXPECT_EQ(fake.Last("Device::DrawIndexedPrimitiveVB")->args[0], int64_t(prim::LineStrip));

  // With 20 the top edge stays open in the middle: the line starts at 100 - 20 = 80 and ends at 0
  // + 20 = 20.
  crDrawRectOutline(0, 100, 10, 50, 0xFFFF0000u, 20.0f);
  v = LastDraw();
  EXPECT_FLOAT_EQ(v[0].x, 80.0f);
  EXPECT_FLOAT_EQ(v[5].x, 20.0f);

  cr2DDepth = 0.25f;
  // The order is left, right, top, bottom here too, so vertex 2, at (2, 4), is the right bottom
  // corner.
  crFillRect(1, 2, 3, 4, 0x80112233u);
  v = LastDraw();
  ASSERT_EQ(v.size(), 4u);
  EXPECT_FLOAT_EQ(v[2].x, 2.0f);
  EXPECT_FLOAT_EQ(v[2].y, 4.0f);
  EXPECT_FLOAT_EQ(v[0].z, 0.25f);
  EXPECT_EQ(v[3].diffuse, 0x80112233u);
  // The depth is global and would shift the z of later 2D draws.
  cr2DDepth = 0.0f;

  fake.ClearCalls();
  // The test takes draw 1 as the top edge and draw 2 as the right one. The border is 2 wide, so
  // the top edge's inner corner lies at 40 - 2 = 38.
  crDrawBorder(0, 40, 0, 20, 2, 0xFF808080u, 0xFFFFFFFFu, 0xFF000000u);
  auto draws = fake.Find("Device::DrawIndexedPrimitiveVB");
  ASSERT_EQ(draws.size(), 5u);
  const auto* top = reinterpret_cast<const StdVertex*>(draws[1]->vertices.data());
  EXPECT_EQ(top[0].diffuse, 0xFF000000u);  // shade along the top
  EXPECT_FLOAT_EQ(top[2].x, 38.0f);
  const auto* right = reinterpret_cast<const StdVertex*>(draws[2]->vertices.data());
  EXPECT_EQ(right[0].diffuse, 0xFFFFFFFFu);  // light on the right
}

TEST_F(Draw2D, ParticleQuadFadeAndSkipRules) {
  crBuildFogTable(1.0f);
  crFadeRange = 1000.0f;
  // At distance 500 this scale gives 500 * 0.256 = 128, half of the 256 steps, which is where the
  // table below expects a fade of 127.
  crFadeScale = 256.0f / 1000.0f;
  crCameraPos = {0, 0, 0};
  const Vec3 near = {0, 0, 10}, far = {0, 0, 1001}, mid = {0, 0, 500};
  // An expected colour of 0 means there is nothing to draw. With SrcAlpha the fade limits the
  // alpha and leaves the colour alone. With One it scales the colour and keeps the alpha, so 0x80
  // becomes 0x3F at half range, while 0x01 drops to 0 and the whole result with it.
  struct {
    const Vec3* pos;
    uint32_t argb, src;
    uint32_t expected;
  } cases[] = {
      {&far, 0xFFFFFFFFu, blend::SrcAlpha, 0},                  // beyond the fade range
      {&near, 0x00FFFFFFu, blend::SrcAlpha, 0},                 // no alpha to begin with
      {&near, 0x40FFFFFFu, blend::SrcAlpha, 0x40FFFFFFu},       // the smaller alpha
      {&mid, 0xFFFFFFFFu, blend::SrcAlpha, 0x7FFFFFFFu},        // fade 127 halfway
      {&mid, 0xFF000001u, blend::One, 0},                       // additive faded to black
      {&mid, 0x10808080u, blend::One, 0x103F3F3Fu},             // additive: colour scaled
  };
  for (const auto& c : cases)
    EXPECT_EQ(crFadeQuadColor(c.pos, c.argb, c.src), c.expected) << std::hex << c.argb;

  // Quads are queued for later drawing, so the tests watch how far this count moves from its
  // starting value.
  const int before = crGetDeferredCount();
  const Vec3 dir = {0, 0, 1};
  crDrawQuadUpright(&far, 10, 10, -1, 0xFFFFFFFFu, blend::SrcAlpha, blend::InvSrcAlpha);
  EXPECT_EQ(crGetDeferredCount(), before);
  crDrawQuadAcross(&near, 10, 4, -1, 0xFFFFFFFFu, &dir, blend::SrcAlpha, blend::InvSrcAlpha);
  crDrawQuadFacing(&near, 10, 4, -1, 0xFFFFFFFFu, 1.0f, blend::SrcAlpha, blend::InvSrcAlpha);
  EXPECT_EQ(crGetDeferredCount(), before + 2);

  // Along the camera's forward axis the oriented quads are skipped.
  Vec3 up, right, forward;
  // The camera is updated before its axes are read, because its position was set directly above.
  crUpdateCamera();
  crGetCameraAxes(&up, &right, &forward);
  // A quad stretched along the viewing direction is seen end on and has no sideways direction to
  // give it width.
  crDrawQuadAlong(&near, 10, 4, -1, 0xFFFFFFFFu, &forward, blend::SrcAlpha, blend::InvSrcAlpha);
  crDrawQuadAlongScreen(&near, 10, 4, -1, 0xFFFFFFFFu, &forward, blend::SrcAlpha,
                        blend::InvSrcAlpha);
  EXPECT_EQ(crGetDeferredCount(), before + 2);
  // The same quad turned across the view is queued, so it was the direction that caused the skips
  // above.
  crDrawQuadAlong(&near, 10, 4, -1, 0xFFFFFFFFu, &right, blend::SrcAlpha, blend::InvSrcAlpha);
  EXPECT_EQ(crGetDeferredCount(), before + 3);
  // Empties the queue so that these quads do not outlast the test.
  crResetDeferred();
}

TEST_F(Draw2D, ScreenPixelsLockAndScreenshots) {
  uint8_t r, g, b;
  // Read without a lock, the pixel comes back as pure red.
  crGetScreenPixel(1, 1, &r, &g, &b);
  EXPECT_EQ(r, 255);
  EXPECT_EQ(g, 0);
  EXPECT_EQ(b, 0);
  EXPECT_EQ(crUnlockScreen(), -1);
  ASSERT_EQ(crLockScreen(), 0);
  // Locks do not nest: a second one fails and leaves the first in force, as the pixel writes below
  // show.
  EXPECT_EQ(crLockScreen(), -1);
  crPutScreenPixel(3, 2, 0x123456);
  crGetScreenPixel(3, 2, &r, &g, &b);
  EXPECT_EQ(r, 0x12);
  EXPECT_EQ(g, 0x34);
  EXPECT_EQ(b, 0x56);
  // These points lie one step outside each edge of the 640 by 480 screen. They read as black.
  for (auto [x, y] : {std::pair{-1, 0}, {0, -1}, {640, 0}, {0, 480}}) {
    crGetScreenPixel(x, y, &r, &g, &b);
    EXPECT_EQ(r | g | b, 0) << x << "," << y;
    crPutScreenPixel(x, y, 0xFFFFFF);  // dropped
  }
  EXPECT_EQ(crUnlockScreen(), 0);

  // Numbers 0 to 4 are taken, so the automatic choice made for -1 must be 5.
  for (int i = 0; i < 5; ++i) dir.WriteFile("sshot000" + std::to_string(i) + ".tga", "x");
  ASSERT_EQ(SaveScreenshot(-1), 0);
  std::string shot = dir.ReadFile("sshot0005.tga");
  ASSERT_EQ(shot.size(), 18u + 640u * 480u * 3u);
  EXPECT_EQ(shot[2], 2);
  EXPECT_EQ(uint8_t(shot[16]), 24);
  // Bottom row first: pixel (3, 2) lies in file row 477.
  const size_t at = 18 + (size_t(477) * 640 + 3) * 3;
  // TGA stores a 24-bit pixel as blue, green, red, so 0x56 of 0x123456 comes first.
  EXPECT_EQ(uint8_t(shot[at]), 0x56);
  EXPECT_EQ(uint8_t(shot[at + 2]), 0x12);
  // A number given by the caller selects the frame name instead of the next free sshot name.
  ASSERT_EQ(SaveScreenshot(7), 0);
  EXPECT_TRUE(pfs::Exists("frame0007.tga"));
  // When the surface cannot be locked, the save ends with -3 and leaves no temp file for number 6.
  fake.FailNext("Surface::Lock");
  EXPECT_EQ(SaveScreenshot(-1), -3);
  EXPECT_FALSE(pfs::Exists("sshot0006.tga.tmp"));

  // A failed write leaves neither the picture nor its temp file, and clears the request.
  const struct { int failWrite; int want; } failures[] = {{1, -2}, {2, -4}, {481, -4}, {482, -4}};
  for (const auto& c : failures) {
    // Set again on each pass, since every failing save is expected to clear it.
    theGameView().screenshotRequest = true;
    pfs::FailNthWrite(c.failWrite);
    EXPECT_EQ(SaveScreenshot(-1), c.want) << c.failWrite;
    // Zero turns the planned failure off, so it cannot hit a later write.
    pfs::FailNthWrite(0);
    EXPECT_FALSE(theGameView().screenshotRequest);
    EXPECT_FALSE(pfs::Exists("sshot0006.tga")) << c.failWrite;
    EXPECT_FALSE(pfs::Exists("sshot0006.tga.tmp")) << c.failWrite;
  }
  // The failures left no file behind, so number 6 is still free and this save takes it.
  ASSERT_EQ(SaveScreenshot(-1), 0);
  EXPECT_EQ(dir.ReadFile("sshot0006.tga").size(), 18u + 640u * 480u * 3u);
}

TEST(RenderHelpers, RaysAndColours) {
  const Vec3 c = {0, 0, 10}, o = {0, 0, 0}, d = {0, 0, 1}, miss = {1, 0, 0};
  float t = 0, t1 = 0;
  // A sphere of radius 2 centred 10 ahead is entered at 10 - 2 = 8 and left at 10 + 2 = 12.
  EXPECT_EQ(crRaySphereHit(&c, 2, &o, &d, &t), 1);
  EXPECT_FLOAT_EQ(t, 8.0f);
  EXPECT_EQ(crRaySphereSpan(&c, 2, &o, &d, &t, &t1), 1);
  EXPECT_FLOAT_EQ(t1, 12.0f);
  const Vec3 behind = {0, 0, -10};
  // A sphere behind the origin still counts as a hit, with the distance -10 - 2 = -12, so a caller
  // that wants only what lies ahead must check the sign.
  EXPECT_EQ(crRaySphereHit(&behind, 2, &o, &d, &t), 1);
  EXPECT_FLOAT_EQ(t, -12.0f);
  EXPECT_EQ(crRaySphereHit(&c, 2, &o, &miss, &t), 0);

  uint32_t out[3];
  const uint32_t base[3] = {200, 10, 0}, add[3] = {100, 100, 255};
  // A factor of 1 adds slightly less than the full amount: 10 and 100 give 109. The sum 200 + 100
  // stops at 255, and a negative factor leaves the base as it was.
  crColorAddScaled(out, base, add, 1.0f);
  EXPECT_EQ(out[0], 255u);
  EXPECT_EQ(out[1], 109u);
  crColorAddScaled(out, base, add, -1.0f);
  EXPECT_EQ(out[1], 10u);
  // Factors from unnormalised or broken model normals: large ones saturate, NaN adds nothing.
  const uint32_t black[3] = {0, 0, 0}, one[3] = {1, 1, 0};
  // The added colour is 1, so a factor of 100 gives 99. The value 1e30 fits no integer, and
  // converting it without a limit would be undefined in C++.
  const struct { float factor; uint32_t want; } factors[] = {{100.0f, 99}, {1e30f, 255}, {std::nanf(""), 0}};
  for (const auto& c : factors) {
    crColorAddScaled(out, black, one, c.factor);
    EXPECT_EQ(out[0], c.want) << c.factor;
    EXPECT_EQ(out[2], 0u) << c.factor;
  }
}

// The built-in screen text.
struct ScreenText : CrFake {
  void SetUp() override {
    ASSERT_EQ(Open(), 0);
    // Font, colour and size are global, so each test begins by setting them to known values.
    crTextSelectFont(0);
    crTextSetColor(0xFFFFFFFFu);
    crTextSetSize(-1, -1, 0);
    fake.ClearCalls();
  }
  void TearDown() override {
    crTextSelectFont(0);
    crTextSetSize(-1, -1, 0);
    CrFake::TearDown();
  }
  // Joins the vertices of all recorded draws in order, so a test need not know how the text was
  // split into calls. Each drawn character has four, which puts the first vertex of character n,
  // counted from 0, at 4 * n.
  std::vector<ScreenVertex> Quads() {
    std::vector<ScreenVertex> out;
    for (const Call* c : fake.Find("Device::DrawPrimitive")) {
      const auto* v = reinterpret_cast<const ScreenVertex*>(c->vertices.data());
      out.insert(out.end(), v, v + c->vertices.size() / sizeof(ScreenVertex));
    }
    return out;
  }
};

TEST_F(ScreenText, WidthsSizesAndOrder) {
  crTextSetSize(-1, -1, 2);
  // Spacing goes between characters and not after the last one: 3 * 10 - 2 = 28.
  EXPECT_EQ(crTextWidth("abc"), 3 * (8 + 2) - 2);
  // The longest line sets the width of the whole text.
  EXPECT_EQ(crTextWidth("ab\nabcd"), crTextWidth("abcd"));
  EXPECT_EQ(crTextWidth("{FF0000}ab{}"), crTextWidth("ab"));
  // Two lines of 12 give 24, so the spacing of 2 does not add to the height.
  EXPECT_EQ(crTextHeight("a\nb"), 24);
  EXPECT_EQ(crTextWidth(nullptr), 0);

  crTextSelectFont(2);
  crTextSetSize(-1, -1, 1);
  EXPECT_EQ(crTextHeight("x"), 33);
  EXPECT_EQ(crTextCharWidth('a'), 19);  // 19 texels at character width 33
  EXPECT_EQ(crTextCharWidth(0xE9), 0);  // not in the order
  crTextSetSize(-1, 66, 0);
  // A height of 66 is twice the font's own 33, and the width grows with it from 19 to 38.
  EXPECT_EQ(crTextCharWidth('a'), 38);
  crTextSelectFont(1);
  crTextSetSize(-1, -1, 0);
  EXPECT_EQ(crTextCharWidth('a'), 5);
  EXPECT_EQ(crTextCharWidth('z'), 4);
  crTextSelectFont(0);
  crTextSetSize(-1, 24, 0);
  // Font 0 is 12 high, so a height of 24 doubles its width of 8.
  EXPECT_EQ(crTextCharWidth('a'), 16);
}

TEST_F(ScreenText, GlyphTablesFollowTheWidthRows) {
  // The first row of font 2 ends at "n": "o" starts the second row.
  crTextSelectFont(2);
  crTextSetSize(-1, -1, 0);
  crTextDraw(0, 0, "ao", -1);
  std::vector<ScreenVertex> q = Quads();
  ASSERT_EQ(q.size(), 8u);
  EXPECT_NEAR(q[0].u, 0.00005f, 1e-6);
  EXPECT_NEAR(q[4].u, 0.00005f, 1e-6);
  // The o has the same u as the a but lies one row of 33 texels lower in a texture 256 high.
  EXPECT_NEAR(q[4].v, 0.00005f + 33.0f / 256.0f, 1e-6);
  EXPECT_FLOAT_EQ(q[0].z, 0.5f);
  EXPECT_FLOAT_EQ(q[0].rhw, 0.5f);
}

TEST_F(ScreenText, ColourCodesAndCharactersThatOnlyAdvance) {
  // The literal is split before the d because \xE9d would be read as a single hex escape. Five
  // quads come out: a, b, c, one brace for the doubled pair, and d.
  crTextDraw(10, 20, "a{FF0000}b{}c{{\xE9" "d", -1);
  std::vector<ScreenVertex> q = Quads();
  ASSERT_EQ(q.size(), 5u * 4u);
  EXPECT_EQ(q[0].diffuse, 0xFFFFFFFFu);
  EXPECT_EQ(q[4].diffuse, 0xFFFF0000u);
  EXPECT_EQ(q[8].diffuse, 0xFFFFFFFFu);
  // Three characters of 8 after x 10 give 34. The brace and the undrawn code move on another 16,
  // to 50.
  EXPECT_FLOAT_EQ(q[12].x, 34.0f);  // the brace after a, b, c
  EXPECT_FLOAT_EQ(q[16].x, 50.0f);  // d after the code 0xE9, which only advanced
  // Control characters only advance; a character outside the order draws cell 0 in font 0.
  fake.ClearCalls();
  crTextDraw(0, 0, "\x01\x7F", -1);
  q = Quads();
  ASSERT_EQ(q.size(), 4u);
  EXPECT_FLOAT_EQ(q[0].x, 8.0f);
  EXPECT_FLOAT_EQ(q[0].u, 0.0f);
  EXPECT_FLOAT_EQ(q[0].v, 0.0f);

  // A colour code cut off by the end of the text is dropped without reading past it.
  fake.ClearCalls();
  // The array has no terminating zero, so only the length passed to crTextDraw marks its end.
  const char cut[] = {'a', '{', 'F', 'F', '0', '0', '0', '0'};
  crTextDraw(0, 0, cut, int(sizeof cut));
  // The a and the six digits are drawn as seven quads. Only the opening brace disappears.
  EXPECT_EQ(Quads().size(), 7u * 4u);
}

}  // namespace
