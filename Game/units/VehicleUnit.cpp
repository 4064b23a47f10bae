/*
 * Fits land vehicles to the common range search by giving it the vehicle profile, the template's
 * move type and the work buffers the unit points at. Range, path and turn queries pass straight to
 * shared functions. The turn mask is worked out in the same buffers as the range map, so computing
 * it destroys a range held there. ComputeExits instead marks its result in the exit mask that
 * AttackInterface holds.
 */
#include "units/VehicleUnit.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "core/ObjectFactory.h"
#include "objects/SightManager.h"
#include "scenario/UnitTemplate.h"
#include "screens/GameView.h"
#include "services/CLogManager.h"
#include "terrain/Grid.h"
#include "units/AttackInterface.h"
#include "units/MovementCostTable.h"
#include "units/RangeMap.h"
#include "units/RangePlanning.h"
#include "units/RangeSearch.h"
#include "units/UnitPath.h"

namespace {

constexpr int kCentre = kRangeMapCentre;
constexpr int kTypeScrapId = 46;

const RangeProfile& Profile() { return RangeProfile::Vehicle(); }

// An index outside the table counts as refused ground, so the -1 that callers pass for a missing
// template is blocked everywhere instead of reading out of bounds.
float TerrainCost(int moveType, int kind, int slope) {
  if (moveType < 0 || moveType >= kCostMoveTypes || kind < 0 || kind >= kCostTerrainKinds || slope < 0 ||
      slope >= kSlopeClasses)
    return kCostRefused;
  return MovementCostTable[moveType][kind][slope];
}

// Footprint extents in whole cells; the template keeps them as signed bytes.
void FootprintCells(const UnitTemplate* t, int* lengthCells, int* widthCells) {
  // Three units make one cell and the division drops the rest: a length of 9 gives 3 cells, 8
  // gives 2. No template gives 0.
  const int l = t ? static_cast<int8_t>(t->footprint.length) : 0;
  const int w = t ? static_cast<int8_t>(t->footprint.width) : 0;
  *lengthCells = l / 3;
  *widthCells = w / 3;
}


}  // namespace

VehicleUnit::VehicleUnit() { min_ap_fraction = 0.1f; }
VehicleUnit::~VehicleUnit() = default;

int VehicleUnit::InitModel() {
  UnitBase::InitModel();
  return 0;
}

int VehicleUnit::Update(float time) {
  // The step is repeated each frame until it reports that it has finished, which clears the
  // request.
  if (sending_out && SendAllOutStep()) sending_out = 0;
  DestructionProgress progress;
  UpdateDestruction(time, &progress);
  return 0;
}

void VehicleUnit::OnMoveStart(float time) { UnitBase::OnMoveStart(time); }
void VehicleUnit::OnMoveStop(float time) { UnitBase::OnMoveStop(time); }

void VehicleUnit::BuildFootprintMask(const UnitTemplate* t) {
  if (!footprint_mask) return;
  int l = 0, w = 0;
  FootprintCells(t ? t : tmpl, &l, &w);
  BuildRangeFootprintMask(footprint_mask, l, w, false);
}

void VehicleUnit::BuildExitFootprintMask(const UnitTemplate* t) {
  if (!footprint_mask) return;
  int l = 0, w = 0;
  FootprintCells(t ? t : tmpl, &l, &w);
  BuildRangeFootprintMask(footprint_mask, l, w, true);
}

void VehicleUnit::SetRangeCell(int cellX, int cellY, int c, int ap, int energy) {
  if (!range_map || !range_bytes || cellX < 0 || cellX >= kRangeMapSide || cellY < 0 || cellY >= kRangeMapSide) return;
  // The direction is wrapped to 0..7, so 8 becomes 0 and -1 becomes 7.
  RangeSearch(Profile(), range_map, range_bytes, tmpl ? tmpl->move_type : -1).SetRangeCell(cellX, cellY, c & 7, ap, energy);
}

void VehicleUnit::ComputeMoveRange() { ComputeProfileRange(*this, Profile(), tmpl ? tmpl->move_type : -1); }

UnitPath* VehicleUnit::MakePath(int x, int y, int arrivalDir) {
  return MakeGroundPath(*this, Profile(), x, y, arrivalDir, false);
}
UnitPath* VehicleUnit::MakePathWithSighting(int x, int y, int arrivalDir) {
  return MakeGroundPath(*this, Profile(), x, y, arrivalDir, true);
}

ReachInfo* VehicleUnit::GetReachInfo(int x, int y) { return ProfileReachInfo(*this, Profile(), x, y); }
ReachInfo* VehicleUnit::GetReachInfoAtCell(int cellX, int cellY) { return ProfileReachInfoAtCell(*this, Profile(), cellX, cellY); }
int VehicleUnit::GetArrivalDir(int x, int y) { return ProfileArrivalDir(*this, Profile(), x, y); }

void VehicleUnit::UpdateTurnMask() {
  if (!range_map || !range_bytes || !footprint_mask) return;
  // The order matters: the buffers are cleared before the window is filled, and the pass needs
  // both the footprint mask and the window. The answer is then read at the window's middle cell,
  // with rows 101 bytes apart whatever the window's size.
  ClearRangeBuffers(*this);
  BuildFootprintMask(nullptr);
  FillTurnWindow(this);
  RangeSearch search(Profile(), range_map, range_bytes, tmpl ? tmpl->move_type : -1);
  RangeFootprintPass(search, footprint_mask, range_bytes, 0, kTurnWindowSide - 1);
  props.turn_mask = range_bytes[kTurnWindowSide / 2 * kRangeMapSide + kTurnWindowSide / 2];
}

void VehicleUnit::ComputeExits(int x, int y, const UnitTemplate* t, int height) {
  LogTai("\n Compute exits for land units ");
  if (!t) t = tmpl;
  // The scrap type is costed as a wheeled unit whatever its own move type; with no template at
  // all, each cell is refused.
  const int moveType = !t ? -1 : t->type_id == kTypeScrapId ? MOVE_WHEEL : t->move_type;
  BuildExitFootprintMask(t);
  FillExitMaskTerrain(x, y, static_cast<float>(height));
  if (!footprint_mask) return;
  ExitMaskRows mask = AttackInterface::ExitMask();
  constexpr int c = 15;
  for (int i = 0; i < kExitMaskSize; ++i)
    for (int j = 0; j < kExitMaskSize; ++j) {
      const uint32_t word = mask[i][j];
      const int kind = static_cast<int>((word & kExitTerrainMask) >> kExitTerrainShift);
      const int slope = static_cast<int>((word & kExitSlopeMask) >> kExitSlopeShift);
      if (!IsCostRefused(TerrainCost(moveType, kind, slope))) continue;
      // Each refused cell stamps the whole 32 x 32 footprint mask around itself, from 15 cells
      // before to 16 after. For i = 20 the rows touched are 5 to 36, and those outside the exit
      // mask are skipped.
      for (int r = 0; r < kFootprintMaskSide; ++r) {
        const int ei = i - c + r;
        if (ei < 0 || ei >= kExitMaskSize) continue;
        for (int s = 0; s < kFootprintMaskSide; ++s) {
          const int ej = j - c + s;
          if (ej < 0 || ej >= kExitMaskSize) continue;
          // A zero in the footprint byte clears that exit bit, while ~kExitBits keeps the rest of
          // the word. Stamps only ever clear bits, so their order does not matter. The exit bits
          // must not overlap the terrain and slope fields, which the outer loops still read from
          // words already stamped.
          mask[ei][ej] &= ~kExitBits | footprint_mask[r * kFootprintMaskSide + s];
        }
      }
    }
}

// The search is split into steps: this one sets up the state, and kRtDone means there is nothing
// to run. The run steps below receive no move type, so this has to come first.
int VehicleUnit::RTFindRangeStart() {
  return StartRangeSearchState(*this, tmpl ? tmpl->move_type : 0) ? kRtSetUp : kRtDone;
}

int VehicleUnit::RTFindRangeRun1() { return ProfileRangeRun1(*this, Profile()); }
int VehicleUnit::RTFindRangeRun2() { return ProfileRangeRun2(*this, Profile()); }
