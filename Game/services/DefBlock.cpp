/*
 * Searches a block's items in a circle from just after the cursor. Repeated FindByKeyword calls
 * step through items sharing a keyword, and start over after the last.
 */
#include "services/DefBlock.h"

#include <cstring>

DefItem* DefBlock::FindByKeyword(int keywordIndex) {
  const int n = GetItemCount();
  if (n == 0) return nullptr;
  if (cursor < 0 || cursor >= n) cursor = 0;
  for (int k = 1; k <= n; ++k) {
    // With 4 items and the cursor at 2 the order is 3, 0, 1, 2.
    int i = (cursor + k) % n;
    if (items[static_cast<size_t>(i)]->KeywordIndex() == keywordIndex) {
      cursor = i;
      return items[static_cast<size_t>(i)];
    }
  }
  return nullptr;
}

DefItem* DefBlock::FindByName(const char* name) const {
  const int n = GetItemCount();
  if (n == 0 || !name) return nullptr;
  int start = cursor >= 0 && cursor < n ? cursor : 0;
  for (int k = 1; k <= n; ++k) {
    int i = (start + k) % n;
    if (std::strcmp(items[static_cast<size_t>(i)]->Name(), name) == 0)
      return items[static_cast<size_t>(i)];
  }
  return nullptr;
}
