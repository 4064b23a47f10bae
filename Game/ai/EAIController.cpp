#include "ai/EAIController.h"

#include "buildings/EnergyNet.h"
#include "core/PlayerTable.h"
#include "core/StubTrace.h"
#include "objects/Entity.h"
#include "services/CLogManager.h"

EAIController::EAIController() = default;
EAIController::~EAIController() = default;

// STUB: the tubes net, the planner and the technology tree are built, saved and ticked here
// through their interfaces; until they exist each call only leaves its trace.
void EAIController::OnLoad(int p) {
  StubTrace("EAIController::OnLoad %d", p);
  player = p;
  LogEai("    Initializing energy net\n");
  energy_net_.reset();
  PlayerRecord* rec = thePlayerTable().get(p);
  CreateEnergyNet()->ScanForBuildings(rec ? rec->first_entity : nullptr);
}

EnergyNet* EAIController::CreateEnergyNet() {
  if (!energy_net_) energy_net_ = std::make_unique<EnergyNet>();
  return energy_net_.get();
}

void EAIController::RebuildEnergyNet(const Entity* removing) {
  if (!energy_net_) return;
  LogEai("        energy net recomp\n");
  PlayerRecord* rec = thePlayerTable().get(player);
  energy_net_->Clear();
  energy_net_->removing = removing;
  energy_net_->ScanForBuildings(rec ? rec->first_entity : nullptr);
  energy_net_->removing = nullptr;
}

void EAIController::OnSave() { StubTrace("EAIController::OnSave %d", player); }

void EAIController::Release() {
  ++releases;
  items_ = ItemsNet();
  // The mission's entities are gone by now: the net is freed without touching them.
  energy_net_.reset();
  last_tick_time = -1.0f;
  player = -1;
  active = false;
  skip = 0;
}

void EAIController::Tick(float gameTime) {
  ++ticks;
  const float dt = last_tick_time < 0.0f ? 0.0f : gameTime - last_tick_time;
  last_tick_time = gameTime;
  if (!energy_net_) return;
  energy_net_->DistributeEnergy(dt, thePlayerTable().get(player));
  energy_net_->AccumulateFlow();
}

void EAIController::OnBuildingPlaced(Entity* b) {
  StubTrace("EAIController::OnBuildingPlaced %08x", b ? b->props.id : 0);
  RebuildEnergyNet();
  CheckHQConnections();
}

void EAIController::OnBuildingBuilt(Entity* b) {
  StubTrace("EAIController::OnBuildingBuilt %08x", b ? b->props.id : 0);
  RebuildEnergyNet();
}

void EAIController::OnProductionDone(const UnitTemplate*) { StubTrace("EAIController::OnProductionDone"); }

void EAIController::CheckHQConnections() {
  PlayerRecord* rec = thePlayerTable().get(player);
  if (!rec) return;
  for (Entity* e = rec->first_entity; e; e = e->next) e->props.tube_connected = 0;
  // STUB: TubesNet::LookWhoIsWithHQ marks the buildings the tubes join to the headquarters.
}

// STUB: the economic AI's planner and pipelines forget the building here.
void EAIController::RemoveBuilding(Entity* building) {
  StubTrace("EAIController::RemoveBuilding %08x", building ? building->props.id : 0);
  ++removedBuildings;
  RebuildEnergyNet(building);
}
