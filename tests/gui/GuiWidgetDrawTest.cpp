// What the buttons, labels and captions put on the recording device: colours by state, font
// scales and the etched frame, with the demo fonts.
#include <vector>

#include "GuiTestFixture.h"
#include "gui/GuiButton.h"
#include "gui/GuiLabel.h"
#include "render/CrFont.h"
#include "render/CrVertexBuffer.h"
#include "support/DemoDevice.h"

namespace {

using d3d7::Call;

struct DrawnWidgets : guitest::GuiFixture {
  // The order matters: the archive must be mounted before the fonts can be read from it, and the
  // calls are cleared last so that nothing from the set-up counts as drawn. A failed ASSERT here
  // makes gtest skip the test body.
  void SetUp() override {
    GuiFixture::SetUp();
    ASSERT_TRUE(testsupport::MountDemoArchive()) << "run `make build` first";
    ASSERT_TRUE(guitest::LoadDemoFonts());
    ASSERT_EQ(crBeginFrame(), 0);
    fake.ClearCalls();
  }
  void TearDown() override {
    // The fonts go before the base fixture shuts down what they were created on.
    crFontFreeAll();
    GuiFixture::TearDown();
  }
  // The vertices of each draw of the primitive type since the last clear.
  std::vector<std::vector<StdVertex>> Draws(uint32_t type) {
    std::vector<std::vector<StdVertex>> out;
    for (const Call* c : fake.Find("Device::DrawIndexedPrimitiveVB")) {
      // The first recorded argument is the primitive type, stored as a 64-bit integer.
      if (c->args.empty() || c->args[0] != int64_t(type)) continue;
      // The recorded vertices are raw bytes, so this holds only for draws in the StdVertex format.
      // The vertices are copied out and stay valid after the next ClearCalls.
      const auto* v = reinterpret_cast<const StdVertex*>(c->vertices.data());
      out.emplace_back(v, v + c->vertices.size() / sizeof(StdVertex));
    }
    return out;
  }
  // Leaves the slot selected at scale 1, which the callers build on or deliberately change
  // afterwards.
  static float LineHeight(int slot) {
    crFontSelect(slot);
    crFontSetScale(1.0f, 1.0f, 0.0f);
    return crFontTextHeight(nullptr);
  }
};

TEST_F(DrawnWidgets, IconButtonFaceTintAndEdgesFollowTheState) {
  const GuiStyle& s = theGuiManager().Style(0);
  const uint32_t red = 0xffff0000, white = 0xffffffff, dim = 0xff808080, sunk = 0xffa0a0a0;
  // Face: disabled gives colour 7 before anything else, then selected or a hovered red frame gives
  // red, else colour 0. Tint: an enabled pressed button is sunk even when hovered, otherwise
  // hovering or a red frame gives white, else dim. Being disabled also cancels the pressed look,
  // as the last row shows.
  struct Case {
    const char* name;
    bool disabled, hovered, selected, pressed, redFrame;
    uint32_t face, tint;
    bool swapped;
  } cases[] = {
      {"plain", false, false, false, false, false, s.colours[0], dim, false},
      {"hovered", false, true, false, false, false, s.colours[0], white, false},
      {"hovered, red frame", false, true, false, false, true, red, white, false},
      {"red frame, not hovered", false, false, false, false, true, s.colours[0], white, false},
      {"selected", false, false, true, false, false, red, dim, false},
      {"pressed", false, true, false, true, false, s.colours[0], sunk, true},
      {"disabled, selected, hovered, red frame", true, true, true, false, true, s.colours[7], white, false},
      {"disabled, pressed", true, false, false, true, false, s.colours[7], dim, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The button is drawn on its own, without the manager, so its state is set by hand through the
    // flags. Even with the icon -1 an icon fan is drawn, whose tint can be checked.
    GuiIconButton b(GuiRect{10, 10, 50, 50}, -1);
    if (c.disabled) b.flags |= GuiWidget::kDisabled;
    if (c.hovered) b.flags |= GuiWidget::kHovered;
    if (c.pressed) b.state |= GuiButton::kPressed;
    if (c.redFrame) b.state |= GuiButton::kRedFrame;
    b.selected = c.selected;
    fake.ClearCalls();
    const GuiPoint origin{0, 0};
    b.Draw(&origin);
    auto fans = Draws(d3d7::prim::TriangleFan);
    ASSERT_EQ(fans.size(), 6u);            // the frame's face and four edges, then the icon
    EXPECT_EQ(fans[0][0].diffuse, c.face);
    // Pressing exchanges the light and dark edge colours, which makes the button look sunken.
    EXPECT_EQ(fans[1][0].diffuse, s.colours[c.swapped ? 1 : 2]);  // the top edge's outer corner
    EXPECT_EQ(fans[5][0].diffuse, c.tint);
    // The half pixel is the shift between Direct3D 7 pixel centres and vertex positions, so the
    // icon's left side is at 11.5.
    EXPECT_FLOAT_EQ(fans[5][0].x, 10 + 2 - 0.5f);  // inset by the border
  }
}

TEST_F(DrawnWidgets, TextButtonsScaleTheMenuFontWithTheScreenAndNoOther) {
  // The screen is 640 x 480: the menu font (slot 0) draws at 0.8 x 0.8.
  struct {
    int slot;
    float scale;
  } cases[] = {{0, 0.8f}, {3, 1.0f}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.slot);
    const float height = LineHeight(c.slot);
    // A button that relied on the scale left in the font would come out three times too large
    // here.
    crFontSetScale(3.0f, 3.0f, 0.0f);  // whatever was set before
    GuiTextButton b(GuiRect{0, 0, 300, 100}, "I", c.slot);
    fake.ClearCalls();
    const GuiPoint origin{0, 0};
    b.Draw(&origin);
    auto glyphs = Draws(d3d7::prim::TriangleList);
    // A single letter gives one draw with four vertices, so its corners can be read by index.
    ASSERT_EQ(glyphs.size(), 1u);
    ASSERT_EQ(glyphs[0].size(), 4u);
    // Vertex 0 is at the top and vertex 2 at the bottom. With a line of 20 the menu font gives 16,
    // and the text then starts at (100 - 16) / 2 = 42.
    EXPECT_NEAR(glyphs[0][2].y - glyphs[0][0].y, height * c.scale, 0.01f);
    // Centred on one line's height.
    EXPECT_NEAR(glyphs[0][0].y + 0.5f, static_cast<int>((100 - height * c.scale) / 2), 1.0f);
    EXPECT_EQ(glyphs[0][0].diffuse, b.textColour);
  }
}

TEST_F(DrawnWidgets, AFramedCaptionLeavesAGapForItsTextAndIsClosedWithout) {
  const float line = LineHeight(3);
  crFontSelect(3);
  // Measured at scale 1, which LineHeight has just set for slot 3.
  const float width = crFontTextWidth("Group");
  GuiCaption framed(GuiRect{20, 40, 220, 140}, nullptr, true, 3);
  const GuiPoint origin{0, 0};
  framed.Draw(&origin);
  auto strips = Draws(d3d7::prim::LineStrip);
  // The etched look comes from two outlines in different colours, one pixel apart.
  ASSERT_EQ(strips.size(), 2u);
  for (const auto& s : strips) {
    // Four corners and two ends, which lie on the top edge where the text goes.
    ASSERT_EQ(s.size(), 6u);
    EXPECT_FLOAT_EQ(s.front().x, s.back().x);  // both ends meet: no gap
  }
  EXPECT_EQ(strips[0][0].diffuse, theGuiManager().Style(0).colours[2]);
  EXPECT_EQ(strips[1][0].diffuse, theGuiManager().Style(0).colours[1]);
  EXPECT_FLOAT_EQ(strips[1][2].x - strips[0][2].x, 1.0f);  // one pixel apart

  fake.ClearCalls();
  framed.SetText("Group");
  framed.Draw(&origin);
  strips = Draws(d3d7::prim::LineStrip);
  ASSERT_EQ(strips.size(), 2u);
  // Each strip starts right of the text and runs round to its left, so front minus back is the
  // gap. It is one line height wider than the text: a width of 40 and a line of 16 leave 56.
  EXPECT_NEAR(strips[0].front().x - strips[0].back().x, width + line, 0.01f);
  auto glyphs = Draws(d3d7::prim::TriangleList);
  ASSERT_FALSE(glyphs.empty());
  // The text's middle on the top edge.
  EXPECT_NEAR(glyphs[0][0].y + 0.5f, static_cast<int>(40 - line / 2), 1.0f);
}

TEST_F(DrawnWidgets, LabelsAlignInTheirRectangle) {
  GuiLabel label(GuiRect{100, 100, 300, 200}, "Label");
  crFontSelect(0);
  // The expected positions depend on the text size, so it is measured in the label's font and
  // scales.
  crFontSetScale(label.xScale, label.yScale, 0.0f);
  const float w = crFontTextWidth("Label"), h = crFontTextHeight("Label");
  // With a text 60 wide, far starts at 300 - 60 = 240 and centre at 100 + (200 - 60) / 2 = 170.
  // The two global values used here land on the same edges as plain far and near would.
  struct {
    int horizontal, vertical;
    float x, y;
  } cases[] = {
      {GuiLabel::kNear, GuiLabel::kNear, 100, 100},
      {GuiLabel::kGlobalFar, GuiLabel::kFar, 300 - w, 200 - h},
      {GuiLabel::kCentre, GuiLabel::kGlobalNear, 100 + (200 - w) / 2, 100},
  };
  for (const auto& c : cases) {
    // Shows both alignments in one number, the horizontal one in the tens.
    SCOPED_TRACE(c.horizontal * 10 + c.vertical);
    label.SetAlignment(c.horizontal, c.vertical);
    fake.ClearCalls();
    const GuiPoint origin{0, 0};
    label.Draw(&origin);
    // Starts above any real coordinate, so a label that draws nothing fails the checks instead of
    // passing them.
    float left = 1e9f, top = 1e9f;
    for (const auto& g : Draws(d3d7::prim::TriangleList))
      for (const StdVertex& v : g) {
        left = std::min(left, v.x + 0.5f);
        top = std::min(top, v.y + 0.5f);
      }
    EXPECT_NEAR(top, static_cast<int>(c.y), 1.0f);
    EXPECT_NEAR(left, static_cast<int>(c.x), 2.0f);  // the first glyph's own bearing aside
  }
}

}  // namespace
