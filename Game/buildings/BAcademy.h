#pragma once
// The academy researches technologies and the upgrades of units and buildings. Its research queue
// is the creation queue, holding the templates to research; a research draws water, energy, steel
// and high steel as it progresses and, when done, marks the item done in the owner's technology
// tree. Its panel has three research pages: unit upgrades, building upgrades and technologies.
#include <cstdint>

#include "buildings/BuildingBase.h"

class BAcademy : public BuildingBase {
 public:
  static constexpr int kPages = 3;
  // A page lists at most this many items; more researchable templates are left out.
  static constexpr int kMaxPageItems = 64;

  struct ResearchPage {
    int32_t grid_scroll = 0;
    int32_t count = 0;
    int32_t ids[kMaxPageItems] = {};  // items-net item ids
    int32_t index = 0;
  };

  BAcademy();

  void SetTabScroll(int tab, int position) override;
  void DoWork(float now) override;
  void OnUnitTabClick(int command, int kind, int index) override;
  void OnTechTabClick(int command, int kind, int index) override;
  void OnBuildingTabClick(int command, int kind, int index) override;
  void BuildActionPanel() override;

  // The research in progress completes at the next step, whatever it has used so far.
  void FinishResearchNow();
  // What the research in progress costs in all; null when the queue is empty.
  const ProductionCost* CurrentResearchCost() const;
  // Some academy of this academy's owner has the template in its queue.
  bool IsQueuedInAnyAcademy(const UnitTemplate* t) const;
  void OnPageSelected(int page);
  // Lists the researchable templates of page 0-2 into its ids.
  void ListResearchable(int page);
  // The template of a page's item id; null when there is none.
  static UnitTemplate* PageTemplate(int page, int itemId);

  ResearchPage pages[kPages];
  uint8_t finish_now = 0;

 private:
  void ResearchClick(int page, int command, int kind, int index);
  void FillPage(int page, SidebarPage* out);
  void CompleteResearch(const UnitTemplate* item, int kind, float now);
  float last_display_time = -1.0f;
};
