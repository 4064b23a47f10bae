// The academy's research step over a small technology tree: what a research draws per tick, when
// it completes, finishing now, the one-academy rule and the research pages.
#include <gtest/gtest.h>

#include <deque>
#include <string>

#include "ai/EAIController.h"
#include "buildings/BAcademy.h"
#include "buildings/ItemsNet.h"
#include "core/EntityLookups.h"
#include "gui/GuiSidebar.h"
#include "gui/MessageLines.h"
#include "objects/EntityFlags.h"
#include "objects/EntityWorldFixture.h"
#include "services/LogCapture.h"
#include "support/TechTree.h"

namespace {

constexpr int kTypeAcademy = 63, kTypeTank = 26;

class Academy : public EntityWorld {
 protected:
  void SetUp() override {
    EntityWorld::SetUp();
    academy_tmpl = Template(kTypeAcademy, TEMPLATE_BUILDING);
    tank = Research("tank", 0x2000100, 100);
    tank->research_unit.amounts[0] = 100;  // water
    tank->research_unit.amounts[2] = 50;   // steel
    radar = Research("radar", 0x2000101, 5);
    academy = MakeAcademy(0);
    Stocks(0)[RES_WATER] = Stocks(0)[RES_STEEL] = 1000.0f;
    theMessageLines().Clear();
  }
  void TearDown() override {
    if (GuiSidebar* panel = theHud().objectPanel) theGuiManager().RemoveWindow(panel, 1);
    theTemplateLists().Clear();
    theMessageLines().Clear();
    EntityWorld::TearDown();
  }

  // A unit template whose research takes that many seconds and costs nothing yet.
  UnitTemplate* Research(const char* name, uint32_t itemId, unsigned seconds) {
    UnitTemplate* t = Template(kTypeTank, TEMPLATE_UNIT);
    t->name = name;
    t->item_id = itemId;
    t->research_unit = testsupport::Seconds(seconds);
    t->research_unit_set = {name};
    return t;
  }
  // A built, connected, powered and switched-on academy whose last step was at 1 s.
  BAcademy* MakeAcademy(int player) {
    auto* a = Make<BAcademy>(player, academy_tmpl);
    a->state = Working;
    a->props.tube_connected = a->props.energy_connected = a->props.work_state = 1;
    a->last_work_time = 1.0f;
    return a;
  }
  ItemsNet& Tree(int player) { return testsupport::BuildTechTree(player, {academy_tmpl, tank, radar}); }
  float* Stocks(int player) { return thePlayerTable().records[player].resources; }
  float Elapsed(const BAcademy* a) const { return a->props.creation_resources[6]; }

  UnitTemplate* academy_tmpl = nullptr;
  UnitTemplate* tank = nullptr;
  UnitTemplate* radar = nullptr;
  BAcademy* academy = nullptr;
};

TEST_F(Academy, AResearchDrawsItsCostsInStepWithItsTimeAndWaitsWhenAStockIsShort) {
  Tree(0);
  academy->props.AddCreation(tank, 1);
  academy->DoWork(2.0f);
  EXPECT_FLOAT_EQ(Elapsed(academy), 1.0f);
  EXPECT_FLOAT_EQ(Stocks(0)[RES_WATER], 999.0f);
  EXPECT_FLOAT_EQ(Stocks(0)[RES_STEEL], 999.5f);
  EXPECT_FLOAT_EQ(academy->props.creation_resources[0], 1.0f);

  // Half the water of a tick: the step fails as a whole and is repeated in full next time.
  Stocks(0)[RES_WATER] = 0.5f;
  academy->DoWork(3.0f);
  EXPECT_EQ(academy->lack[kLackWater], 1);
  EXPECT_FLOAT_EQ(Stocks(0)[RES_WATER], 0.5f);
  EXPECT_FLOAT_EQ(Stocks(0)[RES_STEEL], 999.5f);
  EXPECT_FLOAT_EQ(Elapsed(academy), 1.0f);
  EXPECT_EQ(academy->last_work_time, 3.0f);
  Stocks(0)[RES_WATER] = 0.0f;
  academy->DoWork(4.0f);
  EXPECT_EQ(academy->lack[kLackWater], 2);

  // At a slowdown of 2 a second of time is half a second of research.
  Stocks(0)[RES_WATER] = 1000.0f;
  academy_tmpl->resource_consumption[0] = 100.0f;
  academy->props.energy_received = 50.0f;
  academy->props.water_received = 0.0f;
  academy_tmpl->resource_consumption[1] = 0.0f;
  const float rate = academy->GetWorkRate();
  ASSERT_GT(rate, 1.0f);
  academy->DoWork(5.0f);
  EXPECT_FLOAT_EQ(Elapsed(academy), 1.0f + 1.0f / rate);
}

TEST_F(Academy, AResearchCompletesOnTheTickAfterItsTimeIsReached) {
  ItemsNet& net = Tree(0);
  academy->props.AddCreation(radar, 1);
  for (float now : {2.0f, 4.0f, 6.0f}) academy->DoWork(now);
  EXPECT_FLOAT_EQ(Elapsed(academy), 5.0f);  // the last tick only up to the time
  EXPECT_FALSE(net.IsDone(radar, ItemsNet::kResearch));
  ASSERT_EQ(academy->props.creations.size(), 1u);

  academy->DoWork(7.0f);
  EXPECT_TRUE(net.IsDone(radar, ItemsNet::kResearch));
  EXPECT_TRUE(academy->props.creations.empty());
  EXPECT_EQ(Elapsed(academy), 0.0f);
  EXPECT_EQ(theMessageLines().Lines().size(), 1u);

  // An empty queue idles and gives back what the nets delivered.
  academy->props.energy_received = 30.0f;
  const float energy = Stocks(0)[RES_ENERGY];
  academy->DoWork(8.0f);
  EXPECT_TRUE(academy->props.flags & kEntityFlagBuildingWork);
  EXPECT_FALSE(academy->props.flags & kEntityFlagAnimates);
  EXPECT_FLOAT_EQ(Stocks(0)[RES_ENERGY], energy + 30.0f);
}

TEST_F(Academy, FinishNowCompletesTheCurrentResearchAtTheNextStepOnly) {
  ItemsNet& net = Tree(0);
  academy->props.AddCreation(tank, 1);
  academy->props.AddCreation(radar, 1);
  BAcademy* idle = MakeAcademy(0);
  academy->DoWork(2.0f);
  const float water = Stocks(0)[RES_WATER];

  FlagBusyAcademies();
  EXPECT_EQ(academy->finish_now, 1);
  EXPECT_EQ(idle->finish_now, 0);  // nothing to finish
  academy->DoWork(3.0f);
  EXPECT_TRUE(net.IsDone(tank, ItemsNet::kResearch));
  EXPECT_FLOAT_EQ(Stocks(0)[RES_WATER], water);  // nothing more was drawn for it
  EXPECT_EQ(academy->finish_now, 0);

  // The next research runs at its own pace.
  academy->DoWork(4.0f);
  EXPECT_FLOAT_EQ(Elapsed(academy), 1.0f);
  EXPECT_FALSE(net.IsDone(radar, ItemsNet::kResearch));
}

TEST_F(Academy, ATemplateIsResearchedInOneAcademyOfAPlayerAtATime) {
  theTemplateLists().Push(TEMPLATE_UNIT, radar);
  theTemplateLists().Push(TEMPLATE_UNIT, tank);
  Tree(0);
  Tree(1);
  BAcademy* second = MakeAcademy(0);
  BAcademy* foreign = MakeAcademy(1);
  academy->OnUnitTabClick(static_cast<int>(tank->item_id), 0, 0);
  ASSERT_EQ(academy->props.creations.size(), 1u);
  second->OnUnitTabClick(static_cast<int>(tank->item_id), 0, 0);
  academy->OnUnitTabClick(static_cast<int>(tank->item_id), 0, 0);
  EXPECT_TRUE(second->props.creations.empty());
  EXPECT_EQ(academy->props.creations.size(), 1u);
  EXPECT_EQ(academy->props.creations[0].count, 1);
  foreign->OnUnitTabClick(static_cast<int>(tank->item_id), 0, 0);
  EXPECT_EQ(foreign->props.creations.size(), 1u);

  // The pages leave it out while it is queued; a click with refund takes it back.
  second->ListResearchable(0);
  ASSERT_EQ(second->pages[0].count, 1);
  EXPECT_EQ(second->pages[0].ids[0], static_cast<int32_t>(radar->item_id));
  academy->OnUnitTabClick(0, 2, 0);
  EXPECT_TRUE(academy->props.creations.empty());
  second->ListResearchable(0);
  EXPECT_EQ(second->pages[0].count, 2);
}

TEST_F(Academy, ThePanelOffersThreeResearchPagesAndQueuesFromTheGrid) {
  UnitTemplate* heavy = Research("heavy", 0x2000102, 10);
  heavy->research_unitcond = {testsupport::Condition(ConditionItem::kName, {"radar"})};
  for (UnitTemplate* t : {heavy, radar, tank}) theTemplateLists().Push(TEMPLATE_UNIT, t);
  testsupport::BuildTechTree(0, {academy_tmpl, tank, radar, heavy});
  academy->BuildActionPanel();
  GuiSidebar* panel = theHud().objectPanel;
  ASSERT_NE(panel, nullptr);
  ASSERT_EQ(panel->GetPageCount(), 3);
  // The tabs of pages not shown carry their icon's odd variant.
  EXPECT_EQ(panel->GetTabId(0), 0x2000078);
  EXPECT_EQ(panel->GetTabId(1) & ~1, 0x200007A);
  EXPECT_EQ(panel->GetTabId(2) & ~1, 0x200007C);
  EXPECT_EQ(panel->GetExtraButton(1), 0x2000075);  // the tubes, whatever the template says

  // The unit page: what can be researched now, and what only after another research.
  SidebarPage* page = panel->GetPage(0);
  ASSERT_NE(page, nullptr);
  auto indexOf = [&](const UnitTemplate* t) {
    for (int row = 0; row < SidebarPage::kRows; ++row)
      for (int column = 0; column < 3; ++column)
        if (page->CommandId(column, row) == static_cast<int>(t->item_id)) return row * SidebarPage::kColumns + column;
    return -1;
  };
  for (const UnitTemplate* t : {tank, radar, heavy}) ASSERT_GE(indexOf(t), 0) << t->name;
  const int h = indexOf(heavy), k = indexOf(tank);
  EXPECT_EQ(page->GetCommandState(h % SidebarPage::kColumns, h / SidebarPage::kColumns), 1);
  EXPECT_EQ(page->GetCommandState(k % SidebarPage::kColumns, k / SidebarPage::kColumns), 0);

  // A click on the later one queues what it waits for; a click on the tank queues the tank.
  void* data = reinterpret_cast<void*>(static_cast<uintptr_t>(academy->props.id));
  BuildingBase::PanelListCallback(panel, 0, 0, h, data);
  ASSERT_EQ(academy->props.creations.size(), 1u);
  EXPECT_EQ(academy->props.creations[0].tmpl, radar);
  BuildingBase::PanelListCallback(panel, 0, 0, k, data);
  ASSERT_EQ(academy->props.creations.size(), 2u);
  EXPECT_EQ(academy->props.creations[1].tmpl, tank);
  EXPECT_TRUE(theHud().refreshRequest);
}

TEST_F(Academy, APageListsAtMost64Templates) {
  std::deque<UnitTemplate*> many;
  for (int i = 0; i < 70; ++i) many.push_back(Research(("u" + std::to_string(i)).c_str(), 0x2000200 + i, 10));
  ItemsNet& net = *thePlayerTable().records[0].economy->GetItemsNet();
  for (UnitTemplate* t : many) theTemplateLists().Push(TEMPLATE_UNIT, t);
  net.Build(0);
  academy->ListResearchable(0);
  EXPECT_EQ(academy->pages[0].count, BAcademy::kMaxPageItems);
  for (int i = 0; i < BAcademy::kMaxPageItems; ++i) EXPECT_NE(BAcademy::PageTemplate(0, academy->pages[0].ids[i]), nullptr);
}

TEST_F(Academy, AResearchWithoutTimeIsReportedAndNotStepped) {
  LogCapture log;
  academy->props.AddCreation(tank, 1);  // no tree: no research kind, no time
  academy->DoWork(2.0f);
  EXPECT_EQ(log.Count("Zero creation time occured in template \"tank\""), 1);
  EXPECT_EQ(Elapsed(academy), 0.0f);
  EXPECT_EQ(academy->last_work_time, 2.0f);
}

}  // namespace
