// The unit panel and the action popup on the recording device (640 x 480): the command strip and
// the width it gives the panel, row 1, the figures, and the popup that follows its target.
#include <gtest/gtest.h>

#include <string>

#include "GuiTestFixture.h"
#include "gui/GuiActionPopup.h"
#include "gui/GuiHudButton.h"
#include "gui/GuiServices.h"
#include "gui/GuiUnitSidebar.h"
#include "objects/Entity.h"
#include "screens/ScreenServices.h"

namespace {

constexpr int kW = 640, kH = 480;

// A page with n commands spread over the grid (every third packed index).
SidebarPage* Commands(int n) {
  auto* page = new SidebarPage;
  for (int i = 0; i < n; ++i) {
    const int k = 3 * i;
    page->SetCommand(k % SidebarPage::kColumns, k / SidebarPage::kColumns, 0x2000040 + i, "cmd", nullptr);
  }
  return page;
}

int Width(const GuiWidget* w) { return w->rect.right - w->rect.left; }

struct UnitPanels : guitest::GuiFixture {
  void TearDown() override {
    theHud().ForgetAll();
    ClearScreenBoxes();
    GuiFixture::TearDown();
  }
  // The panel as a unit opens it, as a window.
  GuiUnitSidebar* Panel() {
    auto* p = new GuiUnitSidebar(0, GuiRect{300, 200, 300, 200}, &unit);
    theGuiManager().AddWindow(p);
    return p;
  }
  // Shown strip buttons by their left edge, in packed order.
  static std::vector<int> StripLefts(GuiSidebar* panel, GuiHudButton* (*button)(GuiSidebar*, int)) {
    std::vector<int> out;
    for (int k = 0; k < 64; ++k)
      if (GuiHudButton* b = button(panel, k); b->IsShown()) out.push_back(b->rect.left);
    return out;
  }
  static GuiHudButton* PanelButton(GuiSidebar* p, int k) { return static_cast<GuiUnitSidebar*>(p)->CommandButton(k); }
  static GuiHudButton* PopupButton(GuiSidebar* p, int k) { return static_cast<GuiActionPopup*>(p)->CommandButton(k); }
  Entity unit;
};

TEST_F(UnitPanels, ThePanelStandsOnTheBarAndFitsItsWidthToTheStrip) {
  GuiUnitSidebar* panel = Panel();
  // Wherever it was asked for: 256 x 296 at the left edge, 34 pixels above the bottom, hidden.
  EXPECT_EQ(panel->rect.left, 2);
  EXPECT_EQ(Width(panel), 256);
  EXPECT_EQ(panel->rect.bottom, kH - 34);
  EXPECT_EQ(panel->rect.bottom - panel->rect.top, 296);
  EXPECT_FALSE(panel->IsShown());
  // An odd difference keeps one pixel more.
  GuiUnitSidebar odd(0, GuiRect{0, 0, 301, 301}, &unit);
  EXPECT_EQ(Width(&odd), 257);
  EXPECT_EQ(odd.rect.bottom - odd.rect.top, 297);

  struct Case {
    int commands, strip, width;
    std::vector<int> lefts;
  };
  const Case cases[] = {
      {0, 102, 196, {}},
      {3, 102, 196, {47, 82, 117}},  // (196 - 102) / 2 = 47
      // The strip starts 6 pixels into the panel.
      {10, 347, 360, {6, 41, 76, 111, 146, 181, 216, 251, 286, 321}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.commands);
    GuiUnitSidebar* p = Panel();
    ASSERT_EQ(p->AddPage(Commands(c.commands)), 0);
    ASSERT_EQ(p->SelectPage(0), 0);
    EXPECT_EQ(p->StripLength(), c.strip);
    EXPECT_EQ(Width(p), c.width);
    EXPECT_EQ(p->rect.left, 2);
    EXPECT_EQ(StripLefts(p, PanelButton), c.lefts);
  }
  // Ids, texts and states go with the commands; the empty ones are hidden.
  GuiUnitSidebar* p = Panel();
  SidebarPage* page = Commands(2);
  page->SetCommandValue(3, 0, GuiHudButton::kRed);
  p->AddPage(page);
  p->SelectPage(0);
  EXPECT_EQ(p->CommandButton(3)->GetId(), 0x2000041);
  EXPECT_STREQ(p->CommandButton(3)->GetTooltip(), "cmd");
  EXPECT_EQ(p->CommandButton(3)->colourState, GuiHudButton::kRed);
  EXPECT_FALSE(p->CommandButton(1)->IsShown());
  EXPECT_EQ(p->CommandButton(1)->GetId(), SidebarPage::kEmptyCommand);
}

TEST_F(UnitPanels, AWideStripEndsAtTheRightEdgeAndShowPutsThePanelBack) {
  GuiUnitSidebar* p = Panel();
  p->AddPage(Commands(20));  // 697 pixels: wider than the screen
  p->SelectPage(0);
  EXPECT_EQ(p->rect.right, kW);
  EXPECT_EQ(Width(p), 710);  // 697 + 12, one more for the odd difference
  p->rect = GuiRect{100, 10, 100 + 710, 306};
  p->Show(true);
  EXPECT_TRUE(p->IsShown());
  EXPECT_EQ(p->rect.left, 2);
  EXPECT_EQ(p->rect.bottom, kH - 34);
  p->Show(false);
  EXPECT_FALSE(p->IsShown());
}

TEST_F(UnitPanels, PagesWithoutTabsAndRowOneWithItsScrollButtons) {
  GuiUnitSidebar* p = Panel();
  const int children = p->GetChildCount();
  for (int n = 0; n < GuiSidebar::kMaxPages; ++n) EXPECT_EQ(p->AddPage(new SidebarPage), n);
  EXPECT_EQ(p->AddPage(new SidebarPage), -1);
  EXPECT_EQ(p->GetChildCount(), children);
  EXPECT_EQ(p->SelectPage(8), -1);
  EXPECT_EQ(p->SelectPage(-1), -1);

  SidebarPage* page = p->GetPage(1);
  page->SetListSize(1, 6);
  for (int i = 0; i < 6; ++i) page->SetListEntry(1, i, 0x4000010 + i, nullptr, nullptr);
  page->SetScroll(1, 1);
  p->SelectPage(1);
  EXPECT_EQ(p->RowButton(1, 0)->GetId(), 0x4000011);
  EXPECT_EQ(p->RowButton(1, 0)->rect.left, 29);
  EXPECT_EQ(p->RowButton(1, 0)->rect.top, 245);
  GuiHudButton* left = p->ScrollButtonAt(GuiSidebar::kRow1Left);
  GuiHudButton* right = p->ScrollButtonAt(GuiSidebar::kRow1Right);
  EXPECT_EQ(left->rect.left, 6);
  EXPECT_EQ(right->rect.left, 29 + 3 * 35 + 35);
  EXPECT_EQ(right->rect.right - right->rect.left, 20);
  EXPECT_TRUE(left->IsEnabled());
  EXPECT_TRUE(right->IsEnabled());
  // Scrolled to the end: the right one greys out.
  right->clickCallback(right, right->clickData);
  EXPECT_EQ(p->RowButton(1, 3)->GetId(), 0x4000015);
  EXPECT_FALSE(right->IsEnabled());
  EXPECT_EQ(right->colourState, GuiHudButton::kGrey);
  // The bar value shows on the first entry only while the row is not scrolled.
  p->SetPageBarValue(1, 0.5f);
  EXPECT_EQ(p->RowButton(1, 0)->progress, -1.0f);
  page->SetScroll(0, 1);
  p->SelectPage(1);
  EXPECT_EQ(p->RowButton(1, 0)->progress, 0.5f);
}

TEST_F(UnitPanels, FiguresWithUnknownValues) {
  GuiUnitSidebar* p = Panel();
  const int values[][2] = {{0, 80}, {1, 100}, {4, 7}, {5, 9}, {2, -1}, {3, 5}, {11, 3}, {10, 12}, {23, -1}, {7, 4}, {8, 2}, {9, 6}};
  for (const auto& v : values) p->SetInfoValue(v[0], v[1]);
  const char* expect[] = {"80 / 100", "7 / 9", "?? / ??", "3", "12 (?\?)", "2 / 4", "6"};
  for (int n = 0; n < 7; ++n) EXPECT_EQ(p->FigureText(n), expect[n]) << n;
  p->SetInfoValue(23, 0);
  EXPECT_EQ(p->FigureText(4), "12 (0)");
  p->SetInfoValue(4, -3);
  EXPECT_EQ(p->FigureText(1), "?? / ??");
}

TEST_F(UnitPanels, APopupNarrowsToItsCommandsAndFollowsItsTarget) {
  Entity target;
  GuiActionPopup* popup = GuiActionPopup::Open(&unit, &target, 300, 200);
  ASSERT_EQ(theHud().actionPopup, popup);
  EXPECT_EQ(Width(popup), 256);
  EXPECT_EQ(popup->rect.bottom - popup->rect.top, 48);
  const int centre = popup->rect.left + Width(popup) / 2;
  EXPECT_EQ(centre, 300 + 24);
  EXPECT_FALSE(popup->IsShown());

  SidebarPage* page = popup->GetPage(0);
  page->SetCommand(0, 1, 0x2000045, "repair", nullptr);
  page->SetCommand(2, 1, 0x2000046, "upgrade", nullptr);
  page->SetCommand(1, 2, 0x200004E, "aim", nullptr);
  page->SetCommandValue(0, 1, GuiHudButton::kRed);
  ASSERT_EQ(popup->SelectPage(0), 0);
  // 256 less twice 75, centred where it was; the state is not taken from the page.
  EXPECT_EQ(Width(popup), 106);
  EXPECT_EQ(popup->rect.left + Width(popup) / 2, centre);
  EXPECT_TRUE(popup->IsShown());
  EXPECT_EQ(StripLefts(popup, PopupButton), (std::vector<int>{0, 35, 70}));
  EXPECT_EQ(popup->CommandButton(4)->colourState, GuiHudButton::kNormal);
  EXPECT_FALSE(popup->CommandButton(5)->IsEnabled());

  // Without a box of its target the popup goes out of sight, and stays there.
  popup->FollowTarget();
  popup->FollowTarget();
  EXPECT_GE(popup->rect.top, GuiActionPopup::kOutOfSight);
  EXPECT_LT(popup->rect.top, 2 * GuiActionPopup::kOutOfSight);
  // A hidden box and another object's box do not count.
  Entity other;
  AddScreenBox(ScreenBox{100, 100, 40, 20, 1, &target});
  AddScreenBox(ScreenBox{100, 100, 40, 20, 0, &other});
  popup->FollowTarget();
  EXPECT_GE(popup->rect.top, GuiActionPopup::kOutOfSight);
  // Back under its target: centred on the box, 16 pixels below it.
  AddScreenBox(ScreenBox{200, 100, 40, 20, 0, &target});
  popup->FollowTarget();
  EXPECT_EQ(popup->rect.left, 200 + (40 - 106) / 2);
  EXPECT_EQ(popup->rect.top, 100 + 20 + 16);
  // Kept on the screen near its edge.
  ClearScreenBoxes();
  AddScreenBox(ScreenBox{620, 470, 10, 8, 0, &target});
  popup->FollowTarget();
  EXPECT_EQ(popup->rect.right, kW);
  EXPECT_EQ(popup->rect.bottom, kH);
  // A forgotten object (deleted) no longer matches.
  ClearScreenBoxesOf(&target);
  popup->FollowTarget();
  EXPECT_GE(popup->rect.top, GuiActionPopup::kOutOfSight);

  // A second popup replaces the first (it may take the first one's memory).
  const int windows = theGuiManager().WindowCount();
  GuiActionPopup* second = GuiActionPopup::Open(&unit, nullptr, 0, 0);
  EXPECT_EQ(theGuiManager().WindowCount(), windows);
  EXPECT_TRUE(theGuiManager().HasWindow(second));
  EXPECT_EQ(theHud().actionPopup, second);
  EXPECT_EQ(second->rect.left, 0);  // kept on the screen
}

TEST_F(UnitPanels, StripClicksReachTheOwnerByPackedIndex) {
  GuiUnitSidebar* p = Panel();
  p->AddPage(Commands(3));
  std::vector<int> clicks;
  p->SetCommandCallback(
      [](GuiSidebar*, int, int kind, int index, void* data) {
        static_cast<std::vector<int>*>(data)->push_back(kind * 100 + index);
        return 0;
      },
      &clicks);
  p->SelectPage(0);
  GuiHudButton* b = p->CommandButton(6);
  b->clickCallback(b, b->clickData);
  // The strip shows every command: a grid scroll left by the wheel changes no command's index.
  p->GetPage(0)->SetListSize(2, 16);
  p->GetPage(0)->SetScroll(3, 2);
  ASSERT_EQ(p->GetPage(0)->GetScroll(2), 3);
  b->clickCallback(b, b->clickData);
  EXPECT_EQ(clicks, (std::vector<int>{6, 6}));
}

}  // namespace
