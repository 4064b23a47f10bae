/*
 * Supplies what sets the surface ships apart from the shared ShipUnit behaviour: death tables,
 * spray nodes, cargo rules, servicing of aircraft on board, tower turning and shots. For the two
 * warships, Update steps the attack sequence and stores the target's class while the sequence
 * turns or prepares to fire; FireShot later reads that stored class to choose between guns and
 * torpedoes or rockets, so the class has to be settled before the shot. The carrier instead works
 * through its cargo from Update, spending its own energy on repair and recharge, and tells the
 * peers in a network game what it applied. RegisterShipClasses makes the types available to the
 * object factory by name.
 */
#include "units/ShipTypes.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "buildings/ItemsNet.h"
#include "core/ObjectFactory.h"
#include "core/PlayerTable.h"
#include "ai/EAIController.h"
#include "net/GameServer.h"
#include "objects/EntityFlags.h"
#include "scenario/MissionServices.h"
#include "scenario/UnitTemplate.h"
#include "services/GameConstants.h"
#include "services/GameRandom.h"
#include "services/NumberUtils.h"
#include "units/UnitOrca.h"
#include "units/UnitShots.h"

namespace {

constexpr float kPi = 3.14159265358979f;
constexpr float kTwoPi = 6.28318530718f;
constexpr float kShipRocketSpeed = 55.0f;
constexpr int kServiceRepair = 11, kServiceRecharge = 12, kServiceUpgrade = 13;
constexpr int kUpgradeEnergy = 70, kMaxUpgrade = 3;
constexpr int kRestAxis = 2;

constexpr const char* kWreck = "ex_destruction_06";
constexpr const char* kBlast = "ex_destruction_03";
constexpr const char* kCrash = "06dd_death_01";
constexpr const char* kBoom = "03dd_death_01";

// The lists in a death table run in parallel, so an entry added to one needs its partner at the
// same position in the others. In the longer tables the last name, the one ending in _explo, lines
// up with kBlast and kBoom instead of kWreck and kCrash.
constexpr DeathTable<1> kAlligatorDeath = {{"_death01"}, {kWreck}, {kCrash}, {0.1f}};
constexpr DeathTable<5> kTitanDeath = {{"_death01", "_death05", "_death02", "_death04", "_death03_explo"},
                                       {kWreck, kWreck, kWreck, kWreck, kBlast},
                                       {kCrash, kCrash, kCrash, kCrash, kBoom},
                                       {0.08f, 0.1f, 0.15f, 0.18f, 0.22f}};
constexpr DeathTable<3> kWreckerDeath = {{"_death01", "_death03", "_death02_explo"},
                                         {kWreck, kWreck, kBlast},
                                         {kCrash, kCrash, kBoom},
                                         {0.1f, 0.11f, 0.15f}};
constexpr DeathTable<5> kZenitDeath = {{"_death01", "_death05", "_death02", "_death04", "_death03_explo"},
                                       {kWreck, kWreck, kWreck, kWreck, kBlast},
                                       {kCrash, kCrash, kCrash, kCrash, kBoom},
                                       {0.1f, 0.11f, 0.17f, 0.18f, 0.21f}};

// The closing nullptr is required: ShipUnit::ShipMoveStep walks the list until it meets it and
// switches on the effect of each named node.
const char* const kAlligatorSpray[] = {"_spume01", "_spume_l01", "_spume_l02", "_spume_r01", "_spume_r02", nullptr};
const char* const kWreckerSpray[] = {"_spume01",  "_spume_r03", "_spume_l02", "_spume_l01",
                                     "_spume_l03", "_spume_r02", "_spume_r01", nullptr};

// The result can be null when no entity has the id, so callers test it before use.
Entity* Resolve(int id) { return theGameServer().FindEntityById(static_cast<uint32_t>(id)); }

// The target's unit class for the towers and shots: -1 for a building.
int TargetClass(const Entity* target) {
  // A null target or one without a template gives -1 too, the same value as a building.
  if (!target || !target->tmpl) return -1;
  return target->tmpl->kind == TEMPLATE_BUILDING ? -1 : target->tmpl->unit_type;
}

// The attack record's aim once turned toward the rear.
float RearTurned(float yaw, int rearFire) {
  // Half a turn is added or subtracted by sign, so a yaw between -pi and pi stays in that range:
  // 2.5 becomes about -0.64, and -1.0 becomes about 2.14.
  if (rearFire != 1) return yaw;
  return yaw < 0.0f ? yaw + kPi : yaw - kPi;
}

// Common start for both warships, run before ShipUnit::InitModel. BindMeshNodes is virtual, so
// each ship looks up its own towers here.
void WarshipInit(ShipUnit* s) {
  s->BindMeshNodes();
  s->props.flags &= ~kEntityFlagTurnsToFire;
  // The flag goes into the template, not the ship, so it holds for everything that uses the same
  // template.
  if (s->tmpl) const_cast<UnitTemplate*>(s->tmpl)->flags |= kTemplateFlagIndirectFire;
}

// In a network game the steering machine tells the peers what it applied.
bool Announces(const Entity* e) { return theGameServer().NetworkGameActive && e->is_local; }

}  // namespace

// ---- UnitAlligator ----

UnitAlligator::UnitAlligator() {
  shot_time_per_unit = 0.001f;
  spume_nodes = kAlligatorSpray;
  kAlligatorDeath.Apply(this);
}
UnitAlligator::~UnitAlligator() = default;

void UnitAlligator::FireShot(float, int targetId) {
  Entity* target = Resolve(targetId);
  if (!target) return;
  const AttackRecord& a = props.the_attack;
  ShotFromNamedNode(this, target, "_shot01", a.body_yaw + a.turret_yaw, 0.0f);
}

bool UnitAlligator::HasCargoSpaceFor(const UnitTemplate* t) {
  if (!t || (t->unit_type != UNIT_LIGHT_GROUND && t->unit_type != UNIT_HEAVY_GROUND)) return false;
  // A unit that needs exactly the free space still fits.
  return t->cargo[1] <= props.cargo_free;
}

// ---- UnitTitan ----

UnitTitan::UnitTitan() {
  shot_time_per_unit = 0.02f;
  kTitanDeath.Apply(this);
}
UnitTitan::~UnitTitan() = default;

bool UnitTitan::HasCargoSpaceFor(const UnitTemplate* t) {
  if (!t || t->unit_type != UNIT_AIR) return false;
  return t->cargo[1] <= props.cargo_free;
}

int UnitTitan::Update(float time) {
  // The first call only records the time, since last_service starts at -1. In a network game just
  // the machine that owns the carrier runs the passes; the others keep the time current and go on.
  if (last_service > 0.0f && (!theGameServer().NetworkGameActive || is_local)) {
    // On the early return below, last_service is left alone so that dt keeps growing across frames
    // until a full second has passed.
    const float dt = time - last_service;
    // At most one pass a second, covering the time since the last one.
    if (dt < 1.0f) return ShipUnit::Update(time);
    // The fraction is dropped: with dt 1.25 and a speed of 10, up to 12 points are offered to each
    // aircraft.
    const int repair = static_cast<int>(dt * AirportHarborRepairSpeed);
    const int recharge = static_cast<int>(dt * AirportHarborRechargeSpeed);
    const std::vector<Entity*> cargo = props.cargo;  // a service may change the cargo's order
    for (Entity* u : cargo) {
      if (!u || !u->tmpl || u->tmpl->unit_type != UNIT_AIR) continue;
      const int id = static_cast<int>(u->props.id);
      // Order matters when energy is short: repairing comes first, recharging gets what is left,
      // and aircraft earlier in the cargo are served before later ones.
      if (u->props.health_max > u->props.health) Repair(id, repair);
      if (u->props.energy_max > u->props.energy) Recharge(id, recharge);
      if (u->IsBelowMaxUpgrade()) Upgrade(id, -1);
    }
  }
  last_service = time;
  return ShipUnit::Update(time);
}

void UnitTitan::Repair(int targetId, int amount) {
  Entity* target = Resolve(targetId);
  if (!target) return;
  // The floor of 1 keeps the division below from dividing by zero when the constant truncates to
  // 0.
  const int perPoint = std::max(1, static_cast<int>(Ant_RepairEnergyPerHealthPoint));
  // Whole points only: with 50 energy, 4 per point and 20 health missing, the limit is 12 points,
  // which cost 48 and leave 2.
  const int limit = std::min(props.energy / perPoint, target->props.health_max - target->props.health);
  amount = std::min(amount, limit);
  if (amount > 0) {
    target->props.health += amount;
    props.energy -= amount * perPoint;
  }
  // Sends the amount after limiting, not the one asked for, and 0 when nothing was transferred.
  if (Announces(this)) theGameServer().SendServiceOrder(props.id, target->props.id, std::max(amount, 0), kServiceRepair);
  UpdateLowWarnings();
}

void UnitTitan::Recharge(int targetId, int amount) {
  Entity* target = Resolve(targetId);
  if (!target) return;
  // Energy moves one for one, so neither the carrier drops below 0 nor the target rises above its
  // maximum.
  const int limit = std::min(props.energy, target->props.energy_max - target->props.energy);
  amount = std::min(amount, limit);
  if (amount > 0) {
    target->props.energy += amount;
    props.energy -= amount;
  }
  if (Announces(this)) theGameServer().SendServiceOrder(props.id, target->props.id, std::max(amount, 0), kServiceRecharge);
  UpdateLowWarnings();
}

void UnitTitan::Upgrade(int targetId, int amount) {
  Entity* target = Resolve(targetId);
  if (!target) return;
  PlayerRecord* owner = thePlayerTable().get(props.owner);
  const ItemsNet* items = owner && owner->economy ? owner->economy->GetItemsNet() : nullptr;
  // Without an owner, an economy or its items no level is allowed, so nothing is upgraded.
  const int allowed = items ? items->GetUpgradeLevel(target->tmpl) : 0;
  // The carrier's energy limits the levels, the owner's store pays for them and may not go below 0.
  const int store = owner ? TruncToInt(owner->resources[RES_ENERGY]) : 0;
  // The tightest limit wins: 150 carrier energy gives 2 levels, a store of 300 gives 4, and 3
  // allowed with 2 already held gives 1, so one level is bought for 70.
  int levels = std::min({props.energy / kUpgradeEnergy, store / kUpgradeEnergy, allowed - target->props.upgrade});
  if (amount >= 0) levels = std::min(levels, amount);
  // The owner is known to exist in this branch: without one the store counts as 0 and levels
  // cannot be positive.
  if (levels > 0) {
    owner->resources[RES_ENERGY] -= static_cast<float>(kUpgradeEnergy * levels);
    target->props.upgrade = std::min(target->props.upgrade + levels, kMaxUpgrade);
    EventManager::OnUnitUpgraded(target);
  }
  if (Announces(this)) theGameServer().SendServiceOrder(props.id, target->props.id, std::max(levels, 0), kServiceUpgrade);
}

// ---- UnitWrecker ----

UnitWrecker::UnitWrecker() {
  shot_time_per_unit = 0.01f;
  spume_nodes = kWreckerSpray;
  kWreckerDeath.Apply(this);
}
UnitWrecker::~UnitWrecker() = default;

void UnitWrecker::BindMeshNodes() {
  tower1_node = FindModelNode(this, "TOWER_1");
  tower2_node = FindModelNode(this, "TOWER_2");
  radar_node = FindModelNode(this, "RADAR");
}

int UnitWrecker::InitModel() {
  WarshipInit(this);
  return ShipUnit::InitModel();
}

int UnitWrecker::Update(float time) {
  // Runs ahead of the early return so the radar turns whether or not there is an attack. At a
  // third of a radian per unit of time a full turn takes about 18.85, and fmod keeps the angle
  // below one turn.
  TurnNodeAboutRestAxis(this, radar_node, kRestAxis, std::fmod(time / 3.0f, kTwoPi));
  AttackFrame f;
  // The frame is used only when the step returns 0; otherwise the common ship update takes over.
  // The attack path below does not reach ShipUnit::Update, which is why it calls RideWaves and
  // AttackFrameHook itself.
  if (!props.the_attack.bullet_ptr || AttackSequenceStep(time, &f) != 0) return ShipUnit::Update(time);
  const int state = static_cast<int>(f.state);
  // If the target can no longer be found, the last class is kept, so FireShot still reads a
  // settled value.
  if (state == UAST_TURN || state == UAST_PRE_FIRE)
    if (Entity* target = Resolve(props.the_attack.target_id)) target_class = TargetClass(target);
  // Against ships the torpedoes fire and the towers stay as they are.
  if (target_class != UNIT_WATER && target_class != UNIT_DEEP_WATER) {
    const bool rear = f.rear_fire != 0.0f;
    // One tower follows the target while the other goes back to its rest angle: the first for
    // forward fire, the second for rear fire.
    TurnNodeAboutRestAxis(this, tower1_node, kRestAxis, rear ? 0.0f : -f.turret);
    TurnNodeAboutRestAxis(this, tower2_node, kRestAxis, rear ? -f.turret : 0.0f);
  }
  RideWaves(time);
  AttackFrameHook();
  return 0;
}

void UnitWrecker::FireShot(float, int targetId) {
  if (!props.mesh) return;
  Entity* target = Resolve(targetId);
  if (!target) return;
  const AttackRecord& a = props.the_attack;
  if (target_class == UNIT_WATER || target_class == UNIT_DEEP_WATER) {
    // Rows match the sectors chosen below, and kOffsets holds each sector's launch direction from
    // the hull: 60, 180, 180 and 300 degrees. The two middle rows repeat one tube, so the random
    // pick changes nothing there.
    static const int kTubes[4][4] = {{1, 4, 5, 8}, {25, 25, 25, 25}, {26, 26, 26, 26}, {13, 16, 17, 19}};
    static const float kOffsets[4] = {1.0471976f, 3.1415927f, 3.1415927f, 5.2359877f};
    const float aim = RearTurned(a.turret_yaw, a.rear_fire);
    // The limits lie at 0 and 120 degrees to either side. An aim of 1.0 falls in sector 0 and
    // draws tube 1, 4, 5 or 8; an aim of exactly 0 falls in sector 3.
    const int sector = aim > 0.0f ? (aim <= 2.0f * kPi / 3.0f ? 0 : 1) : (aim < -2.0f * kPi / 3.0f ? 2 : 3);
    char node[24];
    std::snprintf(node, sizeof node, "_respawn_%02d_torpedo", kTubes[sector][korv::rand() % 4]);
    Vec3 at;
    // Without the node's position neither the shot nor the torpedo starts.
    if (!GetNodeWorldPos(node, &at)) return;
    const float yaw = a.body_yaw + kOffsets[sector];
    ShotFromNamedNode(this, target, node, yaw, 0.0f);
    LaunchAttackRocket(this, "_torpedo", at, at, yaw, 0.0f, 100.0f, {10, 0, 10, 80, kShipRocketSpeed});
    return;
  }
  if (a.rear_fire == 1) {
    // Rear fire takes half a turn off the yaw and uses the two barrels of the second tower;
    // forward fire uses the three of the first.
    for (const char* node : {"_shot04_tower2", "_shot05_tower2"})
      ShotFromNamedNode(this, target, node, a.body_yaw + a.turret_yaw - kPi, 0.0f);
  } else {
    for (const char* node : {"_shot01_tower1", "_shot02_tower1", "_shot03_tower1"})
      ShotFromNamedNode(this, target, node, a.body_yaw + a.turret_yaw, 0.0f);
  }
}

// ---- UnitZenit ----

UnitZenit::UnitZenit() {
  shot_time_per_unit = 0.02f;
  kZenitDeath.Apply(this);
}
UnitZenit::~UnitZenit() = default;

void UnitZenit::BindMeshNodes() {
  static const char* const kTowers[4] = {"TOWER_1", "TOWER_2", "TOWER_3", "TOWER_4"};
  for (int i = 0; i < 4; ++i) tower_nodes[i] = FindModelNode(this, kTowers[i]);
}

int UnitZenit::InitModel() {
  WarshipInit(this);
  return ShipUnit::InitModel();
}

int UnitZenit::Update(float time) {
  AttackFrame f;
  // AttackSequenceStep is reached only with an attack record in place, and the frame is read only
  // when it returns 0.
  if (!props.the_attack.bullet_ptr || AttackSequenceStep(time, &f) != 0) return ShipUnit::Update(time);
  const int state = static_cast<int>(f.state);
  if (state == UAST_TURN || state == UAST_PRE_FIRE) {
    if (Entity* target = Resolve(props.the_attack.target_id)) target_class = TargetClass(target);
    // Land and static targets are shot at with rockets like buildings.
    if (target_class == UNIT_LIGHT_GROUND || target_class == UNIT_HEAVY_GROUND || target_class == UNIT_STATIC)
      target_class = -1;
  }
  // Rocket targets leave the towers where they are; the gun towers turn only for the remaining
  // classes.
  if (target_class != UNIT_AIR && target_class != -1) {
    const bool rear = f.rear_fire != 0.0f;
    // The comparison picks the pair that aims: towers 0 and 1 for forward fire, 2 and 3 for rear
    // fire. The other pair returns to its rest angle.
    for (int i = 0; i < 4; ++i)
      TurnNodeAboutRestAxis(this, tower_nodes[i], kRestAxis, (i < 2) != rear ? -f.turret : 0.0f);
  }
  RideWaves(time);
  AttackFrameHook();
  return 0;
}

void UnitZenit::FireShot(float, int targetId) {
  if (!props.mesh) return;
  Entity* target = Resolve(targetId);
  if (!target) return;
  const AttackRecord& a = props.the_attack;
  const float yaw = a.body_yaw + a.turret_yaw;
  if (target_class == UNIT_AIR || target_class == -1) {
    const bool air = target_class == UNIT_AIR;
    // Aircraft draw from launchers 3 and 5, other targets from 4 and 6.
    const int k = 3 + 2 * (korv::rand() % 2) + (air ? 0 : 1);
    char shotNode[24], respawnNode[24], smokeNode[24];
    // One number ties the three nodes of a launcher together: k = 5 gives _shot15_rocket,
    // _respawn_15 and _normal_smoke15.
    std::snprintf(shotNode, sizeof shotNode, "_shot1%d_rocket", k);
    std::snprintf(respawnNode, sizeof respawnNode, "_respawn_1%d", k);
    std::snprintf(smokeNode, sizeof smokeNode, "_normal_smoke1%d", k);
    Vec3 shot, respawn;
    // Both positions are fetched before anything fires, so a model lacking either node produces no
    // shot, rocket or smoke.
    if (!GetNodeWorldPos(shotNode, &shot) || !GetNodeWorldPos(respawnNode, &respawn)) return;
    ShotFromNamedNode(this, target, shotNode, yaw, a.pitch);
    if (air)
      LaunchAttackRocket(this, "_rocket_airattack", respawn, respawn, yaw, kPi / 2.0f, 2.0f, {1, 1, 0, 0, kShipRocketSpeed});
    else
      LaunchAttackRocket(this, "_rocket_bighead", respawn, respawn, yaw, kPi / 2.0f, 100.0f,
                         {20, 20, 60, 0, kShipRocketSpeed});
    SetNamedNodeEffect(smokeNode, true);
    return;
  }
  static const char* const kFront[] = {"_shot01_tower_1", "_shot02_tower_1", "_shot03_tower_1",
                                       "_shot04_tower_2", "_shot05_tower_2", "_shot06_tower_2"};
  static const char* const kRear[] = {"_shot07_tower_3", "_shot08_tower_3", "_shot09_tower_3",
                                      "_shot10_tower_4", "_shot11_tower_4", "_shot12_tower_4"};
  const bool rear = a.rear_fire == 1;
  const char* const* nodes = rear ? kRear : kFront;
  // All six barrels of the chosen pair fire in one call, level, with the yaw turned by half a turn
  // for the rear towers.
  for (int i = 0; i < 6; ++i) ShotFromNamedNode(this, target, nodes[i], rear ? yaw - kPi : yaw, 0.0f);
}

// Each name is tied to a function that creates a new object on every call, so a new ship type
// needs its own entry here to be created by name.
void RegisterShipClasses() {
  RegisterObjectClass("UnitAlligator", []() -> Entity* { return new UnitAlligator(); });
  RegisterObjectClass("UnitOrca", []() -> Entity* { return new UnitOrca(); });
  RegisterObjectClass("UnitTitan", []() -> Entity* { return new UnitTitan(); });
  RegisterObjectClass("UnitWrecker", []() -> Entity* { return new UnitWrecker(); });
  RegisterObjectClass("UnitZenit", []() -> Entity* { return new UnitZenit(); });
}
