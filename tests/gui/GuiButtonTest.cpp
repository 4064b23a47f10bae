// Buttons and panels fed through the manager on the recording device.
#include <string>
#include <vector>

#include "GuiTestFixture.h"
#include "gui/GuiButton.h"
#include "gui/GuiLabel.h"
#include "gui/GuiPanel.h"

namespace {

using guitest::GuiFixture;
using guitest::Probe;

struct Buttons : GuiFixture {
  // A window at the origin with a button at (10, 10)-(50, 30) of its client area, which starts
  // 2 pixels in (the style's border).
  Probe* window = nullptr;
  GuiButton* button = nullptr;
  void SetUp() override {
    GuiFixture::SetUp();
    window = Make("window", GuiRect{0, 0, 200, 200});
    button = new GuiButton(GuiRect{10, 10, 50, 30});
    window->AddChild(button);
    theGuiManager().SetMousePos(20, 20);
    ASSERT_EQ(theGuiManager().GetHovered(), button);
    Take();
  }
};

int Count(GuiWidget*, void* data) {
  ++*static_cast<int*>(data);
  return 1;
}

int CloseWindowOf(GuiWidget* w, void*) {
  theGuiManager().RemoveWindow(w->GetParent(), 1);
  return 1;
}

TEST_F(Buttons, ActOnTheLeftPressAndTheRightRelease) {
  int clicks = 0, rightClicks = 0;
  button->SetClickCallback(Count, &clicks);
  button->SetRightClickCallback(Count, &rightClicks);
  GuiManager& gui = theGuiManager();
  EXPECT_TRUE(gui.OnMouseButton(0, 1));
  EXPECT_EQ(clicks, 1);
  EXPECT_TRUE(button->IsPressed());
  EXPECT_TRUE(gui.OnMouseButton(0, 0));
  EXPECT_EQ(clicks, 1);
  EXPECT_FALSE(button->IsPressed());
  gui.OnMouseButton(1, 1);
  EXPECT_EQ(rightClicks, 0);
  gui.OnMouseButton(1, 0);
  EXPECT_EQ(rightClicks, 1);
  // Leaving lets the button up again.
  gui.OnMouseButton(0, 1);
  EXPECT_TRUE(Take().empty());  // the window never saw its child's buttons
  gui.SetMousePos(150, 150);
  EXPECT_FALSE(button->IsPressed());
}

TEST_F(Buttons, ACallbackThatDestroysTheButtonOrTheCloseBitEndTheClick) {
  // Another window stays: the button, already destroyed, is looked for among its widgets.
  Make("other", GuiRect{300, 300, 400, 400});
  theGuiManager().BringToFront(window);
  Take();
  button->SetClickCallback(CloseWindowOf, nullptr);
  EXPECT_TRUE(theGuiManager().OnMouseButton(0, 1));
  EXPECT_EQ(Take(), std::vector<std::string>{"window:gone"});
  EXPECT_EQ(theGuiManager().WindowCount(), 1);

  // The close bit takes the whole window, however deep the button lies, after the callback.
  window = Make("window", GuiRect{0, 0, 200, 200});
  auto* inner = new GuiWidget(GuiRect{0, 0, 100, 100});
  window->AddChild(inner);
  button = new GuiButton(GuiRect{8, 8, 48, 28});
  inner->AddChild(button);
  int clicks = 0;
  button->SetClickCallback(Count, &clicks);
  button->state |= GuiButton::kCloseRoot;
  theGuiManager().SetMousePos(20, 20);
  ASSERT_EQ(theGuiManager().GetHovered(), button);
  Take();
  EXPECT_TRUE(theGuiManager().OnMouseButton(0, 1));
  EXPECT_EQ(clicks, 1);
  EXPECT_EQ(Take(), std::vector<std::string>{"window:gone"});
}

TEST_F(Buttons, ImagesAndLabelsLetClicksThroughToTheWidgetBelow) {
  // Ahead of the widget below in the child list, so they would be hit first were they enabled.
  auto* image = new GuiImage(GuiRect{60, 10, 150, 30});
  auto* label = new GuiLabel(GuiRect{60, 30, 150, 60}, "Label");
  window->AddChild(image);
  window->AddChild(label);
  Probe* below = Make("below", GuiRect{60, 10, 150, 60}, window);
  below->handleButton = 1;
  GuiManager& gui = theGuiManager();
  for (GuiPoint p : {GuiPoint{100, 20}, GuiPoint{100, 50}}) {
    gui.SetMousePos(p.x, p.y);
    EXPECT_EQ(gui.GetHovered(), below);
    Take();
    EXPECT_TRUE(gui.OnMouseButton(0, 1));
    EXPECT_EQ(Take(), std::vector<std::string>{"below:button01"});
  }
  // Enabled by hand they still hand every button on.
  EXPECT_EQ(image->OnMouseButton(0, 1, 0, 0), 0);
  EXPECT_EQ(label->OnMouseButton(0, 1, 0, 0), 0);
}

struct Panels : GuiFixture {};

std::vector<std::string>* theLog = nullptr;
int LogData(GuiWidget*, void* data) {
  theLog->push_back(static_cast<const char*>(data));
  return 0;
}

TEST_F(Panels, ChildrenHearTheMouseFirstThenTheCallbacksGetTheirOwnData) {
  auto* panel = new GuiPanel(GuiRect{100, 100, 200, 200});
  theGuiManager().AddWindow(panel);
  // A disabled child is never hovered itself: it lights up with the panel.
  Probe* label = Make("label", GuiRect{10, 10, 50, 20}, panel);
  label->flags |= GuiWidget::kDisabled;
  theLog = &log;
  {
    std::string enter = "enter data", leave = "leave data";
    panel->SetEnterCallback(LogData, enter.c_str(), enter.size() + 1);
    panel->SetLeaveCallback(LogData, leave.c_str(), leave.size() + 1);
  }  // the panel keeps its copies
  theGuiManager().SetMousePos(120, 115);
  EXPECT_EQ(theGuiManager().GetHovered(), panel);
  theGuiManager().SetMousePos(300, 300);
  EXPECT_EQ(Take(), (std::vector<std::string>{"label:enter", "enter data", "label:leave", "leave data"}));
  // The client area is the whole rectangle.
  EXPECT_EQ(label->ScreenRect().left, 110);
  theLog = nullptr;
}

}  // namespace
