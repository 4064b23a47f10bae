#pragma once
// STUB: the per-player technology tree of the buildings subsystem, reduced to the upgrade level it
// allows for a template; the tree of researched items replaces it.
#include <utility>
#include <vector>

struct UnitTemplate;

class ItemsNet {
 public:
  // The upgrade level 0-3 that the researched items allow for the template.
  int GetUpgradeLevel(const UnitTemplate* t) const;
  // Stand-in for the research that raises it.
  void SetUpgradeLevel(const UnitTemplate* t, int level);

 private:
  std::vector<std::pair<const UnitTemplate*, int>> levels_;
};
