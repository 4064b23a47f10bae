// Bitmap fonts on the recording fake: markup, measuring, shadows, batches, glyph pages and
// refused font files. The fonts are small synthetic ones written by the test.
#include <cstring>
#include <string>
#include <vector>

#include "CrFakeFixture.h"
#include "platform/fs/Fs.h"
#include "render/CharCache.h"
#include "render/CrFont.h"
#include "services/LogCapture.h"
#include "services/TgaImage.h"

using namespace d3d7;
using crtest::CrFake;

namespace {

// Codes 32..127 at 12-pixel steps, 80 to a line of the 1024-wide image; every glyph is solid.
void WriteFont(const testsupport::TempProgramDir& dir, const std::string& name, int height,
               int width, bool withImage = true) {
  // The head is five bytes: first code 32 and glyph count 96 as low-byte-first 16-bit values, then
  // the glyph height.
  std::vector<uint8_t> inf = {32, 0, 96, 0, uint8_t(height)};
  for (int i = 0; i < 96; ++i) {
    // 80 glyphs of 12 pixels take 960 of the 1024 pixels in a line, so codes 112 to 127 fall on
    // the second line. x goes up to 948 and needs two bytes in the record.
    const int code = 32 + i, x = (i % 80) * 12;
    int w = width;
    // These two widths differ on purpose: "W" sets the cell size of the font's pages, and a
    // 4-pixel brace is easy to tell from the other glyphs in the expected quads.
    if (code == 'W') w = 10;
    if (code == '{') w = 4;
    // One four-byte record per glyph: x low, x high, line and width.
    inf.insert(inf.end(), {uint8_t(x), uint8_t(x >> 8), uint8_t(i / 80), uint8_t(w)});
  }
  dir.WriteFile("data/fonts/" + name + ".inf", inf);
  if (!withImage) return;
  TgaHeader h;
  h.imageType = 3;
  h.width = 1024;
  h.height = uint16_t(2 * height);
  h.bitsPerPixel = 8;
  TgaImage img;
  img.Create(h);
  std::memset(img.Pixels(), 255, img.PixelBytes());
  ASSERT_EQ(img.Save(("data\\fonts\\" + name + ".tga").c_str()), TgaImage::kOk);
}

// An image without a metrics file, which crFontCreate still accepts under the name "gfx". Its
// icons are drawn as 16 x 16 quads.
void WriteIcons() {
  TgaHeader h;
  h.imageType = 2;
  h.width = h.height = 128;
  h.bitsPerPixel = 32;
  h.descriptor = TgaHeader::kTopDown;
  TgaImage img;
  img.Create(h);
  std::memset(img.Pixels(), 255, img.PixelBytes());
  ASSERT_EQ(img.Save("data\\fonts\\gfx.tga"), TgaImage::kOk);
}

// Two opposite corners, the texture position of the first corner and the colour of one drawn
// glyph.
struct Quad {
  float x0, y0, x1, y1, u0, v0;
  uint32_t colour;
};

struct Fonts : CrFake {
  LogCapture log;
  void SetUp() override {
    OpenWithBuffer();
    ASSERT_EQ(crBeginFrame(), 0);
    pfs::MakeDir("data");
    pfs::MakeDir("data\\fonts");
    WriteFont(dir, "plain", 10, 6);
    WriteFont(dir, "bold", 12, 8);
    WriteIcons();
    // The slots are cleared before the fonts are created. {b} then draws the 8 x 12 glyphs of slot
    // 4, and {g} the icons of slot 2.
    crFontResetSlots();
    ASSERT_EQ(crFontCreate(0, "data\\fonts", "plain", 4, 256), 0);
    ASSERT_EQ(crFontCreate(3, "data\\fonts", "plain", 4, 256), 0);
    ASSERT_EQ(crFontCreate(4, "data\\fonts", "bold", 4, 256), 0);
    ASSERT_EQ(crFontCreate(2, "data\\fonts", "gfx", 4, 256), 0);
    ASSERT_EQ(crFontSelect(3), 0);
    crFontSetColor(0x80FFFFFFu);
    // The third value is the space between letters. It is 0 here, so the expected positions are
    // plain sums of glyph widths.
    crFontSetScale(1.0f, 1.0f, 0.0f);
    crFontSetShadow(0xFF000000u, 2, 3);
    fake.ClearCalls();
  }
  void TearDown() override {
    // The fonts go first: the base TearDown shuts the device down and then expects no live object,
    // and glyph pages are textures on that device.
    crFontFreeAll();
    CrFake::TearDown();
  }
  std::vector<Quad> Quads() {
    std::vector<Quad> out;
    for (const Call* c : fake.Find("Device::DrawIndexedPrimitiveVB")) {
      const auto* v = reinterpret_cast<const StdVertex*>(c->vertices.data());
      const size_t n = c->vertices.size() / sizeof(StdVertex);
      // Four vertices make a glyph; the first and the third are opposite corners, which is enough
      // to rebuild the rectangle.
      for (size_t i = 0; i + 3 < n; i += 4)
        out.push_back({v[i].x, v[i].y, v[i + 2].x, v[i + 2].y, v[i].u, v[i].v, v[i].diffuse});
    }
    return out;
  }
  // Draws text given without a terminating NUL, so reading past its end is caught.
  std::vector<Quad> Draw(const std::string& text) {
    fake.ClearCalls();
    std::vector<char> exact(text.begin(), text.end());
    EXPECT_EQ(crFontPrintF(100.0f, 50.0f, exact.data(), int(exact.size())), 0);
    return Quads();
  }
};

TEST_F(Fonts, MarkupCodes) {
  // A colour code replaces red, green and blue but keeps the alpha of 0x80 from crFontSetColor; {}
  // goes back to the colour set there.
  const uint32_t white = 0x80FFFFFFu, red = 0x80FF0000u;
  // Text starts at x = 100. A space draws no quad and moves the pen by 5, so "back" begins at 118
  // + 5 = 123. {m} moves to 100 + 24 and {t} to 100 + 48. {s2010} scales by 2.0 and 1.0, and
  // {s0000} returns to the normal size. {x20} and {y20} scale one direction and put the other back
  // to 1, which is why the second "a" is 6 wide and 20 high. After an unknown code such as "{zz"
  // the brace is dropped and the letters are drawn.
  struct Case {
    const char* text;
    std::vector<Quad> quads;  // x0, y0, x1, y1 and colour are compared
  } cases[] = {
      {"{FF0000}red{} back",
       {{100, 50, 106, 60, 0, 0, red}, {106, 50, 112, 60, 0, 0, red}, {112, 50, 118, 60, 0, 0, red},
        {123, 50, 129, 60, 0, 0, white}, {129, 50, 135, 60, 0, 0, white},
        {135, 50, 141, 60, 0, 0, white}, {141, 50, 147, 60, 0, 0, white}}},
      {"a{m}b", {{100, 50, 106, 60, 0, 0, white}, {124, 50, 130, 60, 0, 0, white}}},
      {"a{t}b", {{100, 50, 106, 60, 0, 0, white}, {148, 50, 154, 60, 0, 0, white}}},
      {"{s2010}ab{s0000}c",
       {{100, 50, 112, 60, 0, 0, white}, {112, 50, 124, 60, 0, 0, white}, {124, 50, 130, 60, 0, 0, white}}},
      {"{s2020}a", {{100, 50, 112, 70, 0, 0, white}}},
      {"{x20}a{y20}a", {{100, 50, 112, 60, 0, 0, white}, {112, 50, 118, 70, 0, 0, white}}},
      {"{b}a{p}a", {{100, 50, 108, 62, 0, 0, white}, {108, 50, 114, 60, 0, 0, white}}},
      {"{g}{q5}", {{100, 50, 116, 66, 0, 0, white}}},
      {"{{a", {{100, 50, 104, 60, 0, 0, white}, {104, 50, 110, 60, 0, 0, white}}},
      {"a{", {{100, 50, 106, 60, 0, 0, white}, {106, 50, 110, 60, 0, 0, white}}},
      {"{zz", {{100, 50, 106, 60, 0, 0, white}, {106, 50, 112, 60, 0, 0, white}}},
      {"a\nb", {{100, 50, 106, 60, 0, 0, white}, {100, 60, 106, 70, 0, 0, white}}},
      // Codes cut off by the end of the text.
      {"{s2", {}},
      {"{FF00", {{100, 50, 106, 60, 0, 0, white}, {106, 50, 112, 60, 0, 0, white},
                 {112, 50, 118, 60, 0, 0, white}, {118, 50, 124, 60, 0, 0, white}}},
      {"{x", {}},
      {"{q", {}},
      {"{q6", {}},
      {"{b", {{100, 50, 106, 60, 0, 0, white}}},
      {"{FF0000", {{100, 50, 106, 60, 0, 0, white}, {106, 50, 112, 60, 0, 0, white},
                   {112, 50, 118, 60, 0, 0, white}, {118, 50, 124, 60, 0, 0, white},
                   {124, 50, 130, 60, 0, 0, white}, {130, 50, 136, 60, 0, 0, white}}},
  };
  // Codes cut short fall into two groups. Those that expect digits, such as "{s2" or "{q6", draw
  // nothing, while an unfinished colour or font code loses its brace and is drawn as plain
  // letters: "{FF00" gives four glyphs and "{b" one.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    std::vector<Quad> got = Draw(c.text);
    // Stops the test on a wrong count, because the loop below indexes both lists together.
    ASSERT_EQ(got.size(), c.quads.size());
    for (size_t i = 0; i < got.size(); ++i) {
      EXPECT_FLOAT_EQ(got[i].x0, c.quads[i].x0) << i;
      EXPECT_FLOAT_EQ(got[i].y0, c.quads[i].y0) << i;
      EXPECT_FLOAT_EQ(got[i].x1, c.quads[i].x1) << i;
      EXPECT_FLOAT_EQ(got[i].y1, c.quads[i].y1) << i;
      EXPECT_EQ(got[i].colour, c.quads[i].colour) << i;
    }
  }
}

TEST_F(Fonts, CodeQDrawsThatGlyphAndWideLettersPassTheTab) {
  std::vector<Quad> a = Draw("A");
  // 65 is the code of "A", so equal texture positions prove that the number selects the glyph
  // directly.
  std::vector<Quad> q = Draw("{q65}");
  ASSERT_EQ(a.size(), 1u);
  ASSERT_EQ(q.size(), 1u);
  EXPECT_FLOAT_EQ(q[0].u0, a[0].u0);
  EXPECT_FLOAT_EQ(q[0].v0, a[0].v0);

  // The pen is at 130 after the wide "a", already past the stop at 124, so {m} goes on to the next
  // one at 100 + 2 x 24 = 148.
  crFontSetScale(5.0f, 1.0f, 0.0f);  // "a" is 30 pixels wide
  std::vector<Quad> t = Draw("a{m}b");
  ASSERT_EQ(t.size(), 2u);
  EXPECT_FLOAT_EQ(t[1].x0, 148.0f);
}

TEST_F(Fonts, Measuring) {
  // With a spacing of 1, "abcd" is 4 x 6 + 3 = 27: the gap is counted between letters and not
  // after the last one. A text of several lines is as wide as its widest line. Size codes have no
  // effect on the result, so "{s2010}ab" measures 13, while {b} does count: 8 + 1 + 8 = 17.
  crFontSetScale(1.0f, 1.0f, 1.0f);
  struct {
    const char* text;
    float width;
  } cases[] = {
      {"ab\nabcd", 27}, {"abcd", 27}, {"{s2010}ab", 13}, {"{FF0000}ab{}", 13}, {"{{", 4},
      {"{q65}", 6},     {"a{m}b", 30}, {"a{t}b", 54},     {"{b}ab", 17},        {"", 0},
      {"{s20", 0},      {"{q", 0},
  };
  for (const auto& c : cases) EXPECT_FLOAT_EQ(crFontTextWidth(c.text), c.width) << c.text;
  EXPECT_FLOAT_EQ(crFontTextWidth(nullptr), 0.0f);
  EXPECT_FLOAT_EQ(crFontTextHeight("a\nb\nc"), 30.0f);
  // A null text is as high as one line, although its width is 0.
  EXPECT_FLOAT_EQ(crFontTextHeight(nullptr), 10.0f);
}

TEST_F(Fonts, ShadowKeepsItsColourOverColourCodes) {
  fake.ClearCalls();
  // The shadow is drawn first, so the text lands on top: quads 0 and 1 are the shadow, 2 and 3 the
  // text. Both are moved by half a pixel, so the shadow starts at 10 + 2 - 0.5 = 11.5 and 20 + 3 -
  // 0.5 = 22.5, the text at 9.5. The length -1 means up to the terminating NUL.
  ASSERT_EQ(crFontPrintShadow(10, 20, "{FF0000}x{}y", -1), 0);
  std::vector<Quad> q = Quads();
  ASSERT_EQ(q.size(), 4u);
  EXPECT_EQ(q[0].colour, 0xFF000000u);
  EXPECT_EQ(q[1].colour, 0xFF000000u);
  EXPECT_FLOAT_EQ(q[0].x0, 11.5f);
  EXPECT_FLOAT_EQ(q[0].y0, 22.5f);
  EXPECT_EQ(q[2].colour, 0x80FF0000u);
  EXPECT_EQ(q[3].colour, 0x80FFFFFFu);
  EXPECT_FLOAT_EQ(q[2].x0, 9.5f);
}

TEST_F(Fonts, LongTextsContinueInNewBatches) {
  std::string text(300, 'x');
  std::vector<Quad> q = Draw(text);
  // 3000 / 4 = 750 vertices give 187 whole quads, so 300 letters need two draws of 187 and 113.
  // The position of the last letter shows that the pen carries over from one batch to the next.
  EXPECT_EQ(q.size(), 300u);
  // A quarter of the 3000-vertex buffer holds 187 quads.
  EXPECT_EQ(fake.Count("Device::DrawIndexedPrimitiveVB"), 2u);
  EXPECT_FLOAT_EQ(q[299].x0, 100.0f + 299 * 6);
}

TEST_F(Fonts, FullPagesGiveBackTheirFirstCell) {
  WriteFont(dir, "tiny", 6, 6);
  // The widest glyph ("W") is 10: cells of 12 x 8, so a page of 16 holds two.
  ASSERT_EQ(crFontCreate(5, "data\\fonts", "tiny", 1, 16), 0);
  CharCache* f = crFontGet(5);
  ASSERT_NE(f, nullptr);
  crFontSelect(5);
  // Pages are created when a glyph first needs one, so a new font has none.
  ASSERT_EQ(f->page_count(), 0);
  // Loads "a" and "b", which fill both cells of the single page this font may have; every further
  // glyph has to replace one.
  EXPECT_EQ(crFontPreload('a', 2), 0);
  EXPECT_EQ(f->page_count(), 1);
  TextureSlot page;
  float l, r, t, b;
  ASSERT_EQ(f->get_glyph('c', &page, &l, &r, &t, &b), 0);  // takes the cell of "a"
  EXPECT_FLOAT_EQ(l, 0.0f);
  EXPECT_FLOAT_EQ(t, 0.0f);
  // Texture coordinates cover the glyph's 6 pixels and not the 12-pixel cell.
  EXPECT_FLOAT_EQ(r, 6.0f / 16.0f);
  ASSERT_EQ(f->get_glyph('a', &page, &l, &r, &t, &b), 0);  // loads again into the first cell
  EXPECT_EQ(f->page_count(), 1);
  // Code 20 lies below the font's first code, 32.
  EXPECT_EQ(f->get_glyph(20, &page, &l, &r, &t, &b), -2);

  // The page holds white with the glyph's coverage as alpha; the cell's margin is clear.
  TextureEntry* e = crTGetEntry(page);
  SurfaceDesc d;
  ASSERT_EQ(e->surface->Lock(nullptr, &d, lock::ReadOnly), kOk);
  uint32_t in, margin;
  // Pixels are four bytes: offset 4 is the second pixel, inside the 6-pixel glyph, and offset 24
  // the seventh, the first one beyond it.
  std::memcpy(&in, static_cast<uint8_t*>(d.surface) + 4, 4);
  std::memcpy(&margin, static_cast<uint8_t*>(d.surface) + 6 * 4, 4);
  e->surface->Unlock(nullptr);
  EXPECT_EQ(in, 0xFFFFFFFFu);
  EXPECT_EQ(margin, 0x00FFFFFFu);
}

TEST_F(Fonts, RefusedAndIncompleteFontFiles) {
  // Cells wider than the page: refused with a log line instead of a division by zero.
  WriteFont(dir, "wide", 10, 40);
  log.Reset();
  // A glyph of 40 pixels cannot fit a page of 32. Creation still succeeds but leaves a font
  // without glyphs, so printing returns 0 and widths are 0, unlike the -1 given when no font is
  // selected.
  ASSERT_EQ(crFontCreate(6, "data\\fonts", "wide", 1, 32), 0);
  EXPECT_EQ(crFontGet(6)->glyph_count(), 0);
  EXPECT_EQ(log.Count("do not fit a page of 32"), 1);
  crFontSelect(6);
  EXPECT_EQ(crFontPrintF(0, 0, "abc", -1), 0);
  EXPECT_FLOAT_EQ(crFontTextWidth("abc"), 0.0f);

  // Fewer glyph records than the head announces.
  dir.WriteFile("data/fonts/short.inf", std::vector<uint8_t>{32, 0, 96, 0, 10, 1, 2, 3});
  ASSERT_EQ(crFontCreate(7, "data\\fonts", "short", 1, 256), 0);
  // The head announces 96 glyphs but three bytes follow, less than one record, so none is kept.
  EXPECT_EQ(crFontGet(7)->glyph_count(), 0);

  // Metrics without an image: no quads, but the advance still applies.
  WriteFont(dir, "noimage", 10, 6, false);
  ASSERT_EQ(crFontCreate(8, "data\\fonts", "noimage", 1, 256), 0);
  crFontSelect(8);
  EXPECT_FALSE(crFontGet(8)->image_open());
  EXPECT_TRUE(Draw("ab").empty());
  EXPECT_FLOAT_EQ(crFontTextWidth("ab"), 12.0f);

  // 16 is beyond the last slot. Slot 9 is a valid number, but no font was created there, so
  // selecting it fails in the same way.
  EXPECT_EQ(crFontCreate(16, "data\\fonts", "plain", 1, 256), -1);
  EXPECT_EQ(crFontSelect(16), -1);
  EXPECT_EQ(crFontSelect(9), -1);
  // Freeing the fonts also drops the selection, hence the -1 from the calls below. TearDown frees
  // them again, so the call must bear being repeated.
  crFontFreeAll();
  EXPECT_EQ(crFontPrintF(0, 0, "a", -1), -1);
  EXPECT_FLOAT_EQ(crFontTextWidth("a"), -1.0f);
}

// A preload reads the font image at once; its pages hold the same pixels as glyphs loaded one by
// one.
TEST_F(Fonts, APreloadFillsThePagesAsLoadingOneByOneDoes) {
  WriteFont(dir, "pattern", 6, 7);
  TgaImage img;
  ASSERT_EQ(img.Load("data\\fonts\\pattern.tga"), TgaImage::kOk);
  // The row term is needed: 1024 x 7 is a multiple of 256, so without it all rows would be equal
  // and a glyph copied from the wrong row would go unnoticed.
  for (size_t i = 0; i < img.PixelBytes(); ++i) img.Pixels()[i] = uint8_t(i * 7 + i / 1024 * 13);
  ASSERT_EQ(img.Save("data\\fonts\\pattern.tga"), TgaImage::kOk);
  ASSERT_EQ(crFontCreate(5, "data\\fonts", "pattern", 4, 256), 0);
  ASSERT_EQ(crFontCreate(6, "data\\fonts", "pattern", 4, 256), 0);
  crFontSelect(5);
  // 96 codes from 32 on, the same range and order as the loop below, so both fonts hand out their
  // cells in the same sequence.
  EXPECT_EQ(crFontPreload(32, 96), 0);
  CharCache* one = crFontGet(6);
  TextureSlot page;
  float l, r, t, b;
  for (int code = 32; code < 128; ++code) one->get_glyph(code, &page, &l, &r, &t, &b);
  // Copies a whole page, pitch times height, so gaps and unused cells are compared too. An absent
  // page or a failed lock gives an empty vector, which the loop below rejects; otherwise two
  // failures would compare as equal.
  auto pixels = [](CharCache* f, int p) {
    TextureEntry* e = crTGetEntry(f->page_slot(p));
    SurfaceDesc d;
    std::vector<uint8_t> out;
    if (!e || e->surface->Lock(nullptr, &d, lock::ReadOnly) != kOk) return out;
    const auto* bytes = static_cast<const uint8_t*>(d.surface);
    out.assign(bytes, bytes + size_t(d.pitch) * d.height);
    e->surface->Unlock(nullptr);
    return out;
  };
  CharCache* pre = crFontGet(5);
  // Must hold before the loop, which uses one page number for both fonts. Cells of 12 x 8 give 21
  // x 32 = 672 to a page of 256, so the 96 glyphs fit on one.
  ASSERT_EQ(pre->page_count(), one->page_count());
  for (int p = 0; p < pre->page_count(); ++p) {
    SCOPED_TRACE(p);
    const std::vector<uint8_t> a = pixels(pre, p), c = pixels(one, p);
    ASSERT_FALSE(a.empty());
    EXPECT_TRUE(a == c);
  }
}

}  // namespace
