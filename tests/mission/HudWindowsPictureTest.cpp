// The whole HUD at once over the running demo mission m1 at 800 x 600 and 1280 x 1024: a selected
// tank with its panel, an action popup over a target, the minimap, the forecast and compass
// windows, the edge lists of the units off the screen and a few notifications (hud_<w>.png); then
// the production overview in the panel's place (hud_<w>_overview.png). The HUD alone is drawn over
// a dark screen; the pictures go to build/test-output/hud-windows for a person to look at, and a
// few pixels of each window are checked.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "buildings/BuildingBase.h"
#include "core/PlayerTable.h"
#include "core/RunFrame.h"
#include "gui/CommandBarActions.h"
#include "gui/GuiActionPopup.h"
#include "gui/GuiCompass.h"
#include "gui/GuiEdgeList.h"
#include "gui/GuiForecast.h"
#include "gui/GuiHudButton.h"
#include "gui/GuiManager.h"
#include "gui/GuiMinimap.h"
#include "gui/GuiNotifyBar.h"
#include "gui/GuiQuickIconBar.h"
#include "gui/GuiServices.h"
#include "gui/GuiUnitSidebar.h"
#include "objects/Entity.h"
#include "render/StartupFonts.h"
#include "scenario/EventActions.h"
#include "scenario/UnitTemplate.h"
#include "scenario/GameOptions.h"
#include "screens/GameView.h"
#include "screens/ScreenServices.h"
#include "services/TextDatabase.h"
#include "support/DemoMissionSession.h"
#include "support/GuiFrame.h"
#include "support/PngWriter.h"
#include "support/TestSupport.h"

namespace {

constexpr uint32_t kClear = 0x101820;

struct Size {
  int w, h;
};

class HudWindowsPicture : public ::testing::TestWithParam<Size> {};

std::vector<Entity*> LocalUnits() {
  std::vector<Entity*> units;
  for (Entity* e = thePlayerTable().records[thePlayerTable().local_player].first_entity; e; e = e->next)
    if (e->tmpl && e->tmpl->kind == TEMPLATE_UNIT) units.push_back(e);
  return units;
}

BuildingBase* Factory() {
  for (Entity* e = thePlayerTable().records[thePlayerTable().local_player].first_entity; e; e = e->next)
    if (auto* b = dynamic_cast<BuildingBase*>(e);
        b && b->TypeId() >= 50 && b->TypeId() <= 54 && !b->tmpl->children.empty())
      return b;
  return nullptr;
}

TEST_P(HudWindowsPicture, TheWholeHudOverM1) {
  const Size size = GetParam();
  const int kW = size.w, kH = size.h;
  d3d7::GlInfo info;
  ASSERT_TRUE(d3d7::QueryGlInfo(d3d7::GlMode::Headless, &info)) << "no headless OpenGL context";
  testsupport::TempProgramDir dir;
  ASSERT_TRUE(testsupport::MountDemoArchive()) << "run `make build` first";
  std::string log;
  testsupport::DemoMissionSession m1(&log, kW, kH);
  ASSERT_TRUE(m1.started);
  ASSERT_TRUE(testsupport::LoadHudTextsAndFonts());

  // A queue at a factory for the overview.
  BuildingBase* factory = Factory();
  ASSERT_NE(factory, nullptr);
  factory->props.AddCreation(factory->tmpl->children.front(), 3);

  // The tank selected; the camera over the sea south-west of the isle, so that the player's units
  // lie off the screen and the edge lists take them.
  std::vector<Entity*> units = LocalUnits();
  ASSERT_GE(units.size(), 2u);
  Entity* tank = nullptr;
  for (Entity* e : units)
    if (e->tmpl->name.find("tank") != std::string::npos) tank = e;
  ASSERT_NE(tank, nullptr) << "m1 has no tank";
  // The camera stays where the test puts it: no unit camera comes on with the selection.
  const int stratcam = theGameOptions().stratcam;
  theGameOptions().stratcam = 0;
  SelectEntity(false, tank);
  theGameOptions().stratcam = stratcam;
  GameView& view = theGameView();
  view.yaw = 3.14159265f;  // looking south, away from the isle: its units are all behind
  view.SetCameraPosition(float(tank->props.x) - 600.0f, float(tank->props.y) - 600.0f, 300.0f);
  view.StopCameraMotion();
  for (int i = 0; i < 3; ++i) {
    m1.time += 0.05f;
    SetClockOverride(m1.time, m1.time);
    RunFrame();
  }
  ASSERT_EQ(theGameState, GS_InGame);
  int listed = 0;
  for (GuiEdgeList* l : theHud().edgeLists) listed += l ? l->GetCount() : 0;
  EXPECT_GT(listed, 0) << "no unit of m1 in the edge lists with the camera away from the isle";

  // The frames may have built the panel anew.
  auto* panel = dynamic_cast<GuiUnitSidebar*>(theHud().objectPanel);
  ASSERT_NE(panel, nullptr);
  panel->Show(true);
  ASSERT_EQ(panel->owner, tank);

  // The popup under a target's box near the upper left corner: the minimap in the middle would
  // cover it.
  units = LocalUnits();
  Entity* target = units[0] == tank ? units[1] : units[0];
  GuiActionPopup* popup = GuiActionPopup::Open(tank, target, 0, 0);
  ASSERT_NE(popup, nullptr);
  SidebarPage* page = popup->GetPage(0);
  for (int c = 0; c < 3; ++c) page->SetCommand(c, 1, 0x2000045 + c, "service", nullptr);
  popup->SelectPage(0);
  const GuiRect box{kW / 8 - 40, kH / 8, kW / 8 + 40, kH / 8 + 60};

  // The minimap, the forecast and the compass.
  auto* map = dynamic_cast<GuiMinimap*>(theHud().minimap);
  ASSERT_NE(map, nullptr);
  map->Show(true);
  ToggleForecastWindow(1);
  auto* forecast = dynamic_cast<GuiForecast*>(theHud().forecast);
  ASSERT_NE(forecast, nullptr);
  // Both stand in the middle of the screen; the forecast opened last would lie under the map.
  theGuiManager().BringToFront(forecast);
  auto* compass = dynamic_cast<GuiCompass*>(theHud().compass);
  ASSERT_NE(compass, nullptr);
  compass->Show(true);

  // Three notifications, one with a place.
  GuiNotifyBar* notes = theHud().notifyBar;
  ASSERT_NE(notes, nullptr);
  const Vec3 place{float(factory->props.x), -1.0f, float(factory->props.y)};
  notes->AddNotification(theTextDatabase().GetText("war_reslow"), 0, nullptr, nullptr);
  notes->AddNotification(theTextDatabase().GetText("war_blddmg"), 5, &place, nullptr);
  notes->AddNotification(theTextDatabase().GetText("war_unitkilled"), 3, &place, nullptr);

  // One more frame lays out what was opened, as a player would see it.
  m1.time += 0.05f;
  SetClockOverride(m1.time, m1.time);
  RunFrame();
  ASSERT_EQ(theGameState, GS_InGame);
  // The frame rebuilt the screen boxes; the target's box is put where the popup has to avoid the
  // minimap.
  AddScreenBox(ScreenBox{int16_t(box.left), int16_t(box.top), int16_t(box.right - box.left),
                         int16_t(box.bottom - box.top), 0, target});

  const std::vector<uint32_t> px = testsupport::DrawGuiFrame(kW, kH, kClear);
  testsupport::WritePng(testsupport::TestOutputDir("hud-windows") + "/hud_" + std::to_string(kW) + ".png", kW, kH,
                        px.data());
  const auto painted = [&](const GuiRect& r) { return testsupport::CountNotRgb(px, kW, kH, r, kClear); };
  const auto area = [](const GuiRect& r) { return (r.right - r.left) * (r.bottom - r.top); };
  const auto shown = [](GuiWidget* w) {
    for (const GuiWidget* p = w; p; p = p->GetParent())
      if (!p->IsShown()) return false;
    return true;
  };

  // Every window is still open after the frame, on the screen and drawn.
  struct Window {
    const char* name;
    GuiWidget* widget;
  };
  const Window windows[] = {{"unit panel", theHud().objectPanel}, {"action popup", theHud().actionPopup},
                            {"minimap", theHud().minimap},
                            {"forecast", theHud().forecast},           {"compass", theHud().compass}};
  for (const Window& w : windows) {
    SCOPED_TRACE(w.name);
    ASSERT_NE(w.widget, nullptr);
    EXPECT_TRUE(shown(w.widget));
    const GuiRect r = w.widget->ScreenRect();
    EXPECT_GE(r.left, 0);
    EXPECT_GE(r.top, 0);
    EXPECT_LE(r.right, kW);
    EXPECT_LE(r.bottom, kH);
    EXPECT_GT(painted(r), area(r) / 4);
  }
  EXPECT_EQ(theHud().objectPanel, panel);
  EXPECT_EQ(theHud().actionPopup, popup);
  EXPECT_EQ(popup->rect.top, box.bottom + 16);

  // The minimap keeps its frame's gold corner and is as large as the screen height asks.
  const GuiRect mr = map->rect;
  EXPECT_EQ(map->Side(), kH * 3 / 4);
  const uint32_t corner = px[size_t(mr.top + 4) * size_t(kW) + size_t(mr.left + 4)] & 0xFFFFFFu;
  EXPECT_GT(int(corner >> 16 & 0xFF), 0x90) << std::hex << corner;
  EXPECT_GT(int(corner >> 8 & 0xFF), 0x60) << std::hex << corner;
  // The compass doubles from 1280 pixels of screen width.
  EXPECT_EQ(compass->scale, kW >= 1280 ? 2 : 1);

  // An icon of some edge list, and the three notification slots from the bottom.
  int icons = 0;
  for (GuiEdgeList* l : theHud().edgeLists)
    for (int i = 0; i < l->GetCount(); ++i) icons += painted(l->GetEntry(i).button->ScreenRect()) > 100;
  EXPECT_GT(icons, 0);
  for (int i = 0; i < 3; ++i) {
    GuiRect r = notes->GetButton(i)->ScreenRect();
    r = GuiRect{r.left + 2, r.top + 2, r.right - 2, r.bottom - 2};
    EXPECT_GT(painted(r), area(r) / 2) << "notification " << i;
  }

  // One panel stands on the screen: the production overview's button takes the unit panel's
  // place (and drops the selection); the other windows stay. The tutorial's first event locked the
  // command bar; its key lets go.
  ClearTutorialLocks();
  CommandBarQuickIcons(nullptr, nullptr);
  GuiQuickIconBar* bar = theHud().quickIconBar;
  ASSERT_NE(bar, nullptr);
  EXPECT_EQ(theHud().objectPanel, nullptr);
  bar->Fit();
  const std::vector<uint32_t> overview = testsupport::DrawGuiFrame(kW, kH, kClear);
  testsupport::WritePng(testsupport::TestOutputDir("hud-windows") + "/hud_" + std::to_string(kW) + "_overview.png", kW,
                        kH, overview.data());
  int column = -1;
  for (int c = 0; c < bar->GetColumnCount(); ++c)
    if (bar->GetBuilding(c) == factory) column = c;
  ASSERT_GE(column, 0);
  for (int row = 0; row <= 1; ++row) {
    const GuiRect r = bar->CellRect(column, row);
    EXPECT_GT(testsupport::CountNotRgb(overview, kW, kH, r, kClear), area(r) / 2) << "overview row " << row;
  }
  for (GuiWidget* w : {theHud().minimap, theHud().forecast, theHud().compass}) {
    const GuiRect r = w->ScreenRect();
    EXPECT_GT(testsupport::CountNotRgb(overview, kW, kH, r, kClear), area(r) / 4);
  }
  std::ofstream(testsupport::TestOutputDir("hud-windows") + "/hud_" + std::to_string(kW) + "_log.txt") << log;

  theGuiManager().RemoveAllWindows();
  theHud().ForgetAll();
  FreeStartupFonts();
}

INSTANTIATE_TEST_SUITE_P(Screens, HudWindowsPicture, ::testing::Values(Size{800, 600}, Size{1280, 1024}),
                         [](const ::testing::TestParamInfo<Size>& i) {
                           return std::to_string(i.param.w) + "x" + std::to_string(i.param.h);
                         });

}  // namespace
