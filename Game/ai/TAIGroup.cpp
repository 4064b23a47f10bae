/*
 * Keeps a group's unit list together with each unit's link back to the group, derives type, energy
 * and movement class from the units present, and collects what they see. Units come in through
 * SetUnits, AddUnit or AbsorbGroup; the two remove methods end in AfterRemoval, which gives an
 * emptied group a destroyed status. A list slot may read as null, so the loops test each entry.
 * The distance helpers work on squared values, and the group list is an ordered array that always
 * keeps a spare slot.
 */
#include "ai/TAIGroup.h"

#include <algorithm>

#include "ai/TAIIsleCluster.h"
#include "objects/Entity.h"
#include "objects/SightManager.h"
#include "scenario/UnitTemplate.h"
#include "services/CLogManager.h"
#include "units/AttackInterface.h"
#include "units/PathPointList.h"

namespace {

constexpr int kTypeAnt = 2, kTypeSpider = 36;
constexpr int kAttackObjectClass = 5;  // the attack value against objects (StaticUnit)

bool Dying(const Entity* e) { return e->props.BeingDestroyed() || e->props.is_dead != 0.0f; }

// A unit without a template gets movement type 0, which the group code treats as air.
int MoveTypeOf(const Entity* e) { return e->tmpl ? e->tmpl->move_type : 0; }
int UnitTypeOf(const Entity* e) { return e->tmpl ? e->tmpl->unit_type : 0; }

}  // namespace

TAIGroup::TAIGroup()
    : units(std::make_unique<TAIUnitList>()),
      dangerList(std::make_unique<TAIUnitList>(TAIUnitList::kWithValues)),
      orderList(std::make_unique<TAIUnitList>(TAIUnitList::kWithValues)) {}

TAIGroup::TAIGroup(uint8_t owner, TAIGroupList* own, TAIGroupList* enemies) : TAIGroup() {
  player = owner;
  ownList = own;
  enemyList = enemies;
}

TAIGroup::~TAIGroup() {
  if (player == kNoPlayer || !units) return;
  for (uint16_t i = 0; i < units->Count(); ++i)
    if (Entity* e = units->Get(i)) Unlink(e);
}

// Only a unit that this group holds loses its link: another group of the player may hold it now.
void TAIGroup::Unlink(Entity* unit) {
  if (player >= kEntityPlayers || unit->props.ai_groups[player] != this) return;
  unit->props.ai_groups[player] = nullptr;
  unit->props.ai_group_bits &= static_cast<uint16_t>(~(1u << player));
}

// Overwrites any earlier link, so a unit taken over belongs to this group at once and a later
// Unlink by its former group leaves it alone.
void TAIGroup::Link(Entity* unit) {
  if (player >= kEntityPlayers) return;
  unit->props.ai_groups[player] = this;
  unit->props.ai_group_bits |= static_cast<uint16_t>(1u << player);
}

Entity* TAIGroup::FirstUnit() const {
  for (uint16_t i = 0; i < units->Count(); ++i)
    if (Entity* e = units->Get(i)) return e;
  return nullptr;
}

void TAIGroup::SetUnits(TAIUnitList* list, uint8_t newStatus) {
  // A null list is replaced by an empty one, so the loops here never meet a null units pointer.
  units.reset(list ? list : new TAIUnitList());
  status = newStatus;
  myPower = 0.0f;
  fightStatus = NO_FIGHT;
  for (uint16_t i = 0; i < units->Count(); ++i)
    if (Entity* e = units->Get(i)) {
      startEnergy += e->props.health_max;
      Link(e);
    }
}

void TAIGroup::AddUnit(Entity* unit) {
  if (!unit || Dying(unit)) return;
  units->Add(unit);
  Link(unit);
}

void TAIGroup::RemoveUnit(Entity* unit) {
  // A unit that is not in the list changes neither link nor status.
  const int index = units->IndexOf(unit);
  if (index < 0) return;
  units->RemoveAt(static_cast<uint16_t>(index));
  Unlink(unit);
  AfterRemoval();
}

void TAIGroup::RemoveUnitAt(uint16_t index) {
  if (index >= units->Count()) return;
  Entity* unit = units->Get(index);
  units->RemoveAt(index);
  // An entry whose unit is gone still has to leave the list, but there is no link to clear.
  if (unit) Unlink(unit);
  AfterRemoval();
}

void TAIGroup::AfterRemoval() {
  flags |= STATE_CHANGED;
  if (units->Count() != 0) return;
  // IsOwn reads status, so the side must be decided before status is overwritten. An own group
  // keeps its last status in savedStatus; an enemy group's is not kept.
  if (IsOwn()) {
    savedStatus = status;
    status = DESTROYED;
    LogTai("\n\t\tMy group destroyed");
  } else {
    status = ENEMY_DESTROYED;
    LogTai("\n        Enemy group destroyed :-)");
  }
}

void TAIGroup::AbsorbGroup(TAIGroup* other) {
  if (!other || other == this) return;
  for (uint16_t i = 0; i < other->units->Count(); ++i) {
    Entity* e = other->units->Get(i);
    if (!e) continue;
    // A unit listed in both groups must not appear twice here.
    units->AddUnique(e);
    Link(e);
    startEnergy += e->props.health_max;
  }
  // The units link to this group by now, so the other group must not hold them any longer. This
  // skips AfterRemoval: the other group keeps its status, and the caller decides what becomes of
  // it.
  other->units->Clear();
  UpdateGroupType();
}

// The first unit present decides between water and the rest; among the rest, a single unit that is
// not UNIT_AIR makes the whole group land. An empty group counts as land. Only the two type bits
// are replaced: TYPE_AIR, 2, is stored as 0x200 and the other flags stay.
void TAIGroup::UpdateGroupType() {
  uint32_t type = TYPE_LAND;
  if (Entity* first = FirstUnit()) {
    const int t = UnitTypeOf(first);
    if (t == UNIT_LIGHT_GROUND || t == UNIT_HEAVY_GROUND || t == UNIT_AIR) {
      type = TYPE_AIR;
      for (uint16_t i = 0; i < units->Count(); ++i)
        if (Entity* e = units->Get(i); e && UnitTypeOf(e) != UNIT_AIR) type = TYPE_LAND;
    } else {
      type = TYPE_WATER;
    }
  }
  flags = (flags & ~kTypeMask) | (type << kTypeShift);
}

bool TAIGroup::CanAcceptUnit(Entity* unit) {
  // Refreshes the stored type so that the answer fits the units held now. An empty group counts as
  // land and therefore refuses movement types 0, 5 and 6.
  UpdateGroupType();
  if (!unit) return false;
  const int m = MoveTypeOf(unit);
  switch (GroupType()) {
    case TYPE_LAND: return m != 0 && m != 5 && m != 6;
    case TYPE_AIR: return m == 0;
    case TYPE_WATER: return m == 5 || m == 6;
    default: return false;
  }
}

Entity* TAIGroup::FindServiceUnit() const {
  for (uint16_t i = 0; i < units->Count(); ++i) {
    Entity* e = units->Get(i);
    if (e && (e->TypeId() == kTypeAnt || e->TypeId() == kTypeSpider)) return e;
  }
  return nullptr;
}

bool TAIGroup::CanAttackObjects() {
  UpdateGroupType();
  const uint32_t type = GroupType();
  if (type == TYPE_UNKNOWN) return false;
  int sum = 0;
  for (uint16_t i = 0; i < units->Count(); ++i)
    if (Entity* e = units->Get(i)) sum += e->props.attack[kAttackObjectClass];
  if (sum == 0) return false;
  // Attack strength alone is enough for land and air; a water group also needs a service unit
  // among its members.
  return type != TYPE_WATER || FindServiceUnit() != nullptr;
}

// A unit that spends no energy on moving has reserve enough.
bool TAIGroup::EnergyReserveOk() const {
  for (uint16_t i = 0; i < units->Count(); ++i) {
    const Entity* e = units->Get(i);
    if (!e || e->props.energy_per_move <= 0) continue;
    // Integer division: 449 energy at 10 per move gives 44 and fails, 450 gives 45 and passes. One
    // unit below the limit fails the whole group.
    if (e->props.energy / e->props.energy_per_move < 45) return false;
  }
  return true;
}

bool TAIGroup::IsSmall() const { return units->Count() < 5; }

// The group is rated by its worst unit, not by an average: units at 80 of 100 and 20 of 100 give
// 0.2, which IsLowEnergy reports as low. Ants and units without an energy maximum are left out; if
// no unit counts, the ratio stays 1.
void TAIGroup::ComputeEnergyRatio() {
  energyRatio = 1.0f;
  for (uint16_t i = 0; i < units->Count(); ++i) {
    const Entity* e = units->Get(i);
    if (!e || e->TypeId() == kTypeAnt || e->props.energy_max <= 0) continue;
    energyRatio = std::min(energyRatio, static_cast<float>(e->props.energy) / static_cast<float>(e->props.energy_max));
  }
}

bool TAIGroup::IsLowEnergy() {
  ComputeEnergyRatio();
  return energyRatio < 0.3f;
}

bool TAIGroup::FindOutsideWaterRepairer(Entity**) const { return false; }
bool TAIGroup::FindOutsideAirRepairer(Entity**) const { return false; }

bool TAIGroup::HasAnt(const Entity* e) { return e && e->TypeId() == kTypeAnt; }

// The squares of 300, 450 and 100 world units, to be compared with squared distances without a
// root. The type comes from the stored flag bits, so it is as fresh as the last UpdateGroupType.
int TAIGroup::ArrivalRadius() const {
  switch (GroupType()) {
    case TYPE_AIR: return 90000;
    case TYPE_WATER: return 202500;
    default: return 10000;
  }
}

// The highest movement type speaks for the group, and a unit of type 0 seen on the way shifts it
// to a code for mixed groups: types 1 and 2 give 2, while 0 and 2 give 8. Units of type 0 alone
// give 4, so the result is never 0.
int TAIGroup::GroupMoveType() const {
  int best = -1;
  bool air = false;
  for (uint16_t i = 0; i < units->Count(); ++i) {
    const Entity* e = units->Get(i);
    if (!e) continue;
    const int m = MoveTypeOf(e);
    if (m == 0) air = true;
    best = std::max(best, m);
    // Types 3 and 6 end the scan; the units after them are not consulted.
    if (m == 3 || m == 6) break;
  }
  if (best < 0) return 10;
  if (!air) return best;
  switch (best) {
    case 0:
    case 4: return 4;
    case 1: return 7;
    case 2: return 8;
    case 3: return 9;
    default: return best;
  }
}

void TAIGroup::RemoveMissingUnits() {
  // Runs from the back so that a removal cannot disturb the indexes still to be visited.
  // RemoveUnitAt is used so that a group emptied here also gets its destroyed status.
  for (int i = units->Count() - 1; i >= 0; --i)
    if (!units->Get(static_cast<uint16_t>(i))) RemoveUnitAt(static_cast<uint16_t>(i));
}

// The result is rebuilt on every pass: each unit's scan fills its own seen list, which is merged
// here without duplicates.
void TAIGroup::SightPass() {
  if (seenEnemies)
    seenEnemies->Clear();
  else
    seenEnemies = std::make_unique<TAIUnitList>();
  for (uint16_t i = 0; i < units->Count(); ++i) {
    Entity* unit = units->Get(i);
    if (!unit || !unit->ScanSightB()) continue;
    TAIUnitList* seen = unit->props.seen_list.get();
    if (!seen) continue;
    for (uint16_t k = 0; k < seen->Count(); ++k) {
      if (Entity* e = seen->Get(k)) {
        LogTai("\n %s", e->tmpl ? e->tmpl->name.c_str() : "");
        seenEnemies->AddUnique(e);
      } else {
        LogTai(" aj kju ha, zly index : %d", k);
      }
    }
    // The player's masks are fed from the unit's own list, so this has to come before the list is
    // cleared.
    SightManager::ApplySeenList(seen, player);
    SightManager::ApplyHeardList(unit->props.heard_list.get(), player);
    seen->Clear();
  }
  // A waiting group is released by a sighting or by the attack mark. ResetTurnMarks erases that
  // mark, so this pass has to run before it for an attack to count.
  if (status == WAIT_FOR_CONTACT && (seenEnemies->Count() || (flags & WAS_ATTACKED))) status = FREE;
}

void TAIGroup::ResetTurnMarks() {
  attackerGroup = nullptr;
  flags &= ~(WAS_ATTACKED | CHOOSED);
  // Takes over the progress noted in nextPathPoint; until this call pathPoint keeps its former
  // value.
  pathPoint = nextPathPoint;
  pathChanged = false;
}

// ---- Distances ----

float UnitDistance3D(const Entity* a, const Entity* b) {
  if (!a || !b) return kNoUnitDistance;
  // props.x and props.y span the ground and height is the vertical axis. The result stays squared:
  // offsets of 3, 0 and 4 give 25.
  const float dx = static_cast<float>(a->props.x - b->props.x);
  const float dy = static_cast<float>(a->props.height - b->props.height);
  const float dz = static_cast<float>(a->props.y - b->props.y);
  return dx * dx + dy * dy + dz * dz;
}

float DistanceToFirstUnit(const TAIGroup* group, const Entity* e) {
  const Entity* first = group ? group->FirstUnit() : nullptr;
  if (!first || !e) return kNoGroupDistance;
  return UnitDistance3D(first, e);
}

float GroupDistance(const TAIGroup* a, const TAIGroup* b) {
  return UnitDistance3D(a ? a->FirstUnit() : nullptr, b ? b->FirstUnit() : nullptr);
}

float MinGroupDistance(const TAIGroup* a, const TAIGroup* b) {
  if (!a || !b) return kNoGroupDistance;
  // The start value doubles as the answer when no pair of units exists, and it caps larger
  // distances.
  float best = kNoGroupDistance;
  for (uint16_t i = 0; i < a->units->Count(); ++i) {
    const Entity* u = a->units->Get(i);
    if (!u) continue;
    for (uint16_t j = 0; j < b->units->Count(); ++j)
      if (const Entity* v = b->units->Get(j)) best = std::min(best, UnitDistance3D(u, v));
  }
  return best;
}

float ScaledDistance(const Entity* a, const Entity* b) {
  if (!a || !b) return kNoGroupDistance;
  const float dx = static_cast<float>(a->props.x - b->props.x);
  const float dz = static_cast<float>(a->props.y - b->props.y);
  const int step = std::max(AttackInterface::GetPlacementStep(a->tmpl), AttackInterface::GetPlacementStep(b->tmpl));
  // The squared ground distance, without height. Offsets of 30 and 40 give 2500; a step of 5
  // brings that to 500, so large units count as nearer.
  return (dx * dx + dz * dz) / static_cast<float>(step <= 3 ? 1 : step);
}

// ---- TAIGroupList ----

TAIGroupList::TAIGroupList() : groups(new TAIGroup*[kGrowStep]()) {}

void TAIGroupList::Grow() {
  // The new slots start as null. Only the pointers are copied; the groups stay where they are.
  const uint16_t grown = static_cast<uint16_t>(std::min<int>(capacity + kGrowStep, 0xFFFF));
  std::unique_ptr<TAIGroup*[]> bigger(new TAIGroup*[grown]());
  std::copy(groups.get(), groups.get() + count, bigger.get());
  groups = std::move(bigger);
  capacity = grown;
}

void TAIGroupList::Push(TAIGroup* group) {
  if (!group || count >= 0xFFFE) return;
  groups[count++] = group;
  // Growing right after the write keeps count below capacity, so the next insertion finds a free
  // slot: the fifth group fills a capacity of 5 and raises it to 10. The refusal at 0xFFFE upholds
  // this at the largest capacity, 0xFFFF.
  if (count == capacity) Grow();
}

// A group without a home cell goes to the end. Any other goes before the first entry of an equal
// or higher zone, or before the first entry without a home cell: a zone 3 group put into zones 1,
// 3, 5 lands at index 1, ahead of the older 3.
void TAIGroupList::InsertByPriority(TAIGroup* group) {
  if (!group || count >= 0xFFFE) return;
  uint16_t at = count;
  if (group->homeCell) {
    const uint32_t zone = group->homeCell->Zone();
    for (uint16_t i = 0; i < count; ++i) {
      if (!groups[i]->homeCell) break;
      if (groups[i]->homeCell->Zone() >= zone) {
        at = i;
        break;
      }
    }
  }
  // Source and target overlap, so the entries are moved from the back; the spare slot receives the
  // last one.
  std::copy_backward(groups.get() + at, groups.get() + count, groups.get() + count + 1);
  groups[at] = group;
  if (++count == capacity) Grow();
}

void TAIGroupList::Remove(TAIGroup* group, bool clearTargets) {
  for (uint16_t i = 0; i < count; ++i)
    if (groups[i] == group) {
      RemoveAt(i);
      break;
    }
  // The second pass does not depend on the group having been found, so it also serves a list whose
  // groups merely target it.
  if (!clearTargets) return;
  for (uint16_t i = 0; i < count; ++i)
    if (groups[i]->targetGroup == group) groups[i]->targetGroup = nullptr;
}

void TAIGroupList::RemoveAt(uint16_t index) {
  if (index >= count) return;
  std::copy(groups.get() + index + 1, groups.get() + count, groups.get() + index);
  groups[--count] = nullptr;
}

bool TAIGroupList::Contains(const TAIGroup* group) const {
  for (uint16_t i = 0; i < count; ++i)
    if (groups[i] == group) return true;
  return false;
}

void TAIGroupList::Clear() {
  // Drops the pointers without deleting the groups and returns to the first capacity.
  groups.reset(new TAIGroup*[kGrowStep]());
  count = 0;
  capacity = kGrowStep;
}
