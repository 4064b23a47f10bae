// The scroll bar: wheel steps of 2 %, a press that jumps the knob under the pointer and drags
// with the capture, and a range without width.
#include "gui/GuiScrollBar.h"

#include "WidgetFixture.h"

namespace {

using guitest::CountCall;

struct ScrollBarTest : guitest::WidgetFixture {
  int calls = 0;
  // 0..100 across x = 100..300 (knob length 8: the travel runs from x = 108 to 292).
  GuiScrollBar* MakeBar(float lo = 0.0f, float hi = 100.0f) {
    auto* bar = new GuiScrollBar(GuiRect{100, 100, 300, 120}, lo, hi, false, true);
    bar->SetCallback(CountCall, &calls);
    theGuiManager().AddWindow(bar);
    return bar;
  }
};

TEST_F(ScrollBarTest, WheelMovesTwoPercentAndAwayFromTheUserLowers) {
  GuiScrollBar* bar = MakeBar();
  EXPECT_FLOAT_EQ(bar->GetValue(), 50.0f);
  MouseTo(150, 110);
  theGuiManager().OnMouseWheel(1.0f);
  EXPECT_FLOAT_EQ(bar->GetValue(), 48.0f);
  theGuiManager().OnMouseWheel(-1.0f);
  theGuiManager().OnMouseWheel(-1.0f);
  EXPECT_FLOAT_EQ(bar->GetValue(), 52.0f);
  bar->SetValue(1.0f);
  theGuiManager().OnMouseWheel(1.0f);
  EXPECT_FLOAT_EQ(bar->GetValue(), 0.0f);
  EXPECT_EQ(calls, 4);
}

TEST_F(ScrollBarTest, PressJumpsTheKnobCallsBackTwiceAndDragsWithTheCapture) {
  GuiScrollBar* bar = MakeBar();
  Press(154, 110);  // a quarter of the travel
  EXPECT_FLOAT_EQ(bar->GetValue(), 25.0f);
  EXPECT_EQ(calls, 2);
  EXPECT_TRUE(bar->IsDragging());
  EXPECT_EQ(theGuiManager().GetCapture(), bar);
  MouseTo(600, 300);  // far outside: still dragged, limited to the range
  EXPECT_FLOAT_EQ(bar->GetValue(), 100.0f);
  Release(600, 300);
  EXPECT_FALSE(bar->IsDragging());
  EXPECT_EQ(theGuiManager().GetCapture(), nullptr);
  MouseTo(108, 110);
  EXPECT_FLOAT_EQ(bar->GetValue(), 100.0f) << "moves only while dragged";
}

TEST_F(ScrollBarTest, AnEmptyRangeOrATooShortBarStaysAtItsMinimum) {
  GuiScrollBar* bar = MakeBar(5.0f, 5.0f);
  Press(154, 110);
  EXPECT_FLOAT_EQ(bar->GetValue(), 5.0f);
  Release(154, 110);
  theGuiManager().OnMouseWheel(-1.0f);
  EXPECT_FLOAT_EQ(bar->GetValue(), 5.0f);
  auto* stub = new GuiScrollBar(GuiRect{0, 0, 10, 10}, 0.0f, 1.0f, true, false);
  theGuiManager().AddWindow(stub);
  theGuiManager().BringToFront(stub);
  Press(5, 5);
  EXPECT_FLOAT_EQ(stub->GetValue(), 0.0f);
  Release(5, 5);
  theGuiManager().Draw();
}

}  // namespace
