/*
 * Stores the commands of one panel page, a grid and two list rows, and orders the grid for
 * display. The owner fills the page through the setters and the panels read it back; both sides
 * check their indices, so a bad one changes nothing or reads as a default. Grid cells are stored
 * column by column, while GetCommand and Sort count them row by row. Sort takes one of the
 * comparison functions at the end, which rank commands by the templates behind their ids.
 */
#include "gui/SidebarPage.h"

#include <algorithm>
#include <utility>

#include "ai/EAIController.h"
#include "buildings/ItemsNet.h"
#include "core/EntityLookups.h"
#include "core/PlayerTable.h"
#include "scenario/UnitTemplate.h"
#include "services/CLogManager.h"

namespace {

// The page keeps its own copies, so a caller may free or reuse its strings after the call.
std::unique_ptr<std::string> Copy(const char* text) { return text ? std::make_unique<std::string>(text) : nullptr; }

const char* Str(const std::unique_ptr<std::string>& text) { return text ? text->c_str() : nullptr; }

}  // namespace

SidebarPage::SidebarPage() = default;

SidebarPage::~SidebarPage() = default;

// State, level, mark and small bars are not touched, so a cell that is used again keeps its old
// ones until their setters are called.
void SidebarPage::SetCommand(int column, int row, int id, const char* tooltip, const char* help) {
  if (!InGrid(column, row)) return;
  Command& c = At(column, row);
  c.id = id;
  c.tooltip = Copy(tooltip);
  c.help = Copy(help);
  // The row count only grows here: a command in row 5 makes it at least 6. SetListSize, Sort and
  // the release can lower it.
  gridRows_ = std::max(gridRows_, row + 1);
}

void SidebarPage::SetCommandValue(int column, int row, int state) {
  if (InGrid(column, row)) At(column, row).state = state;
}

void SidebarPage::SetCommandExtra(int column, int row, int bar, float value) {
  if (InGrid(column, row) && bar >= 0 && bar < 3) At(column, row).bars[bar] = value;
}

void SidebarPage::SetCommandHighlight(int column, int row, uint8_t mark) {
  if (InGrid(column, row)) At(column, row).mark = mark;
}

void SidebarPage::SetCommandLevel(int column, int row, uint8_t character) {
  if (InGrid(column, row)) At(column, row).level = character;
}

void SidebarPage::SetListSize(int row, int n) {
  // For the grid only the row count and scroll change; the commands stay in their cells.
  if (row == 2) {
    gridScroll_ = 0;
    gridRows_ = std::clamp(n, 0, kRows);
    return;
  }
  if (row < 0 || row >= kListRows) return;
  // Far more than a list can show; a wild count must not allocate the machine away.
  n = std::clamp(n, 0, 4096);
  ListRow& r = rows_[row];
  const auto size = static_cast<size_t>(n);
  r.ids.assign(size, -1);
  r.numbers.assign(size, -1);
  r.levels.assign(size, 0);
  // Cleared before the resize, which alone would keep the old texts of the entries that remain.
  r.tooltips.clear();
  r.tooltips.resize(size);
  r.help.clear();
  r.help.resize(size);
  r.count = n;
  r.scroll = 0;
}

// Serves as the bounds check for the list functions. The setters only test the result and write
// through rows_, as the pointer is const.
const SidebarPage::ListRow* SidebarPage::Row(int row, int index) const {
  if (row < 0 || row >= kListRows) return nullptr;
  const ListRow& r = rows_[row];
  return index >= 0 && index < r.count ? &r : nullptr;
}

void SidebarPage::SetListEntry(int row, int index, int id, const char* tooltip, const char* help) {
  if (!Row(row, index)) return;
  ListRow& r = rows_[row];
  const auto i = static_cast<size_t>(index);
  r.ids[i] = id;
  r.tooltips[i] = Copy(tooltip);
  r.help[i] = Copy(help);
}

void SidebarPage::SetListValue(int row, int index, int number) {
  if (Row(row, index)) rows_[row].numbers[static_cast<size_t>(index)] = number;
}

void SidebarPage::SetListFlag(int row, int index, uint8_t character) {
  if (Row(row, index)) rows_[row].levels[static_cast<size_t>(index)] = character;
}

// The entry is stored without a check against the row's count, so it may be set before the list is
// filled.
void SidebarPage::SetListSelection(int row, int entry) {
  if (row >= 0 && row < kListRows) rows_[row].selected = entry;
}

void SidebarPage::SetBarValue(int row, float value) {
  if (row >= 0 && row < kListRows) rows_[row].bar = value;
}

void SidebarPage::SetScroll(int value, int which) {
  if (which == 0 || which == 1) {
    ListRow& r = rows_[which];
    const int visible = which == 0 ? 3 : 4;
    // Row 0 shows 3 entries and row 1 shows 4. With 10 entries in row 0, a value of 9 is cut to 7
    // so that the last page stays full, while 10 is past the end and goes back to 0.
    r.scroll = r.count > visible && value < r.count ? std::min(value, r.count - visible) : 0;
  } else if (which == 2) {
    // The grid shows 3 rows and has no return to 0 for a value past its end: with 6 rows, 9
    // becomes 3.
    gridScroll_ = gridRows_ > 3 ? std::min(value, gridRows_ - 3) : 0;
  }
}

int SidebarPage::GetScroll(int which) const {
  if (which == 0 || which == 1) return rows_[which].scroll;
  return gridScroll_;
}

int SidebarPage::GetCommand(int kind, int index) const {
  if (kind == 0) {
    if (index < 0 || index >= kCommands) return kEmptyCommand;
    // Index 6 is column 2, row 1. An unset cell gives -1, whereas an index outside the grid gives
    // kEmptyCommand.
    return At(index % kColumns, index / kColumns).id;
  }
  if (kind == 1 || kind == 2) {
    const ListRow* r = Row(kind - 1, index);
    return r ? r->ids[static_cast<size_t>(index)] : kEmptyCommand;
  }
  return -1;
}

// The source is left empty, so no command appears twice. The third small bar is neither copied nor
// reset.
void SidebarPage::MoveCommand(Command& from, Command& to) {
  to.id = from.id;
  to.tooltip = std::move(from.tooltip);
  to.help = std::move(from.help);
  to.state = from.state;
  to.level = from.level;
  to.mark = from.mark;
  to.bars[0] = from.bars[0];
  to.bars[1] = from.bars[1];
  from.id = -1;
  from.state = 0;
  from.level = from.mark = 0;
  from.bars[0] = from.bars[1] = 0.0f;
}

void SidebarPage::Sort(bool (*comparator)(int a, int b)) {
  if (!comparator) return;
  // Packed order; the third small bar belongs to the slot, not to the command.
  const auto packed = [this](int j) -> Command& { return At(j % kColumns, j / kColumns); };
  // A bubble sort: each pass carries the command that sorts last up to position i. Equal commands
  // keep their order as long as the comparator returns false for them.
  for (int i = kCommands - 1; i >= 0; --i)
    for (int j = 0; j < i; ++j) {
      Command& a = packed(j);
      Command& b = packed(j + 1);
      if (!comparator(a.id, b.id)) continue;
      std::swap(a.id, b.id);
      std::swap(a.tooltip, b.tooltip);
      std::swap(a.help, b.help);
      std::swap(a.state, b.state);
      std::swap(a.level, b.level);
      std::swap(a.mark, b.mark);
      std::swap(a.bars[0], b.bars[0]);
      std::swap(a.bars[1], b.bars[1]);
    }
  // Three columns hold 48; what sorted past them is dropped, and said so once.
  int dropped = 0;
  // Positions 48 to 63 must be empty before the move below, which writes into some of those cells.
  for (int n = kSortedCommands; n < kCommands; ++n) {
    Command& c = packed(n);
    if (c.id == -1) continue;
    ++dropped;
    c.id = -1;
    c.tooltip.reset();
    c.help.reset();
    c.state = 0;
    c.level = c.mark = 0;
    c.bars[0] = c.bars[1] = 0.0f;
  }
  if (dropped) LogGeneral("SidebarPage::Sort: %d commands beyond the first %d dropped\n", dropped, kSortedCommands);
  int last = -1;
  // Moves packed position n from four columns to three. From 3 on, the target lies further along
  // than the source: 3 goes to column 0, row 1, which is packed position 4. Working from the end
  // means that command 4 has already moved on; counting upwards would overwrite it. Positions 0 to
  // 2 are in place already.
  for (int n = kSortedCommands - 1; n >= 3; --n) {
    Command& from = packed(n);
    Command& to = At(n % 3, n / 3);
    // Counting down, the first occupied position met is the highest one, and it sets the row
    // count.
    if (from.id != -1 && last < 0) last = n;
    if (&from == &to) continue;
    MoveCommand(from, to);
  }
  if (last < 0)
    for (int n = 2; n >= 0; --n)
      if (packed(n).id != -1) {
        last = n;
        break;
      }
  // A last command at position 7 lies in row 2, so there are 3 rows.
  gridRows_ = last < 0 ? 0 : last / 3 + 1;
}

// With the counts at 0, Row refuses any index and the list getters return their defaults.
void SidebarPage::ReleaseLists() {
  for (ListRow& r : rows_) {
    r.ids.clear();
    r.numbers.clear();
    r.levels.clear();
    r.tooltips.clear();
    r.help.clear();
    r.count = 0;
    r.scroll = 0;
    r.selected = -1;
    r.bar = -1.0f;
  }
  for (Command& c : grid_) {
    c.id = -1;
    c.tooltip.reset();
    c.help.reset();
    c.level = 0;
  }
  gridRows_ = 0;
}

void SidebarPage::Clear() { ReleaseLists(); }

void SidebarPage::Free() { ReleaseLists(); }

int SidebarPage::CommandId(int column, int row) const { return InGrid(column, row) ? At(column, row).id : -1; }

// The text belongs to the page: the pointer is valid until the cell's command is set again or the
// page is released.
const char* SidebarPage::GetTooltip(int column, int row) const {
  return InGrid(column, row) ? Str(At(column, row).tooltip) : nullptr;
}

const char* SidebarPage::GetHelpText(int column, int row) const {
  return InGrid(column, row) ? Str(At(column, row).help) : nullptr;
}

int SidebarPage::GetCommandState(int column, int row) const { return InGrid(column, row) ? At(column, row).state : 0; }

uint8_t SidebarPage::GetCommandLevel(int column, int row) const {
  return InGrid(column, row) ? At(column, row).level : 0;
}

uint8_t SidebarPage::GetCommandHighlight(int column, int row) const {
  return InGrid(column, row) ? At(column, row).mark : 0;
}

// Points at the three floats inside the page, so later changes to the cell show through it.
const float* SidebarPage::GetBars(int column, int row) const {
  return InGrid(column, row) ? At(column, row).bars : nullptr;
}

int SidebarPage::GetListSize(int row) const { return row >= 0 && row < kListRows ? rows_[row].count : 0; }

// An entry that was sized but not set gives -1; only an index outside the row gives kEmptyCommand.
int SidebarPage::GetListId(int row, int index) const {
  const ListRow* r = Row(row, index);
  return r ? r->ids[static_cast<size_t>(index)] : kEmptyCommand;
}

const char* SidebarPage::GetListText(int row, int index) const {
  const ListRow* r = Row(row, index);
  return r ? Str(r->tooltips[static_cast<size_t>(index)]) : nullptr;
}

const char* SidebarPage::GetListHelpText(int row, int index) const {
  const ListRow* r = Row(row, index);
  return r ? Str(r->help[static_cast<size_t>(index)]) : nullptr;
}

int SidebarPage::GetListValue(int row, int index) const {
  const ListRow* r = Row(row, index);
  return r ? r->numbers[static_cast<size_t>(index)] : -1;
}

uint8_t SidebarPage::GetListFlag(int row, int index) const {
  const ListRow* r = Row(row, index);
  return r ? r->levels[static_cast<size_t>(index)] : 0;
}

int SidebarPage::GetListSelection(int row) const { return row >= 0 && row < kListRows ? rows_[row].selected : -1; }

float SidebarPage::GetBarValue(int row) const { return row >= 0 && row < kListRows ? rows_[row].bar : -1.0f; }

namespace {

// The first lookup that finds the id wins, so the order matters if more than one could match;
// technologies come last.
const UnitTemplate* TemplateOfItem(int id) {
  const auto item = static_cast<uint32_t>(id);
  if (const UnitTemplate* t = FindTemplateByItemId(item, 1)) return t;
  if (const UnitTemplate* t = FindTemplateByItemId(item, 0)) return t;
  return FindTechnologyTemplate(item);
}

const ItemsNet* LocalItemsNet() {
  PlayerTable& players = thePlayerTable();
  PlayerRecord* rec = players.get(players.local_player);
  return rec && rec->economy ? rec->economy->GetItemsNet() : nullptr;
}

// The research record of the highest upgrade kind the local tree offers; false when only the
// next layer of the tree has one (the item is not available yet).
bool LevelRecord(const UnitTemplate* t, ProductionCost* out) {
  static const ProductionCost kNone{};
  const ItemsNet* net = LocalItemsNet();
  int kind = net ? net->GetMaxAvailableUpgradeKind(t) : -1;
  const bool available = kind >= 0;
  // Nothing is on offer yet, so the kind is taken from GetMaxUpgradeKind to have a record to
  // compare by, while the result stays false.
  if (!available && net) kind = net->GetMaxUpgradeKind(t);
  switch (kind) {
    case 4: *out = t->research_unit; break;
    case 5: *out = t->research_upg1; break;
    case 6: *out = t->research_upg2; break;
    case 7: *out = t->research_upg3; break;
    // Without an items net the kind is -1, which ends here with an empty record.
    default: *out = kNone; break;
  }
  return available;
}

}  // namespace

// A strict order: it returns false for equal commands, so Sort does not swap them.
bool CompareCommands(int a, int b, bool byLevel) {
  const UnitTemplate* ta = TemplateOfItem(a);
  const UnitTemplate* tb = TemplateOfItem(b);
  // An id without a template sorts after those that have one, which moves such cells to the end of
  // the grid; two of them count as equal.
  if (!ta) return tb != nullptr;
  if (!tb) return false;
  ProductionCost ra, rb;
  if (byLevel) {
    const bool availA = LevelRecord(ta, &ra);
    const bool availB = LevelRecord(tb, &rb);
    // Available items come before unavailable ones, whatever their amounts.
    if (availA != availB) return !availA;
  } else {
    ra = ta->create_unit;
    rb = tb->create_unit;
  }
  // The smaller amount comes first: 200 against 150 puts a after b. Compared as unsigned, a
  // negative amount would rank as a very large one.
  const auto amountA = static_cast<uint32_t>(ra.amounts[1]), amountB = static_cast<uint32_t>(rb.amounts[1]);
  if (amountA != amountB) return amountA > amountB;
  const uint32_t timeA = UnitTemplate::GetCreationTime(ra), timeB = UnitTemplate::GetCreationTime(rb);
  if (timeA != timeB) return timeA > timeB;
  // The last tie-break, the lower item id first, gives different items a fixed order.
  return tb->item_id < ta->item_id;
}

// These two fix byLevel, so that the comparison fits the two-argument function pointer Sort takes.
bool CompareCommandsByLevel(int a, int b) { return CompareCommands(a, b, true); }

bool CompareCommandsByCost(int a, int b) { return CompareCommands(a, b, false); }
