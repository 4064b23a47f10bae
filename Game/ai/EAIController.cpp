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
void EAIController::OnLoad(PlayerRecord* rec) {
  const int p = rec ? rec->index : -1;
  StubTrace("EAIController::OnLoad %d", p);
  player = rec;
  // The windows of the tube searches may hold another map's tiles.
  theTubeSearchWindows().MarkStale();
  LogEai("    Initializing energy net\n");
  energyNet.reset();
  CreateEnergyNet()->ScanForBuildings(rec ? rec->first_entity : nullptr);
  tubesNet = std::make_unique<TubesNet>(rec);
  tubesNet->ScanForBuildings();
  tubesNet->LoadPaths(0);
  if (!EAI_IsActive && rec)
    for (Entity* e = rec->first_entity; e; e = e->next)
      if (e->tmpl && e->tmpl->kind == TEMPLATE_BUILDING && !SkippedInPlan(e)) tubesNet->AddBuildingToPlan(e);
  // The loaded tubes decide which buildings work from the first tick on.
  CheckHQConnections();
  LogEai("   Initializing items net\n");
  itemsNet.Build(p);
  itemsNet.MarkOwnedObjects(p);
  itemsNet.Load(p);
  LogEai(" (OnLoad - END OK) Player ID :%d\n", p);
}

int EAIController::PlayerIndex() const { return player ? player->index : -1; }

EnergyNet* EAIController::CreateEnergyNet() {
  if (!energyNet) energyNet = std::make_unique<EnergyNet>();
  return energyNet.get();
}

void EAIController::RebuildEnergyNet(const Entity* removing) {
  if (!energyNet) return;
  LogEai("        energy net recomp\n");
  PlayerRecord* rec = player;
  energyNet->Clear();
  energyNet->removing = removing;
  energyNet->ScanForBuildings(rec ? rec->first_entity : nullptr);
  energyNet->removing = nullptr;
}

int EAIController::OnSave() {
  StubTrace("EAIController::OnSave %d", PlayerIndex());
  int result = 0;
  if (player && itemsNet.Save(player->index) != 0) result = -1;
  if (!tubesNet) return result;
  // Every file is tried, so that one failure does not leave the others stale as well.
  for (const int rc : {tubesNet->SavePaths(0), tubesNet->SavePaths(1), tubesNet->SaveBuildingPlans()})
    if (rc != 0) result = -1;
  return result;
}

void EAIController::Release() {
  ++releases;
  itemsNet = ItemsNet();
  routedPath.reset();
  tubesNet.reset();
  // The mission's entities are gone by now: the net is freed without touching them.
  energyNet.reset();
  lastTime = -1.0f;
  player = nullptr;
  active = false;
  restartClock = 0;
}

void EAIController::Tick(float gameTime) {
  ++ticks;
  const float dt = lastTime < 0.0f ? 0.0f : gameTime - lastTime;
  lastTime = gameTime;
  if (energyNet) {
    energyNet->DistributeEnergy(dt, player);
    energyNet->AccumulateFlow();
  }
  if (tubesNet) DistributeTubeWater(dt, player);
}

void EAIController::OnBuildingPlaced(Entity* b) {
  StubTrace("EAIController::OnBuildingPlaced %08x", b ? b->props.id : 0);
  if (b && tubesNet) {
    if (!SkippedInPlan(b)) tubesNet->AddBuildingToPlan(b);
    if (b->tmpl && (b->tmpl->flags & kTemplateFlagTubeNet)) {
      LogEai("        try to connect with HQ (tubes net)\n");
      tubesNet->AddBuilding(b);
      if (active) {
        if (tubesNet->ConnectBuilding(b, player)) {
          LogEai("           path finded in plan\n");
        } else if (TubePath* path = RouteTubeToHQ(b)) {
          TakeRoutedPath(path);
          LogEai("           path finded - building connection\n");
        } else {
          LogEai("           DID NOT find path\n");
        }
      }
      tubesNet->CreateRealTubes(player, 1);
    }
  }
  RebuildEnergyNet();
  CheckHQConnections();
}

void EAIController::OnBuildingBuilt(Entity* b) {
  StubTrace("EAIController::OnBuildingBuilt %08x", b ? b->props.id : 0);
  RebuildEnergyNet();
}

void EAIController::OnProductionDone(const UnitTemplate*, Entity*) { StubTrace("EAIController::OnProductionDone"); }

void EAIController::CheckHQConnections() {
  PlayerRecord* rec = player;
  if (!rec) return;
  for (Entity* e = rec->first_entity; e; e = e->next) e->props.tube_connected = 0;
  if (tubesNet) tubesNet->LookWhoIsWithHQ();
}

// STUB: the economic AI's planner forgets the building here.
void EAIController::RemoveBuilding(Entity* building) {
  StubTrace("EAIController::RemoveBuilding %08x", building ? building->props.id : 0);
  ++removedBuildings;
  RebuildEnergyNet(building);
  if (building && tubesNet) {
    tubesNet->RemoveBuilding(building);
    CheckHQConnections();
  }
}

bool EAIController::Holds(const Entity* e) const {
  return (energyNet && energyNet->Holds(e)) || (tubesNet && tubesNet->Holds(e));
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
