#include "ai/EAIController.h"

#include "buildings/EconomyNets.h"
#include "core/PlayerTable.h"
#include "core/StubTrace.h"
#include "objects/Entity.h"
#include "services/CLogManager.h"

// STUB: the energy and tubes nets and the planner are built, saved and ticked here through their
// interfaces; until they exist each call only leaves its trace.
void EAIController::OnLoad(int p) {
  StubTrace("EAIController::OnLoad %d", p);
  player = p;
  LogEai("   Initializing items net\n");
  items_.Build(p);
  items_.MarkOwnedObjects(p);
  items_.Load(p);
  LogEai(" (OnLoad - END OK) Player ID :%d\n", p);
}

void EAIController::OnSave() {
  StubTrace("EAIController::OnSave %d", player);
  if (player >= 0) items_.Save(player);
}

void EAIController::Release() {
  ++releases;
  items_ = ItemsNet();
  player = -1;
  active = false;
  skip = 0;
}

void EAIController::Tick(float) { ++ticks; }

void EAIController::OnBuildingPlaced(Entity* b) {
  StubTrace("EAIController::OnBuildingPlaced %08x", b ? b->props.id : 0);
  CheckHQConnections();
}

void EAIController::OnBuildingBuilt(Entity* b) { StubTrace("EAIController::OnBuildingBuilt %08x", b ? b->props.id : 0); }

void EAIController::OnProductionDone(const UnitTemplate*) { StubTrace("EAIController::OnProductionDone"); }

void EAIController::CheckHQConnections() {
  PlayerRecord* rec = thePlayerTable().get(player);
  if (!rec) return;
  for (Entity* e = rec->first_entity; e; e = e->next) e->props.tube_connected = 0;
  // STUB: TubesNet::LookWhoIsWithHQ marks the buildings the tubes join to the headquarters.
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
