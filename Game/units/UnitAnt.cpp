// The service vehicle's rules: whom it can serve, what a service costs and brings, its buttons,
// clicks and buffered commands, the automatic mode, the AI's steps and the energy from the net.
// The timed sequence and the arm are in UnitAntArm.cpp.
#include "units/UnitAnt.h"

#include <algorithm>
#include <cstdint>
#include <vector>

#include "ai/EAIController.h"
#include "ai/TAICommandState.h"
#include "ai/TAIUnitList.h"
#include "buildings/EnergyNet.h"
#include "buildings/ItemsNet.h"
#include "core/EngineServices.h"
#include "core/ObjectFactory.h"
#include "core/PlayerTable.h"
#include "net/GameServer.h"
#include "objects/Detection.h"
#include "render/ConstAnim.h"
#include "scenario/MissionServices.h"
#include "scenario/UnitTemplate.h"
#include "services/GameConstants.h"
#include "terrain/Grid.h"
#include "units/ServiceUnits.h"
#include "units/UnitSpider.h"

using namespace service;

namespace {

constexpr int kMaxCandidates = 768;
constexpr int kHalfSquare = 151;  // the scan's square of 303 world units
constexpr int kMaxUpgrade = 3;

// At least 1, because the result is used as a divisor when energy is turned into health points.
int RepairEnergy() { return std::max(1, Ant_RepairEnergyPerHealthPoint); }

const char* NameOf(const Entity* e) { return e && e->tmpl ? e->tmpl->name.c_str() : ""; }

// What the owner's technology tree allows for the template.
int TreeUpgradeLevel(int owner, const UnitTemplate* t) {
  PlayerRecord* rec = thePlayerTable().get(owner);
  return rec && rec->economy ? rec->economy->GetItemsNet()->GetUpgradeLevel(t) : 0;
}

}  // namespace

UnitAnt::UnitAnt() : service_list(std::make_unique<TAIUnitList>(TAIUnitList::kWithValues)) {}

UnitAnt::~UnitAnt() { RemoveSupplyBeam(); }

// ---- The scan ----

void UnitAnt::ScanServiceTargets() {
  // Rebuilds the list of units and buildings this one can serve, each with its flags. Candidates
  // come from the grid cells around the unit and from the moving objects, then are narrowed by
  // side, need, means and distance. The list is a snapshot: it does not follow later changes until
  // the next scan.
  service_list->Clear();
  std::vector<Entity*> found;
  found.reserve(kMaxCandidates);
  // The same entity can turn up in several cells and again among the moving objects, so duplicates
  // are dropped here. Candidates past the limit are ignored.
  auto take = [&found](Entity* e) {
    if (static_cast<int>(found.size()) < kMaxCandidates && std::find(found.begin(), found.end(), e) == found.end())
      found.push_back(e);
  };
  if (theGrid) {
    const int last = static_cast<int>(kGridCells) - 1;
    // Adding 65536 makes the coordinate non-negative and the shift divides by 64, the width of a
    // cell. For x = 0 the columns run from 65385 >> 6 = 1021 to 65687 >> 6 = 1026. Clamping keeps
    // the scan on the map near its edges.
    const int c0 = std::clamp((props.x - kHalfSquare + 65536) >> 6, 0, last);
    const int c1 = std::clamp((props.x + kHalfSquare + 65536) >> 6, 0, last);
    const int r0 = std::clamp((props.y - kHalfSquare + 65536) >> 6, 0, last);
    const int r1 = std::clamp((props.y + kHalfSquare + 65536) >> 6, 0, last);
    for (int r = r0; r <= r1; ++r)
      for (int c = c0; c <= c1; ++c)
        if (const GridCell* cell = theGrid->get_cell(static_cast<unsigned>(c) * 8, static_cast<unsigned>(r) * 8))
          for (Entity* e : cell->objects)
            if (e && !e->props.BeingDestroyed() && e->tmpl &&
                (e->tmpl->kind == TEMPLATE_BUILDING || e->tmpl->kind == TEMPLATE_UNIT))
              take(e);
    // Moving objects are taken from the whole map if the own side detects them; the distance test
    // below removes the far ones.
    const uint32_t side = SideOf(props.owner);
    for (Entity* e : theGrid->moving_objects())
      if (e && e->tmpl && e->tmpl->move_type != 0 && IsDetectedBy(e, side)) take(e);
  }
  const Vec3 here = {static_cast<float>(props.x), static_cast<float>(props.height), static_cast<float>(props.y)};
  const bool apForService = props.ap > kServiceAP;
  for (Entity* e : found) {
    // The candidate's side is a bit mask of players and must contain this unit's owner. The & 31
    // keeps the shift within the word.
    if (e == this || !(SideOf(e->props.owner) & (1u << (props.owner & 31)))) continue;
    int flags = 0;
    // Each flag needs both a lack in the target and the means in this unit. Repair asks for the
    // energy of at least one health point; an upgrade is offered to the same owner's units, not to
    // allies.
    if (e->props.energy < e->props.energy_max && apForService && props.energy > 0) flags |= FLAG_RECHARGE;
    if (e->props.health < e->props.health_max && apForService && props.energy >= Ant_RepairEnergyPerHealthPoint)
      flags |= FLAG_REPAIR;
    if (e->props.owner == props.owner && props.ap > kUpgradeCost && props.energy > kUpgradeCost &&
        e->IsBelowMaxUpgrade())
      flags |= FLAG_UPGRADE;
    if (flags && e->DistanceToPoint(&here, false) <= static_cast<float>(kServiceRange))
      service_list->AddWithValue(e, flags);
  }
  LogTai("\n Units for recharge and repair ... ");
  for (uint16_t i = 0; i < service_list->Count(); ++i)
    LogTai("\n\t\t%s(%d)", NameOf(service_list->Get(i)), service_list->GetValue(i));
}

int UnitAnt::GetServiceFlags(Entity* target) const { return ListedFlags(this, target); }

bool UnitAnt::IsServiceTarget(Entity* target) { return target && service_list->Contains(target); }
bool UnitAnt::CanRecharge(Entity* target) { return (GetServiceFlags(target) & FLAG_RECHARGE) != 0; }
bool UnitAnt::CanRepair(Entity* target) { return (GetServiceFlags(target) & FLAG_REPAIR) != 0; }
bool UnitAnt::CanUpgrade(Entity* target) { return (GetServiceFlags(target) & FLAG_UPGRADE) != 0; }
bool UnitAnt::HasAnyService(Entity* target) {
  return (GetServiceFlags(target) & (FLAG_RECHARGE | FLAG_REPAIR | FLAG_UPGRADE)) != 0;
}

void UnitAnt::Recharge(int targetId, int amount) { StartService(targetId, KIND_RECHARGE, amount); }
void UnitAnt::Repair(int targetId, int amount) { StartService(targetId, KIND_REPAIR, amount); }
void UnitAnt::Upgrade(int targetId, int) { StartService(targetId, KIND_UPGRADE, -1); }

// ---- Starting and applying a service ----

void UnitAnt::StartService(int targetId, int kind, int amount) {
  // Every way out before the costs leaves the unit as it was: idle, or in the service it runs (the
  // AI's upgrade step asks for a recharge and a repair at once). A kind left set would run the
  // sequence; one cleared under a running service would leave the unit busy for good.
  const int running = service_kind, runningAmount = service_amount;
  const int runningGains[3] = {recharge_amount, repair_amount, upgrade_count};
  service_amount = amount;
  service_kind = kind;
  // Puts back the values saved above, so a refused order leaves a running service untouched. With
  // endAuto it also leaves the automatic mode and scans anew.
  auto stop = [this, running, runningAmount, runningGains](bool endAuto) {
    service_kind = running;
    service_amount = runningAmount;
    recharge_amount = runningGains[0];
    repair_amount = runningGains[1];
    upgrade_count = runningGains[2];
    if (endAuto) {
      auto_service = 0;
      ScanServiceTargets();
    }
  };
  // The automatic mode replaces the caller's target with the listed one that has lost the most
  // health: losses of 0, 40 and 25 pick the second. If none is damaged the first entry is taken.
  // The pick is removed, so the next round goes on to another, and an empty list ends the mode.
  if (auto_service) {
    if (service_list->Count() == 0) {
      auto_service = 0;
      stop(false);
      return;
    }
    uint16_t pick = 0;
    int most = 0;
    for (uint16_t i = 0; i < service_list->Count(); ++i)
      if (const Entity* e = service_list->Get(i); e && e->props.health_max - e->props.health > most) {
        most = e->props.health_max - e->props.health;
        pick = i;
      }
    Entity* chosen = service_list->Get(pick);
    service_list->RemoveAt(pick);
    if (!chosen) {
      stop(false);
      return;
    }
    targetId = static_cast<int>(chosen->props.id);
  }
  GameServer& server = theGameServer();
  // The order goes out after the automatic choice, so the peer gets a real target id, but before
  // the costs are worked out, so the amount is sent as it was asked for. The test on kind also
  // guards the index into kOrders.
  if (server.NetworkGameActive && is_local && kind >= KIND_RECHARGE && kind <= KIND_COMPLETE) {
    static const int kOrders[] = {0, ORDER_RECHARGE, ORDER_REPAIR, ORDER_UPGRADE, ORDER_COMPLETE};
    server.SendServiceOrder(props.id, static_cast<uint32_t>(targetId), amount, kOrders[kind]);
  }
  Entity* target = Lookup(targetId);
  if (!target) {
    stop(false);
    return;
  }
  recharge_amount = repair_amount = upgrade_count = 0;
  // Negative energy counts as 0, because std::clamp needs an upper bound no lower than its lower
  // one.
  const int ap0 = props.ap, energy0 = std::max(0, props.energy);
  const int k = RepairEnergy();
  int ap = 0;
  int64_t en = 0;
  switch (kind) {
    case KIND_RECHARGE:
      ap = kServiceAP;
      // An explicit amount never gives more than the unit has.
      recharge_amount = amount == -1 ? DefaultRecharge(this, target, kServiceAP, -1) : std::clamp(amount, 0, energy0);
      en = recharge_amount;
      break;
    case KIND_REPAIR:
      ap = kServiceAP;
      repair_amount = amount == -1 ? DefaultRepair(this, target, kServiceAP, -1) : std::clamp(amount, 0, energy0 / k);
      en = int64_t{repair_amount} * k;
      break;
    case KIND_UPGRADE:
      ap = kUpgradeCost;
      en = kUpgradeCost;
      // A buffered or received order may come after the tree's limit was reached.
      upgrade_count = target->IsBelowMaxUpgrade() && target->props.upgrade < kMaxUpgrade ? 1 : 0;
      break;
    // The budget is spent in a fixed order: recharge, repair, then upgrades. With a budget of 100,
    // 30 energy and 20 health lacking and a price of 2 per point, the recharge takes 30 and the
    // repair 40, which leaves 30 for upgrades.
    case KIND_COMPLETE: {
      // The budget of a peer's order, too, is at most what this unit has.
      const int64_t budget = std::clamp(amount, 0, energy0);
      const int energyDeficit = target->props.energy_max - target->props.energy;
      const int healthDeficit = target->props.health_max - target->props.health;
      if (energyDeficit >= 1 && ap0 >= 8) {
        recharge_amount = static_cast<int>(std::min<int64_t>(energyDeficit, budget));
        en = recharge_amount;
        ap = kServiceAP;
      }
      if (en < budget && ap0 >= 8 && healthDeficit != 0) {
        repair_amount = static_cast<int>(std::min<int64_t>(healthDeficit, (budget - en) / k));
        en += int64_t{repair_amount} * k;
        ap += kServiceAP;
      }
      const int allowed = TreeUpgradeLevel(props.owner, target->tmpl);
      // The comparison is strict, so an upgrade that would use up the budget exactly is not
      // bought. Upgrades chosen in this loop count towards the tree's limit.
      while (en + kUpgradeCost < budget) {
        if (ap0 < kUpgradeCost + 1 || target->props.upgrade + upgrade_count >= allowed) break;
        ++upgrade_count;
        ap += kUpgradeCost;
        en += kUpgradeCost;
      }
      if (ap == 0) {
        stop(true);
        return;
      }
      break;
    }
    default:
      stop(true);
      return;
  }
  if (recharge_amount == 0 && repair_amount == 0 && upgrade_count == 0) {
    // Nothing to gain: the automatic mode would try the same again every frame.
    stop(auto_service != 0);
    return;
  }
  // From here on the service is committed: the costs are paid now, the gains arrive in
  // ApplyService. A complete service tests the starting action points for each part separately, so
  // the sum may exceed them; the result then stops at 0.
  props.ap = ap0 < ap ? 0 : ap0 - ap;
  props.energy = props.energy < en ? 0 : static_cast<int>(props.energy - en);
  props.flags |= kEntityFlagUnitIsActive;
  service_target = static_cast<int>(target->props.id);
  Aim(this, target);
  // The first and last phases grow with the larger of the two angles, the middle two do not. With
  // a speed factor of 2, a yaw of pi / 2 and a smaller pitch, the phases are 0.5, 1, 1 and 0.5.
  const float f = SpeedFactor(props.owner) / 2.0f;
  const float m = std::max(std::fabs(tower_yaw), std::fabs(target_pitch)) / kPi;
  phase_duration[0] = m * f;
  phase_duration[1] = f;
  phase_duration[2] = f;
  phase_duration[3] = m * f;
  theHud().refreshRequest = true;
  SolveArm();
  PoseArm(0.0f, arm_rest[0], arm_rest[1]);
}

void UnitAnt::ApplyService(float time, int targetId, int kind) {
  // The target may have vanished since the start; nothing is applied then, and the costs are not
  // paid back here.
  Entity* target = Lookup(targetId);
  if (!target) return;
  // Both can be added whatever the kind, since StartService zeroes the gains that do not belong to
  // it.
  target->props.health += repair_amount;
  target->props.energy += recharge_amount;
  UpdateLowWarnings();
  if (upgrade_count != 0) {
    // Two services started on the same level would otherwise pass the tree's limit together.
    const int limit = std::min(kMaxUpgrade, TreeUpgradeLevel(props.owner, target->tmpl));
    // From level 1 with two upgrades and a limit of 2 the result is 2. The outer max keeps a
    // target that is already above the limit from being lowered.
    target->props.upgrade = std::max(target->props.upgrade, std::min(target->props.upgrade + upgrade_count, limit));
    EventManager::OnUnitUpgraded(target);
  }
  ShowService();
  if (props.owner == thePlayerTable().local_player) {
    if (target != last_voice_target || last_voice_time < 0.0f || time - last_voice_time > 2.0f) {
      last_voice_time = time;
      const int list = kind == KIND_REPAIR ? 3 : kind == KIND_UPGRADE ? 13 : 9;
      theEngineServices().PlayUnitSound(list, target);
    }
    last_voice_target = target;
  }
  if (phase_duration[2] < 2.5f) phase_duration[2] = 2.5f;
}

// ---- The automatic mode and the commands ----

int UnitAnt::CompleteServiceBudget() const {
  // Holds back a 25th of the capacity: with a maximum of 500 and 120 left, the budget is 100. At
  // or below the reserve of 20 the whole remainder is offered.
  const int reserve = props.energy_max / 25;
  return props.energy > reserve ? props.energy - reserve : props.energy;
}

void UnitAnt::ProcessActions(float now) {
  if (ProcessBuffered(this, true, [this](int id) { CompleteService(id, CompleteServiceBudget()); })) return;
  UnitBase::ProcessActions(now);
}

void UnitAnt::RegisterCommands() {
  ClearCommands();
  AddPrimaryCommand(CMD_EMPTY);
  AddPrimaryCommand(CMD_GETIN);
  AddSecondaryCommand(CMD_REPAIR);
  AddSecondaryCommand(CMD_UPGRADE);
  AddSecondaryCommand(CMD_RECHARGE);
  AddSecondaryCommand(CMD_COMPLETE);
}

void UnitAnt::OnCommand(int command) {
  // The buffers are switched back at the end of the method, so no branch in between may return
  // early.
  BindSharedWorkBuffers();
  if (command == CMD_COMPLETE && theGameView().IsCtrlHeld()) {
    auto_service = 1;
    CompleteService(-1, CompleteServiceBudget());
  } else if (command == CMD_COMPLETE) {
    pending_command = MODE_COMPLETE;
    if (auto* panel = dynamic_cast<GuiUnitSidebar*>(theHud().objectPanel)) panel->Show(false);
  } else if (!ServiceCommand(this, command)) {
    UnitBase::OnCommand(command);
  }
  BindPlayerWorkBuffers();
}

int UnitAnt::GetFriendlyTargetAction(Entity* target) {
  return target && target->props.owner == thePlayerTable().local_player ? ACT_SELECT : 0;
}

void UnitAnt::ExecuteTargetAction(Entity* target) {
  const int action = GetTargetAction(target);
  if (action == ACT_COMPLETE) {
    // A click on the unit itself starts the automatic mode. For another target a busy unit queues
    // the order, and ProcessActions works out the budget when its turn comes.
    if (target == this) {
      auto_service = 1;
      CompleteService(-1, CompleteServiceBudget());
    } else if (target && (CanRepair(target) || CanRecharge(target) || CanUpgrade(target))) {
      if (IsActive(this))
        AddAction(ACTION_COMPLETE, 0, 0, static_cast<int>(target->props.id), 0);
      else
        CompleteService(static_cast<int>(target->props.id), CompleteServiceBudget());
    }
    return;
  }
  if (!ExecuteServiceClick(this, action, target)) UnitBase::ExecuteTargetAction(target);
}

void UnitAnt::BuildActionPanel() { ServicePanel(this, false); }

// ---- The AI ----

int UnitAnt::ServiceRepair(Entity* target, int energy) { return BudgetRepair(this, "ant", target, energy); }
int UnitAnt::ServiceRecharge(Entity* target, int energy) { return BudgetRecharge(this, "ant", target, energy); }
int UnitAnt::ServiceUpgrade(Entity* target, int energy) {
  return BudgetUpgrade(this, "ant", target, energy, kUpgradeCost);
}

int UnitAnt::RTCommandSpecial() { return AIServiceStep(this, energy_supplier != nullptr); }

// ---- Energy from the net ----

void UnitAnt::RefillEnergyFromNet() {
  RefillFromStore(this, kRefillKeep, props.owner == thePlayerTable().local_player);
}

bool UnitAnt::IsInEnergyRangeAt(int x, int y) const {
  PlayerRecord* rec = thePlayerTable().get(props.owner);
  EnergyNet* net = rec && rec->economy ? rec->economy->GetEnergyNet() : nullptr;
  if (!net) return false;
  // Integer division snaps the point to a multiple of 3 towards zero: 100 becomes 99. The range is
  // 8 shorter than the one UpdateEnergyLink searches with.
  return net->IsInSupplyRange(x / 3 * 3, y / 3 * 3, Ant_RangeFromERP - 8);
}

void UnitAnt::RemoveSupplyBeam() {
  if (supply_beam && theGrid) theGrid->remove_ray(supply_beam);
  supply_beam = nullptr;
}

bool UnitAnt::WantsSupplyBeam() const {
  // Both meshes are required because AddSupplyBeam reads them without a test of its own.
  return energy_supplier && energy_supplier->props.mesh && props.mesh && props.transp_id == -1 &&
         LocalSideDetects(this);
}

void UnitAnt::AddSupplyBeam() {
  if (!theGrid || !energy_supplier) return;
  const RayEndpoint from = RayEndpoint::OnNode(energy_supplier, energy_supplier->props.mesh->find_node("target"));
  const RayEndpoint to = RayEndpoint::OnNode(this, props.mesh->find_node("_target"));
  // The beam has no end of its own, so supply_beam must be kept and the old beam removed before a
  // new one is stored.
  supply_beam = theGrid->add_ray(&from, &to, 9, RayPlayerColour(props.owner), -1.0f, 64.0f, 1.0f, 0.5f);
}

void UnitAnt::UpdateEnergyLink() {
  // The beam and the supplier are cleared first, so each early return below leaves the unit
  // plainly unlinked.
  RemoveSupplyBeam();
  energy_supplier = nullptr;
  energy_supplier_id = kNoEntityId;
  PlayerRecord* rec = thePlayerTable().get(props.owner);
  EnergyNet* net = rec && rec->economy ? rec->economy->GetEnergyNet() : nullptr;
  if (!net || props.transp_id != -1) return;
  energy_supplier = net->FindNearestSupplier(props.x, props.y, Ant_RangeFromERP);
  if (!energy_supplier) return;
  energy_supplier_id = energy_supplier->props.id;
  if (WantsSupplyBeam()) AddSupplyBeam();
}

void UnitAnt::SetPosition(int x, int y, int height, bool setDrawingPosition, bool regrid) {
  // The base call comes first because the supplier search reads the new position from props.
  UnitBase::SetPosition(x, y, height, setDrawingPosition, regrid);
  UpdateEnergyLink();
}

int UnitAnt::InitModel() {
  // A beam forgotten here would stay in the grid for good.
  RemoveSupplyBeam();
  // TurretVehicle::InitModel binds just the tower node, so this class's own nodes are bound here.
  BindMeshNodes();
  props.flags &= ~kEntityFlagTurnsToFire;
  UpdateEnergyLink();
  return TurretVehicle::InitModel();
}

void RegisterServiceUnitClasses() {
  RegisterObjectClass("UnitAnt", []() -> Entity* { return new UnitAnt(); });
  RegisterSpiderClass();
}
