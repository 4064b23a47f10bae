// m1 at 800 x 600 with a selected unit's panel, an action popup under a target and the edge lists
// of the units off the screen. The HUD alone is drawn over a dark screen; the picture goes to
// build/test-output/hud-windows for a person to look at.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "core/PlayerTable.h"
#include "core/RunFrame.h"
#include "gui/GuiActionPopup.h"
#include "gui/GuiEdgeList.h"
#include "gui/GuiHudButton.h"
#include "gui/GuiManager.h"
#include "gui/GuiServices.h"
#include "gui/GuiUnitSidebar.h"
#include "objects/Entity.h"
#include "render/StartupFonts.h"
#include "scenario/UnitTemplate.h"
#include "screens/GameView.h"
#include "screens/ScreenServices.h"
#include "support/DemoMissionSession.h"
#include "support/GuiFrame.h"
#include "support/PngWriter.h"
#include "support/TestSupport.h"

namespace {

constexpr int kW = 800, kH = 600;
constexpr uint32_t kClear = 0x101820;

// Pixels of the rectangle that are not the clear colour.
int Painted(const std::vector<uint32_t>& px, const GuiRect& r) { return testsupport::CountNotRgb(px, kW, kH, r, kClear); }

TEST(UnitPanelPicture, ASelectedUnitAPopupAndTheEdgeListsOfM1) {
  d3d7::GlInfo info;
  ASSERT_TRUE(d3d7::QueryGlInfo(d3d7::GlMode::Headless, &info)) << "no headless OpenGL context";
  testsupport::TempProgramDir dir;
  ASSERT_TRUE(testsupport::MountDemoArchive()) << "run `make build` first";
  std::string log;
  testsupport::DemoMissionSession m1(&log, kW, kH);
  ASSERT_TRUE(m1.started);
  ASSERT_TRUE(testsupport::LoadHudTextsAndFonts());

  std::vector<Entity*> units;
  for (Entity* e = thePlayerTable().records[thePlayerTable().local_player].first_entity; e; e = e->next)
    if (e->tmpl && e->tmpl->kind == TEMPLATE_UNIT) units.push_back(e);
  ASSERT_GE(units.size(), 2u);
  // A tank when the mission has one.
  Entity* unit = units.front();
  for (Entity* e : units)
    if (e->tmpl->name.find("tank") != std::string::npos) unit = e;
  SelectEntity(false, unit);

  // A few frames: the edge lists fill from the view, the popup follows its target's box.
  for (int i = 0; i < 3; ++i) {
    m1.time += 0.05f;
    SetClockOverride(m1.time, m1.time);
    RunFrame();
  }
  // The frames may have removed some of them.
  units.clear();
  for (Entity* e = thePlayerTable().records[thePlayerTable().local_player].first_entity; e; e = e->next)
    if (e->tmpl && e->tmpl->kind == TEMPLATE_UNIT) units.push_back(e);
  ASSERT_GE(units.size(), 2u);
  int listed = 0;
  for (GuiEdgeList* l : theHud().edgeLists) listed += l ? l->GetCount() : 0;
  // Units the camera shows stay off the lists; when the view shows them all, the lists are given
  // the units as the refresh would for a view elsewhere.
  if (listed == 0) {
    for (size_t i = 0; i < units.size(); ++i) theHud().edgeLists[i % 4]->AddObject(units[i], 0, 1000.0f * float(i));
    for (GuiEdgeList* l : theHud().edgeLists) l->Layout();
  }

  // The frames may have built the panel anew.
  auto* panel = dynamic_cast<GuiUnitSidebar*>(theHud().objectPanel);
  ASSERT_NE(panel, nullptr);
  panel->Show(true);
  unit = panel->owner;
  ASSERT_NE(unit, nullptr);

  Entity* target = units[0] == unit ? units[1] : units[0];
  GuiActionPopup* popup = GuiActionPopup::Open(unit, target, 0, 0);
  SidebarPage* page = popup->GetPage(0);
  for (int c = 0; c < 3; ++c) page->SetCommand(c, 1, 0x2000045 + c, "service", nullptr);
  popup->SelectPage(0);
  const GuiRect box{360, 220, 440, 280};
  AddScreenBox(ScreenBox{int16_t(box.left), int16_t(box.top), int16_t(box.right - box.left),
                         int16_t(box.bottom - box.top), 0, target});

  const std::vector<uint32_t> px = testsupport::DrawGuiFrame(kW, kH, kClear);
  testsupport::WritePng(testsupport::TestOutputDir("hud-windows") + "/unit_panel_800.png", kW, kH, px.data());

  // The panel's background above the bar at the left; the popup 16 pixels under the box.
  EXPECT_EQ(panel->rect.left, 2);
  EXPECT_EQ(panel->rect.bottom, kH - 34);
  EXPECT_GT(Painted(px, GuiRect{panel->rect.left, panel->rect.top + 60, panel->rect.left + 180, panel->rect.top + 200}),
            180 * 140 / 2);
  EXPECT_EQ(popup->rect.top, box.bottom + 16);
  EXPECT_EQ(popup->rect.right - popup->rect.left, 106);
  EXPECT_GT(Painted(px, popup->rect), 100);
  // An icon of some edge list.
  int icons = 0;
  for (GuiEdgeList* l : theHud().edgeLists)
    for (int i = 0; i < l->GetCount(); ++i) {
      const GuiRect r = l->GetEntry(i).button->ScreenRect();
      icons += Painted(px, r) > 100;
    }
  EXPECT_GT(icons, 0);
  FreeStartupFonts();
  theHud().ForgetAll();
}

}  // namespace
