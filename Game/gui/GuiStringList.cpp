/*
 * Runs a drop-down list that changes its place in the widget tree. Closed, it is a child with a
 * rectangle relative to its parent; open, it is a window of the manager with a rectangle in screen
 * coordinates. Open and Close make the move and keep savedRect_ and savedParent_ in between. The
 * register of open lists lets DestroyOpenListsUnder find a list whose saved parent is dying, since
 * the tree no longer links the two.
 */
#include "gui/GuiStringList.h"

#include <algorithm>
#include <vector>

#include "gui/GuiDraw.h"
#include "gui/GuiManager.h"
#include "render/CrFont.h"

GuiStringList::GuiStringList(const GuiRect& r, int capacity, int fontSlot)
    : GuiWidget(r), GuiItemArray(capacity), fontSlot(fontSlot) {}

namespace {

// The lists that are open now: top-level windows whose saved parent does not own them meanwhile.
std::vector<GuiStringList*>& OpenLists() {
  static std::vector<GuiStringList*> lists;
  return lists;
}

void Forget(GuiStringList* list) {
  std::vector<GuiStringList*>& open = OpenLists();
  open.erase(std::remove(open.begin(), open.end(), list), open.end());
}

}  // namespace

GuiStringList::~GuiStringList() {
  // Destroyed while open: it is a window then, and no longer a child of its window.
  if (IsOpen()) {
    Forget(this);
    theGuiManager().RemoveWindow(this, 0);
  }
}

void GuiStringList::DestroyOpenListsUnder(const GuiWidget* dying) {
  // Copied: each delete below changes the list of open lists.
  const std::vector<GuiStringList*> open = OpenLists();
  for (GuiStringList* list : open) {
    GuiWidget* parent = list->savedParent_;
    if (parent != dying && !dying->IsAncestorOf(parent)) continue;
    Forget(list);
    // Cleared before the delete: the destructor would otherwise take the list for an open one and
    // remove the window a second time.
    list->state &= ~kOpen;
    list->savedParent_ = nullptr;
    theGuiManager().RemoveWindow(list, 0);
    delete list;
  }
}

void GuiStringList::SetSelection(int n) {
  if (n >= 0 && n < GetCount()) selection = n;
}

int GuiStringList::FindAndSelect(const char* text) {
  const int i = FindItem(text);
  if (i >= 0) selection = i;
  return i;
}

void GuiStringList::SetTextScale(float x, float y, float s) {
  fixedScale = true;
  scaleX = x;
  scaleY = y;
  spacing = s;
}

// Font slot 0 without a fixed scale grows with the screen, measured against 800 x 600: at 1600 x
// 1200 both factors are 2. Other slots stay at scale 1 and take only the spacing.
void GuiStringList::SelectFont() const {
  crFontSelect(fontSlot);
  if (fontSlot != 0) {
    crFontSetScale(1.0f, 1.0f, spacing);
  } else if (fixedScale) {
    crFontSetScale(scaleX, scaleY, spacing);
  } else {
    int w = 0, h = 0;
    GuiManager::ScreenSize(&w, &h);
    crFontSetScale(static_cast<float>(w) / 800.0f, static_cast<float>(h) / 600.0f, spacing);
  }
}

int GuiStringList::LineHeight() const {
  SelectFont();
  // Without a font every item is still one pixel high, so no position divides by zero.
  return std::max(1, GuiTextHeight(""));
}

int GuiStringList::Draw(const GuiPoint* offset) {
  if (!IsShown()) return 0;
  const int ox = offset ? offset->x : 0, oy = offset ? offset->y : 0;
  const int left = rect.left + ox, top = rect.top + oy, right = rect.right + ox;
  int bottom = rect.bottom + oy;
  const int border = Metric(0);
  const int lineHeight = LineHeight();
  const bool hovered = (flags & kHovered) != 0;
  const uint32_t marked = (state & kHighlightSelected) ? highlightColour : StyleColour(4);
  if (!IsOpen()) {
    // Centres a box 10 pixels high: a frame 30 high gives d = 10. The same d is the left margin,
    // and the text starts 14 further on, 4 pixels past the box.
    const int d = (bottom - top - 10) / 2;
    if (state & kArrowBox)
      GuiDrawBevel(left + d, top + d, left + d + 10, bottom - d, border, StyleColour(0), StyleColour(1), StyleColour(2));
    GuiDrawBevel(left, top, right, bottom, border, StyleColour(0), StyleColour(1), StyleColour(2));
    const char* text = GetItem(selection);
    if (text && *text) {
      SelectFont();
      crFontSetColor(hovered ? marked : textColour);
      crFontPrint(left + d + ((state & kArrowBox) ? 14 : 0), top + (bottom - top - lineHeight) / 2, text, -1);
    }
    return 0;
  }
  if (fixedScale) bottom = top + GetCount() * lineHeight;
  GuiDrawBevel(left, top - border, right, bottom + border, border, StyleColour(0), StyleColour(1), StyleColour(2));
  SelectFont();
  for (int i = 0; i < GetCount(); ++i) {
    const char* text = GetItem(i);
    crFontSetColor(i == selection ? marked : textColour);
    crFontPrint(left + (right - left - GuiTextWidth(text)) / 2, top + i * lineHeight, text, -1);
  }
  return 0;
}

int GuiStringList::ItemAt(int x, int y) const {
  if (!(rect.left < x && x < rect.right && rect.top < y && y < rect.bottom)) return -1;
  return std::clamp((y - rect.top) / LineHeight(), 0, GetCount() - 1);
}

// Needs a parent. Its client origin turns the rectangle into screen coordinates: an origin of
// (100, 50) moves a corner at (10, 20) to (110, 70). The old rectangle is saved first because
// Close restores it.
void GuiStringList::Open() {
  GuiWidget* parent = GetParent();
  GuiManager& gui = theGuiManager();
  const GuiPoint origin = parent->ScreenClientOrigin();
  state |= kOpen;
  savedRect_ = rect;
  savedParent_ = parent;
  OpenLists().push_back(this);
  parent->RemoveChild(this, 0);
  gui.AddWindow(this);
  gui.BringToFront(this);
  const int height = GetCount() * LineHeight();
  rect.left = savedRect_.left + origin.x;
  rect.right = savedRect_.right + origin.x;
  rect.top = origin.y + savedRect_.top;
  rect.bottom = rect.top + height;
  int sw = 0, sh = 0;
  GuiManager::ScreenSize(&sw, &sh);
  // Near the bottom of the screen it opens upward, its last item on the bottom edge.
  if (rect.bottom > sh) rect.top = sh - height;
  gui.SetCapture(this);
}

void GuiStringList::Close() {
  GuiManager& gui = theGuiManager();
  GuiWidget* parent = savedParent_;
  Forget(this);
  parent->AddChild(this);
  SetStyle(GetStyleIndex());
  gui.RemoveWindow(this, 0);
  rect = savedRect_;
  state &= ~kOpen;
  savedParent_ = nullptr;
  // Comes after the rectangle, state and parent are restored, so the callback sees a closed list.
  // It is called even when the selection did not change, and it must leave the parent alive, which
  // is still used below.
  if (selectionCallback) selectionCallback(this, callbackData);
  if (!parent->GetParent()) gui.BringToFront(parent);
  gui.ReleaseCapture();
}

int GuiStringList::OnMouseButton(int button, int down, int x, int y) {
  if (HandleHelp(button, down)) return 1;
  if (GetCount() == 0) return 1;
  if (button != 0) return GuiWidget::OnMouseButton(button, down, x, y);
  if (!IsOpen()) {
    if (down && GetParent()) Open();
    return 1;
  }
  if (down) return 1;
  // The position is asked of the manager because ItemAt needs screen coordinates. A release
  // outside the list keeps the item last hovered, since OnMouseMove has already selected it.
  int mx = 0, my = 0;
  theGuiManager().GetMousePos(&mx, &my);
  const int item = ItemAt(mx, my);
  if (item >= 0) selection = item;
  Close();
  return 1;
}

int GuiStringList::OnMouseMove(GuiPoint p) {
  if (IsOpen()) {
    const int item = ItemAt(p.x, p.y);
    if (item >= 0) selection = item;
  }
  return 1;
}

int GuiStringList::OnMouseWheel(float delta) {
  if (IsOpen() || GetCount() == 0) return 1;
  // Turning up goes to the previous item and stops at the first; turning down stops at the last.
  // The callback follows even at the ends.
  selection = delta > 0.0f ? std::max(selection - 1, 0) : std::min(selection + 1, GetCount() - 1);
  if (selectionCallback) selectionCallback(this, callbackData);
  return 1;
}
