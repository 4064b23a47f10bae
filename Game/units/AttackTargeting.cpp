// Attack arithmetic: facing sectors, net attacks and hit values, splash and explosion damage, the
// turn tables, the feasibility checks, the target choice and the group fire.
#include <algorithm>
#include <cmath>

#include "core/PlayerTable.h"
#include "net/GameServer.h"
#include "objects/Detection.h"
#include "objects/Entity.h"
#include "objects/Headings.h"
#include "scenario/GameOptions.h"
#include "scenario/GameStateStruct.h"
#include "scenario/UnitTemplate.h"
#include "services/CLogManager.h"
#include "units/AircraftUnit.h"
#include "units/AttackInterface.h"
#include "units/UnitBase.h"

namespace {

// PickBestTarget passes over these three types as it does buildings, even when their template is
// of another kind.
constexpr int kTypeEnergyRelayPost = 66, kTypeMilitaryHQ = 68, kTypeERPMilitary = 79;

// Axis bits swept by the shorter turn, [(-from) mod 8][(-to) mod 8].
constexpr uint8_t kSweepMask[8][8] = {
    {1, 3, 7, 15, 15, 15, 13, 9},   {3, 2, 6, 14, 15, 15, 15, 11}, {7, 6, 4, 12, 13, 15, 15, 15},
    {15, 14, 12, 8, 9, 11, 15, 15}, {15, 15, 13, 9, 1, 3, 7, 15},  {15, 15, 15, 11, 3, 2, 6, 14},
    {13, 15, 15, 15, 7, 6, 4, 12},  {9, 11, 15, 15, 15, 14, 12, 8},
};

// World vectors hold the height in the middle: map y goes into z. Every distance and sight call
// below relies on this order.
Vec3 PositionOf(const Entity* e) {
  return {static_cast<float>(e->props.x), static_cast<float>(e->props.height), static_cast<float>(e->props.y)};
}

// The attacker's position raised by its model height.
Vec3 EyeOf(const Entity* e) {
  Vec3 eye = PositionOf(e);
  if (e->tmpl) eye.y += static_cast<float>(e->tmpl->footprint.height);
  return eye;
}

bool IsAircraft(const Entity* e) { return e->tmpl && e->tmpl->unit_type == UNIT_AIR; }
bool FiresIndirectly(const Entity* e) { return e->tmpl && (e->tmpl->flags & kTemplateFlagIndirectFire); }

// A grounded aircraft fights as a heavy ground unit.
int AdjustClass(const Entity* target, int attackClass) {
  // Only the air class is ever replaced. A caller that asks for another class gets it back
  // unchanged, whatever the target is doing.
  return attackClass == UNIT_AIR && IsAircraft(target) && !AttackInterface::IsAirborne(target) ? UNIT_HEAVY_GROUND
                                                                                                : attackClass;
}

// Mirrors a direction for the turn tables: 3 becomes 5, and the outer mask turns the 8 that comes
// from 0 back into 0. Applying it twice gives the direction again.
int Negate(int d) { return (8 - (d & 7)) & 7; }

// Own bit and the bits of the rest of the player's alliance.
uint32_t SideMaskOf(int player) {
  // A player number outside 0-31 gets no bit of its own, since shifting by it would be undefined.
  uint32_t mask = player >= 0 && player < 32 ? 1u << player : 0u;
  for (const AllianceMembers& a : theGameStateStruct().alliances) {
    // The clamp keeps a bad count from reading past the members array.
    const int count = std::clamp(a.count, 0, AllianceMembers::kMax);
    bool member = false;
    // The whole alliance is searched for the player before any bit is merged, because the player
    // may stand last in it.
    for (int i = 0; i < count; ++i) member |= a.members[i] == player;
    if (!member) continue;
    for (int i = 0; i < count; ++i)
      if (a.members[i] >= 0 && a.members[i] < 32) mask |= 1u << a.members[i];
  }
  return mask;
}

// What the feasibility checks differ in.
struct AttackTest {
  // The place fired from and the place aimed at, both as (x, height, y).
  Vec3 eye, point;
  float distance = 0.0f;
  // Set, a target exactly at range_max is out of range; clear, it is still in. The minimum is
  // inclusive either way.
  bool upperExclusive = false;
  // The attacker's facing in the negated form that TurnSteps and SweepMask are indexed by.
  int negFacing = 0;
  // Axis bits the attacker may turn through. Read only for attackers that turn to fire.
  int mask = 0;
  bool detect = true;
  // Clear, AP and energy are not compared with the price of an attack; a turn must still fit the
  // mask.
  bool cost = true;
  // Working copies, which RunAttackTest lowers by the turn. The entity's own points are never
  // touched, but a test is used up by one run.
  int ap = 0, energy = 0;
  bool sight = false;  // the plain sight test instead of the line of fire
  // Takes precedence over sight and asks the attacker itself, from its current direction; eye and
  // point then play no part in the sight test.
  bool sightB = false;
  TAIUnitList* others = nullptr;
};

// The common core of the checks, all of which must pass: detection, damage, range, turn, cost,
// then sight or line of fire. The turn has to come before the cost, because it uses up points the
// attack may need.
bool RunAttackTest(Entity* a, Entity* t, AttackTest& s) {
  if (!a || !t || !a->tmpl) return false;
  if (s.detect && !IsDetectedBy(t, SideMaskOf(a->props.owner))) return false;
  if (!AttackInterface::CanDamage(a, t)) return false;
  const float max = static_cast<float>(a->props.range_max);
  if (s.upperExclusive ? s.distance >= max : s.distance > max) return false;
  if (s.distance < static_cast<float>(a->props.range_min)) return false;
  if (a->props.flags & kEntityFlagTurnsToFire) {
    // The heading is rounded to the nearest of the eight directions, so the turn is counted in
    // whole steps of 45 degrees.
    const int k = AttackInterface::AngleToDirection(HeadingOf(&s.eye, &s.point));
    const int negTo = Negate(k);
    // Every axis passed on the way must be open, not just the last. From direction 0 to 2 the
    // negated indices are 0 and 6, the sweep is 13, and so bits 0, 2 and 3 are needed while bit 1
    // may be closed.
    if (AttackInterface::SweepMask(s.negFacing, negTo) & ~s.mask) return false;
    const int steps = AttackInterface::TurnSteps(s.negFacing, negTo);
    // Each step costs one AP and one energy. With 5 AP, an attack price of 4 and a turn of two
    // steps, 3 AP remain and the attack is refused.
    s.ap -= steps;
    s.energy -= steps;
  }
  if (s.cost && (s.ap < a->props.ap_per_attack || s.energy < a->props.energy_per_attack)) return false;
  // Indirect fire needs no free line, so it skips every sight test that follows.
  if (FiresIndirectly(a)) return true;
  if (s.sightB) return a->CanSeeTargetB(t, a->props.direction);
  if (s.sight) return Entity::LineOfSight(&s.eye, &s.point, a, t);
  return Entity::LineOfFire(&s.eye, &s.point, a, t, s.others);
}

// The tests that place the target at pos facing dir, from the attacker's current place and facing.
AttackTest PlacedTest(Entity* a, Entity* t, const Vec3* pos, int dir, int mask) {
  AttackTest s;
  s.eye = EyeOf(a);
  s.point = *pos;
  // Measured from the raised eye to the target's footprint as it would lie at pos. A negative
  // result counts as distance 0, which still fails a minimum range above 0.
  s.distance = std::max(0.0f, t->FootprintDistance(pos, dir, &s.eye, false));
  s.negFacing = Negate(a->props.direction);
  // Here -1 stands for the stored turn mask, which is as fresh as the last UpdateTurnMask.
  s.mask = mask == -1 ? a->props.turn_mask : mask;
  s.ap = a->props.ap;
  s.energy = a->props.energy;
  return s;
}

}  // namespace

uint16_t AttackInterface::HitValue(int n) {
  // An S-curve around n = 10: n = 0 gives 32, n = 10 gives 60 and n = 30 gives 105. The result
  // stays within 4-120, so callers may divide by it.
  const double h = 120.0 / (1.0 + std::exp(1.0 - static_cast<double>(n) / 10.0));
  return static_cast<uint16_t>(std::max(4.0, h));
}

bool AttackInterface::IsAirborne(const Entity* e) {
  // The cast yields null for a null entity too, which then ends as false in the last line.
  if (const auto* a = dynamic_cast<const AircraftUnit*>(e)) return a->air_status == 2;
  return e && e->tmpl && e->tmpl->unit_type == UNIT_AIR;
}

int AttackInterface::AttackClassOf(const Entity* target) {
  if (!target || !target->tmpl) return -1;
  return AdjustClass(target, target->tmpl->unit_type);
}

int AttackInterface::GetFacingSector(float c) {
  // The bounds are the cosines of 45 and 135 degrees, both belonging to the outer sectors. A
  // cosine of 0.5, 60 degrees off the front, is the side. Sector 3 never comes from here;
  // GetNetAttackBySector sets it.
  if (c >= 0.70710677f) return 0;
  return c > -0.70710677f ? 1 : 2;
}

int AttackInterface::SectorOf(const Entity* attacker, const Entity* target) {
  // The target goes first, because the sector picks one of the target's armour values, not the
  // attacker's.
  return GetFacingSector(FacingCos(target, attacker));
}

int AttackInterface::SectorFromPoint(const Entity*, const Vec3* point, const Entity* target) {
  const Vec3 at = PositionOf(target);
  return GetFacingSector(FacingCosToPoint(&at, point, target->props.direction));
}

int AttackInterface::SectorFromImpact(const Entity* attacker, const Vec3* point, const Entity* target) {
  // The point is truncated before comparing, so x = 100.7 matches a target at 100. A shot landing
  // on the target's own position gives no direction to take a sector from.
  const bool atTarget = static_cast<int>(point->x) == target->props.x && static_cast<int>(point->z) == target->props.y;
  if (atTarget || attacker->DistanceToPoint(point, false) == 0.0f) return SectorOf(attacker, target);
  return SectorFromPoint(attacker, point, target);
}

int AttackInterface::SectorAtPosition(const Entity* attacker, const Vec3* point, int dir) {
  const Vec3 from = PositionOf(attacker);
  return GetFacingSector(FacingCosToPoint(point, &from, dir));
}

int AttackInterface::GetNetAttackBySector(Entity* attacker, Entity* target, int sector, int attackClass) {
  if (!attacker || !target) return 0;
  // Aircraft firing at anything but aircraft, and all indirect fire, hit the top whatever sector
  // was passed. This goes by the template, so a landed aircraft under air attack keeps the sector
  // given.
  if ((IsAircraft(attacker) && !IsAircraft(target)) || FiresIndirectly(attacker)) sector = 3;
  const int armour = target->GetArmorValue(sector);
  // The sector value is a percentage of the base armour, truncated: 75 percent of 30 is 22. The
  // net attack may well end up negative, which HitValue accepts.
  const int effective = static_cast<int>(armour * static_cast<double>(target->GetBaseArmor()) * 0.01);
  return attacker->GetAttackValueVs(AdjustClass(target, attackClass), target->tmpl) - effective;
}

int AttackInterface::GetImpactNetAttack(Entity* attacker, Entity* target, const Vec3* point, int attackClass) {
  int n = GetNetAttackBySector(attacker, target, SectorFromImpact(attacker, point, target), attackClass);
  PlayerTable& players = thePlayerTable();
  const PlayerRecord* a = players.get(attacker->props.owner);
  const PlayerRecord* t = players.get(target->props.owner);
  // Without both player records the difficulty cannot be applied, and the plain value stands.
  if (!a || !t) return n;
  const int setting = theGameOptions().difficulty;
  // Setting 1 favours the human: +2 when attacking a computer player, -2 when attacked by one.
  // Setting 2 reverses both, and fights between players of the same kind are unchanged.
  const int sign = setting == 1 ? 1 : setting == 2 ? -1 : 0;
  if (a->control == PLAYER_HUMAN && t->control == PLAYER_COMPUTER) n += 2 * sign;
  if (a->control == PLAYER_COMPUTER && t->control == PLAYER_HUMAN) n -= 2 * sign;
  return n;
}

int AttackInterface::GetNetAttackFromPoint(Entity* attacker, const Vec3* point, Entity* target) {
  return GetNetAttackBySector(attacker, target, SectorFromPoint(attacker, point, target), AttackClassOf(target));
}

int AttackInterface::GetNetAttackAtPosition(Entity* attacker, Entity* target, const Vec3* point, int dir) {
  return GetNetAttackBySector(attacker, target, SectorAtPosition(attacker, point, dir), AttackClassOf(target));
}

int AttackInterface::GetCurrentNetAttack(Entity* attacker, Entity* target) {
  return GetNetAttackBySector(attacker, target, SectorOf(attacker, target), AttackClassOf(target));
}

int AttackInterface::GetNetAttack(Entity* attacker, Entity* target) {
  // Takes off the full base armour, so no position is needed. The target choice below uses it for
  // that reason; both entities and the target's template must exist.
  return attacker->GetAttackValueAgainst(target->tmpl) - target->GetBaseArmor();
}

int AttackInterface::GetExplosionNetAttack(Entity* source, Entity* target, const Vec3*) {
  // The sector comes from where the two entities stand; the point of the explosion has no
  // influence on it.
  const int a = target->GetArmorValue(SectorOf(source, target));
  return source->GetExplosionValue(AttackClassOf(target)) -
         static_cast<int>(a * static_cast<double>(target->GetBaseArmor()) * 0.01);
}

bool AttackInterface::CanDamage(Entity* attacker, Entity* target) {
  // Armour does not matter here: only an attack value of 0 against the target's class rules damage
  // out.
  return attacker->GetAttackValueVs(AttackClassOf(target), target->tmpl) != 0;
}

int AttackInterface::GetSplashDamage(Entity* attacker, Entity* target, const Vec3* point, int attackClass) {
  // Each level of advantage counts as three points of net attack: level 3 against level 1 adds 6
  // before the hit value is taken.
  const int n = GetImpactNetAttack(attacker, target, point, attackClass) + 3 * (attacker->props.level - target->props.level);
  return attacker->GetSplashFalloff(attackClass, target->DistanceToPoint(point, true), HitValue(n));
}

int AttackInterface::GetExplosionDamage(Entity* source, Entity* target, const Vec3* point) {
  const int n = GetExplosionNetAttack(source, target, point) + target->props.level - source->props.level;
  const Vec3 at = PositionOf(target);
  const float d = Vec3Distance(&at, point);
  // The damage falls off linearly and reaches 0 at distance s. With an entry of 9, s is 10, and a
  // hit value of 60 at distance 5 leaves 30.
  const float s = static_cast<float>(source->props.explosion[6]) + 1.0f;
  // Keeps the division below from a zero or negative s.
  if (s <= 0.0f) return 0;
  return static_cast<int>(HitValue(n) * std::max(0.0f, (s - d) / s));
}

uint16_t AttackInterface::RateAttackFrom(Entity* attacker, Entity* target, const Vec3* point, int dir,
                                         TAIUnitList* others) {
  const int cls = AttackClassOf(target);
  if (attacker->GetAttackValueVs(cls, target->tmpl) == 0) return 0;
  uint16_t sum = HitValue(GetNetAttackAtPosition(attacker, target, point, dir));
  for (uint16_t i = 0; others && i < others->Count(); ++i) {
    Entity* e = others->Get(i);
    if (!e || e == target || e->props.ap >= e->props.ap_per_attack) continue;
    // The splash is worked out with the main target's class, also for neighbours of another class.
    sum = static_cast<uint16_t>(sum + GetSplashDamage(attacker, e, point, cls));
  }
  return sum;
}

int AttackInterface::TurnSteps(int negFrom, int negTo) {
  // The inner remainder can be negative in C++, hence the added 8. From 6 to 1 gives 3, from 1 to
  // 6 gives 5 and so also 3; the result is 0-4.
  const int d = ((negTo - negFrom) % 8 + 8) % 8;
  return std::min(d, 8 - d);
}

// Both end axes are included, and opposite directions share a bit: from 0 to 7 gives 9, axes 0 and
// 3. A half turn sweeps all four.
int AttackInterface::SweepMask(int negFrom, int negTo) { return kSweepMask[negFrom & 7][negTo & 7]; }

bool AttackInterface::CanAttackWithState(Entity* attacker, const Vec3* eye, int facing, int ap, int energy,
                                         Entity* target, int mask) {
  if (!attacker || !target) return false;
  AttackTest s;
  s.eye = *eye;
  s.point = PositionOf(target);
  if (target->tmpl) s.point.y += static_cast<float>(target->tmpl->footprint.height);
  s.distance = target->DistanceToPoint(eye, false);
  // A negative distance becomes 1 here, not 0 as in PlacedTest, so a minimum range of 1 still
  // passes.
  if (s.distance < 0.0f) s.distance = 1.0f;
  // Taken as it is: the caller must already have negated it, or direction 1 would be read as 7.
  s.negFacing = facing;
  s.mask = mask;
  s.ap = ap;
  s.energy = energy;
  s.sight = true;
  return RunAttackTest(attacker, target, s);
}

bool AttackInterface::CanAttackFromHere(Entity* attacker, Entity* target, const Vec3* pos, int dir,
                                        TAIUnitList* others, bool check) {
  if (!attacker || !target) return false;
  // Must run before PlacedTest, which copies the stored turn mask when given -1.
  if (auto* unit = dynamic_cast<UnitBase*>(attacker)) unit->UpdateTurnMask();
  AttackTest s = PlacedTest(attacker, target, pos, dir, -1);
  s.detect = check;
  s.others = others;
  return RunAttackTest(attacker, target, s);
}

bool AttackInterface::CanAttackWithMask(Entity* attacker, Entity* target, const Vec3* pos, int dir, int mask,
                                        TAIUnitList* others, bool check) {
  if (!attacker || !target) return false;
  AttackTest s = PlacedTest(attacker, target, pos, dir, mask);
  s.detect = check;
  s.others = others;
  return RunAttackTest(attacker, target, s);
}

bool AttackInterface::CanAttackFrom(Entity* attacker, Entity* target, const Vec3* pos, int dir, int mask,
                                    TAIUnitList* others) {
  if (!attacker || !target) return false;
  AttackTest s = PlacedTest(attacker, target, pos, dir, mask);
  // Points are ignored, yet detection stays on, unlike the checks above that let the caller switch
  // it off.
  s.cost = false;
  s.others = others;
  return RunAttackTest(attacker, target, s);
}

bool AttackInterface::CanAttackNow(Entity* attacker, Entity* target) {
  if (!attacker || !target) return false;
  const Vec3 at = PositionOf(target);
  // Uses the target's real place and facing, and the turn mask as last stored; nothing refreshes
  // it here.
  AttackTest s = PlacedTest(attacker, target, &at, target->props.direction, -1);
  s.upperExclusive = true;
  s.sightB = true;
  return RunAttackTest(attacker, target, s);
}

bool AttackInterface::CanReachFrom(Entity* attacker, Entity* target, const Vec3* eye) {
  if (!attacker || !target) return false;
  const float d = std::max(0.0f, target->DistanceToPoint(eye, false));
  // Both ends of the range count, so a target exactly at range_max is reachable here but not for
  // CanAttackNow.
  if (d > static_cast<float>(attacker->props.range_max) || d < static_cast<float>(attacker->props.range_min))
    return false;
  const Vec3 at = PositionOf(target);
  return FiresIndirectly(attacker) || Entity::LineOfFire(eye, &at, attacker, target, nullptr);
}

// Looks for the unit whose single hit kills with the least excess. The caller learns only whether
// there was one; the choice itself shows as one more reserved attack on that unit.
bool AttackInterface::PickFinishingAttacker(Entity* excluded, float bestRatio, Entity* target, TAIUnitList* list) {
  if (!target || !list || target->props.health <= 0) return false;
  UnitBase* chosen = nullptr;
  float chosenRatio = bestRatio;
  for (uint16_t i = 0; i < list->Count(); ++i) {
    auto* unit = dynamic_cast<UnitBase*>(list->Get(i));
    if (!unit || unit == excluded) continue;
    const EntityProps& p = unit->props;
    // The tests for prices of 0 or less also protect the divisions below.
    if (p.ap < p.ap_per_attack || p.energy < p.energy_per_attack || p.ap_per_attack <= 0 || p.energy_per_attack <= 0)
      continue;
    // The scarcer resource decides: 10 AP at 4 each and 9 energy at 3 each allow two attacks. A
    // unit with that many already reserved is passed over.
    const int shots = std::min(p.energy / p.energy_per_attack, p.ap / p.ap_per_attack);
    if (shots == unit->reserved_attacks) continue;
    const float ratio = static_cast<float>(HitValue(GetNetAttack(unit, target))) / static_cast<float>(target->props.health);
    // A hit of 60 on 50 health gives 1.2; below 1 the target would survive. The strict comparison
    // keeps the earlier unit on ties.
    if (ratio >= 1.0f && ratio < chosenRatio) {
      chosen = unit;
      chosenRatio = ratio;
    }
  }
  if (!chosen) return false;
  ++chosen->reserved_attacks;
  return true;
}

bool AttackInterface::PickBestTarget(Entity* attacker, int threshold, int start, TAIUnitList* list, int* index,
                                     int* value) {
  if (!attacker || !list) return false;
  // The threshold is the score to beat, so a target that merely equals it is not taken.
  int best = -1, bestG = threshold, bestH = 0;
  for (int i = std::max(0, start); i < list->Count(); ++i) {
    Entity* e = list->Get(static_cast<uint16_t>(i));
    if (!e || !e->tmpl || e->tmpl->kind == TEMPLATE_BUILDING) continue;
    const int type = e->TypeId();
    if (type == kTypeEnergyRelayPost || type == kTypeMilitaryHQ || type == kTypeERPMilitary) continue;
    const int h = HitValue(GetNetAttack(attacker, e));
    // Damage beyond the remaining health earns nothing: a hit of 60 on 20 health scores 20 and
    // loses to a hit of 40 on 50 health. The value handed back is the uncapped hit.
    const int g = std::min(h, e->props.health);
    if (g > bestG) {
      best = i;
      bestG = g;
      bestH = h;
    }
  }
  if (best < 0) return false;
  if (index) *index = best;
  if (value) *value = bestH;
  return true;
}

bool AttackInterface::HasTargetAbove(Entity* attacker, TAIUnitList* list, const int* marks, int start, float a) {
  if (!attacker || !list) return false;
  // Truncated to a whole number: a = 6.5 gives 19, so a hit of 20 passes. At a = 40 the limit is
  // 120, the highest hit value, and no target can pass.
  const uint16_t limit = static_cast<uint16_t>(static_cast<int>(3.0f * a));
  for (int i = std::max(0, start); i < list->Count(); ++i) {
    // marks runs parallel to the list, so it needs an entry for each unit in it; a negative one
    // leaves that unit out.
    if (marks && marks[i] < 0) continue;
    Entity* e = list->Get(static_cast<uint16_t>(i));
    if (e && HitValue(GetNetAttack(attacker, e)) > limit) return true;
  }
  return false;
}

bool AttackInterface::CanBeKilledBy(Entity* target, TAIUnitList* list) {
  if (!target || !list) return false;
  for (uint16_t i = 0; i < list->Count(); ++i) {
    Entity* unit = list->Get(i);
    if (!unit || unit->props.energy < unit->props.energy_per_attack) continue;
    // One unit alone must manage it in fewer than seven hits; the units are not added up. 200
    // health against hits of 32 is 6.25 and counts, against 28 it is 7.14 and does not.
    if (static_cast<float>(target->props.health) / static_cast<float>(HitValue(GetNetAttack(unit, target))) < 7.0f)
      return true;
  }
  return false;
}

// Takes over the queue: each way out either frees it or passes it to OrderAttack. Every further
// pass of the loop has dropped the first attacker, so it ends with a shot or an empty list.
void AttackInterface::ContinueGroupFire(GroupFireQueue* queue) {
  if (!queue) return;
  for (;;) {
    // Looked up by id each time, since the target may have disappeared since the previous shot.
    Entity* target = theGameServer().FindEntityById(queue->target_id);
    if (!target) {
      LogTai("\n\t\tPovodny ciel palby neexistuje");
      delete queue;
      return;
    }
    const char* name = target->tmpl ? target->tmpl->name.c_str() : "";
    TAIUnitList& list = queue->attackers;
    LogTai("\n !!!!!!!!! Ciel : %s[%08x] pocet opponet stiel. jednotiek : %d", name, target->props.id, list.Count());
    if (list.Count() == 0) {
      LogTai("\n\t\tKoniec palby na ciel %s[%08x], ciel ma unit_is_active opat 0 ", name, target->props.id);
      // The target counts as active until its last attacker is done; this is where that ends.
      target->props.flags &= ~kEntityFlagUnitIsActive;
      delete queue;
      return;
    }
    Entity* attacker = list.Get(0);
    // An attacker that is busy at this moment is dropped for good, not put back for later.
    if (!attacker || (attacker->props.flags & kEntityFlagUnitIsActive) || attacker->GetAttacksLeft() == 0) {
      LogTai("\n\t\tUtocnik neexistuje, alebo je aktivny, alebo ma 0 utokov vyhadzujem ho zo zonamu");
      list.RemoveAt(0);
      continue;
    }
    LogTai("\n\t\tUtocnik %s[%08x] ma %d utokov ", attacker->tmpl ? attacker->tmpl->name.c_str() : "",
           attacker->props.id, attacker->GetAttacksLeft());
    for (uint16_t i = 0; i < list.Count(); ++i) LogTai("\n\t\t\t\tUtociaca jednotka c.%d je %08x", i, list.IdAt(i));
    // The entry goes before its last shot is ordered, because the queue is handed away below. With
    // two or more attacks left the unit stays first and fires again on the next call.
    if (attacker->GetAttacksLeft() < 2) {
      list.RemoveAt(0);
      LogTai("\n\t\t\tPosledny utocnikov utok, vyhazdujem ho");
      LogTai(" pocet utocnikov v zozname : %d", list.Count());
    }
    // The queue must not be touched after this call.
    theGameServer().OrderAttack(attacker, target, queue);
    return;
  }
}
