// The building panel on the recording device: pages and tabs, the grid window and the two lists
// with their scroll buttons and the wheel, and what a click hands to the owner.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "GuiTestFixture.h"
#include "core/CallTrace.h"
#include "gui/GuiHudButton.h"
#include "gui/GuiSidebar.h"
#include "scenario/EventActions.h"

namespace {

// Checks the building panel by filling pages by hand, showing them and reading the buttons back. A
// page holds two lists, a command grid and a scroll position for each of the three; SelectPage
// brings that state onto the panel's buttons, so the tests select a page again after changing it
// directly. Press runs a button's callback, and its effect is seen as a Click record from the
// owner's callback or as a line in the call trace. The trace and the input locks are shared by all
// tests, so the fixture resets them.
struct Click {
  int page, kind, index;
};

struct Sidebar : guitest::GuiFixture {
  void SetUp() override {
    GuiFixture::SetUp();
    CallTraceEnable(true);
    // Drops lines left by earlier work, so that Triggers sees only those of this test.
    CallTraceClear();
    panel = new GuiSidebar(1);
    // The panel is handed to the manager, and this fixture does not delete it.
    theGuiManager().AddWindow(panel);
  }
  void TearDown() override {
    // A lock left set would block the button presses of the next test.
    theInputLocks().Clear();
    CallTraceEnable(false);
    GuiFixture::TearDown();
  }
  // The data pointer must be the test's vector of Click, as given to SetCommandCallback.
  static int Record(GuiSidebar*, int page, int kind, int index, void* data) {
    static_cast<std::vector<Click>*>(data)->push_back({page, kind, index});
    return 0;
  }
  // Calls the callback directly, without a mouse position or a look at the enabled state. What
  // holds a click back in these tests is therefore the callback itself.
  static void Press(GuiHudButton* b) {
    ASSERT_NE(b, nullptr);
    b->clickCallback(b, b->clickData);
  }
  static std::vector<std::string> Triggers() {
    std::vector<std::string> out;
    for (const std::string& line : CallTraceLog())
      if (line.rfind("EventManager::OnButtonPressed", 0) == 0) out.push_back(line);
    return out;
  }
  // A page with n entries in row 0 and in row 1 and `rows` grid rows of one command each.
  static SidebarPage* Filled(int n, int rows) {
    auto* page = new SidebarPage;
    for (int row = 0; row < 2; ++row) {
      page->SetListSize(row, n);
      // Entry i has the same id in both lists, so an id tells the entry but not the row.
      for (int i = 0; i < n; ++i) page->SetListEntry(row, i, 0x2000040 + i, nullptr, nullptr);
    }
    // Only column 0 is filled; the other columns keep the empty command.
    for (int r = 0; r < rows; ++r) page->SetCommand(0, r, 0x2000050 + r, "cmd", nullptr);
    return page;
  }
  GuiSidebar* panel = nullptr;
  std::vector<Click> clicks;
};

TEST_F(Sidebar, StandsOnTheBottomBarWithTabsUpToEightPages) {
  int sx = 0, sy = 0;
  panel->GetLayoutShift(&sx, &sy);
  int w = 0, h = 0;
  panel->Layout().GetArea(&w, &h);
  // The bottom 32 of the 480 pixels belong to the bar, so the panel ends at 448 and grows upwards
  // by the height of its layout.
  EXPECT_EQ(panel->rect.bottom, 480 - 32);
  EXPECT_EQ(panel->rect.top, 480 - 32 - h);
  EXPECT_EQ(panel->CurrentPage(), -1);
  for (int n = 0; n < GuiSidebar::kMaxPages; ++n) EXPECT_EQ(panel->AddPage(new SidebarPage), n);
  // Tabs stand 35 pixels apart, which puts the last one at sx + 332.
  EXPECT_EQ(panel->TabButton(7)->rect.left, sx + 87 + 7 * 35);
  EXPECT_EQ(panel->TabButton(7)->rect.top, sy + 159);
  // The ninth page is refused and deleted (the sanitizer build sees a leak otherwise).
  const int children = panel->GetChildCount();
  EXPECT_EQ(panel->AddPage(Filled(5, 4)), -1);
  EXPECT_EQ(panel->GetPageCount(), 8);
  EXPECT_EQ(panel->GetChildCount(), children);
  // Page numbers run from 0 to 7, so 8 is the first bad one for the calls that follow.
  EXPECT_EQ(panel->GetPage(8), nullptr);
  EXPECT_EQ(panel->SelectPage(8), -1);
  panel->SetTabIcon(8, 0x2000064);  // ignored
  EXPECT_EQ(panel->GetTabId(8), -1);
}

TEST_F(Sidebar, RowZeroDownButtonScrollsToTheEndAndGreys) {
  panel->AddPage(Filled(5, 2));
  ASSERT_EQ(panel->SelectPage(0), 0);
  GuiHudButton* up = panel->ScrollButtonAt(GuiSidebar::kRow0Up);
  GuiHudButton* down = panel->ScrollButtonAt(GuiSidebar::kRow0Down);
  EXPECT_TRUE(down->IsEnabled());
  EXPECT_EQ(down->colourState, GuiHudButton::kNormal);
  EXPECT_FALSE(up->IsEnabled());
  EXPECT_EQ(up->colourState, GuiHudButton::kGrey);
  // Two grid rows: the grid does not scroll.
  EXPECT_EQ(panel->ScrollButtonAt(GuiSidebar::kGridDown)->colourState, GuiHudButton::kGrey);
  // Row 0 shows three of its five entries and so can scroll by 5 - 3 = 2. After one step there is
  // still one to go; the second greys the button.
  Press(down);
  EXPECT_EQ(down->colourState, GuiHudButton::kNormal);
  Press(down);
  EXPECT_EQ(down->colourState, GuiHudButton::kGrey);
  EXPECT_FALSE(down->IsEnabled());
  EXPECT_TRUE(up->IsEnabled());
  // Scrolled by two, the buttons show entries 2 to 4, with ids ending in 42 to 44.
  for (int k = 0; k < 3; ++k) EXPECT_EQ(panel->RowButton(0, k)->GetId(), 0x2000042 + k) << k;
  // Row 1 shows four of its five entries.
  EXPECT_EQ(panel->RowButton(1, 3)->GetId(), 0x2000043);
  // Four places for five entries leave one step, and row 0's scrolling has not used it up.
  EXPECT_TRUE(panel->ScrollButtonAt(GuiSidebar::kRow1Right)->IsEnabled());
}

TEST_F(Sidebar, GridWindowShowsThePageAndEmptySlotsAreDisabled) {
  SidebarPage* page = Filled(0, 5);
  // Colour, level and mark are set on the page before it is added, and have to reach the button
  // when it is selected.
  page->SetCommandValue(0, 1, GuiHudButton::kRed);
  page->SetCommandLevel(0, 1, '2');
  page->SetCommandHighlight(0, 1, 1);
  panel->AddPage(page);
  panel->SelectPage(0);
  GuiHudButton* b = panel->GridButton(0, 1);
  EXPECT_EQ(b->GetId(), 0x2000051);
  EXPECT_TRUE(b->IsEnabled());
  EXPECT_STREQ(b->GetTooltip(), "cmd");
  EXPECT_EQ(b->colourState, GuiHudButton::kRed);
  EXPECT_EQ(b->level, '2');
  EXPECT_TRUE(b->marked);
  EXPECT_EQ(panel->GridButton(1, 0)->GetId(), SidebarPage::kEmptyCommand);
  EXPECT_FALSE(panel->GridButton(1, 0)->IsEnabled());
  // Down to the last rows: the window shows rows 2-4.
  Press(panel->ScrollButtonAt(GuiSidebar::kGridDown));
  // The grid window is three rows high, so five rows allow 5 - 3 = 2 steps.
  Press(panel->ScrollButtonAt(GuiSidebar::kGridDown));
  EXPECT_EQ(panel->GridButton(0, 0)->GetId(), 0x2000052);
  // This button now shows row 3, and the red of row 1 must not stay on it.
  EXPECT_EQ(panel->GridButton(0, 1)->colourState, GuiHudButton::kNormal);
  EXPECT_EQ(panel->ScrollButtonAt(GuiSidebar::kGridDown)->colourState, GuiHudButton::kGrey);
}

TEST_F(Sidebar, WheelScrollsTheZoneUnderTheMouse) {
  // Ten entries and eight rows leave each of the three zones room to scroll.
  panel->AddPage(Filled(10, 8));
  panel->SelectPage(0);
  const GuiRect r = panel->rect;
  // (x, y) relative to the panel -> scrolls of row 0, row 1 and the grid after one turn down
  const struct {
    int x, y;
    int row0, row1, grid;
  } cases[] = {
      {100, 352, 0, 1, 0},  // row 1 from 352 down, also left of 180
      {190, 360, 0, 1, 0},
      {100, 340, 0, 0, 1},  // over the grid
      {185, 250, 1, 0, 0},  // right of the grid: row 0
      {100, 150, 0, 0, 0},  // above the grid: nothing
  };
  for (const auto& c : cases) {
    SidebarPage* page = panel->GetPage(0);
    // The second argument picks what scrolls: 0 and 1 are the lists, 2 is the grid. All start at 0
    // again, so each case counts just its own turn.
    for (int which : {0, 1, 2}) page->SetScroll(0, which);
    // OnMouseWheel is given only the turn, so the pointer has to be placed through the manager
    // beforehand.
    theGuiManager().SetMousePos(r.left + c.x, r.top + c.y);
    panel->OnMouseWheel(-1.0f);
    EXPECT_EQ(page->GetScroll(0), c.row0) << c.x << "," << c.y;
    EXPECT_EQ(page->GetScroll(1), c.row1) << c.x << "," << c.y;
    EXPECT_EQ(page->GetScroll(2), c.grid) << c.x << "," << c.y;
  }
  // Up again, not below the top.
  theGuiManager().SetMousePos(r.left + 100, r.top + 360);
  // The last case left row 1 at 0, so both turns start at the top and must not make the scroll
  // negative.
  panel->OnMouseWheel(1.0f);
  panel->OnMouseWheel(1.0f);
  EXPECT_EQ(panel->GetPage(0)->GetScroll(1), 0);
}

TEST_F(Sidebar, ClicksHandTheScrolledIndexToTheOwnerUnlessTheButtonIsLocked) {
  panel->AddPage(Filled(6, 6));
  panel->SetCommandCallback(Record, &clicks);
  panel->SelectPage(0);
  // Scrolls the grid by 2 and row 0 by 1. The page is selected again afterwards to bring the
  // buttons in line.
  panel->GetPage(0)->SetScroll(2, 2);
  panel->GetPage(0)->SetScroll(1, 0);
  panel->SelectPage(0);
  // Four numbers go to a grid row, so row 2, column 0 becomes 2 * 4 + 0 = 8. For a list the scroll
  // is added to the button's place: 1 + 1 = 2 in row 0.
  Press(panel->GridButton(0, 0));  // row 2 of the page: packed index 8
  Press(panel->RowButton(0, 1));   // entry 2
  Press(panel->RowButton(1, 0));   // entry 0
  ASSERT_EQ(clicks.size(), 3u);
  // The kinds are numbered differently from the scroll positions: here 0 is the grid, 1 is row 0
  // and 2 is row 1.
  EXPECT_EQ(clicks[0].kind, 0);
  EXPECT_EQ(clicks[0].index, 8);
  EXPECT_EQ(clicks[1].kind, 1);
  EXPECT_EQ(clicks[1].index, 2);
  EXPECT_EQ(clicks[2].kind, 2);
  EXPECT_EQ(clicks[2].index, 0);
  // One trigger for each click, in the same order and with the same index as the owner received.
  EXPECT_EQ(Triggers(), (std::vector<std::string>{"EventManager::OnButtonPressed 00000008",
                                                   "EventManager::OnButtonPressed 00000002",
                                                   "EventManager::OnButtonPressed 00000000"}));

  // Locked: nothing runs, no trigger; an allowed command goes through.
  theInputLocks().buttonsLocked = 1;
  clicks.clear();
  CallTraceClear();
  Press(panel->GridButton(0, 0));
  EXPECT_TRUE(clicks.empty());
  EXPECT_TRUE(Triggers().empty());
  // The exception goes by command id, not by place: grid row 2 carries 0x2000050 + 2.
  theInputLocks().allowedButtons = {0x2000052};
  Press(panel->GridButton(0, 0));
  EXPECT_EQ(clicks.size(), 1u);
}

TEST_F(Sidebar, ExtraButtonsTellTheOwnerWhichWasPressedAndIgnoreBadNumbers) {
  // Static because the lambda captures nothing; the panel reaches it through the object pointer.
  static int pressed = -1;
  panel->SetExtraButtonCallback(
      [](GuiWidget* button, void* object) {
        pressed = static_cast<GuiSidebar*>(object)->ExtraButtonIndex(button);
        return 0;
      },
      panel);
  panel->SetExtraButtonIcon(2, 0x2000075);
  panel->SetExtraButtonIcon(4, 0x2000076);  // ignored
  Press(panel->ExtraButton(2));
  EXPECT_EQ(pressed, 2);
  EXPECT_EQ(panel->GetExtraButton(2), 0x2000075);
  EXPECT_EQ(panel->GetExtraButton(4), 0);
  // A button that is not one of the extra ones is answered with -1.
  EXPECT_EQ(panel->ExtraButtonIndex(panel->GridButton(0, 0)), -1);
  panel->SetInfoText(15, "last");
  panel->SetInfoText(16, "past");  // ignored
  panel->SetInfoValue(32, 7);      // ignored
  EXPECT_STREQ(panel->GetInfoText(15), "last");
  // Reading past the end gives null for a text and 0 for a value.
  EXPECT_EQ(panel->GetInfoText(16), nullptr);
  EXPECT_EQ(panel->GetInfoValue(32), 0);
}

TEST_F(Sidebar, PageCallbackRefillsBeforeThePageIsShown) {
  panel->AddPage(new SidebarPage);
  panel->SetPageCallback(
      [](GuiSidebar* p, void*) {
        // The new page must already be the current one when this runs, and the command must show
        // without a second SelectPage.
        p->GetPage(p->CurrentPage())->SetCommand(2, 2, 0x2000060, nullptr, nullptr);
        return 0;
      },
      nullptr);
  panel->SelectPage(0);
  EXPECT_EQ(panel->GridButton(2, 2)->GetId(), 0x2000060);
  EXPECT_TRUE(panel->GridButton(2, 2)->IsEnabled());
}

TEST_F(Sidebar, PageTextAndBarReachTheFirstEntryOnlyWhenItIsShown) {
  panel->AddPage(new SidebarPage);
  panel->SelectPage(0);
  panel->SetPageText(0, "ignored");  // empty row 0
  EXPECT_EQ(panel->RowButton(0, 0)->GetTooltip(), nullptr);
  SidebarPage* page = panel->GetPage(0);
  // Gives row 1 a first entry; the page is then selected again before the text and the bar are
  // set.
  page->SetListSize(1, 6);
  panel->SelectPage(0);
  panel->SetPageText(1, "queue");
  panel->SetPageBarValue(1, 0.25f);
  EXPECT_STREQ(panel->RowButton(1, 0)->GetTooltip(), "queue");
  // The text is kept in the page as well as on the button.
  EXPECT_STREQ(page->GetListText(1, 0), "queue");
  EXPECT_EQ(panel->RowButton(1, 0)->progress, 0.25f);
  // Moves entry 0 out of view, so button 0 now shows entry 1. The page still stores the new bar
  // value, while the button stays at -1.
  page->SetScroll(1, 1);
  panel->SelectPage(0);
  panel->SetPageBarValue(1, 0.5f);
  EXPECT_EQ(page->GetBarValue(1), 0.5f);
  EXPECT_EQ(panel->RowButton(1, 0)->progress, -1.0f);
}

}  // namespace
