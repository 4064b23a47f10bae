// The real-time states that serve damaged groups (their own Ant or Spider, or the service unit of
// a REPAIR group), keep served units at a working distance from their repairer, take ships out of
// a shipyard, and run convoys: transporters that load an inter-isle group at a building and
// unload it at a target cell.
#include <algorithm>
#include <cstdint>
#include <vector>

#include "ai/AIT.h"
#include "ai/TAICommandState.h"
#include "buildings/BuildingBase.h"
#include "core/PlayerTable.h"
#include "net/GameServer.h"
#include "objects/Entity.h"
#include "scenario/UnitTemplate.h"
#include "services/CLogManager.h"
#include "services/GameConstants.h"
#include "terrain/GridTypes.h"
#include "units/AircraftUnit.h"
#include "units/PathPointList.h"
#include "units/RangeSearch.h"
#include "terrain/Grid.h"
#include "units/UnitBase.h"
#include "units/UnitKlaywor.h"

namespace {

constexpr int kTypeAnt = 2, kTypeSpider = 36, kTypeHQMilitary = 68;
constexpr int32_t kDone = -1;
// A ship puts its cargo ashore within a land group's arrival radius of the unloading point, where
// its cargo steps onto the point's own isle, or where it lies when it can get no nearer: the water
// convoy's own radius (450 world units) takes in the home shore when the point lies across a
// strait, and the cargo landed there.
constexpr int64_t kUnloadingReach = 10000;

Entity* Find(uint32_t id) { return id && id != 0xFFFFFFFFu ? theGameServer().FindEntityById(id) : nullptr; }
UnitBase* FindUnit(uint32_t id) { return dynamic_cast<UnitBase*>(Find(id)); }
const char* NameOf(const Entity* e) { return e && e->tmpl ? e->tmpl->name.c_str() : ""; }
bool IsUnit(const Entity* e) { return e->tmpl && e->tmpl->kind == TEMPLATE_UNIT; }
bool InUnit(const Entity* e) {
  const Entity* c = e->Carrier();
  return c && IsUnit(c);
}
bool CanMoveThisTurn(const UnitBase* u) {
  return static_cast<float>(u->props.ap) >= static_cast<float>(u->props.ap_per_turn) * u->min_ap_fraction;
}
int MaxSide(const Entity* e) { return e->tmpl ? std::max(e->tmpl->footprint.length, e->tmpl->footprint.width) : 0; }
int64_t Squared2D(const Entity* a, int64_t x, int64_t y) {
  const int64_t dx = a->props.x - x, dy = a->props.y - y;
  return dx * dx + dy * dy;
}
int64_t CellWorld(int cell) { return int64_t{cell} * 8 - kGridWorldHalf; }

// The approach search weighs the points left on arrival against the distance, so that a building
// beyond this turn's reach keeps the transporter where it is, turn after turn, within the arrival
// radius of its convoy: one that cannot reach the building from where it stands heads instead for
// the reachable cell nearest to it.
void ApproachBuilding(UnitBase* t, Entity* building, int* x, int* y, int* dir) {
  t->FindApproachPlace(building, x, y, dir);
  if (*x != t->props.x || *y != t->props.y) return;
  t->FindTransporters();
  if (t->props.transporter_list && t->props.transporter_list->Contains(building)) return;
  const int cs = std::max(1, t->GetCellSize());
  const int64_t ci = (int64_t{building->props.x} - t->props.x) / cs + 50;
  const int64_t cj = (int64_t{building->props.y} - t->props.y) / cs + 50;
  int slot = -1;
  if (t->FindMovePlace(static_cast<int>(std::clamp<int64_t>(ci, -1000, 1000)),
                       static_cast<int>(std::clamp<int64_t>(cj, -1000, 1000)), x, y, &slot))
    *dir = ToWorldDir(slot);
}

// Whether some transporter of the convoy still carries units.
bool CarriesCargo(const TAIGroup* g) {
  for (uint16_t i = 0; i < g->units->Count(); ++i)
    if (const Entity* t = g->units->Get(i); t && t->props.cargo_free < t->props.cargo_capacity) return true;
  return false;
}

// One served entry with its remaining energy; -1 marks it done.
struct Served {
  TAIUnitList* list;
  bool Open(uint16_t i) const { return list->Get(i) && list->GetValue(i) != kDone; }
  bool AnyOpen() const {
    for (uint16_t i = 0; i < list->Count(); ++i)
      if (Open(i)) return true;
    return false;
  }
};

}  // namespace

int AIT::ConvoyTargetIsle(const TAIGroup* group, bool withNeutral) {
  constexpr int kNone = 99;
  const Entity* first = group ? group->FirstUnit() : nullptr;
  if (!first || !theGrid) return kNone;
  const int64_t gx = (int64_t{first->props.x} + kGridWorldHalf) / 8, gy = (int64_t{first->props.y} + kGridWorldHalf) / 8;
  if (gx < 0 || gy < 0 || !theGrid->get_cluster(static_cast<unsigned>(gx), static_cast<unsigned>(gy))) return kNone;
  const PlayerRecord* own = thePlayerTable().get(player);
  int result = kNone;
  float best = 0.0f;
  for (int p : theGameServer().ListActivePlayers()) {
    if (p == kNeutralPlayer && !withNeutral) continue;
    const PlayerRecord* rec = thePlayerTable().get(p);
    if (!rec || !own || p >= kIsles || (p != kNeutralPlayer && rec->alliance == own->alliance)) continue;
    for (auto& column : clusters[p])
      for (const TAIIsleCluster& r : column) {
        if (!r.cluster) continue;
        const float dx = static_cast<float>(gx - r.cluster->origin_x), dy = static_cast<float>(gy - r.cluster->origin_y);
        const float d = dx * dx + dy * dy;
        if (d == 0.0f) return r.cluster->isle_id;
        if (result == kNone || d < best) {
          best = d;
          result = r.cluster->isle_id;
        }
      }
  }
  return result;
}

void AIT::LoadHeadquartersCarriers(UnitBase* transporter) {
  PlayerRecord* rec = thePlayerTable().get(player);
  for (Entity* e = rec ? rec->first_entity : nullptr; e; e = e->next) {
    const auto* k = dynamic_cast<const UnitKlaywor*>(e);
    if (!k || k->inside_type != kTypeHQMilitary || IsRegistered(e) || e == transporter || e->Carrier() == transporter)
      continue;
    if (!transporter->HasCargoSpaceFor(e->tmpl)) continue;
    if (Entity* carrier = e->Carrier())
      theGameServer().ChangeCarrier(e, transporter, carrier);
    else
      theGameServer().GoInside(e, transporter->props.id, 1);
  }
}

void AIT::AbandonSequence() {
  stateStack->Clear();
  state = 27;
}

// ---- Group start of DAMAGED and CONVOY groups ----

void AIT::StartDamaged(TAIGroup* g) {
  switch (PlanRepair(g)) {
    case 0:
      EndDamagedState(g);
      state = 27;
      return;
    case 1: state = 21; return;
    case 3:
      // The group first goes to its repairer: the group move step gives its units their order.
      if (g->path) {
        GroupMoveStep(g);
      } else {
        g->status = g->savedStatus;
        state = 27;
      }
      return;
    default: state = 27; return;
  }
}

void AIT::StartConvoy(TAIGroup* g) {
  if (g->flags & TAIGroup::MOVING) {
    if (!PutCargoAshore(g)) GroupMoveStep(g);
    return;
  }
  if (g->convoyReady && g->targetId) {
    state = 28;
    return;
  }
  if (g->hasCargo) {
    Entity* first = g->FirstUnit();
    state = first && Squared2D(first, CellWorld(g->targetCellX), CellWorld(g->targetCellY)) <= g->ArrivalRadius() ? 34 : 27;
    // Ready but out of the radius (the convoy orders measure it to the marker, this to the
    // marker's grid cell): it is planned again, or it would wait for ever.
    if (state == 27) {
      g->convoyReady = false;
      PutCargoAshore(g);
    }
    return;
  }
  OrderListOfUnits(g);
  state = 26;
}

// Away from its point, cargo that can step ashore on another isle than the home isle goes ashore
// where its transporter stands: carried on, it may ride for good towards a point where it was
// refused before, or one that a transporter crawling over land reaches only after many turns. The
// point becomes the transporter's own cell, so that the unloading takes it there.
bool AIT::PutCargoAshore(TAIGroup* g) {
  const UnitBase* t = g->hasCargo && theGrid ? TransporterAshore(g) : nullptr;
  if (!t) return false;
  LogTai("\n\t\t\tTransporter %s puts its cargo ashore where it stands", NameOf(t));
  unsigned gx = 0, gy = 0;
  theGrid->world_to_grid(t->props.x, t->props.y, &gx, &gy);
  g->targetCellX = static_cast<int>(gx);
  g->targetCellY = static_cast<int>(gy);
  g->flags &= ~TAIGroup::MOVING;
  g->path.reset();
  g->convoyReady = true;
  g->targetId = 0;
  state = 34;
  return true;
}

// ---- Damaged and repairing groups ----

void AIT::StepDamagedGroup() {
  LogTai("\n\t\t\t\tGroup : damaged execution");
  TAIGroup* g = currentGroup;
  if (!g) {
    AbandonSequence();
    return;
  }
  Entity* repairer = Find(g->repairerId);
  if (!repairer) {
    stateStack->Clear();
    EndDamagedState(g);
    state = 27;
    return;
  }
  const int type = repairer->TypeId();
  TAIUnitList& order = *g->orderList;
  while (groupUnitCursor < groupUnitCount) {
    const uint16_t at = groupUnitCursor;
    Entity* e = order.Get(at);
    auto* u = dynamic_cast<UnitBase*>(e);
    stateStack->Push(21);
    if (!u || InUnit(u)) {
      stateStack->Clear();
      ++groupUnitCursor;
      continue;
    }
    if (u == repairer) {
      stateStack->Push(55);
    } else if (type == kTypeAnt || type == kTypeSpider) {
      const float away = type == kTypeAnt ? 900.0f : 48400.0f, near = type == kTypeAnt ? 2025.0f : 25600.0f;
      const float d = ScaledDistance(u, repairer);
      if (order.GetValue(at) == kDone) {
        if (d >= away) {
          stateStack->Pop();
          ++groupUnitCursor;
          continue;
        }
        stateStack->Push(65);
      } else if (d > near) {
        stateStack->Push(66);
      } else {
        stateStack->Pop();
        ++groupUnitCursor;
        continue;
      }
    }
    workingUnitId = lowLevelUnitId = u->props.id;
    ++groupUnitCursor;
    LogTai("\n\t\t\t\t\tWSLowFindRangeStartExecution ( working unit : %s )", NameOf(u));
    state = u->RTFindRangeStart();
    return;
  }
  groupUnitCursor = 0;
  const EntityProps& r = repairer->props;
  const float max = r.energy_max > 0 ? static_cast<float>(r.energy_max) : 1.0f;
  // The second share is taken of the maximum energy, not of the maximum action points.
  if (!g->units->Contains(repairer) || static_cast<float>(r.energy) / max <= 0.3f ||
      static_cast<float>(r.ap) / max <= 0.3f)
    state = 27;
}

void AIT::StepRepairingGroup() {
  LogTai("\n\t\t\t\tGroup : repair execution");
  TAIGroup* g = currentGroup;
  for (; g && groupUnitCursor < g->orderList->Count(); ++groupUnitCursor) {
    auto* u = dynamic_cast<UnitBase*>(g->orderList->Get(groupUnitCursor));
    if (!u || InUnit(u) || !u->IsServiceUnit()) continue;
    stateStack->Push(22);
    stateStack->Push(60);
    workingUnitId = lowLevelUnitId = u->props.id;
    ++groupUnitCursor;
    state = u->RTFindRangeStart();
    return;
  }
  groupUnitCursor = 0;
  state = 27;
}

// 55-59 serve the repairer's own group, 60-64 the damaged group that a REPAIR group's unit serves.
void AIT::StepRepairService() {
  static const char* const kOwnNames[5] = {"WSUnitRepairOwnGroupExecution", "WSUnitRepairOwnGroup2Execution",
                                           "WSUnitRepairOwnGroup3Execution", "WSUnitRepairOwnGroup4Execution",
                                           "WSUnitRepairOwnGroup5Execution"};
  static const char* const kOtherNames[5] = {"WSUnitRepairOtherGroupExecution", "WSUnitRepairOtherGroup2Execution",
                                             "WSUnitRepairOtherGroup3Execution", "WSUnitRepairOtherGroup4Execution",
                                             "WSUnitRepairOtherGroup5Execution"};
  const bool other = state >= 60;
  const int base = other ? 60 : 55, step = state - base;
  TAIGroup* g = currentGroup;
  if (!g) {
    AbandonSequence();
    return;
  }
  UnitBase* u = other ? FindUnit(lowLevelUnitId) : FindUnit(g->repairerId);
  if (!other && !u && !Find(g->repairerId)) {
    stateStack->Clear();
    EndDamagedState(g);
    state = 27;
    return;
  }
  if (!u) {
    state = stateStack->Pop();
    return;
  }
  LogTai("\n\t\t\t\t%s ( %s )", other ? kOtherNames[step] : kOwnNames[step], NameOf(u));
  TAIGroup* damaged = other ? FindDamagedGroupServedBy(u) : g;
  if (!damaged) {
    stateStack->Clear();
    EndRepairTask(g);
    state = 27;
    return;
  }
  auto endLink = [&] {
    if (other)
      EndRepairTask(g);
    else
      EndDamagedState(g);
  };
  lowLevelUnitId = u->props.id;
  Served served{damaged->orderList.get()};
  TAIUnitList& list = *served.list;
  const int owner = u->props.owner;
  // A service that gives nothing cannot go on: the entry is done, so that the sequence ends.
  auto take = [&](uint16_t i, int used, bool repair) {
    const int32_t value = list.GetValue(i);
    const int32_t left = value - used;
    if (used <= 0 || used >= value || (repair && left < Ant_RepairEnergyPerHealthPoint))
      list.SetValue(i, kDone);
    else
      list.SetValue(i, left);
  };
  auto serviceTarget = [&](uint16_t i, int flagBit) -> Entity* {
    Entity* t = served.Open(i) ? list.Get(i) : nullptr;
    if (!t || !u->IsServiceTarget(t)) return nullptr;
    return flagBit < 0 || (u->GetServiceFlags(t) & flagBit) ? t : nullptr;
  };
  auto recharge = [&](uint16_t i, Entity* t) {
    const int32_t value = list.GetValue(i);
    const int amount = u->GetServiceFlags(t) & 2 ? static_cast<int>(0.7f * static_cast<float>(value)) : value;
    take(i, u->ServiceRecharge(t, amount), false);
  };
  auto repair = [&](uint16_t i, Entity* t) {
    const int32_t value = list.GetValue(i);
    const int amount = u->GetServiceFlags(t) & 1 ? static_cast<int>(0.3f * static_cast<float>(value)) : value;
    take(i, u->ServiceRepair(t, amount), true);
  };
  auto served79 = [&](int pushed) {
    stateStack->Push(pushed);
    TAICommandState::SetCommand(owner, TAICommandState::WORK_ACTION);
    state = 79;
  };
  switch (step) {
    case 0: {
      u->ScanServiceTargets();
      int lastPending = -1;
      for (uint16_t i = 0; i < list.Count(); ++i) {
        if (!served.Open(i) || list.Get(i) == u) continue;
        if (u->IsServiceTarget(list.Get(i))) {
          state = base + 1;
          return;
        }
        lastPending = i;
      }
      if (lastPending >= 0) {
        const int range = u->GetServiceRange();
        if (u->FindPlaceNearObject(list.Get(static_cast<uint16_t>(lastPending)), range * range, true)) {
          stateStack->Push(base + 1);
          u->rt_action = 0;
          state = u->RTCommandMove(u->rt_dest_x, u->rt_dest_y, u->rt_dest_dir);
          return;
        }
        // No place to serve from: the pending units wait for the next turn.
      }
      stateStack->Clear();
      endLink();
      state = 27;
      return;
    }
    case 1:
      if (u->props.ap >= u->GetRechargeAPCost())
        for (uint16_t i = 0; i < list.Count(); ++i)
          if (Entity* t = serviceTarget(i, 1)) {
            recharge(i, t);
            served79(served.Open(i) ? base + 2 : base + 1);
            return;
          }
      state = base + 2;
      return;
    case 2:
      if (u->props.ap >= u->GetRepairAPCost())
        for (uint16_t i = 0; i < list.Count(); ++i)
          if (Entity* t = serviceTarget(i, 2)) {
            repair(i, t);
            served79(served.Open(i) ? base + 3 : base + 1);
            return;
          }
      state = base + 3;
      return;
    case 3: {
      if (u->props.ap < u->GetServiceMinAP()) {
        state = base + 4;
        return;
      }
      for (uint16_t i = 0; i < list.Count(); ++i) {
        Entity* t = serviceTarget(i, -1);
        if (!t) continue;
        const int flags = u->GetServiceFlags(t);
        bool any = false;
        if ((flags & 4) && list.GetValue(i) >= u->GetUpgradeEnergyCost()) {
          u->ServiceUpgrade(t, list.GetValue(i));
          list.SetValue(i, kDone);
          any = true;
        } else {
          if ((flags & 1) && u->props.ap >= u->GetRechargeAPCost()) {
            recharge(i, t);
            any = true;
          }
          if ((flags & 2) && served.Open(i) && u->props.ap >= u->GetRepairAPCost()) {
            repair(i, t);
            any = true;
          }
          if (!(flags & 3)) list.SetValue(i, kDone);
        }
        if (any) {
          served79(base + 4);
          return;
        }
        break;
      }
      state = base + 4;
      return;
    }
    default: {
      u->ScanServiceTargets();
      if (u->TypeId() == kTypeAnt) u->RefillEnergyFromNet();
      bool open = false;
      for (uint16_t i = 0; i < list.Count() && !open; ++i) open = served.Open(i) && list.Get(i) != u;
      if (!open) {
        endLink();
        state = 27;
        return;
      }
      const int ap = u->props.ap;
      if (!(ap > u->GetRepairAPCost() && ap > u->GetRechargeAPCost() && ap > u->GetServiceMinAP())) {
        state = 27;
        return;
      }
      stateStack->Push(base);
      state = 68;
      return;
    }
  }
}

// 65 keeps a served unit away from its repairer, 66 brings an unserved one near. Only the Ant and
// the Spider have such distances; a unit served by a building stays where it is.
void AIT::StepKeepDistance() {
  const bool away = state == 65;
  TAIGroup* g = currentGroup;
  UnitBase* u = FindUnit(lowLevelUnitId);
  if (!u || !g) {
    state = stateStack->Pop();
    return;
  }
  LogTai("\n\t\t\t\t%s ( %s )", away ? "WSUnitGoAwayRepairerExecution" : "WSUnitGoNearRepairerExecution", NameOf(u));
  Entity* repairer = Find(g->repairerId);
  if (!repairer) {
    stateStack->Clear();
    EndDamagedState(g);
    state = 27;
    return;
  }
  int distance = 0;
  if (repairer->TypeId() == kTypeAnt)
    distance = away ? 3025 : 625;
  else if (repairer->TypeId() == kTypeSpider)
    distance = away ? 90000 : 10000;
  if (distance == 0 || !u->FindPlaceNearObject(repairer, distance, false)) {
    state = stateStack->Pop();
    return;
  }
  u->rt_action = 0;
  state = u->RTCommandMove(u->rt_dest_x, u->rt_dest_y, u->rt_dest_dir);
}

void AIT::StepLeaveShipyard() {
  UnitBase* u = FindUnit(lowLevelUnitId);
  if (!u) {
    state = stateStack->Pop();
    return;
  }
  LogTai("\n\t\t\t\tWSUnitLeaveShipyardExecution ( %s )", NameOf(u));
  Entity* yard = u->FindNearbyShipyard();
  const int side = yard ? MaxSide(yard) + MaxSide(u) : 0;
  const int distance = static_cast<int>(static_cast<float>(side * side) * 1.13f);
  if (!yard || !u->FindPlaceNearObject(yard, distance, false)) {
    state = stateStack->Pop();
    return;
  }
  u->rt_action = 0;
  state = u->RTCommandMove(u->rt_dest_x, u->rt_dest_y, u->rt_dest_dir);
}

// ---- Convoys ----

void AIT::StepConvoyLoading() {
  TAIGroup* g = currentGroup;
  if (!g) {
    AbandonSequence();
    return;
  }
  Entity* building = Find(g->targetId);
  auto lost = [&] {
    stateStack->Clear();
    g->targetId = 0;
    g->targetGroup = nullptr;
    state = 27;
  };
  if (state == 28) {
    LogTai("\n\t\t\t\tGroup : convoy start loading execution");
    groupUnitCursor = 0;
    if (!building) {
      stateStack->Clear();
      g->convoyReady = false;
      state = 27;
      return;
    }
    g->targetGroup = FindInterIsleGroup();
    if (!g->targetGroup) {
      OrderListOfUnits(g);
      stateStack->Clear();
      state = 26;
      return;
    }
    TAIUnitList& order = *g->orderList;
    order.Clear();
    for (uint16_t i = 0; i < g->units->Count(); ++i)
      if (Entity* e = g->units->Get(i))
        order.AddWithValue(e, static_cast<int32_t>(std::min(ScaledDistance(e, building), 2.0e9f)));
    order.SortByValueAscending();
    groupUnitCount = order.Count();
    g->hasCargo = false;
    state = 29;
    return;
  }
  if (state == 29) {
    LogTai("\n\t\t\t\tGroup : convoy run loading execution");
    while (groupUnitCursor < g->orderList->Count()) {
      stateStack->Push(29);
      stateStack->Push(30);
      auto* t = dynamic_cast<UnitBase*>(g->orderList->Get(groupUnitCursor));
      if (t && building && t->Carrier() == building) {
        LogTai("\n\t\t\tWorking unit %s is already in target building, skip to loading units", NameOf(t));
        stateStack->Clear();
        stateStack->Push(29);
        workingUnitId = lowLevelUnitId = t->props.id;
        ++groupUnitCursor;
        state = 33;
        return;
      }
      if (t && building && !InUnit(t) && CanMoveThisTurn(t)) {
        workingUnitId = lowLevelUnitId = t->props.id;
        ++groupUnitCursor;
        state = t->RTFindRangeStart();
        return;
      }
      stateStack->Pop();
      stateStack->Pop();
      ++groupUnitCursor;
    }
    g->targetId = 0;
    g->targetGroup = nullptr;
    g->hasCargo = CarriesCargo(g);
    if (g->hasCargo) g->convoyReady = false;
    groupUnitCursor = 0;
    state = 27;
    return;
  }
  UnitBase* t = FindUnit(workingUnitId);
  if (!t) {
    if (state == 31) {
      stateStack->Clear();
      groupUnitCursor = 0;
      state = 14;
    } else {
      state = stateStack->Pop();
    }
    return;
  }
  if (!building) {
    lost();
    return;
  }
  const uint32_t buildingId = building->props.id;
  switch (state) {
    case 30: {
      LogTai("\n\t\t\t\tGroup : convoy run2 loading execution ( working unit : %s )", NameOf(t));
      int x = 0, y = 0, dir = 0;
      ApproachBuilding(t, building, &x, &y, &dir);
      stateStack->Push(31);
      t->rt_action = 0;
      state = t->RTCommandMove(x, y, dir);
      return;
    }
    case 31:
      LogTai("\n\t\t\t\tGroup : convoy run3 loading execution ( working unit : %s )", NameOf(t));
      stateStack->Push(32);
      lowLevelUnitId = t->props.id;
      state = 68;
      return;
    case 32: {
      LogTai("\n\t\t\t\tGroup : convoy run4 loading execution ( working unit : %s )", NameOf(t));
      t->FindTransporters();
      if (!t->props.transporter_list || !t->props.transporter_list->Contains(building)) {
        stateStack->Clear();
        state = 25;
        return;
      }
      const float reach = 1.5f * static_cast<float>(MaxSide(building) + MaxSide(t));
      if (static_cast<float>(Squared2D(t, building->props.x, building->props.y)) <= reach * reach) {
        theGameServer().GoInside(t, buildingId, 1);
        state = 33;
        return;
      }
      int x = 0, y = 0, dir = 0;
      ApproachBuilding(t, building, &x, &y, &dir);
      stateStack->Push(33);
      t->rt_action = 0;
      state = t->RTCommandMoveEnter(x, y, dir, static_cast<int>(buildingId));
      return;
    }
    default: {
      LogTai("\n\t\t\t\tGroup : convoy run5 loading execution ( working unit : %s )", NameOf(t));
      if (building->IsBuilding()) static_cast<BuildingBase*>(building)->ServiceUnit(static_cast<int>(t->props.id));
      TAIGroup* cargo = g->targetGroup;
      if (cargo) cargo->RemoveMissingUnits();
      // The first transporter also takes the Klaywors carrying a military headquarters to an
      // enemy or neutral isle that has none of ours yet.
      if (groupUnitCursor == 1 && !hqCarrierAtHome) {
        const int isle = ConvoyTargetIsle(g, true);
        if (IsleExists(isle) && isle != player && !isleHasOwnHq[isle]) LoadHeadquartersCarriers(t);
      }
      while (cargo && cargo->units->Count() > 0) {
        Entity* unit = cargo->units->Get(0);
        if (!unit) {
          cargo->RemoveUnitAt(0);
          continue;
        }
        if (!t->HasCargoSpaceFor(unit->tmpl)) break;
        Entity* carrier = unit->Carrier();
        const bool loaded = carrier ? theGameServer().ChangeCarrier(unit, t, carrier)
                                    : theGameServer().GoInside(unit, t->props.id, 1);
        if (!loaded) break;
        LogTai("\n Loading unit %s to transporter : %s", NameOf(unit), NameOf(t));
        cargo->RemoveUnit(unit);
        SetRegistered(unit, false);
        if (cargo->status == TAIGroup::DESTROYED) break;
      }
      theGameServer().SendEntityOut(building, t->props.id);
      stateStack->Clear();
      state = 29;
      return;
    }
  }
}

// The reach keeps the cargo off another isle's shore (the home shore across a strait); a ship
// already beside the point's own isle puts it ashore there and the units walk, rather than keep it
// aboard for the turns a slow ship takes to creep along that coast to the point.
bool AIT::LandsOnPointIsle(UnitBase* t, const TAIGroup* g) {
  if (!theGrid) return false;
  const int pointIsle = IsleAtCell(g->targetCellX, g->targetCellY);
  if (pointIsle < 0 || pointIsle >= kIsles) return false;
  for (const Entity* unit : t->props.cargo)
    if (ExitIsleOf(t, unit) == pointIsle) return true;
  return false;
}

int AIT::ExitIsleOf(UnitBase* t, const Entity* unit) {
  Vec3 at = {0, 0, 0};
  int dir = 0, mask = 0;
  if (!theGrid || !unit || !t->FindExitPlace(unit->tmpl, &at, &dir, &mask)) return -1;
  unsigned gx = 0, gy = 0;
  theGrid->world_to_grid(static_cast<int>(at.x), static_cast<int>(at.z), &gx, &gy);
  return IsleAtCell(static_cast<int>(gx), static_cast<int>(gy));
}

// An aircraft puts its cargo down only where it lands; a transporter inside a carrier has no place
// of its own.
UnitBase* AIT::TransporterAshore(const TAIGroup* g) {
  for (uint16_t i = 0; i < g->units->Count(); ++i) {
    auto* t = dynamic_cast<UnitBase*>(g->units->Get(i));
    if (!t || t->Carrier() || dynamic_cast<const AircraftUnit*>(t)) continue;
    for (const Entity* unit : t->props.cargo)
      if (const int isle = ExitIsleOf(t, unit); isle >= 0 && isle < kIsles && isle != player) return t;
  }
  return nullptr;
}

void AIT::StepConvoyUnloading() {
  TAIGroup* g = currentGroup;
  if (!g) {
    AbandonSequence();
    return;
  }
  TAIUnitList& order = *g->orderList;
  if (state == 34) {
    LogTai("\n\t\t\t\tGroup : convoy start unloading execution");
    g->targetGroup = nullptr;
    g->targetId = 0;
    groupUnitCursor = 0;
    unloadRefused = false;
    if (g->targetCellX == -1 && g->targetCellY == -1) {
      stateStack->Clear();
      g->convoyReady = false;
      state = 27;
      return;
    }
    const int64_t px = CellWorld(g->targetCellX), py = CellWorld(g->targetCellY);
    order.Clear();
    for (uint16_t i = 0; i < g->units->Count(); ++i)
      if (Entity* e = g->units->Get(i))
        order.AddWithValue(e, static_cast<int32_t>(std::min<int64_t>(Squared2D(e, px, py), INT32_MAX)));
    order.SortByValueAscending();
    // The values become the transporters' unload cursors.
    for (uint16_t i = 0; i < order.Count(); ++i) order.SetValue(i, 0);
    groupUnitCount = order.Count();
    state = 35;
    return;
  }
  if (state == 35) {
    LogTai("\n\t\t\t\tGroup : convoy run unloading execution");
    while (groupUnitCursor < order.Count()) {
      stateStack->Push(35);
      stateStack->Push(38);
      auto* t = dynamic_cast<UnitBase*>(order.Get(groupUnitCursor));
      if (t && !InUnit(t) && CanMoveThisTurn(t)) {
        workingUnitId = lowLevelUnitId = t->props.id;
        ++groupUnitCursor;
        state = t->RTFindRangeStart();
        return;
      }
      stateStack->Pop();
      stateStack->Pop();
      ++groupUnitCursor;
    }
    g->targetId = 0;
    g->targetGroup = nullptr;
    // Units still aboard are not unloaded. Short of the point, the convoy goes on towards it next
    // turn. Where a unit could not leave, the convoy is planned again: it may pick another point
    // of the isle, rather than being held ready at one where no unit can step ashore.
    const Entity* first = g->FirstUnit();
    g->hasCargo = CarriesCargo(g);
    g->convoyReady = !unloadRefused && g->hasCargo && first &&
                     Squared2D(first, CellWorld(g->targetCellX), CellWorld(g->targetCellY)) <= g->ArrivalRadius();
    unloadRefused = false;
    groupUnitCursor = 0;
    state = 27;
    return;
  }
  UnitBase* t = FindUnit(workingUnitId);
  if (!t) {
    state = stateStack->Pop();
    return;
  }
  auto* air = dynamic_cast<AircraftUnit*>(t);
  switch (state) {
    case 36:
      LogTai("\n\t\t\t\tGroup : convoy run1 unloading execution ( working unit : %s )", NameOf(t));
      if (!air) {
        stateStack->Pop();
        state = 35;
        return;
      }
      if (int x = 0, y = 0, dir = 0; air->FindLandingPlace(&x, &y, &dir)) {
        LogTai("\n\t\t\t\t\tair_unit found place for landing");
        stateStack->Push(37);
        t->rt_action = 0;
        state = t->RTCommandMove(x, y, dir);
        return;
      }
      stateStack->Clear();
      state = 35;
      return;
    case 37:
      LogTai("\n\t\t\t\tGroup : convoy run1A unloading execution ( working unit : %s )", NameOf(t));
      if (air && air->CanLand()) {
        LogTai("\n\t\t\t\t\tair_unit can land, start landing ***");
        air->Land();
        stateStack->Push(39);
        t->rt_action = 0;
        state = 79;
        return;
      }
      state = 36;
      return;
    case 38: {
      LogTai("\n\t\t\t\tGroup : convoy run2 unloading execution ( working unit : %s )", NameOf(t));
      const int cs = std::max(1, t->GetCellSize());
      const int ci = static_cast<int>((CellWorld(g->targetCellX) - t->props.x) / cs) + 50;
      const int cj = static_cast<int>((CellWorld(g->targetCellY) - t->props.y) / cs) + 50;
      int x = t->props.x, y = t->props.y, slot = -1;
      // A place found, but the own cell (the shore lies between it and the point): it gets no
      // nearer. Without one, it has no move left this turn.
      unloadWhereItLies = t->FindMovePlace(ci, cj, &x, &y, &slot) && x == t->props.x && y == t->props.y;
      stateStack->Push(air ? 36 : 39);
      t->rt_action = 0;
      state = t->RTCommandMove(x, y, slot >= 0 ? ToWorldDir(slot) : t->props.direction);
      return;
    }
    default: {
      LogTai("\n\t\t\t\tGroup : convoy run3 unloading execution ( working unit : %s )", NameOf(t));
      if (!air && !unloadWhereItLies && !t->props.cargo.empty() &&
          Squared2D(t, CellWorld(g->targetCellX), CellWorld(g->targetCellY)) > kUnloadingReach &&
          !LandsOnPointIsle(t, g)) {
        LogTai("\n\t\t\tTransporter %s is not yet at the unloading point", NameOf(t));
        stateStack->Clear();
        state = 35;
        return;
      }
      const int index = order.IndexOf(t);
      int cursor = index >= 0 ? std::max(0, order.GetValue(static_cast<uint16_t>(index))) : 0;
      // One unit a call; the cursor passes the units that could not leave.
      if (cursor < static_cast<int>(t->props.cargo.size())) {
        Entity* unit = t->props.cargo[static_cast<size_t>(cursor)];
        if (unit && theGameServer().SendEntityOut(t, unit->props.id)) {
          LogTai("\n\t\t\tTransporter %s unloads %s", NameOf(t), NameOf(unit));
          AssignUnitToGroup(unit);
        } else {
          LogTai("\n\t\t\tTransporter can't unload %s", NameOf(unit));
          unloadRefused = true;
          ++cursor;
        }
        if (index >= 0) order.SetValue(static_cast<uint16_t>(index), cursor);
        return;
      }
      if (air) {
        if (air->CanTakeOff()) {
          LogTai("\n\t\t\tTransporter is takeing off");
          air->TakeOff();
          stateStack->Clear();
          stateStack->Push(40);
          state = 79;
          return;
        }
        // Left on the ground: it leaves the convoy, and the walk goes on with the next one.
        g->RemoveUnit(t);
        SetRegistered(t, false);
        if (index >= 0) order.RemoveAt(static_cast<uint16_t>(index));
        if (groupUnitCursor > 0) --groupUnitCursor;
      }
      stateStack->Clear();
      state = 35;
      return;
    }
  }
}
