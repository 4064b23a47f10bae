#pragma once
// STUB: the per-player technology tree of the buildings subsystem, reduced to the upgrade level it
// allows for a template; the tree of researched items replaces it.
#include <string>
#include <utility>
#include <vector>

struct UnitTemplate;

class ItemsNet {
 public:
  // The upgrade level 0-3 that the researched items allow for the template.
  int GetUpgradeLevel(const UnitTemplate* t) const;
  // Stand-in for the research that raises it.
  void SetUpgradeLevel(const UnitTemplate* t, int level);
  // STUB: the kinds of a template's chain, 4 the basic version and 5-7 the upgrade levels 1-3, -1
  // when the tree has no node for it. Until the tree exists every template has a node and the
  // three queries give 4 + the allowed upgrade level.
  int GetMaxDoneKind(const UnitTemplate* t) const;
  int GetMaxAvailableUpgradeKind(const UnitTemplate* t) const;
  int GetMaxUpgradeKind(const UnitTemplate* t) const;
  // STUB: the items still needed for a kind of the template, as marked-up text; empty when none.
  void GetRequirementsText(const UnitTemplate* t, int kind, std::string* out) const;
  // STUB: the tree's done marks, kept as a set of (template, kind) until the tree exists. Kind 2 is
  // a building counted as built; kinds 5-7 are also done up to the upgrade level set above.
  void SetDone(const UnitTemplate* t, int kind, bool done);
  bool IsDone(const UnitTemplate* t, int kind) const;
  // Stand-ins for the tree: a template without node, and what a template still needs.
  void RemoveNode(const UnitTemplate* t);
  void SetRequirementsText(const UnitTemplate* t, const char* text);

 private:
  std::vector<std::pair<const UnitTemplate*, int>> levels_;
  std::vector<const UnitTemplate*> without_node_;
  std::vector<std::pair<const UnitTemplate*, int>> done_;
  std::vector<std::pair<const UnitTemplate*, std::string>> requirements_;
};
