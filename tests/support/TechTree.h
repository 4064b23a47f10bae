#pragma once
// Technology trees over a test's own templates.
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "scenario/ScriptCondition.h"
#include "scenario/UnitTemplate.h"

class ItemsNet;

namespace testsupport {

// A production record that takes that many seconds and costs nothing.
inline ProductionCost Seconds(unsigned seconds) {
  ProductionCost c;
  c.time = seconds;
  return c;
}
// A condition item of that kind (ConditionItem::kName, kOr, kNot) over the names.
inline ConditionItem Condition(int kind, std::vector<std::string> names) {
  ConditionItem c;
  c.kind = kind;
  c.names = std::move(names);
  return c;
}

// Builds the tree over just these templates, as they stand; the template lists are put back after.
void BuildTreeOver(ItemsNet& net, std::initializer_list<UnitTemplate*> templates, int player = 0);

// The same for the player's own tree.
// A template whose research or upgrade records have no time gets one second on each, so that it
// has the whole chain: research, creation, upgrades 1-3.
ItemsNet& BuildTechTree(int player, std::initializer_list<UnitTemplate*> templates);
// Marks the research done and then the upgrades up to the level (0: the research only).
void MarkResearched(ItemsNet& net, const UnitTemplate* t, int level);

}  // namespace testsupport
