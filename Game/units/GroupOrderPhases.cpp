// The group attack, boarding and the phases of the transport legs: load at a building (type 4)
// or unload at a point (type 5), one transporter at a time.
#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "core/ObjectFactory.h"
#include "net/GameServer.h"
#include "scenario/UnitTemplate.h"
#include "screens/GameView.h"
#include "services/CLogManager.h"
#include "units/AttackInterface.h"
#include "units/GroupOrder.h"
#include "units/GroupOrderUnits.h"

using namespace grouporder;

namespace {

Entity* Find(int id) { return theGameServer().FindEntityById(static_cast<uint32_t>(id)); }

// The spacing of a unit at a building: near when closer than 1.5 times both footprints.
bool IsNear(const Entity* u, const Entity* t) {
  // The limit is strict and cut to a whole number: footprints of 41 and 60 give 1.5 * 101 = 151,
  // so a distance of 150 is near and 151 is not.
  const int near = static_cast<int>(1.5 * (FootprintExtent(t) + FootprintExtent(u)));
  const int64_t dx = u->props.x - t->props.x, dy = u->props.y - t->props.y;
  return dx * dx + dy * dy < static_cast<int64_t>(near) * near;
}

// A unit outside any carrier has transp_id -1. The building need not be the order's target.
bool IsInsideBuilding(const Entity* e) {
  if (e->props.transp_id == -1) return false;
  const Entity* carrier = Find(e->props.transp_id);
  return carrier && carrier->tmpl && carrier->tmpl->kind == TEMPLATE_BUILDING;
}

}  // namespace

// ---- Phase setters ----

void GroupOrder::SetPhase(uint8_t* flag, uint8_t prepare) {
  // All four flags are cleared before the one is set, so at most one phase is active; the other
  // way round, the clearing would wipe the new flag too.
  phase_load_turn = phase_approach = phase_land = phase_inside = 0;
  *flag = 1;
  prepared = prepare;
}

void GroupOrder::EnterLoadTurn() { SetPhase(&phase_load_turn, 0); }
void GroupOrder::EnterApproach() { SetPhase(&phase_approach, 1); }
void GroupOrder::EnterLand() { SetPhase(&phase_land, 0); }
void GroupOrder::EnterInside() { SetPhase(&phase_inside, 1); }

// Unlike EnterLoadTurn alone, this leaves the phase marked as prepared, so the list and the cursor
// made by LoadTurnStart stay in use and the round goes on with the transporter under the cursor.
void GroupOrder::ReturnToLoadTurn() {
  EnterLoadTurn();
  prepared = 1;
}

// ---- Attack ----

int GroupOrder::AttackStart() {
  Entity* target = Find(target_id);
  if (!target || GetUnitCount() == 0) return GROUP_STEP_FINISHED;
  const int cls = target->tmpl ? std::clamp(target->tmpl->unit_type, 0, 5) : 0;
  ordered = std::make_unique<TAIUnitList>(TAIUnitList::kWithValues);
  for (int i = 0; i < GetUnitCount(); ++i) {
    Entity* u = GetUnit(i);
    if (!u || u->props.attack[cls] == 0) continue;
    const float a = static_cast<float>(AttackInterface::GetCurrentNetAttack(u, target));
    // An S-shaped weight that rises with the net attack towards 120: an attack of 0 gives 120 / (e
    // + 1) = 32, 10 gives 60 and 30 gives 105. The strongest go first.
    const float w = 120.0f / (std::exp(1.0f - a / 10.0f) + 1.0f);
    ordered->AddWithValue(u, static_cast<int>(std::max(w, 4.0f)));
  }
  ordered->SortByValueDescending();
  cursor = 0;
  prepared = 1;
  pass_moved = 0;
  return GROUP_STEP_RUNNING;
}

int GroupOrder::AttackStep() {
  Entity* target = Find(target_id);
  if (!target) return GROUP_STEP_FINISHED;
  if (GetUnitCount() == 0) {
    route.reset();
    return GROUP_STEP_FINISHED;
  }
  if (IsBusy(Current())) return GROUP_STEP_RUNNING;
  // A round counts up to the size of units; ordered can be shorter, and the steps past its end
  // only move the cursor. If some unit got an attack order, another round follows; a round without
  // one finishes the order.
  if (cursor >= GetUnitCount()) {
    if (!pass_moved) {
      route.reset();
      return GROUP_STEP_FINISHED;
    }
    pass_moved = 0;
    cursor = 0;
  }
  UnitBase* u = Current();
  if (Acts(u) && !IsBusy(u)) {
    ShortRangePlanning = true;
    u->UpdateTurnMask();
    ShortRangePlanning = false;
    u->ScanAttackTargetsHere();
    // No move is ordered towards the target: a unit that cannot attack it from where it stands is
    // passed over in this round.
    if (u->props.attackable_list && u->props.attackable_list->Contains(target)) {
      pass_moved = 1;
      theGameServer().OrderAttack(u, target, nullptr);
    }
  }
  ++cursor;
  return GROUP_STEP_RUNNING;
}

// ---- Boarding ----

int GroupOrder::BoardStart() {
  Entity* target = Find(target_id);
  if (!target || GetUnitCount() == 0) return GROUP_STEP_FINISHED;
  ordered = std::make_unique<TAIUnitList>(TAIUnitList::kWithValues);
  for (int i = 0; i < GetUnitCount(); ++i) {
    Entity* u = GetUnit(i);
    if (!u) continue;
    // Cleared for static units too, before they are left out. BoardStep looks for an interception
    // first, so a mark left from an earlier move would interrupt the boarding at once.
    u->props.intercepted = 0;
    if (IsStatic(u)) continue;
    const float dx = static_cast<float>(u->props.x - target->props.x);
    const float dh = static_cast<float>(u->props.height - target->props.height);
    const float dy = static_cast<float>(u->props.y - target->props.y);
    // Squared distance, height included, nearest first. The cap comes before the cast because a
    // float beyond the int range has no defined int value; from about 44721 units on, all
    // distances count the same.
    ordered->AddWithValue(u, static_cast<int>(std::min(dx * dx + dh * dh + dy * dy, 2.0e9f)));
  }
  ordered->SortByValueAscending();
  cursor = 0;
  prepared = 1;
  return GROUP_STEP_RUNNING;
}

int GroupOrder::BoardStep() {
  Entity* target = Find(target_id);
  if (!target) return GROUP_STEP_FINISHED;
  if (GetUnitCount() == 0) {
    route.reset();
    return GROUP_STEP_FINISHED;
  }
  UnitBase* u = Current();
  if (const int r = CheckCurrent(u, true, true); r >= 0) return r;
  if (cursor >= GetUnitCount()) {
    route.reset();
    return GROUP_STEP_FINISHED;
  }
  if (Acts(u) && !IsStatic(u)) {
    if (u->GetCellSize() == -1) {
      route.reset();
      return GROUP_STEP_FINISHED;
    }
    u->ComputeMoveRange();
    u->FindTransporters();
    if (u->props.transporter_list && u->props.transporter_list->Contains(target)) {
      int x = 0, y = 0, dir = 0;
      u->FindApproachPlace(target, &x, &y, &dir);
      theGameServer().OrderMove(u, u->MakePath(x, y, dir), target_id);
    }
  }
  ++cursor;
  return GROUP_STEP_RUNNING;
}

// ---- Transport legs ----

int GroupOrder::LoadTurnStart() {
  ordered.reset();
  if (GetUnitCount() == 0) {
    route.reset();
    return GROUP_STEP_FINISHED;
  }
  // The index stays put after a removal because the next unit moves into the freed slot. The loops
  // below rely on this sweep: they use GetUnit(i) without a null check.
  for (uint16_t i = 0; i < units->Count();) {
    if (!units->Get(i))
      units->RemoveAt(i);
    else
      ++i;
  }
  ordered = std::make_unique<TAIUnitList>(TAIUnitList::kWithValues);
  int a = target_x, b = target_y;
  bool first = false;
  if (type == GROUP_ORDER_LOAD_LEG) {
    Entity* t = Find(target_id);
    if (!t) return GROUP_STEP_FINISHED;
    a = t->props.x;
    b = t->props.y;
    for (int i = 0; i < GetUnitCount(); ++i) {
      Entity* u = GetUnit(i);
      const bool inside = IsInsideBuilding(u);
      ordered->AddWithValue(u, inside ? 1 : 0);
      first = first || inside;
    }
  } else {
    // Every transporter takes part: landed aircraft first, then flying ones, then the others.
    for (int i = 0; i < GetUnitCount(); ++i) {
      Entity* u = GetUnit(i);
      const bool air = IsAirClass(u);
      const bool landed = air && !IsInAir(u);
      ordered->AddWithValue(u, landed ? 2 : air ? 1 : 0);
      first = first || landed;
    }
  }
  // One transporter inside a building, or one landed aircraft, is enough to sort everything by
  // these marks; otherwise distance decides. When unloading with an aircraft flying 300 away and a
  // truck 200 away, the truck goes first; with a landed aircraft added, the order is landed,
  // flying, truck.
  if (first) {
    ordered->SortByValueDescending();
  } else {
    ordered->Clear();
    for (int i = 0; i < GetUnitCount(); ++i) {
      Entity* u = GetUnit(i);
      const int64_t dx = u->props.x - a, dy = u->props.y - b;
      ordered->AddWithValue(u, static_cast<int32_t>(std::min<int64_t>(dx * dx + dy * dy, INT32_MAX)));
    }
    ordered->SortByValueAscending();
  }
  cursor = 0;
  prepared = 1;
  return GROUP_STEP_RUNNING;
}

int GroupOrder::LoadTurnStep() {
  if (GetUnitCount() == 0) return GROUP_STEP_FINISHED;
  UnitBase* u = Current();
  if (const int r = CheckCurrent(u, false, false); r >= 0) return r;
  if (cursor == GetUnitCount()) return GROUP_STEP_FINISHED;
  LogTai("\n LoadTurn : actual unit : %d", cursor);
  if (!Acts(u)) {
    ++cursor;
    return GROUP_STEP_RUNNING;
  }
  Entity* t = type == GROUP_ORDER_LOAD_LEG ? Find(target_id) : nullptr;
  // No move is needed any more, so the cargo work can begin. The test comes before IsSpent, so a
  // transporter without action points still gets its turn.
  if ((t && u->props.transp_id == static_cast<int>(t->props.id)) ||
      (type == GROUP_ORDER_UNLOAD_LEG && IsAirClass(u) && !IsInAir(u))) {
    EnterInside();
    return GROUP_STEP_RUNNING;
  }
  const int cell = u->GetCellSize();
  // The tolerance applies to each axis by itself, a square and not a circle: with cells of 100, a
  // place 149 off in both x and y still counts as reached.
  const int near = static_cast<int>(1.5 * cell);
  // A ground transporter already standing at the unload point unloads there, spent or not.
  if (type == GROUP_ORDER_UNLOAD_LEG && !IsAirClass(u) && std::abs(u->props.x - target_x) < near &&
      std::abs(u->props.y - target_y) < near) {
    EnterInside();
    return GROUP_STEP_RUNNING;
  }
  if (IsSpent(u)) {
    ++cursor;
    return GROUP_STEP_RUNNING;
  }
  u->ComputeMoveRange();
  if (type == GROUP_ORDER_LOAD_LEG) {
    if (!t) return GROUP_STEP_FINISHED;
    if (IsNear(u, t) && t->HasCargoSpaceFor(u->tmpl)) {
      theGameServer().GoInside(u, t->props.id, 1);
      EnterInside();
      return GROUP_STEP_RUNNING;
    }
    int x = 0, y = 0, dir = 0;
    u->FindApproachPlace(t, &x, &y, &dir);
    pass_moved = 1;
    theGameServer().OrderMove(u, u->MakePath(x, y, dir), -1);
    EnterApproach();
    return GROUP_STEP_RUNNING;
  }
  if (type == GROUP_ORDER_UNLOAD_LEG && cell > 0) {
    int dir = -1, px = 0, py = 0;
    // Cell 50 stands for the unit's own place: with cells of 64, a target 640 further in x gives
    // 640 / 64 + 50 = 60. The branch has already made sure that cell is above 0 for the division.
    if (u->FindMovePlace((target_x - u->props.x) / cell + 50, (target_y - u->props.y) / cell + 50, &px, &py, &dir)) {
      if (std::abs(u->props.x - px) >= near || std::abs(u->props.y - py) >= near) {
        pass_moved = 1;
        // The direction is negated modulo 8: 1 becomes 7 and 2 becomes 6, while 0 and 4 stay.
        theGameServer().OrderMove(u, u->MakePath(px, py, (-dir) & 7), -1);
        // The next phase is entered while the move still runs; its CheckCurrent holds the steps
        // back until the unit is no longer busy.
        if (IsAirClass(u))
          EnterApproach();
        else
          EnterInside();
        return GROUP_STEP_RUNNING;
      }
      // Already at its place: an aircraft lands, the others unload.
      if (IsAirClass(u))
        EnterApproach();
      else
        EnterInside();
      return GROUP_STEP_RUNNING;
    }
  }
  ++cursor;
  return GROUP_STEP_RUNNING;
}

int GroupOrder::ApproachStep() {
  if (GetUnitCount() == 0) return GROUP_STEP_FINISHED;
  UnitBase* u = Current();
  if (const int r = CheckCurrent(u, false, false); r >= 0) return r;
  if (u && IndexOfUnit(u) >= 0) {
    if (type == GROUP_ORDER_LOAD_LEG) {
      ShortRangePlanning = true;
      // The unit has moved since LoadTurnStep, so range and transporters are worked out again from
      // the new position. Both ways out of this branch must switch the shared ShortRangePlanning
      // off.
      u->ComputeMoveRange();
      u->FindTransporters();
      Entity* t = Find(target_id);
      if (t && u->props.transporter_list && u->props.transporter_list->Contains(t)) {
        if (IsNear(u, t)) {
          theGameServer().GoInside(u, t->props.id, 1);
        } else {
          int x = 0, y = 0, dir = 0;
          u->FindApproachPlace(t, &x, &y, &dir);
          theGameServer().OrderMove(u, u->MakePath(x, y, dir), target_id);
        }
        EnterInside();
        ShortRangePlanning = false;
        return GROUP_STEP_RUNNING;
      }
      ShortRangePlanning = false;
    } else if (type == GROUP_ORDER_UNLOAD_LEG && IsAirClass(u)) {
      if (IsInAir(u)) {
        // A flying aircraft has three ways on: land here and go to the inside phase, fly to a
        // landing place where LandStep tries again, or, with no place found, go to the inside
        // phase still in the air.
        if (u->CanLand()) {
          OrderLanding(u);
        } else if (auto* a = dynamic_cast<AircraftUnit*>(u)) {
          int x = 0, y = 0, dir = 0;
          if (a->FindLandingPlace(&x, &y, &dir)) {
            theGameServer().OrderMove(u, u->MakePath(x, y, dir), -1);
            EnterLand();
            return GROUP_STEP_RUNNING;
          }
        }
      }
      EnterInside();
      return GROUP_STEP_RUNNING;
    }
  }
  ++cursor;
  ReturnToLoadTurn();
  return GROUP_STEP_RUNNING;
}

int GroupOrder::LandStep() {
  if (GetUnitCount() == 0) return GROUP_STEP_FINISHED;
  UnitBase* u = Current();
  if (const int r = CheckCurrent(u, false, false); r >= 0) return r;
  // The last try of this turn: if the aircraft cannot land at the new place either, no unloading
  // is ordered and the cursor moves on.
  if (u && IndexOfUnit(u) >= 0 && type == GROUP_ORDER_UNLOAD_LEG && IsAirClass(u) && u->CanLand()) {
    OrderLanding(u);
    EnterInside();
  } else {
    ++cursor;
    ReturnToLoadTurn();
  }
  return GROUP_STEP_RUNNING;
}

int GroupOrder::InsideStep() {
  if (GetUnitCount() == 0) return GROUP_STEP_FINISHED;
  UnitBase* u = Current();
  if (const int r = CheckCurrent(u, false, false); r >= 0) return r;
  LogTai("\n Inside phase : actual unit : %d", cursor);
  if (u) {
    if (type == GROUP_ORDER_LOAD_LEG) {
      Entity* t = Find(target_id);
      if (t && u->props.transp_id == static_cast<int>(t->props.id)) {
        // No time limit: a transporter waits inside until the building's cargo fills it half.
        if (!u->TakeOverCargo(0.5f)) return GROUP_STEP_RUNNING;
        // These services come while the unit is still inside; sending it out has to be last.
        t->Recharge(static_cast<int>(u->props.id), -1);
        t->Repair(static_cast<int>(u->props.id), -1);
        t->Upgrade(static_cast<int>(u->props.id), -1);
        ReturnToLoadTurn();
        theGameServer().SendEntityOut(t, u->props.id);
        ++cursor;
        return GROUP_STEP_RUNNING;
      }
    } else if (type == GROUP_ORDER_UNLOAD_LEG) {
      // Called once per step until it reports the end, with the cursor staying on this unit. Only
      // then is a landed aircraft told to take off.
      if (!u->SendAllOutStep()) return GROUP_STEP_RUNNING;
      if (IsAirClass(u) && !IsInAir(u) && u->CanTakeOff()) OrderTakeOff(u);
    }
  }
  // Also reached when the unit is not inside the target after all, so a failed entry costs only
  // this unit's turn.
  ++cursor;
  ReturnToLoadTurn();
  return GROUP_STEP_RUNNING;
}
