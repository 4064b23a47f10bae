// The attack sequence of a unit (turn, aim, fire, turn back) and the target choice and place
// ratings the tactical AI asks of it.
#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <vector>

#include "ai/TAICommandState.h"
#include "ai/TAIUnitList.h"
#include "core/ObjectFactory.h"
#include "core/PlayerTable.h"
#include "net/GameServer.h"
#include "objects/Bullet.h"
#include "objects/Detection.h"
#include "objects/DirectionTables.h"
#include "objects/WeaponEffectTable.h"
#include "render/AnimPose.h"
#include "scenario/GameStateStruct.h"
#include "scenario/MissionServices.h"
#include "scenario/UnitTemplate.h"
#include "services/CLogManager.h"
#include "services/GameRandom.h"
#include "units/AircraftUnit.h"
#include "units/AttackInterface.h"
#include "units/UnitBase.h"
#include "units/UnitMagpie.h"
#include "units/UnitRealTime.h"

namespace {

constexpr float kPi = 3.14159265358979f;
constexpr float kTwoPi = 2.0f * kPi;
constexpr int kNeutralPlayer = 10, kRocketPlayer = 11;
constexpr int kTypeAnt = 2, kTypeMagpie = 23, kTypeNashorn = 26, kTypeWrecker = 41, kTypeZenit = 43;
constexpr int kTypeScrap = 46;
constexpr int kTypeEnergyRelayPost = 66, kTypeHQMilitary = 68, kTypeERPMilitary = 79;
constexpr float kServiceRadius = 50.0f;
// The low four bits set: RateThreat passes it so that an enemy's attack is not limited to some of
// the slots.
constexpr int kAllDirections = 15;

bool OneOf(int type, std::initializer_list<int> types) {
  return std::find(types.begin(), types.end(), type) != types.end();
}
// Types missing here get no turret turning time in BeginAttack, neither before the shot nor after
// it.
bool IsTurretType(int t) {
  return OneOf(t, {2, 3, 4, 5, 6, 20, 23, 25, 26, 29, 30, 33, 34, 35, 38, 39, 41, 43});
}
bool HasPreFirePause(int t) { return OneOf(t, {2, 7, 8, 13, 14, 15, 16, 17, 18, 19, 22, 24, 29, 30, 33, 38, 44}); }
bool HasFirePause(int t) {
  return OneOf(t, {2, 3, 5, 6, 12, 13, 16, 17, 20, 23, 25, 26, 29, 30, 31, 33, 34, 38, 39, 40, 41, 43});
}
bool IsTowerType(int t) { return OneOf(t, {20, 25, 29, 32, 34}); }
bool IsTransporterType(int t) { return OneOf(t, {1, 9, 11, 36, 42}); }

int TypeOf(const Entity* e) { return e && e->tmpl ? e->tmpl->type_id : 0; }

// Buildings and the relay and military posts are taken last.
bool IsTakenLast(const Entity* e) {
  return (e->tmpl && e->tmpl->kind == TEMPLATE_BUILDING) ||
         OneOf(TypeOf(e), {kTypeEnergyRelayPost, kTypeHQMilitary, kTypeERPMilitary});
}

// Neutral objects and the scrap piles are never targets.
bool IsNoTarget(const Entity* e) {
  return !e || e->props.owner == kNeutralPlayer || (e->props.owner == kRocketPlayer && TypeOf(e) == kTypeScrap);
}

}  // namespace

// Walks from the end, so a removal does not shift the entries still to be checked. The caller's
// list itself is changed.
void RemoveNoTargets(TAIUnitList* list) {
  if (!list) return;
  for (int i = list->Count() - 1; i >= 0; --i)
    if (IsNoTarget(list->Get(static_cast<uint16_t>(i)))) list->RemoveAt(static_cast<uint16_t>(i));
}

namespace {

int Damage(Entity* attacker, Entity* target) { return AttackInterface::HitValue(AttackInterface::GetNetAttack(attacker, target)); }

// The mask wraps any direction into the eight table entries: 8 becomes 0 and -1 becomes 7.
float DirectionAngle(int d) { return theDirectionAngles()[d & 7]; }

// Into [-pi, pi].
float WrapSigned(float a) {
  while (a > kPi) a -= kTwoPi;
  while (a < -kPi) a += kTwoPi;
  return a;
}

// Into [0, 2 pi).
float WrapPositive(float a) {
  // fmod keeps the sign of its argument, hence the added turn for negative results. Adding it to a
  // tiny negative value can round to exactly 2 pi, which the last line maps to 0.
  a = std::fmod(a, kTwoPi);
  if (a < 0.0f) a += kTwoPi;
  return a >= kTwoPi ? 0.0f : a;
}

// From a to b by s, the short way round.
float BlendYaw(float a, float b, float s) {
  // Both angles are expected in [0, 2 pi). From 6.0 to 0.2 the difference exceeds pi, so 6.0
  // becomes -0.283; halfway is -0.042, returned as 6.242 instead of swinging back through 3.1.
  if (std::fabs(a - b) > kPi) {
    if (a > kPi) a -= kTwoPi;
    if (b > kPi) b -= kTwoPi;
  }
  return WrapPositive(a + s * (b - a));
}

// f is the linear share of a phase, s the same share eased to start and stop gently.
struct Progress {
  float f, s;
};
Progress Through(float elapsed, float length) {
  // A phase without length counts as finished, which also avoids the division by zero. A quarter
  // of the way through, f is 0.25 and s is 0.156.
  const float f = length <= 0.0f ? 1.0f : elapsed / length;
  return {f, f * f * (3.0f - 2.0f * f)};
}

void Output(AttackFrame* out, float yaw, float turret, float pitch, int state, Progress p, int rearFire) {
  // A null out lets the sequence advance without a pose being wanted.
  if (!out) return;
  out->yaw = yaw;
  out->turret = turret;
  out->gun_pitch = pitch;
  out->state = static_cast<float>(state);
  out->fraction = p.f;
  out->eased = p.s;
  out->zero[0] = out->zero[1] = 0;
  out->rear_fire = static_cast<float>(rearFire);
}

}  // namespace

// ---- The attack sequence ----

void UnitBase::BeginAttack(Bullet* bullet, Entity* target) {
  props.flags &= ~kEntityFlagDamagedLastTurn;
  if (!bullet) return;
  // The record owns its shot only until the fire state; from there on the bullet list has it, so a
  // later state must not delete it.
  AttackRecord& a = props.the_attack;
  // A shot that was never fired would otherwise be lost with its record.
  if (a.bullet_ptr && a.bullet_ptr != bullet && a.state < UAST_FIRE) delete a.bullet_ptr;
  // The id is stored instead of the pointer because the target may be gone by the time FireShot
  // looks it up.
  a.target_id = target ? static_cast<int>(target->props.id) : -1;
  props.flags |= kEntityFlagUnitIsActive;
  a.attack_dir = bullet->GetDirection() & 7;
  a.start_yaw = DirectionAngle(props.direction);
  const float dirAngle = DirectionAngle(a.attack_dir);
  if (target) {
    const Vec3& from = props.anim_position;
    const Vec3& to = target->props.anim_position;
    // The ground plane is x and z, with y as height: dy is a difference in z, and dh alone feeds
    // the pitch.
    const float dx = to.x - from.x, dy = to.z - from.z, dh = to.y - from.y;
    a.body_yaw = std::atan2(dy, dx);
    if (a.body_yaw < 0.0f) a.body_yaw += kTwoPi;
    a.pitch = std::atan2(dh, std::sqrt(dx * dx + dy * dy));
  } else {
    a.body_yaw = dirAngle;
    a.pitch = 0.0f;
  }
  const int type = TypeId();
  // Without the flag the body turns only to the attack direction and the turret covers the rest.
  // For a target at 1.0 and a direction angle of 0.8, body_yaw is 0.8 and turret_yaw 0.2. With the
  // flag the body takes the whole angle, except for type 26 against an airborne target.
  if (!(props.flags & kEntityFlagTurnsToFire) || (type == kTypeNashorn && AttackInterface::IsAirborne(target))) {
    a.turret_yaw = a.body_yaw - dirAngle;
    a.body_yaw = dirAngle;
  } else {
    a.turret_yaw = 0.0f;
  }
  a.turret_yaw = WrapSigned(a.turret_yaw);
  a.state = UAST_START;
  a.bullet_ptr = bullet;
  // The cost is taken when the attack begins, not when the shot leaves, and neither value drops
  // below zero.
  props.ap = std::max(0, props.ap - props.ap_per_attack);
  props.energy = std::max(0, props.energy - props.energy_per_attack);

  // The attack keeps its pace whatever the owner's speed setting.
  float bodyTurn = 0.0f;
  // Half a turn of the body takes 2 seconds, a quarter turn 1. Infantry adds no time for its turn.
  if (!IsInfantryType(type)) bodyTurn = std::fabs(WrapSigned(a.start_yaw - a.body_yaw)) * 2.0f / kPi;
  a.rear_fire = 0;
  // These two types can fire backwards, so the turret never swings more than a quarter turn: 2.5
  // becomes -0.64 with rear_fire set. This has to come before turretTurn, which is computed from
  // the reduced angle.
  if ((type == kTypeWrecker || type == kTypeZenit) && std::fabs(a.turret_yaw) > kPi / 2.0f) {
    a.turret_yaw += a.turret_yaw > 0.0f ? -kPi : kPi;
    a.rear_fire = 1;
  }
  const float turretTurn = IsTurretType(type) ? std::max(std::fabs(a.turret_yaw), std::fabs(a.pitch)) / kPi : 0.0f;
  // Body and turret turn at the same time, so the slower of them sets the length.
  a.turn_time = std::max(bodyTurn, turretTurn);
  a.pre_fire_time = HasPreFirePause(type) ? 1.0f : 0.0f;
  a.fire_time = HasFirePause(type) ? 1.0f : 0.0f;
  a.turn_back_time = turretTurn;
}

// Steps the attack and fills one frame: 0 while there is a frame to show, -1 when no shot is held
// or the sequence is over. A finished phase falls through into the next with e at zero, so even a
// phase of zero length shows one frame and a single call cannot skip a phase.
int UnitBase::AttackSequenceStep(float time, AttackFrame* out) {
  AttackRecord& a = props.the_attack;
  if (!a.bullet_ptr || a.state > UAST_TURN_BACK) return -1;
  float e = time - a.state_start;
  if (a.state == UAST_START) {
    props.flags |= kEntityFlagUnitIsActive;
    a.state = UAST_TURN;
    a.state_start = time;
    e = 0.0f;
  }
  if (a.state == UAST_TURN) {
    if (e <= a.turn_time) {
      const Progress p = Through(e, a.turn_time);
      Output(out, BlendYaw(a.start_yaw, a.body_yaw, p.s), p.s * a.turret_yaw, p.s * a.pitch, a.state, p,
             a.rear_fire);
      return 0;
    }
    a.state = UAST_PRE_FIRE;
    // The next phase is counted from the planned end of the turn, not from this frame, so a late
    // frame does not lengthen the sequence.
    a.state_start += a.turn_time;
    // The logical direction changes only once the visible turn is complete.
    SetDirection(a.attack_dir, true);
    if (props.pose) props.pose->clear();
    const int type = TypeId();
    const int cls = tmpl ? tmpl->unit_type : 0;
    // Infantry, towers, aircraft and ships are left out of the tilt to the slope of the ground.
    const bool upright = IsInfantryType(type) || IsTowerType(type) || cls == UNIT_AIR || cls == UNIT_WATER ||
                         cls == UNIT_DEEP_WATER;
    if (!upright)
      AlignToTerrain(static_cast<float>(props.x), static_cast<float>(props.y), DirectionAngle(a.attack_dir), true);
    e = 0.0f;
  }
  if (a.state == UAST_PRE_FIRE) {
    LogNet("\n\tcase UAST_PRE_FIRE: \n");
    if (e <= a.pre_fire_time) {
      Output(out, a.body_yaw, a.turret_yaw, a.pitch, a.state, Through(e, a.pre_fire_time), a.rear_fire);
      return 0;
    }
    a.state = UAST_FIRE;
    // Adding e makes state_start the current time, so the fire phase is measured from the moment
    // the shot really leaves.
    a.state_start += e;
    // Must run before the fire phase is timed below, since it may lengthen fire_time.
    FireShot(time, a.target_id);
    Bullet* bullet = a.bullet_ptr;
    TAICommandState::Set(props.owner, TAICommandState::COMMAND_START_ATTACK, bullet->serial);
    // The bullet list takes over the shot here; the pointer in the record now only serves to ask
    // whether it is still flying.
    theBulletList().Add(bullet);
    IsAttackHeardByEnemy();
    bullet->SetStartTime(time);
    e = 0.0f;
  }
  if (a.state == UAST_FIRE) {
    // Called on every step spent in the fire state, including the one that leaves it.
    EventManager::OnUnitAction(1, this);
    if (e <= a.fire_time) {
      Output(out, a.body_yaw, a.turret_yaw, a.pitch, a.state, Through(e, a.fire_time), a.rear_fire);
      return 0;
    }
    a.state = UAST_TURN_BACK;
    a.state_start += e;
    e = 0.0f;
  }
  // Turning back.
  if (e > a.turn_back_time) {
    a.state = UAST_DONE;
    a.state_start += a.turn_back_time;
    // Clamping e makes the last frame end exactly at the attack direction, with turret and pitch
    // back at zero.
    e = a.turn_back_time;
    if (theBulletList().IsActive(a.bullet_ptr)) {
      // The bullet clears the flag when it lands.
      LogNet("\nBBBBBBB bulet este stale leti, unit_is_active ostava v platnosti\n");
    } else {
      // The shot has already landed, so nothing else will clear the flag for this attack.
      props.flags &= ~kEntityFlagUnitIsActive;
      theGameStateStruct().refreshBits |= 1u;
      LogNet("\nBBBBBBB bulet uz dopadol, preto rusim unit_is_active... \n");
    }
    // Dropping the pointer without deleting it ends the sequence: this call still returns its last
    // frame, the next one returns -1.
    a.bullet_ptr = nullptr;
    LogNet("\nprops->the_attack.bullet_ptr = NULL\n");
  }
  const Progress p = Through(e, a.turn_back_time);
  Output(out, BlendYaw(a.body_yaw, DirectionAngle(a.attack_dir), p.s), (1.0f - p.s) * a.turret_yaw,
         (1.0f - p.s) * a.pitch, a.state, p, a.rear_fire);
  return 0;
}

// Plays the effect of the weapon this unit uses against the target's class. With no target, or one
// that no longer exists, it does nothing and fire_time keeps its value.
void UnitBase::FireShot(float, int targetId) {
  Entity* target = theGameServer().FindEntityById(static_cast<uint32_t>(targetId));
  if (!target || !tmpl) return;
  const int cls = target->tmpl ? target->tmpl->unit_type : 0;
  if (cls < 0 || cls >= kTemplateWeapons) return;
  const Vec3& at = props.anim_position;
  const float length = theWeaponEffectTable().PlayShot(tmpl->weapons[cls], at.x, at.y, at.z, props.direction, true);
  AttackRecord& a = props.the_attack;
  // The phase is only ever extended: a pause of 1.0 with an effect of 1.8 waits 1.8, while an
  // effect of 0.5 leaves it at 1.0.
  a.fire_time = std::max(a.fire_time, length);
}

// ---- Target choice ----

Entity* UnitBase::GetBestTarget() {
  // Scores each entry of the unit's own attackable list by damage and a weight for its type.
  // Unsuitable entries are removed from that list for good, not just skipped.
  TAIUnitList* list = props.attackable_list.get();
  if (!list) return nullptr;
  RemoveNoTargets(list);
  Entity* best = nullptr;
  int bestValue = 0;
  for (uint16_t i = 0; i < list->Count(); ++i) {
    Entity* t = list->Get(i);
    if (!t) continue;
    const int w = Damage(this, t);
    // A hit that more than finishes the target counts double: 15 damage against 10 health scores
    // 30. Health equal to the damage is not doubled.
    int v = t->props.health < w ? 2 * w : w;
    const int type = TypeOf(t);
    double k = 1.0;
    if (IsTransporterType(type)) {
      const int capacity = t->props.cargo_capacity, free = t->props.cargo_free;
      const bool loaded = free < capacity;
      // In 60 of 101 cases the load is judged finely: with capacity 10, 4 free gives 6.0, 7 free
      // gives 3.0 and an empty one 1.5. Otherwise any load gives 3.0. The same situation can
      // therefore lead to different choices.
      if (korv::rand() % 101 < 60)
        k = !loaded ? 1.5 : 2 * free <= capacity ? 6.0 : 3.0;
      else
        k = loaded ? 3.0 : 1.5;
    } else if (type == 2) {
      k = 2.2;
    } else if (OneOf(type, {4, 28, 32, kTypeEnergyRelayPost, kTypeERPMilitary})) {
      k = 2.0;
    } else if (OneOf(type, {7, 15, 24})) {
      k = 4.0;
    } else if (type == 44) {
      k = 0.3;
    }
    v = static_cast<int>(v * k);
    // The first entry is taken whatever its score, so the result is null only when the cleaned
    // list holds nothing. On a tie the earlier entry stays.
    if (!best || v > bestValue) {
      best = t;
      bestValue = v;
    }
  }
  return best;
}

// Plans this unit's attacks into targets, where each entry's value is the number of attacks meant
// for it; EvaluatePlaceForTargets reads those numbers. The order of candidates is their priority,
// and the caller's list is cleaned and reordered on the way. Allies may get attacks reserved.
void UnitBase::ChooseTargets(TAIUnitList* allies, int attacks, TAIUnitList* candidates) {
  targets->Clear();
  if (attacks <= 0 || !candidates) return;

  // Clean the list and move the buildings and posts behind the units, keeping the order.
  RemoveNoTargets(candidates);
  {
    // The count is fixed beforehand so that entries moved to the end are not visited again, and
    // the index stays put after a move because the next entry slides into its place. Unit,
    // building, unit becomes unit, unit, building.
    const int n = candidates->Count();
    int at = 0;
    for (int k = 0; k < n; ++k) {
      Entity* c = candidates->Get(static_cast<uint16_t>(at));
      if (!c || !IsTakenLast(c)) {
        ++at;
        continue;
      }
      const int32_t value = candidates->GetValue(static_cast<uint16_t>(at));
      candidates->RemoveAt(static_cast<uint16_t>(at));
      if (candidates->HasValues())
        candidates->AddWithValue(c, value);
      else
        candidates->Add(c);
    }
  }
  const int count = candidates->Count();
  // remaining is the health left after the attacks planned here; the real health of the candidates
  // is not touched.
  std::vector<Entity*> cand(static_cast<size_t>(count));
  std::vector<int> remaining(static_cast<size_t>(count));
  for (int i = 0; i < count; ++i) {
    cand[i] = candidates->Get(static_cast<uint16_t>(i));
    remaining[i] = cand[i] ? cand[i]->props.health : 0;
  }
  // True when an ally with energy for an attack would need fewer than seven hits on the target's
  // full health. An ally whose damage is zero gives infinity and does not count.
  auto helpCanFinish = [&](Entity* c) {
    if (!allies) return false;
    for (uint16_t k = 0; k < allies->Count(); ++k) {
      Entity* ally = allies->Get(k);
      if (!ally || ally->props.energy < ally->props.energy_per_attack) continue;
      if (static_cast<float>(c->props.health) / static_cast<float>(Damage(ally, c)) < 7.0f) return true;
    }
    return false;
  };
  // Richer means more than three times the damage w, looked for among the candidates from the
  // given position on.
  auto richerLater = [&](int from, int w) {
    for (int j = from; j < count; ++j)
      if (cand[j] && remaining[j] >= 0 && Damage(this, cand[j]) > 3 * w) return true;
    return false;
  };

  // The last choice is carried over from one attack to the next, so a later attack that finds
  // nothing new can repeat it.
  int chosen = -1, chosenDamage = 0;
  for (int attack = 0; attack < attacks; ++attack) {
    int pick = -1, w = 0;
    bool again = false;  // the previous choice takes the attack
    for (int i = 0; i < count && pick < 0 && !again; ++i) {
      Entity* c = cand[i];
      if (!c || remaining[i] < 1) continue;
      if (!AttackInterface::CanDamage(this, c)) {
        // The first attack looks past a candidate it cannot damage; a later one stops there and
        // goes to the previous choice.
        again = chosen >= 0;
        continue;
      }
      // For example, 80 health left against 10 damage is a ratio of 8. The target is then passed
      // over only if an ally can finish it and a later candidate would take more than 30.
      const int wi = Damage(this, c);
      // A tough target is left to an ally that does better while something richer waits further on.
      if (static_cast<float>(remaining[i]) / static_cast<float>(wi) > 7.0f && helpCanFinish(c) && richerLater(i, wi))
        continue;
      pick = i;
      w = wi;
    }
    // With nothing found, the first attack ends the planning, while later ones fall back on the
    // previous choice.
    if (pick < 0) {
      if (chosen < 0) break;
      pick = chosen;
      w = chosenDamage;
    } else {
      // Overkill: an ally that finishes the target with less waste takes it, and this unit
      // turns to the best unit target further on.
      const float q = static_cast<float>(w) / static_cast<float>(remaining[pick]);
      // 60 damage against 50 remaining health is 1.2, enough waste to look for a better suited
      // ally.
      if (q >= 1.2f && allies) {
        UnitBase* finisher = nullptr;
        float bestRatio = q;
        for (uint16_t k = 0; k < allies->Count(); ++k) {
          auto* ally = dynamic_cast<UnitBase*>(allies->Get(k));
          if (!ally || ally == this) continue;
          const EntityProps& p = ally->props;
          if (p.ap < p.ap_per_attack || p.energy < p.energy_per_attack) continue;
          // An ally whose attacks are all reserved already is no longer available.
          if (ally->GetAttacksLeft() == ally->reserved_attacks) continue;
          const float r = static_cast<float>(Damage(ally, cand[pick])) / static_cast<float>(cand[pick]->props.health);
          // The ally must kill from full health on its own, and the one closest to an exact kill
          // wins.
          if (r >= 1.0f && r < bestRatio) {
            finisher = ally;
            bestRatio = r;
          }
        }
        if (finisher) {
          // The reservation keeps later planning from counting on the same attack again.
          ++finisher->reserved_attacks;
          // Gain is damage that is not wasted. With 60 damage and 50 remaining the bar is 50, so a
          // unit with 80 health that would take 55 is preferred. Only a strictly larger gain moves
          // the attack.
          int better = -1, betterGain = std::min(w, remaining[pick]), betterDamage = 0;
          for (int j = pick + 1; j < count; ++j) {
            if (!cand[j] || IsTakenLast(cand[j])) continue;
            const int wj = Damage(this, cand[j]);
            const int gain = std::min(wj, cand[j]->props.health);
            if (gain > betterGain) {
              better = j;
              betterGain = gain;
              betterDamage = wj;
            }
          }
          if (better >= 0) {
            pick = better;
            w = betterDamage;
          }
        }
      }
    }
    chosen = pick;
    chosenDamage = w;
    // A repeated choice that the plan already destroys gets no further attack recorded.
    if (remaining[pick] <= 0) continue;
    remaining[pick] -= w;
    // Each target has one entry, so two attacks on it give a value of 2, not a duplicate.
    const int at = targets->IndexOf(cand[pick]);
    if (at < 0)
      targets->AddWithValue(cand[pick], 1);
    else
      targets->SetValue(static_cast<uint16_t>(at), targets->GetValue(static_cast<uint16_t>(at)) + 1);
  }

  LogTai("\n Unit %s[%d] --> targets : ", tmpl ? tmpl->name.c_str() : "", static_cast<int>(props.id));
  for (uint16_t i = 0; i < targets->Count(); ++i) {
    Entity* t = targets->Get(i);
    LogTai(" %s(%d) ", t && t->tmpl ? t->tmpl->name.c_str() : "", targets->GetValue(i));
  }
}

// ---- Place ratings ----

int UnitBase::RatePlaceDanger(const Vec3* pos, int dir, TAIUnitList* enemies) {
  // Rates from 0, the worst, to 2: 0 when the expected damage exceeds the unit's health, 1 when it
  // exceeds 23 percent of the maximum, 2 when it is lower or the unit is not exposed. With 100 of
  // 100 health, 30 gives 1 and 20 gives 2.
  if (!IsExposedAt(pos, dir)) return 2;
  int sum = 0;
  if (enemies) {
    // Summing stops once the health is exceeded, because the result is already settled.
    for (uint16_t i = 0; i < enemies->Count() && sum <= props.health; ++i)
      if (Entity* enemy = enemies->Get(i)) sum += enemy->EstimateAttackValue(this, pos, dir);
  }
  if (sum > props.health) return 0;
  if (static_cast<float>(sum) > 0.23f * static_cast<float>(props.health_max)) return 1;
  return 2;
}

namespace {

// The threat of the enemies that can reach the unit at the place, and the distance sum D (from 1).
void RateThreat(UnitBase* unit, const Vec3* pos, int dir, TAIUnitList* enemies, TAIUnitList* allies,
                PlaceRating* out, float* distanceSum) {
  // Starting at 1 keeps the rating, which is multiplied by this sum, from becoming zero when no
  // enemy can reach the place.
  float d = 1.0f;
  if (enemies) {
    for (uint16_t i = 0; i < enemies->Count(); ++i) {
      Entity* enemy = enemies->Get(i);
      if (!enemy || !AttackInterface::CanAttackFrom(enemy, unit, pos, dir, kAllDirections, nullptr)) continue;
      out->threat += static_cast<uint32_t>(AttackInterface::RateAttackFrom(enemy, unit, pos, dir, allies));
      const float dx = static_cast<float>(enemy->props.x - unit->props.x);
      const float dy = static_cast<float>(enemy->props.y - unit->props.y);
      d += dx * dx + dy * dy;
    }
  }
  if (distanceSum) *distanceSum = d;
}

}  // namespace

int UnitBase::EvaluatePlaceForTargets(const Vec3* pos, int cellMarks, int dir, int slotMask, int apLeft,
                                      int energyLeft, TAIUnitList* enemies, TAIUnitList* allies, int attacks,
                                      PlaceRating* out) {
  (void)apLeft;
  (void)energyLeft;
  if (!out) return 0;
  RemoveNoTargets(enemies);
  out->danger = static_cast<uint8_t>(RatePlaceDanger(pos, cellMarks, enemies));
  out->threat = 0;
  out->value = 0;
  out->target_mask = 0;
  out->finishes_first = 0;
  const PlayerRecord* owner = thePlayerTable().get(props.owner);
  const uint32_t side = owner ? static_cast<uint32_t>(owner->visibility_mask) : 0u;
  int left = attacks;
  // At most eight targets are looked at, one for each bit of target_mask.
  for (uint16_t j = 0; j < targets->Count() && j < 8; ++j) {
    Entity* t = targets->Get(j);
    if (!t) continue;
    // The computer player knows its targets whether its side has found them or not.
    if (!IsDetectedBy(t, side)) t->props.seen_mask |= 1u << props.owner;
    if (!AttackInterface::CanAttackFrom(this, t, pos, dir, slotMask, nullptr)) continue;
    int g = targets->GetValue(j);
    // Set when the available attacks cover all those planned for the first target, and the place
    // allows attacking it.
    if (j == 0 && left >= g) out->finishes_first = 1;
    g = std::min(g, left);
    // The first target owns the highest bit: index 0 gives 0x80, index 2 gives 0x20.
    out->target_mask |= static_cast<uint8_t>(0x80u >> j);
    const int n = AttackInterface::GetNetAttackFromPoint(this, pos, t);
    out->value = static_cast<uint32_t>(2 * g * AttackInterface::HitValue(n));
    if (left - g <= 0) break;
    left -= g;
  }
  float d = 1.0f;
  RateThreat(this, pos, dir, enemies, allies, out, &d);
  // Squaring makes damage weigh more than threat. A value of 20 becomes 400; with threat 99 and
  // distance sum 1 the rating is 401 / 100, or 4.01. The added ones avoid a division by zero and
  // still let threat separate places with no value.
  out->value *= out->value;
  out->rating = (static_cast<float>(out->value) + 1.0f) / (static_cast<float>(out->threat) + 1.0f) * d;
  return 0;
}

int UnitBase::EvaluatePlaceForCell(const Vec3* pos, int cellMarks, int dir, int, int, int, TAIUnitList* enemies,
                                   TAIUnitList* allies, PlaceRating* out) {
  // Rates a place by the work waiting there instead of by targets, so finishes_first stays 0 and
  // the distance sum is not requested.
  if (!out) return 0;
  RemoveNoTargets(enemies);
  out->danger = static_cast<uint8_t>(RatePlaceDanger(pos, cellMarks, enemies));
  out->finishes_first = 0;
  out->threat = 0;
  RateThreat(this, pos, dir, enemies, allies, out, nullptr);
  // Starting at 1 lets places without any work still be ranked by their threat.
  uint32_t value = 1;
  const int type = TypeId();
  if (type == kTypeAnt && allies && pos) {
    for (uint16_t i = 0; i < allies->Count(); ++i) {
      Entity* ally = allies->Get(i);
      if (!ally || ally == this) continue;
      // Map y corresponds to z in the world position, so the ally's y is compared with pos->z.
      const float dx = static_cast<float>(ally->props.x) - pos->x, dy = static_cast<float>(ally->props.y) - pos->z;
      if (dx * dx + dy * dy <= kServiceRadius * kServiceRadius && ally->NeedsService()) ++value;
    }
  } else if (type == kTypeMagpie) {
    if (auto* magpie = dynamic_cast<UnitMagpie*>(this)) value += static_cast<uint32_t>(magpie->ScanScrap());
  }
  out->value = value;
  // Two allies in need make the value 3; with a threat of 5 the rating is 3 / 6, or 0.5.
  out->rating = static_cast<float>(value) / (static_cast<float>(out->threat) + 1.0f);
  return 0;
}
