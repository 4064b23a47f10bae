/*
 * Draws a column for each listed production building of the local player, the building at the
 * bottom as row 0 and its creation queue above it, so row r shows queue index r - 1. Refresh
 * collects the columns from the player's entity list and sizes the cells; Draw fits the rectangle
 * to the longest queue before it maps the mouse to a cell. Press, moves and release run through
 * the states in drag_, and the release selects the building or reorders the queue and the entity
 * list.
 */
#include "gui/GuiQuickIconBar.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "ai/EAIController.h"
#include "buildings/ItemsNet.h"
#include "core/EntityLookups.h"
#include "core/PlayerTable.h"
#include "gui/GuiButton.h"
#include "gui/GuiManager.h"
#include "gui/ProductionTooltips.h"
#include "objects/Entity.h"
#include "objects/EntityFlags.h"
#include "render/Cr2D.h"
#include "render/CrFont.h"
#include "render/CrFrame.h"
#include "render/CrText.h"
#include "scenario/GameStateStruct.h"
#include "scenario/UnitTemplate.h"
#include "screens/GameView.h"
#include "services/NumberUtils.h"
#include "services/TextDatabase.h"

namespace {

constexpr int kTypeAcademy = 63, kTypeTechnology = 77;
// The production clock of the head entry among the entity's production values.
constexpr int kProductionClock = 6;
constexpr uint32_t kBuildingTint = 0xef808080u, kBuildingOnTint = 0xefffffffu;
constexpr uint32_t kQueueTint = 0xef808080u, kQueueOnTint = 0xef808080u + 0x4c2a2au;
constexpr uint32_t kOpaque = 0xff000000u;
constexpr uint32_t kCountColour = 0xff00ff00u, kLetterColour = 0xffe0e000u;
constexpr uint32_t kBarBack = 0x8000aa00u, kBarFill = 0x8000ff00u, kCursorFrame = 0xa088ff00u;

PlayerRecord* LocalRecord() {
  PlayerTable& players = thePlayerTable();
  return players.get(players.local_player);
}

const ItemsNet* LocalItemsNet() {
  PlayerRecord* rec = LocalRecord();
  return rec && rec->economy ? rec->economy->GetItemsNet() : nullptr;
}

const char* Text(const std::string& key) { return theTextDatabase().GetText(key.c_str()); }

void Quad(int l, int t, int r, int b, uint32_t argb) {
  DrawGuiQuad(static_cast<float>(l), static_cast<float>(t), static_cast<float>(r), static_cast<float>(b), argb);
}

void DrawIcon(GuiWidget* widget, const GuiIconSheets& sheets, int iconId, int l, int r, int t, int b, uint32_t tint) {
  float u0 = 0, u1 = 0, v0 = 0, v1 = 0;
  widget->GetIconUV(iconId, &u0, &u1, &v0, &v1);
  crTBind(sheets.For(widget->GetIconSheet(iconId)), 0);
  DrawGuiQuad(static_cast<float>(l), static_cast<float>(t), static_cast<float>(r), static_cast<float>(b), tint, u0,
              v0, u1, v1);
  crTBind(-1, 0);
}

// The count, the progress bar and the level letter; width measures the letter.
void DrawMarks(int l, int r, int t, int b, int count, float progress, char letter, int (*width)(const char*)) {
  char text[16];
  if (count >= 0) {
    std::snprintf(text, sizeof text, "%d", count);
    crFontSelect(0);
    crFontSetScale(1.0f, 1.0f, 0.0f);
    crFontSetColor(kCountColour);
    crFontPrint(l + 1, t + 2, text, -1);
  }
  if (progress >= 0.0f && progress <= 1.0f) {
    crTBind(-1, 0);
    Quad(l + 3, b - 6, r - 3, b - 3, kBarBack);
    // A cell 48 wide at progress 0.5 gives (48 - 8) * 0.5 = 20, so the fill runs from l + 4 to l +
    // 23. Under 8 wide the product is not positive and there is no fill.
    const int q = static_cast<int>(std::lround(static_cast<float>(r - l - 8) * progress));
    if (q > 0) Quad(l + 4, b - 5, l + 3 + q, b - 4, kBarFill);
  }
  if (letter) {
    text[0] = letter;
    text[1] = 0;
    // The font has to be chosen before width measures the letter, which is placed from the right
    // edge.
    crFontSelect(1);
    crFontSetScale(1.0f, 1.0f, 0.0f);
    crFontSetColor(kLetterColour);
    crFontPrint(r - width(text) - 2, t + 2, text, -1);
  }
}

int FontWidth(const char* text) { return static_cast<int>(crFontTextWidth(text)); }

uint32_t IconIdOf(const UnitTemplate* t) {
  return t->type_id == kTypeTechnology ? GetTechnologyItemId(t->name.c_str()) : t->item_id;
}

}  // namespace

void GuiIconSheets::Load() {
  for (int n = 0; n < kSheets; ++n) {
    const std::string name = "icons" + std::to_string(n);
    slots[n] = LoadGuiTexture(theGuiManager().GetSkinDir(), name.c_str(), 0x80000000u);
  }
}

void DrawIconCell(GuiWidget* widget, const GuiIconSheets& sheets, int iconId, int left, int right, int top,
                  int bottom, uint32_t tint, bool pressed, int count, float progress, char letter) {
  // A pressed cell shrinks by a pixel on each side, 32 wide becoming 30, and its marks move with
  // it. The linear filter stays on afterwards; the bar's Draw turns it off.
  if (pressed) {
    ++left, ++top, --right, --bottom;
    SetGuiLinearFilter(true);
  }
  DrawIcon(widget, sheets, iconId, left, right, top, bottom, tint);
  DrawMarks(left, right, top, bottom, count, progress, letter, FontWidth);
}

void DrawFramedIconCell(GuiWidget* widget, const GuiIconSheets& sheets, int iconId, int left, int right, int top,
                        int bottom, uint32_t tint, int count, float progress, char letter) {
  DrawMarks(left, right, top, bottom, count, progress, letter, crTextWidth);
  crTBind(-1, 0);
  crDrawRectOutline(static_cast<float>(left), static_cast<float>(right), static_cast<float>(top),
                    static_cast<float>(bottom), kCursorFrame, -1.0f);
  DrawIcon(widget, sheets, iconId, left, right, top, bottom, tint);
}

GuiQuickIconBar::GuiQuickIconBar(const GuiRect& r) : GuiWidget(r) {
  sheets_.Load();
  Refresh();
  // One past the last column is the value for no hover: GetBuilding gives null for it and no drawn
  // position equals it.
  hoverCol_ = GetColumnCount();
  hoverRow_ = longest_ + 1;
}

GuiQuickIconBar::~GuiQuickIconBar() = default;

void GuiQuickIconBar::LoadGraphics() { sheets_.Load(); }

bool GuiQuickIconBar::IsProducerType(int typeId) {
  return (typeId >= 50 && typeId <= 54) || (typeId >= 62 && typeId <= 65);
}

// In the academy the available upgrade picks both the letter and the cost record whose time is
// reported; elsewhere the finished upgrade picks the letter and the time is that of create_unit.
// Kind 6 gives '2' in both, but the time of research_upg2 only in the academy. Without an items
// net the result is 'B' with create_unit.
char GuiQuickIconBar::QueueLetter(const UnitTemplate* t, bool academy, uint32_t* seconds) {
  const ItemsNet* net = LocalItemsNet();
  const ProductionCost* record = &t->create_unit;
  char letter = 'B';
  if (academy) {
    switch (net ? net->GetMaxAvailableUpgradeKind(t) : -1) {
      case 4: record = &t->research_unit; break;
      case 5: letter = '1', record = &t->research_upg1; break;
      case 6: letter = '2', record = &t->research_upg2; break;
      case 7: letter = '3', record = &t->research_upg3; break;
      default: break;
    }
  } else {
    switch (net ? net->GetMaxDoneKind(t) : -1) {
      case 5: letter = '1'; break;
      case 6: letter = '2'; break;
      case 7: letter = '3'; break;
      default: break;
    }
  }
  if (seconds) *seconds = UnitTemplate::GetCreationTime(*record);
  return letter;
}

Entity* GuiQuickIconBar::GetBuilding(int column) const {
  return column >= 0 && column < GetColumnCount() ? columns_[static_cast<size_t>(column)].building : nullptr;
}

int GuiQuickIconBar::QueueLength(const Entity* building) {
  return building ? static_cast<int>(building->props.creations.size()) : 0;
}

int GuiQuickIconBar::LongestQueue() const {
  int longest = 0;
  for (const Column& c : columns_) longest = std::max(longest, QueueLength(c.building));
  return longest;
}

void GuiQuickIconBar::Refresh() {
  // The drag indices refer to the old columns, so a drag can't outlive them.
  drag_ = kIdle;
  columns_.clear();
  // This follows the skipped entities too, so a column stores the direct predecessor in the
  // player's list and not the previous producer.
  Entity* before = nullptr;
  for (Entity* e = LocalRecord() ? LocalRecord()->first_entity : nullptr; e; before = e, e = e->next) {
    const UnitTemplate* t = e->tmpl;
    if (e->props.destruction_time >= 0.0f || !t || t->kind != TEMPLATE_BUILDING || !IsProducerType(t->type_id) ||
        (e->props.flags2 & kEntityFlag2OtherIsle))
      continue;
    columns_.push_back({e, before});
  }
  cellW_ = cellH_ = kCell;
  gapX_ = gapY_ = kGap;
  const int n = GetColumnCount();
  if (n == 0) return;
  int screenW = 0, screenH = 0;
  GuiManager::ScreenSize(&screenW, &screenH);
  // The screen width each column may use. With 20 columns on 1024 pixels it is 51, giving cells of
  // 38 and gaps of 12, so 1000 pixels in all.
  const int w = screenW / n;
  if (w < 64) {
    // A cell of at least one pixel keeps the columns apart however many there are.
    cellW_ = cellH_ = std::max(w * 3 / 4 - (w < 4 ? 1 : 0), 1);
    // The gap is at least one pixel too, which keeps the divisors in CellAt above zero.
    gapX_ = gapY_ = w / 4 + (w < 4 ? 1 : 0);
  }
}

// The lower left corner stays put and the bar grows up and to the right; the extra row is the
// building's. CellAt relies on the height and longest_ set here.
void GuiQuickIconBar::Fit() {
  longest_ = LongestQueue();
  rect.right = rect.left + GetColumnCount() * (cellW_ + gapX_);
  rect.top = rect.bottom - (longest_ + 1) * (cellH_ + gapY_);
}

// x and y count from the rectangle's top left corner, rows from its bottom. With a height of 200
// and 50 per row, y 180 gives row 0 and y 30 gives row 3. The gaps to the right of a cell and
// above it count as part of it.
void GuiQuickIconBar::CellAt(int x, int y, int* column, int* row) const {
  const int height = rect.bottom - rect.top;
  // Division rounds toward zero, so a point just left of or below the bar would otherwise land in
  // column or row 0. Points past the other two edges give numbers beyond the last cell by
  // themselves.
  if (x < 0 || y > height) {
    *column = GetColumnCount();
    *row = longest_ + 1;
    return;
  }
  *column = x / (cellW_ + gapX_);
  *row = (height - y) / (cellH_ + gapY_);
}

GuiRect GuiQuickIconBar::CellRect(int column, int row) const {
  const GuiRect s = ScreenRect();
  const int left = s.left + column * (cellW_ + gapX_);
  const int bottom = s.bottom - row * (cellH_ + gapY_);
  return GuiRect{left, bottom - cellH_, left + cellW_, bottom};
}

void GuiQuickIconBar::HoverAt(GuiPoint screen) {
  const GuiRect s = ScreenRect();
  CellAt(screen.x - s.left, screen.y - s.top, &hoverCol_, &hoverRow_);
}

// Maps each place on the screen to the column shown there, as it would be after the drop. Dragging
// column 0 of four to place 2 turns 0, 1, 2, 3 into 1, 2, 0, 3. An item drag moves columns too,
// since its release also calls MoveBuilding.
std::vector<int> GuiQuickIconBar::ShownColumns() const {
  std::vector<int> order(columns_.size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = static_cast<int>(i);
  if ((drag_ == kDragBuilding || drag_ == kDragItem) && srcCol_ != dstCol_) {
    order.erase(order.begin() + srcCol_);
    order.insert(order.begin() + dstCol_, srcCol_);
  }
  return order;
}

std::vector<int> GuiQuickIconBar::ShownRows(int column) const {
  std::vector<int> order(static_cast<size_t>(QueueLength(GetBuilding(column))));
  for (size_t i = 0; i < order.size(); ++i) order[i] = static_cast<int>(i);
  if (drag_ == kDragItem && column == srcCol_ && srcRow_ != dstRow_) {
    order.erase(order.begin() + srcRow_);
    order.insert(order.begin() + dstRow_, srcRow_);
  }
  return order;
}

int GuiQuickIconBar::Draw(const GuiPoint* offset) {
  if (!IsShown()) return 0;
  const bool linear = cellW_ != 32 || cellH_ != 32;
  if (linear) SetGuiLinearFilter(true);
  Fit();
  GuiManager& gui = theGuiManager();
  // Fit may have changed the height since the last mouse move, so the cell under a still pointer
  // is found anew.
  if (flags & kHovered) {
    int mx = 0, my = 0;
    gui.GetMousePos(&mx, &my);
    HoverAt(GuiPoint{mx, my});
  }
  const int n = GetColumnCount();
  // Buildings and queue entries may have gone since the last frame. The drag is dropped before
  // ShownColumns and ShownRows would erase and insert at places past the end.
  if (drag_ != kIdle && (srcCol_ >= n || dstCol_ >= n)) SetIdle();
  if (drag_ == kPressItem || drag_ == kDragItem) {
    const int len = QueueLength(GetBuilding(srcCol_));
    if (srcRow_ >= len || dstRow_ >= len) SetIdle();
  }
  const GuiPoint origin{rect.left + (offset ? offset->x : 0), rect.bottom + (offset ? offset->y : 0)};
  const std::vector<int> order = ShownColumns();
  for (int pos = 0; pos < n; ++pos) DrawColumn(pos, order[static_cast<size_t>(pos)], origin);
  // Off in any case: a pressed cell turns the filter on even when the cells are 32 by 32.
  SetGuiLinearFilter(false);
  return 1;
}

// pos is the place on the screen and column the index into columns_; they differ during a drag,
// and hovering goes by pos.
void GuiQuickIconBar::DrawColumn(int pos, int column, const GuiPoint& origin) {
  Entity* building = columns_[static_cast<size_t>(column)].building;
  if (!building || !building->tmpl) return;
  const bool on = building->props.work_state != 0;
  const bool hoverHere = pos == hoverCol_;
  const bool buildingPress = drag_ == kPressBuilding || drag_ == kDragBuilding;
  const int left = origin.x + pos * (cellW_ + gapX_), right = left + cellW_;
  const auto top = [&](int row) { return origin.y - row * (cellH_ + gapY_) - cellH_; };

  uint32_t tint = on ? kBuildingOnTint : kBuildingTint;
  if (hoverHere && hoverRow_ == 0) tint |= kOpaque;
  DrawIconCell(this, sheets_, static_cast<int>(building->tmpl->item_id), left, right, top(0), top(0) + cellH_, tint,
               hoverHere && hoverRow_ == 0 && buildingPress, -1, -1.0f, 0);

  const bool academy = building->TypeId() == kTypeAcademy;
  const std::vector<int> rows = ShownRows(column);
  const auto& queue = building->props.creations;
  for (size_t r = 0; r < rows.size(); ++r) {
    const int index = rows[r];
    const CreationEntry& entry = queue[static_cast<size_t>(index)];
    const UnitTemplate* t = entry.tmpl;
    if (!t) continue;
    const int row = static_cast<int>(r) + 1;
    const bool hovered = hoverHere && hoverRow_ == row;
    uint32_t total = 0;
    const char letter = QueueLetter(t, academy, &total);
    float progress = -1.0f;
    // The clock belongs to queue index 0, and a total of 0 would divide by zero. A clock of 15
    // with a total of 60 gives 0.25.
    if (index == 0 && total > 0) {
      const float clock = building->props.creation_resources[kProductionClock];
      progress = clock / static_cast<float>(total);
      // Built anew on each draw, so the remaining time counts down under a pointer that doesn't
      // move.
      if (hovered) {
        std::string text, help;
        // The clock comes from the save's creation_resources line.
        const int remaining = TruncToInt(static_cast<float>(total) - clock);
        if (academy)
          BuildResearchTooltip(t, &text, &help, remaining);
        else
          BuildUnitTooltip(t, &text, &help, remaining);
        SetTooltip(text.c_str());
        TooltipRefresh = true;
      }
    }
    uint32_t cellTint = on ? kQueueOnTint : kQueueTint;
    if (hovered) cellTint |= kOpaque;
    DrawIconCell(this, sheets_, static_cast<int>(IconIdOf(t)), left, right, top(row), top(row) + cellH_, cellTint,
                 hovered && buildingPress, entry.count >= 2 ? entry.count : -1, progress, letter);
  }
}

void GuiQuickIconBar::UpdateTooltip() {
  Entity* building = GetBuilding(hoverCol_);
  if (!building || !building->tmpl) {
    SetTooltip(nullptr);
    return;
  }
  const UnitTemplate* t = building->tmpl;
  if (hoverRow_ == 0) {
    const std::string name = Text(t->info_id);
    SetTooltip(building->props.name.empty() ? name.c_str() : (building->props.name + "\n(" + name + ")").c_str());
    return;
  }
  const int index = hoverRow_ - 1;
  if (index < 0 || index >= QueueLength(building) || !building->props.creations[static_cast<size_t>(index)].tmpl) {
    SetTooltip(nullptr);
    return;
  }
  const UnitTemplate* item = building->props.creations[static_cast<size_t>(index)].tmpl;
  std::string text, help;
  if (building->TypeId() == kTypeAcademy)
    building->GetProductionTooltip(item, &text, &help, -1);
  else
    building->GetTemplateTooltip(item, &text, &help, -1);
  SetTooltip(text.c_str());
}

void GuiQuickIconBar::FollowDrag() {
  const bool listed = hoverCol_ >= 0 && hoverCol_ < GetColumnCount();
  // A building press becomes a drag on leaving its column; moving up within the column still
  // counts as a press. An item press does so on leaving its cell.
  if (drag_ == kPressBuilding && hoverCol_ != srcCol_) drag_ = kDragBuilding;
  if (drag_ == kPressItem && (hoverCol_ != srcCol_ || hoverRow_ - 1 != srcRow_)) drag_ = kDragItem;
  if ((drag_ == kDragBuilding || drag_ == kDragItem) && listed) dstCol_ = hoverCol_;
  if (drag_ == kDragItem) {
    // The item in production keeps its place.
    const int row = hoverRow_ - 1;
    if (row >= 1 && row < QueueLength(GetBuilding(srcCol_))) dstRow_ = row;
  }
}

int GuiQuickIconBar::OnMouseMove(GuiPoint p) {
  HoverAt(p);
  UpdateTooltip();
  FollowDrag();
  return 1;
}

void GuiQuickIconBar::OnMouseLeave() {
  SetIdle();
  hoverCol_ = GetColumnCount();
  hoverRow_ = longest_ + 1;
}

void GuiQuickIconBar::SelectColumn(int column) {
  Entity* building = GetBuilding(column);
  if (!building) return;
  ClearSelectionChain();
  theViewInput().SelectedEntity = building;
  building->next_selected = nullptr;
  theCameraController().UnitCameraOn = false;
  theGameStateStruct().refreshBits |= 1u;
  // The panel that opens closes this bar: nothing of it may be touched after this.
  building->BuildActionPanel();
}

void GuiQuickIconBar::ToggleSwitch(Entity* building) {
  if (!building->CanTurnOnOff()) return;
  EntityProps& p = building->props;
  p.work_state = p.work_state ? 0 : 1;
  if (p.work_state)
    p.flags |= kEntityFlagSwitchedOn;
  else
    p.flags &= ~kEntityFlagSwitchedOn;
}

// The columns follow the order of the player's entity list, so a column is moved by relinking its
// entity. With columns A, B, C, moving 0 to 2 puts A after C, giving B, C, A; moving 2 to 0 puts C
// before A, giving C, A, B. That matches the order ShownColumns previews.
void GuiQuickIconBar::MoveBuilding(int from, int to) {
  Entity* moved = GetBuilding(from);
  Entity* target = GetBuilding(to);
  PlayerRecord* rec = LocalRecord();
  if (!moved || !target || moved == target || !rec) return;
  // Both must still stand in the list, or the list would lose entities.
  bool hasMoved = false, hasTarget = false;
  for (Entity* e = rec->first_entity; e; e = e->next) {
    hasMoved |= e == moved;
    hasTarget |= e == target;
  }
  if (!hasMoved || !hasTarget) return;
  rec->UnlinkEntity(moved);
  if (to > from) {
    moved->next = target->next;
    target->next = moved;
    return;
  }
  // Walking the links rather than the entities lets the head be replaced like any other; the check
  // above ensures that the target is found.
  Entity** link = &rec->first_entity;
  while (*link != target) link = &(*link)->next;
  moved->next = target;
  *link = moved;
}

int GuiQuickIconBar::OnMouseButton(int button, int down, int x, int y) {
  if (HandleHelp(button, down)) return 1;
  int column = 0, row = 0;
  CellAt(x, y, &column, &row);
  Entity* building = GetBuilding(column);
  const int length = QueueLength(building);

  switch (drag_) {
    case kIdle:
      if (button == 1 || button == 2) {
        if (down) return GuiWidget::OnMouseButton(button, down, x, y);
        if (building && row >= 1 && row - 1 < length)
          building->props.RemoveCreation(row - 1, true);
        else if (building && row == 0)
          ToggleSwitch(building);
        return 1;
      }
      if (button != 0 || !down) return GuiWidget::OnMouseButton(button, down, x, y);
      if (!building) return 0;
      if (row == 0) {
        srcCol_ = dstCol_ = column;
        drag_ = kPressBuilding;
        return 1;
      }
      if (row - 1 >= length) return 0;
      // Row 1 is the item in production: the press is taken but starts no drag, as that entry
      // keeps its place.
      if (row == 1) return 1;
      srcCol_ = dstCol_ = column;
      srcRow_ = dstRow_ = row - 1;
      drag_ = kPressItem;
      return 1;

    case kPressBuilding:
    case kPressItem:
      // Must come before SelectColumn, after which the bar may be gone.
      SetIdle();
      if (button == 0 && !down) SelectColumn(srcCol_);
      return 1;

    case kDragBuilding:
    case kDragItem: {
      const bool item = drag_ == kDragItem;
      SetIdle();
      if (button != 0 || down) return 1;
      Entity* source = GetBuilding(srcCol_);
      const int rows = QueueLength(source);
      if (item && srcRow_ != dstRow_ && srcRow_ < rows && dstRow_ < rows) {
        auto& queue = source->props.creations;
        // Copied before the erase, which destroys the entry. Moving index 1 to 3 in a queue 0, 1,
        // 2, 3 leaves 0, 2, 3 and then 0, 2, 3, 1; dstRow_ counts in the finished order, so it can
        // equal the shortened size.
        const CreationEntry moved = queue[static_cast<size_t>(srcRow_)];
        queue.erase(queue.begin() + srcRow_);
        queue.insert(queue.begin() + dstRow_, moved);
      }
      if (srcCol_ != dstCol_) MoveBuilding(srcCol_, dstCol_);
      // Until it is read again, columns_ still has the old order and predecessors.
      Refresh();
      return 1;
    }
    default:
      SetIdle();
      return 1;
  }
}
