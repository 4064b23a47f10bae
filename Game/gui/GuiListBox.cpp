/*
 * Shows a list of texts as equally high rows, one page at a time, with a scroll bar when they do
 * not all fit. GetLayout derives row height, page size and item width from the current rectangle
 * and count; drawing, scrolling and mouse handling each ask it afresh, so they agree on where a
 * row lies. Mouse input changes firstVisible, hoverIndex and selection, which Draw turns into the
 * page shown and the text colours.
 */
#include "gui/GuiListBox.h"

#include <algorithm>

#include "gui/GuiDialog.h"
#include "gui/GuiDraw.h"
#include "gui/GuiManager.h"
#include "gui/GuiTextInput.h"
#include "platform/d3d7/D3d7.h"
#include "render/CrFont.h"
#include "render/CrFrame.h"

GuiListBox::GuiListBox(const GuiRect& r, int capacity) : GuiOptionList(r, capacity) {
  scrollTexture = LoadGuiTexture("data\\layout\\slider", "vertical_slider.tga", 0x80000000u);
}

GuiListBox::Layout GuiListBox::GetLayout() const {
  const int width = rect.right - rect.left, height = rect.bottom - rect.top, count = GetCount();
  // With no items, or more items than pixels, an item is still one pixel high: nothing divides by 0.
  int itemHeight = count > 0 ? height / count : height;
  if (maxItemHeight >= 0) itemHeight = std::min(itemHeight, maxItemHeight);
  // The minimum is applied last and so wins over the maximum.
  itemHeight = std::max({itemHeight, minItemHeight, 1});
  Layout l{itemHeight, std::min(count, std::max(height, 0) / itemHeight), width, false};
  // Rows of height / count always fit, so the bar appears only when the minimum raised the row
  // height: 8 items in 200 pixels get 25 each, but a minimum of 40 shows 5 and adds the bar.
  if (l.visible < count) {
    l.scrollBar = true;
    l.itemsWidth = width * 9 / 10;
  }
  return l;
}

void GuiListBox::Scroll(int by) {
  const Layout l = GetLayout();
  // The last page stays full: with 8 items and 5 visible, firstVisible runs from 0 to 3.
  firstVisible = std::clamp(firstVisible + by, 0, std::max(GetCount() - l.visible, 0));
}

int GuiListBox::Draw(const GuiPoint* offset) {
  if (!IsShown()) return 0;
  const Layout l = GetLayout();
  const int left = rect.left + (offset ? offset->x : 0), top = rect.top + (offset ? offset->y : 0);
  const int right = rect.right + (offset ? offset->x : 0), bottom = rect.bottom + (offset ? offset->y : 0);
  SelectFont();
  // Must follow SelectFont, since the height belongs to the font selected there.
  const int lineHeight = GuiTextHeight("");
  float itemScaleY = scaleY;
  if (lineHeight > 0 && l.itemHeight < lineHeight) {
    // Rows lower than a line squash the text: a 15-pixel row and a 20-pixel line give three
    // quarters of the height.
    itemScaleY = scaleY * static_cast<float>(l.itemHeight) / static_cast<float>(lineHeight);
    crFontSetScale(scaleX, itemScaleY, 0.0f);
  }
  SetGuiStage0(d3d7::address::Clamp, d3d7::texfilter::Linear);
  if (l.scrollBar) {
    // The bar ends a 48th of the right screen coordinate short of it; a narrow list far to the
    // right would get an end left of its start, so it then runs to the right edge.
    const int barLeft = left + l.itemsWidth;
    int barRight = right * 47 / 48;
    if (barRight <= barLeft) barRight = right;
    GuiDrawQuad(barLeft, top, barRight, bottom, scrollTexture, 0xffffffff);
  }
  crTBind(-1, 0);
  // The count or the rectangle may have changed since the last scroll; clamping again keeps every
  // index below the count.
  const int first = std::clamp(firstVisible, 0, std::max(GetCount() - l.visible, 0));
  // Three bits each, starting at bit 0, unlike GuiLabel's state, which starts at bit 1.
  const int horizontal = static_cast<int>(alignment & 7), vertical = static_cast<int>((alignment >> 3) & 7);
  int columnLeft = left, columnWidth = l.itemsWidth;
  if (horizontal == 3 || horizontal == 4) {
    // "global" alignments: all items share one edge of a column as wide as the widest text.
    columnWidth = 0;
    for (int i = first; i < first + l.visible; ++i) columnWidth = std::max(columnWidth, GuiTextWidth(GetDisplayText(i)));
    columnWidth = std::min(columnWidth, l.itemsWidth);
    // The column as a whole is centred: a widest text of 50 in 90 pixels starts 20 from the left.
    columnLeft = left + (l.itemsWidth - columnWidth) / 2;
  }
  for (int i = first; i < first + l.visible; ++i) {
    const char* text = GetDisplayText(i);
    int w = GuiTextWidth(text);
    // An entry wider than the list is drawn narrower, so that no text runs past its page.
    const bool squeezed = w > l.itemsWidth && l.itemsWidth > 0;
    if (squeezed) {
      // A text 120 wide in 90 pixels gets three quarters of the normal width scale; it is measured
      // again because the alignment below needs the new width.
      crFontSetScale(scaleX * static_cast<float>(l.itemsWidth) / static_cast<float>(w), itemScaleY, 0.0f);
      w = std::min(GuiTextWidth(text), l.itemsWidth);
    }
    const int h = GuiTextHeight(text);
    const int x = columnLeft + GuiAlignOffset(horizontal, columnWidth, w, 0);
    const int y = top + (i - first) * l.itemHeight + GuiAlignOffset(vertical, l.itemHeight, h, 0);
    const bool selected = i == selection, hovered = i == hoverIndex;
    crFontSetColor(selected && hovered ? selectedHoverColour
                   : selected          ? selectedColour
                   : hovered           ? hoverColour
                                       : normalColour);
    crFontPrint(x, y, text, -1);
    // The next entry must be measured at the normal scale.
    if (squeezed) crFontSetScale(scaleX, itemScaleY, 0.0f);
  }
  // Back to wrap addressing, which tiled panel backgrounds depend on.
  SetGuiStage0(d3d7::address::Wrap, d3d7::texfilter::Point);
  GuiPanel::Draw(offset);
  return 0;
}

int GuiListBox::OnMouseMove(GuiPoint p) {
  const Layout l = GetLayout();
  const GuiRect screen = ScreenRect();
  // The point arrives in screen coordinates, whereas OnMouseButton compares its x and y directly
  // with the list's size.
  const int x = p.x - screen.left, y = p.y - screen.top;
  if (0 < x && x < l.itemsWidth && 0 < y && y < rect.bottom - rect.top)
    hoverIndex = std::min(GetCount(), y / l.itemHeight + firstVisible);
  return 1;
}

void GuiListBox::OnMouseLeave() {
  // The count is one past the last index, so no row matches it and none is drawn as hovered.
  hoverIndex = GetCount();
  GuiOptionList::OnMouseLeave();
}

int GuiListBox::OnMouseButton(int button, int down, int x, int y) {
  if (HandleHelp(button, down)) return 1;
  if (button != 0) return GuiOptionList::OnMouseButton(button, down, x, y);
  // The left button acts on release; the press is only taken.
  if (GetCount() == 0 || down) return 1;
  PlayMenuClick();
  const Layout l = GetLayout();
  const int width = rect.right - rect.left, height = rect.bottom - rect.top;
  if (!(0 < x && x < width && 0 < y && y < height)) return 1;
  if (x < l.itemsWidth) {
    // With 25-pixel rows and firstVisible 2, y = 60 gives 2 + 2 = item 4. Space below the last
    // item selects nothing.
    const int item = y / l.itemHeight + firstVisible;
    if (item < GetCount()) {
      selection = item;
      // Called for every click on an item, even the one already selected.
      Changed();
    }
  } else {
    // The bar has no draggable part: its lower half moves one item down, its upper half one up.
    Scroll(y > height / 2 ? 1 : -1);
  }
  return 1;
}

int GuiListBox::OnMouseWheel(float delta) {
  // Only the sign of delta counts; each call moves one item.
  Scroll(delta > 0.0f ? 1 : -1);
  return 1;
}
