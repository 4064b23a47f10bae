// The fight evaluation of the tactical AI: the strength of two groups compared through the attack
// weights of their units, the turn-start decision to attack, go on, flee or give up, and the
// danger ranking of the enemy units that orders a fighting group's units.
#include <algorithm>
#include <cstdint>
#include <vector>

#include "ai/AIT.h"
#include "ai/TAIFight.h"
#include "ai/TAIGroupPath.h"
#include "net/GameServer.h"
#include "objects/Entity.h"
#include "scenario/GameOptions.h"
#include "scenario/UnitTemplate.h"
#include "services/CLogManager.h"
#include "services/GameRandom.h"
#include "units/AttackInterface.h"
#include "units/PathPointList.h"

namespace {

// Both tables are indexed by difficulty and hold limits for the CompareGroups ratio, where a
// larger number means a stronger enemy.
constexpr float kFleeThresholds[3] = {3.0f, 3.0f, 3.0f};
constexpr float kFightModeThresholds[3] = {0.8f, 0.7f, 0.9f};

// The clamp keeps the result a valid index into the three-entry tables above, whatever the option
// holds.
int DifficultyLevel() { return std::clamp(theGameOptions().difficulty, 0, 2); }
// An entity without a template counts as class 0; the clamp bounds the index that CanAttack uses
// on the attack table.
int TargetClassOf(const Entity* e) { return e->tmpl ? std::clamp(e->tmpl->unit_type, 0, 5) : 0; }
bool CanAttack(const Entity* attacker, const Entity* target) { return attacker->props.attack[TargetClassOf(target)] != 0; }
float HealthRatio(const Entity* e) {
  return e->props.health_max > 0 ? static_cast<float>(e->props.health) / static_cast<float>(e->props.health_max) : 0.0f;
}
// Service, transport and construction units do not count as fighters.
bool IsCombatUnit(const Entity* e) {
  switch (e->TypeId()) {
    case 2: case 9: case 21: case 23: case 36: case 42: return false;
    default: return true;
  }
}
// Only the upper end is capped, so callers have to pass values that are not far below zero.
int32_t Clamp32(int64_t v) { return static_cast<int32_t>(std::min<int64_t>(v, INT32_MAX)); }

// The health multiplier of a target's danger.
int64_t HealthFactor(const Entity* q) {
  // The weaker the target, the higher the factor: a ratio of 0.25 gives 8, exactly 0.5 gives 4,
  // and 0.9 gives 1. An entity with no maximum health has ratio 0 and also gets 8.
  const float h = HealthRatio(q);
  if (h < 0.3f) return 8;
  if (h <= 0.5f) return 4;
  if (h <= 0.75f) return 2;
  return 1;
}

// B of a target against the group's units; D and C the distance sum and count.
void SumAgainst(TAIGroup* group, Entity* q, int64_t* b, int64_t* d, int64_t* c) {
  // The sums are added to what the caller passes in and are not reset here. For each group unit
  // the target's weight counts once and the unit's own weight against the target 2.25 times:
  // weights 10 and 20 add 10 + 45 = 55.
  for (uint16_t i = 0; i < group->units->Count(); ++i) {
    Entity* r = group->units->Get(i);
    if (!r) continue;
    *d += static_cast<int64_t>(UnitDistance3D(r, q));
    *b += static_cast<int>(AttackWeight(q, r)) + static_cast<int>(2.25f * static_cast<int>(AttackWeight(r, q)));
    *c += 1;
  }
}

// The score is the squared weight sum times health and type factors, divided by a quarter of the
// average distance. With b = 100, a target at 60% health (factor 2), type factor 1, d = 161 and c
// = 5, the average is 32, the spread 8 and the result 20000 / 8 = 2500. The caller must pass a
// non-zero c.
int32_t Danger(int64_t b, Entity* q, int64_t d, int64_t c) {
  b = b * b * HealthFactor(q);
  const int64_t spread = (d / c) / 4;
  if (spread == 0) return 0;
  const int64_t weighted = static_cast<int64_t>(static_cast<double>(b) * TypeFactor(q));
  return Clamp32(static_cast<int64_t>(static_cast<float>(weighted) / static_cast<float>(spread)));
}

// Ranks the group's own units by their attack weight against the most dangerous enemy, so the
// danger list has to be filled and sorted before this runs.
void FillOrderList(TAIGroup* group) {
  TAIUnitList& order = *group->orderList;
  order.Clear();
  Entity* top = group->dangerList->Count() ? group->dangerList->Get(0) : nullptr;
  for (uint16_t i = 0; i < group->units->Count(); ++i)
    if (Entity* u = group->units->Get(i)) order.AddWithValue(u, top ? static_cast<int>(AttackWeight(u, top)) : 0);
  // Without a top target every value is 0, and the units simply stay in group order.
  if (top) order.SortByValueDescending();
}

}  // namespace

float AIT::FleeThreshold() { return kFleeThresholds[DifficultyLevel()]; }
float AIT::FightModeThreshold() { return kFightModeThresholds[DifficultyLevel()]; }

// Returns enemy strength divided by own strength, so below 1 the own group is ahead. Own potential
// 600 against 400, with 3 fighters to 2, scales to 900 and gives 400 / 900 = 0.44. Both groups
// lose their missing units as a side effect.
float AIT::CompareGroups(TAIGroup* own, TAIGroup* enemy) {
  if (!own || !enemy) return kCannotFight;
  own->RemoveMissingUnits();
  enemy->RemoveMissingUnits();
  int64_t ownPotential = 0, enemyPotential = 0;
  int ownCombat = 0, enemyCombat = 0;
  for (uint16_t i = 0; i < own->units->Count(); ++i) {
    Entity* a = own->units->Get(i);
    if (!a) continue;
    ownCombat += IsCombatUnit(a);
    for (uint16_t j = 0; j < enemy->units->Count(); ++j) {
      Entity* b = enemy->units->Get(j);
      if (!b) continue;
      // Every pair adds its attack weight scaled by the attacker's current health, so half-dead
      // units count half. A pair adds nothing for a side that has no attack value against the
      // other's target class.
      if (CanAttack(a, b)) ownPotential += static_cast<int>(HealthRatio(a) * static_cast<int>(AttackWeight(a, b)));
      if (CanAttack(b, a)) enemyPotential += static_cast<int>(HealthRatio(b) * static_cast<int>(AttackWeight(b, a)));
    }
  }
  // Enemy fighters are counted in a loop of their own, because the pair loop above would count
  // each of them once per own unit.
  for (uint16_t j = 0; j < enemy->units->Count(); ++j)
    if (Entity* b = enemy->units->Get(j)) enemyCombat += IsCombatUnit(b);
  // An enemy made up only of non-combat units would otherwise cause a division by zero.
  enemyCombat = std::max(1, enemyCombat);
  const int64_t scaled = static_cast<int64_t>(static_cast<float>(ownPotential) *
                                              (static_cast<float>(ownCombat) / static_cast<float>(enemyCombat)));
  // This is also reached when the own group has no combat units: the head-count factor is then 0,
  // however large the potential.
  if (scaled == 0) return kCannotFight;
  return static_cast<float>(enemyPotential) / static_cast<float>(scaled);
}

int AIT::FightMode(float compare) {
  return compare > FightModeThreshold() ? TAIGroup::FIGHT_DEFENCE_MODE : TAIGroup::FIGHT_ATTACK_MODE;
}

// The comparison and the enemy link are stored before the choice between fleeing and fighting, so
// a fleeing group still knows whom it runs from; Interception relies on that link. savedStatus is
// left to the caller.
void AIT::StartAttack(TAIGroup* group, TAIGroup* enemy, int fleeChance) {
  if (!group || !enemy) return;
  group->compareGroup = CompareGroups(group, enemy);
  group->enemyGroup = enemy;
  const int r = korv::rand() % 101;
  LogTai("\n startattackenemygroup : rand_fleeing_value = %d", r);
  // Fleeing needs all four conditions: a ratio above the limit, a lucky draw, an enemy not yet
  // engaged by another group, and at least five units. The draw runs up to 100, so a fleeChance of
  // 20 succeeds for 0 to 19, while 0 rules fleeing out.
  if (group->compareGroup > FleeThreshold() && r < fleeChance && enemy->status != TAIGroup::ENEMY_HAS_OPPONENT &&
      group->units->Count() >= 5) {
    group->status = TAIGroup::FLEE;
    enemy->status = TAIGroup::ENEMY_NO_OPPONENT;
    return;
  }
  enemy->status = TAIGroup::ENEMY_HAS_OPPONENT;
  group->status = TAIGroup::FIGHT;
  group->fightStatus = static_cast<uint8_t>(FightMode(group->compareGroup));
}

// Acts only on groups in MOVE or JOIN. It breaks the links to the old target or partner first and
// then switches the group to FIGHT; if the comparison says it cannot fight, the group keeps its
// course.
void AIT::Interception(TAIGroup* group, TAIGroup* enemy) {
  if (!group || !enemy) return;
  constexpr uint32_t kMoveBits = TAIGroup::CHOOSED | TAIGroup::HELP | TAIGroup::REPAIR_HELP | TAIGroup::MOVING;
  if (group->status == TAIGroup::MOVE) {
    LogTai("\n  Moving group was intercepted by enemy group : %u", enemy->serial);
    group->compareGroup = CompareGroups(group, enemy);
    if (CannotFight(group->compareGroup)) {
      LogTai(" can't attack");
      group->compareGroup = 0.0f;
      return;
    }
    LogTai(" can attack");
    if (enemy == group->targetGroup) {
      LogTai(" it's origin target");
      group->targetGroup = nullptr;
    } else {
      LogTai(" it isn't origin target");
      if (TAIGroup* t = group->targetGroup) {
        // An enemy target that is given up becomes free for other groups. An own target group is
        // released from the pairing only if it is not travelling itself.
        if (!t->IsOwn()) {
          t->status = TAIGroup::ENEMY_NO_OPPONENT;
        } else if (t->status != TAIGroup::MOVE && t->status != TAIGroup::JOIN) {
          t->flags &= ~(TAIGroup::HELP | TAIGroup::REPAIR_HELP | TAIGroup::MOVING | TAIGroup::CHOOSED);
          t->targetGroup = nullptr;
          t->targetId = 0;
        }
      } else {
        group->targetId = 0;
      }
    }
    // MOVE is remembered here so that CloseFight can restore it, whereas the JOIN branch below
    // stores FREE because the join is abandoned.
    group->savedStatus = group->status;
    group->status = TAIGroup::FIGHT;
    group->fightStatus = static_cast<uint8_t>(FightMode(group->compareGroup));
    group->enemyGroup = enemy;
    enemy->status = TAIGroup::ENEMY_HAS_OPPONENT;
    group->path.reset();
    group->flags &= ~kMoveBits;
  } else if (group->status == TAIGroup::JOIN) {
    LogTai("\n Joinnig group was intercepted by enemy group : %u", enemy->serial);
    // A group already running from this enemy must not turn round and fight it, so its state stays
    // untouched.
    if (enemy == group->enemyGroup) {
      LogTai(" it's origin group before which I flee");
      return;
    }
    LogTai(" it's another group, fight with it");
    group->compareGroup = CompareGroups(group, enemy);
    if (CannotFight(group->compareGroup)) {
      group->compareGroup = 0.0f;
      return;
    }
    // The own partner was waiting for or heading to this group, so its path, flags and target link
    // go too, and a travelling partner falls back to its saved status.
    if (TAIGroup* t = group->targetGroup; t && t->IsOwn()) {
      t->path.reset();
      t->flags &= ~kMoveBits;
      t->targetGroup = nullptr;
      if (t->status == TAIGroup::MOVE || t->status == TAIGroup::JOIN) t->status = t->savedStatus;
    }
    // The former enemy has to be released before enemyGroup is overwritten below, or it would stay
    // marked as having an opponent.
    if (group->enemyGroup) group->enemyGroup->status = TAIGroup::ENEMY_NO_OPPONENT;
    group->status = TAIGroup::FIGHT;
    group->savedStatus = TAIGroup::FREE;
    group->fightStatus = static_cast<uint8_t>(FightMode(group->compareGroup));
    group->enemyGroup = enemy;
    enemy->status = TAIGroup::ENEMY_HAS_OPPONENT;
    group->path.reset();
    group->targetGroup = nullptr;
    group->flags &= ~kMoveBits;
  }
}

// A group with any fight status goes to ContinueFight. Otherwise an enemy is picked in order of
// preference: the attacker, then the first seen enemy with a group, then, for idle groups only, a
// nearby group.
void AIT::LookForEnemies(TAIGroup* group) {
  if (!group) return;
  if (group->fightStatus != TAIGroup::NO_FIGHT) {
    ContinueFight(group);
    return;
  }
  const int seen = group->seenEnemies ? group->seenEnemies->Count() : 0;
  const bool attacked = (group->flags & TAIGroup::WAS_ATTACKED) != 0;
  LogTai("\n group %u see : %d enemies was_attacked = %d", group->serial, seen, attacked ? 1 : 0);
  TAIGroup* enemy = nullptr;
  if (attacked) enemy = group->attackerGroup;
  // The player check guards the index into ai_groups, which is only as long as the number of
  // entity players.
  if (!enemy && seen && player < kEntityPlayers)
    for (uint16_t i = 0; i < group->seenEnemies->Count() && !enemy; ++i)
      if (Entity* e = group->seenEnemies->Get(i); e && e->props.ai_groups[player] && !e->props.ai_groups[player]->IsOwn())
        enemy = e->props.ai_groups[player];
  // The status is copied because StartAttack overwrites it, and the cases below still need the old
  // value for savedStatus.
  const uint8_t status = group->status;
  const bool idle = status == TAIGroup::FREE || status == TAIGroup::WAIT_FOR_CONTACT || status == TAIGroup::GROWING ||
                    status == TAIGroup::INTER_ISLE;
  if (enemy) {
    switch (status) {
      case TAIGroup::FREE:
      case TAIGroup::WAIT_FOR_CONTACT:
      case TAIGroup::GROWING:
      case TAIGroup::INTER_ISLE:
        StartAttack(group, enemy, 20);
        group->savedStatus = TAIGroup::FREE;
        break;
      case TAIGroup::DEFENCE:
      case TAIGroup::KAMIKAZE_DEFENCE:
      case TAIGroup::EXPLORE:
      case TAIGroup::DEFEND_POINT:
      case TAIGroup::DEFEND_UNIT:
      case TAIGroup::PATROL:
        StartAttack(group, enemy, 20);
        group->savedStatus = status;
        break;
      case TAIGroup::DAMAGED:
        EndDamagedState(group);
        StartAttack(group, enemy, 20);
        group->savedStatus = TAIGroup::DAMAGED;
        break;
      case TAIGroup::MOVE:
      case TAIGroup::JOIN: Interception(group, enemy); break;
      // A building group does not weigh the odds; it flees at once and keeps BUILDING as the
      // status to return to.
      case TAIGroup::BUILDING:
        group->status = TAIGroup::FLEE;
        group->savedStatus = TAIGroup::BUILDING;
        break;
      default: break;
    }
    return;
  }
  if (idle)
    if (TAIGroup* near = FindNearbyEnemyGroup(group)) StartAttack(group, near, 0);
}

// The checks run from the most final case to the least: building target, closed fight, no enemy,
// destroyed enemy, visible enemy, enemy with a visibility buffer bit left, and last an enemy lost
// from sight.
void AIT::ContinueFight(TAIGroup* group) {
  if (group->fightStatus == TAIGroup::FIGHT_BUILDING) {
    if (!theGameServer().FindEntityById(group->targetId)) {
      CloseFight(group);
      group->targetId = 0;
    } else {
      group->status = TAIGroup::FIGHT;
    }
    return;
  }
  // A closed fight ends for good before anything else: closing again would keep the group in it.
  if (group->fightStatus == TAIGroup::CLOSE) {
    group->fightStatus = TAIGroup::NO_FIGHT;
    return;
  }
  TAIGroup* enemy = group->enemyGroup;
  if (!enemy) {
    CloseFight(group);
    return;
  }
  if (enemy->status == TAIGroup::ENEMY_DESTROYED) {
    // CloseFight reads the enemy's status, so it must run before DeleteGroup.
    CloseFight(group);
    // Every group that fought it forgets it with the deletion.
    DeleteGroup(enemy);
    return;
  }
  if (enemy->flags & TAIGroup::VISIBLE) {
    group->compareGroup = CompareGroups(group, enemy);
    if (CannotFight(group->compareGroup)) {
      CloseFight(group);
      return;
    }
    UpdateFightStatus(group);
    group->status = TAIGroup::FIGHT;
    return;
  }
  // The enemy is not visible now but still has a buffer bit set, so the attack is decided anew,
  // including the chance to flee.
  if (enemy->flags & TAIGroup::kVisibleBufferMask) {
    StartAttack(group, enemy, 20);
    return;
  }
  // The link is cleared only after CloseFight, which uses it to release the enemy.
  CloseFight(group);
  enemy->status = TAIGroup::ENEMY_NO_OPPONENT;
  group->enemyGroup = nullptr;
}

// Bands the ratio of losses to damage dealt, each band including its lower limit: 90 lost for 100
// dealt is 0.9 and attacks, 120 for 100 is 1.2 and defends. Unlike at the start of a fight,
// FightModeThreshold plays no part.
void AIT::UpdateFightStatus(TAIGroup* group) {
  LogTai("\n FightStatus : losses : %d damaged %d", group->losses, group->damages);
  uint8_t fs = TAIGroup::NEAR_TO_VICTORY;
  if (group->damages == 0) {
    // No damage dealt: any loss is the worst band, none at all the best.
    fs = group->losses > 0 ? TAIGroup::NEAR_TO_LOSS : TAIGroup::NEAR_TO_VICTORY;
  } else {
    const float ratio = static_cast<float>(group->losses) / static_cast<float>(group->damages);
    if (ratio < 0.4f)
      fs = TAIGroup::NEAR_TO_VICTORY;
    else if (ratio < 0.75f)
      fs = TAIGroup::WINNING;
    else if (ratio < 1.0f)
      fs = TAIGroup::FIGHT_ATTACK_MODE;
    else if (ratio < 1.3f)
      fs = TAIGroup::FIGHT_DEFENCE_MODE;
    else if (ratio < 2.5f)
      fs = TAIGroup::LOSSING;
    else if (ratio < 4.0f)
      fs = TAIGroup::FIGHT_FLEE;
    else
      fs = TAIGroup::NEAR_TO_LOSS;
  }
  group->compareGroup = CompareGroups(group, group->enemyGroup);
  // Strong enemy superiority pushes the status one value further, capped at 8.
  if (group->compareGroup > FleeThreshold()) fs = static_cast<uint8_t>(std::min(8, fs + 1));
  group->fightStatus = fs;
}

// Returns the status the group had on entry. The group ends either in its saved status or in
// DAMAGED, with fightStatus at CLOSE until the next ContinueFight clears it.
int AIT::CloseFight(TAIGroup* group) {
  const int before = group->status;
  if (group->fightStatus == TAIGroup::FIGHT_BUILDING)
    group->targetId = 0;
  else if (group->enemyGroup && group->enemyGroup->status != TAIGroup::ENEMY_DESTROYED)
    group->enemyGroup->status = TAIGroup::ENEMY_NO_OPPONENT;
  group->startEnergy -= group->losses;
  EvaluateDamage(group);
  group->fightStatus = TAIGroup::CLOSE;
  // EvaluateDamage may just have set DAMAGED; savedStatus is then kept, so the group still knows
  // what it did before the fight.
  if (group->status != TAIGroup::DAMAGED) {
    group->status = group->savedStatus;
    group->savedStatus = TAIGroup::FREE;
  }
  return before;
}

void AIT::EvaluateDamage(TAIGroup* group) {
  int64_t health = 0, maximum = 0;
  for (uint16_t i = 0; i < group->units->Count(); ++i)
    if (Entity* e = group->units->Get(i)) {
      health += e->props.health;
      maximum += e->props.health_max;
    }
  // The 0.75 factor means the limit of 0.45 below equals about 60% of total health: 500 of 1000
  // gives 0.375 and counts as damaged. A group without units gets 0 and is damaged as well.
  group->damageRatio = maximum > 0 ? 0.75f * static_cast<float>(health) / static_cast<float>(maximum) : 0.0f;
  group->ComputeEnergyRatio();
  group->repairEnergy = 0;
  if (group->damageRatio >= 0.45f && group->energyRatio >= 0.3f) {
    if (group->status == TAIGroup::FIGHT) group->status = group->savedStatus;
    return;
  }
  const bool fighting = group->status == TAIGroup::FIGHT;
  // A fighting group already holds its pre-fight status in savedStatus, and a damaged one its
  // earlier status; saving again would overwrite it.
  if (!fighting && group->status != TAIGroup::DAMAGED) group->savedStatus = group->status;
  if (group->status == TAIGroup::MOVE || group->status == TAIGroup::JOIN) CancelMoveOrJoin(group);
  group->status = TAIGroup::DAMAGED;
  if (fighting) group->fightStatus = TAIGroup::CLOSE;
}

// Ranks the enemy units visible to the alliance by danger to the whole group. Without an enemy the
// danger list is emptied, but the order list stays as it was.
void AIT::PrepareDangerList(TAIGroup* group, TAIGroup* enemy, bool makeOrderList) {
  TAIUnitList& danger = *group->dangerList;
  danger.Clear();
  if (!enemy) return;
  enemy->RemoveMissingUnits();
  for (uint16_t j = 0; j < enemy->units->Count(); ++j) {
    Entity* q = enemy->units->Get(j);
    if (!q || !VisibleToAlliance(q)) continue;
    // Starting the distance count at 1 keeps the division in Danger valid even when the group has
    // no units.
    int64_t b = 1, d = 1, c = 1;
    SumAgainst(group, q, &b, &d, &c);
    danger.AddWithValue(q, Danger(b, q, d, c));
  }
  danger.SortByValueDescending();
  // The order list is made even without a visible enemy: the fight steps read it at the group's
  // unit cursor, and one left from an earlier turn missed the units that joined since (a landed
  // party shot from beyond its sight never answered with them).
  if (makeOrderList) FillOrderList(group);
  if (!danger.Count()) LogTai("\n no units in dangerous list ");
}

// Ranks targets for one unit: group-wide danger first, then corrected for what its splash would do
// to neighbours of the target. If the id finds no unit, only the plain danger ranking remains.
void AIT::ChooseUnitTargets(TAIGroup* group, TAIGroup* enemy, bool makeOrderList, uint32_t unitId) {
  TAIUnitList& danger = *group->dangerList;
  danger.Clear();
  if (!enemy) return;
  Entity* unit = theGameServer().FindEntityById(unitId);
  bool reachesVisible = false, reachesAny = false;
  for (uint16_t j = 0; j < enemy->units->Count(); ++j) {
    Entity* q = enemy->units->Get(j);
    if (!q) continue;
    const bool can = unit && CanAttack(unit, q);
    reachesAny |= can;
    if (!VisibleToAlliance(q)) continue;
    reachesVisible |= can;
    int64_t b = 0, d = 1, c = 1;
    SumAgainst(group, q, &b, &d, &c);
    if (b == 0) b = 1;
    danger.AddWithValue(q, Danger(b, q, d, c));
  }
  // Unseen enemies are added only when the unit can hit none of the visible ones but could hit an
  // unseen one.
  if (unit && !reachesVisible && reachesAny)
    for (uint16_t j = 0; j < enemy->units->Count(); ++j) {
      Entity* q = enemy->units->Get(j);
      if (!q || VisibleToAlliance(q) || !CanAttack(unit, q)) continue;
      int64_t b = 0, d = 1, c = 1;
      SumAgainst(group, q, &b, &d, &c);
      if (b == 0) b = 1;
      b = b * b * HealthFactor(q);
      const int64_t weighted = static_cast<int64_t>(static_cast<double>(b) * TypeFactor(q));
      // A unit right on top of its target divides by one.
      const int64_t near = std::max<int64_t>(1, static_cast<int64_t>(UnitDistance3D(unit, q)) / 4);
      // The value uses this unit's own distance and a factor of 100, which lifts reachable targets
      // above visible ones it cannot hit. A weighted danger of 20000 at distance 40 gives 20000 *
      // 100 / 10 + 1 = 200001.
      danger.AddWithValue(q, Clamp32(weighted * 100 / near + 1));
    }
  danger.SortByValueDescending();
  if (makeOrderList) FillOrderList(group);
  if (unit && danger.Count()) {
    const uint16_t n = danger.Count();
    std::vector<int64_t> value(n);
    for (uint16_t v = 0; v < n; ++v) value[v] = danger.GetValue(v);
    // Bonuses are read from the untouched copy, so the result does not depend on the order in
    // which targets are handled.
    std::vector<int64_t> adjusted = value;
    for (uint16_t v = 0; v < n; ++v) {
      Entity* target = danger.Get(v);
      if (!target || !CanAttack(unit, target)) continue;
      const Vec3 at = {static_cast<float>(target->props.x), static_cast<float>(target->props.height),
                       static_cast<float>(target->props.y)};
      const int cls = TargetClassOf(target);
      for (uint16_t w = 0; w < n; ++w) {
        Entity* other = danger.Get(w);
        if (w == v || !other || other->props.health <= 0) continue;
        const float splash = static_cast<float>(AttackInterface::GetSplashDamage(unit, other, &at, cls));
        // Each neighbour adds its value in proportion to the health the splash would take, at most
        // once in full: splash 50 on health 200 with value 1000 adds 250.
        adjusted[v] += static_cast<int64_t>(static_cast<float>(value[w]) *
                                            std::min(1.0f, splash / static_cast<float>(other->props.health)));
      }
      // Splash on own units costs most at the head of the order list. With six units a full kill
      // costs 300 for the first and 50 for the sixth; skipped entries still lower m. When
      // makeOrderList is false, the list from an earlier call is used.
      float m = static_cast<float>(group->units->Count());
      for (uint16_t o = 0; o < group->orderList->Count(); ++o, m -= 1.0f) {
        Entity* own = group->orderList->Get(o);
        if (!own || own->props.health <= 0) continue;
        const float splash = static_cast<float>(AttackInterface::GetSplashDamage(unit, own, &at, cls));
        adjusted[v] -= static_cast<int64_t>((m / 2.0f) * 100.0f * std::min(1.0f, splash / static_cast<float>(own->props.health)));
        if (adjusted[v] < 0) adjusted[v] = 0;
      }
    }
    // The values are written back by index, so this has to happen before the list is sorted again.
    for (uint16_t v = 0; v < n; ++v) danger.SetValue(v, Clamp32(adjusted[v]));
    danger.SortByValueDescending();
  }
  if (!danger.Count()) LogTai("\n no units in dangerous list ");
}

// Returns the first match in list order, not the closest one. Both group types are refreshed
// first, since only groups of equal type match.
TAIGroup* AIT::FindNearbyEnemyGroup(TAIGroup* group) {
  group->UpdateGroupType();
  for (TAIGroupList& list : enemyGroups)
    for (uint16_t i = 0; i < list.Count(); ++i) {
      TAIGroup* e = list.Get(i);
      e->UpdateGroupType();
      if (MinGroupDistance(e, group) < kOwnGatherDistance && e->GroupType() == group->GroupType()) return e;
    }
  return nullptr;
}

// Drops the target and path and restores the saved status, but only if the target's status is
// above 30.
void AIT::DropEnemyTarget(TAIGroup* group) {
  if (!group->targetGroup || group->targetGroup->status <= 30) return;
  group->targetGroup = nullptr;
  group->status = group->savedStatus;
  group->path.reset();
}
