// The object panels' command pages: bounds, packed indices, scrolling, sorting and clearing.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "ai/EAIController.h"
#include "core/EntityLookups.h"
#include "core/PlayerTable.h"
#include "gui/SidebarPage.h"
#include "scenario/UnitTemplate.h"

namespace {

// Fills a SidebarPage through its setters and reads it back through its getters, with no panel or
// window involved. Commands sit in a grid four columns wide. SetCommand takes column then row,
// while GetCommand takes a selector and a packed index, row * 4 + column for the grid. Beside the
// grid stand lists with their own size, scroll and selection. Sorting uses predicates that answer
// whether a belongs after b, and the cost predicate looks its ids up in the global template lists,
// which its test must restore.
constexpr int kEmpty = SidebarPage::kEmptyCommand;

TEST(SidebarPage, SetCommandStoresInsideTheGridOnly) {
  SidebarPage page;
  page.SetCommand(3, 15, 0x2000041, "tip", "help");
  // Each of these three calls breaks one bound: column 4, row 16, column -1. Packed without a
  // check, column 4 of row 0 would land on index 4, which the loop below would notice.
  page.SetCommand(4, 0, 0x2000042, "x", nullptr);
  page.SetCommand(0, 16, 0x2000043, "y", nullptr);
  page.SetCommand(-1, 0, 0x2000044, "z", nullptr);
  EXPECT_EQ(page.GetCommand(0, 15 * 4 + 3), 0x2000041);
  EXPECT_STREQ(page.GetTooltip(3, 15), "tip");
  EXPECT_STREQ(page.GetHelpText(3, 15), "help");
  // The count reaches to the last used row, so one command in row 15 gives 16 although the rows
  // above it are empty.
  EXPECT_EQ(page.RowCount(), 16);
  for (int i = 0; i < SidebarPage::kCommands - 1; ++i) EXPECT_EQ(page.GetCommand(0, i), -1) << i;
  // A null text stays null.
  page.SetCommand(1, 2, 0x2000045, nullptr, nullptr);
  EXPECT_EQ(page.GetTooltip(1, 2), nullptr);
}

TEST(SidebarPage, ScrollStaysWithinTheRowsAndTheGrid) {
  SidebarPage page;
  page.SetListSize(0, 10);
  page.SetListSize(1, 10);
  // (which, value) -> scroll
  const int rows[][3] = {{0, 5, 5}, {0, 8, 7}, {0, 12, 0}, {0, 10, 0}, {1, 8, 6}, {1, 9, 6}};
  // SetScroll takes the value first and the selector second. Of ten entries, row 0 stops at 7 and
  // row 1 at 6, which leaves three and four entries in view. Row 0 clamps 8 to 7, but 10 and 12,
  // at or past the size, go back to 0.
  for (const auto& c : rows) {
    page.SetScroll(c[1], c[0]);
    EXPECT_EQ(page.GetScroll(c[0]), c[2]) << c[0] << " " << c[1];
  }
  // A fresh size restarts the row at its top; three entries never scroll.
  page.SetListSize(0, 3);
  EXPECT_EQ(page.GetScroll(0), 0);
  page.SetScroll(1, 0);
  EXPECT_EQ(page.GetScroll(0), 0);

  page.SetCommand(0, 5, 0x2000040, nullptr, nullptr);
  page.SetScroll(10, 2);
  // Six rows with three in view allow a scroll of 3. Unlike list row 0, the grid clamps a value
  // past its size instead of returning to the top.
  EXPECT_EQ(page.GetScroll(2), 3);
  EXPECT_EQ(page.GetScroll(7), 3);  // any other which reads the grid
  page.SetScroll(1, 5);             // which 5: nothing
  EXPECT_EQ(page.GetScroll(2), 3);
  page.SetListSize(2, 3);  // the grid's rows; its scroll restarts
  EXPECT_EQ(page.GetScroll(2), 0);
  page.SetScroll(2, 2);
  EXPECT_EQ(page.GetScroll(2), 0);
}

TEST(SidebarPage, GetCommandReadsPackedGridAndListEntries) {
  SidebarPage page;
  page.SetCommand(2, 1, 0x2000050, nullptr, nullptr);
  EXPECT_EQ(page.GetCommand(0, 6), 0x2000050);  // row 1, column 2
  EXPECT_EQ(page.GetCommand(1, 0), kEmpty);     // no list yet
  page.SetListSize(0, 3);
  // The list setters count lists from 0, while GetCommand's selector gives 0 to the grid, so list
  // 0 is read with selector 1 below.
  page.SetListEntry(0, 2, 0x2000051, "t", "h");
  page.SetListValue(0, 2, 4);
  page.SetListFlag(0, 2, 'B');
  page.SetListEntry(0, 3, 0x2000052, "past", nullptr);  // beyond the count: ignored
  EXPECT_EQ(page.GetCommand(1, 2), 0x2000051);
  // An unfilled entry inside the size reads -1; an index at or past the size reads kEmpty.
  EXPECT_EQ(page.GetCommand(1, 0), -1);
  EXPECT_EQ(page.GetCommand(1, 3), kEmpty);
  EXPECT_EQ(page.GetCommand(2, 0), kEmpty);
  EXPECT_EQ(page.GetCommand(3, 0), -1);
  EXPECT_EQ(page.GetCommand(0, 64), kEmpty);
  EXPECT_EQ(page.GetListValue(0, 2), 4);
  EXPECT_EQ(page.GetListValue(0, 1), -1);
  EXPECT_EQ(page.GetListFlag(0, 2), 'B');
  EXPECT_STREQ(page.GetListText(0, 2), "t");
}

// Ascending ids, empty slots last.
bool ById(int a, int b) { return a == -1 ? b != -1 : b != -1 && a > b; }

TEST(SidebarPage, SortLaysOutThreeColumnsAndKeepsTheFirst48) {
  SidebarPage page;
  // Four commands in row 0; the comparator never swaps them.
  for (int c = 0; c < 4; ++c) page.SetCommand(c, 0, 0x4000000 + c, std::to_string(c).c_str(), nullptr);
  page.SetCommandValue(3, 0, 5);
  page.SetCommandExtra(3, 0, 2, 0.5f);
  page.Sort(CompareCommandsByCost);  // no templates: the order stays
  for (int c = 0; c < 3; ++c) EXPECT_EQ(page.CommandId(c, 0), 0x4000000 + c);
  EXPECT_EQ(page.CommandId(3, 0), -1);
  // Sorting packs the commands three to a row, so the fourth moves from (3, 0) to (0, 1) and takes
  // its text and state with it.
  EXPECT_EQ(page.CommandId(0, 1), 0x4000003);
  EXPECT_STREQ(page.GetTooltip(0, 1), "3");
  EXPECT_EQ(page.GetTooltip(3, 0), nullptr);
  EXPECT_EQ(page.GetCommandState(0, 1), 5);
  EXPECT_EQ(page.GetBars(3, 0)[2], 0.5f);  // the third bar stays with its slot
  EXPECT_EQ(page.RowCount(), 2);

  // A full grid in reverse order: the 48 smallest fill three columns row by row.
  SidebarPage full;
  // The ids run from 1000 down to 937. Sorted, 937 to 984 fill the 48 places and the 16 largest,
  // 985 to 1000, drop out.
  for (int n = 0; n < SidebarPage::kCommands; ++n) full.SetCommand(n % 4, n / 4, 1000 - n, nullptr, nullptr);
  full.Sort(ById);
  for (int n = 0; n < SidebarPage::kSortedCommands; ++n) EXPECT_EQ(full.CommandId(n % 3, n / 3), 937 + n) << n;
  for (int r = 0; r < SidebarPage::kRows; ++r) EXPECT_EQ(full.CommandId(3, r), -1) << r;
  EXPECT_EQ(full.RowCount(), 16);
}

TEST(SidebarPage, ClearEmptiesTextsAndListsButKeepsStatesAndGridScroll) {
  SidebarPage page;
  for (int r = 0; r < 6; ++r) page.SetCommand(0, r, 0x2000040 + r, "t", "h");
  page.SetCommandValue(0, 1, 5);
  page.SetCommandHighlight(0, 1, 1);
  page.SetCommandLevel(0, 1, '2');
  page.SetScroll(2, 2);
  page.SetListSize(1, 6);
  page.SetListSelection(1, 2);
  page.SetBarValue(1, 0.5f);
  // Six entries with four in view allow a scroll of 2, so the value is stored as given and the 0
  // after Clear is a real reset.
  page.SetScroll(2, 1);
  page.Clear();
  EXPECT_EQ(page.CommandId(0, 1), -1);
  EXPECT_EQ(page.GetTooltip(0, 1), nullptr);
  EXPECT_EQ(page.GetCommandLevel(0, 1), 0);
  EXPECT_EQ(page.GetCommandState(0, 1), 5);
  EXPECT_EQ(page.GetCommandHighlight(0, 1), 1);
  EXPECT_EQ(page.GetScroll(2), 2);
  EXPECT_EQ(page.RowCount(), 0);
  EXPECT_EQ(page.GetListSize(1), 0);
  EXPECT_EQ(page.GetScroll(1), 0);
  EXPECT_EQ(page.GetListSelection(1), -1);
  EXPECT_EQ(page.GetBarValue(1), -1.0f);
  EXPECT_EQ(page.GetCommand(2, 0), kEmpty);
}

TEST(SidebarPage, CompareByCostOrdersByAmountTimeThenItemId) {
  // The lists receive raw pointers to templates owned by this test, so the saved copy has to go
  // back before they are destroyed. The checks in between are EXPECTs, which let the test run on
  // to that line after a failure.
  const TemplateLists saved = theTemplateLists();
  std::unique_ptr<UnitTemplate> made[4];
  const struct {
    uint32_t item;
    int amount;
    uint32_t time;
  } specs[4] = {{701, 200, 10}, {702, 100, 30}, {703, 100, 20}, {704, 100, 20}};
  for (int i = 0; i < 4; ++i) {
    made[i] = std::make_unique<UnitTemplate>();
    made[i]->item_id = specs[i].item;
    made[i]->kind = TEMPLATE_UNIT;
    made[i]->create_unit.amounts[1] = specs[i].amount;
    made[i]->create_unit.time = specs[i].time;
    theTemplateLists().Push(1, made[i].get());
  }
  // (a, b) -> a sorts after b
  const struct {
    int a, b;
    bool after;
  } cases[] = {{701, 702, true},  {702, 701, false}, {702, 703, true}, {703, 702, false},
               {704, 703, true},  {703, 704, false}, {999, 701, true}, {701, 999, false},
               {998, 999, false}};
  // 701 costs more than 702; 702 and 703 tie on amount and differ in time; 703 and 704 tie on
  // both, so the id decides. 998 and 999 have no template: such an id sorts after a known one, and
  // neither of two unknown ids sorts after the other.
  for (const auto& c : cases) EXPECT_EQ(CompareCommandsByCost(c.a, c.b), c.after) << c.a << " " << c.b;
  theTemplateLists() = saved;
}

}  // namespace
