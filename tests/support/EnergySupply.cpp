/*
 * Builds a player's energy net by hand: the old net is emptied, then a node for each entity goes
 * into the tree under the root and into the flat list of connected nodes.
 */
#include "support/EnergySupply.h"

#include "ai/EAIController.h"
#include "buildings/EnergyNet.h"
#include "core/PlayerTable.h"
#include "objects/Entity.h"
#include "scenario/UnitTemplate.h"

namespace testsupport {

void SetSupplyNet(int player, const std::vector<Entity*>& suppliers) {
  PlayerRecord* rec = thePlayerTable().get(player);
  if (!rec || !rec->economy) return;
  if (EnergyNet* net = rec->economy->GetEnergyNet()) net->Clear();
  if (suppliers.empty()) return;
  EnergyNet* net = rec->economy->CreateEnergyNet();
  for (Entity* e : suppliers) {
    auto* n = new EnergyNode;
    n->x = e->props.x;
    n->z = e->props.y;
    n->building = e;
    e->props.energy_connected = 1;
    if (!net->root) {
      net->root = n;
    } else {
      // Beside the root only energy-node buildings supply.
      if (e->tmpl) const_cast<UnitTemplate*>(e->tmpl)->flags |= kTemplateFlagEnergyNode;
      n->parent = net->root;
      n->next_sibling = net->root->first_child;
      net->root->first_child = n;
    }
    // The connected list grows at its head, so suppliers A, B, C are listed as C, B, A while A
    // stays the root.
    n->next = net->connected;
    if (net->connected) net->connected->prev = n;
    net->connected = n;
  }
}

}  // namespace testsupport
