/*
 * Builds an item tree from a test's own templates by putting them into the global template lists
 * for the length of one net.Build call. BuildTechTree fills in missing times first and hands the
 * player's own net to BuildTreeOver.
 */
#include "support/TechTree.h"

#include <iterator>
#include <vector>

#include "ai/EAIController.h"
#include "buildings/ItemsNet.h"
#include "core/PlayerTable.h"
#include "scenario/UnitTemplate.h"

namespace testsupport {

void BuildTreeOver(ItemsNet& net, std::initializer_list<UnitTemplate*> templates, int player) {
  TemplateLists& lists = theTemplateLists();
  const TemplateLists saved = lists;
  // Pushing a template changes its next link, which the copy of the lists does not cover, so the
  // links are saved separately.
  std::vector<std::pair<UnitTemplate*, UnitTemplate*>> nexts;
  for (UnitTemplate* t : templates) nexts.emplace_back(t, t->next);
  lists.Clear();
  // Pushed in reverse so that each list runs in the order given.
  for (auto it = std::rbegin(templates); it != std::rend(templates); ++it) lists.Push((*it)->kind, *it);
  net.Build(player);
  for (auto& [t, next] : nexts) t->next = next;
  lists = saved;
}

ItemsNet& BuildTechTree(int player, std::initializer_list<UnitTemplate*> templates) {
  // The filled-in times stay in the templates after the call.
  for (UnitTemplate* t : templates)
    for (ProductionCost* r : {&t->research_unit, &t->research_upg1, &t->research_upg2, &t->research_upg3})
      if (r->time == 0) r->time = 1;
  ItemsNet& net = *thePlayerTable().records[player].economy->GetItemsNet();
  BuildTreeOver(net, templates, player);
  return net;
}

// Level 2 marks three kinds, kResearch to kResearch + 2.
void MarkResearched(ItemsNet& net, const UnitTemplate* t, int level) {
  for (int kind = ItemsNet::kResearch; kind <= ItemsNet::kResearch + level; ++kind) net.SetDone(t, kind, true);
}

}  // namespace testsupport
