#include "gui/GuiItemArray.h"

#include <algorithm>
#include <strings.h>

void GuiItemArray::Add(const char* text) {
  if (Count() < capacity_) items_.emplace_back(text ? text : "");
}

void GuiItemArray::Set(int n, const char* text) {
  if (n >= 0 && n < Count()) items_[static_cast<size_t>(n)] = text ? text : "";
}

bool GuiItemArray::Remove(int n) {
  if (n < 0 || n >= Count()) return false;
  items_.erase(items_.begin() + n);
  return true;
}

const char* GuiItemArray::Get(int n) const {
  return n >= 0 && n < Count() ? items_[static_cast<size_t>(n)].c_str() : nullptr;
}

void GuiItemArray::Sort() {
  std::stable_sort(items_.begin(), items_.end(),
                   [](const std::string& a, const std::string& b) { return strcasecmp(a.c_str(), b.c_str()) < 0; });
}

int GuiItemArray::Find(const char* text) const {
  if (!text) return -1;
  for (int i = 0; i < Count(); ++i)
    if (items_[static_cast<size_t>(i)] == text) return i;
  return -1;
}
