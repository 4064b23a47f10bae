/*
 * Lets a ship hand energy, health or upgrade levels to other ships. ScanServiceTargets lists who
 * can be recharged, and StartService checks a request, takes the cost at once and records the
 * kind, amount and target. While that service is running, Update plays its sequence instead of the
 * normal ship update. ApplyService reads the recorded service_amount, so nothing may change that
 * field between the start and the hand-over. Much of the remaining work goes to helpers shared
 * with the other service units, which receive this ship as an argument.
 */
#include "units/UnitSpider.h"

#include <algorithm>
#include <cstdint>
#include <vector>

#include "ai/EAIController.h"
#include "buildings/ItemsNet.h"
#include "core/ObjectFactory.h"
#include "core/PlayerTable.h"
#include "net/GameServer.h"
#include "objects/Detection.h"
#include "render/ConstAnim.h"
#include "scenario/MissionServices.h"
#include "scenario/UnitTemplate.h"
#include "terrain/Grid.h"
#include "units/ServiceUnits.h"

using namespace service;

namespace {

constexpr int kMaxUpgrade = 3;

// The debris of the sinking ship.
const char* const kDeathNodes[] = {"_death01", "_death03", "_death02_explo"};
// Entry i of the four arrays describes one piece of debris, so they must stay the same length, and
// the constructor's death_count of 3 must match it.
const char* const kDeathObjects[] = {"ex_destruction_06", "ex_destruction_06", "ex_destruction_03"};
const char* const kDeathSounds[] = {"06dd_death_01", "06dd_death_01", "03dd_death_01"};
const float kDeathTimes[] = {0.14f, 0.16f, 0.17f};

bool IsShip(const Entity* e) { return e->tmpl && (e->tmpl->move_type == MOVE_SMALL_WATER || e->tmpl->move_type == MOVE_WATER); }

// Returns 0 when the owner has no record or no economy; ApplyService then finds a limit of 0 and
// leaves the target's level as it is.
int TreeUpgradeLevel(int owner, const UnitTemplate* t) {
  PlayerRecord* rec = thePlayerTable().get(owner);
  return rec && rec->economy ? rec->economy->GetItemsNet()->GetUpgradeLevel(t) : 0;
}

}  // namespace

// The list is created with values because the scan stores each ship's service flags beside it.
UnitSpider::UnitSpider() : service_list(std::make_unique<TAIUnitList>(TAIUnitList::kWithValues)) {
  death_nodes = kDeathNodes;
  death_objects = kDeathObjects;
  death_sounds = kDeathSounds;
  death_times = kDeathTimes;
  death_count = 3;
}

UnitSpider::~UnitSpider() = default;

// ---- The scan ----

void UnitSpider::ScanServiceTargets() {
  // The list is rebuilt from nothing, so it stays empty without a grid. A ship gets in only if it
  // is short of energy and within range, and only while this one has energy and more than 30
  // action points; exactly 30 is not enough.
  service_list->Clear();
  if (!theGrid) return;
  const Vec3 here = {static_cast<float>(props.x), static_cast<float>(props.height), static_cast<float>(props.y)};
  const uint32_t side = SideOf(props.owner);
  std::vector<Entity*> seen;
  for (Entity* e : theGrid->moving_objects()) {
    if (!e || e == this || !IsShip(e) || !IsDetectedBy(e, side)) continue;
    // A ship met again in the grid's list is skipped, so it is offered and logged once.
    if (std::find(seen.begin(), seen.end(), e) != seen.end()) continue;
    seen.push_back(e);
    // The other ship's side mask must contain this ship's owner. For owner 3 the bit tested is 8;
    // the & 31 keeps the shift within 32 bits.
    if (!(SideOf(e->props.owner) & (1u << (props.owner & 31)))) continue;
    // Only recharges are offered; repairs and upgrades run when asked for directly.
    if (e->props.energy < e->props.energy_max && props.ap > kServiceAP && props.energy > 0 &&
        e->DistanceToPoint(&here, false) <= static_cast<float>(kServiceRange))
      service_list->AddWithValue(e, FLAG_RECHARGE);
  }
  LogTai("\n Units for recharge and repair ... ");
  for (uint16_t i = 0; i < service_list->Count(); ++i) {
    const Entity* e = service_list->Get(i);
    LogTai("\n\t\t%s(%d)", e && e->tmpl ? e->tmpl->name.c_str() : "", service_list->GetValue(i));
  }
}

int UnitSpider::GetServiceFlags(Entity* target) const { return ListedFlags(this, target); }

bool UnitSpider::IsServiceTarget(Entity* target) { return target && service_list->Contains(target); }
bool UnitSpider::CanRecharge(Entity* target) { return (GetServiceFlags(target) & FLAG_RECHARGE) != 0; }
bool UnitSpider::CanRepair(Entity* target) { return (GetServiceFlags(target) & FLAG_REPAIR) != 0; }
bool UnitSpider::CanUpgrade(Entity* target) { return (GetServiceFlags(target) & FLAG_UPGRADE) != 0; }
bool UnitSpider::HasAnyService(Entity* target) { return GetServiceFlags(target) != 0; }

void UnitSpider::Recharge(int targetId, int amount) { StartService(targetId, KIND_RECHARGE, amount); }
void UnitSpider::Repair(int targetId, int amount) { StartService(targetId, KIND_REPAIR, amount); }
// The amount is ignored, since an upgrade is one level whatever the caller passes.
void UnitSpider::Upgrade(int targetId, int) { StartService(targetId, KIND_UPGRADE, -1); }

// ---- Starting and applying a service ----

void UnitSpider::StartService(int targetId, int kind, int amount) {
  // A service that does not start leaves the one under way running, as the Ant's does.
  const int running = service_kind, runningAmount = service_amount;
  service_amount = amount;
  service_kind = kind;
  // Puts back the kind and amount that were overwritten above. Each refusal below must call it
  // before returning, or the service under way would go on with the wrong kind or amount.
  auto stop = [this, running, runningAmount] {
    service_kind = running;
    service_amount = runningAmount;
  };
  GameServer& server = theGameServer();
  // The order goes out before the local checks and carries the amount as it was asked for, so -1
  // is sent as -1. The kind is tested here first because it indexes kOrders.
  if (server.NetworkGameActive && is_local && kind >= KIND_RECHARGE && kind <= KIND_UPGRADE) {
    static const int kOrders[] = {0, ORDER_RECHARGE, ORDER_REPAIR, ORDER_UPGRADE};
    server.SendServiceOrder(props.id, static_cast<uint32_t>(targetId), amount, kOrders[kind]);
  }
  Entity* target = Lookup(targetId);
  if (!target || kind < KIND_RECHARGE || kind > KIND_UPGRADE) {
    stop();
    if (target) ScanServiceTargets();
    return;
  }
  // Negative energy is raised to 0 because std::clamp needs its upper bound to be no lower than
  // its lower one. The divisor k is at least 1, so the division below cannot be by zero.
  const int energy0 = std::max(0, props.energy);
  const int k = std::max(1, Ant_RepairEnergyPerHealthPoint);
  int gain = 0, ap = 0;
  int64_t en = 0;
  switch (kind) {
    case KIND_RECHARGE:
      // An explicit amount never gives more than the ship has.
      gain = amount == -1 ? DefaultRecharge(this, target, kServiceAP, kAmountCap) : std::clamp(amount, 0, energy0);
      ap = kServiceAP;
      en = gain;
      break;
    case KIND_REPAIR:
      // With 100 energy and k = 4 at most 25 health can be given, and 25 * 4 = 100 is the energy
      // it costs. The product is formed in 64 bits so that a large gain does not overflow.
      gain = amount == -1 ? DefaultRepair(this, target, kServiceAP, kAmountCap) : std::clamp(amount, 0, energy0 / k);
      ap = kServiceAP;
      en = int64_t{gain} * k;
      break;
    default:
      // A buffered or received order may come after the tree's limit was reached.
      gain = target->IsBelowMaxUpgrade() && target->props.upgrade < kMaxUpgrade ? 1 : 0;
      ap = kUpgradeCost;
      en = kUpgradeCost;
      break;
  }
  // Nothing has been charged yet, so a service that would give nothing costs nothing and leaves
  // the previous one in place.
  if (gain == 0) {
    stop();
    return;
  }
  service_amount = gain;
  // The flat charge first, without a floor; the kind's cost then floors both at 0.
  props.ap -= kFlatCharge;
  props.energy -= kFlatCharge;
  // A recharge of 50 by a ship with 120 action points and 200 energy leaves 120 - 70 - 30 = 20
  // points and 200 - 70 - 50 = 80 energy. With 90 points the flat charge leaves 20, less than 30,
  // so the result is 0.
  props.ap = props.ap < ap ? 0 : props.ap - ap;
  props.energy = props.energy < en ? 0 : static_cast<int>(props.energy - en);
  props.flags |= kEntityFlagUnitIsActive;
  service_target = static_cast<int>(target->props.id);
  Aim(this, target);
  // The ship keeps its heading: every phase lasts 0 and the sequence moves on a phase a frame.
  phase_duration[0] = std::max(2.0f * std::fabs(start_heading - service_heading) / kPi, 0.0f) * SpeedFactor(props.owner);
  phase_duration[1] = phase_duration[2] = phase_duration[3] = 0.0f;
  theHud().refreshRequest = true;
}

void UnitSpider::ApplyService(float, int targetId, int kind) {
  // The target is looked up again by id because it may have gone since the service started.
  Entity* target = Lookup(targetId);
  if (!target) return;
  if (kind == KIND_RECHARGE || kind == KIND_REPAIR) {
    (kind == KIND_RECHARGE ? target->props.energy : target->props.health) += service_amount;
    UpdateLowWarnings();
  } else if (kind == KIND_UPGRADE) {
    const int limit = std::min(kMaxUpgrade, TreeUpgradeLevel(props.owner, target->tmpl));
    // Raises the level by one up to the limit and never lowers it. Level 1 with limit 3 becomes 2;
    // level 2 with limit 1 stays 2, because the outer max keeps the present level.
    target->props.upgrade = std::max(target->props.upgrade, std::min(target->props.upgrade + 1, limit));
    EventManager::OnUnitUpgraded(target);
  }
  const int node = props.mesh ? props.mesh->find_node("_target") : -1;
  ServiceBeam(RayEndpoint::OnNode(this, node), target->props.anim_position, 2.0f);
}

int UnitSpider::ServiceAnimationStep(float time, AttackFrame* out) { return SequenceStep(this, time, out); }

int UnitSpider::Update(float time) {
  AttackFrame pose;
  // A step result of 0 holds the ship in the sequence for this frame. Any other result falls
  // through, so the normal ship update runs in the same frame.
  if (service_kind != KIND_NONE && ServiceAnimationStep(time, &pose) == 0) {
    AttackFrameHook();
    return 0;
  }
  return ShipUnit::Update(time);
}

// ---- Commands ----

void UnitSpider::ProcessActions(float now) {
  if (ProcessBuffered(this, false, [](int) {})) return;
  UnitBase::ProcessActions(now);
}

void UnitSpider::RegisterCommands() {
  ClearCommands();
  AddPrimaryCommand(CMD_MOVE);
  AddSecondaryCommand(CMD_RECHARGE);
}

void UnitSpider::OnCommand(int command) {
  // The command runs on the shared work buffers and the player's set is bound again afterwards. A
  // return between the two calls would leave the ship pointing at the shared set.
  BindSharedWorkBuffers();
  if (!ServiceCommand(this, command)) ShipUnit::OnCommand(command);
  BindPlayerWorkBuffers();
}

// Only the local player's own units can be selected this way; a friendly unit of another owner
// gives 0.
int UnitSpider::GetFriendlyTargetAction(Entity* target) {
  return target && target->props.owner == thePlayerTable().local_player ? ACT_SELECT : 0;
}

void UnitSpider::ExecuteTargetAction(Entity* target) {
  if (!ExecuteServiceClick(this, GetTargetAction(target), target)) ShipUnit::ExecuteTargetAction(target);
}

void UnitSpider::BuildActionPanel() { ServicePanel(this, true); }

// Only light and heavy ground units are taken, and one that needs exactly the free space still
// fits.
bool UnitSpider::HasCargoSpaceFor(const UnitTemplate* t) {
  if (!t || (t->unit_type != UNIT_LIGHT_GROUND && t->unit_type != UNIT_HEAVY_GROUND)) return false;
  return t->cargo[1] <= props.cargo_free;
}

int UnitSpider::InitModel() {
  BindMeshNodes();
  props.flags &= ~kEntityFlagTurnsToFire;
  return ShipUnit::InitModel();
}

// ---- The AI and the energy ----

int UnitSpider::ServiceRepair(Entity* target, int energy) { return BudgetRepair(this, "spider", target, energy); }
int UnitSpider::ServiceRecharge(Entity* target, int energy) { return BudgetRecharge(this, "spider", target, energy); }
int UnitSpider::ServiceUpgrade(Entity* target, int energy) {
  return BudgetUpgrade(this, "spider", target, energy, kUpgradeCost);
}
int UnitSpider::RTCommandSpecial() { return AIServiceStep(this, false); }

void UnitSpider::RefillEnergyFromNet() { RefillFromStore(this, -1, true); }

void RegisterSpiderClass() {
  RegisterObjectClass("UnitSpider", []() -> Entity* { return new UnitSpider(); });
}
