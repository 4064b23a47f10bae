#pragma once
// The production overview: one column per production building of the local player, the
// building's icon at the bottom and its creation queue above it. A click selects the building,
// a right release cancels one queued item or switches the building, and dragging reorders the
// buildings and their queues.
#include <cstdint>
#include <string>
#include <vector>

#include "gui/GuiWidget.h"

class Entity;
struct UnitTemplate;

// The skin's five icon sheets "icons0".."icons4".
struct GuiIconSheets {
  static constexpr int kSheets = 5;
  TextureSlot slots[kSheets] = {-1, -1, -1, -1, -1};
  void Load();
  TextureSlot For(int sheet) const { return sheet >= 0 && sheet < kSheets ? slots[sheet] : -1; }
};

// One icon cell over the screen rectangle in the tint: pressed shrinks it by a pixel; a count of
// 0 or more, a progress within 0..1 and a non-zero level letter are drawn over the icon.
void DrawIconCell(GuiWidget* widget, const GuiIconSheets& sheets, int iconId, int left, int right, int top,
                  int bottom, uint32_t tint, bool pressed, int count, float progress, char letter);
// The cursor icon's variant: count, bar and letter first, a green outline, the icon over them.
void DrawFramedIconCell(GuiWidget* widget, const GuiIconSheets& sheets, int iconId, int left, int right, int top,
                        int bottom, uint32_t tint, int count, float progress, char letter);

class GuiQuickIconBar : public GuiWidget {
 public:
  enum DragState { kIdle = 0, kPressBuilding, kPressItem, kDragBuilding, kDragItem };
  static constexpr int kCell = 48, kGap = 8;

  struct Column {
    Entity* building = nullptr;
    Entity* before = nullptr;  // the entity before it in the owner's list when listed
  };

  // The rectangle's left and bottom edges stay; the rest follows the columns.
  explicit GuiQuickIconBar(const GuiRect& rect);
  ~GuiQuickIconBar() override;
  void LoadGraphics() override;
  int Draw(const GuiPoint* offset) override;
  int OnMouseButton(int button, int down, int x, int y) override;
  void OnMouseEnter() override {}
  void OnMouseLeave() override;
  int OnMouseMove(GuiPoint p) override;

  // Lists the local player's production buildings again and fits the cells to the screen.
  void Refresh();

  // Building type ids 50-54 and 62-65.
  static bool IsProducerType(int typeId);
  // The level letter and the creation time of a queued template: by the academy's research
  // records, else by the template's own creation record.
  static char QueueLetter(const UnitTemplate* t, bool academy, uint32_t* seconds);

  int GetColumnCount() const { return static_cast<int>(columns_.size()); }
  Entity* GetBuilding(int column) const;
  int CellWidth() const { return cellW_; }
  int CellHeight() const { return cellH_; }
  int GapX() const { return gapX_; }
  int GapY() const { return gapY_; }
  int GetDragState() const { return drag_; }
  int HoveredColumn() const { return hoverCol_; }
  int HoveredRow() const { return hoverRow_; }
  // The cell under a point relative to the rectangle's top-left corner.
  void CellAt(int x, int y, int* column, int* row) const;
  // The screen rectangle of a cell as drawn now.
  GuiRect CellRect(int column, int row) const;
  // The rectangle from its left and bottom edges and the longest queue (every draw does it).
  void Fit();

 private:
  static int QueueLength(const Entity* building);
  int LongestQueue() const;
  void SetIdle() { drag_ = kIdle; }
  void HoverAt(GuiPoint screen);
  void UpdateTooltip();
  void FollowDrag();
  // Column order while a building is dragged, row order of the source queue while an item is.
  std::vector<int> ShownColumns() const;
  std::vector<int> ShownRows(int column) const;
  void DrawColumn(int position, int column, const GuiPoint& origin);
  void SelectColumn(int column);
  void ToggleSwitch(Entity* building);
  // Moves the source building just after (moving right) or before (moving left) the target.
  void MoveBuilding(int from, int to);

  std::vector<Column> columns_;
  int drag_ = kIdle;
  int srcCol_ = 0, dstCol_ = 0, srcRow_ = 0, dstRow_ = 0;
  int cellW_ = kCell, cellH_ = kCell, gapX_ = kGap, gapY_ = kGap;
  int longest_ = 0;
  int hoverCol_ = 0, hoverRow_ = 1;
  GuiIconSheets sheets_;
};
