#include "units/RangePlanning.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "objects/SightManager.h"
#include "scenario/UnitTemplate.h"
#include "screens/GameView.h"
#include "services/CLogManager.h"
#include "terrain/Grid.h"
#include "units/MovementCostTable.h"
#include "units/RangeCells.h"
#include "units/RangeMap.h"
#include "units/UnitPath.h"

namespace {

constexpr int kCentre = kRangeMapCentre;
constexpr int kMaskBytes = kFootprintMaskSide * kFootprintMaskSide;
// The processed square of the footprint pass while planning on the short range.
constexpr int kShortLo = 23, kShortHi = 76;
constexpr int kScanMode = 2;
constexpr int kExposed = 5;
constexpr int kNoAttackDivisor = 999999;
constexpr int kMaxScratch = UnitPath::kMaxSteps - 1;
constexpr int kNoDirection = 200;

// A one-state unit (infantry) plans without a footprint mask.
bool HasBuffers(const UnitBase& u, const RangeProfile& p) {
  return u.range_map && u.range_bytes && (p.one_state || u.footprint_mask);
}

// Opens the start facing's axis where the unit stands when the cell refuses it: a unit pushed
// where it cannot stand may always leave.
void OpenStartFacing(UnitBase& u, const RangeSearch& search, int k0, bool log) {
  uint8_t& own = u.range_bytes[kCentre * kRangeMapSide + kCentre];
  if ((own & RangeAxisBit(k0)) && !IsCostRefused(search.CellCost(kCentre, kCentre))) return;
  own = static_cast<uint8_t>(own | RangeAxisBit(k0));
  if (log) LogTai("\n Avoiding unit struck");
}

// The byte map the search runs on, with the turn mask. A one-state unit closes (byte 0) every cell
// it cannot stand in, the start cell always open, and turns freely; the others AND their footprint
// mask around the refused cells of lo..hi and open the start facing.
void PrepareRangeBytes(UnitBase& u, const RangeProfile& p, const RangeSearch& search, int lo, int hi, int k0,
                       bool log) {
  if (p.one_state) {
    for (int x = 0; x < kRangeMapSide; ++x)
      for (int y = 0; y < kRangeMapSide; ++y)
        u.range_bytes[x * kRangeMapSide + y] = IsCostRefused(search.CellCost(x, y)) ? 0 : 1;
    u.range_bytes[kCentre * kRangeMapSide + kCentre] = 1;
    u.props.turn_mask = 15;
    return;
  }
  RangeFootprintPass(search, u.footprint_mask, u.range_bytes, lo, hi);
  u.props.turn_mask = u.range_bytes[kCentre * kRangeMapSide + kCentre];
  OpenStartFacing(u, search, k0, log);
}

const RangeCell& CellAt(const UnitBase& u, int i, int j) { return u.range_map[i * kRangeMapSide + j]; }

}  // namespace

void ClearRangeBuffers(UnitBase& u) {
  if (u.footprint_mask) std::memset(u.footprint_mask, 0, kMaskBytes);
  if (u.range_map) std::memset(static_cast<void*>(u.range_map), 0, sizeof(RangeCell) * kRangeMapCells);
  if (u.range_bytes) std::memset(u.range_bytes, 15, kRangeMapCells);
}

void ComputeProfileRange(UnitBase& u, const RangeProfile& p, int moveType, bool mayMove) {
  SetRangeMapOwner(&u);
  if (!HasBuffers(u, p)) return;
  ClearRangeBuffers(u);
  RecordRangeBudget(u.range_map, RangeBudgets());
  if (p.one_state) u.props.turn_mask = 15;
  u.BuildFootprintMask(nullptr);
  const int apMove = u.props.ap_per_move, accMove = u.props.energy_per_move;
  if (apMove == 0 || !mayMove) return;
  const RangeBudgets b = GetRangeBudgets(&u, PlanningRangeCells());
  if (static_cast<uint16_t>(10 * b.ap) < 10 || static_cast<uint16_t>(10 * b.energy) < 10) return;
  u.FillRangeMapTerrain();
  RecordRangeBudget(u.range_map, b);

  RangeSearch search(p, u.range_map, u.range_bytes, moveType);
  const int k0 = ToRangeFacing(u.props.direction);
  PrepareRangeBytes(u, p, search, ShortRangePlanning ? kShortLo : 0, ShortRangePlanning ? kShortHi : kRangeMapSide - 1,
                    k0, p.log_struck);
  search.costs = ComputeRangeStepCosts(p, apMove, accMove);
  search.spare = ComputeRangeSpare(p, u.props.ap, u.props.energy, b, apMove, accMove);
  search.Start(kCentre, kCentre, k0, 10 * b.ap, 10 * b.energy);
  search.Run();
}

bool ProfileCellOf(const UnitBase& u, const RangeProfile& p, int x, int y, bool query, int* cx, int* cy) {
  const int kx = (x - u.props.x) / p.cell_size, ky = (y - u.props.y) / p.cell_size;
  if (p.rounded_cells || (query && p.rounded_query_cells)) {
    // Truncating the half-cell shift toward zero folds offset -51 into cell 0 as well.
    *cx = static_cast<int>(static_cast<float>(kx) + 50.5f);
    *cy = static_cast<int>(static_cast<float>(ky) + 50.5f);
  } else {
    *cx = kCentre + kx;
    *cy = kCentre + ky;
  }
  return *cx >= 0 && *cx < kRangeMapSide && *cy >= 0 && *cy < kRangeMapSide;
}
UnitPath* MakeProfilePath(UnitBase& u, const RangeProfile& p, int x, int y, int arrivalDir, bool collectSightings,
                          float heightAdd) {
  if (collectSightings) u.DeleteScanLists();
  int cx = 0, cy = 0;
  if ((u.props.flags & kEntityFlagUnitIsActive) || !u.range_map || !ProfileCellOf(u, p, x, y, false, &cx, &cy))
    return nullptr;
  auto cell = [&u](int i, int j) -> const RangeCell& { return CellAt(u, i, j); };
  // What the unit keeps in cell (i, j) with facing f, about to go in direction w: a vehicle has an
  // entry per facing; a soldier has one and pays the turn from it.
  auto apAt = [&](int i, int j, int f, int w) {
    return p.one_state ? cell(i, j).ap[0] - RangeTurnSteps(f, w) : int{cell(i, j).ap[f]};
  };
  auto energyAt = [&](int i, int j, int f, int w) {
    return p.one_state ? cell(i, j).energy[0] - RangeTurnSteps(f, w) : int{cell(i, j).energy[f]};
  };
  const int k = ToRangeFacing(arrivalDir);
  const int kept = p.one_state ? ArrivalOf(cell(cx, cy).marks[0]) : k;
  if (p.one_state ? apAt(cx, cy, kept, k) <= 0 : cell(cx, cy).ap[k] == 0) return nullptr;

  auto result = std::make_unique<UnitPath>();
  auto scratch = std::make_unique<UnitPath>();
  const RangeBudgets b = GetRangeBudgets(&u, PlanningRangeCells());
  const int apLeftover = u.props.ap - b.ap, energyLeftover = u.props.energy - b.energy;
  int finalAP = apAt(cx, cy, kept, k);
  int finalEnergy = energyAt(cx, cy, kept, k);

  // Back from the cell to the unit: each move is preceded by the turn to the facing it drove in.
  // An entry may have been made by a turn in place, so the entry driven into is found by following
  // the arrival facing twice; a soldier faces where it last stepped.
  auto entered = [&](int i, int j, int f) {
    return p.one_state ? 0 : EnteredFacing(cell(i, j), f);
  };
  int n = 1;
  scratch->SetKindAt(n, UnitPath::kTurn);
  scratch->SetDirAt(n, static_cast<uint32_t>(k));
  int g = entered(cx, cy, k);
  for (int i = cx, j = cy; LastStepOf(cell(i, j).marks[g]) != kStartStep;) {
    const int w = LastStepOf(cell(i, j).marks[g]);
    if (n + 2 > kMaxScratch || w > 7) return nullptr;
    scratch->SetKindAt(++n, UnitPath::kMove);
    scratch->SetCountAt(n, 1);
    scratch->SetDirAt(n, static_cast<uint32_t>(w));
    scratch->SetKindAt(++n, UnitPath::kTurn);
    scratch->SetDirAt(n, static_cast<uint32_t>(p.one_state ? w : g));
    i -= kRangeDX[w];
    j -= kRangeDY[w];
    if (i < 0 || i >= kRangeMapSide || j < 0 || j >= kRangeMapSide) return nullptr;
    g = entered(i, j, g);
  }

  // Out from the unit, testing for enemies after every step; a sighting stops the path there.
  Vec3 pos{static_cast<float>(u.props.x), static_cast<float>(u.props.height), static_cast<float>(u.props.y)};
  int f = ToRangeFacing(u.props.direction);
  int ci = kCentre, cj = kCentre, moves = 0, cut = 1;
  const uint32_t side = SightManager::SideMask(u.props.owner);
  auto scan = [&](int facing) {
    return collectSightings ? u.ScanEnemiesFromC(&pos, ToWorldDir(facing), kScanMode)
                            : u.ScanEnemiesFrom(&pos, ToWorldDir(facing), kScanMode);
  };
  auto stopBelow = [&](int i, uint32_t mask, int w) {
    finalAP = apAt(ci, cj, f, w);
    finalEnergy = energyAt(ci, cj, f, w);
    cut = i - 1;
    scratch->steps[cut] = 0;
    scratch->SetKindAt(cut, UnitPath::kStop);
    scratch->SetValueAt(cut, mask);
  };
  for (int i = n; i >= 1; --i) {
    const uint32_t kind = scratch->GetKindAt(i);
    const int d = static_cast<int>(scratch->GetDirAt(i));
    bool stop = false;
    if (kind == UnitPath::kTurn) {
      while (f != d) {
        f = ((d - f + 8) & 7) < 5 ? (f + 1) & 7 : (f + 7) & 7;
        const uint32_t mask = side;
        scratch->SetValueAt(i, mask);
        if (scan(f)) {
          scratch->SetDirAt(i, static_cast<uint32_t>(f));
          stopBelow(i, mask, d);
          stop = true;
          break;
        }
      }
      if (stop) break;
    } else if (kind == UnitPath::kMove) {
      // The facing holds: a vehicle backs up and sidesteps as well as it drives ahead.
      pos.x += static_cast<float>(p.cell_size * kRangeDX[d]);
      pos.z += static_cast<float>(p.cell_size * kRangeDY[d]);
      if (p.walk_height == RangeProfile::kWalkFixed)
        pos.y = heightAdd;
      else if (theGrid)
        pos.y = (p.walk_height == RangeProfile::kWalkSurface ? theGrid->height_at(pos.x, pos.z)
                                                             : theGrid->ground_height_at(pos.x, pos.z)) +
                heightAdd;
      ci += kRangeDX[d];
      cj += kRangeDY[d];
      uint32_t mask = side;
      const int exposure = u.ComputeExposureAt(&pos, ToWorldDir(f), kScanMode, &mask);
      scratch->SetValueAt(i, mask);
      result->SetAPAt(moves, static_cast<uint32_t>(apAt(ci, cj, f, d)), static_cast<uint32_t>(apLeftover));
      result->SetEnergyAt(moves, static_cast<uint32_t>(energyAt(ci, cj, f, d)), static_cast<uint32_t>(energyLeftover));
      const bool seen = scan(f);
      ++moves;
      if (exposure == kExposed || seen) {
        stopBelow(i, mask, d);
        stop = true;
      }
    }
    if (stop) break;
  }
  result->SetFinalAP(static_cast<uint32_t>(apLeftover + finalAP / 10));
  result->SetFinalEnergy(static_cast<uint32_t>(energyLeftover + finalEnergy / 10));
  result->SetMoveCount(static_cast<uint32_t>(moves));

  // A turn to the facing already held is dropped.
  for (int i = n, last = kStartStep; i >= cut; --i) {
    if (scratch->GetKindAt(i) != UnitPath::kTurn) continue;
    const int d = static_cast<int>(scratch->GetDirAt(i));
    if (d == last)
      scratch->SetKindAt(i, UnitPath::kEnd);
    else
      last = d;
  }
  // Runs of equal moves become one step; dropped steps do not break a run.
  int out = -1;
  for (int i = n; i >= cut; --i) {
    const uint32_t kind = scratch->GetKindAt(i);
    if (kind == UnitPath::kEnd) continue;
    const uint32_t d = scratch->GetDirAt(i), v = scratch->GetValueAt(i);
    if (kind == UnitPath::kMove && out >= 0 && result->GetKindAt(out) == UnitPath::kMove && result->GetDirAt(out) == d &&
        result->GetValueAt(out) == v) {
      result->SetCountAt(out, result->GetCountAt(out) + 1);
      continue;
    }
    ++out;
    result->SetKindAt(out, kind);
    result->SetDirAt(out, kind == UnitPath::kStop ? 0 : d);
    result->SetValueAt(out, v);
    if (kind == UnitPath::kMove) result->SetCountAt(out, 1);
  }
  result->Rewind();
  for (int i = 0; i < UnitPath::kMaxSteps && result->GetKindAt(i) != UnitPath::kEnd; ++i)
    result->SetDirAt(i, static_cast<uint32_t>(ToWorldDir(static_cast<int>(result->GetDirAt(i)))));
  result->Rewind();
  return result.release();
}

UnitPath* MakeGroundPath(UnitBase& u, const RangeProfile& p, int x, int y, int arrivalDir, bool collectSightings) {
  return MakeProfilePath(u, p, x, y, arrivalDir, collectSightings,
                         static_cast<float>(u.tmpl ? u.tmpl->footprint.height_offset : 0));
}

namespace {

// A one-state unit (a soldier) may end facing any way; each 45 degrees it turns there from the
// facing it arrived in costs a tenth of both.
ReachInfo* ReachAt(UnitBase& u, const RangeProfile& p, int cx, int cy, bool worldIndices) {
  auto info = std::make_unique<ReachInfo>();
  if (!u.range_map) return info.release();
  const RangeCell& c = CellAt(u, cx, cy);
  if (p.one_state && c.ap[0] == 0) return info.release();
  // The budget the map was built with, so that the answer agrees with the paths made from it.
  const RangeBudgets b = RecordedRangeBudget(u.range_map);
  const EntityProps& props = u.props;
  const int apAttack = props.ap_per_attack == 0 || props.energy_per_attack == 0 ? kNoAttackDivisor : props.ap_per_attack;
  const int accAttack =
      props.ap_per_attack == 0 || props.energy_per_attack == 0 ? kNoAttackDivisor : props.energy_per_attack;
  const int arrived = ArrivalOf(c.marks[0]);
  for (int k = 0; k < 8; ++k) {
    int ap = c.ap[k], energy = c.energy[k];
    if (p.one_state) {
      ap = c.ap[0] - RangeTurnSteps(arrived, k);
      energy = c.energy[0] - RangeTurnSteps(arrived, k);
      if (ap < 0 || energy < 0) continue;
    } else if (ap == 0) {
      continue;
    }
    const int i = worldIndices ? ToWorldDir(k) : k;
    info->dir_mask |= 1u << i;
    info->ap_left[i] = static_cast<uint16_t>(props.ap + ap / 10 - b.ap);
    info->energy_left[i] = static_cast<uint16_t>(props.energy + energy / 10 - b.energy);
    info->attacks_left[i] = std::min(info->ap_left[i] / apAttack, info->energy_left[i] / accAttack);
  }
  return info.release();
}


}  // namespace

ReachInfo* ProfileReachInfo(UnitBase& u, const RangeProfile& p, int x, int y) {
  int cx = 0, cy = 0;
  return ProfileCellOf(u, p, x, y, true, &cx, &cy) ? ReachAt(u, p, cx, cy, true) : nullptr;
}

ReachInfo* ProfileReachInfoAtCell(UnitBase& u, const RangeProfile& p, int cx, int cy) {
  if (cx < 0 || cx >= kRangeMapSide || cy < 0 || cy >= kRangeMapSide) return nullptr;
  return ReachAt(u, p, cx, cy, false);
}

int ProfileArrivalDir(UnitBase& u, const RangeProfile& p, int x, int y) {
  int cx = 0, cy = 0;
  if (!u.range_map || !ProfileCellOf(u, p, x, y, true, &cx, &cy)) return kNoDirection;
  const RangeCell& c = CellAt(u, cx, cy);
  // A soldier's direction is that of its last step into the cell.
  if (p.one_state) return c.ap[0] == 0 ? kNoDirection : ToWorldDir(ArrivalOf(c.marks[0]));
  int best = -1;
  for (int k = 0; k < 8; ++k)
    if (c.ap[k] > 0 && (best < 0 || c.ap[k] > c.ap[best])) best = k;
  return best < 0 ? kNoDirection : ToWorldDir(best);
}

int ProfileRangeRun1(UnitBase& u, const RangeProfile& p) {
  auto* state = dynamic_cast<RangeSearchState*>(u.props.range_search.get());
  if (!state || !HasBuffers(u, p)) {
    LogTai("\n\t\t\tRTFindRangeRun1: no range search running");
    return kRangeRtRunning;
  }
  u.BuildFootprintMask(nullptr);
  RangeSearch search(p, u.range_map, u.range_bytes, state->move_type);
  const int k0 = state->start_facing;
  PrepareRangeBytes(u, p, search, 0, kRangeMapSide - 1, k0, false);
  const RangeBudgets b = GetRangeBudgets(&u, kRangeCellsLong);
  RecordRangeBudget(u.range_map, b);
  state->costs = ComputeRangeStepCosts(p, u.props.ap_per_move, u.props.energy_per_move, true);
  search.Start(kCentre, kCentre, k0, 10 * b.ap, 10 * b.energy);
  state->lists = search.lists;
  LogTai("\t\t\tRTFindRangeRun1 ( %s ) : place for unit", u.tmpl ? u.tmpl->name.c_str() : "");
  return kRangeRtRunning;
}

bool StartRangeSearchState(UnitBase& u, int moveType) {
  LogTai("\n\t\t\t\t\tRTFindRangeStart ( %s )", u.tmpl ? u.tmpl->name.c_str() : "");
  ClearRangeBuffers(u);
  const EntityProps& p = u.props;
  if (p.ap_per_move == 0 || p.ap < p.ap_per_move || p.energy < p.energy_per_move || !u.range_map || !u.range_bytes ||
      !u.footprint_mask) {
    u.props.range_search.reset();
    return false;
  }
  auto state = std::make_unique<RangeSearchState>();
  const int k0 = ToRangeFacing(p.direction);
  state->start_facing = static_cast<uint8_t>(k0);
  state->move_type = static_cast<uint8_t>(moveType);
  state->lists.head_x[k0] = state->lists.tail_x[k0] = kCentre;
  state->lists.head_y[k0] = state->lists.tail_y[k0] = kCentre;
  u.props.range_search = std::move(state);
  return true;
}

int ProfileRangeRun2(UnitBase& u, const RangeProfile& p) {
  auto* state = dynamic_cast<RangeSearchState*>(u.props.range_search.get());
  if (!state || !u.range_map || !u.range_bytes) {
    u.props.range_search.reset();
    return kRangeRtDone;
  }
  RangeSearch search(p, u.range_map, u.range_bytes, state->move_type);
  search.costs = state->costs;
  search.sliced = true;
  search.lists = state->lists;
  for (int pass = 0; pass < kRangePassesPerSlice; ++pass)
    if (!search.Pass()) {
      u.props.range_search.reset();
      return kRangeRtDone;
    }
  state->lists = search.lists;
  return kRangeRtRunning;
}

bool ProfileRoutePlace(UnitBase& u, const RangeProfile& p, int moveType, const std::function<bool(int*, int*)>& goal,
                       int* outX, int* outY, int* outSlot) {
  using rangecells::BestSlotOf;
  const int apMove = u.props.ap_per_move, accMove = u.props.energy_per_move;
  if (p.one_state || !HasBuffers(u, p) || apMove <= 0) return false;
  const RangeBudgets now = RecordedRangeBudget(u.range_map);
  const int64_t reach = int64_t{apMove} * kRangeCellsLong * u.GetCellSize();
  RangeBudgets far;
  far.ap = static_cast<int>(std::min<int64_t>(reach, kMaxRangeBudget));
  far.energy = static_cast<int>(std::clamp<int64_t>(
      std::min<int64_t>(u.props.energy, int64_t{far.ap} / apMove * accMove), 0, kMaxRangeBudget));
  // A map searched with all the points the cap allows already adds nothing.
  if (now.ap <= 0 || far.ap <= now.ap) return false;

  // The wider search runs on buffers of its own with the turn's terrain and bytes; they stand in
  // for the unit's while the goal is asked for, since the goal reads the unit's map.
  std::vector<RangeCell> farMap(kRangeMapCells);
  for (int c = 0; c < kRangeMapCells; ++c) farMap[c].terrain = u.range_map[c].terrain;
  std::vector<uint8_t> farBytes(u.range_bytes, u.range_bytes + kRangeMapCells);
  RangeSearch search(p, farMap.data(), farBytes.data(), moveType);
  search.costs = ComputeRangeStepCosts(p, apMove, accMove, true);
  search.sliced = true;
  search.Start(kCentre, kCentre, ToRangeFacing(u.props.direction), 10 * far.ap, 10 * far.energy);
  search.Run();
  RangeCell* const turnMap = u.range_map;
  uint8_t* const turnBytes = u.range_bytes;
  u.range_map = farMap.data(), u.range_bytes = farBytes.data();
  int gi = -1, gj = -1;
  const bool named = goal(&gi, &gj);
  u.range_map = turnMap, u.range_bytes = turnBytes;

  auto cell = [&farMap](int i, int j) -> const RangeCell& { return farMap[i * kRangeMapSide + j]; };
  if (!named || gi < 0 || gi >= kRangeMapSide || gj < 0 || gj >= kRangeMapSide ||
      BestSlotOf(u, cell(gi, gj)).value == 0 || (gi == kCentre && gj == kCentre))
    return false;
  // Back along its route to the last entry this turn's budget reaches: the points and energy an
  // entry keeps under the turn's budget are its values less what the wider budget added.
  const int apExtra = 10 * (far.ap - now.ap), energyExtra = 10 * (far.energy - now.energy);
  int i = gi, j = gj, f = BestSlotOf(u, cell(gi, gj)).slot;
  bool found = false;
  for (int guard = 0; guard < 8 * kRangeMapCells && !(i == kCentre && j == kCentre); ++guard) {
    const RangeCell& c = cell(i, j);
    if (c.ap[f] >= apExtra + 10 && c.energy[f] > energyExtra) {
      found = true;
      break;
    }
    const int g = EnteredFacing(c, f);
    const int w = LastStepOf(c.marks[g]);
    if (w > 7) break;
    i -= kRangeDX[w];
    j -= kRangeDY[w];
    if (!rangecells::InMap(i, j)) break;
    f = g;
  }
  // The turn's own map must reach that entry too, or the move could not be made.
  if (!found || CellAt(u, i, j).ap[f] < 10) return false;
  const int cs = u.GetCellSize();
  *outX = rangecells::WorldOf(i, u.props.x, cs);
  *outY = rangecells::WorldOf(j, u.props.y, cs);
  *outSlot = f;
  LogTai("\n route target : %d %d %d, goal %d %d", i, j, f, gi, gj);
  return true;
}
