// The option slider: quantisation onto its steps, clicks beside the travel, the wheel at the
// ends, ranges without steps or width, and the bound file in the C locale.
#include "gui/GuiSlider.h"

#include <clocale>
#include <string>

#include "WidgetFixture.h"
#include "platform/fs/Fs.h"

namespace {

struct SliderTest : guitest::WidgetFixture {
  int calls = 0;
  // 160 wide on the demo track (128 x 16) and knob (16 x 16): knob 20 wide, end margin 20.
  GuiSlider* Make(float lo, float hi, float step) {
    auto* slider = new GuiSlider(GuiRect{100, 100, 260, 120}, lo, hi, step, false);
    theGuiManager().AddWindow(slider);
    return slider;
  }
  static int Count(GuiWidget*, void* data) {
    // The data bytes are themselves an int*, so it takes two dereferences to reach the counter.
    ++**static_cast<int**>(data);
    return 1;
  }
  void Watch(GuiSlider* s) {
    // This local is gone once Watch returns, so later callbacks depend on the slider keeping the
    // sizeof counter bytes handed over here, not their address.
    int* counter = &calls;
    s->SetChangeCallback(Count, &counter, sizeof counter);
  }
};

TEST_F(SliderTest, ValuesAreQuantisedOntoTheStepsAndLimited) {
  GuiSlider* s = Make(0.0f, 10.0f, 0.5f);
  Watch(s);
  struct Case {
    // Values drop to the step below, not to the nearest one: 3.7 / 0.5 = 7.4 gives 7 steps, so
    // 3.5, and 0.49 gives 0.0. Values outside the range stop at its ends.
    float given, held;
  } cases[] = {{3.7f, 3.5f}, {12.0f, 10.0f}, {-1.0f, 0.0f}, {10.0f, 10.0f}, {0.49f, 0.0f}};
  for (const Case& c : cases) {
    s->SetValue(c.given);
    EXPECT_FLOAT_EQ(s->GetValue(), c.held) << c.given;
  }
  EXPECT_EQ(calls, 5);

  GuiSlider* offGrid = Make(1.0f, 2.0f, 0.25f);
  // (1.6 - 1.0) / 0.25 = 2.4, so two whole steps above the minimum.
  offGrid->SetValue(1.6f);
  EXPECT_FLOAT_EQ(offGrid->GetValue(), 1.5f) << "the grid starts at the minimum";
}

TEST_F(SliderTest, StepZeroAndAnEmptyRangeAreSafe) {
  GuiSlider* free = Make(0.0f, 1.0f, 0.0f);
  free->SetValue(0.37f);
  EXPECT_FLOAT_EQ(free->GetValue(), 0.37f) << "no steps: no quantisation";
  MouseTo(150, 110);
  theGuiManager().OnMouseWheel(1.0f);
  EXPECT_FLOAT_EQ(free->GetValue(), 0.37f);
  GuiSlider* pinned = Make(5.0f, 5.0f, 0.5f);
  // Both sliders cover the same rectangle, so this one has to be in front to get the click below.
  theGuiManager().BringToFront(pinned);
  pinned->SetValue(7.0f);
  EXPECT_FLOAT_EQ(pinned->GetValue(), 5.0f);
  Click(180, 110);
  EXPECT_FLOAT_EQ(pinned->GetValue(), 5.0f);
  // The end margin less half the knob: 100 + 20 - 10 = 110.
  EXPECT_EQ(pinned->KnobLeft(100), 110) << "the knob rests at the start";
  theGuiManager().Draw();
}

TEST_F(SliderTest, ClicksBesideTheTravelMoveOneStepAndTheWheelCallsBackAtTheEnds) {
  GuiSlider* s = Make(0.0f, 10.0f, 0.5f);
  ASSERT_EQ(s->knobWidth, 20) << "the demo slider art";
  Watch(s);
  s->SetValue(5.0f);
  // SetValue has called back too, and the count below is for the three clicks alone.
  calls = 0;
  Click(105, 110);  // left of the travel (m / 2 = 20)
  EXPECT_FLOAT_EQ(s->GetValue(), 4.5f);
  Click(258, 110);  // right of it
  EXPECT_FLOAT_EQ(s->GetValue(), 5.0f);
  Click(100 + 20 + 30, 110);  // a quarter of the 120-pixel span
  EXPECT_FLOAT_EQ(s->GetValue(), 2.5f);
  // A release here would give (100 - 20) / 120 of the range, quantised to 6.5, so the unchanged
  // 2.5 shows that the value waits for the button to come up.
  Press(200, 110);
  EXPECT_FLOAT_EQ(s->GetValue(), 2.5f) << "a press does nothing";
  EXPECT_EQ(calls, 3);
  s->SetValue(10.0f);
  calls = 0;
  MouseTo(150, 110);
  theGuiManager().OnMouseWheel(1.0f);
  EXPECT_FLOAT_EQ(s->GetValue(), 10.0f);
  EXPECT_EQ(calls, 1) << "the wheel at the maximum still calls back";
  theGuiManager().OnMouseWheel(-1.0f);
  EXPECT_FLOAT_EQ(s->GetValue(), 9.5f);
}

TEST_F(SliderTest, TheBoundFileHoldsTheValueInTheCLocale) {
  // Copied into a string because a later setlocale may overwrite the buffer that the returned
  // pointer refers to.
  const std::string old = std::setlocale(LC_NUMERIC, nullptr);
  std::setlocale(LC_NUMERIC, "de_DE.UTF-8");
  // Under a decimal comma a locale-aware reader would stop at the point and give 3.0 instead of
  // 3.5. Where the German locale is not installed, setlocale fails and changes nothing, so the
  // checks then run in the old locale.
  dir.WriteFile("save/config/gamma", "3.7");
  GuiSlider* s = Make(0.0f, 10.0f, 0.5f);
  s->BindConfigFile("save\\config\\gamma");
  EXPECT_FLOAT_EQ(s->GetValue(), 3.5f);
  s->SetValue(0.5f);
  theGuiManager().RemoveWindow(s, 1);
  EXPECT_EQ(dir.ReadFile("save/config/gamma"), "0.5");

  GuiSlider* t = Make(0.0f, 10.0f, 0.5f);
  t->SetValue(4.0f);
  t->BindConfigFile("save\\config\\contrast");  // missing: created, value kept
  EXPECT_TRUE(pfs::Exists("save\\config\\contrast"));
  EXPECT_FLOAT_EQ(t->GetValue(), 4.0f);
  t->SetValue(10.0f);
  t->SaveValue();
  EXPECT_EQ(dir.ReadFile("save/config/contrast"), "10");
  // strtof accepts "nan" as a number, so a successful parse alone is not enough to take the value.
  dir.WriteFile("save/config/contrast", "nan");
  t->BindConfigFile("save\\config\\contrast");
  EXPECT_FLOAT_EQ(t->GetValue(), 10.0f) << "a file without a number keeps the value";
  // The two steps up lead out of save, so the path is refused, and the earlier binding is dropped
  // with it.
  t->BindConfigFile("save\\config\\..\\..\\escape");
  EXPECT_EQ(t->GetConfigFile(), nullptr);
  // The locale belongs to the whole process, so later tests would inherit it. The checks above are
  // EXPECTs, which let a failing test still get here.
  std::setlocale(LC_NUMERIC, old.c_str());
}

}  // namespace
