/*
 * Draws the icon of a selected object next to the mouse pointer. Every Draw first moves the
 * widget's rectangle to the pointer, even when no icon follows, and then checks whether there is
 * one to show.
 */
#include "gui/GuiCursorIcon.h"

#include "gui/GuiButton.h"
#include "gui/GuiManager.h"
#include "objects/Entity.h"
#include "scenario/UnitTemplate.h"
#include "screens/GameView.h"

namespace {

constexpr uint32_t kTint = 0xc0ffffffu;
// The cell's centre from the mouse pointer.
constexpr int kOffsetX = -24, kOffsetY = 48;

}  // namespace

GuiCursorIcon::GuiCursorIcon(const GuiRect& r) : GuiWidget(r) {
  // It follows the pointer and must never catch a click meant for what lies under it.
  flags |= kDisabled;
  sheets_.Load();
}

GuiCursorIcon::~GuiCursorIcon() = default;

void GuiCursorIcon::LoadGraphics() { sheets_.Load(); }

int GuiCursorIcon::Draw(const GuiPoint*) {
  GuiManager& gui = theGuiManager();
  int mx = 0, my = 0;
  gui.GetMousePos(&mx, &my);
  // With the pointer at (400, 300) and a 32-pixel cell, the rectangle runs from (360, 332) to
  // (392, 364).
  rect.left = mx + kOffsetX - cellWidth / 2;
  rect.top = my + kOffsetY - cellHeight / 2;
  rect.right = rect.left + cellWidth;
  rect.bottom = rect.top + cellHeight;
  // Just one object may be selected: a second one in the chain hides the icon.
  const Entity* selected = theViewInput().SelectedEntity;
  if (!IsShown() || !gui.cursorShown || !selected || selected->next_selected || selected->props.transp_id == -1 ||
      !selected->tmpl)
    return 1;
  const bool linear = cellWidth != kCell || cellHeight != kCell;
  if (linear) SetGuiLinearFilter(true);
  DrawFramedIconCell(this, sheets_, static_cast<int>(selected->tmpl->item_id), rect.left, rect.right, rect.top,
                     rect.bottom, kTint, -1, -1.0f, 0);
  if (linear) SetGuiLinearFilter(false);
  return 1;
}
