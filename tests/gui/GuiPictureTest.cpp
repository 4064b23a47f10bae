// Nested widgets in a draggable window, a tooltip, a help popup, a message box and an icon cell,
// fed scripted input and drawn on headless OpenGL with the demo skin. The picture goes to
// build/test-output/gui/gui_windows.png for a person to look at.
#include <gtest/gtest.h>

#include <vector>

#include "GuiTestFixture.h"

#include "core/RunFrame.h"
#include "gui/GuiManager.h"
#include "gui/MessageLines.h"
#include "gui/GuiMessageBox.h"
#include "gui/GuiTextPopup.h"
#include "gui/GuiTooltip.h"
#include "gui/GuiWindow.h"
#include "platform/d3d7/GlSystem.h"
#include "platform/d3d7/RecordingSystem.h"
#include "render/Cr2D.h"
#include "render/CrFont.h"
#include "render/CrText.h"
#include "render/CrTexture.h"
#include "render/cr.h"
#include "screens/CursorSet.h"
#include "support/DemoDevice.h"
#include "support/PngWriter.h"
#include "support/TestSupport.h"
#include "tools/mkdemo/GuiArtGen.h"

namespace {

constexpr int kW = 640, kH = 480;

// Shows one icon cell of the skin's sheets.
struct IconView : GuiWidget {
  IconView(GuiRect r, int icon) : GuiWidget(r) { id = icon; }
  int Draw(const GuiPoint* offset) override {
    if (!IsShown()) return 0;
    GuiWidget::Draw(offset);
    float l, r, t, b;
    GetIconUV(id, &l, &r, &t, &b);
    const std::string sheet = "icons" + std::to_string(GetIconSheet(id));
    crTBind(LoadGuiTexture(theGuiManager().GetSkinDir(), sheet.c_str(), 0x80000000u), 0);
    const float x0 = static_cast<float>(rect.left + offset->x) + 2, y0 = static_cast<float>(rect.top + offset->y) + 2;
    const float x1 = static_cast<float>(rect.right + offset->x) - 2, y1 = static_cast<float>(rect.bottom + offset->y) - 2;
    quad = {static_cast<int>(x0), static_cast<int>(y0), static_cast<int>(x1), static_cast<int>(y1)};
    crBeginPrimitive(4, d3d7::prim::TriangleFan);
    if (crVertexPtr) {
      const float c[4][4] = {{x0, y0, l, t}, {x1, y0, r, t}, {x1, y1, r, b}, {x0, y1, l, b}};
      for (const auto& v : c) {
        auto* p = reinterpret_cast<StdVertex*>(crVertexPtr);
        const uint32_t white = 0xffffffff;
        p->x = v[0], p->y = v[1], p->z = 0.0f, p->u = v[2], p->v = v[3];
        p->diffuse = white;
        crVertexPtr += sizeof(StdVertex);
      }
      crEndPrimitive(false);
    }
    crTBind(-1, 0);
    return 0;
  }
  GuiRect quad{};  // where the cell went on the screen, right and bottom exclusive
};

TEST(GuiPicture, WindowsTooltipPopupAndMessageBox) {
  d3d7::GlInfo info;
  ASSERT_TRUE(d3d7::QueryGlInfo(d3d7::GlMode::Headless, &info)) << "no headless OpenGL context";
  testsupport::TempProgramDir dir;
  ASSERT_TRUE(testsupport::MountDemoArchive()) << "run `make build` first";
  d3d7::ScopedSystem use(d3d7::GlSystem(d3d7::GlMode::Headless));
  ASSERT_GE(testsupport::StartDevice(kW, kH), 0);
  crTDepth = 32;
  ASSERT_TRUE(guitest::LoadDemoFonts());
  ASSERT_EQ(crTextLoadFont(1, "data\\layout\\font10"), 0);

  GuiManager& gui = theGuiManager();
  gui.RemoveAllWindows();
  ASSERT_EQ(LoadCursorSet("data\\layout\\cursors\\default"), 0);
  theFrameClock().realTime = 0.0f;

  // A window dragged by its title from (40, 40) to (60, 50), three levels of widgets inside.
  auto* win = new GuiWindow(GuiRect{40, 40, 330, 230}, "Nested widgets");
  win->SetStyle(4);
  gui.AddWindow(win);
  auto* outer = new GuiWidget(GuiRect{10, 10, 270, 180});
  outer->SetStyle(3);
  win->AddChild(outer);
  auto* middle = new GuiWidget(GuiRect{10, 10, 200, 120});
  middle->SetStyle(7);
  outer->AddChild(middle);
  auto* inner = new GuiWidget(GuiRect{10, 10, 180, 30});
  inner->SetTooltip("A tooltip after the delay");
  middle->AddChild(inner);
  // One icon of each layout the table and the sheets share: layout 0 (column 1, row 1), a table
  // entry in 8 x 8 cells (64: cell 48 of sheet 4) and one in 5 x 5 cells (16: cell 0 of sheet 2).
  struct Icon {
    int id, sheet;
    uint32_t outline;
  };
  const Icon icons[] = {{0x00000005, 0, kDemoWideOutline}, {0x02000040, 4, kDemoGridOutline},
                        {0x02000010, 2, kDemoWideOutline}};
  std::vector<IconView*> views;
  for (int i = 0; i < 3; ++i) {
    views.push_back(new IconView(GuiRect{10 + 60 * i, 40, 60 + 60 * i, 90}, icons[i].id));
    middle->AddChild(views.back());
  }
  gui.SetMousePos(100, 50);
  gui.OnMouseButton(0, 1);
  gui.SetMousePos(120, 60);
  gui.OnMouseButton(0, 0);
  ASSERT_EQ(win->rect.left, 60);
  ASSERT_EQ(win->rect.top, 50);

  // Hovering the strip shows its tooltip after the delay.
  const GuiPoint hover{inner->ScreenRect().right - 8, inner->ScreenRect().bottom - 4};
  gui.SetMousePos(hover.x, hover.y);
  ASSERT_EQ(gui.GetHovered(), inner);
  theFrameClock().realTime = 1.0f;
  gui.Update(1.0f);
  GuiTooltip* tip = gui.GetTooltipLabel();
  ASSERT_TRUE(tip->IsShown());
  tip->SetColors(0xffffffff, 0xff2040c0);

  // A help popup beside a rectangle at the lower right, and a message box in the middle.
  auto* popup = new GuiTextPopup(GuiRect{520, 400, 560, 440}, "A help text{n}\nover two lines", 1);
  popup->SetColors(0xffaaffaa, 0xba002800);
  gui.AddWindow(popup);
  tip->Show(true);  // the popup hid it; shown again for the picture
  auto* box = new GuiMessageBox(GuiRect{360, 240, 640, 480}, "Message box");
  gui.AddWindow(box);
  gui.BringToFront(box);

  crSetClearColor(0x00101820);
  ASSERT_EQ(crBeginFrame(), 0);
  gui.Draw();
  gui.DrawCursor(0.0f);
  // The message lines last: a red game message with its shadow, a chat line in the default white.
  MessageLines& messages = theMessageLines();
  messages.shadow = true;
  messages.AddLine("A game message in red", -1.0f, -1.0f, static_cast<int>(0xffff0000u), false, false);
  theChatLines().y = 440;
  theChatLines().AddLine("A chat line", -1.0f, -1.0f, -1, false, false);
  DrawMessageLines(theFrameClock().gameTime);
  ASSERT_EQ(crEndFrame(false), 0);
  std::vector<uint32_t> px = testsupport::ReadBackBuffer(kW, kH);
  testsupport::WritePng(testsupport::TestOutputDir("gui") + "/gui_windows.png", kW, kH, px.data());
  auto at = [&](int x, int y) { return px[size_t(y) * kW + size_t(x)] & 0xFFFFFFu; };

  const GuiRect t = tip->rect;
  EXPECT_EQ(at(t.left + 2, t.bottom - 2), 0x2040c0u);  // the tooltip's background
  // The demo arrow with its tip at the mouse, under the tooltip.
  EXPECT_EQ(at(hover.x + 2, hover.y + 8), 0xff00ffu);
  // Each icon shows one whole cell: its sheet's fill around its picture, its own outline at the
  // edge and no outline of a neighbouring cell across it.
  for (int i = 0; i < 3; ++i) {
    const GuiRect q = views[size_t(i)]->quad;
    SCOPED_TRACE(i);
    EXPECT_EQ(at(q.left, (q.top + q.bottom) / 2), icons[i].outline & 0xffffffu);
    EXPECT_EQ(at((q.left + q.right) / 2, q.top), icons[i].outline & 0xffffffu);
    int fill = 0, lines = 0;
    for (int y = q.top + 2; y < q.bottom - 2; ++y)
      for (int x = q.left + 2; x < q.right - 2; ++x) {
        const uint32_t c = at(x, y);
        fill += c == (kDemoIconHue[icons[i].sheet] & 0xffffffu);
        lines += c == (kDemoGridOutline & 0xffffffu) || c == (kDemoWideOutline & 0xffffffu);
      }
    EXPECT_GT(fill, (q.right - q.left) * (q.bottom - q.top) / 3);
    EXPECT_EQ(lines, 0);
  }
  // The message lines: red text with a black shadow below and right of it; white chat text.
  int red = 0, shadow = 0, white = 0;
  for (int y = 16; y < 40; ++y)
    for (int x = 16; x < 200; ++x) {
      red += at(x, y) == 0xff0000u;
      shadow += at(x, y) == 0u;
    }
  for (int y = 440; y < 460; ++y)
    for (int x = 16; x < 120; ++x) white += at(x, y) == 0xffffffu;
  EXPECT_GT(red, 20);
  EXPECT_GT(shadow, 20);
  EXPECT_GT(white, 20);
  const GuiRect b = box->rect;
  EXPECT_EQ(at(b.left + 3, b.bottom - 3), 0x004000u);  // the message box's face
  // The close corner: the build bar's red cross on grey.
  EXPECT_EQ(at(b.right - 16 + 1, b.top + 1) & 0xff0000u, 0xff0000u);
  EXPECT_EQ(at(b.right - 16 + 8, b.top + 2), 0x606060u);

  // A click in the corner closes the box and releases the capture.
  gui.SetMousePos(b.right - 8, b.top + 8);
  EXPECT_TRUE(gui.OnMouseButton(0, 1));
  EXPECT_FALSE(gui.HasWindow(box));
  EXPECT_EQ(gui.GetCapture(), nullptr);
  gui.RemoveAllWindows();
  gui.FreeCursors();
  messages.Clear();
  messages.shadow = false;
  theChatLines().Clear();
  theChatLines().y = 16;
  crFontFreeAll();
  crFreeVertexBuffer(crGetVertexBuffer());
  crShutdown();
}

}  // namespace
