/*
 * Runs one player's economy: it links the game's building events to the energy net, the tubes net,
 * the item tree and the planner. OnLoad fills these from the player's entity list and has to come
 * first, since the placed and built hooks return early without a player. Those hooks and
 * RemoveBuilding keep the counters, the nets and the headquarters flags in step with the
 * buildings. Tick ages the pending orders, steps the planner at intervals and then distributes
 * energy and water. The supply watch and the planner meet in pending and supplyAlarm, which hold
 * the timed planner steps back.
 */
#include "ai/EAIController.h"

#include <algorithm>

#include "ai/CombatStatistics.h"
#include "ai/EAIPlanner.h"
#include "buildings/EnergyNet.h"
#include "buildings/TubeWater.h"
#include "core/EntityLookups.h"
#include "core/ObjectFactory.h"
#include "core/PlayerTable.h"
#include "net/GameServer.h"
#include "objects/Entity.h"
#include "scenario/UnitTemplate.h"
#include "services/CLogManager.h"
#include "services/GameConstants.h"
#include "terrain/Grid.h"
#include "terrain/GridCluster.h"

namespace {
// Relay posts, tubes, tube centres and military relay posts are no planned buildings.
bool SkippedInPlan(const Entity* e) {
  const int type = e->TypeId();
  return type == EAIController::kTypeRelayPost || type == EAIController::kTypeRailwayTube ||
         type == EAIController::kTypeTubeCentre || type == EAIController::kTypeERPMilitary;
}

bool IsBuilding(const Entity* e) { return e && e->tmpl && e->tmpl->kind == TEMPLATE_BUILDING; }

// The item of a template: a unit or a building node.
int ItemOf(const ItemsNet& net, const UnitTemplate* t) {
  // A kind other than TEMPLATE_UNIT is looked up as a building. The -1 for a null template lets
  // callers test a single value for "no item".
  if (!t) return -1;
  return net.FindNode(t, t->kind == TEMPLATE_UNIT ? ItemsNet::kUnit : ItemsNet::kBuilding);
}

const GridCluster* ClusterUnder(const Entity* e) {
  if (!theGrid) return nullptr;
  unsigned gx = 0, gy = 0;
  theGrid->world_to_grid(e->props.x, e->props.y, &gx, &gy);
  return theGrid->get_cluster(gx, gy);
}

// Counted on the economy's own isle only; no cluster under it counts as own ground.
bool OnOwnIsle(const Entity* e, int isle) {
  const GridCluster* c = ClusterUnder(e);
  return !c || c->isle_id == isle;
}
}  // namespace

EAIController::EAIController() = default;
// pending is a raw linked list that no smart pointer frees, so destruction has to go through
// Release.
EAIController::~EAIController() { Release(); }

int EAIController::PlayerIndex() const { return player ? player->index : -1; }

int EAIController::OwnIsle() const {
  const int p = PlayerIndex();
  // Isle ids share their numbers with player indices, so a player with an isle of its own gets p
  // back directly. The fallback asks FindEconomyHQ instead of reading economyHQ, because
  // CountBuilding calls this before it has stored the headquarters' id.
  if (p < 0 || !theGrid || GetIsleCenter(p, nullptr)) return p;
  const Entity* hq = FindEconomyHQ(p);
  const GridCluster* c = hq ? ClusterUnder(hq) : nullptr;
  return c ? c->isle_id : p;
}

Entity* EAIController::EconomyHQ() const {
  if (economyHQ == kNoEntityId) return nullptr;
  Entity* e = theGameServer().FindEntityById(economyHQ);
  // The id alone is not enough: an entity that is no longer a headquarters, or now belongs to
  // another player, gives null here.
  return e && e->TypeId() == kTypeEconomyHQ && e->props.owner == PlayerIndex() ? e : nullptr;
}

float EAIController::Stock(int supply) const {
  // The entries must stay in the order of the Supply enum, because the supply number is the index:
  // kHighSteel is 3 and reads RES_SPECIAL_STEEL. A supply out of range, or no player, gives 0.
  static const int kStock[kSupplies] = {RES_ENERGY, RES_WATER, RES_STEEL, RES_SPECIAL_STEEL, RES_ALDINIUM, RES_IRON};
  return player && supply >= 0 && supply < kSupplies ? player->resources[kStock[supply]] : 0.0f;
}

void EAIController::OnLoad(PlayerRecord* rec) {
  const int p = rec ? rec->index : -1;
  LogEai("Player : %d\n", p);
  LogEai(" (OnLoad) Player ID :%d\n", p);
  Release();
  if (!rec) return;
  // Set only after Release, which nulls player. A null record therefore leaves the controller
  // emptied and without a player.
  player = rec;
  // The windows of the tube searches may hold another map's tiles.
  theTubeSearchWindows().MarkStale();
  LogEai("    Initializing energy net\n");
  CreateEnergyNet()->ScanForBuildings(rec->first_entity);
  LogEai("    Loading tubes net\n");
  tubesNet = std::make_unique<TubesNet>(rec);
  tubesNet->ScanForBuildings();
  tubesNet->LoadPaths(0);
  LogEai("    EAI - init and apply forms\n");
  planner = std::make_unique<EAIPlanner>(this);
  for (Entity* e = rec->first_entity; e; e = e->next) {
    if (!IsBuilding(e) || SkippedInPlan(e)) continue;
    // Buildings are written into the building plan only while EAI_IsActive is off, here as in
    // OnBuildingPlaced. FindNearestPlaceInPlan later looks for sites in that plan.
    if (!EAI_IsActive) tubesNet->AddBuildingToPlan(e);
    planner->AddBuilding(e);
    CountBuilding(e);
  }
  // The loaded tubes decide which buildings work from the first tick on.
  CheckHQConnections();
  LogEai("    Initializing items net\n");
  // The tree is built and the owned objects are marked before the planner looks for its key items,
  // and the saved file is read last, on top of the finished tree.
  itemsNet.Build(p);
  itemsNet.MarkOwnedObjects(p);
  planner->FindKeyItems();
  planner->MakeBuildBlocks();
  itemsNet.Load(p);
  LogEai(" (OnLoad - END OK) Player ID :%d\n", p);
}

EnergyNet* EAIController::CreateEnergyNet() {
  if (!energyNet) energyNet = std::make_unique<EnergyNet>();
  return energyNet.get();
}

void EAIController::RebuildEnergyNet(const Entity* removing) {
  if (!energyNet) return;
  LogEai("        energy net recomp\n");
  energyNet->Clear();
  // The building may still be in the player's entity list, so the scan is told which one to leave
  // out. The pointer is dropped right after the scan, so the net keeps no reference to a building
  // about to be freed.
  energyNet->removing = removing;
  energyNet->ScanForBuildings(player ? player->first_entity : nullptr);
  energyNet->removing = nullptr;
}

int EAIController::OnSave() {
  LogEai(" (OnSave) Player ID :%d\n", PlayerIndex());
  int result = 0;
  // Every file is tried, so that one failure does not leave the others stale as well.
  if (tubesNet)
    for (const int rc : {tubesNet->SavePaths(0), tubesNet->SavePaths(1), tubesNet->SaveBuildingPlans()})
      if (rc != 0) result = -1;
  if (player && itemsNet.Save(player->index) != 0) result = -1;
  return result;
}

void EAIController::Release() {
  ++releases;
  // Assigning an empty tree replaces the contents but keeps the member itself, so its readers find
  // an empty tree and no dangling pointer.
  itemsNet = ItemsNet();
  // The mission's entities are gone by now: the nets are freed without touching them.
  energyNet.reset();
  tubesNet.reset();
  routedPath.reset();
  planner.reset();
  ClearPending();
  aldiniumExhausted = ironExhausted = 0;
  planTimer = 0.0f;
  recovering = needHighSteel = restartClock = 0;
  supplyAlarm = 0;
  for (int i = 0; i < kSupplies; ++i) supplyState[i] = 0, peak[i] = 0.0f;
  for (int& c : counters) c = 0;
  economyHQ = kNoEntityId;
  lastTime = 0.0f;
  active = false;
  player = nullptr;
}

void EAIController::Tick(float gameTime) {
  ++ticks;
  if (EaiResourcesCheat && player) {
    float* r = player->resources;
    for (int i : {RES_IRON, RES_ALDINIUM, RES_SPECIAL_STEEL, RES_WATER}) r[i] = std::max(r[i], 500.0f);
    for (int i : {RES_STEEL, RES_ENERGY}) r[i] = std::max(r[i], 2000.0f);
  }
  // Runs before the timer check below, so an alarm raised here already holds the planner back in
  // this same tick.
  if (active && planner && planner->phase != 0 && planner->phase != 1) WatchSupplies();
  // With lastTime set to the current time the step below becomes 0, so time that passed before the
  // restart is not charged to orders, energy or water.
  if (restartClock) {
    lastTime = gameTime;
    restartClock = 0;
  }
  const float step = gameTime - lastTime;
  lastTime = gameTime;
  // While an order or an alarm stands, the timer starts again from 0 at each tick, so the planner
  // gets its timed step only after kPlanInterval of quiet. With steps of 0.5 it takes ten ticks to
  // reach 5.0.
  if (pending || supplyAlarm != kAlarmNone) planTimer = 0.0f;
  AgePendingOrders(step);
  planTimer += step;
  if (active && planTimer >= kPlanInterval) {
    planTimer = 0.0f;
    if (planner) planner->Step(nullptr, nullptr);
  }
  // Energy and water are distributed whether or not the AI is active; only the watch and the
  // planner step depend on that flag.
  if (energyNet) {
    energyNet->DistributeEnergy(step, player);
    energyNet->AccumulateFlow();
  }
  if (tubesNet) DistributeTubeWater(step, player);
}

void EAIController::UpdatePlan() {
  if (!active || !planner) return;
  // Requests made during a hold collapse into one flag, so several of them cause a single restart.
  // An inactive controller has already returned and records nothing.
  if (planHolds > 0) {
    planAsked = true;
    return;
  }
  LogEai("Player : %d\n", PlayerIndex());
  planner->Restart();
}

void EAIController::ReleasePlan() {
  // A release without a hold is ignored, so the count cannot go below zero. With two holds and a
  // restart asked for, the first release takes the count from 2 to 1 and returns; the second
  // reaches 0 and restarts the plan.
  if (planHolds <= 0 || --planHolds > 0 || !planAsked) return;
  planAsked = false;
  UpdatePlan();
}

// Uses tubesNet unchecked, so the caller must have made sure it exists, as OnBuildingPlaced does.
// A route from the plan is preferred; otherwise the path returned by RouteTubeToHQ belongs to this
// method until TakeRoutedPath takes it over.
void EAIController::ConnectToTubes(Entity* b) {
  if (tubesNet->ConnectBuilding(b, player)) {
    LogEai("           path finded in plan\n");
  } else if (TubePath* path = RouteTubeToHQ(b)) {
    TakeRoutedPath(path);
    LogEai("           path finded - building connection\n");
  } else {
    LogEai("           DID NOT find path\n");
  }
}

void EAIController::OnBuildingPlaced(Entity* b) {
  LogEai("Player : %d\n", PlayerIndex());
  if (!player || !b) return;
  CountBuilding(b);
  LogEai(" Player ID :%d\n", PlayerIndex());
  LogEai("        adding building_A : %s\n", b->tmpl ? b->tmpl->name.c_str() : "");
  RebuildEnergyNet();
  if (!tubesNet) return;
  if (IsBuilding(b) && !SkippedInPlan(b) && !EAI_IsActive) tubesNet->AddBuildingToPlan(b);
  if (b->tmpl && (b->tmpl->flags & kTemplateFlagTubeNet)) {
    LogEai("        try to connect with HQ (tubes net)\n");
    // The building has to be in the net before a route is sought for it, and CreateRealTubes comes
    // last so that it works on a net that already holds that route.
    tubesNet->AddBuilding(b);
    if (active) ConnectToTubes(b);
    tubesNet->CreateRealTubes(player, 1);
  } else if (tubesNet->SiteLevelsNode(b)) {
    // Levelling the junction would cut every link that meets there for good: the links end at
    // the building instead, as at one of the net's own.
    tubesNet->TakeNodesUnder(b);
    tubesNet->CreateRealTubes(player, 1);
  }
  CheckHQConnections();
}

void EAIController::OnBuildingBuilt(Entity* b) {
  LogEai("Player : %d\n", PlayerIndex());
  if (!player || !b) return;
  CountBuilding(b);
  LogEai(" Player ID :%d\n", PlayerIndex());
  LogEai("        adding building_B : %s\n", b->tmpl ? b->tmpl->name.c_str() : "");
  if (planner) planner->AddBuilding(b);
  RebuildEnergyNet();
  const int type = b->TypeId();
  // Factory types are turned into numbers starting at 1: type 50 gives 1 and type 53 gives 4.
  if (b->tmpl && (b->tmpl->flags & kTemplateFlagTubeNet) && type >= kTypeLightFactory && type <= kTypeShipyard)
    CombatStatistics::OnFactoryBuilt(PlayerIndex(), type - kTypeLightFactory + 1);
  CheckHQConnections();
  // Relay posts are left out because LinkToEnergyNet itself asks for relay posts, and each
  // finished one would otherwise ask for more.
  if (active && b->tmpl && (b->tmpl->flags & kTemplateFlagEnergyNode) && type != kTypeRelayPost &&
      type != kTypeSmallAirport && type != kTypeERPMilitary)
    LinkToEnergyNet(b);
  // Comes last because it may step the planner at once, which should then see the building in the
  // nets and the counters.
  OnProductionDone(b->tmpl, b);
}

void EAIController::OnProductionDone(const UnitTemplate* t, Entity* entity) {
  // The finished building's template is the one of its order.
  if (entity && entity->tmpl) t = entity->tmpl;
  // Walks the links rather than the orders, so the head and the middle of the list are unlinked in
  // the same way. Only the first matching order is dropped: two orders for one template need two
  // completions.
  for (PendingOrder** link = &pending; *link; link = &(*link)->next) {
    PendingOrder* o = *link;
    if (o->item < 0 || !t || o->item >= itemsNet.NodeCount() || itemsNet.GetNode(o->item).tmpl != t) continue;
    *link = o->next;
    delete o;
    break;
  }
  // The episode ends when its last order is gone, and this completion then does not step the
  // planner. Otherwise the planner is stepped at once with the finished template instead of
  // waiting for the timer, unless recovering is set.
  if (supplyAlarm != kAlarmNone && !pending) {
    recovering = 1;
    supplyAlarm = kAlarmNone;
    for (int& s : supplyState) s = 0;
  } else if (!recovering && active && planner) {
    LogEai("Player : %d\n", PlayerIndex());
    planner->Step(t, entity);
  }
}

void EAIController::CheckHQConnections() {
  if (!player) return;
  LogEai("        checking which buildings are connected to HQ\n");
  // The flags are cleared for the whole list first, so a building that has lost its route does not
  // keep an old mark. Without a tubes net they all stay 0.
  for (Entity* e = player->first_entity; e; e = e->next) e->props.tube_connected = 0;
  if (tubesNet) tubesNet->LookWhoIsWithHQ();
  LogEai("        checking which buildings are connected to HQ (END OK)\n");
}

void EAIController::RemoveBuilding(Entity* building) {
  ++removedBuildings;
  LogEai(" Player ID :%d\n", PlayerIndex());
  LogEai("        remove building\n");
  if (!building) return;
  UncountBuilding(building);
  // A lost headquarters is not used again, even while it is still dying.
  if (building->props.id == economyHQ) economyHQ = kNoEntityId;
  LogEai("        remove from tubes net\n");
  if (tubesNet) tubesNet->RemoveBuilding(building);
  CheckHQConnections();
  if (planner) planner->RemoveBuilding(building);
  RebuildEnergyNet(building);
  LogEai("        remove building (END - OK)\n");
}

namespace {
// The counters a building type adds to.
void CounterDelta(int type, int d, int* c, bool* isHQ) {
  using C = EAIController;
  *isHQ = false;
  // Mines, steel works, pumping stations and factories add to kProducers, the first three also to
  // a counter of their own. Power sources are not producers, and the headquarters changes no
  // counter but is reported through isHQ. A type without a case counts nowhere.
  switch (type) {
    case C::kTypeIronMine: c[C::kIronMines] += d, c[C::kProducers] += d; break;
    case C::kTypeAldiniumMine: c[C::kAldiniumMines] += d, c[C::kProducers] += d; break;
    case C::kTypeSteelWorks: c[C::kSteelWorks] += d, c[C::kProducers] += d; break;
    case C::kTypeSpecialSteelWorks: c[C::kSpecialSteelWorks] += d, c[C::kProducers] += d; break;
    case C::kTypePumpingStation: c[C::kPumpingStations] += d, c[C::kProducers] += d; break;
    case C::kTypeLightFactory: case C::kTypeHeavyFactory: case C::kTypeAirplaneFactory: case C::kTypeShipyard:
    case C::kTypeStructuresFactory: case C::kTypeBigAirport: case C::kTypeHarbour:
      c[C::kProducers] += d;
      break;
    case C::kTypePowerPlant: c[C::kPowerPlants] += d; break;
    case C::kTypeWindmill: case C::kTypeSolarPlant: case C::kTypeTidalPlant: c[C::kOtherPowerSources] += d; break;
    case C::kTypeEconomyHQ: *isHQ = true; break;
    default: break;
  }
}
}  // namespace

void EAIController::CountBuilding(Entity* b) {
  if (!IsBuilding(b) || !OnOwnIsle(b, OwnIsle())) return;
  bool isHQ = false;
  CounterDelta(b->TypeId(), 1, counters, &isHQ);
  // The headquarters counted last wins. Its id is kept instead of a pointer, so EconomyHQ can
  // notice that the entity is gone.
  if (isHQ) economyHQ = b->props.id;
}

void EAIController::UncountBuilding(Entity* b) {
  if (!IsBuilding(b)) return;
  bool isHQ = false;
  CounterDelta(b->TypeId(), -1, counters, &isHQ);
}

// ---- The tactical AI's unit requests ----

bool EAIController::CanProduce(const UnitTemplate* t) {
  if (!planner) return false;
  const int item = ItemOf(itemsNet, t);
  if (item < 0 || !planner->FindProducer(item)) return false;
  const int kind = t->kind == TEMPLATE_UNIT ? ItemsNet::kUnit : ItemsNet::kBuilding;
  if (itemsNet.IsAvailable(t, kind)) return true;
  // An unavailable item is still accepted when the first missing requirement is the item itself,
  // meaning nothing else is reported ahead of it.
  return itemsNet.FindFirstMissingRequirement(item) == item;
}

bool EAIController::IsRequested(const UnitTemplate* t) const {
  const int item = ItemOf(itemsNet, t);
  if (!planner || item < 0) return false;
  for (const WorkEntry* e = planner->unitRequests; e; e = e->next)
    if (e->item == item) return true;
  return false;
}

int EAIController::AddUnitRequest(int typeId, int count) {
  const int item = ItemOf(itemsNet, FindUnitTemplateByType(typeId));
  if (item < 0 || !planner) return -1;
  EAIPlanner::Append(&planner->unitRequests, item, count);
  return 0;
}

void EAIController::ClearUnitRequests() {
  if (!planner) return;
  // ReleaseSlots reads the request entries, so it must run before the list is deleted.
  planner->ReleaseSlots(planner->unitRequests);
  EAIPlanner::DeleteList(&planner->unitRequests);
}

int EAIController::GetRequestedTotal() const {
  int total = 0;
  for (const WorkEntry* e = planner ? planner->unitRequests : nullptr; e; e = e->next) total += e->count;
  return total;
}

int EAIController::GetRequestedCount(const UnitTemplate* t) const {
  const int item = ItemOf(itemsNet, t);
  if (!planner || item < 0) return 0;
  int n = 0;
  // Each matching entry adds one, whatever its count field holds; GetRequestedTotal is the method
  // that sums the counts.
  for (const WorkEntry* e = planner->unitRequests; e; e = e->next)
    if (e->item == item) ++n;
  return n;
}

int EAIController::GetPlannerPhase() const { return planner ? planner->phase : 0; }

bool EAIController::Holds(const Entity* e) const {
  return (energyNet && energyNet->Holds(e)) || (tubesNet && tubesNet->Holds(e));
}

void ForgetBuildingInEconomies(Entity* building) {
  if (!building || !building->tmpl || building->tmpl->kind != TEMPLATE_BUILDING) return;
  PlayerTable& players = thePlayerTable();
  // Each player's economy is asked, not just the owner's. Holds is the guard: a building the nets
  // have already let go of is passed over, so its counters are not lowered a second time.
  for (int p = 0; p < players.count; ++p)
    if (EAIController* economy = players.records[p].economy; economy && economy->Holds(building)) {
      LogGeneral("ForgetBuildingInEconomies: %s (%08x) was still in the nets of player %d\n",
                 building->tmpl->name.c_str(), building->props.id, p);
      economy->RemoveBuilding(building);
    }
}
