// The tactical AI's real-time steps of a unit: following the group's path, finding and rating
// fighting places over several frames, choosing a place, a target or an enemy to close in on,
// turning the choice into a move or attack order, and waiting for the order to start and end.
// Every step returns the AI's next state; the decisions go to tai.log.
#include "units/UnitRealTime.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "ai/TAICommandState.h"
#include "ai/TAIGroup.h"
#include "ai/TAIUnitList.h"
#include "net/GameServer.h"
#include "scenario/UnitTemplate.h"
#include "services/CLogManager.h"
#include "terrain/Grid.h"
#include "units/AircraftUnit.h"
#include "units/AttackInterface.h"
#include "units/PathPointList.h"
#include "units/RangeCells.h"
#include "units/UnitPath.h"

namespace {

using namespace rangecells;

constexpr int kCentre = kRangeMapCentre;
constexpr int kTypeExterminator = 13;
constexpr int kAirborne = 2;
constexpr int kPathReach = 50;  // path points farther than this many cells are never reachable
constexpr int kShiftCells = 3;  // a place's new_point moves it this many cells
constexpr int kNoNewPoint = 9;

// The neighbours a place may move to, by new_point.
constexpr int kNewPointSteps[8][2] = {{1, 0}, {1, -1}, {0, -1}, {-1, -1}, {-1, 0}, {-1, 1}, {0, 1}, {1, 1}};
// Where a path point's cell is looked for around it, in this order.
constexpr int kPathPointOffsets[17][2] = {{0, 0},  {-2, 2}, {0, 2},  {2, 2},   {-2, 0}, {2, 0},
                                          {-2, -2}, {0, -2}, {2, -2}, {-4, 4},  {-4, 0}, {-4, -4},
                                          {0, 4},  {0, -4}, {4, 4},  {4, 0},   {4, -4}};

const char* NameOf(const Entity* e) { return e && e->tmpl ? e->tmpl->name.c_str() : ""; }

// The direction 0..7 from one world point toward another.
int DirectionToward(float fromX, float fromY, float toX, float toY) {
  float a = std::atan2(toY - fromY, toX - fromX);
  if (a < 0.0f) a += 6.2831855f;
  return AttackInterface::AngleToDirection(a);
}
int DirectionToward(const Entity& from, const Entity& to) {
  return DirectionToward(static_cast<float>(from.props.x), static_cast<float>(from.props.y),
                         static_cast<float>(to.props.x), static_cast<float>(to.props.y));
}

Entity* FirstEnemy(TAIUnitList* enemies) {
  for (uint16_t i = 0; enemies && i < enemies->Count(); ++i)
    if (Entity* e = enemies->Get(i)) return e;
  return nullptr;
}

// The points a unit has on arriving at a cell, as base + v / 10; 0 when it does not get there.
int PointsAt(const UnitBase& u, const RangeCell& c, int base, int slot) {
  int v = 0;
  if (IsInfantry(u)) {
    if (c.ap[0] == 0) return 0;
    v = c.ap[0] - RangeTurnSteps(ArrivalOf(c.marks[0]), slot & 7);
    if (v < 0) return 0;
  } else {
    v = c.ap[slot & 7];
    if (v == 0) return 0;
  }
  return base + v / 10;
}

// A path point's cell on the unit's map: the first cell around it with points left.
bool PathPointCell(const UnitBase& u, const PathPoint& p, int base, int* ci, int* cj) {
  const int cs = u.GetCellSize();
  // Route points are in grid units of 8 world units.
  const int64_t wx = int64_t{p.x} * 8 - kGridWorldHalf, wy = int64_t{p.y} * 8 - kGridWorldHalf;
  const int64_t pi = (wx - u.props.x) / cs + kCentre, pj = (wy - u.props.y) / cs + kCentre;
  if (std::llabs(pi - kCentre) > kPathReach || std::llabs(pj - kCentre) > kPathReach) return false;
  for (const auto& o : kPathPointOffsets) {
    const int i = static_cast<int>(pi) + o[0], j = static_cast<int>(pj) + o[1];
    if (i < 1 || i > 100 || j < 1 || j > 100) continue;
    const BestSlot b = BestSlotOf(u, Cell(u, i, j));
    if (b.value != 0 && base + b.value / 10 > 0) {
      *ci = i;
      *cj = j;
      return true;
    }
  }
  return false;
}

// The cell of columns i0..i1 and rows j0..j1 nearest (ci, cj) that the map reaches, the first on
// ties; false when none.
bool NearestReachedCell(const UnitBase& u, int i0, int i1, int j0, int j1, int ci, int cj, int* gi, int* gj) {
  int64_t best = -1;
  for (int i = std::max(0, i0); i <= std::min(kRangeMapSide - 1, i1); ++i)
    for (int j = std::max(0, j0); j <= std::min(kRangeMapSide - 1, j1); ++j) {
      if (BestSlotOf(u, Cell(u, i, j)).value < 10) continue;
      const int64_t d = SquaredCellDistance(i, j, ci, cj);
      if (best < 0 || d < best) best = d, *gi = i, *gj = j;
    }
  return best >= 0;
}

bool PathPointCellAt(const UnitBase& u, PathPointList* path, int index, int base, int* ci, int* cj) {
  const PathPoint* p = path ? path->GetPoint(index) : nullptr;
  return p && PathPointCell(u, *p, base, ci, cj);
}

// Whether the unit stands at the path point, within the cells its search looks at around a point:
// a point it cannot reach from there is passed rather than aimed at again.
bool StandsAtPathPoint(const UnitBase& u, PathPointList* path, int index) {
  const PathPoint* p = path ? path->GetPoint(index) : nullptr;
  if (!p) return false;
  const int64_t cs = u.GetCellSize();
  const int64_t wx = int64_t{p->x} * 8 - kGridWorldHalf, wy = int64_t{p->y} * 8 - kGridWorldHalf;
  return std::llabs((wx - u.props.x) / cs) <= 4 && std::llabs((wy - u.props.y) / cs) <= 4;
}

bool AxisOpen(uint8_t byte, bool infantry, int d) {
  if (infantry) byte = byte ? 0x0F : 0;
  return (byte & (1 << (d & 3))) != 0;
}

// A record that passes ranking A's mask and rating tests; shared by both rankings.
struct Ranking {
  float best_rating = -1.0f;
  int best_ap = 0;
  int max = 0, last = 0;
  bool finishing = false;
  int choice = -1;

  bool Better(const PlaceRating& r) const {
    return r.rating > best_rating || (r.rating == best_rating && r.ap > best_ap);
  }
  // Whether the record is taken.
  bool Offer(const PlaceRating& r) {
    const int mask = r.target_mask;
    if (!finishing) {
      if (r.finishes_first) {
        finishing = true;
        max = last = mask;
        return true;
      }
      if (mask == 0 || mask < last) return false;
      last = mask;
      if (mask > max) {
        max = mask;
        return true;
      }
      return Better(r);
    }
    if (!r.finishes_first) return false;
    if (mask != 0 && mask >= last) {
      last = mask;
      if (mask <= max) return false;
      max = mask;
      return true;
    }
    return Better(r);
  }
  void Take(const PlaceRating& r, int index) {
    choice = index;
    best_rating = r.rating;
    best_ap = r.ap;
  }
};

}  // namespace

int RankPlacesA(const PlaceRating* grid) {
  if (!grid) return -1;
  Ranking k;
  for (int d = 0; d < kPlaceLattice; ++d)
    for (int e = 0; e < kPlaceLattice; ++e) {
      const PlaceRating& r = grid[PlaceIndex(d, e)];
      if (r.ap != 0 && k.Offer(r)) k.Take(r, PlaceIndex(d, e));
    }
  return k.choice;
}

int RankPlacesB(const PlaceRating* grid, int64_t t, int64_t u, int64_t U, int64_t R, int* nearPlace) {
  if (nearPlace) *nearPlace = -1;
  if (!grid) return -1;
  Ranking k;
  int danger = 0, nearIndex = -1;
  float nearRating = -1.0f;
  for (int d = 0; d < kPlaceLattice; ++d)
    for (int e = 0; e < kPlaceLattice; ++e) {
      const PlaceRating& r = grid[PlaceIndex(d, e)];
      if (r.ap == 0 || r.danger == 0) continue;
      if (r.danger >= danger && k.Offer(r)) {
        k.Take(r, PlaceIndex(d, e));
        danger = r.danger;
        continue;
      }
      if (k.choice >= 0) continue;
      const int64_t P = (d - t) * (d - t) + (e - u) * (e - u);
      if (P < U) {
        if (nearIndex < 0 || r.rating > nearRating) nearIndex = PlaceIndex(d, e), nearRating = r.rating;
      } else if (P < R && r.rating > nearRating) {
        nearIndex = PlaceIndex(d, e), nearRating = r.rating;
      }
    }
  if (nearPlace) *nearPlace = nearIndex;
  return k.choice;
}

namespace {

// The unit's state between the AI's calls.
struct Steps {
  UnitBase& u;

  int CellSize() const { return u.GetCellSize(); }
  void ClearCommand() const { TAICommandState::Clear(u.props.owner); }
  bool CanEverAttack() const { return u.props.ap_per_attack != 0 && u.props.ap_per_attack <= u.props.ap_per_turn; }

  void Stay() {
    u.rt_dest_x = u.props.x;
    u.rt_dest_y = u.props.y;
    u.rt_dest_dir = u.props.direction;
  }
  // Staying, turned toward the first enemy when there is one.
  void StayFacing(TAIUnitList* enemies) {
    Stay();
    if (Entity* e = FirstEnemy(enemies)) {
      u.rt_dest_dir = DirectionToward(u, *e);
      LogTai("\n\t\t\tturning against : %s", NameOf(e));
    } else {
      LogTai("\n\t\t\tturning : staing in origin direction");
    }
  }
  // The destination of a place record; logs its lattice cell and a shift.
  const PlaceRating& GoToPlace(int index) {
    const PlaceRating& r = u.place_grid[index];
    const int d = index / kPlaceGridSide, e = index % kPlaceGridSide, cs = CellSize();
    LogTai("\n FindRange coords : %d %d", PlaceCell(d), PlaceCell(e));
    u.rt_dest_x = u.props.x + (5 * d - 45) * cs;
    u.rt_dest_y = u.props.y + (5 * e - 45) * cs;
    u.rt_dest_dir = (-r.dir) & 7;
    if (r.new_point != kNoNewPoint && r.new_point < 8) {
      u.rt_dest_x += kShiftCells * kNewPointSteps[r.new_point][0] * cs;
      u.rt_dest_y += kShiftCells * kNewPointSteps[r.new_point][1] * cs;
      LogTai(" new_point ");
    }
    return r;
  }
  void GoToCell(int i, int j, int slot) {
    const int cs = CellSize();
    u.rt_dest_x = WorldOf(i, u.props.x, cs);
    u.rt_dest_y = WorldOf(j, u.props.y, cs);
    u.rt_dest_dir = ToWorldDir(slot);
  }
  void GoToPathPoint(PathPointList* path, int index) {
    const PathPoint* p = path->GetPoint(index);
    const int cs = CellSize();
    const int64_t wx = int64_t{p->x} * 8 - kGridWorldHalf, wy = int64_t{p->y} * 8 - kGridWorldHalf;
    const int ci = static_cast<int>(std::clamp<int64_t>((wx - u.props.x) / cs + kCentre, -1000, 1000));
    const int cj = static_cast<int>(std::clamp<int64_t>((wy - u.props.y) / cs + kCentre, -1000, 1000));
    int slot = -1;
    if (u.tai_detour && GoOnDetour(&slot)) {
      u.rt_dest_dir = ToWorldDir(slot);
      return;
    }
    u.FindMovePlace(ci, cj, &u.rt_dest_x, &u.rt_dest_y, &slot);
    if (u.rt_dest_x == u.props.x && u.rt_dest_y == u.props.y) StartDetour(path, index, ci, cj, &slot);
    u.rt_dest_dir = ToWorldDir(slot);
  }
  // The nearest point this turn's points reach leaves the unit where it stands, a point of its path
  // still ahead: on a map searched with more points, the last point of the path that map reaches,
  // or else the cell nearest the point, becomes a detour the unit follows by its route until it
  // gets there. Without it a ship in a cove, or in the dock it was launched in, waits there for good
  // while each turn's nearest cell is its own.
  void StartDetour(PathPointList* path, int index, int ci, int cj, int* slot) {
    const int cs = CellSize();
    int goalI = -1, goalJ = -1;
    auto goal = [&](int* gi, int* gj) {
      bool found = false;
      for (int k = path->count - 1; !found && k >= index; --k) found = PathPointCellAt(u, path, k, 0, gi, gj);
      // The unit's own cell as the goal is refused by the route search.
      found = found || NearestReachedCell(u, 0, kRangeMapSide - 1, 0, kRangeMapSide - 1, ci, cj, gi, gj);
      if (found) goalI = *gi, goalJ = *gj;
      return found;
    };
    int x = 0, y = 0, s = -1;
    if (!u.FindRoutePlace(goal, &x, &y, &s)) return;
    u.tai_detour = !(x == WorldOf(goalI, u.props.x, cs) && y == WorldOf(goalJ, u.props.y, cs));
    u.tai_detour_x = WorldOf(goalI, u.props.x, cs);
    u.tai_detour_y = WorldOf(goalJ, u.props.y, cs);
    u.rt_dest_x = x, u.rt_dest_y = y, *slot = s;
    LogTai("\n detour to %d %d", u.tai_detour_x, u.tai_detour_y);
  }
  // On along the detour's route; false, the detour dropped, when its place is no longer reached.
  bool GoOnDetour(int* slot) {
    const int cs = CellSize();
    const int64_t dx = (int64_t{u.tai_detour_x} - u.props.x) / cs, dy = (int64_t{u.tai_detour_y} - u.props.y) / cs;
    const int di = static_cast<int>(std::clamp<int64_t>(dx + kCentre, -1, kRangeMapSide));
    const int dj = static_cast<int>(std::clamp<int64_t>(dy + kCentre, -1, kRangeMapSide));
    u.tai_detour = false;
    if (!InMap(di, dj) || (di == kCentre && dj == kCentre)) return false;
    // The cell the detour was set for, or one beside it: the cells move with the unit.
    auto goal = [&](int* gi, int* gj) { return NearestReachedCell(u, di - 2, di + 2, dj - 2, dj + 2, di, dj, gi, gj); };
    int x = 0, y = 0;
    if (!u.FindRoutePlace(goal, &x, &y, slot)) {
      // Out of points for this turn: the detour waits for the next. With a whole turn's points
      // and still no way there, it is given up.
      if (u.props.ap >= u.props.ap_per_turn) return false;
      u.tai_detour = true;
      StayOnOwnCell();
      *slot = ToRangeFacing(u.rt_dest_dir);
      return true;
    }
    u.tai_detour = !(x == WorldOf(di, u.props.x, cs) && y == WorldOf(dj, u.props.y, cs));
    u.rt_dest_x = x, u.rt_dest_y = y;
    LogTai("\n on the detour to %d %d", u.tai_detour_x, u.tai_detour_y);
    return true;
  }
  void StayOnOwnCell() {
    Stay();
    if (u.range_map) u.rt_dest_dir = ToWorldDir(BestSlotOf(u, Cell(u, kCentre, kCentre)).slot);
  }

  // Attacking from where the unit stands: false (nothing to do, the command state cleared) when
  // nothing can be attacked from here.
  bool AttackHere(TAIUnitList* enemies, int attacks) {
    u.ScanAttackTargetsHere();
    TAIUnitList* here = u.props.attackable_list.get();
    RemoveNoTargets(here);
    if (!here || here->Count() == 0) {
      ClearCommand();
      u.rt_action = 0;
      return false;
    }
    u.rt_action = 3;
    Stay();
    if (enemies) {
      for (int i = enemies->Count() - 1; i >= 0; --i) {
        Entity* e = enemies->Get(static_cast<uint16_t>(i));
        if (!e || !here->Contains(e)) enemies->RemoveAt(static_cast<uint16_t>(i));
      }
    }
    TAIGroup* group = u.props.owner >= 0 && u.props.owner < kEntityPlayers ? u.props.ai_groups[u.props.owner] : nullptr;
    u.ChooseTargets(group ? group->units.get() : nullptr, attacks, enemies && enemies->Count() ? enemies : here);
    Stay();
    return true;
  }
};

// The axes a unit may turn on in a cell of its map; a soldier turns anywhere it may stand.
int TurnAxes(const UnitBase& u, int i, int j) {
  const uint8_t byte = u.range_bytes[i * kRangeMapSide + j];
  return IsInfantry(u) ? (byte ? 0x0F : 0) : byte & 0x0F;
}

int AxisCount(int mask) {
  int n = 0;
  for (int b = 0; b < 4; ++b) n += (mask >> b) & 1;
  return n;
}

// Where a unit goes that reaches no cell nearer its enemy facing it: of the cells it reaches, the
// nearest from which it can turn toward one of the enemies and fire, else the nearest on which it
// may turn on more axes than where it stands. A vehicle whose cell opens one axis, shot from the
// side, would otherwise stand there for good. False when there is none.
bool WayOut(UnitBase& u, TAIUnitList* enemies, int* outI, int* outJ, int* outSlot) {
  if (!u.range_map || !u.range_bytes || !enemies) return false;
  const int base = APBase(u), cs = u.GetCellSize();
  const int ownAxes = AxisCount(TurnAxes(u, kCentre, kCentre));
  struct Candidate {
    int64_t distance;
    int i, j;
  };
  std::vector<Candidate> cells;
  for (int i = 0; i < kRangeMapSide; ++i)
    for (int j = 0; j < kRangeMapSide; ++j) {
      if (i == kCentre && j == kCentre) continue;
      const BestSlot b = BestSlotOf(u, Cell(u, i, j));
      if (b.value != 0 && base + b.value / 10 > 0) cells.push_back({SquaredCellDistance(i, j, kCentre, kCentre), i, j});
    }
  std::stable_sort(cells.begin(), cells.end(),
                   [](const Candidate& a, const Candidate& b) { return a.distance < b.distance; });
  const float eyeHeight = static_cast<float>(u.tmpl ? u.tmpl->footprint.height : 0);
  int openI = -1, openJ = -1, openSlot = 0;
  for (const Candidate& c : cells) {
    const int mask = TurnAxes(u, c.i, c.j);
    std::unique_ptr<ReachInfo> reach(u.GetReachInfoAtCell(c.i, c.j));
    if (!reach || !mask) continue;
    const float wx = static_cast<float>(WorldOf(c.i, u.props.x, cs)), wy = static_cast<float>(WorldOf(c.j, u.props.y, cs));
    const Vec3 eye = {wx, (theGrid ? theGrid->ground_height_at(wx, wy) : static_cast<float>(u.props.height)) + eyeHeight,
                      wy};
    // A slot is the negated direction the unit faces on arriving.
    for (int s = 0; s < 8; ++s) {
      if (!(reach->dir_mask & (1u << s))) continue;
      for (uint16_t k = 0; k < enemies->Count(); ++k)
        if (Entity* e = enemies->Get(k);
            e && AttackInterface::CanAttackWithState(&u, &eye, s, reach->ap_left[s], reach->energy_left[s], e, mask)) {
          *outI = c.i, *outJ = c.j, *outSlot = s;
          return true;
        }
    }
    if (openI < 0 && AxisCount(mask) > ownAxes) openI = c.i, openJ = c.j, openSlot = BestSlotOf(u, Cell(u, c.i, c.j)).slot;
  }
  if (openI < 0) return false;
  *outI = openI, *outJ = openJ, *outSlot = openSlot;
  return true;
}

}  // namespace

// ---- Path following ----

int UnitBase::RTFollowPath(PathPointList* path, int* index) {
  Steps s{*this};
  const int base = APBase(*this);
  const int count = path ? path->count : 0;
  int at = index ? *index : 0;
  int pi = 0, pj = 0;
  while (at < count && !(range_map && PathPointCellAt(*this, path, at, base, &pi, &pj))) ++at;
  if (at >= count || !range_map) {
    // Nothing reached: the point stays where it was. Passing on to the path's end would end the
    // group's whole leg while the unit has only just set out towards the next point.
    LogTai("\n no point found -->");
    at = index ? *index : 0;
  } else {
    ++at;
    int last = -1, li = 0, lj = 0;
    while (at < count && PathPointCellAt(*this, path, at, base, &li, &lj)) {
      LogTai("\n next point fond");
      last = at++;
    }
    if (index) *index = at;
    if (at < tai_last_path_point) {
      LogTai("\n avoiding backing on path -->");
    } else {
      tai_last_path_point = at;
      LogTai("\n tai_last_path_point = %d", at);
      if (last >= 0) {
        LogTai(" next point reachable");
        LogTai("--> point detected");
        const RangeCell& c = Cell(*this, li, lj);
        s.GoToCell(li, lj, BestSlotOf(*this, c).slot);
      } else if (at < count) {
        s.GoToPathPoint(path, at);
        LogTai(" next point not reachable, finding the nearest point ");
      } else {
        s.StayOnOwnCell();
      }
      return kRtFollowedPath;
    }
  }
  if (index) *index = at;
  // The point the unit heads for is kept until the unit gets there: raised once a call, it ran
  // ahead of a unit that covers less than a point's distance in a turn (a slow ship on a coarse
  // path) and ended at the path's end, where the unit then stayed for good.
  int next = std::max(tai_last_path_point, index ? *index : 0);
  if (next >= 0 && next < count && StandsAtPathPoint(*this, path, next)) ++next;
  if (next >= 0 && next < count) {
    LogTai("go to next point");
    tai_last_path_point = next;
    s.GoToPathPoint(path, next);
  } else {
    LogTai("stating at origin pos");
    s.StayOnOwnCell();
  }
  return kRtFollowedPath;
}

// ---- The fighting-place search ----

int UnitBase::RTFightAttackRun(TAIUnitList* allies, TAIUnitList* enemies) { return RTFightDefendRun(allies, enemies); }

int UnitBase::RTFightDefendRun(TAIUnitList* allies, TAIUnitList* enemies) {
  if (place_grid) std::memset(place_grid, 0, sizeof(PlaceRating) * kPlaceGridSide * kPlaceGridSide);
  props.rt_state = std::make_unique<PlaceSearchState>();
  targets->Clear();
  RemoveNoTargets(enemies);
  if (!Steps{*this}.CanEverAttack()) return kRtSearchPlaces;
  if (const int attacks = GetAttacksLeft(); attacks > 0) {
    ChooseTargets(allies, attacks, enemies);
    if (targets->Count() > 0) return kRtSearchPlaces;
  }
  props.rt_state.reset();
  return kRtPlacesDone;
}

int UnitBase::RTFindAttackRangeMap(TAIUnitList*, TAIUnitList*) { return kRtPlacesDone; }

int UnitBase::RTFindRangeMap(TAIUnitList* enemies, TAIUnitList* allies) {
  auto* state = dynamic_cast<PlaceSearchState*>(props.rt_state.get());
  if (!state || !range_map || !range_bytes || !place_grid) {
    LogTai("\n RTFindRangeMap : no place search running");
    if (state) props.rt_state.reset();
    return kRtPlacesDone;
  }
  if (state->cursor_y > kPlaceSearchEnd) {
    props.rt_state.reset();
    return kRtPlacesDone;
  }
  const bool infantry = IsInfantry(*this);
  const bool exterminator = TypeId() == kTypeExterminator;
  const int cs = GetCellSize();
  Entity* target = targets->Count() ? targets->Get(0) : nullptr;
  int evaluations = 0;
  while (evaluations < kPlaceEvaluationsPerCall && state->cursor_y <= kPlaceSearchEnd) {
    const int x = state->cursor_x, y = state->cursor_y;
    state->cursor_x += 5;
    if (state->cursor_x > PlaceCell(kPlaceLattice - 1)) state->cursor_x = 5, state->cursor_y += 5;

    PlaceRating& rec = place_grid[PlaceIndex((x - 5) / 5, (y - 5) / 5)];
    rec.new_point = kNoNewPoint;
    rec.target_mask = 0;
    const float wx = static_cast<float>(WorldOf(x, props.x, cs)), wy = static_cast<float>(WorldOf(y, props.y, cs));
    Vec3 pos = {wx, theGrid ? theGrid->height_at(wx, wy) : static_cast<float>(props.height), wy};
    if (auto* air = dynamic_cast<AircraftUnit*>(this); air && air->air_status == kAirborne)
      pos.y += static_cast<float>(air->GetFlightAltitude());
    const float tx = target ? static_cast<float>(target->props.x) : 0.0f;
    const float ty = target ? static_cast<float>(target->props.y) : 0.0f;
    const int d = target ? DirectionToward(wx, wy, tx, ty) : 0;
    const uint8_t byte = range_bytes[x * kRangeMapSide + y];
    if (!AxisOpen(byte, infantry, d)) {
      for (int k = 0; k < 8; ++k) {
        const int nx = x + kShiftCells * kNewPointSteps[k][0], ny = y + kShiftCells * kNewPointSteps[k][1];
        if (!InMap(nx, ny)) continue;
        const int dn = target ? DirectionToward(static_cast<float>(WorldOf(nx, props.x, cs)),
                                                static_cast<float>(WorldOf(ny, props.y, cs)), tx, ty)
                              : 0;
        if (AxisOpen(range_bytes[nx * kRangeMapSide + ny], infantry, dn)) {
          rec.new_point = static_cast<uint8_t>(k);
          break;
        }
      }
    }
    int dir = (-d) & 7;
    const int slotOfD = dir;
    std::unique_ptr<ReachInfo> reach(GetReachInfoAtCell(x, y));
    int apLeft = 0, energyLeft = 0;
    if (reach) {
      int best = 0;
      apLeft = reach->ap_left[0];
      energyLeft = reach->energy_left[0];
      for (int s = 1; s < 8; ++s)
        if (reach->ap_left[s] > apLeft) best = s, apLeft = reach->ap_left[s], energyLeft = reach->energy_left[s];
      if (!(reach->dir_mask & (1u << slotOfD)) && best != 0) dir = (-best) & 7;
    }
    rec.dir = static_cast<uint8_t>(dir);
    const int marks = ArrivalOf(Cell(*this, x, y).marks[infantry ? 0 : slotOfD]);
    if (exterminator)
      LogTai("\n %s change => %f , %f , vyska = %f", NameOf(this), static_cast<double>(wx - props.x),
             static_cast<double>(wy - props.y), static_cast<double>(pos.y));
    const int footHeight = tmpl ? tmpl->footprint.height : 0;
    const int slotMask = infantry ? 0x0F : byte & 0x0F;
    if (Steps{*this}.CanEverAttack()) {
      const int byAp = apLeft / props.ap_per_attack;
      const int attacks = props.energy_per_attack ? std::min(byAp, energyLeft / props.energy_per_attack) : byAp;
      rec.ap = static_cast<uint16_t>(apLeft);
      pos.y += static_cast<float>(footHeight);
      if (attacks > 0) {
        if (exterminator) {
          LogTai("\n buheheh : TAI ap : %d TAI new_point : %d TAI x = %d  TAI y = %d FR x = %d  FR y = %d", rec.ap,
                 rec.new_point, static_cast<int>(wx), static_cast<int>(wy), x, y);
          LogTai("\n FindRangeMap coords : %d %d", x, y);
        }
        EvaluatePlaceForTargets(&pos, marks, dir, slotMask, apLeft, energyLeft, enemies, allies, attacks, &rec);
        ++evaluations;
      }
    } else if (reach) {
      rec.ap = static_cast<uint16_t>(apLeft);
      pos.y += static_cast<float>(footHeight);
      EvaluatePlaceForCell(&pos, marks, dir, 0, 0, 0, enemies, allies, &rec);
      ++evaluations;
    }
  }
  return kRtSearchPlaces;
}

// ---- Choices ----

int UnitBase::RTFindEnemy(TAIUnitList* enemies) {
  Entity* nearest = nullptr;
  int64_t nearestD = 0;
  for (uint16_t i = 0; enemies && i < enemies->Count(); ++i) {
    Entity* e = enemies->Get(i);
    if (!e) continue;
    const int64_t dx = int64_t{e->props.x} - props.x, dy = int64_t{e->props.y} - props.y;
    if (!nearest || dx * dx + dy * dy < nearestD) nearest = e, nearestD = dx * dx + dy * dy;
  }
  if (!nearest) {
    rt_action = 0;
    TAICommandState::Clear(props.owner);
    return kRtExecuteAction;
  }
  const int d = DirectionToward(*this, *nearest);
  rt_action = 2;
  int bi = -1, bj = -1;
  if (range_map) {
    const int base = APBase(*this), slot = ToRangeFacing(d), cs = GetCellSize();
    const int ei = CellOf(nearest->props.x, props.x, cs), ej = CellOf(nearest->props.y, props.y, cs);
    int64_t best = nearestD;
    for (int i = 0; i < kRangeMapSide; ++i)
      for (int j = 0; j < kRangeMapSide; ++j) {
        if (PointsAt(*this, Cell(*this, i, j), base, slot) == 0) continue;
        const int64_t dist = SquaredCellDistance(i, j, ei, ej);
        if (dist < best) best = dist, bi = i, bj = j;
      }
  }
  const int cs = GetCellSize();
  // Its own cell, facing the way it already faces, takes it nowhere: chosen again and again, the
  // unit would stand facing an enemy it cannot reach while another shoots it from the side.
  if (bi == kCentre && bj == kCentre && d == props.direction) bi = -1;
  if (bi < 0) {
    int slot = 0;
    if (WayOut(*this, enemies, &bi, &bj, &slot)) {
      rt_dest_x = WorldOf(bi, props.x, cs);
      rt_dest_y = WorldOf(bj, props.y, cs);
      rt_dest_dir = ToWorldDir(slot);
      LogTai("\n RTFindEnemy ( %s ) : no place toward %s, way out to %d %d dir %d", NameOf(this), NameOf(nearest),
             rt_dest_x, rt_dest_y, rt_dest_dir);
      return kRtExecuteAction;
    }
    LogTai("\n RTFindEnemy ( %s ) : no place toward %s, stay at origin pos", NameOf(this), NameOf(nearest));
    Steps{*this}.Stay();
    return kRtExecuteAction;
  }
  rt_dest_x = WorldOf(bi, props.x, cs);
  rt_dest_y = WorldOf(bj, props.y, cs);
  rt_dest_dir = d;
  return kRtExecuteAction;
}

int UnitBase::RTChooseAttackFightAction(TAIUnitList*) { return kRtExecuteAction; }

int UnitBase::RTChooseDefendNonFightAction(TAIUnitList* enemies) {
  Steps s{*this};
  LogTai("\tRTChooseDefendNonFightAction ( %s )", NameOf(this));
  rt_action = 4;
  if (place_grid && place_grid[PlaceIndex(kPlaceOwnIndex, kPlaceOwnIndex)].danger == 2) {
    int choice = -1;
    float bestRating = -1.0f;
    for (int d = 0; d < kPlaceLattice; ++d)
      for (int e = 0; e < kPlaceLattice; ++e) {
        const PlaceRating& r = place_grid[PlaceIndex(d, e)];
        if (r.ap == 0 || r.danger == 0) continue;
        const PlaceRating* c = choice >= 0 ? &place_grid[choice] : nullptr;
        if (r.danger < (c ? c->danger : 0)) continue;
        if (r.rating > bestRating || (c && r.rating == bestRating && r.ap > c->ap)) {
          choice = PlaceIndex(d, e);
          bestRating = r.rating;
        }
      }
    if (choice >= 0) {
      const PlaceRating& r = s.GoToPlace(choice);
      LogTai("choosed position : %d %d target dir : %d att_factor : %f", rt_dest_x, rt_dest_y, rt_dest_dir,
             static_cast<double>(r.rating));
      return kRtExecuteAction;
    }
  } else {
    LogTai("\n\t\t\ttoo strong opponent fire, stay at origin pos");
  }
  s.StayFacing(enemies);
  return kRtExecuteAction;
}

// A unit with attacks left that sees enemies, but can hit none from where it stands nor from any
// place its turn reaches with an attack to spare, goes toward the nearest of them as a unit that
// sees none does; standing, it would wait for good on an enemy that waits as well.
int UnitBase::CloseIn(TAIUnitList* enemies) {
  LogTai(" move nearer to enemy");
  return RTFindEnemy(enemies);
}

int UnitBase::RTChooseDefendFightAction(TAIUnitList* enemies) {
  Steps s{*this};
  LogTai("\tRTChooseDefendFightAction ( %s )", NameOf(this));
  const int attacks = GetAttacksLeft();
  Entity* enemy = FirstEnemy(enemies);
  if (!enemy) {
    if (s.AttackHere(enemies, attacks) && targets->Count() == 0) {
      s.ClearCommand();
      rt_action = 0;
    }
    return kRtExecuteAction;
  }
  const int cs = GetCellSize();
  // The enemy's lattice place; left of the map it wraps far away.
  const uint32_t t = static_cast<uint32_t>((enemy->props.x - props.x) / cs + 45) / 5;
  const uint32_t u = static_cast<uint32_t>((enemy->props.y - props.y) / cs + 45) / 5;
  const int64_t U = (int64_t{t} - kPlaceOwnIndex) * (int64_t{t} - kPlaceOwnIndex) +
                    (int64_t{u} - kPlaceOwnIndex) * (int64_t{u} - kPlaceOwnIndex);
  const int64_t R = props.range_max / (5 * cs);
  const PlaceRating* own = place_grid ? &place_grid[PlaceIndex(kPlaceOwnIndex, kPlaceOwnIndex)] : nullptr;

  if (own && own->danger <= 1 && attacks > 0) {
    LogTai("\n\t\tunit choose targets via AttackAbleUnits because Opponent fire");
    ScanAttackTargetsHere();
    RemoveNoTargets(props.attackable_list.get());
    if (!props.attackable_list || props.attackable_list->Count() == 0) {
      if (const int place = RankPlacesA(place_grid); place >= 0) {
        rt_action = 3;
        s.GoToPlace(place);
        return kRtExecuteAction;
      }
      return CloseIn(enemies);
    }
    if (s.AttackHere(enemies, attacks) && targets->Count() == 0) {
      s.ClearCommand();
      rt_action = 0;
    }
    return kRtExecuteAction;
  }

  int nearPlace = -1;
  const int place = RankPlacesB(place_grid, t, u, U, R, &nearPlace);
  if (place >= 0) {
    rt_action = 3;
    const PlaceRating& r = s.GoToPlace(place);
    LogTai("choosed position : %d %d target dir : %d att_factor : %f", rt_dest_x, rt_dest_y, rt_dest_dir,
           static_cast<double>(r.rating));
    return kRtExecuteAction;
  }
  if (attacks > 0) {
    LogTai("\n\t\tunit choose targets via AttackAbleUnits ");
    if (!s.AttackHere(enemies, attacks)) return CloseIn(enemies);
    return kRtExecuteAction;
  }
  LogTai("\n\t\t\tunit can't attack targets");
  if (props.ap_per_attack != 0 && props.ap_per_attack < props.ap_per_turn && props.ap < props.ap_per_attack) {
    rt_action = 2;
    s.StayFacing(enemies);
    return kRtExecuteAction;
  }
  if (nearPlace >= 0) {
    LogTai(" move nearer to enemy");
    rt_action = 2;
    s.GoToPlace(nearPlace);
    LogTai(" choosed position : %d %d target dir : %d", rt_dest_x, rt_dest_y, rt_dest_dir);
    return kRtExecuteAction;
  }
  LogTai(" --> nothink to do");
  s.ClearCommand();
  rt_action = 0;
  return kRtExecuteAction;
}

// ---- Orders and waiting ----

int UnitBase::RTCommandMoveEnter(int x, int y, int dir, int objectId) {
  UnitPath* path = MakePath(x, y, dir);
  if (!path) path = MakePath(x, y, (-dir) & 7);
  TAICommandState::Clear(props.owner);
  theGameServer().OrderMove(this, path, objectId);
  return RTWaitStartUnitAction();
}

int UnitBase::RTCommandMove(int x, int y, int dir) { return RTCommandMoveEnter(x, y, dir, -1); }

int UnitBase::RTCommandAttack(Entity* target) {
  TAICommandState::Clear(props.owner);
  theGameServer().OrderAttack(this, target, nullptr);
  return RTWaitStartUnitAction();
}

int UnitBase::RTCommandSpecial() {
  TAICommandState::Clear(props.owner);
  RTWaitStartUnitAction();
  return 0;
}

int UnitBase::RTWaitStartUnitAction() {
  LogTai("\n\t\t\t\t\tRTWaitStartUnitAction");
  switch (TAICommandState::GetCommand(props.owner)) {
    case TAICommandState::COMMAND_NOTHINK:
      LogTai(" -> command_nothink");
      return kRtWaitEnd;
    case TAICommandState::COMMAND_START_ATTACK:
      LogTai(" -> command_start_attack");
      return kRtWaitEnd;
    case 2:
      return kRtWaitStart;
    case TAICommandState::WORK_ACTION:
      LogTai(" -> work_action");
      return kRtWaitEnd;
    case TAICommandState::COMMAND_START_MOVE:
      LogTai(" -> command_start_move");
      return kRtWaitStart;
    case TAICommandState::COMMAND_RUN_MOVE:
      LogTai(" -> command_run_move");
      return kRtWaitEnd;
    default:
      LogTai(" -> kua to je co za shit!");
      return kRtWaitEnd;
  }
}

namespace {

// The first unit of the list, 0 none.
int FirstUnitId(const TAIUnitList* list) {
  for (uint16_t i = 0; list && i < list->Count(); ++i)
    if (Entity* e = list->Get(i); e && e->tmpl && e->tmpl->kind == TEMPLATE_UNIT) return static_cast<int>(e->props.id);
  return 0;
}

}  // namespace

int UnitBase::RTWaitEndUnitAction() {
  const bool runIntercepted =
      TAICommandState::GetCommand(props.owner) == TAICommandState::COMMAND_RUN_MOVE && props.intercepted;
  if (props.flags & kEntityFlagUnitIsActive) {
    interceptor_id = 0;
    if (runIntercepted) {
      // The enemies met where the move stopped, else those seen, else those heard.
      interceptor_id = FirstUnitId(props.exposure_list.get());
      if (!interceptor_id) interceptor_id = FirstUnitId(props.seen_list.get());
      if (!interceptor_id) interceptor_id = FirstUnitId(props.heard_list.get());
    }
    return kRtWaitEnd;
  }
  if (runIntercepted) return kRtInterception;
  TAICommandState::Clear(props.owner);
  return kRtActionEnded;
}
