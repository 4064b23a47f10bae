// The option lists: binding to a file under save\config, saving the choice, the selection kept
// inside the choices, the list box's layout, scrolling and clicks, and the cycle button.
#include "gui/GuiListBox.h"
#include "gui/GuiOptionList.h"

#include <string>

#include "WidgetFixture.h"
#include "platform/fs/Fs.h"
#include "services/TextDatabase.h"

namespace {

// Shared fixture for the list tests: lists made with Add report each change callback in calls, so
// a test can tell a silent selection change from one that notifies.
struct OptionListTest : guitest::WidgetFixture {
  int calls = 0;
  static int Count(GuiWidget*, void* data) {
    // The callback data is the stored bytes of an int pointer, not the counter itself, hence the
    // double indirection.
    ++**static_cast<int**>(data);
    return 1;
  }
  // Fills the list before the callback is set, so adding choices is never counted. The local
  // counter is gone once this returns, so the callback relies on the list keeping its own copy of
  // those bytes.
  template <class List>
  List* Add(List* list, std::initializer_list<const char*> choices) {
    for (const char* c : choices) list->AddItem(c);
    int* counter = &calls;
    list->SetChangeCallback(Count, &counter, sizeof counter);
    theGuiManager().AddWindow(list);
    return list;
  }
};

// Matching is case-sensitive and ignores a trailing line break: opt_detail_HIGH falls back to
// index 0, while opt_detail_medium with CR LF selects 1. An empty or missing file leaves the
// selection alone.
TEST_F(OptionListTest, BindingSelectsTheSavedChoiceOrTheFirstAndCreatesAMissingFile) {
  struct Case {
    const char* file;  // null: no file
    int before, after;
  } cases[] = {{"opt_detail_high", 0, 2}, {"opt_detail_HIGH", 2, 0}, {"", 1, 1}, {nullptr, 1, 1},
               {"opt_detail_medium\r\n", 0, 1}};
  for (const Case& c : cases) {
    const std::string name = "save\\config\\detail";
    // The previous case left its saved choice here, which would spoil the missing-file case.
    pfs::Delete(name.c_str());
    if (c.file) dir.WriteFile("save/config/detail", c.file);
    auto* list = Add(new GuiOptionList(GuiRect{0, 0, 100, 20}, 8), {"opt_detail_low", "opt_detail_medium", "opt_detail_high"});
    list->SetSelection(c.before);
    // Drops the call counted by Select(2) in the previous case; binding must then call back
    // exactly once, even when the selection stays put.
    calls = 0;
    list->BindConfigFile(name.c_str());
    EXPECT_EQ(list->GetSelection(), c.after) << (c.file ? c.file : "(missing)");
    EXPECT_EQ(calls, 1);
    EXPECT_TRUE(pfs::Exists(name.c_str()));
    if (!c.file) {
      EXPECT_EQ(pfs::FileSize(name.c_str()), 0);
    }
    list->Select(2);
    theGuiManager().RemoveWindow(list, 1);  // destroying saves the choice unchanged
    EXPECT_EQ(dir.ReadFile("save/config/detail"), "opt_detail_high");
  }
}

TEST_F(OptionListTest, SelectionStaysInsideTheChoicesAndAnEmptyListSavesNothing) {
  auto* list = Add(new GuiOptionList(GuiRect{0, 0, 100, 20}, 8), {"a", "b", "c"});
  list->SetSelection(7);
  EXPECT_EQ(list->GetSelection(), 2);
  list->SetSelection(-4);
  EXPECT_EQ(list->GetSelection(), 0);
  list->Select(99);
  EXPECT_EQ(list->GetSelection(), 2);
  EXPECT_EQ(list->FindAndSelect("zz"), 2) << "no match keeps the selection, calls back anyway";
  // Select and FindAndSelect each notified; the two SetSelection calls were silent.
  EXPECT_EQ(calls, 2);
  EXPECT_EQ(list->Find("b"), 1);
  // Removing from the end keeps index 1 pointing at "b". The selection falls from 2 to 0 with the
  // last remaining choice.
  list->RemoveItem(2);
  list->RemoveItem(1);
  EXPECT_EQ(list->GetSelection(), 0);

  auto* empty = Add(new GuiOptionList(GuiRect{0, 0, 100, 20}, 8), {});
  empty->SetSelection(3);
  EXPECT_EQ(empty->GetSelection(), -1);
  dir.WriteFile("save/config/empty", "kept");
  empty->BindConfigFile("save\\config\\empty");
  // Binding, an explicit save and destruction must all leave the file untouched when there is no
  // choice to write.
  empty->SaveChoice();
  theGuiManager().RemoveWindow(empty, 1);
  EXPECT_EQ(dir.ReadFile("save/config/empty"), "kept");

  list->BindConfigFile("data\\game\\GameConstants.def");
  EXPECT_EQ(list->GetConfigFile(), nullptr) << "only plain names under save\\config";
}

TEST_F(OptionListTest, ChoicesThatAreTextKeysShowTheirText) {
  auto* list = Add(new GuiOptionList(GuiRect{0, 0, 100, 20}, 8), {"opt_detail_low", "plain"});
  TextDatabase& texts = theTextDatabase();
  // The items were added before the texts load, so the key has to be looked up when the text is
  // asked for, not when it is added.
  texts.Clear();
  ASSERT_GE(texts.LoadTextFile("data\\texts\\game.eng"), 0);
  ASSERT_TRUE(texts.HasKey("opt_detail_low")) << "the demo texts";
  EXPECT_STREQ(list->GetDisplayText(0), "Low");
  EXPECT_STREQ(list->GetDisplayText(1), "plain");
  EXPECT_EQ(list->GetDisplayText(2), nullptr);
  texts.Clear();
}

TEST_F(OptionListTest, ListBoxLayoutScrollBarAndClicks) {
  // 100 high, items at most 20: five fit of eight, a scroll bar in the right tenth.
  auto* box = Add(new GuiListBox(GuiRect{100, 100, 300, 200}, 8), {"0", "1", "2", "3", "4", "5", "6", "7"});
  box->maxItemHeight = 20;
  GuiListBox::Layout l = box->GetLayout();
  // 100 / 8 gives 12 in whole pixels, below the maximum of 20. Raising the minimum to 20 then
  // leaves room for 100 / 20 = 5 rows.
  EXPECT_EQ(l.itemHeight, 12);
  box->minItemHeight = 20;
  l = box->GetLayout();
  EXPECT_EQ(l.itemHeight, 20);
  EXPECT_EQ(l.visible, 5);
  EXPECT_TRUE(l.scrollBar);
  EXPECT_EQ(l.itemsWidth, 180);

  Click(290, 180);  // the lower half of the scroll bar
  EXPECT_EQ(box->GetFirstVisible(), 1);
  // The first click scrolls back from 1 to 0, the second must stop there.
  Click(290, 120);
  Click(290, 120);
  EXPECT_EQ(box->GetFirstVisible(), 0);
  MouseTo(150, 130);
  theGuiManager().OnMouseWheel(1.0f);
  theGuiManager().OnMouseWheel(1.0f);
  theGuiManager().OnMouseWheel(1.0f);
  theGuiManager().OnMouseWheel(1.0f);
  EXPECT_EQ(box->GetFirstVisible(), 3) << "no further than count - visible";
  EXPECT_EQ(calls, 0);
  MouseTo(150, 145);
  // Row (145 - 100) / 20 = 2 plus the first visible item 3 gives 5.
  EXPECT_EQ(box->GetHoverIndex(), 5);
  Click(150, 145);
  EXPECT_EQ(box->GetSelection(), 5);
  EXPECT_EQ(calls, 1);
  theGuiManager().Draw();

  // All fit: no scroll bar, the whole width.
  auto* few = new GuiListBox(GuiRect{0, 0, 200, 100}, 8);
  few->AddItem("x");
  few->AddItem("y");
  l = few->GetLayout();
  EXPECT_FALSE(l.scrollBar);
  EXPECT_EQ(l.itemsWidth, 200);
  EXPECT_EQ(l.itemHeight, 50);
  // This box was never handed to the window manager, so the test frees it.
  delete few;
}

TEST_F(OptionListTest, AnEmptyOrCrowdedListBoxDrawsWithoutDividingByZero) {
  auto* empty = Add(new GuiListBox(GuiRect{10, 10, 110, 60}, 8), {});
  GuiListBox::Layout l = empty->GetLayout();
  EXPECT_EQ(l.visible, 0);
  EXPECT_FALSE(l.scrollBar);
  auto* crowded = Add(new GuiListBox(GuiRect{10, 100, 110, 104}, 8), {"a", "b", "c", "d", "e", "f"});
  l = crowded->GetLayout();
  // 4 / 6 is 0 in whole pixels, so the height is raised to 1 and four of the six rows fit.
  EXPECT_EQ(l.itemHeight, 1);
  EXPECT_EQ(l.visible, 4);
  MouseTo(20, 102);
  theGuiManager().OnMouseWheel(1.0f);
  Click(20, 12);
  Click(20, 102);
  theGuiManager().Draw();
  // Only the click on the crowded box selects something; the one on the empty box must not call
  // back.
  EXPECT_EQ(calls, 1);
}

TEST_F(OptionListTest, CycleButtonWrapsAndTheWheelRunsTheOtherWay) {
  auto* cycle = Add(new GuiCycleButton(GuiRect{100, 100, 200, 120}, 4, 8), {"opt_on", "opt_off", "auto"});
  std::string seen;
  for (int i = 0; i < 4; ++i) {
    seen += std::to_string(cycle->GetSelection());
    Click(150, 110);
  }
  // Each digit is read before its click, so the fourth click has already moved the selection on to
  // 1.
  EXPECT_EQ(seen, "0120");
  EXPECT_EQ(calls, 4);
  Click(150, 110, 1);
  EXPECT_EQ(cycle->GetSelection(), 1) << "only the left button";
  theGuiManager().OnMouseWheel(1.0f);
  EXPECT_EQ(cycle->GetSelection(), 2);
  theGuiManager().OnMouseWheel(1.0f);
  // Unlike a click, the wheel stops at the last choice instead of wrapping to 0.
  EXPECT_EQ(cycle->GetSelection(), 2);
  theGuiManager().OnMouseWheel(-1.0f);
  EXPECT_EQ(cycle->GetSelection(), 1);
  theGuiManager().Draw();
}

}  // namespace
