// Mouse cursors: animation with hold frames, skipped frames and loop-back; size and place of
// hardware and texture cursors; the overlay; the system cursor's display counter. Texture cursors
// draw on the recording fake.
#include <gtest/gtest.h>

#include "gui/GuiManager.h"
#include "platform/app/Cursor.h"
#include "platform/fs/Fs.h"
#include "render/CrFakeFixture.h"
#include "render/CrTextureCache.h"
#include "tools/mkdemo/CurFile.h"
#include "tools/mkdemo/TgaWriter.h"

namespace {

CursorRecord* Frames(std::vector<TextureSlot> frames, std::vector<int> times, int loopBack = 0) {
  auto* r = new CursorRecord;
  r->frames = std::move(frames);
  r->frameTimes = std::move(times);
  r->loopBackFrame = loopBack;
  return r;
}

struct Cursors : ::testing::Test {
  GuiManager& gui = theGuiManager();
  void SetUp() override {
    gui.FreeCursors();
    gui.cursorIndex = 0;
    gui.cursorShown = true;
    gui.cursorOverlay = false;
  }
  void TearDown() override {
    gui.FreeCursors();
    gui.cursorIndex = 0;
    gui.cursorFrame = -1;
  }
  // Selects slot 0 holding the record and runs the animation by the given frame times.
  int Animate(CursorRecord* r, const std::vector<float>& steps) {
    gui.SetCursorSlot(0, r);
    gui.SetCursor(0);
    gui.AdvanceCursorFrame(0.0f);  // the first draw starts at frame 0
    for (float s : steps) gui.AdvanceCursorFrame(s);
    return gui.cursorFrame;
  }
};

TEST_F(Cursors, AnimationHoldsSkipsAndLoopsBackInsideTheFrames) {
  struct {
    const char* what;
    std::vector<int> times;
    int loopBack;
    std::vector<float> steps;
    int frame;
  } cases[] = {
      {"steps one frame", {10, 10, 10}, 0, {0.11f}, 1},
      {"the whole time is still the frame", {10, 10, 10}, 0, {0.10f}, 0},
      {"a time of 0 holds", {5, 0, 5}, 0, {0.06f, 100.0f}, 1},
      {"a slow frame skips and loops back", {10, 10, 10, 10}, 2, {0.55f}, 3},
      {"loops back again and again", {10, 10, 10, 10}, 3, {1.05f}, 3},
      {"a bad loop-back frame restarts", {10, 10}, 7, {0.25f}, 0},
      {"a negative one too", {10, 10}, -3, {0.25f}, 0},
      {"missing times hold", {10}, 0, {0.5f}, 1},
  };
  for (const auto& c : cases) {
    gui.FreeCursors();
    CursorRecord* r = Frames(std::vector<TextureSlot>(c.times.size() + (c.times.size() == 1), -1), c.times,
                             c.loopBack);
    EXPECT_EQ(Animate(r, c.steps), c.frame) << c.what;
  }

  // No frames: nothing to step through, the index stays 0, the size is 0.
  gui.FreeCursors();
  EXPECT_EQ(Animate(Frames({}, {}), {1.0f, 1.0f}), 0);
  EXPECT_EQ(gui.GetCursorSize(), 0);
}

TEST_F(Cursors, SelectionNeedsALoadedSetAndRestartsTheAnimation) {
  gui.SetCursor(4);  // no set loaded: ignored
  EXPECT_EQ(gui.GetCursor(), 0);
  gui.SetCursorSlot(0, Frames({-1, -1}, {1, 1}));
  gui.SetCursorSlot(4, Frames({-1, -1}, {1, 1}));
  gui.SetCursor(4);
  EXPECT_EQ(gui.GetCursor(), 4);
  gui.AdvanceCursorFrame(0.0f);
  gui.AdvanceCursorFrame(0.025f);
  EXPECT_EQ(gui.cursorFrame, 1);
  gui.SetCursor(4);
  EXPECT_EQ(gui.cursorFrame, -1);
  gui.SetCursor(9);  // a kind the set lacks: selected, nothing drawn
  EXPECT_EQ(gui.GetCursor(), 9);
  EXPECT_EQ(gui.GetCursorSize(), 0);
  // What hangs under the cursor hangs at the mouse meanwhile.
  gui.ShowCursor(true);
  gui.SetMousePos(120, 80);
  int x = 0, y = 0;
  gui.GetCursorDrawPos(&x, &y);
  EXPECT_EQ(x, 120);
  EXPECT_EQ(y, 80);
  gui.SetCursor(0);  // and the next choice is taken again
  EXPECT_EQ(gui.GetCursor(), 0);
}

TEST_F(Cursors, SystemCursorCounterEndsAtZeroOrMinusOne) {
  for (int start : {-5, -1, 0, 3}) {
    while (papp::CursorDisplayCount() < start) papp::ShowCursor(true);
    while (papp::CursorDisplayCount() > start) papp::ShowCursor(false);
    ShowSystemCursor(true);
    EXPECT_EQ(papp::CursorDisplayCount(), 0) << start;
    ShowSystemCursor(false);
    EXPECT_EQ(papp::CursorDisplayCount(), -1) << start;
  }
}

TEST_F(Cursors, HardwareCursorIsSize32AndPlaced16UpLeft) {
  const auto file = mkdemo::CurFileBytes(32, 32, 0, 0, 32, [](int, int) { return 0xffffffffu; });
  auto* r = new CursorRecord;
  r->hardwareCursor = papp::CreateCursorFromCur(file.data(), file.size());
  ASSERT_NE(r->hardwareCursor, nullptr);
  gui.SetCursorSlot(0, r);
  gui.SetCursor(0);
  EXPECT_EQ(papp::CurrentCursor(), r->hardwareCursor);
  EXPECT_EQ(papp::CursorDisplayCount(), 0);
  gui.SetMousePos(100, 50);
  int x, y;
  gui.GetCursorDrawPos(&x, &y);
  EXPECT_EQ(gui.GetCursorSize(), 32);
  EXPECT_EQ(x, 84);
  EXPECT_EQ(y, 34);

  // Hidden: the system cursor too, and the last place is kept.
  gui.ShowCursor(false);
  EXPECT_EQ(papp::CursorDisplayCount(), -1);
  gui.SetMousePos(0, 50);
  gui.GetCursorDrawPos(&x, &y);
  EXPECT_EQ(x, 84);
  gui.ShowCursor(true);
  gui.FreeCursors();
  EXPECT_EQ(papp::CurrentCursor(), nullptr);
}

// Texture cursors on the recording fake.
struct DrawnCursors : crtest::CrFake {
  GuiManager& gui = theGuiManager();
  TextureSlot arrow = -1, cross = -1;
  void SetUp() override {
    OpenWithBuffer();
    ASSERT_TRUE(pfs::MakeDir("data") && pfs::MakeDir("data\\c"));
    ASSERT_TRUE(mkdemo::WriteTga("data\\c\\arrow00.tga", 32, 32, 32, [](int, int) { return 0xffffffffu; }));
    ASSERT_TRUE(mkdemo::WriteTga("data\\c\\cross00.tga", 16, 16, 32, [](int, int) { return 0xffff0000u; }));
    arrow = crTGet("data\\c", "arrow00", 0x80000000u);
    cross = crTGet("data\\c", "cross00", 0x80000000u);
    ASSERT_GE(arrow, 0);
    ASSERT_GE(cross, 0);
    gui.FreeCursors();
    gui.cursorIndex = 0;
    gui.cursorShown = true;
    ASSERT_EQ(crBeginFrame(), 0);
  }
  void TearDown() override {
    gui.FreeCursors();
    gui.cursorIndex = 0;
    gui.cursorOverlay = false;
    gui.SetMousePos(0, 0);
    CrFake::TearDown();
  }
  // The x, y of the first corner of each quad drawn.
  std::vector<std::pair<float, float>> Quads() {
    std::vector<std::pair<float, float>> out;
    for (const d3d7::Call* c : fake.Find("Device::DrawIndexedPrimitiveVB")) {
      const auto* v = reinterpret_cast<const StdVertex*>(c->vertices.data());
      out.emplace_back(v[0].x, v[0].y);
    }
    return out;
  }
};

TEST_F(DrawnCursors, PlacedByTheHotspotWithTheOverlayOnlyForTextureCursors) {
  CursorRecord* r = Frames({arrow}, {0});
  r->hotspotX = 0.25f;
  r->hotspotY = 0.5f;
  gui.SetCursorSlot(0, r);
  gui.SetCursorSlot(GuiManager::kOverlayCursor, Frames({cross}, {0}));
  gui.SetCursor(0);
  gui.SetMousePos(100, 60);
  gui.SetCursorOverlay(true);
  fake.ClearCalls();
  gui.DrawCursor(0.02f);
  auto quads = Quads();
  ASSERT_EQ(quads.size(), 2u);  // cursor, then the overlay over the same square
  EXPECT_FLOAT_EQ(quads[0].first, 92 - 0.5f);
  EXPECT_FLOAT_EQ(quads[0].second, 44 - 0.5f);
  EXPECT_EQ(quads[1], quads[0]);
  int x, y;
  gui.GetCursorDrawPos(&x, &y);
  EXPECT_EQ(x, 92);
  EXPECT_EQ(y, 44);
  EXPECT_EQ(gui.GetCursorSize(), 32);

  // Hidden or suspended: nothing.
  for (bool* flag : {&gui.suspended}) {
    *flag = true;
    fake.ClearCalls();
    gui.DrawCursor(0.02f);
    EXPECT_TRUE(Quads().empty());
    *flag = false;
  }
  gui.cursorShown = false;
  fake.ClearCalls();
  gui.DrawCursor(0.02f);
  EXPECT_TRUE(Quads().empty());
  gui.cursorShown = true;

  // A hardware cursor draws no quad, and so no overlay.
  const auto file = mkdemo::CurFileBytes(32, 32, 0, 0, 32, [](int, int) { return 0xffffffffu; });
  auto* hw = new CursorRecord;
  hw->hardwareCursor = papp::CreateCursorFromCur(file.data(), file.size());
  gui.SetCursorSlot(1, hw);
  gui.SetCursor(1);
  fake.ClearCalls();
  gui.DrawCursor(0.02f);
  EXPECT_TRUE(Quads().empty());
}

// The system draws no overlay over a hardware cursor: while the overlay is on, the overlay's own
// hardware cursor shows in the slot's place (an order not possible must not look possible).
TEST_F(Cursors, HardwareOverlayShowsTheOverlaysCursor) {
  const auto file = mkdemo::CurFileBytes(32, 32, 0, 0, 32, [](int, int) { return 0xffffffffu; });
  CursorRecord* slots[2] = {new CursorRecord, new CursorRecord};
  for (CursorRecord* r : slots) r->hardwareCursor = papp::CreateCursorFromCur(file.data(), file.size());
  gui.SetCursorSlot(4, slots[0]);
  gui.SetCursorSlot(GuiManager::kOverlayCursor, slots[1]);
  gui.SetCursor(4);
  EXPECT_EQ(papp::CurrentCursor(), slots[0]->hardwareCursor);
  gui.SetCursorOverlay(true);
  gui.DrawCursor(0.02f);
  EXPECT_EQ(papp::CurrentCursor(), slots[1]->hardwareCursor);
  gui.SetCursor(4);
  EXPECT_EQ(papp::CurrentCursor(), slots[1]->hardwareCursor);
  gui.SetCursorOverlay(false);
  gui.DrawCursor(0.02f);
  EXPECT_EQ(papp::CurrentCursor(), slots[0]->hardwareCursor);
  gui.FreeCursors();
}

}  // namespace
