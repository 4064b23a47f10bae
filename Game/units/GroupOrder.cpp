/*
 * Carries out orders given to a group of units, one small step per call. SetWaypoints turns
 * waypoints into a route by searching leg by leg; Step is then called repeatedly and picks a
 * handler from the order type, the phase flags and whether the pass is prepared. A start handler
 * builds a sorted list of units, and the matching step handler deals with the single unit under
 * the cursor, issuing a move or passing on to the next. The route, the sorted list, the cursor and
 * the pass_moved flag are shared by these handlers, so each start must run before its step.
 * Progress along the route is kept in the units themselves.
 */
#include "units/GroupOrder.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>

#include "core/ObjectFactory.h"
#include "net/GameServer.h"
#include "render/ConstAnim.h"
#include "scenario/UnitTemplate.h"
#include "screens/GameView.h"
#include "services/CLogManager.h"
#include "units/GroupOrderUnits.h"
#include "units/PathSearch.h"
#include "units/UnitBase.h"

namespace {

constexpr int kTypeHarbor = 65;

int64_t Square(int64_t v) { return v * v; }

int64_t GridDistance2(int ax, int ay, int bx, int by) { return Square(ax - bx) + Square(ay - by); }

// List values are i32; far distances saturate instead of wrapping into the sort's top.
int32_t ClampValue(int64_t v) { return static_cast<int32_t>(std::min<int64_t>(v, INT32_MAX)); }

}  // namespace

namespace grouporder {

UnitBase* AsUnit(Entity* e) { return e && e->IsUnit() ? static_cast<UnitBase*>(e) : nullptr; }

bool IsStatic(const Entity* e) { return e && e->tmpl && e->tmpl->move_type == MOVE_STATIC; }

bool IsBusy(const Entity* e) { return e && (e->props.flags & kEntityFlagUnitIsActive) != 0; }

bool IsAirClass(const Entity* e) { return e && e->tmpl && e->tmpl->unit_type == UNIT_AIR; }

// Anything that is not an AircraftUnit, null included, counts as in the air, so a negated test
// picks out just real aircraft that still have to take off.
bool IsInAir(Entity* e) {
  auto* a = dynamic_cast<AircraftUnit*>(e);
  return !a || a->air_status == AircraftUnit::kInTheAir;
}

// Gives the distance a unit can cover before either budget runs out. With 100 ap at 3 per move and
// 80 energy at 4 per move the limits are 33 and 20, so the result is 20. If neither has a cost the
// result is INT_MAX, which callers must not square unshifted.
int Reach(const UnitBase* u) {
  // A unit whose moves cost nothing is limited only by the other budget.
  const int byAp = u->props.ap_per_move > 0 ? u->props.ap / u->props.ap_per_move : INT_MAX;
  const int byEnergy = u->props.energy_per_move > 0 ? u->props.energy / u->props.energy_per_move : INT_MAX;
  return std::min(byAp, byEnergy);
}

// The threshold is truncated to a whole number: 50 ap per turn with a fraction of 0.25 gives 12,
// so a unit with 12 ap is spent and one with 13 is not.
bool IsSpent(const UnitBase* u) {
  return u->props.ap <= static_cast<int>(static_cast<float>(u->props.ap_per_turn) * u->min_ap_fraction);
}

int FootprintExtent(const Entity* e) {
  if (!e || !e->tmpl || !e->tmpl->projection) return 0;
  return static_cast<int>(std::max(e->tmpl->projection->width, e->tmpl->projection->depth));
}

const char* NameOf(const Entity* e) { return e && e->tmpl ? e->tmpl->name.c_str() : ""; }

void OrderTakeOff(Entity* u) {
  theGameServer().ChangeEntityParam(u->props.id, 8, 1);
  if (theGameServer().NetworkGameActive)
    if (auto* a = dynamic_cast<AircraftUnit*>(u)) a->TakeOff();
}

void OrderLanding(Entity* u) {
  theGameServer().ChangeEntityParam(u->props.id, 8, 0);
  if (theGameServer().NetworkGameActive)
    if (auto* a = dynamic_cast<AircraftUnit*>(u)) a->Land();
}

}  // namespace grouporder

using namespace grouporder;

// Takes ownership of the list and edits it in place. After a removal the index stays put, because
// the following entry has moved into that slot. The domain is computed last so that static units
// have no say in it.
GroupOrder::GroupOrder(TAIUnitList* unitList, int orderId) : units(unitList), id(orderId) {
  if (!units) units = std::make_unique<TAIUnitList>(TAIUnitList::kWithValues);
  for (uint16_t i = 0; i < units->Count();) {
    if (IsStatic(units->Get(i)))
      units->RemoveAt(i);
    else
      ++i;
  }
  ComputeDomain();
}

GroupOrder::~GroupOrder() = default;

// One search function shared by all groups. While it is set, FindLeg calls it in place of the path
// search for every domain.
GroupOrder::LegSearch& GroupOrder::LegSearchOverride() {
  static LegSearch search;
  return search;
}

// Chooses the search for the whole group: 0 for air, 1 for water, 2 for land. One land mover
// settles it at once, even if ships were seen before it, whereas water holds only if the scan ends
// without a land mover.
void GroupOrder::ComputeDomain() {
  domain = 0;
  for (uint16_t i = 0; i < units->Count(); ++i) {
    const Entity* e = units->Get(i);
    if (!e || !e->tmpl) continue;
    const int t = e->tmpl->move_type;
    // Hovercraft cross land and water: alone with aircraft they take the air search.
    if (t >= MOVE_INFANTRY && t <= MOVE_CHAIN) {
      domain = 2;
      return;
    }
    if (t == MOVE_SMALL_WATER || t == MOVE_WATER) domain = 1;
  }
}

// ---- Unit list ----

Entity* GroupOrder::GetUnit(int i) const {
  if (!units || i < 0 || i >= units->Count()) return nullptr;
  return units->Get(static_cast<uint16_t>(i));
}

int GroupOrder::GetUnitCount() const { return units ? units->Count() : 0; }

int GroupOrder::GetUnitState(int i) const {
  if (!units || i < 0 || i >= units->Count()) return 0;
  return units->GetValue(static_cast<uint16_t>(i));
}

// Asks for a state of exactly 1, while Acts accepts any value other than 0.
bool GroupOrder::IsActiveMember(Entity* unit) const {
  const int i = IndexOfUnit(unit);
  return i >= 0 && units->GetValue(static_cast<uint16_t>(i)) == 1;
}

void GroupOrder::RemoveUnit(Entity* unit) {
  if (units) units->Remove(unit);
}

void GroupOrder::AddUnit(Entity* unit) {
  if (units && unit) units->AddWithValue(unit, 1);
}

// The unit stays in the list, so the indexes of the others do not shift, but Acts then rejects it
// and the step handlers pass over it.
void GroupOrder::ClearUnitState(int i) {
  if (units && i >= 0 && i < units->Count()) units->SetValue(static_cast<uint16_t>(i), 0);
}

int GroupOrder::IndexOfUnit(Entity* unit) const { return units && unit ? units->IndexOf(unit) : -1; }

// Takes ownership of the new list. The cursor and prepared flag go back to 0 so that the next step
// builds a fresh sorted list rather than using one made from the old members.
void GroupOrder::ResetUnits(TAIUnitList* unitList) {
  units.reset(unitList ? unitList : new TAIUnitList(TAIUnitList::kWithValues));
  ComputeDomain();
  cursor = 0;
  prepared = 0;
}

// ---- Planning ----

int GroupOrder::SetWaypoints(const int32_t* points, bool fromLead, int targetId) {
  // The array holds a count followed by x, y pairs in grid units: {2, 10, 20, 30, 40} is two
  // points and five values are copied. The function returns what PlanRoute reports, or 0 when
  // there is no unit to start from.
  const int n = points && points[0] > 0 ? points[0] : 0;
  waypoints.clear();
  if (points) waypoints.assign(points, points + 1 + 2 * n);
  reserved_a = 0;
  follow_route = fromLead ? 1 : 0;
  route_done = 0;
  type = GROUP_ORDER_MOVE;
  target_id = 0;

  // A move to a harbour ends at its water berth.
  Entity* target = theGameServer().FindEntityById(static_cast<uint32_t>(targetId));
  if (target && n >= 1 && target->TypeId() == kTypeHarbor && target->props.mesh) {
    const int node = target->props.mesh->find_node("_waterpos");
    if (node >= 0) {
      // With two waypoints this points at element 3, the x of the last pair. The node position is
      // an offset in world units, so the waypoint is converted to world, shifted and converted
      // back.
      int32_t* last = &waypoints[1 + 2 * (n - 1)];
      int wx = GridToWorld(last[0]), wy = GridToWorld(last[1]);
      Vec3 p{0, 0, 0};
      target->props.mesh->node_position(&p, &target->props.orientation, node, static_cast<int>(target->props.frame),
                                        target->props.pose);
      wx += static_cast<int>(p.x);
      wy += static_cast<int>(p.z);
      last[0] = WorldToGrid(wx);
      last[1] = WorldToGrid(wy);
    }
  }

  int result = 0;
  if (fromLead) {
    Entity* lead = GetUnit(0);
    if (!lead) {
      route.reset();
      return 0;
    }
    result = PlanRoute(lead->props.x, lead->props.y);
  } else {
    // Without a lead the route starts at the mean position of the mobile units. The sums are
    // 64-bit so that many large coordinates cannot overflow.
    int64_t sx = 0, sy = 0;
    int count = 0;
    for (int i = 0; i < GetUnitCount(); ++i) {
      Entity* e = GetUnit(i);
      if (!e || IsStatic(e)) continue;
      sx += e->props.x;
      sy += e->props.y;
      ++count;
    }
    if (count == 0) return 0;
    result = PlanRoute(static_cast<int>(sx / count), static_cast<int>(sy / count));
  }

  // Stored progress is an index into the previous route and means nothing in the new one, so it is
  // set to 0, which makes RouteStepUnit look up the nearest point again. Null entries are dropped
  // on the way.
  for (uint16_t i = 0; i < units->Count();) {
    Entity* e = units->Get(i);
    if (!e) {
      units->RemoveAt(i);
      continue;
    }
    if (UnitBase* u = AsUnit(e)) u->tai_last_path_point = 0;
    ++i;
  }
  return result;
}

// Both ends are in grid units. The dominant move type is worked out for land only, since the air
// and water searches take no type; the override receives one in each case.
std::unique_ptr<PathPointList> GroupOrder::FindLeg(int x0, int y0, int x1, int y1) {
  const int moveType = domain == 2 ? GetDominantMoveType() : domain == 1 ? MOVE_WATER : MOVE_AIR;
  if (LegSearchOverride()) return LegSearchOverride()(domain, x0, y0, x1, y1, moveType);
  PathSearch& search = thePathSearch();
  if (domain == 0) return search.FindAirPath(x0, y0, x1, y1);
  if (domain == 1) return search.FindWaterPath(x0, y0, x1, y1);
  return search.FindLandPath(x0, y0, x1, y1, moveType);
}

// Takes the start in world units, the waypoints being in grid units. Returns 0 with no route if
// the first leg fails, 1 if a later leg fails and the route ends at the last waypoint reached, and
// 2 if all legs were found.
int GroupOrder::PlanRoute(int startX, int startY) {
  const int n = waypoints.empty() ? 0 : waypoints[0];
  if (!GetUnit(0) || n <= 0) {
    route.reset();
    return 0;
  }
  route = std::make_unique<PathPointList>(0, PathPointList::kGrowBy);
  auto wp = [&](int i, int k) { return waypoints[1 + 2 * i + k]; };
  std::unique_ptr<PathPointList> leg = FindLeg(WorldToGrid(startX), WorldToGrid(startY), wp(0, 0), wp(0, 1));
  if (!leg) {
    route.reset();
    return 0;
  }
  route->Append(leg.get());
  for (int i = 0; i + 1 < n; ++i) {
    leg = FindLeg(wp(i, 0), wp(i, 1), wp(i + 1, 0), wp(i + 1, 1));
    if (!leg) {
      route->RemoveDuplicates();
      return 1;
    }
    route->Append(leg.get());
  }
  // Neighbouring legs meet at the same waypoint, so the joined list can hold that point twice.
  route->RemoveDuplicates();
  return 2;
}

void GroupOrder::SetTargetObject(int orderType, int targetId) {
  waypoints.clear();
  type = orderType;
  target_id = targetId;
}

// Clearing the four phase flags makes a load or unload order begin with its route part, as Step
// looks at the phases before the route.
void GroupOrder::SetTargetPoint(int orderType, int x, int y, int targetId) {
  phase_load_turn = phase_approach = phase_land = phase_inside = 0;
  target_x = x;
  target_y = y;
  target_id = targetId;
  follow_route = 1;
  type = orderType;
}

// Puts the first unit's grid position in front: {2, 10, 20, 30, 40} with the unit at 5, 6 becomes
// {3, 5, 6, 10, 20, 30, 40}. The result is a reference to a member that the next call refills, and
// it is empty without waypoints or a first unit.
const std::vector<int32_t>& GroupOrder::BuildWaypointsWithStart() {
  waypoints_with_start.clear();
  Entity* first = GetUnit(0);
  if (waypoints.empty() || !first) return waypoints_with_start;
  waypoints_with_start.push_back(waypoints[0] + 1);
  waypoints_with_start.push_back(WorldToGrid(first->props.x));
  waypoints_with_start.push_back(WorldToGrid(first->props.y));
  waypoints_with_start.insert(waypoints_with_start.end(), waypoints.begin() + 1, waypoints.end());
  return waypoints_with_start;
}

// Takes the highest move type as the one that limits the route. Hovercraft are noted in a flag
// instead of being compared, so they do not outrank the others. Small water craft in a group of
// several units are raised to MOVE_WATER, while a lone one keeps its own type.
int GroupOrder::GetDominantMoveType() {
  Entity* first = GetUnit(0);
  if (!first || !first->tmpl) return MOVE_STATIC;
  int t = first->tmpl->move_type;
  bool hover = t == MOVE_HOVER;
  for (int i = 1; i < GetUnitCount(); ++i) {
    if (t == MOVE_SMALL_WATER) {
      t = MOVE_WATER;
      break;
    }
    if (t == MOVE_CHAIN || t == MOVE_WATER) break;
    Entity* e = GetUnit(i);
    if (!e || !e->tmpl) continue;
    const int u = e->tmpl->move_type;
    if (t == MOVE_HOVER) {
      if (u == MOVE_HOVER)
        hover = true;
      else
        t = u;
    } else if (u == MOVE_HOVER) {
      hover = true;
    } else if (u > t) {
      t = u;
    }
  }
  if (hover && t <= MOVE_HOVER) {
    // Indexed by the highest type found, for groups with a hovercraft: a type of 2 becomes 8. The
    // bound in the condition above keeps the index inside the table.
    static const int kHoverVariant[5] = {4, 7, 8, 9, 4};
    t = kHoverVariant[t];
  }
  return t;
}

// Accepts a waypoint in its exact form or rounded down to either tile size. Waypoint 13, 21 is
// matched by 13, 21 and by 12, 20 and 8, 16.
bool GroupOrder::IsWaypoint(int gx, int gy) const {
  const int n = waypoints.empty() ? 0 : waypoints[0];
  for (int i = 0; i < n; ++i) {
    const int wx = waypoints[1 + 2 * i], wy = waypoints[2 + 2 * i];
    // Land routes run over tiles of 2 grid units, the coarse searches over cells of 8.
    if ((gx == wx && gy == wy) || (gx == (wx & ~1) && gy == (wy & ~1)) || (gx == (wx & ~7) && gy == (wy & ~7)))
      return true;
  }
  return false;
}

// Sorts nearest first, so units close to the goal move before those behind them. Null and static
// entries are left out, which means this list can be shorter than units and its positions do not
// match.
void GroupOrder::OrderByDistanceTo(int x, int y) {
  ordered = std::make_unique<TAIUnitList>(TAIUnitList::kWithValues);
  for (int i = 0; i < GetUnitCount(); ++i) {
    Entity* e = GetUnit(i);
    if (!e || IsStatic(e)) continue;
    // The coordinates are world units, so the square passes the 32-bit limit once the distance
    // exceeds 46340; the clamp then puts such units last.
    ordered->AddWithValue(e, ClampValue(GridDistance2(e->props.x, e->props.y, x, y)));
  }
  ordered->SortByValueAscending();
}

// ---- Steps ----

UnitBase* GroupOrder::Current() const {
  if (!ordered || cursor >= ordered->Count()) return nullptr;
  return AsUnit(ordered->Get(cursor));
}

// Returns -1 when the caller should go on, otherwise the step result to hand back. With
// interceptedFirst an interruption is reported even while the unit is still busy, and again on
// later calls, because the flag is cleared only once the unit is idle. Without it the unit
// finishes first. A null unit gives -1, leaving the end of the pass to the caller.
int GroupOrder::CheckCurrent(UnitBase* u, bool interceptedFirst, bool dropRoute) {
  if (!u) return -1;
  if (!interceptedFirst && IsBusy(u)) return GROUP_STEP_RUNNING;
  if (u->props.intercepted) {
    if (!IsBusy(u)) u->props.intercepted = 0;
    if (dropRoute) route.reset();
    return GROUP_STEP_INTERRUPTED;
  }
  return IsBusy(u) ? GROUP_STEP_RUNNING : -1;
}

// Looks in units and not in the sorted list, which was filled at the start of the pass: a unit
// removed or cleared since then must no longer be given moves.
bool GroupOrder::Acts(UnitBase* u) const {
  if (!u) return false;
  const int i = IndexOfUnit(u);
  return i >= 0 && units->GetValue(static_cast<uint16_t>(i)) != 0;
}

// The prepared flag separates the first call of a pass from the rest. For load and unload legs the
// phases are tested in order, and the route is followed only while none is set.
int GroupOrder::Step() {
  switch (type) {
    case GROUP_ORDER_MOVE:
      if (!follow_route) return prepared ? FormationStep() : FormationStart();
      return prepared ? RouteStep() : RouteStart();
    case GROUP_ORDER_BOARD:
      return prepared ? BoardStep() : BoardStart();
    case GROUP_ORDER_ATTACK:
      return prepared ? AttackStep() : AttackStart();
    case GROUP_ORDER_LOAD_LEG:
    case GROUP_ORDER_UNLOAD_LEG:
      if (phase_load_turn) return prepared ? LoadTurnStep() : LoadTurnStart();
      if (phase_approach) return ApproachStep();
      if (phase_land) return LandStep();
      if (phase_inside) return InsideStep();
      return prepared ? RouteStep() : RouteStart();
    default:
      return GROUP_STEP_FINISHED;
  }
}

// Has no effect while a phase is active. A formation order loses its route here, but an order that
// follows its route keeps it, so a later Step can prepare a new pass along it.
void GroupOrder::Cancel() {
  if (AnyPhase()) return;
  prepared = 0;
  pass_moved = 0;
  air_dir = -1;
  if (!follow_route) route.reset();
  ordered.reset();
  phase_load_turn = phase_approach = phase_land = phase_inside = 0;
}

// Picks a goal on the route just beyond the longest reach in the group, then gives each unit a
// place around it that keeps its offset from the group's centre. Ends the order if there is no
// route, no mobile unit or no reach left.
int GroupOrder::FormationStart() {
  ordered.reset();
  if (GetUnitCount() == 0) {
    route.reset();
    return GROUP_STEP_FINISHED;
  }
  if (!route) return GROUP_STEP_FINISHED;
  int best = 0;
  int64_t sx = 0, sy = 0;
  int count = 0;
  for (int i = 0; i < GetUnitCount(); ++i) {
    Entity* e = GetUnit(i);
    if (!e) continue;
    e->props.intercepted = 0;
    if (IsStatic(e)) continue;
    if (UnitBase* u = AsUnit(e)) best = std::max(best, Reach(u));
    sx += e->props.x;
    sy += e->props.y;
    ++count;
  }
  if (count == 0 || best <= 0) {
    route.reset();
    return GROUP_STEP_FINISHED;
  }
  const int cx = static_cast<int>(sx / count), cy = static_cast<int>(sy / count);
  // On a restart the goal and the places stay as they were and just the order of units is rebuilt;
  // computing them again from the moved units would shift the formation.
  if (formation_set) {
    OrderByDistanceTo(target_x, target_y);
    prepared = 1;
    cursor = 0;
    return GROUP_STEP_RUNNING;
  }
  const int gx = WorldToGrid(cx), gy = WorldToGrid(cy);
  int nearest = 0;
  int64_t nearestD = INT64_MAX;
  for (int i = 0; i < route->count; ++i) {
    const int64_t d = GridDistance2(route->points[i].x, route->points[i].y, gx, gy);
    if (d < nearestD) {
      nearestD = d;
      nearest = i;
    }
  }
  int pick = route->count - 1;
  // Reach is in world units and the shift brings it to grid units: a reach of 400 gives 50, so the
  // limit is 2500. The scan starts at the nearest point so the group is not sent back, and if no
  // point lies beyond the limit the last one stays chosen.
  const int64_t limit = Square(best >> 3);
  for (int i = nearest; i < route->count; ++i) {
    if (GridDistance2(route->points[i].x, route->points[i].y, gx, gy) > limit) {
      pick = i;
      break;
    }
  }
  if (pick < 0) {
    route.reset();
    return GROUP_STEP_FINISHED;
  }
  target_x = GridToWorld(route->points[pick].x);
  target_y = GridToWorld(route->points[pick].y);
  // Indexed by position in units, not in the sorted list. With the centre at 1000, 1000 and the
  // goal at 2000, 1500, a unit at 1080, 960 is given 2080, 1460.
  formation_offsets.assign(static_cast<size_t>(GetUnitCount()), {0, 0});
  for (int i = 0; i < GetUnitCount(); ++i)
    if (Entity* e = GetUnit(i))
      formation_offsets[static_cast<size_t>(i)] = {e->props.x - cx + target_x, e->props.y - cy + target_y};
  OrderByDistanceTo(target_x, target_y);
  formation_set = 1;
  prepared = 1;
  cursor = 0;
  return GROUP_STEP_RUNNING;
}

// Handles the unit under the cursor. After a move order the cursor stays, so the same unit is
// tried again once it is idle, until it is spent, in place or blocked. Passes repeat until one
// goes by in which nobody moved.
int GroupOrder::FormationStep() {
  if (GetUnitCount() == 0) {
    route.reset();
    return GROUP_STEP_FINISHED;
  }
  UnitBase* u = Current();
  if (const int r = CheckCurrent(u, true, true); r >= 0) return r;
  if (cursor >= GetUnitCount()) {
    if (pass_moved) {
      pass_moved = 0;
      cursor = 0;
      return GROUP_STEP_RUNNING;
    }
    route.reset();
    return GROUP_STEP_FINISHED;
  }
  if (!Acts(u)) {
    ++cursor;
    return GROUP_STEP_RUNNING;
  }
  // The cursor is not advanced after a take-off order, so the aircraft gets its move once it is
  // up.
  if (u->tmpl && u->tmpl->move_type == MOVE_AIR && !IsInAir(u)) {
    if (u->CanTakeOff()) {
      OrderTakeOff(u);
      return GROUP_STEP_RUNNING;
    }
    ++cursor;
    return GROUP_STEP_RUNNING;
  }
  const int cell = u->GetCellSize();
  const size_t index = static_cast<size_t>(IndexOfUnit(u));
  if (IsSpent(u) || cell <= 0 || index >= formation_offsets.size()) {
    ++cursor;
    return GROUP_STEP_RUNNING;
  }
  const auto [ox, oy] = formation_offsets[index];
  // Cell 50, 50 stands for the unit's own position. With a cell size of 16, a place 100 units away
  // in x gives 56. Division truncates toward zero, so anything less than one cell off counts as in
  // place.
  const int c = (ox - u->props.x) / cell + 50, d = (oy - u->props.y) / cell + 50;
  if (c == 50 && d == 50) {
    ++cursor;
    return GROUP_STEP_RUNNING;
  }
  // The flag has to cover the range computation, the search for a place and the move order, so
  // each exit below clears it.
  ShortRangePlanning = true;
  u->ComputeMoveRange();
  // The first aircraft to move leaves its direction in air_dir, and later ones pass it in as their
  // starting value; -1 means there is none yet.
  int dir = IsAirClass(u) ? air_dir : -1;
  int px = 0, py = 0;
  if (!u->FindMovePlace(c, d, &px, &py, &dir) || (px == u->props.x && py == u->props.y)) {
    ShortRangePlanning = false;
    ++cursor;
    return GROUP_STEP_RUNNING;
  }
  pass_moved = 1;
  // Mirrors the direction within eight steps: 1 becomes 7, 3 becomes 5, and 0 stays 0.
  UnitPath* path = u->MakePath(px, py, (-dir) & 7);
  if (air_dir == -1 && IsAirClass(u)) air_dir = dir;
  theGameServer().OrderMove(u, path, -1);
  ShortRangePlanning = false;
  return GROUP_STEP_RUNNING;
}

// Opens a pass along the route, or closes the route part if there is no route or every unit has
// reached its end. A finished move order ends there; other orders go on to the load turn phase.
int GroupOrder::RouteStart() {
  int arrivedAt = -1;
  bool finished = false;
  if (!route || route->count == 0) {
    route.reset();
    finished = true;
  } else {
    ordered.reset();
    if (route_done) {
      route.reset();
      finished = true;
    }
  }
  if (!finished) {
    route_done = 1;
    // On a route of one point, index 0 is both the start value and the end, so 1 serves as the
    // mark for arrived. RouteStepUnit sets an advance of 1 to match.
    const int last = route->count == 1 ? 1 : route->count - 1;
    bool found = false;
    for (uint16_t i = 0; i < units->Count();) {
      Entity* e = units->Get(i);
      if (!e) {
        units->RemoveAt(i);
        continue;
      }
      UnitBase* u = AsUnit(e);
      // The progress of the first unit still short of the end decides the sorting below. If it is
      // 0, units are ordered by distance to the first waypoint on the route; otherwise those
      // furthest along go first, which clears the way for the rest.
      if (u && u->tai_last_path_point != last) {
        arrivedAt = u->tai_last_path_point;
        found = true;
        break;
      }
      ++i;
    }
    if (!found) {
      route.reset();
      finished = true;
    }
  }
  if (finished) {
    if (type == GROUP_ORDER_MOVE) return GROUP_STEP_FINISHED;
    EnterLoadTurn();
    return GROUP_STEP_RUNNING;
  }
  route_done = 0;
  ordered = std::make_unique<TAIUnitList>(TAIUnitList::kWithValues);
  if (type == GROUP_ORDER_LOAD_LEG) {
    for (int i = 0; i < GetUnitCount(); ++i) {
      Entity* e = GetUnit(i);
      // One unit carried by a building is enough to skip the route and go straight to the load
      // turn phase.
      if (!e || e->props.transp_id == -1) continue;
      Entity* carrier = theGameServer().FindEntityById(static_cast<uint32_t>(e->props.transp_id));
      if (carrier && carrier->tmpl && carrier->tmpl->kind == TEMPLATE_BUILDING) {
        EnterLoadTurn();
        return GROUP_STEP_RUNNING;
      }
    }
  }
  int w = 0;
  for (int i = 0; i < route->count; ++i)
    if (IsWaypoint(route->points[i].x, route->points[i].y)) {
      w = i;
      break;
    }
  const int wx = GridToWorld(route->points[w].x), wy = GridToWorld(route->points[w].y);
  for (int i = 0; i < GetUnitCount(); ++i) {
    UnitBase* u = AsUnit(GetUnit(i));
    if (!u) continue;
    if (arrivedAt != 0)
      ordered->AddWithValue(u, u->tai_last_path_point);
    else
      ordered->AddWithValue(u, ClampValue(GridDistance2(u->props.x, u->props.y, wx, wy)));
  }
  if (arrivedAt != 0)
    ordered->SortByValueDescending();
  else
    ordered->SortByValueAscending();
  cursor = 0;
  pass_moved = 0;
  prepared = 1;
  return GROUP_STEP_RUNNING;
}

// At the end of a pass, units with ap left make the result WAITING, and a move order also returns
// to the first unit. When all are spent, a pass without movement drops the route, so that
// RouteStart closes it; otherwise a new pass is prepared.
int GroupOrder::RouteStep() {
  if (GetUnitCount() == 0) {
    ordered.reset();
    return GROUP_STEP_FINISHED;
  }
  UnitBase* u = Current();
  if (const int r = CheckCurrent(u, false, false); r >= 0) return r;
  if (cursor >= GetUnitCount()) {
    bool spent = true;
    for (int i = 0; i < GetUnitCount() && spent; ++i)
      if (UnitBase* v = AsUnit(GetUnit(i)); v && !IsSpent(v)) spent = false;
    if (!spent) {
      if (type == GROUP_ORDER_MOVE) cursor = 0;
      return GROUP_STEP_WAITING;
    }
    if (!pass_moved) {
      route.reset();
      route_done = 1;
    }
    return RouteStart();
  }
  if (!Acts(u)) {
    ++cursor;
    return GROUP_STEP_RUNNING;
  }
  return RouteStepUnit(u);
}

// Chooses how far along the route this unit may go now, finds a free place near that point and
// orders the move. An idle unit is tried again by later calls, since the cursor moves on only when
// there is nothing more to do for it.
int GroupOrder::RouteStepUnit(UnitBase* u) {
  if (IsAirClass(u) && !IsInAir(u)) {
    if (u->CanTakeOff()) OrderTakeOff(u);
    ++cursor;
    // Counts as movement even if the aircraft could not take off, so the pass is not taken for a
    // standstill that would drop the route.
    pass_moved = 1;
    return GROUP_STEP_RUNNING;
  }
  u->tai_path_advance = 0;
  if (IsSpent(u) || !route || route->count == 0) {
    ++cursor;
    return GROUP_STEP_RUNNING;
  }
  const int cell = u->GetCellSize();
  if (cell <= 0) {
    ordered.reset();
    return GROUP_STEP_FINISHED;
  }
  const int last = route->count - 1;

  // The unit ahead, while it is still on its way.
  UnitBase* ahead = cursor > 0 ? AsUnit(ordered->Get(static_cast<uint16_t>(cursor - 1))) : nullptr;
  if (ahead && (IndexOfUnit(ahead) < 0 || ahead->tai_last_path_point + ahead->tai_path_advance >= last)) ahead = nullptr;
  int64_t spacing2 = 0;
  int qx = 0, qy = 0;
  if (ahead) {
    // Extents of 50 and 60 give a distance of 132, which is 16 in grid units, so spacing2 is 256.
    // It is measured from where the unit ahead is going, not from where it stands.
    const int d = static_cast<int>(1.2 * (FootprintExtent(ahead) + FootprintExtent(u)));
    LogTai("\n inter_units_distance : %s --> %s : %d", NameOf(ahead), NameOf(u), d);
    spacing2 = Square(d >> 3);
    qx = WorldToGrid(ahead->rt_dest_x);
    qy = WorldToGrid(ahead->rt_dest_y);
  }

  const int ux = WorldToGrid(u->props.x), uy = WorldToGrid(u->props.y);
  if (u->tai_last_path_point == 0) {
    int64_t nearestD = INT64_MAX;
    for (int i = 0; i < route->count; ++i) {
      const int64_t d = GridDistance2(route->points[i].x, route->points[i].y, ux, uy);
      if (d < nearestD) {
        nearestD = d;
        u->tai_last_path_point = i;
      }
    }
  }
  u->tai_last_path_point = std::clamp(u->tai_last_path_point, 0, last);
  const int r = std::min(Reach(u), 25 * cell);
  const int64_t reach2 = Square(r >> 3);
  int i = u->tai_last_path_point;
  const PathPoint* point = &route->points[i];
  // Walks forward until a point is out of reach, too close to the destination of the unit ahead,
  // or just before that unit's route index. A waypoint is tested only after advancing: the unit
  // stops at each one, yet can leave the one it stands on. The chosen point may itself lie beyond
  // reach, so the move is scaled down below.
  for (;;) {
    if (GridDistance2(ux, uy, point->x, point->y) > reach2) break;
    if (ahead && (GridDistance2(point->x, point->y, qx, qy) < spacing2 ||
                  i + 1 == ahead->tai_last_path_point + ahead->tai_path_advance))
      break;
    ++i;
    if (i == route->count) {
      i = last;
      point = &route->points[i];
      break;
    }
    point = &route->points[i];
    if (IsWaypoint(point->x, point->y)) break;
  }
  u->tai_path_advance = i - u->tai_last_path_point;

  const int wx = GridToWorld(point->x), wy = GridToWorld(point->y);
  const int length = static_cast<int>(std::sqrt(static_cast<double>(GridDistance2(u->props.x, u->props.y, wx, wy))));
  // A unit standing on its route point has no way left to scale.
  const float f = length > 0 ? std::min(1.0f, static_cast<float>(r) / static_cast<float>(length)) : 1.0f;
  // Shortens the way to what the unit can cover: a point 640 and 480 away is 800 distant, so with
  // r at 400 the factor is 0.5 and the move becomes 320 and 240.
  move_dx = static_cast<int>(static_cast<float>(wx - u->props.x) * f);
  move_dy = static_cast<int>(static_cast<float>(wy - u->props.y) * f);
  const int c = move_dx / cell + 50, d = move_dy / cell + 50;

  ShortRangePlanning = true;
  u->ComputeMoveRange();
  int dir = -1;
  // The goal is in the unit's own cell. With no advance there is nothing to do; otherwise the
  // points passed are booked at once, as no move order will follow to carry them.
  if (c == 50 && d == 50) {
    if (u->tai_path_advance == 0) {
      ShortRangePlanning = false;
      ++cursor;
      return GROUP_STEP_RUNNING;
    }
    u->tai_last_path_point += u->tai_path_advance;
    u->tai_path_advance = 0;
    pass_moved = 1;
  }
  const int near = static_cast<int>(1.5 * cell);
  int px = 0, py = 0;
  if (!u->FindMovePlace(c, d, &px, &py, &dir)) {
    ShortRangePlanning = false;
    // Give way to the next unit; the last one has nobody to give way to.
    if (type == GROUP_ORDER_MOVE && u->tai_path_advance != 0 && cursor + 1 < ordered->Count()) {
      ordered->MoveBack(u);
      return GROUP_STEP_RUNNING;
    }
    ++cursor;
    return GROUP_STEP_RUNNING;
  }
  // A place less than one and a half cells away on both axes is not worth a move order, and
  // skipping it keeps the unit from shuffling on the spot.
  if (std::abs(u->props.x - px) < near && std::abs(u->props.y - py) < near) {
    ShortRangePlanning = false;
    ++cursor;
    return GROUP_STEP_RUNNING;
  }
  // The next unit in the list reads this destination to keep its distance, so it must be set
  // before that unit's turn.
  u->rt_dest_x = px;
  u->rt_dest_y = py;
  // On a route of one point, a place within 7 cells of it counts as arrival, 112 world units for a
  // cell size of 16. This lets units that cannot all stand on the same point finish.
  if (GridDistance2(wx, wy, px, py) <= 49 * Square(cell) && route->count == 1) u->tai_path_advance = 1;
  pass_moved = 1;
  LogTai("\n unit %s is moving to %d %d", NameOf(u), px, py);
  UnitPath* path = u->MakePath(px, py, (-dir) & 7);
  if (air_dir == -1 && IsAirClass(u)) air_dir = dir;
  theGameServer().OrderMove(u, path, -1);
  ShortRangePlanning = false;
  return GROUP_STEP_RUNNING;
}
