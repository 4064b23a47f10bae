/*
 * Edits and searches a list's owned strings, ignoring indices out of range or answering them with
 * null.
 */
#include "gui/GuiItemArray.h"

#include <algorithm>
#include <strings.h>

void GuiItemArray::AddItem(const char* text) {
  if (GetCount() < capacity_) items_.emplace_back(text ? text : "");
}

void GuiItemArray::SetItem(int n, const char* text) {
  if (n >= 0 && n < GetCount()) items_[static_cast<size_t>(n)] = text ? text : "";
}

void GuiItemArray::RemoveItem(int n) {
  if (n < 0 || n >= GetCount()) return;
  items_.erase(items_.begin() + n);
  // With three items and selection 2, one removal leaves two items and moves the selection to 1.
  if (selection >= GetCount()) selection = GetCount() > 0 ? GetCount() - 1 : 0;
}

const char* GuiItemArray::GetItem(int n) const {
  // The pointer is into the stored string, so it lasts only until that item or the list changes.
  return n >= 0 && n < GetCount() ? items_[static_cast<size_t>(n)].c_str() : nullptr;
}

void GuiItemArray::SortItems() {
  // Stable, so texts differing only in case keep their order.
  std::stable_sort(items_.begin(), items_.end(),
                   [](const std::string& a, const std::string& b) { return strcasecmp(a.c_str(), b.c_str()) < 0; });
}

int GuiItemArray::FindItem(const char* text) const {
  if (!text) return -1;
  for (int i = 0; i < GetCount(); ++i)
    if (items_[static_cast<size_t>(i)] == text) return i;
  return -1;
}
