#include "ai/EAIController.h"

#include "buildings/EconomyNets.h"
#include "core/PlayerTable.h"
#include "core/StubTrace.h"
#include "objects/Entity.h"
#include "scenario/UnitTemplate.h"
#include "services/GameConstants.h"

namespace {
// Railway tubes, tube centres and the like are no planned buildings.
bool SkippedInPlan(const Entity* e) {
  const int type = e->TypeId();
  return type == 66 || type == 67 || type == 72 || type == 79;
}
}  // namespace

// STUB: the energy and tubes nets, the planner and the technology tree are built, saved and ticked
// here through their interfaces; until they exist each call only leaves its trace.
void EAIController::OnLoad(int p) {
  StubTrace("EAIController::OnLoad %d", p);
  player = p;
  PlayerRecord* rec = thePlayerTable().get(p);
  tubes_net = std::make_unique<TubesNet>(rec);
  tubes_net->ScanForBuildings();
  tubes_net->LoadPaths(0);
  if (!EAI_IsActive && rec)
    for (Entity* e = rec->first_entity; e; e = e->next)
      if (e->tmpl && e->tmpl->kind == TEMPLATE_BUILDING && !SkippedInPlan(e)) tubes_net->AddBuildingToPlan(e);
}

void EAIController::OnSave() {
  StubTrace("EAIController::OnSave %d", player);
  if (!tubes_net) return;
  tubes_net->SavePaths(0);
  tubes_net->SavePaths(1);
  tubes_net->SaveBuildingPlans();
}

void EAIController::Release() {
  ++releases;
  items_ = ItemsNet();
  tubes_net.reset();
  player = -1;
  active = false;
  skip = 0;
}

void EAIController::Tick(float) { ++ticks; }

void EAIController::OnBuildingPlaced(Entity* b) {
  StubTrace("EAIController::OnBuildingPlaced %08x", b ? b->props.id : 0);
  if (b && tubes_net) {
    if (!SkippedInPlan(b)) tubes_net->AddBuildingToPlan(b);
    if (b->tmpl && (b->tmpl->flags & kTemplateFlagTubeNet)) {
      tubes_net->AddBuilding(b);
      // STUB: the planner lays its own route with BTakePath when ConnectBuilding finds none.
      if (active) tubes_net->ConnectBuilding(b, thePlayerTable().get(player));
      tubes_net->CreateRealTubes(thePlayerTable().get(player), 1);
    }
  }
  CheckHQConnections();
}

void EAIController::OnBuildingBuilt(Entity* b) { StubTrace("EAIController::OnBuildingBuilt %08x", b ? b->props.id : 0); }

void EAIController::OnProductionDone(const UnitTemplate*) { StubTrace("EAIController::OnProductionDone"); }

void EAIController::CheckHQConnections() {
  PlayerRecord* rec = thePlayerTable().get(player);
  if (!rec) return;
  for (Entity* e = rec->first_entity; e; e = e->next) e->props.tube_connected = 0;
  if (tubes_net) tubes_net->LookWhoIsWithHQ();
}

// STUB: the economic AI's planner and energy net forget the building here.
void EAIController::RemoveBuilding(Entity* building) {
  StubTrace("EAIController::RemoveBuilding %08x", building ? building->props.id : 0);
  ++removedBuildings;
  if (building && tubes_net) {
    tubes_net->RemoveBuilding(building);
    CheckHQConnections();
  }
}

EnergyNet* EAIController::GetEnergyNet(int player) {
  if (energy_net) return energy_net;
  return player == thePlayerTable().local_player ? &theLocalEnergyNet() : nullptr;
}
