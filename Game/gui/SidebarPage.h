#pragma once
// One page of an object panel: the command table that the building or unit owning the panel
// fills. Two list rows (row 0 the vertical list, row 1 the horizontal one) and a grid of
// 4 columns x 16 rows of commands. Out-of-range arguments are ignored everywhere.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class SidebarPage {
 public:
  static constexpr int kColumns = 4, kRows = 16, kCommands = kColumns * kRows;
  static constexpr int kEmptyCommand = 0x200003C;
  static constexpr int kListRows = 2;
  // Only this many sorted commands fit the three-column layout.
  static constexpr int kSortedCommands = 48;

  SidebarPage();
  ~SidebarPage();
  SidebarPage(const SidebarPage&) = delete;
  SidebarPage& operator=(const SidebarPage&) = delete;

  // Grid commands, addressed as (column 0-3, row 0-15). Null texts stay null.
  void SetCommand(int column, int row, int id, const char* tooltip, const char* help);
  void SetCommandValue(int column, int row, int state);
  void SetCommandExtra(int column, int row, int bar, float value);
  void SetCommandHighlight(int column, int row, uint8_t mark);
  void SetCommandLevel(int column, int row, uint8_t character);

  // Row 0 or 1: n fresh entries (scroll 0); row 2: the grid's row count (grid scroll 0).
  void SetListSize(int row, int n);
  void SetListEntry(int row, int index, int id, const char* tooltip, const char* help);
  void SetListValue(int row, int index, int number);
  void SetListFlag(int row, int index, uint8_t character);
  void SetListSelection(int row, int entry);
  void SetBarValue(int row, float value);

  // which 0 row 0, 1 row 1, 2 the grid; any other which changes nothing.
  void SetScroll(int value, int which);
  // Row 0 or 1 for which 0 or 1, the grid for any other value.
  int GetScroll(int which) const;

  // Kind 0: the grid command at packed index row * 4 + column; kinds 1 and 2: the entry of row 0
  // or 1 (the empty command past its end); other kinds -1.
  int GetCommand(int kind, int index) const;

  // Sorts the grid (comparator true: a after b) and lays the first 48 out in three columns.
  void Sort(bool (*comparator)(int a, int b));
  // Back to empty; grid states, marks, small bars and the grid scroll stay.
  void Clear();
  // The release before the page goes.
  void Free();

  // Readers for the panels. Texts are null when unset or outside the page.
  int CommandId(int column, int row) const;
  const char* GetTooltip(int column, int row) const;
  const char* GetHelpText(int column, int row) const;
  int GetCommandState(int column, int row) const;
  uint8_t GetCommandLevel(int column, int row) const;
  uint8_t GetCommandHighlight(int column, int row) const;
  // Null outside the grid.
  const float* GetBars(int column, int row) const;
  int RowCount() const { return gridRows_; }

  int GetListSize(int row) const;
  int GetListId(int row, int index) const;
  const char* GetListText(int row, int index) const;
  const char* GetListHelpText(int row, int index) const;
  // -1 without a number; 0 without a level character, also outside the row.
  int GetListValue(int row, int index) const;
  uint8_t GetListFlag(int row, int index) const;
  int GetListSelection(int row) const;
  float GetBarValue(int row) const;

 private:
  using Text = std::unique_ptr<std::string>;
  struct ListRow {
    std::vector<int32_t> ids;
    int32_t count = 0;
    int32_t selected = -1;
    float bar = -1.0f;
    std::vector<int32_t> numbers;
    std::vector<uint8_t> levels;
    int32_t scroll = 0;
    std::vector<Text> tooltips, help;
  };
  struct Command {
    int32_t id = -1;
    Text tooltip, help;
    int32_t state = 0;
    uint8_t level = 0;
    uint8_t mark = 0;
    float bars[3] = {};
  };
  static bool InGrid(int column, int row) { return column >= 0 && column < kColumns && row >= 0 && row < kRows; }
  Command& At(int column, int row) { return grid_[column * kRows + row]; }
  const Command& At(int column, int row) const { return grid_[column * kRows + row]; }
  const ListRow* Row(int row, int index) const;
  void MoveCommand(Command& from, Command& to);
  void ReleaseLists();

  ListRow rows_[kListRows];
  int32_t gridRows_ = 0;
  int32_t gridScroll_ = 0;
  Command grid_[kCommands];  // column * 16 + row
};

// True when command a sorts after command b: by availability (by level only), the second amount
// of the production record, the creation time, then the item id.
bool CompareCommands(int a, int b, bool byLevel);
bool CompareCommandsByLevel(int a, int b);
bool CompareCommandsByCost(int a, int b);
