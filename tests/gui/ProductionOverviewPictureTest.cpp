// The production overview and the notification bar over the running demo mission m1 at
// 800 x 600, drawn for a person to look at (build/test-output/hud-windows), with a few pixels
// checked, and a jump to an event's place with m1's own "Cursor" marker.
#include <gtest/gtest.h>

#include <strings.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "buildings/BuildingBase.h"
#include "core/PlayerTable.h"
#include "gui/CommandBarActions.h"
#include "gui/GuiEdgeList.h"
#include "gui/GuiHudButton.h"
#include "gui/GuiManager.h"
#include "gui/GuiServices.h"
#include "gui/MessageLines.h"
#include "render/CrFont.h"
#include "screens/GameView.h"
#include "scenario/UnitTemplate.h"
#include "services/TextDatabase.h"
#include "support/DemoMissionSession.h"
#include "support/GuiFrame.h"
#include "support/PngWriter.h"
#include "support/TestSupport.h"

namespace {

constexpr int kW = 800, kH = 600;
constexpr uint32_t kClear = 0x101820;

BuildingBase* FindBuilding(bool (*match)(const BuildingBase*)) {
  for (Entity* e = thePlayerTable().records[0].first_entity; e; e = e->next)
    if (auto* b = dynamic_cast<BuildingBase*>(e); b && match(b)) return b;
  return nullptr;
}

std::vector<const Entity*> Markers() {
  std::vector<const Entity*> out;
  for (const Entity* e = thePlayerTable().records[kNeutralPlayer].first_entity; e; e = e->next)
    if (e->tmpl && strcasecmp(e->tmpl->name.c_str(), "cursor") == 0) out.push_back(e);
  return out;
}

std::vector<uint32_t> DrawFrame() { return testsupport::DrawGuiFrame(kW, kH, kClear); }

int CountNot(const std::vector<uint32_t>& px, const GuiRect& r, uint32_t rgb) {
  return testsupport::CountNotRgb(px, kW, kH, r, rgb);
}

TEST(ProductionOverviewPicture, QueuesAndNotificationsOverM1) {
  testsupport::TempProgramDir dir;
  ASSERT_TRUE(testsupport::MountDemoArchive()) << "run `make build` first";
  std::string log;
  testsupport::DemoMissionSession m1(&log, kW, kH);
  ASSERT_TRUE(m1.started);
  ASSERT_TRUE(testsupport::LoadHudTextsAndFonts());

  BuildingBase* factory = FindBuilding(
      [](const BuildingBase* b) { return b->TypeId() >= 50 && b->TypeId() <= 54 && !b->tmpl->children.empty(); });
  ASSERT_NE(factory, nullptr);
  const auto& products = factory->tmpl->children;
  factory->props.AddCreation(products.front(), 3);
  factory->props.AddCreation(products.back(), 1);
  factory->props.AddCreation(products.front(), 2);
  const float total = float(UnitTemplate::GetCreationTime(products.front()->create_unit));
  factory->props.creation_resources[6] = total * 0.4f;

  CommandBarQuickIcons(nullptr, nullptr);
  GuiQuickIconBar* bar = theHud().quickIconBar;
  ASSERT_NE(bar, nullptr);
  ASSERT_GE(bar->GetColumnCount(), 2);
  int column = -1;
  for (int c = 0; c < bar->GetColumnCount(); ++c)
    if (bar->GetBuilding(c) == factory) column = c;
  ASSERT_GE(column, 0);

  GuiNotifyBar* notes = theHud().notifyBar;
  ASSERT_NE(notes, nullptr);
  const Vec3 place{float(factory->props.x), -1.0f, float(factory->props.y)};
  notes->AddNotification(theTextDatabase().GetText("war_reslow"), 0, nullptr, nullptr);
  notes->AddNotification(theTextDatabase().GetText("war_resempty"), 1, nullptr, nullptr);
  notes->AddNotification(theTextDatabase().GetText("war_blddmg"), 5, &place, nullptr);
  notes->AddNotification(theTextDatabase().GetText("war_unitkilled"), 3, &place, nullptr);

  // The mouse over the second queue cell of the factory.
  bar->Fit();
  const GuiRect hovered = bar->CellRect(column, 2);
  theGuiManager().SetMousePos((hovered.left + hovered.right) / 2, (hovered.top + hovered.bottom) / 2);
  // The left edge list lies in front of the bar's first columns; empty, it is out of the way here.
  for (GuiEdgeList* list : theHud().edgeLists)
    if (list) list->Show(false);
  theGuiManager().SetMousePos((hovered.left + hovered.right) / 2, (hovered.top + hovered.bottom) / 2);
  ASSERT_EQ(theGuiManager().GetHovered(), bar);

  const std::vector<uint32_t> px = DrawFrame();
  testsupport::WritePng(testsupport::TestOutputDir("hud-windows") + "/production_overview_800.png", kW, kH,
                        px.data());

  // The factory's building cell and its three queue cells are drawn; above the queue nothing.
  for (int row = 0; row <= 3; ++row) {
    const GuiRect r = bar->CellRect(column, row);
    EXPECT_GT(CountNot(px, r, kClear), (r.right - r.left) * (r.bottom - r.top) / 2) << row;
  }
  const GuiRect above = bar->CellRect(column, 4);
  EXPECT_EQ(CountNot(px, GuiRect{above.left, above.top - 40, above.right, above.top}, kClear), 0);
  // The notification icons: four used slots from the bottom, none above.
  for (int i = 0; i < 6; ++i) {
    GuiRect r = notes->GetButton(i)->ScreenRect();
    r = GuiRect{r.left + 2, r.top + 2, r.right - 2, r.bottom - 2};  // clear of the neighbours' edges
    const int drawn = CountNot(px, r, kClear);
    if (i < 4) {
      EXPECT_GT(drawn, 20 * 20 / 2) << i;
    } else {
      EXPECT_EQ(drawn, 0) << i;
    }
  }

  // Over the item in production the tooltip counts down the time it still needs.
  const GuiRect head = bar->CellRect(column, 1);
  theGuiManager().SetMousePos((head.left + head.right) / 2, (head.top + head.bottom) / 2);
  TooltipRefresh = false;
  DrawFrame();
  ASSERT_NE(bar->GetTooltip(), nullptr);
  const int left = int(total - total * 0.4f);
  char time[16];
  std::snprintf(time, sizeof time, "%d:%02d", left / 60, left % 60);
  EXPECT_EQ(std::string(bar->GetTooltip()).substr(std::string(bar->GetTooltip()).size() - std::strlen(time)), time);
  EXPECT_TRUE(TooltipRefresh);
  // A saved clock far out of range, or not a number, still gives a tooltip (and no undefined cast).
  for (float clock : {-1e30f, std::nanf("")}) {
    factory->props.creation_resources[6] = clock;
    DrawFrame();
    EXPECT_NE(bar->GetTooltip(), nullptr) << clock;
  }
  factory->props.creation_resources[6] = total * 0.4f;

  // A unit of m1 sitting in a carrier, selected alone: its icon follows the pointer in a green frame.
  Entity* unit = nullptr;
  for (Entity* e = thePlayerTable().records[0].first_entity; e && !unit; e = e->next)
    if (e->tmpl && e->tmpl->kind == TEMPLATE_UNIT) unit = e;
  ASSERT_NE(unit, nullptr);
  theGuiManager().RemoveWindow(bar, 1);
  theHud().quickIconBar = nullptr;
  ClearSelectionChain();
  theViewInput().SelectedEntity = unit;
  unit->next_selected = nullptr;
  unit->props.transp_id = int(factory->props.id);
  theGuiManager().SetMousePos(400, 200);
  const std::vector<uint32_t> carried = DrawFrame();
  testsupport::WritePng(testsupport::TestOutputDir("hud-windows") + "/cursor_icon_800.png", kW, kH, carried.data());
  const GuiRect icon{400 - 40, 200 + 32, 400 - 8, 200 + 64};
  EXPECT_GT(CountNot(carried, icon, kClear), 32 * 32 / 2);
  EXPECT_EQ(CountNot(carried, GuiRect{icon.right + 4, icon.top, icon.right + 36, icon.bottom}, kClear), 0);
  unit->props.transp_id = -1;
  EXPECT_EQ(CountNot(DrawFrame(), icon, kClear), 0);
  ClearSelectionChain();

  // A left click on the damage event jumps there and marks the place.
  const std::vector<const Entity*> before = Markers();
  notes->JumpTo(2);
  const std::vector<const Entity*> after = Markers();
  ASSERT_EQ(after.size(), before.size() + 1);
  const Entity* marker = nullptr;
  for (const Entity* e : after)
    if (std::find(before.begin(), before.end(), e) == before.end()) marker = e;
  ASSERT_NE(marker, nullptr);
  EXPECT_EQ(marker->props.x, factory->props.x);
  EXPECT_EQ(marker->props.y, factory->props.y);
  EXPECT_EQ(NotifyReturnCamera.used, 1);
  theGuiManager().RemoveAllWindows();
  theHud().ForgetAll();
  theStatusMessageLines().Clear();
  crFontFreeAll();
}

}  // namespace
