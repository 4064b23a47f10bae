// The searches that place a unit next to something on its range map: the transporters it can
// reach, a cell at a distance from an object, the best cell toward a point, the best approach to
// a target and the ship's own shipyard to dock at.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "ai/TAIUnitList.h"
#include "buildings/BuildingBase.h"
#include "core/ObjectFactory.h"
#include "core/PlayerTable.h"
#include "scenario/UnitTemplate.h"
#include "screens/GameView.h"
#include "services/CLogManager.h"
#include "terrain/Grid.h"
#include "units/AttackInterface.h"
#include "units/RangeCells.h"
#include "units/RangeMap.h"
#include "units/RangeSearch.h"
#include "units/UnitBase.h"

namespace {

using namespace rangecells;

// The cell the unit itself stands on; world positions convert to cells relative to it.
constexpr int kCentre = kRangeMapCentre;
constexpr int kShortLo = 23, kShortHi = 76;
// In world units, unlike the two cell bounds above.
constexpr int kWaterReach = 50;
constexpr int kWidenBy = 4, kWidenByHarbour = 33;
constexpr int kTypeShipyard = 53, kTypeHarbour = 65;
constexpr int kBuildingWorking = 4;

bool IsShip(const Entity& e) {
  return e.tmpl && (e.tmpl->move_type == MOVE_SMALL_WATER || e.tmpl->move_type == MOVE_WATER);
}
int LargerExtent(const Entity& e) { return e.tmpl ? std::max(e.tmpl->footprint.length, e.tmpl->footprint.width) : 0; }

// The cells the searches look at.
void SearchedCells(int* lo, int* hi) {
  *lo = ShortRangePlanning ? kShortLo : 0;
  *hi = ShortRangePlanning ? kShortHi : kRangeMapSide - 1;
}

// A best slot of value 0 means the unit gets to the cell in no facing.
bool Reachable(const UnitBase& u, const RangeCell& c) { return BestSlotOf(u, c).value != 0; }
// The stored value of a cell's slot as the logs show it.
int StoredValue(const UnitBase& u, const RangeCell& c, int slot) { return IsInfantry(u) ? c.ap[0] : c.ap[slot & 7]; }

void KeepPosition(UnitBase& u, int* x, int* y) {
  if (x) *x = u.props.x;
  if (y) *y = u.props.y;
}

// The candidates of the transporter search, each once: the static objects of the object cells
// under the map and the grid's moving entities that are not in the air.
std::vector<Entity*> TransporterCandidates(const UnitBase& u) {
  // Candidates beyond kMaxBlockingCandidates are dropped silently. Static objects are gathered
  // first, so when the list fills up it is moving entities that are left out.
  std::vector<Entity*> found;
  auto add = [&found](Entity* e) {
    if (found.size() < static_cast<size_t>(kMaxBlockingCandidates) &&
        std::find(found.begin(), found.end(), e) == found.end())
      found.push_back(e);
  };
  // The map's rectangle in the grid's coordinates, which start at 0 where world coordinates are
  // centred on it, hence the added kGridWorldHalf. The far edge is inclusive: kCentre cells on
  // either side plus the unit's own cell, less one unit.
  const int64_t half = int64_t{kCentre} * u.GetCellSize();
  const int64_t x0 = int64_t{u.props.x} + kGridWorldHalf - half, y0 = int64_t{u.props.y} + kGridWorldHalf - half;
  const int64_t x1 = x0 + 2 * half + u.GetCellSize() - 1, y1 = y0 + 2 * half + u.GetCellSize() - 1;
  ForEachCellObject(x0, y0, x1, y1, [&add](Entity* e) {
    if (e->tmpl && (e->tmpl->kind == TEMPLATE_BUILDING || e->tmpl->kind == TEMPLATE_UNIT)) add(e);
  });
  for (Entity* e : theGrid->moving_objects())
    if (!AttackInterface::IsAirborne(e)) add(e);
  return found;
}

// A ship is reached from any reachable cell within 50 units of it.
bool ReachesShip(const UnitBase& u, const Entity& ship) {
  // A square of cells around the ship is scanned and the exact circle is then tested in world
  // units. With a cell size of 8, r is 50 / 8 + 1 = 7 cells; the extra cell makes up for the
  // division rounding down.
  const int cs = u.GetCellSize();
  const int ci = CellOf(ship.props.x, u.props.x, cs), cj = CellOf(ship.props.y, u.props.y, cs);
  const int r = kWaterReach / cs + 1;
  for (int i = ci - r; i <= ci + r; ++i)
    for (int j = cj - r; j <= cj + r; ++j) {
      if (!InMap(i, j) || !Reachable(u, Cell(u, i, j))) continue;
      const int64_t dx = WorldOf(i, u.props.x, cs) - int64_t{ship.props.x};
      const int64_t dy = WorldOf(j, u.props.y, cs) - int64_t{ship.props.y};
      if (dx * dx + dy * dy <= int64_t{kWaterReach} * kWaterReach) return true;
    }
  return false;
}

// Any other carrier is reached from a reachable cell on the edges of its footprint rectangle,
// widened for the unit to stand beside it and turned with the carrier.
bool ReachesEdges(const UnitBase& u, const Entity& carrier) {
  // Cosine and sine of the eight facings, in steps of 45 degrees, indexed by the carrier's
  // direction.
  static constexpr float kDiag = 0.70710678f;
  static constexpr float kCos[8] = {1, kDiag, 0, -kDiag, -1, -kDiag, 0, kDiag};
  static constexpr float kSin[8] = {0, kDiag, 1, kDiag, 0, -kDiag, -1, -kDiag};
  const int cs = u.GetCellSize();
  // A unit 20 by 12 beside a carrier 60 long gets 10 + 4 = 14, so the half length hx becomes 30 +
  // 14 = 44; at a harbour it is 30 + 43 = 73.
  const int widen = LargerExtent(u) / 2 + (carrier.TypeId() == kTypeHarbour ? kWidenByHarbour : kWidenBy);
  const float hx = carrier.tmpl->footprint.length / 2.0f + widen, hy = carrier.tmpl->footprint.width / 2.0f + widen;
  const int d = carrier.props.direction & 7;
  int ci[4], cj[4];
  // The corners run around the rectangle in order, so joining corner k to (k + 1) & 3 below gives
  // its four sides and no diagonal.
  const float sx[4] = {-1, 1, 1, -1}, sy[4] = {-1, -1, 1, 1};
  for (int k = 0; k < 4; ++k) {
    const float ax = sx[k] * hx, ay = sy[k] * hy;
    const int wx = carrier.props.x + static_cast<int>(ax * kCos[d] - ay * kSin[d]);
    const int wy = carrier.props.y + static_cast<int>(ax * kSin[d] + ay * kCos[d]);
    ci[k] = CellOf(wx, u.props.x, cs);
    cj[k] = CellOf(wy, u.props.y, cs);
  }
  for (int k = 0; k < 4; ++k) {
    const int ai = ci[k], aj = cj[k], bi = ci[(k + 1) & 3], bj = cj[(k + 1) & 3];
    // One step per cell along the longer axis, so the walk leaves no gap. From (10, 10) to (14,
    // 12) it takes 4 steps: (10, 10), (11, 10), (12, 11), (13, 11), (14, 12). Corners that fall in
    // one cell give 0 steps, and that cell is tested without dividing.
    const int steps = std::max(std::abs(bi - ai), std::abs(bj - aj));
    for (int s = 0; s <= steps; ++s) {
      const int i = steps ? ai + (bi - ai) * s / steps : ai, j = steps ? aj + (bj - aj) * s / steps : aj;
      if (InMap(i, j) && Reachable(u, Cell(u, i, j))) return true;
    }
  }
  return false;
}

}  // namespace

// Rebuilds the unit's own transporter list and returns its length. The list is cleared before the
// early return, so a unit that cannot search is left with an empty list and not with its previous
// result.
int UnitBase::FindTransporters() {
  if (!props.transporter_list) props.transporter_list = std::make_unique<TAIUnitList>();
  props.transporter_list->Clear();
  if (!tmpl || tmpl->unit_type == UNIT_STATIC || !range_map || !theGrid) return 0;
  for (Entity* e : TransporterCandidates(*this)) {
    // The template test also guards ReachesEdges, which reads the carrier's footprint without
    // checking.
    if (e == this || !e->tmpl || e->props.owner != props.owner) continue;
    // The cast is valid only behind the IsBuilding test. Buildings must be in the working state,
    // while units are accepted in whatever state they are.
    const bool working = e->IsBuilding() && static_cast<BuildingBase*>(e)->state == kBuildingWorking;
    if (!e->IsUnit() && !working) continue;
    if (!e->HasCargoSpaceFor(tmpl)) continue;
    if (IsShip(*e) ? ReachesShip(*this, *e) : ReachesEdges(*this, *e)) props.transporter_list->Add(e);
  }
  LogTai("\n Possible transporters ... ");
  for (uint16_t i = 0; i < props.transporter_list->Count(); ++i)
    if (Entity* e = props.transporter_list->Get(i)) LogTai("\n\t\t%s", e->tmpl ? e->tmpl->name.c_str() : "");
  return props.transporter_list->Count();
}

// Picks the reachable cell whose squared distance from the object best fits the wanted one and
// leaves it in rt_dest_x, rt_dest_y and rt_dest_dir. These are first set to the present position
// and facing, so after a false return they mean staying put.
bool UnitBase::FindPlaceNearObject(Entity* object, int squaredDistance, bool preferInside) {
  rt_dest_x = props.x;
  rt_dest_y = props.y;
  rt_dest_dir = props.direction;
  if (props.ap == 0 || !object || !range_map) return false;
  const int cs = GetCellSize();
  // From squared world units to squared cells: 6400 at a cell size of 8 becomes 100, that is 10
  // cells away.
  const int64_t wanted = squaredDistance / (cs * cs);
  const int base = APBase(*this);
  const int oi = CellOf(object->props.x, props.x, cs), oj = CellOf(object->props.y, props.y, cs);
  int lo = 0, hi = 0;
  SearchedCells(&lo, &hi);
  bool have = false, inside = false;
  int64_t best = 0;
  int bi = kCentre, bj = kCentre, bslot = 0;
  for (int i = lo; i <= hi; ++i)
    for (int j = lo; j <= hi; ++j) {
      const BestSlot b = BestSlotOf(*this, Cell(*this, i, j));
      // A reached cell may still leave no whole point: with a base of 0, a stored value of 7 gives
      // 7 / 10 = 0 and the cell is passed over.
      if (b.value == 0 || base + b.value / 10 == 0) continue;
      // Negative when the cell is nearer than wanted. Without preferInside the smallest difference
      // either way wins. With it, the lowest d wins until a cell at or within the distance is
      // found, then the one closest to the limit from inside: for d of 20, -10 and -3 in that
      // order, each replaces the one before and -3 stays.
      const int64_t d = SquaredCellDistance(i, j, oi, oj) - wanted;
      bool take = false;
      if (!preferInside) take = !have || std::llabs(d) < std::llabs(best);
      else if (!inside) take = !have || d < best;
      else take = d < 0 && d > best;
      if (!take) continue;
      have = true;
      inside = inside || (preferInside && d <= 0);
      best = d;
      bi = i, bj = j, bslot = b.slot;
    }
  // The unit's own cell as the best fit counts as no place found.
  if (!have || (bi == kCentre && bj == kCentre)) return false;
  rt_dest_x = WorldOf(bi, props.x, cs);
  rt_dest_y = WorldOf(bj, props.y, cs);
  rt_dest_dir = ToWorldDir(bslot);
  return true;
}

// Finds the reachable cell nearest to a given cell. On entry slot may ask for one facing; null or
// a negative value accepts the best facing of each cell. On return it holds a range map slot, not
// a world direction, so callers convert it with ToWorldDir.
bool UnitBase::FindMovePlace(int cellX, int cellY, int* x, int* y, int* slot) {
  const int ownSlot = ToRangeFacing(props.direction);
  const int wantedSlot = slot ? *slot : -1;
  auto keep = [&]() {
    if (slot) *slot = ownSlot;
    KeepPosition(*this, x, y);
    return false;
  };
  if (props.ap == 0 || !range_map) return keep();
  const int base = APBase(*this);
  const bool infantry = IsInfantry(*this);
  int lo = 0, hi = 0;
  SearchedCells(&lo, &hi);
  int counted = 0, bi = -1, bj = -1, bslot = 0;
  int64_t bestD = 0;
  for (int i = lo; i <= hi; ++i)
    for (int j = lo; j <= hi; ++j) {
      const RangeCell& c = Cell(*this, i, j);
      int s = wantedSlot, v = 0;
      if (s < 0) {
        const BestSlot b = BestSlotOf(*this, c);
        s = b.slot, v = b.value;
      } else if (infantry) {
        // A soldier has one stored value per cell, so the turn from the arrival direction to the
        // wanted facing is taken off it: 30 with 2 turn steps leaves 28. Other units have a value
        // for each facing.
        v = c.ap[0] ? c.ap[0] - RangeTurnSteps(ArrivalOf(c.marks[0]), s & 7) : -1;
      } else {
        v = c.ap[s & 7];
      }
      // For infantry v may be 0 after the turn and the cell still counts if base leaves points;
      // for the others 0 means not reached.
      if (v < 0 || (!infantry && v == 0) || (infantry && c.ap[0] == 0) || base + v / 10 == 0) continue;
      ++counted;
      // The score 1 / (d^2 + 1) falls with d: the nearest cell wins, the first on ties.
      const int64_t d = SquaredCellDistance(i, j, cellX, cellY);
      if (bi < 0 || d < bestD) bi = i, bj = j, bslot = s, bestD = d;
    }
  // The own cell is refused only when it was the sole candidate. Otherwise it can be returned with
  // true, so a caller that needs to know whether the unit moves must compare positions.
  if (bi < 0 || (bi == kCentre && bj == kCentre && counted <= 1)) {
    LogTai("\n no best target, keep origin position");
    return keep();
  }
  // For the log only. bestD is already squared and is squared again: a cell one column and two
  // rows away has bestD 5 and shows 1 / 26 = 0.038462.
  const double score = 1.0 / (static_cast<double>(bestD) * static_cast<double>(bestD) + 1.0);
  LogTai("\n best target : %d %d %d, ap = %d factor : %f", bi, bj, bslot, StoredValue(*this, Cell(*this, bi, bj), bslot),
         score);
  const int cs = GetCellSize();
  if (x) *x = WorldOf(bi, props.x, cs);
  if (y) *y = WorldOf(bj, props.y, cs);
  if (slot) *slot = bslot;
  return true;
}

// Weighs the points left on arrival against the distance to the target, over the whole map even
// with ShortRangePlanning. The outputs are set to the present position and facing first, so the
// early returns mean staying.
void UnitBase::FindApproachPlace(Entity* target, int* x, int* y, int* dir) {
  KeepPosition(*this, x, y);
  if (dir) *dir = props.direction;
  if (props.ap == 0 || !target || !range_map) return;
  const int cs = GetCellSize();
  const int ti = CellOf(target->props.x, props.x, cs), tj = CellOf(target->props.y, props.y, cs);
  LogTai("\n target_pos : %d %d", ti, tj);
  const int base = APBase(*this);
  // Scores compared as fractions num / den so that ties are exact.
  int64_t bestNum = 0, bestDen = 1;
  int bi = -1, bj = -1, bslot = 0;
  for (int i = 0; i < kRangeMapSide; ++i)
    for (int j = 0; j < kRangeMapSide; ++j) {
      const BestSlot b = BestSlotOf(*this, Cell(*this, i, j));
      const int64_t num = b.value ? base + b.value / 10 : 0;
      const int64_t den = SquaredCellDistance(i, j, ti, tj) + 1;
      // Cross-multiplied, 9 points at squared distance 1 (9 / 2) beat 20 points at squared
      // distance 4 (20 / 5), as 9 * 5 = 45 exceeds 20 * 2 = 40. The strict comparison keeps the
      // first cell on ties.
      if (bi < 0 || num * bestDen > bestNum * den) bestNum = num, bestDen = den, bi = i, bj = j, bslot = b.slot;
    }
  // A map where nothing scores has no place to go to: stay rather than run to its corner.
  if (bestNum == 0 || (bi == kCentre && bj == kCentre)) {
    LogTai("\n no best target, keep origin position");
    return;
  }
  LogTai("\n best target : %d %d %d, ap = %d factor : %f", bi, bj, bslot, StoredValue(*this, Cell(*this, bi, bj), bslot),
         static_cast<double>(bestNum) / static_cast<double>(bestDen));
  if (x) *x = WorldOf(bi, props.x, cs);
  if (y) *y = WorldOf(bj, props.y, cs);
  // A world direction, unlike the slot FindMovePlace hands back.
  if (dir) *dir = ToWorldDir(bslot);
}

// Takes the nearest shipyard in the owner's entity list that is not being destroyed, then checks
// that it is close enough. Null for a unit that is not a ship or has no owner record.
Entity* UnitBase::FindNearbyShipyard() {
  const PlayerRecord* owner = thePlayerTable().get(props.owner);
  if (!IsShip(*this) || !owner) return nullptr;
  Entity* best = nullptr;
  int64_t bestD = 0;
  for (Entity* e = owner->first_entity; e; e = e->next) {
    if (e->TypeId() != kTypeShipyard || e->props.BeingDestroyed()) continue;
    const int64_t dx = int64_t{e->props.x} - props.x, dy = int64_t{e->props.y} - props.y;
    const int64_t d = dx * dx + dy * dy;
    if (!best || d < bestD) best = e, bestD = d;
  }
  if (!best) return nullptr;
  // The limit is the sum of both larger extents, with a tenth added to its square: 150 + 50 = 200
  // gives 44000, a distance of just under 210 units.
  const int64_t reach = LargerExtent(*best) + LargerExtent(*this);
  return bestD < static_cast<int64_t>(static_cast<double>(reach * reach) * 1.1) ? best : nullptr;
}
