// Dialogs and push buttons driven by the mouse and keys through the manager.
#include <string>
#include <vector>

#include "GuiTestFixture.h"
#include "gui/GuiDialog.h"
#include "sound/SoundManager.h"

namespace {

using guitest::GuiFixture;
using guitest::Probe;

struct Dialogs : GuiFixture {
  GuiManager& gui = theGuiManager();
  int before = 0;  // the effects played before the last MenuClicks
  void SetUp() override {
    GuiFixture::SetUp();
    before = theSoundManager().EffectCount();
  }
  int MenuClicks() {
    const int n = theSoundManager().EffectCount() - before;
    before = theSoundManager().EffectCount();
    if (n > 0) {
      EXPECT_EQ(theSoundManager().LastEffect().file, "m_in.wav");
    }
    return n;
  }
  void Click(int x, int y) {
    gui.SetMousePos(x, y);
    gui.OnMouseButton(0, 1);
    gui.OnMouseButton(0, 0);
  }
};

TEST_F(Dialogs, PushButtonsFireOnTheReleaseWhereverThePressWas) {
  auto* page = new GuiPanel(GuiRect{0, 0, 639, 479});
  gui.AddWindow(page);
  Probe* other = Make("other", GuiRect{10, 10, 90, 40}, page);
  other->handleButton = 1;
  auto* button = new GuiCallbackButton(GuiRect{100, 10, 180, 40});
  page->AddChild(button);
  int calls = 0;
  int* counter = &calls;
  button->SetCallback(
      [](GuiWidget* w, void* data) {
        EXPECT_EQ(data, static_cast<GuiCallbackButton*>(w)->GetData());  // its own copy
        ++**static_cast<int**>(data);
        return 0;
      },
      &counter, sizeof counter);

  gui.SetMousePos(20, 20);
  gui.OnMouseButton(0, 1);
  gui.SetMousePos(120, 20);
  EXPECT_TRUE(gui.OnMouseButton(0, 0));
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(MenuClicks(), 1);

  // A press on the button alone does nothing; the release elsewhere goes to the other widget.
  EXPECT_TRUE(gui.OnMouseButton(0, 1));
  EXPECT_TRUE(button->IsPressed());
  gui.SetMousePos(20, 20);
  EXPECT_FALSE(button->IsPressed());
  gui.OnMouseButton(0, 0);
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(MenuClicks(), 0);
}

TEST_F(Dialogs, EscapeClosesTheFrontDialogInTheSecondPassOnly) {
  auto* dialog = new GuiDialog(GuiRect{100, 100, 300, 300});
  EXPECT_FALSE(dialog->IsShown());
  dialog->Open(nullptr);
  ASSERT_EQ(gui.FrontWindow(), dialog);
  Probe* field = Make("field", GuiRect{10, 10, 100, 30}, dialog);
  gui.SetMousePos(120, 115);
  ASSERT_EQ(gui.GetHovered(), field);

  field->handleCharPass = 1;  // a text field takes Escape in the first pass
  EXPECT_TRUE(gui.OnChar(27));
  EXPECT_TRUE(gui.HasWindow(dialog));
  field->handleCharPass = -1;
  EXPECT_FALSE(gui.OnChar('a'));
  EXPECT_TRUE(gui.HasWindow(dialog));
  dialog->escapeCloses = false;
  EXPECT_FALSE(gui.OnChar(27));
  dialog->escapeCloses = true;
  EXPECT_EQ(MenuClicks(), 0);
  EXPECT_TRUE(gui.OnChar(27));
  EXPECT_FALSE(gui.HasWindow(dialog));
  EXPECT_FALSE(dialog->IsShown());
  EXPECT_EQ(MenuClicks(), 1);
  delete dialog;
}

TEST_F(Dialogs, EachDialogBringsBackTheWindowItReplaced) {
  // The page opens A; A opens B; each has a close button.
  auto* page = new GuiPanel(GuiRect{0, 0, 639, 479});
  gui.AddWindow(page);
  auto* a = new GuiDialog(GuiRect{100, 100, 400, 300});
  auto* b = new GuiDialog(GuiRect{200, 200, 500, 400});
  auto* openA = new GuiOpenDialogButton(GuiRect{10, 10, 60, 30}, a);
  page->AddChild(openA);
  a->AddChild(new GuiOpenDialogButton(GuiRect{10, 10, 60, 30}, b));
  a->AddChild(new GuiCloseDialogButton(GuiRect{10, 50, 60, 70}, a));
  b->AddChild(new GuiCloseDialogButton(GuiRect{10, 50, 60, 70}, b));
  std::vector<std::string> events;
  auto note = [](GuiWidget*, void* data) {
    static_cast<std::vector<std::string>*>(data)->push_back("closed");
    return 0;
  };
  a->SetCloseCallback(note, &events);

  Click(20, 20);
  EXPECT_EQ(gui.FrontWindow(), a);
  EXPECT_FALSE(gui.HasWindow(page));
  EXPECT_EQ(page->GetParent(), a);  // the page is kept while hidden
  Click(120, 120);
  EXPECT_EQ(gui.FrontWindow(), b);
  EXPECT_FALSE(gui.HasWindow(a));
  EXPECT_EQ(gui.WindowCount(), 1);
  Click(220, 260);  // B's close button
  EXPECT_EQ(gui.FrontWindow(), a);
  EXPECT_FALSE(gui.HasWindow(b));
  EXPECT_TRUE(events.empty());
  Click(120, 160);  // A's close button
  EXPECT_EQ(gui.FrontWindow(), page);
  EXPECT_EQ(page->GetParent(), nullptr);
  EXPECT_EQ(gui.WindowCount(), 1);
  EXPECT_EQ(events, std::vector<std::string>{"closed"});
  EXPECT_EQ(MenuClicks(), 4);
  // Opening an open dialog is ignored.
  Click(20, 20);
  a->Open(nullptr);
  EXPECT_EQ(a->GetPreviousWindow(), page);
  // The manager's clean-up destroys the page with the open dialog and everything they own.
}

struct CountedDialog : GuiDialog {
  CountedDialog(bool* gone) : GuiDialog(GuiRect{0, 0, 100, 100}), gone(gone) {}
  ~CountedDialog() override { *gone = true; }
  bool* gone;
};

TEST_F(Dialogs, ASharedDialogDiesWithTheLastButtonThatOpensIt) {
  bool gone = false;
  auto* dialog = new CountedDialog(&gone);
  auto* page = new GuiPanel(GuiRect{0, 0, 639, 479});
  gui.AddWindow(page);
  auto* first = new GuiOpenDialogButton(GuiRect{10, 10, 60, 30}, dialog);
  auto* second = new GuiOpenDialogButton(GuiRect{10, 50, 60, 70}, dialog);
  page->AddChild(first);
  page->AddChild(second);
  EXPECT_EQ(dialog->refCount, 2);
  page->RemoveChild(first, 1);
  EXPECT_FALSE(gone);
  // Open without a page to replace, then the last button goes: the open dialog leaves the list.
  dialog->Open(nullptr);
  page->RemoveChild(second, 1);
  EXPECT_TRUE(gone);
  EXPECT_EQ(gui.WindowCount(), 1);
  EXPECT_EQ(gui.FrontWindow(), page);

  GuiDialog counted(GuiRect{0, 0, 10, 10});
  counted.AddRef();
  EXPECT_TRUE(counted.Release());
  counted.refCount = -1;
  EXPECT_FALSE(counted.Release());
  EXPECT_EQ(counted.refCount, -1);
}

}  // namespace
