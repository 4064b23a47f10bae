#include "units/RangePath.h"

#include <memory>

#include "objects/EntityFlags.h"
#include "objects/SightManager.h"
#include "scenario/UnitTemplate.h"
#include "terrain/Grid.h"
#include "units/RangeMap.h"
#include "units/RangeSearch.h"
#include "units/UnitBase.h"
#include "units/UnitPath.h"

namespace {

constexpr int kCentre = kRangeMapCentre;
constexpr int kScanMode = 2;
constexpr int kExposed = 5;
constexpr int kMaxScratch = UnitPath::kMaxSteps - 1;

bool OnMap(int i, int j) { return i >= 0 && i < kRangeMapSide && j >= 0 && j < kRangeMapSide; }

}  // namespace

UnitPath* BuildRangePath(UnitBase* u, const RangeProfile& profile, int x, int y, int arrivalDir,
                         bool collectSightings) {
  RangeCell* map = u->range_map;
  if ((u->props.flags & kEntityFlagUnitIsActive) || !map) return nullptr;
  const int size = u->GetCellSize();
  const int cx = kCentre + (x - u->props.x) / size, cy = kCentre + (y - u->props.y) / size;
  if (!OnMap(cx, cy)) return nullptr;
  auto cell = [map](int i, int j) -> const RangeCell& { return map[i * kRangeMapSide + j]; };
  // What the unit keeps in cell (i, j) with facing f, about to go in direction w: a vehicle has an
  // entry per facing; a soldier has one and pays the turn from it.
  auto apAt = [&](int i, int j, int f, int w) {
    return profile.one_state ? cell(i, j).ap[0] - RangeTurnSteps(f, w) : int{cell(i, j).ap[f]};
  };
  auto energyAt = [&](int i, int j, int f, int w) {
    return profile.one_state ? cell(i, j).energy[0] - RangeTurnSteps(f, w) : int{cell(i, j).energy[f]};
  };
  const int k = ToRangeFacing(arrivalDir);
  const int kept = profile.one_state ? ArrivalOf(cell(cx, cy).marks[0]) : k;
  if (profile.one_state ? apAt(cx, cy, kept, k) <= 0 : cell(cx, cy).ap[k] == 0) return nullptr;

  auto result = std::make_unique<UnitPath>();
  auto scratch = std::make_unique<UnitPath>();
  const RangeBudgets b = GetRangeBudgets(u, PlanningRangeCells());
  const int apLeftover = u->props.ap - b.ap, energyLeftover = u->props.energy - b.energy;
  int finalAP = apAt(cx, cy, kept, k);
  int finalEnergy = energyAt(cx, cy, kept, k);

  // Back from the cell to the unit: each move is preceded by the turn to the facing it drove in.
  // A vehicle's entry may have been made by a turn in place, so the entry driven into is found by
  // following the arrival facing twice; a soldier faces where it last stepped.
  auto entered = [&](int i, int j, int f) {
    return profile.one_state ? 0 : ArrivalOf(cell(i, j).marks[ArrivalOf(cell(i, j).marks[f])]);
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
    scratch->SetDirAt(n, static_cast<uint32_t>(profile.one_state ? w : g));
    i -= kRangeDX[w];
    j -= kRangeDY[w];
    if (!OnMap(i, j)) return nullptr;
    g = entered(i, j, g);
  }

  // Out from the unit, testing for enemies after every step; a sighting stops the path there.
  Vec3 pos{static_cast<float>(u->props.x), static_cast<float>(u->props.height), static_cast<float>(u->props.y)};
  int f = ToRangeFacing(u->props.direction);
  int ci = kCentre, cj = kCentre, moves = 0, cut = 1;
  const uint32_t side = SightManager::SideMask(u->props.owner);
  const int heightOffset = u->tmpl ? u->tmpl->footprint.height_offset : 0;
  auto scan = [&](int facing) {
    return collectSightings ? u->ScanEnemiesFromC(&pos, ToWorldDir(facing), kScanMode)
                            : u->ScanEnemiesFrom(&pos, ToWorldDir(facing), kScanMode);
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
      pos.x += static_cast<float>(profile.cell_size * kRangeDX[d]);
      pos.z += static_cast<float>(profile.cell_size * kRangeDY[d]);
      if (theGrid) pos.y = theGrid->ground_height_at(pos.x, pos.z) + static_cast<float>(heightOffset);
      ci += kRangeDX[d];
      cj += kRangeDY[d];
      uint32_t mask = side;
      const int exposure = u->ComputeExposureAt(&pos, ToWorldDir(f), kScanMode, &mask);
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
    f = d;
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
