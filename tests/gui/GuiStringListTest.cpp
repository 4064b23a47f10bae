// The drop-down list: opening as a top-level window (upward near the bottom of the screen),
// closing with the last hovered item, the wheel, and the item operations.
#include "gui/GuiStringList.h"

#include "WidgetFixture.h"

namespace {

using guitest::CountCall;

// Tests call Make for a list low on the screen or fill window and list themselves. The calls
// counter is never reset, so each expected count covers the whole test.
struct StringListTest : guitest::WidgetFixture {
  int calls = 0;
  GuiWidget* window = nullptr;
  GuiStringList* list = nullptr;
  // A window whose client area starts at (102, 402) on the 640 x 480 screen; the list 20 high.
  void Make(int items) {
    window = new GuiWidget(GuiRect{100, 400, 400, 470});
    theGuiManager().AddWindow(window);
    // The rectangle is relative to the client area, so on the screen the closed list covers (112,
    // 442) to (252, 462), and a press at (150, 450) hits it.
    list = new GuiStringList(GuiRect{10, 40, 150, 60}, 8, 0);
    for (int i = 0; i < items; ++i) list->AddItem(("item " + std::to_string(i)).c_str());
    list->SetCallback(CountCall, &calls);
    window->AddChild(list);
  }
};

TEST_F(StringListTest, OpensUpwardNearTheBottomAndKeepsTheLastHoveredItemOnARelease) {
  Make(5);
  const int h = list->LineHeight();
  ASSERT_GT(h, 4) << "the demo menu font";
  Press(150, 450);
  ASSERT_TRUE(list->IsOpen());
  GuiManager& gui = theGuiManager();
  EXPECT_EQ(gui.FrontWindow(), list);
  EXPECT_EQ(gui.GetCapture(), list);
  // While open, the list is one of the manager's windows and no longer a child, and its rectangle
  // is in screen coordinates: 102 + 10 = 112.
  EXPECT_EQ(window->GetChildCount(), 0);
  EXPECT_EQ(list->rect.left, 112);
  EXPECT_EQ(list->rect.top, 480 - 5 * h) << "the last item ends on the bottom edge";
  // Only the top moves up. The bottom is still counted from the closed top, so with h = 10 the
  // rectangle runs from 430 to 492, taller than its five lines.
  EXPECT_EQ(list->rect.bottom, 442 + 5 * h);

  // The middle of the third line. Hovering selects at once but does not call back, as the single
  // call counted after the release shows.
  MouseTo(150, list->rect.top + 2 * h + h / 2);
  EXPECT_EQ(list->GetSelection(), 2);
  // The point is far from the list, so the release gets there through the capture.
  Release(600, 50);  // outside
  EXPECT_FALSE(list->IsOpen());
  EXPECT_EQ(list->GetSelection(), 2);
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(gui.GetCapture(), nullptr);
  EXPECT_FALSE(gui.HasWindow(list));
  ASSERT_EQ(window->GetChildCount(), 1);
  EXPECT_EQ(list->GetParent(), window);
  // Back under its parent, the list has its closed, parent-relative rectangle again.
  EXPECT_EQ(list->rect.top, 40);
  EXPECT_EQ(list->rect.bottom, 60);
}

TEST_F(StringListTest, OpensDownwardWithRoomAndPicksTheItemUnderTheRelease) {
  // High on the screen the client area starts at (102, 22), so the closed list has its top at 32
  // and the open one keeps it.
  window = new GuiWidget(GuiRect{100, 20, 400, 200});
  theGuiManager().AddWindow(window);
  list = new GuiStringList(GuiRect{10, 10, 150, 30}, 8, 3);
  for (const char* s : {"red", "green", "blue"}) list->AddItem(s);
  list->SetCallback(CountCall, &calls);
  window->AddChild(list);
  const int h = list->LineHeight();
  Press(150, 40);
  ASSERT_TRUE(list->IsOpen());
  EXPECT_EQ(list->rect.top, 32);
  EXPECT_EQ(list->rect.bottom, 32 + 3 * h);
  // The middle of the second line, index 1.
  Release(150, 32 + h + h / 2);
  EXPECT_EQ(list->GetSelection(), 1);
  EXPECT_STREQ(list->GetItem(list->GetSelection()), "green");
  EXPECT_EQ(calls, 1);
}

// Its window (or an ancestor of the list's parent) destroyed while the list is open: the list goes
// with it, and the next release finds nothing freed (a use after free under SAN=1 before).
TEST_F(StringListTest, DestroyingTheWindowOfAnOpenListTakesTheListAlong) {
  for (bool nested : {false, true}) {
    SCOPED_TRACE(nested ? "parent inside the window" : "parent is the window");
    Make(0);
    GuiWidget* parent = window;
    if (nested) {
      parent = new GuiWidget(GuiRect{0, 0, 300, 70});
      window->AddChild(parent);
      // The 0 must leave the list alive, since it moves on to a new parent.
      window->RemoveChild(list, 0);
      parent->AddChild(list);
    }
    for (int i = 0; i < 3; ++i) list->AddItem("x");
    Press(150, 450);
    ASSERT_TRUE(list->IsOpen());
    GuiManager& gui = theGuiManager();
    // The window and the open list, which counts as a window of its own.
    ASSERT_EQ(gui.WindowCount(), 2);
    gui.RemoveWindow(window, 1);
    EXPECT_EQ(gui.WindowCount(), 0) << "the open list is no window any more";
    EXPECT_EQ(gui.GetCapture(), nullptr);
    Release(150, 450);
    // The list went without a callback, and the release after it found nobody to call.
    EXPECT_EQ(calls, 0);
  }
  // An unrelated widget going leaves an open list alone.
  Make(3);
  Press(150, 450);
  ASSERT_TRUE(list->IsOpen());
  // This widget was never in any tree, so its destructor must not disturb the open list or its way
  // back to the parent.
  delete new GuiWidget(GuiRect{0, 0, 10, 10});
  Release(600, 50);
  EXPECT_FALSE(list->IsOpen());
  EXPECT_EQ(list->GetParent(), window);
  EXPECT_EQ(calls, 1);
}

TEST_F(StringListTest, WheelCallsBackEvenAtTheEnds) {
  Make(3);
  MouseTo(150, 450);
  GuiManager& gui = theGuiManager();
  // The list stays closed here. Negative notches move towards higher indices, and each notch calls
  // back whether or not the selection can move.
  gui.OnMouseWheel(-1.0f);
  gui.OnMouseWheel(-1.0f);
  gui.OnMouseWheel(-1.0f);
  EXPECT_EQ(list->GetSelection(), 2);
  gui.OnMouseWheel(1.0f);
  EXPECT_EQ(list->GetSelection(), 1);
  EXPECT_EQ(calls, 4);
}

TEST_F(StringListTest, ItemOperationsKeepTheSelectionInside) {
  Make(0);
  EXPECT_EQ(list->GetSelection(), -1);
  Click(150, 450);
  EXPECT_FALSE(list->IsOpen()) << "an empty list does not open";
  // Only the first eight are kept: A b A b A b A b.
  for (int i = 0; i < 12; ++i) list->AddItem(i % 2 ? "b" : "A");
  EXPECT_EQ(list->GetCount(), 8) << "the capacity is at least 8 and fixed";
  list->SetSelection(8);
  EXPECT_EQ(list->GetSelection(), 0);
  list->SetSelection(7);
  // Removing the selected last item moves the selection to the new last one, 7 to 6.
  list->RemoveItem(7);
  EXPECT_EQ(list->GetSelection(), 6);
  EXPECT_EQ(list->FindAndSelect("b"), 1);
  // The search minds the case, and a miss returns -1.
  EXPECT_EQ(list->FindAndSelect("B"), -1);
  // The seven items are now c b A b A b A, which sort to A A A b b b c.
  list->SetItem(0, "c");
  list->Sort();
  EXPECT_STREQ(list->GetItem(0), "A");
  EXPECT_STREQ(list->GetItem(6), "c");
  while (list->GetCount() > 0) list->RemoveItem(0);
  EXPECT_EQ(list->GetSelection(), -1);
  EXPECT_EQ(list->GetItem(0), nullptr);
  // Changes made through the methods do not call back, and neither did the click on the empty
  // list.
  EXPECT_EQ(calls, 0);
  theGuiManager().Draw();
}

}  // namespace
