#pragma once
// The map editor's menu bar: a row of text buttons, one per item of the top list, each as wide
// as its text. Items may carry sub-lists.
#include <vector>

#include "gui/GuiWidget.h"

class GuiTextButton;

class GuiPopupMenu : public GuiWidget {
 public:
  struct Item {
    char* text = nullptr;  // owned
    Item* next = nullptr;
    Item* sub = nullptr;  // owned
  };

  explicit GuiPopupMenu(const GuiRect& rect);
  ~GuiPopupMenu() override;

  // Appends an item after `after` in its list (at the end of the top list when null) and
  // rebuilds the row; the new item.
  Item* AddItem(const char* text, Item* after = nullptr);
  // Appends an item to the end of the item's sub-list.
  Item* AddSubItem(Item* parent, const char* text);
  Item* Items() const { return items_; }
  const std::vector<GuiTextButton*>& Buttons() const { return buttons_; }

 private:
  void Rebuild();
  static void FreeItems(Item* list);

  Item* items_ = nullptr;
  std::vector<GuiTextButton*> buttons_;
};
