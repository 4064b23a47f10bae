// The production overview: which buildings it lists and how small the cells get, pressing,
// dragging and right-releasing its cells, its hover texts, and the two production tooltips.
#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

#include "core/PlayerTable.h"
#include "gui/GuiQuickIconBar.h"
#include "gui/ProductionTooltips.h"
#include "objects/EntityFlags.h"
#include "objects/EntityWorldFixture.h"
#include "render/CrRenderer.h"
#include "services/TextDatabase.h"

namespace {

// Drives the production bar with scripted mouse input on a small entity world and checks both what
// the bar shows and what it changes: list order, queues, stock, selection and the switched state.
// Building makes a producer, Order relinks the player's list, Open builds the bar over that list,
// and Button, MoveTo and Drag then address cells by column and row. Producers and their order are
// set up before Open. Changes to the entities are read back from the entities themselves, and the
// panel counter tells a click, which selects, from a drag, which does not. The second fixture
// needs no bar and checks the tooltip builders on one template.
struct Producer : Entity {
  void BuildActionPanel() override { ++panels; }
  bool CanTurnOnOff() override { return switchable; }
  int panels = 0;
  bool switchable = true;
};

class QuickIconBar : public EntityWorld {
 protected:
  void SetUp() override {
    EntityWorld::SetUp();
    // The screen width is renderer state that outlives the test, so it is saved here and put back
    // in TearDown.
    oldWidth = crR().screenWidth;
    crR().screenWidth = 800;
    item = Template(20, TEMPLATE_UNIT);
    item->item_id = 0x2000010;
    other = Template(21, TEMPLATE_UNIT);
    third = Template(22, TEMPLATE_UNIT);
  }
  void TearDown() override {
    // The bar goes first, while the entities it refers to have not yet been torn down by the base
    // class.
    bar.reset();
    crR().screenWidth = oldWidth;
    EntityWorld::TearDown();
  }
  Producer* Building(int type, int owner = 0) {
    Producer* e = Make<Producer>(owner, Template(type, TEMPLATE_BUILDING));
    // State 1 is the running state; the right-release test sees it fall to 0 when the building is
    // switched off.
    e->props.work_state = 1;
    return e;
  }
  // The local player's list in this order.
  static void Order(std::initializer_list<Entity*> list) {
    // Walks the address of the link to fill, so the head needs no special case. Order({c, a}) sets
    // first_entity to c, c->next to a and a->next to null. An entity left out of the argument
    // drops out of the list, and an empty argument empties it.
    Entity** link = &thePlayerTable().records[0].first_entity;
    for (Entity* e : list) {
      *link = e;
      link = &e->next;
    }
    *link = nullptr;
  }
  static std::vector<Entity*> List() {
    std::vector<Entity*> out;
    for (Entity* e = thePlayerTable().records[0].first_entity; e; e = e->next) out.push_back(e);
    return out;
  }
  // Reads the order through the bar, where List reads the entity chain, so that a test can compare
  // the two after a drag.
  std::vector<Entity*> Columns() const {
    std::vector<Entity*> out;
    for (int c = 0; c < bar->GetColumnCount(); ++c) out.push_back(bar->GetBuilding(c));
    return out;
  }
  static std::vector<const UnitTemplate*> Queue(const Entity* e) {
    std::vector<const UnitTemplate*> out;
    for (const CreationEntry& c : e->props.creations) out.push_back(c.tmpl);
    return out;
  }
  // Replaces an earlier bar, which lets the table test open one for each case. Fit keeps the left
  // edge 4 and the bottom edge 508 and sets the other two from the columns and rows.
  void Open() {
    bar = std::make_unique<GuiQuickIconBar>(GuiRect{4, 500, 800, 508});
    bar->Fit();
  }
  // Screen coordinates, as CellRect gives them; the middle of a cell keeps the point out of the
  // gap to the next one.
  GuiPoint Centre(int column, int row) const {
    const GuiRect r = bar->CellRect(column, row);
    return GuiPoint{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
  }
  void MoveTo(int column, int row) { bar->OnMouseMove(Centre(column, row)); }
  // OnMouseButton takes a point relative to the bar, while OnMouseMove takes the screen point,
  // hence the subtraction here and none in MoveTo. The result is 1 when the bar takes the event
  // and 0 when it leaves it to others.
  int Button(int button, int down, int column, int row) {
    const GuiPoint p = Centre(column, row);
    return bar->OnMouseButton(button, down, p.x - bar->rect.left, p.y - bar->rect.top);
  }
  // Press, move through the cells, release with the left button.
  void Drag(int column, int row, std::initializer_list<std::pair<int, int>> path) {
    // A failed assertion here leaves only this helper; the calling test goes on.
    ASSERT_EQ(Button(0, 1, column, row), 1);
    for (const auto& [c, r] : path) MoveTo(c, r);
    // The release happens in the last cell of the path, so the path must hold at least one cell.
    const auto& [c, r] = *(path.end() - 1);
    EXPECT_EQ(Button(0, 0, c, r), 1);
    EXPECT_EQ(bar->GetDragState(), GuiQuickIconBar::kIdle);
  }

  int oldWidth = 0;
  UnitTemplate *item = nullptr, *other = nullptr, *third = nullptr;
  std::unique_ptr<GuiQuickIconBar> bar;
};

TEST_F(QuickIconBar, ListsTheLocalProducersInListOrder) {
  Producer* factory = Building(50);
  Producer* hq = Building(62);
  Producer* plain = Building(55);
  Producer* dying = Building(51);
  // A destruction time of 0 already counts as dying.
  dying->props.destruction_time = 0.0f;
  Producer* away = Building(52);
  away->props.flags2 |= kEntityFlag2OtherIsle;
  Producer* unit = Make<Producer>(0, Template(54, TEMPLATE_UNIT));
  Producer* harbour = Building(65);
  Building(53, 1);  // another player's
  Order({factory, plain, hq, dying, away, unit, harbour});
  Open();
  // Three of the seven linked entities get a column. Type 55 is left out although it is a running
  // building of the same player. Types 51, 52 and 54 do get columns in the next test, so here it
  // is the destruction time, the flag and being a unit that exclude them.
  EXPECT_EQ(Columns(), (std::vector<Entity*>{factory, hq, harbour}));
  EXPECT_EQ(bar->GetDragState(), GuiQuickIconBar::kIdle);
  // The rectangle keeps its left and bottom edges.
  EXPECT_EQ(bar->rect.left, 4);
  // Each column takes a cell of 48 and a gap of 8, so three of them end at 4 + 168 = 172.
  EXPECT_EQ(bar->rect.right, 4 + 3 * 56);
  EXPECT_EQ(bar->rect.bottom, 508);
  EXPECT_EQ(bar->rect.top, 508 - 56);
  factory->props.AddCreation(item, 2);
  harbour->props.AddCreation(item, 1);
  harbour->props.AddCreation(other, 1);
  bar->Fit();
  // The longest queue sets the height for all columns: one building row and the harbour's two
  // entries make three rows, so the top is 508 - 168 = 340. The factory's entry with a count of 2
  // takes a single row.
  EXPECT_EQ(bar->rect.top, 508 - 3 * 56);
  for (int c = 0; c < 3; ++c)
    for (int r = 0; r < 3; ++r) {
      const GuiPoint p = Centre(c, r);
      int column = -1, row = -1;
      // CellAt must undo CellRect: the centre of each cell has to lead back to its own column and
      // row.
      bar->CellAt(p.x - bar->rect.left, p.y - bar->rect.top, &column, &row);
      EXPECT_EQ(column, c);
      EXPECT_EQ(row, r);
    }
}

TEST_F(QuickIconBar, CellsShrinkSoThatEveryColumnFitsTheScreen) {
  const struct {
    int screen, buildings, cell, gap;
  } cases[] = {
      {800, 1, 48, 8},  {800, 12, 48, 8}, {800, 13, 45, 15}, {800, 20, 30, 10},
      {6, 2, 1, 1},     // three pixels a column
      {2, 1, 1, 1},     // two: the cell would vanish
      {3, 4, 1, 1},     // more columns than pixels: no cell of no width to divide by
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.buildings << " on " << c.screen);
    crR().screenWidth = c.screen;
    // Unlinks the buildings of the previous case, which would otherwise be counted as columns
    // again.
    thePlayerTable().records[0].first_entity = nullptr;
    for (int i = 0; i < c.buildings; ++i) Building(50 + i % 5);
    Open();
    ASSERT_EQ(bar->GetColumnCount(), c.buildings);
    EXPECT_EQ(bar->CellWidth(), c.cell);
    EXPECT_EQ(bar->CellHeight(), c.cell);
    EXPECT_EQ(bar->GapX(), c.gap);
    EXPECT_EQ(bar->GapY(), c.gap);
    int column = -1, row = -1;
    // Asks for the first pixel beyond the right edge. Only the lower bound is checked, so the
    // answer may be a column past the last.
    bar->CellAt(bar->rect.right - bar->rect.left, 0, &column, &row);
    EXPECT_GE(column, 0);
  }
}

TEST_F(QuickIconBar, TheItemInProductionIsNeitherDraggedNorDisplaced) {
  Producer* f = Building(50);
  Order({f});
  // Row 0 is the building and row r shows creations[r - 1], so item stands in row 1, other in row
  // 2 and third in row 3.
  f->props.AddCreation(item, 1);
  f->props.AddCreation(other, 2);
  f->props.AddCreation(third, 1);
  Open();
  // The first queue row takes the press but starts nothing.
  EXPECT_EQ(Button(0, 1, 0, 1), 1);
  EXPECT_EQ(bar->GetDragState(), GuiQuickIconBar::kIdle);
  MoveTo(0, 3);
  EXPECT_EQ(bar->GetDragState(), GuiQuickIconBar::kIdle);
  EXPECT_EQ(Button(0, 0, 0, 3), 1);
  EXPECT_EQ(f->panels, 0);
  // The third item dragged over the first row stops at the second.
  ASSERT_EQ(Button(0, 1, 0, 3), 1);
  EXPECT_EQ(bar->GetDragState(), GuiQuickIconBar::kPressItem);
  // The press alone is only a possible click; entering another cell turns it into a drag.
  MoveTo(0, 2);
  EXPECT_EQ(bar->GetDragState(), GuiQuickIconBar::kDragItem);
  MoveTo(0, 1);
  EXPECT_EQ(Button(0, 0, 0, 1), 1);
  EXPECT_EQ(Queue(f), (std::vector<const UnitTemplate*>{item, third, other}));
  // Straight onto the first row: nothing moves.
  Drag(0, 3, {{0, 1}});
  EXPECT_EQ(Queue(f), (std::vector<const UnitTemplate*>{item, third, other}));
  // The count moves with its entry: other was queued twice and still is, now in the last place.
  EXPECT_EQ(f->props.creations[2].count, 2);
  EXPECT_EQ(f->panels, 0);
}

TEST_F(QuickIconBar, DragsReorderTheBuildingsInTheEntityList) {
  Producer* a = Building(50);
  Producer* b = Building(51);
  Producer* c = Building(52);
  Producer* unit = Make<Producer>(0, Template(30, TEMPLATE_UNIT));
  Order({a, unit, b, c});
  Open();
  // c lands in front of a. The unit has no column but stays in the chain, right behind a.
  Drag(2, 0, {{1, 0}, {0, 0}});  // leftwards: just before the target
  EXPECT_EQ(List(), (std::vector<Entity*>{c, a, unit, b}));
  EXPECT_EQ(Columns(), (std::vector<Entity*>{c, a, b}));
  // Jumps from column 0 to column 2 without touching the one between; c goes behind b and the
  // first order is back.
  Drag(0, 0, {{2, 0}});  // rightwards: just after it
  EXPECT_EQ(List(), (std::vector<Entity*>{a, unit, b, c}));
  // Leaving the bar cancels a drag; a drag onto no column keeps the last column it crossed.
  ASSERT_EQ(Button(0, 1, 0, 0), 1);
  MoveTo(1, 0);
  EXPECT_EQ(bar->GetDragState(), GuiQuickIconBar::kDragBuilding);
  bar->OnMouseLeave();
  EXPECT_EQ(bar->GetDragState(), GuiQuickIconBar::kIdle);
  // The release is still taken but neither reorders nor selects, although the pointer had crossed
  // column 1 before it left.
  EXPECT_EQ(Button(0, 0, 1, 0), 1);
  EXPECT_EQ(List(), (std::vector<Entity*>{a, unit, b, c}));
  EXPECT_EQ(a->panels + b->panels, 0);
}

TEST_F(QuickIconBar, ASidewaysItemDragAlsoMovesTheColumn) {
  Producer* a = Building(50);
  Producer* b = Building(51);
  Order({a, b});
  a->props.AddCreation(item, 1);
  a->props.AddCreation(other, 1);
  a->props.AddCreation(third, 1);
  Open();
  // One drag has two effects: the row change moves third ahead of other in a's own queue, and the
  // column change puts a behind b. The item does not pass into b's queue.
  Drag(0, 3, {{1, 3}, {1, 2}});
  EXPECT_EQ(Queue(a), (std::vector<const UnitTemplate*>{item, third, other}));
  EXPECT_EQ(List(), (std::vector<Entity*>{b, a}));
  EXPECT_EQ(Columns(), (std::vector<Entity*>{b, a}));
  EXPECT_TRUE(b->props.creations.empty());
}

TEST_F(QuickIconBar, AClickSelectsTheColumnsBuilding) {
  Producer* a = Building(50);
  Producer* b = Building(63);
  Order({a, b});
  b->props.AddCreation(item, 1);
  b->props.AddCreation(other, 1);
  Open();
  // Outside the columns and above a queue the press goes to the world.
  EXPECT_EQ(Button(0, 1, 2, 0), 0);
  EXPECT_EQ(Button(0, 1, 0, 1), 0);
  // Row 0 is the building's cell and row 2 its second queue entry; a press and release in the same
  // cell selects the building from either.
  for (int row : {0, 2}) {
    SCOPED_TRACE(row);
    // Resets what the click should change, so that the second pass cannot succeed on the results
    // of the first.
    ClearSelectionChain();
    theCameraController().UnitCameraOn = true;
    theGameStateStruct().refreshBits = 0;
    const int before = b->panels;
    ASSERT_EQ(Button(0, 1, 1, row), 1);
    EXPECT_EQ(Button(0, 0, 1, row), 1);
    EXPECT_EQ(theViewInput().SelectedEntity, b);
    EXPECT_EQ(b->next_selected, nullptr);
    EXPECT_EQ(b->panels, before + 1);
    EXPECT_FALSE(theCameraController().UnitCameraOn);
    EXPECT_TRUE(theGameStateStruct().refreshBits & 1u);
  }
  EXPECT_EQ(a->panels, 0);
}

TEST_F(QuickIconBar, ARightReleaseCancelsOneItemAndRefundsWhenTheHeadEmpties) {
  Producer* f = Building(50);
  Order({f});
  f->props.AddCreation(item, 3);
  f->props.AddCreation(other, 1);
  // What the head item has booked so far: water, energy, steel, high steel, iron, aldinium.
  for (int i = 0; i < 6; ++i) f->props.creation_resources[i] = float(10 * (i + 1));
  float* stock = thePlayerTable().records[0].resources;
  // With an empty stock the amounts read later are exactly the refund.
  for (int r = 0; r < RES_COUNT; ++r) stock[r] = 0.0f;
  Open();
  EXPECT_EQ(Button(1, 1, 0, 1), 1);  // the press does nothing
  EXPECT_EQ(f->props.creations[0].count, 3);
  EXPECT_EQ(Button(1, 0, 0, 1), 1);
  ASSERT_EQ(f->props.creations[0].count, 2);
  for (int r = 0; r < RES_COUNT; ++r) EXPECT_EQ(stock[r], 0.0f) << r;  // nothing back yet
  // The count goes from 2 to 1 here and to 0 with the next release. Only then does the entry leave
  // the queue and its booked amounts return in full.
  EXPECT_EQ(Button(1, 0, 0, 1), 1);
  EXPECT_EQ(Button(2, 0, 0, 1), 1);  // the middle button likewise
  EXPECT_EQ(Queue(f), std::vector<const UnitTemplate*>{other});
  EXPECT_EQ(stock[RES_WATER], 10.0f);
  EXPECT_EQ(stock[RES_ENERGY], 20.0f);
  EXPECT_EQ(stock[RES_STEEL], 30.0f);
  EXPECT_EQ(stock[RES_SPECIAL_STEEL], 40.0f);
  EXPECT_EQ(stock[RES_IRON], 50.0f);
  EXPECT_EQ(stock[RES_ALDINIUM], 60.0f);

  // The building row switches the building, when it may be switched.
  f->props.flags |= kEntityFlagSwitchedOn;
  EXPECT_EQ(Button(1, 0, 0, 0), 1);
  EXPECT_EQ(f->props.work_state, 0);
  EXPECT_FALSE(f->props.flags & kEntityFlagSwitchedOn);
  EXPECT_EQ(Button(1, 0, 0, 0), 1);
  EXPECT_EQ(f->props.work_state, 1);
  EXPECT_TRUE(f->props.flags & kEntityFlagSwitchedOn);
  // A building that may not be switched still takes the release, but its state stays as it was.
  f->switchable = false;
  EXPECT_EQ(Button(1, 0, 0, 0), 1);
  EXPECT_EQ(f->props.work_state, 1);
}

TEST_F(QuickIconBar, HoverTextsNameTheBuildingAndItsQueue) {
  TextDatabase& db = theTextDatabase();
  db.SetText("tt_factory", "Factory");
  Producer* f = Building(50);
  const_cast<UnitTemplate*>(f->tmpl)->info_id = "tt_factory";
  Order({f});
  f->props.AddCreation(item, 1);
  Open();
  MoveTo(0, 0);
  ASSERT_NE(bar->GetTooltip(), nullptr);
  EXPECT_STREQ(bar->GetTooltip(), "Factory");
  f->props.name = "Dock";
  // The pointer has not left the cell; the second move is there to have the text built again with
  // the new name.
  MoveTo(0, 0);
  EXPECT_STREQ(bar->GetTooltip(), "Dock\n(Factory)");
  MoveTo(0, 1);
  std::string text, help;
  f->GetTemplateTooltip(item, &text, &help, -1);
  EXPECT_EQ(bar->GetTooltip(), text);
  MoveTo(0, 2);
  // Row 2 lies past the one queued item, so the text of the previous cell must be gone.
  EXPECT_EQ(bar->GetTooltip(), nullptr);
}

class ProductionTooltip : public EntityWorld {
 protected:
  void SetUp() override {
    EntityWorld::SetUp();
    TextDatabase& db = theTextDatabase();
    db.SetText("tt_tank", "Tank");
    db.SetText("md_tank", "Strong and slow");
    db.SetText("ht_tank", "Tank help");
    db.SetText("tt_upgrade", "Upgrade");
    db.SetText("tt_basic", "Basic version");
    db.SetText("hltt_radar_item", "Radar help");
    t = Template(20, TEMPLATE_UNIT);
    t->name = "tank";
    t->info_id = "tt_tank";
    t->mouseover_info = "md_tank";
    // Amounts that all differ make a swapped pair visible in the text.
    t->create_unit.amounts[0] = 1, t->create_unit.amounts[1] = 2, t->create_unit.amounts[2] = 3;
    t->create_unit.amounts[3] = 4, t->create_unit.time = 95;
    t->research_unit.amounts[0] = 5, t->research_unit.time = 600;
  }
  UnitTemplate* t = nullptr;
};

TEST_F(ProductionTooltip, UnitAndResearchTextsWithTheirTimes) {
  // The amounts appear in the order 1, 0, 2, 3 of the array, which gives 2, 1, 3, 4.
  const std::string costs =
      "\n  {g}{q20}{p}: 2{t}{g}{q19}{p}: 1\n  {g}{q17}{p}: 3{t}{g}{q18}{p}: 4\n  {g}{q22}{p}: ";
  const std::string head = "{b}{808080}Tank{}{p}\n  {b}Strong and slow{p}\n";
  std::string text, help;
  // A time passed in replaces the template's own: 75 seconds give 1:15, while -1 below falls back
  // to 95 seconds, 1:35.
  BuildUnitTooltip(t, &text, &help, 75);
  EXPECT_EQ(text, head + "  {b}Upgrade:{p} Basic version\n" + costs + "1:15");
  EXPECT_EQ(help, "Tank help");
  BuildUnitTooltip(t, &text, &help, -1);  // the creation time
  EXPECT_EQ(text, head + "  {b}Upgrade:{p} Basic version\n" + costs + "1:35");

  // The unit's help key follows the name, not info_id: no text is stored under "ht_radar_item", so
  // the fallback text comes back.
  t->name = "radar_item";
  t->info_id = "tt_tank";
  BuildUnitTooltip(t, &text, &help, 0);
  EXPECT_EQ(help, "MissingText");
  // No "hltt_tank": the key is cut after its first "_" and the name appended.
  BuildResearchTooltip(t, &text, &help, -1);
  EXPECT_EQ(help, "Radar help");
  // The costs now come from research_unit, where only amounts[0] is set, and its 600 seconds give
  // 10:00.
  EXPECT_EQ(text, head + "  {g}{q23}{p}: Basic version\n" +
                      "\n  {g}{q20}{p}: 0{t}{g}{q19}{p}: 5\n  {g}{q17}{p}: 0{t}{g}{q18}{p}: 0\n  {g}{q22}{p}: 10:00");
  // Without a title the text starts with the description and there is no help.
  t->info_id.clear();
  BuildResearchTooltip(t, &text, &help, 61);
  EXPECT_EQ(help, "");
  EXPECT_EQ(text.rfind("  {b}Strong and slow{p}\n", 0), 0u);
  // Seconds are padded to two digits: 61 is 1:01.
  EXPECT_EQ(text.substr(text.size() - 4), "1:01");
}

}  // namespace
