// The building's panel: its extra buttons and what they do, the construction and factory panels,
// the info lines and the bar over the building.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ai/EAIController.h"
#include "buildings/BAirports.h"
#include "buildings/BFactories.h"
#include "buildings/BHQEconomyMode.h"
#include "buildings/TubesNet.h"
#include "gui/GuiHudButton.h"
#include "gui/GuiSidebar.h"
#include "objects/EntityFlags.h"
#include "objects/EntityWorldFixture.h"
#include "scenario/EventActions.h"
#include "services/GameConstants.h"
#include "services/TextDatabase.h"
#include "support/TechTree.h"
#include "support/TemplateFixture.h"
#include "terrain/GridTypes.h"

namespace {

// Buttons reports an empty slot as 0, so the expected lists below can mix these command ids with
// zeros without confusion.
constexpr int kTurnOn = 0x2000072, kTurnOff = 0x2000073, kDemolish = 0x2000074, kContubes = 0x2000075;
constexpr int kDemolishNo = 0x20000B5, kDemolishYes = 0x20000B6, kGoOut = 0x200006C;

// Holds one working building of player 0 and reads its panel only through Buttons and Press. Both
// call BuildActionPanel first, so a test can change the building's fields and then see or press
// what the panel offers for the new state, never a panel left over from an earlier one.
class BuildingPanel : public EntityWorld {
 protected:
  void SetUp() override {
    EntityWorld::SetUp();
    tmpl = Template(57, TEMPLATE_BUILDING);  // a power plant: switchable
    tmpl->flags = 0x20;                      // offers the tube button
    tmpl->create_unit = testsupport::Seconds(50);
    building = Make<BuildingBase>(0, tmpl);
    building->state = Working;
  }
  void TearDown() override {
    // The locks, the open panel and the template lists are global and outlive the fixture. A lock
    // left set by one test would silence the buttons of the next, so all three are put back before
    // the base is taken down.
    theInputLocks() = InputLocks();
    if (GuiSidebar* panel = theHud().objectPanel) theGuiManager().RemoveWindow(panel, 1);
    theTemplateLists().Clear();
    EntityWorld::TearDown();
  }
  // Null while no panel is open. Buttons copes with that, whereas Press needs BuildActionPanel to
  // have opened one.
  static GuiSidebar* Panel() { return theHud().objectPanel; }
  // The commands of the four extra buttons of the building's panel, built anew.
  std::vector<int> Buttons(BuildingBase* b) {
    b->BuildActionPanel();
    std::vector<int> ids;
    for (int n = 0; n < 4; ++n) {
      const int id = Panel() ? Panel()->GetExtraButton(n) : -1;
      // An empty slot becomes 0, while a missing panel gives -1 four times. A test expecting four
      // empty buttons therefore still fails if no panel was built at all.
      ids.push_back(id == SidebarPage::kEmptyCommand ? 0 : id);
    }
    return ids;
  }
  // Presses the extra button showing the command on the building's open panel.
  void Press(BuildingBase* b, int command) {
    b->BuildActionPanel();
    for (int n = 0; n < 4; ++n)
      if (Panel()->GetExtraButton(n) == command) {
        // The callback gets the building's id packed into the pointer argument, not the building's
        // address, so it must be passed exactly this way. Calling it directly skips the mouse
        // handling of the window.
        BuildingBase::ButtonCallback(Panel()->ExtraButton(n), reinterpret_cast<void*>(static_cast<uintptr_t>(b->props.id)));
        return;
      }
    // This records a failure but does not end the test, so the checks after a missing button still
    // run.
    ADD_FAILURE() << "no button " << std::hex << command;
  }

  UnitTemplate* tmpl = nullptr;
  BuildingBase* building = nullptr;
};

// Follows the question through demolish_asked and the order through state, which are separate. The
// last slot turns from demolish into cancel, and the slot before it holds the confirmation only
// until it is given.
TEST_F(BuildingPanel, DemolishSwapsTheButtonsForConfirmAndCancel) {
  EXPECT_EQ(Buttons(building), (std::vector<int>{kTurnOff, kContubes, 0, kDemolish}));
  theHud().refreshRequest = false;
  Press(building, kDemolish);
  EXPECT_TRUE(theHud().refreshRequest);
  // Asking alone must not touch the state, or the building would stop working before the player
  // has confirmed.
  EXPECT_EQ(building->state, Working);
  EXPECT_EQ(Buttons(building), (std::vector<int>{0, 0, kDemolishYes, kDemolishNo}));

  // Confirmed: dismantling is ordered and only the cancel stays.
  Press(building, kDemolishYes);
  EXPECT_EQ(building->state, DismantleOrdered);
  EXPECT_EQ(Buttons(building), (std::vector<int>{0, 0, 0, kDemolishNo}));

  // Cancelled: the order is off and the question gone.
  Press(building, kDemolishNo);
  EXPECT_EQ(building->state, Working);
  EXPECT_EQ(building->demolish_asked, 0);
  EXPECT_EQ(Buttons(building), (std::vector<int>{kTurnOff, kContubes, 0, kDemolish}));

  // Once dismantling has started nothing can be cancelled.
  building->demolish_asked = 1;
  // The question is set by hand along with the state. Were the state ignored, confirm and cancel
  // would show up again, so four empty slots prove that Dismantling wins over demolish_asked.
  building->state = Dismantling;
  EXPECT_EQ(Buttons(building), (std::vector<int>{0, 0, 0, 0}));
}

TEST_F(BuildingPanel, TurningOffAndOnSwitchesWorkAndTheAutomaticSwitching) {
  // Cleared by hand, so that the press of turn-on further down must be what sets the flag.
  building->props.flags &= ~kEntityFlagSwitchedOn;
  Press(building, kTurnOff);
  EXPECT_EQ(building->props.work_state, 0);
  EXPECT_EQ(building->props.flags & kEntityFlagSwitchedOn, 0u);
  EXPECT_EQ(Buttons(building)[0], kTurnOn);
  // Drops the click of the turn-off press, so the single click counted below belongs to turning
  // on.
  CallTraceClear();
  Press(building, kTurnOn);
  EXPECT_EQ(building->props.work_state, 1);
  EXPECT_NE(building->props.flags & kEntityFlagSwitchedOn, 0u);
  EXPECT_EQ(Trace("SoundManager::PlayEffect m_click_list.wav").size(), 1u);

  // A locked button does nothing, not even its click.
  theInputLocks().buttonsLocked = 1;
  CallTraceClear();
  // Press still finds the button, so a lock does not hide it. The refusal happens inside the
  // callback, before work_state and the sound are touched.
  Press(building, kTurnOff);
  EXPECT_EQ(building->props.work_state, 1);
  EXPECT_TRUE(Trace("SoundManager::PlayEffect m_click_list.wav").empty());
}

// The tube button needs the template's flag 0x20 and a building without kBuildingNoTubeConnect.
// Each of the first two cases breaks one of these conditions alone.
TEST_F(BuildingPanel, WhichButtonsEachBuildingShows) {
  struct Case {
    const char* what;
    uint32_t tmplFlags, buildingFlags;
    int type, state;
    int creators;
    std::vector<int> buttons;
  } cases[] = {
      {"no tube button of the template", 0, 0, 57, Working, 0, {kTurnOff, 0, 0, kDemolish}},
      {"the class forbids the tube button", 0x20, kBuildingNoTubeConnect, 57, Working, 0, {kTurnOff, 0, 0, kDemolish}},
      {"under construction without creators", 0x20, 0, 57, UnderConstruction, 0, {kTurnOff, kContubes, 0, kDemolish}},
  };
  // The cases share one building, so each round overwrites the template flags, building flags,
  // state and creator count that the round before left behind.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    tmpl->flags = c.tmplFlags;
    building->flags = c.buildingFlags;
    building->state = c.state;
    building->working_creators = c.creators;
    EXPECT_EQ(Buttons(building), c.buttons);
  }
  // A site asked to go: confirming needs a creator to take it down.
  building->demolish_asked = 1;
  // Relies on the loop's last case, which left the building UnderConstruction with no working
  // creators. With nobody there and nobody coming, only the cancel is offered.
  EXPECT_EQ(Buttons(building), (std::vector<int>{0, 0, 0, kDemolishNo}));
  // A creator still on its way is enough to bring back the confirmation, as working_creators
  // remains 0.
  building->moving_creators = 1;
  EXPECT_EQ(Buttons(building), (std::vector<int>{0, 0, kDemolishYes, kDemolishNo}));
}

// Covers three outcomes of the tube button: an ordinary building starts a drawing at its centre, a
// harbour first gets a link to a land tile and starts there, and a harbour facing an unusable side
// falls back to its centre.
TEST_F(BuildingPanel, ConnectingTubesStartsTheDrawingAndAShoreBuildingGetsItsLandExit) {
  PlayerRecord& rec = thePlayerTable().records[0];
  // The net is put into the player's economy by hand, because the button works on the local
  // player's net.
  rec.economy->tubesNet = std::make_unique<TubesNet>(&rec);
  TubesNet* net = LocalTubesNet();
  // A building of 3 x 3 tiles centred on tile (x, y), facing d.
  const auto place = [&](BuildingBase* b, UnitTemplate* t, int x, int y, int d) {
    t->footprint.length = t->footprint.width = 48;
    b->props.x = x * 16 - kGridWorldHalf + 8;
    b->props.y = y * 16 - kGridWorldHalf + 8;
    b->props.direction = d;
    b->state = Working;
    b->ComputeArea();
  };
  place(building, tmpl, 30, 30, 0);
  Press(building, kContubes);
  ASSERT_NE(net->draw_segments, nullptr);
  EXPECT_EQ(net->drawing, 1);
  EXPECT_EQ(net->draw_segments->x0, 30);
  EXPECT_EQ(net->draw_segments->y0, 30);
  EXPECT_EQ(net->main_groups, nullptr);  // an ordinary building gets no exit

  // Without a grid tubes stand only in building areas: the neighbour's area (11..15 x 13..17)
  // takes the row below the harbour's (8..12 x 8..12) from x 11 on.
  UnitTemplate* ht = Template(65, TEMPLATE_BUILDING);
  ht->flags = kTemplateFlagTubeNet;
  auto* harbour = Make<BHarbor>(0, ht);
  place(harbour, ht, 10, 10, 0);
  UnitTemplate* nt = Template(57, TEMPLATE_BUILDING);
  BuildingBase* neighbour = Make<BuildingBase>(0, nt);
  place(neighbour, nt, 13, 15, 0);
  // Only the neighbour is added, so its area is the only ground for tubes near the harbour. In row
  // 13 the harbour's columns 8..12 and the neighbour's 11..15 share 11 and 12, and the drawing is
  // expected at the first of them.
  net->AddBuilding(neighbour);
  Press(harbour, kContubes);
  ASSERT_NE(net->draw_segments, nullptr);
  EXPECT_EQ(net->draw_segments->next, nullptr);  // the new start record only
  EXPECT_EQ(net->draw_segments->x0, 11);
  EXPECT_EQ(net->draw_segments->y0, 13);
  ASSERT_NE(net->main_groups, nullptr);
  // The exit is a finished link from the harbour's centre at x 10 to the land tile (11, 13). Its
  // far end equals the start of the drawing, so what the player draws next joins on.
  const TubeLink* exit = net->main_groups->links;
  ASSERT_NE(exit, nullptr);
  EXPECT_EQ(exit->a->building, harbour);
  EXPECT_EQ(exit->a->x, 10);
  EXPECT_EQ(exit->b->x, 11);
  EXPECT_EQ(exit->b->y, 13);

  // Facing a side where no tube may stand: the drawing starts at the harbour and nothing more.
  harbour->props.direction = 4;
  Press(harbour, kContubes);
  EXPECT_EQ(net->draw_segments->x0, 10);
  EXPECT_EQ(net->draw_segments->y0, 10);
  // The exit made by the earlier press is still the first and only link, so the fallback neither
  // adds a second one nor removes the old.
  EXPECT_EQ(net->main_groups->links, exit);
  EXPECT_EQ(exit->next, nullptr);
  // The net's nodes point at the harbour, so the net is released before the fixture's teardown
  // begins.
  rec.economy->tubesNet.reset();
}

// The lacks are flags in an array, so the order in which a case sets them is lost and the order of
// the icons is the panel's own. The second case sets high steel first and still expects it last.
TEST_F(BuildingPanel, LacksShowOneIconPerLineOnInfoLine3) {
  struct Case {
    const char* what;
    std::vector<int> lacks;
    // An empty string and null are different results: kLackPlacement counts as a lack and writes a
    // line without an icon, while no lack at all removes the line.
    const char* line;  // null: cleared
  } cases[] = {
      {"energy and water", {kLackWater, kLackEnergy}, "{ff0000}{g}{q20}{p}\n{ff0000}{g}{q19}{p}"},
      {"aldinium first, high steel last", {kLackHighSteel, kLackAldinium, kLackIron},
       "{ff0000}{g}{q21}{p}\n{ff0000}{g}{q16}{p}\n{ff0000}{g}{q18}{p}"},
      {"a product without a place: no icon, yet not cleared", {kLackPlacement}, ""},
      {"nothing lacks", {}, nullptr},
  };
  // Built once only. UpdateInfoPanel must then refresh the panel that is already open.
  building->BuildActionPanel();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    building->ClearLackIndicators();
    for (int l : c.lacks) building->lack[l] = 1;
    building->UpdateInfoPanel();
    const char* line = Panel()->GetInfoText(3);
    if (c.line)
      EXPECT_STREQ(line, c.line);
    else
      EXPECT_EQ(line, nullptr);
  }
  // Someone else's building tells nothing.
  building->props.owner = 1;
  // The lack is really set here, so a null line can only come from the foreign owner.
  building->lack[kLackWater] = 2;
  building->UpdateInfoPanel();
  EXPECT_EQ(Panel()->GetInfoText(3), nullptr);
}

TEST_F(BuildingPanel, TheConstructionPanelAsksAndReleasesCreators) {
  auto* hq = Make<BHQEconomyMode>(0, Template(62, TEMPLATE_BUILDING));
  // Keeps the headquarters from making its own first creators. With none free and no Update run, a
  // request stays pending and can be counted.
  hq->initial_creators_made = 1;
  building->state = UnderConstruction;
  building->BuildActionPanel();
  SidebarPage* page = Panel()->GetPage(0);
  ASSERT_NE(page, nullptr);
  EXPECT_EQ(Panel()->GetTabId(0), 0x2000008);
  EXPECT_EQ(page->GetCommandLevel(0, 0), '+');
  EXPECT_EQ(page->GetCommandLevel(0, 1), '-');
  EXPECT_EQ(page->GetListSize(0), 3);
  Panel()->ClickCommand(0, 0);  // '+'
  EXPECT_EQ(hq->CountRequestedCreators(static_cast<int>(building->props.id)), 1);
  // Cells are numbered row * 4 + column, so 4 is the first cell of the second row. The release
  // takes back the pending request, as no creator has arrived that could be sent away.
  Panel()->ClickCommand(0, 4);  // '-'
  EXPECT_EQ(hq->CountRequestedCreators(static_cast<int>(building->props.id)), 0);
  EXPECT_TRUE(theHud().refreshRequest);
  // A tab click remembers the page and its scrolls.
  CallTraceClear();
  // A value other than 0, so that the 0 read below must have been written by SelectPage.
  building->props.last_tab = 5;
  Panel()->SelectPage(0);
  EXPECT_EQ(building->props.last_tab, 0);
  EXPECT_EQ(Trace("SoundManager::PlayEffect m_click_table.wav").size(), 1u);
}

// The same call serves two bars chosen by state: a site shows progress over build_time, 4 of 10
// giving 0.4, and a working factory shows its current production. A false return means no bar is
// drawn.
TEST_F(BuildingPanel, TheBarShowsConstructionOrProductionOfTheLocalPlayersBuildingsOnly) {
  auto* factory = Make<BLightWeaponFactory>(0, Template(50, TEMPLATE_BUILDING));
  UnitTemplate* tank = Template(26, TEMPLATE_UNIT);
  tank->create_unit = testsupport::Seconds(10);
  float value = -1.0f;
  uint32_t colour = 0;
  factory->state = UnderConstruction;
  factory->build_time = 10;
  factory->progress = 4.0f;
  ASSERT_TRUE(factory->GetStatusBar(&value, &colour));
  EXPECT_FLOAT_EQ(value, 0.4f);
  EXPECT_EQ(colour, static_cast<uint32_t>(EntityBar_Construction));
  factory->state = Working;
  EXPECT_FALSE(factory->GetStatusBar(&value, &colour));  // nothing queued
  factory->props.AddCreation(tank, 1);
  // The tank takes 10 seconds, so 2.5 in this slot gives a bar of 0.25.
  factory->props.creation_resources[6] = 2.5f;
  ASSERT_TRUE(factory->GetStatusBar(&value, &colour));
  EXPECT_FLOAT_EQ(value, 0.25f);
  EXPECT_EQ(colour, static_cast<uint32_t>(EntityBar_ProgressBar));
  // State and queue are left as they were, so only the change of owner can turn the bar off.
  factory->props.owner = 1;
  EXPECT_FALSE(factory->GetStatusBar(&value, &colour));
}

// ---- The factories ----

class FactoryPanel : public BuildingPanel {
 protected:
  // Adds a connected factory with two possible products, of which the tech tree allows one. The
  // destination list depends on tube_connected, and the stale creation_target lets the tests see
  // whether building the panel corrects it.
  void SetUp() override {
    BuildingPanel::SetUp();
    UnitTemplate* ft = Template(50, TEMPLATE_BUILDING);
    tank = Template(26, TEMPLATE_UNIT);
    tank->item_id = 3026;
    locked = Template(27, TEMPLATE_UNIT);
    locked->item_id = 3027;
    tank->create_unit = locked->create_unit = testsupport::Seconds(10);
    ft->children = {tank, locked};
    // The tank is researched, the other not yet.
    testsupport::MarkResearched(testsupport::BuildTechTree(0, {tank, locked}), tank, 0);
    factory = Make<BLightWeaponFactory>(0, ft);
    factory->state = Working;
    factory->props.tube_connected = 1;
    factory->props.creation_target = 12345;  // gone since
  }
  // Building the page has effects beyond the page: it also refreshes the factory's creation_target
  // and creation_targets, which the tests read afterwards.
  SidebarPage* UnitPage() {
    factory->BuildActionPanel();
    return Panel() ? Panel()->GetPage(0) : nullptr;
  }
  UnitTemplate *tank = nullptr, *locked = nullptr;
  BLightWeaponFactory* factory = nullptr;
};

TEST_F(FactoryPanel, WithoutHarbourOrBigAirportOnlyTheNoDestinationEntryIsListed) {
  // Neither a harbour still being built nor someone else's big airport is a destination.
  auto* harbour = Make<BHarbor>(0, Template(65, TEMPLATE_BUILDING));
  // Each candidate misses one condition only: the harbour has the right owner but is unfinished,
  // the airport is finished but belongs to player 1.
  harbour->state = UnderConstruction;
  Make<BBigAirport>(1, Template(64, TEMPLATE_BUILDING))->state = Working;
  SidebarPage* page = UnitPage();
  ASSERT_NE(page, nullptr);
  EXPECT_EQ(Panel()->GetTabId(0), 0x2000078);
  ASSERT_EQ(page->GetListSize(0), 1);
  EXPECT_EQ(page->GetCommand(1, 0), kGoOut);
  EXPECT_EQ(page->GetListSelection(0), 0);
  // The id 12345 is not among the listed destinations, so building the panel replaced it with -1,
  // the value of the no-destination entry.
  EXPECT_EQ(factory->props.creation_target, -1);
  // Only what the tree allows is offered.
  EXPECT_EQ(page->GetCommand(0, 0), 3026);
  EXPECT_EQ(page->GetCommand(0, 1), -1);
}

TEST_F(FactoryPanel, AWorkingHarbourIsADestinationByItsNameAndType) {
  UnitTemplate* ht = Template(65, TEMPLATE_BUILDING);
  ht->item_id = 4065;
  ht->info_id = "unt_scrap";  // any text the demo set has
  auto* harbour = Make<BHarbor>(0, ht);
  harbour->state = Working;
  harbour->props.name = "Quay";
  auto* away = Make<BHarbor>(0, ht);
  away->state = Working;
  // The second harbour is working and shares the owner and template, so its isle alone keeps it
  // out of the list.
  away->props.flags2 |= kEntityFlag2OtherIsle;
  factory->props.creation_target = static_cast<int>(harbour->props.id);
  SidebarPage* page = UnitPage();
  ASSERT_EQ(page->GetListSize(0), 2);
  EXPECT_EQ(page->GetCommand(1, 1), 4065);
  EXPECT_EQ(std::string(page->GetListText(0, 1)), std::string("Quay\n(") + theTextDatabase().GetText("unt_scrap") + ")");
  EXPECT_EQ(factory->props.creation_target, static_cast<int>(harbour->props.id));
  EXPECT_EQ(page->GetListSelection(0), 1);
  // This vector runs parallel to the list rows, with -1 for the first. Both must be filled in the
  // same order, or a click on a row would pick another building.
  EXPECT_EQ(factory->props.creation_targets, (std::vector<int>{-1, static_cast<int>(harbour->props.id)}));
  // Picking the no-destination entry clears the target.
  Panel()->ClickCommand(1, 0);
  EXPECT_EQ(factory->props.creation_target, -1);
}

TEST_F(FactoryPanel, TheQueueIsListRow1AndAGridClickQueues) {
  // The click below knows the tank only by its item id 3026, so the template has to be in the
  // global list to be found.
  theTemplateLists().Push(TEMPLATE_UNIT, tank);
  factory->props.AddCreation(tank, 2);
  SidebarPage* page = UnitPage();
  ASSERT_EQ(page->GetListSize(1), 1);
  // Command row 0 is the grid of products and the lists follow it, so list row 1 answers to
  // command row 2.
  EXPECT_EQ(page->GetCommand(2, 0), 3026);
  EXPECT_EQ(page->GetListValue(1, 0), 2);
  theHud().refreshRequest = false;
  Panel()->ClickCommand(0, 0);
  ASSERT_EQ(factory->props.creations.size(), 1u);
  // The click raised the tank's existing entry from 2 to 3 and did not append a second one.
  EXPECT_EQ(factory->props.creations[0].count, 3);
  EXPECT_TRUE(theHud().refreshRequest);
  // A factory with no tubes has no destinations.
  factory->props.tube_connected = 0;
  // Even the no-destination entry is gone, unlike the connected factory without harbours, which
  // still lists that one.
  EXPECT_EQ(UnitPage()->GetListSize(0), 0);
}

}  // namespace
