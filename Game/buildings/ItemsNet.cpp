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

int ItemsNet::GetMaxDoneKind(const UnitTemplate* t) const {
  if (std::find(without_node_.begin(), without_node_.end(), t) != without_node_.end()) return -1;
  return 4 + GetUpgradeLevel(t);
}
int ItemsNet::GetMaxAvailableUpgradeKind(const UnitTemplate* t) const { return GetMaxDoneKind(t); }
int ItemsNet::GetMaxUpgradeKind(const UnitTemplate* t) const { return GetMaxDoneKind(t); }

void ItemsNet::GetRequirementsText(const UnitTemplate* t, int, std::string* out) const {
  out->clear();
  for (const auto& [tmpl, text] : requirements_)
    if (tmpl == t) *out = text;
}

void ItemsNet::RemoveNode(const UnitTemplate* t) {
  if (std::find(without_node_.begin(), without_node_.end(), t) == without_node_.end()) without_node_.push_back(t);
}

void ItemsNet::SetRequirementsText(const UnitTemplate* t, const char* text) {
  for (auto& entry : requirements_)
    if (entry.first == t) {
      entry.second = text ? text : "";
      return;
    }
  requirements_.emplace_back(t, text ? text : "");
}

void ItemsNet::SetDone(const UnitTemplate* t, int kind, bool done) {
  const auto entry = std::make_pair(t, kind);
  const auto it = std::find(done_.begin(), done_.end(), entry);
  if (done && it == done_.end()) done_.push_back(entry);
  if (!done && it != done_.end()) done_.erase(it);
}

bool ItemsNet::IsDone(const UnitTemplate* t, int kind) const {
  if (std::find(done_.begin(), done_.end(), std::make_pair(t, kind)) != done_.end()) return true;
  return kind >= 5 && kind <= 7 && GetUpgradeLevel(t) >= kind - 4;
}
