#include "buildings/ItemsNet.h"

#include <algorithm>

// STUB: the technology tree replaces these.
int ItemsNet::GetUpgradeLevel(const UnitTemplate* t) const {
  for (const auto& [tmpl, level] : levels_)
    if (tmpl == t) return level;
  return 0;
}

void ItemsNet::SetUpgradeLevel(const UnitTemplate* t, int level) {
  level = std::clamp(level, 0, 3);
  for (auto& entry : levels_)
    if (entry.first == t) {
      entry.second = level;
      return;
    }
  levels_.emplace_back(t, level);
}
