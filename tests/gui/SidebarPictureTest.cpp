// The building panel drawn for a person to look at: the demo skin's background, the title icon,
// the info block, a page of commands with a scrolled list and a selected entry.
#include <gtest/gtest.h>

#include "GuiPictureFixture.h"
#include "gui/GuiHudButton.h"
#include "gui/GuiSidebar.h"
#include "tools/mkdemo/SidebarArtGen.h"

namespace {

struct SidebarPicture : guitest::GuiPicture {
  SidebarPicture() : GuiPicture("hud") {}
  void SetUp() override {
    GuiPicture::SetUp();
    oldSkin = theGuiManager().GetSkinDir();
    theGuiManager().SetSkinDir("data\\layout\\skins\\keswin");
    // The info block is written in font 1.
    ASSERT_EQ(crFontCreate(1, "data\\layout\\fonts", "normal", 5, 256), 0);
  }
  void TearDown() override {
    theGuiManager().SetSkinDir(oldSkin.c_str());
    GuiPicture::TearDown();
  }
  std::string oldSkin;
};

TEST_F(SidebarPicture, OpenPanelWithAPageOfCommands) {
  auto* panel = new GuiSidebar(1);
  theGuiManager().AddWindow(panel);
  ASSERT_EQ(panel->rect.top, kH - 32 - 420) << "demo sidebar.def missing";
  panel->SetTitleIcon(0x2000041);
  panel->SetInfoText(0, "Tank");
  panel->SetInfoValue(0, 80);
  panel->SetInfoValue(1, 120);
  panel->SetInfoValue(11, 2);
  panel->SetInfoValue(7, 4);
  panel->SetInfoValue(8, 1);
  panel->SetExtraButtonIcon(0, 0x2000073);

  auto* page = new SidebarPage;
  for (int n = 0; n < 7; ++n) page->SetCommand(n % 3, n / 3, 0x2000040 + n, "command", nullptr);
  page->SetCommandValue(1, 0, GuiHudButton::kRed);
  page->SetCommandLevel(2, 0, '2');
  page->SetListSize(0, 5);
  for (int i = 0; i < 5; ++i) page->SetListEntry(0, i, 0x2000048 + i, nullptr, nullptr);
  page->SetListSelection(0, 2);
  page->SetListSize(1, 2);
  for (int i = 0; i < 2; ++i) page->SetListEntry(1, i, 0x200004C + i, nullptr, nullptr);
  page->SetListValue(1, 0, 3);
  page->SetBarValue(1, 0.6f);
  const int index = panel->AddPage(page);
  panel->AddPage(new SidebarPage);
  panel->SetTabIcon(index, 0x2000064);
  panel->SetTabIcon(1, 0x2000066);
  panel->SelectPage(index);

  Snapshot("sidebar_open");
  const int top = panel->rect.top;
  // The skin's fill beside the extra buttons, its well between the grid's columns.
  EXPECT_TRUE(Near(At(220, top + 120), kDemoSidebarFill & 0xFFFFFFu, 8)) << std::hex << At(220, top + 120);
  EXPECT_TRUE(Near(At(40, top + 300), kDemoSidebarWell & 0xFFFFFFu, 8)) << std::hex << At(40, top + 300);
  // Commands fill their grid buttons; the empty slot (column 1, row 2) shows the blank icon.
  const GuiRect first{41, top + 194, 89, top + 242};
  EXPECT_LT(CountNear(first, 2, kDemoSidebarWell & 0xFFFFFFu, 8), 48 * 48 / 2);
  // The info block's title is written right of the title icon.
  EXPECT_LT(CountNear(GuiRect{72, top + 44, 140, top + 60}, 0, kDemoSidebarFill & 0xFFFFFFu, 8), 68 * 16);
}

}  // namespace
