// The demo fonts from the demo archive on headless OpenGL: the start-up font slots, markup,
// rectangles and frames, the built-in screen text and a screenshot. The picture goes to
// build/test-output/render/cr_text_screen.png for a person to read.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/d3d7/GlSystem.h"
#include "platform/d3d7/RecordingSystem.h"
#include "platform/fs/Fs.h"
#include "render/CharCache.h"
#include "render/Cr2D.h"
#include "render/CrFont.h"
#include "render/CrText.h"
#include "render/cr.h"
#include "render/CrTexture.h"
#include "scenario/Screenshot.h"
#include "services/FileLibrary.h"
#include "services/LogCapture.h"
#include "support/DemoDevice.h"
#include "support/PngWriter.h"
#include "support/TestSupport.h"

using namespace d3d7;

namespace {

// The size is used for the mode, for reading the picture back and for indexing its pixels, so
// these three have to agree.
constexpr int kW = 640, kH = 480;

// The start-up sequence for a screen below 800 pixels wide.
void CreateStartupFonts() {
  crFontResetSlots();
  LogGeneral("Loading fonts.\n");
  // The order is the loading order, not the slot order. The font "normal" is loaded twice, into
  // slots 3 and 1, so each has its own selection.
  struct {
    int slot;
    const char* name;
  } fonts[] = {{0, "menufont"}, {3, "normal"}, {4, "normal_b"}, {2, "gfx"}, {1, "normal"}};
  for (const auto& f : fonts) {
    // A failed ASSERT leaves this function only; the calling test goes on, and its own checks of
    // the slots have to stop it.
    ASSERT_EQ(crFontCreate(f.slot, "data\\layout\\fonts", f.name, 5, 256), 0);
    // crFontPreload takes no slot and works on the selected font, so the selection must come
    // first. It loads 224 characters from 32 on, that is 32 to 255.
    ASSERT_EQ(crFontSelect(f.slot), 0);
    crFontPreload(32, 224);
  }
}

TEST(CrTextGl, DemoFontsMarkupFramesAndBuiltInText) {
  GlInfo info;
  ASSERT_TRUE(QueryGlInfo(GlMode::Headless, &info)) << "no headless OpenGL context";
  testsupport::TempProgramDir dir;
  LogCapture log;
  FileLibrary& lib = theFileLibrary();
  // The library is one shared object, so mounts left from elsewhere are dropped before the demo
  // archive goes in.
  lib.UnmountAll();
  ASSERT_EQ(lib.MountHostFile((testsupport::RunDir() + "/data/system.fs").c_str(), 0), 1)
      << "run `make build` first: it packs " << testsupport::RunDir() << "/data/system.fs";
  // crInit is not told which system to use, so the headless one has to be in place before it is
  // called.
  ScopedSystem use(GlSystem(GlMode::Headless));

  ASSERT_EQ(crInit(nullptr, false), 0);
  DDDeviceInfo* drv = crGetDeviceList();
  ASSERT_TRUE(drv && drv->devices);
  crSelectDevice(drv, drv->devices);
  ASSERT_EQ(crSetMode(kW, kH, 32, 24, 8, 0, 1), 0);
  crSetVertexBufferSize(3000);
  ASSERT_GE(crSelectVertexBuffer(crCreateVertexBuffer(0x1C2, 3000)), 28);
  // Makes the first crBeginFrame run the recovery, which marks the surfaces valid for drawing.
  crDeviceLost = 1;
  crTDepth = 32;

  log.Reset();
  CreateStartupFonts();
  for (int slot : {0, 1, 2, 3, 4}) {
    ASSERT_NE(crFontGet(slot), nullptr);
    // Slot 2 holds the icon font, which is not held to the 224 characters of the text fonts.
    EXPECT_TRUE(slot == 2 || crFontGet(slot)->glyph_count() == 224) << slot;
  }
  EXPECT_EQ(log.Count("fail"), 0) << log.Text();
  EXPECT_EQ(log.Count("crTGet: loaded data\\layout\\fonts\\gfx"), 1) << log.Text();
  ASSERT_EQ(crTextLoadFont(0, "data\\layout\\font8x12"), 0);
  ASSERT_EQ(crTextLoadFont(1, "data\\layout\\font10"), 0);
  ASSERT_EQ(crTextLoadFont(2, "data\\layout\\font33"), 0);
  for (int f = 0; f < 3; ++f) EXPECT_GE(crTextFontTexture(f), 0) << f;

  crSetClearColor(0x00182040);
  ASSERT_EQ(crBeginFrame(), 0);
  crBegin2D();
  crSetRenderMode(3);
  // Unbinds stage 0 so that the rectangles come out in their plain colours. A font texture still
  // bound there would be mixed into them, and the exact comparisons below would fail.
  crTBind(-1, 0);
  // The arguments run left, right, top, bottom. The pixel (610, 15) checked below lies inside this
  // rectangle, to the right of the title.
  crFillRect(20, 620, 10, 60, 0xFF305080u);
  crDrawBorder(20, 300, 300, 360, 4, 0xFF707070u, 0xFFE0E0E0u, 0xFF202020u);
  crDrawRectOutline(320, 620, 300, 360, 0xFFFFFF00u, 40.0f);

  crFontSetScale(1.0f, 1.0f, 0.0f);
  crFontSetShadow(0xFF000000u, 1, 1);
  crFontSetColor(0xFFFFFFFFu);
  crFontSelect(0);
  crFontPrintShadow(30, 20, "Korvane - The Velmira War", -1);
  crFontSelect(3);
  crFontPrint(30, 80, "Normal: The quick brown fox jumps over the lazy dog 0123456789", -1);
  crFontPrint(30, 100, "Colours: {FF4040}red{} {40FF40}green{} {4080FF}blue{} back to white", -1);
  crFontPrint(30, 120, "{b}Bold slot 4{n} normal {l}menu font{p} selected", -1);
  crFontPrint(30, 140, "Tabs:{m}24{t}48{m}next | Icons {g}{q0}{q1}{q2}{q3}{q9}{q18}{p} end", -1);
  crFontPrint(30, 160, "Scales: {s2020}Big{s0000} base {x15}wide{x0} {y15}tall{y0} {{braces}", -1);
  // A hex escape swallows every hex digit that follows it. The literals are split so that the c of
  // "cole" and the e after \xDF stay letters.
  crFontPrint(30, 200, "Accents: \xC9l\xE8ve \xE0 l'\xE9" "cole, Stra\xDF" "e, \xA9 2024", -1);
  crFontSelect(3);
  crFontSetColor(0xFFFF4040u);
  // The red text stands alone from x = 560, clear of the columns 30 to 539 where white pixels are
  // counted.
  crFontPrint(560, 80, "RRRR", -1);
  crFontSetColor(0xFFFFFFFFu);
  crEnd2D();

  crSetRenderMode(3);
  crTextSelectFont(0);
  crTextSetSize(-1, -1, 0);
  crTextSetColor(0xFFFFFFFFu);
  crTextDraw(30, 380, "Built-in font 0: FPS 60 {FFFF00}yellow{} text", -1);
  crTextSelectFont(1);
  crTextSetSize(-1, -1, 1);
  crTextDraw(30, 400, "Built-in font 1: small proportional text", -1);
  crTextSelectFont(2);
  crTextSetSize(-1, -1, 0);
  crTextDraw(30, 420, "Font 2: Large", -1);
  crTextSelectFont(0);
  ASSERT_EQ(crEndFrame(false), 0);

  std::vector<uint32_t> px = testsupport::ReadBackBuffer(kW, kH);
  // The picture is written before the pixel checks, so a failing run still leaves something to
  // look at.
  testsupport::WritePng(testsupport::TestOutputDir("render") + "/cr_text_screen.png", kW, kH,
                        px.data());
  // Rows follow each other from the top, and the mask drops the alpha byte so that colours compare
  // as plain RGB.
  auto at = [&](int x, int y) { return px[size_t(y) * kW + size_t(x)] & 0xFFFFFFu; };
  // All three channels must pass 0xB0. This leaves room for softened glyph edges but keeps out
  // coloured text, such as yellow with its blue of 0.
  auto light = [&](int x, int y) {
    const uint32_t c = at(x, y);
    return (c & 0xFF) > 0xB0 && (c >> 8 & 0xFF) > 0xB0 && (c >> 16) > 0xB0;
  };
  EXPECT_EQ(at(610, 15), 0x305080u);  // the filled rectangle beside the title
  EXPECT_EQ(at(150, 330), 0x707070u);  // the frame's face
  // The bevels shade from their outer colour to the face.
  EXPECT_LT(at(150, 300) & 0xFF, 0x40u);
  // The top edge starts from 0x20 and stays below 0x40, the bottom edge starts from 0xE0 and stays
  // above 0xC0. The pair also shows which of the two edge colours belongs to which side.
  EXPECT_GT(at(150, 359) & 0xFF, 0xC0u);
  EXPECT_EQ(at(5, 470), 0x182040u);    // background
  // Text leaves white pixels on its line and red ones where it is red.
  int white = 0, red = 0;
  for (int y = 80; y < 96; ++y)
    for (int x = 30; x < 540; ++x) white += light(x, y);
  // The text colour FF4040 has red 0xFF and green 0x40, so it passes both limits. White fails on
  // green and the background 182040 fails on red.
  for (int y = 80; y < 96; ++y)
    for (int x = 560; x < 620; ++x) red += (at(x, y) & 0xFF0000u) > 0xC00000u && (at(x, y) & 0xFF00u) < 0x8000u;
  EXPECT_GT(white, 200);
  EXPECT_GT(red, 20);
  int builtIn = 0;
  for (int y = 380; y < 392; ++y)
    for (int x = 30; x < 200; ++x) builtIn += light(x, y);
  EXPECT_GT(builtIn, 100);

  // With -1 the screenshot picks its number itself; the first one in this run is 0000.
  ASSERT_EQ(SaveScreenshot(-1), 0);
  EXPECT_EQ(pfs::Exists("sshot0000.tga"), true);

  // The depth is a global and would carry over into later tests. Fonts and the vertex buffer are
  // freed while the device still exists, so they come before crShutdown, and the archive is
  // unmounted last.
  crTDepth = -1;
  crFontFreeAll();
  crFreeVertexBuffer(crGetVertexBuffer());
  crShutdown();
  lib.UnmountAll();
}

}  // namespace
