#include "ai/EAIController.h"

#include "buildings/EnergyNet.h"
#include "buildings/TubeWater.h"
#include "core/PlayerTable.h"
#include "core/StubTrace.h"
#include "objects/Entity.h"
#include "scenario/UnitTemplate.h"
#include "services/CLogManager.h"
#include "services/GameConstants.h"

namespace {
// Railway tubes, tube centres and the like are no planned buildings.
bool SkippedInPlan(const Entity* e) {
  const int type = e->TypeId();
  return type == 66 || type == 67 || type == 72 || type == 79;
}
}  // namespace

EAIController::EAIController() = default;
EAIController::~EAIController() = default;

// STUB: the planner is built, saved and ticked here through its interface; until it exists each
// call only leaves its trace.
void EAIController::OnLoad(int p) {
  StubTrace("EAIController::OnLoad %d", p);
  player = p;
  PlayerRecord* rec = thePlayerTable().get(p);
  // The windows of the tube searches may hold another map's tiles.
  theTubeSearchWindows().MarkStale();
  LogEai("    Initializing energy net\n");
  energy_net_.reset();
  CreateEnergyNet()->ScanForBuildings(rec ? rec->first_entity : nullptr);
  tubes_net = std::make_unique<TubesNet>(rec);
  tubes_net->ScanForBuildings();
  tubes_net->LoadPaths(0);
  if (!EAI_IsActive && rec)
    for (Entity* e = rec->first_entity; e; e = e->next)
      if (e->tmpl && e->tmpl->kind == TEMPLATE_BUILDING && !SkippedInPlan(e)) tubes_net->AddBuildingToPlan(e);
  // The loaded tubes decide which buildings work from the first tick on.
  CheckHQConnections();
  LogEai("   Initializing items net\n");
  items_.Build(p);
  items_.MarkOwnedObjects(p);
  items_.Load(p);
  LogEai(" (OnLoad - END OK) Player ID :%d\n", p);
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

int EAIController::OnSave() {
  StubTrace("EAIController::OnSave %d", player);
  int result = 0;
  if (player >= 0 && items_.Save(player) != 0) result = -1;
  if (!tubes_net) return result;
  // Every file is tried, so that one failure does not leave the others stale as well.
  for (const int rc : {tubes_net->SavePaths(0), tubes_net->SavePaths(1), tubes_net->SaveBuildingPlans()})
    if (rc != 0) result = -1;
  return result;
}

void EAIController::Release() {
  ++releases;
  items_ = ItemsNet();
  routedPath.reset();
  tubes_net.reset();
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
  if (energy_net_) {
    energy_net_->DistributeEnergy(dt, thePlayerTable().get(player));
    energy_net_->AccumulateFlow();
  }
  if (tubes_net) DistributeTubeWater(dt, thePlayerTable().get(player));
}

void EAIController::OnBuildingPlaced(Entity* b) {
  StubTrace("EAIController::OnBuildingPlaced %08x", b ? b->props.id : 0);
  if (b && tubes_net) {
    if (!SkippedInPlan(b)) tubes_net->AddBuildingToPlan(b);
    if (b->tmpl && (b->tmpl->flags & kTemplateFlagTubeNet)) {
      LogEai("        try to connect with HQ (tubes net)\n");
      tubes_net->AddBuilding(b);
      if (active) {
        if (tubes_net->ConnectBuilding(b, thePlayerTable().get(player))) {
          LogEai("           path finded in plan\n");
        } else if (TubePath* path = RouteTubeToHQ(b)) {
          TakeRoutedPath(path);
          LogEai("           path finded - building connection\n");
        } else {
          LogEai("           DID NOT find path\n");
        }
      }
      tubes_net->CreateRealTubes(thePlayerTable().get(player), 1);
    }
  }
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
  if (tubes_net) tubes_net->LookWhoIsWithHQ();
}

// STUB: the economic AI's planner forgets the building here.
void EAIController::RemoveBuilding(Entity* building) {
  StubTrace("EAIController::RemoveBuilding %08x", building ? building->props.id : 0);
  ++removedBuildings;
  RebuildEnergyNet(building);
  if (building && tubes_net) {
    tubes_net->RemoveBuilding(building);
    CheckHQConnections();
  }
}

bool EAIController::Holds(const Entity* e) const {
  return (energy_net_ && energy_net_->Holds(e)) || (tubes_net && tubes_net->Holds(e));
}

void ForgetBuildingInEconomies(Entity* building) {
  if (!building || !building->tmpl || building->tmpl->kind != TEMPLATE_BUILDING) return;
  PlayerTable& players = thePlayerTable();
  for (int p = 0; p < players.count; ++p)
    if (EAIController* economy = players.records[p].economy; economy && economy->Holds(building)) {
      LogGeneral("ForgetBuildingInEconomies: %s (%08x) was still in the nets of player %d\n",
                 building->tmpl->name.c_str(), building->props.id, p);
      economy->RemoveBuilding(building);
    }
}
