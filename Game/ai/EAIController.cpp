#include "ai/EAIController.h"

#include "buildings/EconomyNets.h"
#include "core/PlayerTable.h"
#include "core/StubTrace.h"
#include "objects/Entity.h"

// STUB: the economic AI frees its nets here.
void EAIController::Release() {
  ++releases;
  items_ = ItemsNet();
}

// STUB: the economic AI's planner, pipelines and energy net forget the building here.
void EAIController::RemoveBuilding(Entity* building) {
  StubTrace("EAIController::RemoveBuilding %08x", building ? building->props.id : 0);
  ++removedBuildings;
}

EnergyNet* EAIController::GetEnergyNet(int player) {
  if (energy_net) return energy_net;
  return player == thePlayerTable().local_player ? &theLocalEnergyNet() : nullptr;
}
