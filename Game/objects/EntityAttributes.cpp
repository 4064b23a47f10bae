// Attributes by upgrade level and their cache, sight by day, night and weather, attack and armour
// values with the commander bonus, experience and levels, low warnings and the root defaults of
// the service operations.
#include <algorithm>
#include <bit>
#include <cmath>

#include "ai/EAIController.h"
#include "buildings/BuildingBase.h"
#include "core/ObjectFactory.h"
#include "core/PlayerTable.h"
#include "gui/GuiServices.h"
#include "net/GameServer.h"
#include "objects/Bullet.h"
#include "objects/Entity.h"
#include "objects/ObjectsNear.h"
#include "scenario/GameStateStruct.h"
#include "scenario/UnitTemplate.h"
#include "services/GameConstants.h"
#include "services/NumberUtils.h"
#include "services/TextDatabase.h"
#include "services/UnitAttributes.h"
#include "sound/SoundManager.h"
#include "terrain/Grid.h"

namespace {

// Turns template values, upgrade modifiers, darkness, nearby commanders and damage into the
// numbers an entity plays with. GetAttribute looks up one attribute by id, and RecalcAttributes
// copies the results into props, where the attack, armour and energy methods read them. That cache
// does not refresh itself, so RecalcAttributes has to follow a change of upgrade level, cargo or
// carrier. Commander bonuses and weakening by damage are worked out on each query instead.
// Experience flows from a bullet's hits through GainExperience to SetExperience, which
// recalculates when the level changes.
constexpr int kTypeAnt = 2, kTypeCommander = 7, kTypeDogster = 11, kTypeExterminator = 13, kTypeKeswin = 15;
constexpr int kTypeSpider = 36, kTypeScrap = 46, kTypeEconomyHQ = 62, kTypeHarbor = 65, kTypeMilitaryHQ = 68;
constexpr int kTypeSmallAirport = 71, kTypeMine = 80;
constexpr int kExperiencePerLevel = 10000;
constexpr int kNetValueExperience = 27;

// The template's own value of an attribute; 0 for the attributes it keeps none of.
int TemplateValue(const UnitTemplate& t, int id) {
  // The ids must agree with those RecalcAttributes asks for. A run of ids maps to an array by
  // subtracting its first one, so 19 reads attack_strength[2].
  switch (id) {
    case 1: return t.sight[0];
    case 3: return t.sight[1];
    case 4: return t.state_points;
    case 11: case 12: case 13: return t.action_points[id - 11];
    case 14: return t.energy_acc;
    case 15: return t.energy_move;
    case 16: return t.energy_attack;
    case 17: case 18: case 19: case 20: case 21: case 22: return t.attack_strength[id - 17];
    case 23: case 24: case 25: case 26: case 27: case 28: return t.explosion_strength[id - 23];
    case 29: return t.explosion_range;
    // The template keeps its thicknesses as front, side, back, top.
    case 30: return t.armor_thickness[0];
    // Ids 31 and 32 cross the middle two slots, since RecalcAttributes stores 31 as the back and
    // 32 as the side.
    case 31: return t.armor_thickness[2];
    case 32: return t.armor_thickness[1];
    case 33: return t.armor_thickness[3];
    case 34: return t.armor_base;
    case 35: case 36: return t.attack_range[id - 35];
    case 37: case 38: return t.attack_inaccuracy[id - 37];
    case 39: return t.cargo[0];
    default: return 0;
  }
}

// Below a quarter of its health an entity hits at half strength, never below 1.
int WeakenedByDamage(const EntityProps& p, int v) {
  // The comparison is strict: 25 of 100 health still hits in full, while 24 turns 9 into 4 and
  // keeps 1 at 1. A value of 0 stays 0.
  if (p.health_max > 0 && static_cast<float>(p.health) / static_cast<float>(p.health_max) < 0.25f && v > 0)
    v = std::max(v >> 1, 1);
  return v;
}

}  // namespace

// Searches from the entity's upgrade level down to 1; the first modifier found replaces the
// template value and is not added to it. With upgrade 3 and modifiers at levels 1 and 2, level 2's
// value is returned, and upgrade 0 goes straight to the template.
int Entity::GetAttribute(int id) const {
  if (id < 1 || id >= kUnitAttributeCount || !tmpl) return 0;
  // A level from a peer or a save may be anything; modifiers exist for levels 1-7 only.
  if (const UpgradeModifiers* mods = tmpl->upgrades.get())
    for (int n = std::min(props.upgrade, UpgradeModifiers::kLevels - 1); n >= 1; --n) {
      int value = 0;
      if (mods->Get(id, n, &value)) return value;
    }
  return TemplateValue(*tmpl, id);
}

// Rebuilds the cache from the attributes each time, so repeated calls do not stack reductions.
// Current health, energy and action points are left as they are, even above a new maximum.
void Entity::RecalcAttributes() {
  EntityProps& p = props;
  p.health_max = GetAttribute(4);
  p.energy_max = GetAttribute(14);
  p.energy_per_move = GetAttribute(15);
  p.energy_per_attack = GetAttribute(16);
  p.ap_per_turn = GetAttribute(11);
  p.ap_per_move = GetAttribute(12);
  p.ap_per_attack = GetAttribute(13);
  p.sight_range = static_cast<int16_t>(GetAttribute(1));
  p.radar_range = static_cast<int16_t>(GetAttribute(3));
  p.range_min = GetAttribute(35);
  p.range_max = GetAttribute(36);
  p.inacc_prob = GetAttribute(37);
  p.inacc_range = GetAttribute(38);
  p.armor_base = GetAttribute(34);
  p.armor_front = GetAttribute(30);
  p.armor_back = GetAttribute(31);
  p.armor_side = GetAttribute(32);
  p.armor_top = GetAttribute(33);
  for (int i = 0; i < 6; ++i) p.attack[i] = GetAttribute(17 + i);
  // Index 6 takes id 29, the explosion range; the six before it are strengths.
  for (int i = 0; i < 7; ++i) p.explosion[i] = GetAttribute(23 + i);

  p.cargo_capacity = GetAttribute(39);
  // Each carried unit takes its template's cargo[1]: capacity 10 with two units of 3 leaves 4.
  p.cargo_free = p.cargo_capacity;
  for (const Entity* unit : p.cargo)
    if (unit && unit->tmpl) p.cargo_free -= unit->tmpl->cargo[1];

  const int type = TypeId();
  // The upgrade indexes the reserve tables, hence the bounds; at other levels the player's
  // capacities stay unchanged.
  if (type == kTypeEconomyHQ && p.upgrade >= 0 && p.upgrade <= 3)
    if (PlayerRecord* rec = thePlayerTable().get(p.owner)) {
      const int* reserves[RES_COUNT] = {EconomyHQ_ReserveIron, EconomyHQ_ReserveAldinium, EconomyHQ_ReserveSteel,
                                        EconomyHQ_ReserveHighSteel, EconomyHQ_ReserveEnergy,
                                        EconomyHQ_ReserveWater};
      for (int r = 0; r < RES_COUNT; ++r) {
        rec->capacities[r] = static_cast<float>(reserves[r][p.upgrade]);
        rec->warning_levels[r] = rec->capacities[r];
      }
    }
  if (tmpl && tmpl->kind == TEMPLATE_BUILDING && IsBuilding())
    static_cast<BuildingBase*>(this)->ShowUpgradeModel(p.upgrade);

  // Firing out of a Dogster: shorter range, one attack per turn.
  if (p.transp_id != -1) {
    const Entity* carrier = theGameServer().FindEntityById(static_cast<uint32_t>(p.transp_id));
    if (carrier && carrier->TypeId() == kTypeDogster) {
      // Range 7 becomes 7 * 80 / 100 = 5; the product is taken in 64 bits so that it cannot
      // overflow.
      p.range_max = static_cast<int>(int64_t{p.range_max} * 80 / 100);
      // With 10 points a turn an attack now costs 9, and GetAttacksLeft finds 10 / 9 = 1.
      if (p.ap_per_attack > 1) p.ap_per_attack = p.ap_per_turn - 1;
    }
  }
  // Has to come after the plain sight assignment above, which it overwrites with the night value.
  UpdateSightRange();
}

// Starts from the attribute and not from the cached range, so a second call at night does not
// shrink it again: 40 with a night_sight of 0.5 gives 20 each time.
void Entity::UpdateSightRange() {
  int s = GetAttribute(1);
  if (theGameStateStruct().night && tmpl) s = TruncToInt(static_cast<float>(s) * tmpl->night_sight);
  props.sight_range = static_cast<int16_t>(s);
}

// Weather types 2 and 3 cost half of the night loss: night_sight 0.5 gives the factor 0.75, so 10
// becomes 7. It ignores night and writes the same field as UpdateSightRange, so the later call
// wins.
void Entity::UpdateSightForWeather() {
  int s = GetAttribute(1);
  const uint32_t weather = theGameStateStruct().get_current_weather()->type;
  if ((weather == 2 || weather == 3) && tmpl)
    s = TruncToInt(static_cast<float>(s) * (1.0f - (1.0f - tmpl->night_sight) / 2.0f));
  props.sight_range = static_cast<int16_t>(s);
}

bool Entity::IsBelowMaxUpgrade() const {
  const PlayerRecord* rec = thePlayerTable().get(props.owner);
  if (!rec || !rec->economy) return false;
  return props.upgrade < rec->economy->GetItemsNet()->GetUpgradeLevel(tmpl);
}

// A commander bonus of 0 changes nothing and 1 applies the full constant: were
// Commander_AttackBonus 1.5, a bonus of 0.5 would give the factor 1.25 and turn 10 into 12. The
// weakening comes last.
int Entity::GetAttackValue(int index) {
  if (index < 0 || index >= 6) return 0;
  const float b = GetCommanderBonus();
  const int v = TruncToInt((b * (Commander_AttackBonus - 1.0f) + 1.0f) * static_cast<float>(props.attack[index]));
  return WeakenedByDamage(props, v);
}

// Truncates after the commander step and again after the target bonuses, so 12.5 counts as 12
// before a bonus of 1.5 makes it 18.
int Entity::GetAttackValueVs(int index, const UnitTemplate* target) {
  if (index < 0 || index >= 6) return 0;
  const float b = GetCommanderBonus();
  float v = static_cast<float>(
      TruncToInt((b * (Commander_AttackBonus - 1.0f) + 1.0f) * static_cast<float>(props.attack[index])));
  if (target && tmpl) {
    if (IsInfantryType(target->type_id)) v *= tmpl->special_bonus[0];
    // This bonus applies only when the index matches the Exterminator's own unit type.
    if (target->type_id == kTypeExterminator && index == target->unit_type) v *= tmpl->special_bonus[1];
  }
  return WeakenedByDamage(props, TruncToInt(v));
}

int Entity::GetAttackValueAgainst(const UnitTemplate* target) {
  return target ? GetAttackValueVs(target->unit_type, target) : 0;
}

// Scaled like the attack values, but low health does not reduce it.
int Entity::GetBaseArmor() {
  const float b = GetCommanderBonus();
  return TruncToInt((b * (Commander_DefenseBonus - 1.0f) + 1.0f) * static_cast<float>(props.armor_base));
}

// Sides are numbered in the template's order, not in that of the attribute ids.
int Entity::GetArmorValue(int side) const {
  switch (side) {
    case 0: return props.armor_front;
    case 1: return props.armor_side;
    case 2: return props.armor_back;
    case 3: return props.armor_top;
    default: return 0;
  }
}

int Entity::GetExplosionValue(int index) const { return index >= 0 && index < 7 ? props.explosion[index] : 0; }

// Falls in a straight line from the full value at distance 0 to nothing at the splash plus 1:
// splash 3 gives a reach of 4, so at distance 1 a value of 40 becomes 40 * 0.75 = 30. Just the low
// 16 bits of value count.
int Entity::GetSplashFalloff(int index, float distance, int value) const {
  if (!tmpl || index < 0 || index >= kTemplateWeapons) return 0;
  const float reach = static_cast<float>(tmpl->attack_splash[index]) + 1.0f;
  const float share = reach > 0.0f ? std::max(0.0f, (reach - distance) / reach) : 0.0f;
  return TruncToInt(static_cast<float>(value & 0xFFFF) * share);
}

// Commanders near the entity, of any owner and the entity itself included: the strongest
// commander's bonus plus the last Keswin's.
float Entity::GetCommanderBonus() {
  constexpr int kHalfSquare = 151;  // the square of 303 world units
  const Vec3 here = {static_cast<float>(props.x), static_cast<float>(props.height), static_cast<float>(props.y)};
  float commander = 0.0f, keswin = 0.0f;
  // The square limits the candidates: a commander outside it adds nothing, however large the work
  // distance.
  ForEachObjectNear(props.x, props.y, kHalfSquare, [&](Entity* e) {
    if (e->props.BeingDestroyed()) return;
    const int type = e->TypeId();
    if (type != kTypeCommander && type != kTypeKeswin) return;
    const float d = e->DistanceToPoint(&here, false);
    if (type == kTypeCommander) {
      const float f = d / Commander_WorkDistance;
      // The root keeps the bonus high for long: 1 at no distance, still 0.5 at three quarters of
      // the work distance, and none from the edge on.
      if (f < 1.0f) commander = std::max(commander, std::sqrt(1.0f - f));
    } else {
      const float f = d / Keswin_WorkDistance;
      if (f < 1.0f) keswin = std::sqrt(1.0f - f) * Keswin_Bonus;
    }
  });
  return commander + keswin;
}

// The scarcer supply decides: 100 energy at 30 allows 3 attacks, 10 action points at 4 allow 2, so
// the answer is 2. A zero cost means no attack and avoids a division by zero.
int Entity::GetAttacksLeft() {
  const EntityProps& p = props;
  if (p.energy_per_attack == 0 || p.ap_per_attack == 0) return 0;
  return std::min(p.energy / p.energy_per_attack, p.ap / p.ap_per_attack);
}

// A hit whose entity is gone is skipped: the gains of the others still count, and the new
// experience always reaches the peers.
void Entity::GainExperience(Bullet* projectile) {
  if (!projectile) return;
  TAIUnitList* hits = projectile->GetHits();
  const std::vector<uint16_t>& damages = projectile->GetDamages();
  // Hits and damages are paired by index, so the shorter list sets the bound.
  const int n = std::min(static_cast<int>(hits->Count()), static_cast<int>(damages.size()));
  const int level = props.level;
  // Fixed before the loop, so a level gained by an early hit does not cut the later gains of the
  // same bullet.
  const float f = level >= 3 ? 256.0f : level == 2 ? 4.0f : level == 1 ? 2.0f : 1.0f;
  int best = 0;
  for (int i = 1; i < n; ++i)
    if (damages[static_cast<size_t>(i)] > damages[static_cast<size_t>(best)]) best = i;
  for (int i = 0; i < n; ++i) {
    const Entity* hit = hits->Get(static_cast<uint16_t>(i));
    if (!hit || hit->props.health_max <= 0 || hit->TypeId() == kTypeScrap) continue;
    // 50 damage on a maximum of 100 earns 1200 at level 0, 600 at level 1 and 300 at level 2.
    float gain = static_cast<float>(damages[static_cast<size_t>(i)]) / static_cast<float>(hit->props.health_max) *
                 2400.0f / f;
    if (hit->TypeId() == kTypeMine) gain /= 44.0f;
    // The strongest hit counts in full; of 3 hits the other two earn a third each. Skipped entries
    // still count in n and may hold the best place.
    if (i != best) gain /= static_cast<float>(n);
    SetExperience(props.experience + gain);
  }
  // The parameter is an int, so the float travels as its bit pattern and must be cast back, not
  // converted.
  theGameServer().SetEntityIntParam(this, kNetValueExperience, std::bit_cast<int>(props.experience));
  if (props.owner == thePlayerTable().local_player) UpdateInfoPanel();
}

// The level is the number of whole steps of 10000: 9999 gives 0 and 25000 gives 2. Within a level
// just the experience is stored.
void Entity::SetExperience(float value) {
  props.experience = value;
  const int level = TruncToInt(value / static_cast<float>(kExperiencePerLevel));
  if (level == props.level) return;
  props.level = level;
  RecalcAttributes();
  if (props.owner == thePlayerTable().local_player)
    theSoundManager().PlayEffect("mission_experienceup.wav", 0, nullptr, nullptr);
}

void Entity::UpdateLowWarnings() {
  EntityProps& p = props;
  if (p.owner != thePlayerTable().local_player) {
    p.flags &= ~(kEntityFlagLowHealthWarned | kEntityFlagLowEnergy);
    return;
  }
  p.flags &= ~kEntityFlagLowEnergy;
  if (tmpl && tmpl->kind == TEMPLATE_UNIT && p.energy < int64_t{p.energy_max} * 10 / 100) p.flags |= kEntityFlagLowEnergy;
  // Recovery to a tenth rearms the warning: with a maximum of 255 the limit is 25, so 24 warns
  // once, and again only after a return to 25 or more.
  if (p.health >= int64_t{p.health_max} * 10 / 100) {
    p.flags &= ~kEntityFlagLowHealthWarned;
    return;
  }
  if (p.flags & kEntityFlagLowHealthWarned) return;
  const int type = TypeId();
  const char* warning = type == kTypeEconomyHQ ? "war_ehqlowhealth" : type == kTypeMilitaryHQ ? "war_thqlowhealth" : nullptr;
  if (warning) {
    if (GuiNotifyBar* bar = theHud().notifyBar)
      bar->AddNotification(theTextDatabase().GetText(warning), 5, &p.anim_position, nullptr);
    theSoundManager().PlayEffect(warning, 0, "data\\sounds\\voice", nullptr);
  }
  p.flags |= kEntityFlagLowHealthWarned;
}

// Asks for service below 30 percent health, or when the energy no longer covers two attacks.
bool Entity::NeedsService() {
  const EntityProps& p = props;
  if (p.health_max > 0 && static_cast<float>(p.health) / static_cast<float>(p.health_max) < 0.3f) return true;
  return p.energy < 2 * int64_t{p.energy_per_attack};
}

void Entity::RestoreFull() {
  props.health = props.health_max;
  props.energy = props.energy_max;
  props.ap = props.ap_per_turn;
}

// Ants and Spiders reckon from the maximum, not from the energy held: of 101 they keep 25 and
// offer 76.
int Entity::GetTransferableEnergy() {
  switch (TypeId()) {
    case kTypeAnt:
    case kTypeSpider:
      return props.energy_max - TruncToInt(static_cast<float>(props.energy_max) * 0.25f);
    case kTypeHarbor:
    case kTypeSmallAirport:
      return 100000;
    default:
      return 0;
  }
}

bool Entity::IsServiceUnit() { return TypeId() == kTypeAnt || TypeId() == kTypeSpider; }

// The root defaults of the service operations; the service units, airports and the harbour
// replace them.
void Entity::ScanServiceTargets() {}
bool Entity::IsServiceTarget(Entity*) { return false; }
bool Entity::CanRecharge(Entity*) { return false; }
bool Entity::CanRepair(Entity*) { return false; }
bool Entity::CanUpgrade(Entity*) { return false; }
void Entity::Recharge(int, int) {}
void Entity::Repair(int, int) {}
void Entity::Upgrade(int, int) {}
bool Entity::HasDeepRadar() { return false; }
int Entity::GetServiceRange() const { return 0; }
int Entity::GetServiceFlags(Entity*) const { return 0; }
int Entity::GetRepairAPCost() { return 0; }
int Entity::GetRechargeAPCost() { return 0; }
int Entity::GetServiceMinAP() { return 0; }
int Entity::GetUpgradeEnergyCost() { return 0; }
int Entity::ServiceRepair(Entity*, int) { return 0; }
int Entity::ServiceRecharge(Entity*, int) { return 0; }
int Entity::ServiceUpgrade(Entity*, int) { return 0; }
// Not an inert default like its neighbours: 40 missing health at 2 energy a point would need 80,
// and full health needs 0.
int Entity::GetRepairEnergyNeeded() { return (props.health_max - props.health) * Ant_RepairEnergyPerHealthPoint; }
int Entity::GetRechargeEnergyNeeded() { return props.energy_max - props.energy; }
void Entity::RefillEnergyFromNet() {}
void Entity::UpdateEnergyLink() {}
void Entity::UpdateUpgradeLevel() {}
