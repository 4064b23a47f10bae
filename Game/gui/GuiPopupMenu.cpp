/*
 * Keeps the menu as linked lists of items and shows the top list as a row of text buttons, which
 * is thrown away and built anew each time that list gains an item.
 */
#include "gui/GuiPopupMenu.h"

#include <cmath>

#include "gui/GuiButton.h"
#include "render/CrFont.h"
#include "services/StrDup.h"

namespace {
constexpr int kFontSlot = 3;
}

GuiPopupMenu::GuiPopupMenu(const GuiRect& r) : GuiWidget(r) {}

GuiPopupMenu::~GuiPopupMenu() { FreeItems(items_); }

// Along each list by a loop and into sub-lists by recursion, so a long list costs no stack.
void GuiPopupMenu::FreeItems(Item* list) {
  while (list) {
    Item* next = list->next;
    delete[] list->text;
    FreeItems(list->sub);
    delete list;
    list = next;
  }
}

GuiPopupMenu::Item* GuiPopupMenu::AddItem(const char* text, Item* after) {
  auto* item = new Item;
  item->text = StrDup(text);
  if (after) {
    item->next = after->next;
    after->next = item;
  } else {
    Item** at = &items_;
    while (*at) at = &(*at)->next;
    *at = item;
  }
  Rebuild();
  return item;
}

GuiPopupMenu::Item* GuiPopupMenu::AddSubItem(Item* parent, const char* text) {
  if (!parent) return AddItem(text);
  auto* item = new Item;
  item->text = StrDup(text);
  Item** at = &parent->sub;
  while (*at) at = &(*at)->next;
  *at = item;
  // No rebuild: the row shows the top list alone.
  return item;
}

void GuiPopupMenu::Rebuild() {
  for (GuiTextButton* b : buttons_) RemoveChild(b, 1);
  buttons_.clear();
  int bx, by, w, h;
  GetBorder(&bx, &by);
  GetClientSize(&w, &h);
  const int previous = crFontSelected();
  crFontSelect(kFontSlot);
  int x = bx;
  for (Item* item = items_; item; item = item->next) {
    const int textWidth = static_cast<int>(std::lround(crFontTextWidth(item->text ? item->text : "")));
    auto* b = new GuiTextButton(GuiRect{x, by, x + textWidth + 2 * bx, h - by}, item->text, kFontSlot);
    AddChild(b);
    buttons_.push_back(b);
    // Each button is its text plus 2 * bx wide, with another 2 * bx free after it: with bx 4 and a
    // text of 30, a button at 4 ends at 42 and the next starts at 50.
    x += textWidth + 4 * bx;
  }
  if (previous >= 0) crFontSelect(previous);
}
