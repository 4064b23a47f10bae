// Icon cells, styles, help texts and help popups of the widget base; text popup placement, the
// message box's close corner and the draggable window.
#include <gtest/gtest.h>

#include "GuiTestFixture.h"
#include "gui/GuiMessageBox.h"
#include "gui/GuiTextPopup.h"
#include "gui/GuiWindow.h"
#include "screens/ViewInput.h"

using guitest::GuiFixture;
using guitest::Probe;

namespace {

TEST(GuiIcons, CellsOfTheFiveLayouts) {
  // The top byte of an id picks the layout and the lower bits the cell. In the first row 6 = 1 * 4
  // + 2, with cells 0.1875 wide, so u starts at 2 * 0.1875 = 0.375. In the table, cell 53 of the 5
  // x 5 sheets is 2 * 25 + 3: sheet 2, column 3, row 0.
  struct Case {
    uint32_t id;
    float l, r, t, b;
    int sheet;
  } cases[] = {
      {0x00000006, 0.375f, 0.5625f, 0.1875f, 0.375f, 0},      // 4 x 4: column 2, row 1
      {0x01000003, 0.84375f, 0.9375f, 0.09375f, 0.1875f, 0},  // the strip from u = 0.75
      {0x02000000, 0.0f, 0.125f, 0.75f, 0.875f, 0},           // table: 8 x 8 cell
      {0x02000013, 0.5625f, 0.75f, 0.0f, 0.1875f, 2},         // table: 5 x 5 cell 53
      {0x02000040, 0.0f, 0.125f, 0.75f, 0.875f, 4},           // table: 8 x 8 on sheet 4
      {0x020000c7, 0.375f, 0.5f, 0.875f, 1.0f, 1},            // the last entry
      {0x02000005, 0.0f, 0.1875f, 0.0f, 0.1875f, 0},          // no icon of its own
      {0x020000c8, 0, 0, 0, 0, 0},                            // past the table
      {0x0200ffff, 0, 0, 0, 0, 0},
      {0x03000003, 0.5f, 1.0f, 0.5f, 1.0f, 0},                // halves
      {0x04123456, 0.0f, 1.0f, 0.0f, 1.0f, 0},                // whole texture
      {0x04ffffff, 0.0f, 1.0f, 0.0f, 1.0f, 0},
      {0x05000000, 0, 0, 0, 0, 0},
      {0xffffffff, 0, 0, 0, 0, 0},
  };
  GuiWidget w;
  for (const Case& c : cases) {
    // The -1 values reveal an output left unwritten: an id without a cell must still set all four
    // to 0.
    float l = -1, r = -1, t = -1, b = -1;
    w.GetIconUV(static_cast<int>(c.id), &l, &r, &t, &b);
    // Exact comparison works because every expected value is a multiple of 1/32, which a float
    // holds exactly.
    EXPECT_EQ((std::vector<float>{l, r, t, b}), (std::vector<float>{c.l, c.r, c.t, c.b})) << std::hex << c.id;
    EXPECT_EQ(w.GetIconSheet(static_cast<int>(c.id)), c.sheet) << std::hex << c.id;
  }
}

using GuiWidgetTest = GuiFixture;

TEST_F(GuiWidgetTest, ChildrenTakeTheParentsStyleButKeepTheirIndex) {
  GuiWidget parent;
  parent.SetStyle(5);
  auto* child = new GuiWidget;
  child->SetStyle(3);
  parent.AddChild(child);
  // Joining the parent changes the colours to style 5 at once, while the index still says 3.
  EXPECT_EQ(child->StyleColour(0), 0x86848484u);
  EXPECT_EQ(child->GetStyleIndex(), 3);
  // Setting the index it already has is not a no-op: it brings back the child's own colours.
  child->SetStyle(child->GetStyleIndex());
  EXPECT_EQ(child->StyleColour(0), 0xe0d0d0d0u);
  int w = 0, h = 0;
  child->rect = {0, 0, 40, 30};
  child->GetClientSize(&w, &h);
  // The border takes 2 on each side: 40 - 4 = 36 and 30 - 4 = 26.
  EXPECT_EQ(w, 36);
  EXPECT_EQ(h, 26);
  EXPECT_TRUE(parent.IsAncestorOf(child));
  EXPECT_FALSE(child->IsAncestorOf(&parent));
}

TEST_F(GuiWidgetTest, MissingTextInAnyCaseIsNoHelpText) {
  GuiWidget w;
  for (const char* text : {"MissingText", "MISSINGTEXT", "missingtext", static_cast<const char*>(nullptr)}) {
    // A text is set first, so the null afterwards shows that it was cleared and not just never
    // set.
    w.SetHelpText("earlier");
    w.SetHelpText(text);
    EXPECT_EQ(w.GetHelpText(), nullptr) << (text ? text : "null");
  }
  // With the space it is no longer the marker but an ordinary text.
  w.SetHelpText("Missing Text");
  EXPECT_STREQ(w.GetHelpText(), "Missing Text");
}

TEST_F(GuiWidgetTest, HelpModeOpensPopupsAndSwallowsEveryOtherClick) {
  GuiManager& gui = theGuiManager();
  Probe* w = Make("w", {100, 100, 300, 300});
  auto* helped = new GuiWidget(GuiRect{10, 10, 50, 50});
  helped->SetHelpText("Helps");
  w->AddChild(helped);
  auto* plain = new GuiWidget(GuiRect{60, 10, 90, 50});
  w->AddChild(plain);
  theViewInput().helpMode = true;
  // A right click or a left press without help text does nothing, but is used up.
  EXPECT_EQ(helped->OnMouseButton(1, 1, 5, 5), 1);
  EXPECT_EQ(plain->OnMouseButton(0, 1, 5, 5), 1);
  EXPECT_EQ(gui.WindowCount(), 1);
  // The window's border of 2 puts the helped widget at (112, 112) to (152, 152), so this point
  // lies in it.
  gui.SetMousePos(120, 120);
  ASSERT_EQ(gui.GetHovered(), helped);
  EXPECT_TRUE(gui.OnMouseButton(0, 1));
  GuiTextPopup* popup = helped->GetHelpPopup();
  ASSERT_NE(popup, nullptr);
  EXPECT_EQ(gui.FrontWindow(), popup);
  EXPECT_STREQ(popup->GetText(), "Helps");
  EXPECT_EQ(popup->TextColour(), 0xffaaffaau);
  EXPECT_EQ(popup->BackColour(), 0xba002800u);
  EXPECT_TRUE(gui.textPopupOpen);
  // The mouse passes through the popup.
  gui.SetMousePos(popup->rect.left + 1, popup->rect.top + 1);
  EXPECT_NE(gui.GetHovered(), popup);
  // A right release anywhere closes it.
  gui.OnMouseButton(1, 0);
  EXPECT_EQ(helped->GetHelpPopup(), nullptr);
  EXPECT_EQ(gui.WindowCount(), 1);
  EXPECT_FALSE(gui.textPopupOpen);
  // A widget takes its open popup with it; a popup removed first is forgotten by its widget.
  gui.SetMousePos(120, 120);
  gui.OnMouseButton(0, 1);
  ASSERT_NE(helped->GetHelpPopup(), nullptr);
  // The manager destroys the popup here, so the widget must drop its pointer or it would later use
  // a freed window.
  gui.RemoveWindow(helped->GetHelpPopup(), 1);
  EXPECT_EQ(helped->GetHelpPopup(), nullptr);
  // The mouse is still over the helped widget, so the same press opens a second popup.
  gui.OnMouseButton(0, 1);
  ASSERT_EQ(gui.WindowCount(), 2);
  // The helped widget goes as a child of w and takes its popup along, although the popup is a
  // window of its own.
  gui.RemoveWindow(w, 1);
  EXPECT_EQ(gui.WindowCount(), 0);
}

TEST_F(GuiWidgetTest, TextPopupsGoWhereTheyFitBest) {
  // No font is loaded, so every box is 50 x 50 (the margin of border 2).
  struct Case {
    const char* name;
    GuiRect anchor;
    int beside;
    int x, y;
  } cases[] = {
      {"lower right: above", {500, 400, 520, 420}, 1, 295, 315},
      {"top edge: below", {300, 0, 340, 20}, 1, 295, 61},
      {"left edge, full height: right", {0, 0, 20, 479}, 1, 77, 215},
      {"not beside: at the anchor", {17, 23, 40, 40}, 0, 17, 23},
      {"nowhere fits: clamped", {-10, -10, 650, 490}, 1, 295, 0},
  };
  GuiManager& gui = theGuiManager();
  // With no tooltip showing, the two checks on its label would prove nothing.
  gui.ShowTooltip("shown");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto* p = new GuiTextPopup(c.anchor, "", c.beside);
    EXPECT_EQ(p->rect.left, c.x);
    EXPECT_EQ(p->rect.top, c.y);
    EXPECT_EQ(p->rect.right - p->rect.left, 50);
    EXPECT_FALSE(gui.GetTooltipLabel()->IsShown());
    EXPECT_TRUE(p->flags & GuiWidget::kDisabled);
    // The popup was never given to the manager, so the test deletes it. Its destructor is what
    // brings the tooltip back.
    delete p;
    EXPECT_TRUE(gui.GetTooltipLabel()->IsShown());
  }
}

TEST_F(GuiWidgetTest, MessageBoxClosesOnlyInsideItsCornersEdges) {
  GuiManager& gui = theGuiManager();
  // Covers the screen and would handle any press, so an entry in its log betrays a click that got
  // past the box.
  Probe* behind = Make("behind", {0, 0, 639, 479});
  behind->handleButton = 1;
  // 50 x 50 around the centre: (295, 215) - (345, 265).
  struct Case {
    int x, y;
    bool closes;
  } cases[] = {{35, 1, true}, {49, 15, true}, {34, 5, false}, {50, 5, false},
               {40, 0, false}, {40, 16, false}, {10, 30, false}};
  for (const Case& c : cases) {
    auto* box = new GuiMessageBox(GuiRect{0, 0, 640, 480}, "");
    gui.AddWindow(box);
    gui.BringToFront(box);
    ASSERT_EQ(box->rect.left, 295);
    ASSERT_EQ(box->rect.right, 345);
    EXPECT_EQ(gui.GetCapture(), box);
    gui.SetMousePos(box->rect.left + c.x, box->rect.top + c.y);
    // Throws away what the mouse moves so far have logged.
    Take();
    EXPECT_TRUE(gui.OnMouseButton(0, 1));
    // A box that has closed is destroyed, so from here its pointer may be compared but not
    // followed.
    EXPECT_EQ(gui.HasWindow(box), !c.closes) << c.x << "," << c.y;
    if (!c.closes) {
      // Clicks elsewhere go to the box too.
      gui.SetMousePos(5, 5);
      EXPECT_TRUE(gui.OnMouseButton(0, 1));
      // The box holds the capture, so the probe does not even log the mouse entering.
      EXPECT_EQ(Take(), std::vector<std::string>{});
      gui.ReleaseCapture();
      // A box that stayed open has to be taken away by hand, or it would be in the way of the next
      // case.
      gui.RemoveWindow(box, 1);
    } else {
      EXPECT_EQ(gui.GetCapture(), nullptr);
    }
  }
}

TEST_F(GuiWidgetTest, WindowsDragByTheirTitleZoneUnlessFixed) {
  GuiManager& gui = theGuiManager();
  struct Case {
    const char* name;
    int pressY;  // below the top edge
    bool fixed;
    bool drags;
  } cases[] = {{"title bar", 10, false, true},
               {"frame above the painted bar", 2, false, true},
               {"last title row", 19, false, true},
               {"client area", 20, false, false},
               {"fixed", 10, true, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto* win = new GuiWindow(GuiRect{100, 100, 300, 200}, "Title");
    // The title adds 20 to the height given, so the bottom is at 220 and not 200.
    EXPECT_EQ(win->rect.bottom, 220);
    win->SetFixed(c.fixed);
    gui.AddWindow(win);
    gui.SetMousePos(150, 100 + c.pressY);
    EXPECT_TRUE(gui.OnMouseButton(0, 1));
    EXPECT_EQ(win->IsDragging(), c.drags);
    EXPECT_EQ(gui.GetCapture(), c.drags ? win : nullptr);
    // Only the last position counts: from the press at x = 150 to 10 is -140, so left goes from
    // 100 to -40, partly off the screen. Vertically it is -90, so bottom goes from 220 to 130.
    gui.SetMousePos(180, 140 + c.pressY);  // the capture follows the mouse off the window
    gui.SetMousePos(10, 10 + c.pressY);
    EXPECT_EQ(win->rect.left, c.drags ? -40 : 100);
    EXPECT_EQ(win->rect.bottom, c.drags ? 130 : 220);
    gui.OnMouseButton(0, 0);
    // Holds for the undragged cases too, where the release has nothing to end.
    EXPECT_FALSE(win->IsDragging());
    EXPECT_EQ(gui.GetCapture(), nullptr);
    gui.RemoveWindow(win, 1);
  }
}

TEST_F(GuiWidgetTest, WindowsSwallowTheWheelAndPlaceChildrenBelowTheTitle) {
  GuiManager& gui = theGuiManager();
  auto* win = new GuiWindow(GuiRect{100, 100, 300, 200}, nullptr);
  gui.AddWindow(win);
  Probe* child = Make("child", {0, 0, 50, 50}, win);
  gui.SetMousePos(110, 130);  // client origin (105, 125)
  ASSERT_EQ(gui.GetHovered(), child);
  // The probe refuses the wheel, so it is the window behind it that uses it up. Characters get no
  // such treatment and come back unhandled.
  EXPECT_TRUE(gui.OnMouseWheel(1.0f));
  EXPECT_FALSE(gui.OnChar('a'));
  gui.OnMouseButton(0, 1);
  // The child sees positions relative to its own corner: 110 - 105 and 130 - 125.
  EXPECT_EQ(child->lastX, 5);
  EXPECT_EQ(child->lastY, 5);
  int w = 0, h = 0;
  win->GetClientSize(&w, &h);
  // A frame of 5 on each side leaves 200 - 10 = 190. The height is 120 with the title, less 10 of
  // frame and 20 of title: 90.
  EXPECT_EQ(w, 190);
  EXPECT_EQ(h, 90);
}

}  // namespace
