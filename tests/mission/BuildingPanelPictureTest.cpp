// The panels of m1's buildings as the player sees them at 1024 x 768: the headquarters' build
// pages, a factory with a queue, a building under construction and a mine. The pictures go to
// build/test-output/hud for a person to look at.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "support/DemoMissionSession.h"
#include "buildings/BuildingBase.h"
#include "core/PlayerTable.h"
#include "gui/GuiManager.h"
#include "gui/GuiServices.h"
#include "gui/GuiSidebar.h"
#include "render/CrFont.h"
#include "scenario/UnitTemplate.h"
#include "services/TextDatabase.h"
#include "support/PngWriter.h"
#include "support/TestSupport.h"
#include "tools/mkdemo/SidebarArtGen.h"

namespace {

using testsupport::DemoMissionSession;

constexpr int kW = 1024, kH = 768;

struct Picture {
  std::vector<uint32_t> px;
  uint32_t At(int x, int y) const { return px[size_t(y) * kW + size_t(x)] & 0xFFFFFFu; }
  // Pixels of the two rectangles (same size, given by their left top corners) that differ.
  int Differing(int ax, int ay, int bx, int by, int w, int h) const {
    int n = 0;
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) n += At(ax + x, ay + y) != At(bx + x, by + y);
    return n;
  }
};

bool Near(uint32_t a, uint32_t b, int tolerance) {
  for (int shift : {0, 8, 16})
    if (std::abs(int((a >> shift) & 0xff) - int((b >> shift) & 0xff)) > tolerance) return false;
  return true;
}

// The panel of the building opened as a click on it opens it, drawn alone over a dark screen.
Picture ShowPanel(BuildingBase* b, const char* name) {
  b->BuildActionPanel();
  crSetClearColor(0x101820);
  EXPECT_EQ(crBeginFrame(), 0);
  theGuiManager().Draw();
  EXPECT_EQ(crEndFrame(false), 0);
  Picture p{testsupport::ReadBackBuffer(kW, kH)};
  testsupport::WritePng(testsupport::TestOutputDir("hud") + "/" + name + ".png", kW, kH, p.px.data());
  return p;
}

BuildingBase* FindBuilding(bool (*match)(const BuildingBase*)) {
  for (Entity* e = thePlayerTable().records[0].first_entity; e; e = e->next)
    if (auto* b = dynamic_cast<BuildingBase*>(e); b && match(b)) return b;
  return nullptr;
}

TEST(BuildingPanelPicture, TheHeadquartersAFactoryASiteAndAMineOfM1) {
  testsupport::TempProgramDir dir;
  ASSERT_TRUE(testsupport::MountDemoArchive()) << "run `make build` first";
  std::string log;
  DemoMissionSession m1(&log, kW, kH);
  ASSERT_TRUE(m1.started);
  ASSERT_GT(LoadLanguageTexts(0), 0);
  theGuiManager().SetSkinDir("data\\layout\\skins\\keswin");
  ASSERT_EQ(crFontCreate(1, "data\\layout\\fonts", "normal", 5, 256), 0);

  BuildingBase* hq = FindBuilding([](const BuildingBase* b) { return b->TypeId() == 62; });
  BuildingBase* factory = FindBuilding([](const BuildingBase* b) { return b->TypeId() >= 50 && b->TypeId() <= 54 && !b->tmpl->children.empty(); });
  BuildingBase* mine = FindBuilding([](const BuildingBase* b) { return b->TypeId() == 48 || b->TypeId() == 49; });
  ASSERT_TRUE(hq && factory && mine);
  factory->props.AddCreation(factory->tmpl->children.front(), 2);
  // A copy of the mine placed beside it waits for its creators.
  EntityCreateParams r;
  r.class_name = mine->tmpl->name;
  r.owner = 0;
  r.x = mine->props.x + 96;
  r.y = mine->props.y;
  r.construction_state = 0;
  auto* site = dynamic_cast<BuildingBase*>(theGameServer().CreateEntity(r));
  ASSERT_NE(site, nullptr);
  ASSERT_NE(site->state, Working);

  const int top = kH - 32 - 420;
  const int grid00[2] = {41, top + 194}, grid10[2] = {92, top + 194};
  {
    SCOPED_TRACE("headquarters");
    const Picture p = ShowPanel(hq, "panel_hq");
    ASSERT_NE(theHud().objectPanel, nullptr);
    EXPECT_EQ(theHud().objectPanel->GetPageCount(), 3);
    EXPECT_TRUE(Near(p.At(220, top + 120), kDemoSidebarFill & 0xFFFFFFu, 8)) << std::hex << p.At(220, top + 120);
    // Three tabs stand where the fourth is not.
    EXPECT_GT(p.Differing(87 + 2 * 35, top + 159, 87 + 3 * 35, top + 159, 32, 32), 100);
  }
  {
    SCOPED_TRACE("factory");
    const Picture p = ShowPanel(factory, "panel_factory");
    // The queue's first entry (its count and level mark) against the empty fourth one of list row 1.
    EXPECT_GT(p.Differing(31, top + 348, 31 + 3 * 35, top + 348, 32, 32), 20);
    // The first two products of the grid are two different units: their icons (label and
    // silhouette, each in its own tint) differ over much of the cell.
    EXPECT_GT(p.Differing(grid00[0], grid00[1], grid10[0], grid10[1], 48, 48), 48 * 48 / 6);
    // The silhouette lies in the lower half of the cell, in colours that are neither the sheet's
    // fill (the cell's commonest colour) nor the label's white.
    std::map<uint32_t, int> colours;
    for (int y = 0; y < 48; ++y)
      for (int x = 0; x < 48; ++x) ++colours[p.At(grid00[0] + x, grid00[1] + y)];
    const uint32_t fill = std::max_element(colours.begin(), colours.end(), [](auto& a, auto& b) { return a.second < b.second; })->first;
    int silhouette = 0;
    for (int y = 26; y < 44; ++y)
      for (int x = 4; x < 44; ++x) {
        const uint32_t c = p.At(grid00[0] + x, grid00[1] + y);
        silhouette += c != fill && c != 0xFFFFFFu ? 1 : 0;
      }
    EXPECT_GT(silhouette, 150);
  }
  {
    SCOPED_TRACE("construction");
    const Picture p = ShowPanel(site, "panel_construction");
    // '+' in the grid's first cell, nothing in the second.
    EXPECT_GT(p.Differing(grid00[0], grid00[1], grid10[0], grid10[1], 48, 48), 10);
  }
  {
    SCOPED_TRACE("mine");
    const Picture p = ShowPanel(mine, "panel_mine");
    // Info line 4 says the mine works: written where the panel beside it is bare.
    EXPECT_GT(p.Differing(16, top + 92, 150, top + 92, 60, 12), 20);
    EXPECT_NE(theHud().objectPanel->GetInfoText(4), nullptr);
  }
  theGuiManager().RemoveAllWindows();
  theHud().objectPanel = nullptr;
}

}  // namespace
