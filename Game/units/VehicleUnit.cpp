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
#include "units/RangePath.h"
#include "units/RangeSearch.h"
#include "units/UnitPath.h"

namespace {

constexpr int kCentre = kRangeMapCentre;
constexpr int kMaskBytes = kFootprintMaskSide * kFootprintMaskSide;
// The processed square of the footprint pass while planning on the short range.
constexpr int kShortLo = 23, kShortHi = 76;
constexpr int kTypeScrapId = 46;
constexpr int kNoAttackDivisor = 999999;

const RangeProfile& Profile() { return RangeProfile::Vehicle(); }

float TerrainCost(int moveType, int kind, int slope) {
  if (moveType < 0 || moveType >= kCostMoveTypes || kind < 0 || kind >= kCostTerrainKinds || slope < 0 ||
      slope >= kSlopeClasses)
    return kCostRefused;
  return MovementCostTable[moveType][kind][slope];
}

// Footprint extents in whole cells; the template keeps them as signed bytes.
void FootprintCells(const UnitTemplate* t, int* lengthCells, int* widthCells) {
  const int l = t ? static_cast<int8_t>(t->footprint.length) : 0;
  const int w = t ? static_cast<int8_t>(t->footprint.width) : 0;
  *lengthCells = l / 3;
  *widthCells = w / 3;
}

void ClearBuffers(UnitBase* u) {
  if (u->footprint_mask) std::memset(u->footprint_mask, 0, kMaskBytes);
  if (u->range_map) std::memset(static_cast<void*>(u->range_map), 0, sizeof(RangeCell) * kRangeMapCells);
  if (u->range_bytes) std::memset(u->range_bytes, 15, kRangeMapCells);
}

}  // namespace

VehicleUnit::VehicleUnit() { min_ap_fraction = 0.1f; }
VehicleUnit::~VehicleUnit() = default;

int VehicleUnit::InitModel() {
  UnitBase::InitModel();
  return 0;
}

int VehicleUnit::Update(float time) {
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
  RangeSearch(Profile(), range_map, range_bytes, tmpl ? tmpl->move_type : -1).SetRangeCell(cellX, cellY, c & 7, ap, energy);
}

void VehicleUnit::ComputeMoveRange() {
  SetRangeMapOwner(this);
  if (!range_map || !range_bytes || !footprint_mask) return;
  ClearBuffers(this);
  RecordRangeBudget(range_map, RangeBudgets());
  const int apMove = props.ap_per_move, accMove = props.energy_per_move;
  if (apMove == 0) return;
  BuildFootprintMask(nullptr);
  FillRangeMapTerrain();

  const RangeBudgets b = GetRangeBudgets(this, PlanningRangeCells());
  if (static_cast<uint16_t>(10 * b.ap) < 10 || static_cast<uint16_t>(10 * b.energy) < 10) return;
  RecordRangeBudget(range_map, b);

  RangeSearch search(Profile(), range_map, range_bytes, tmpl ? tmpl->move_type : -1);
  if (ShortRangePlanning)
    RangeFootprintPass(search, footprint_mask, range_bytes, kShortLo, kShortHi);
  else
    RangeFootprintPass(search, footprint_mask, range_bytes, 0, kRangeMapSide - 1);
  uint8_t& own = range_bytes[kCentre * kRangeMapSide + kCentre];
  props.turn_mask = own;

  const int k0 = ToRangeFacing(props.direction);
  if (!(own & RangeAxisBit(k0)) || IsCostRefused(search.CellCost(kCentre, kCentre))) {
    own = static_cast<uint8_t>(own | RangeAxisBit(k0));
    LogTai("\n Avoiding unit struck");
  }
  search.costs = ComputeRangeStepCosts(Profile(), apMove, accMove);
  search.spare = ComputeRangeSpare(Profile(), props.ap, props.energy, b, apMove, accMove);
  search.Start(kCentre, kCentre, k0, 10 * b.ap, 10 * b.energy);
  search.Run();
}

bool VehicleUnit::CellOf(int x, int y, int* cx, int* cy) const {
  const int c = GetCellSize();
  *cx = kCentre + (x - props.x) / c;
  *cy = kCentre + (y - props.y) / c;
  return *cx >= 0 && *cx < kRangeMapSide && *cy >= 0 && *cy < kRangeMapSide;
}

UnitPath* VehicleUnit::MakePath(int x, int y, int arrivalDir) {
  return BuildRangePath(this, Profile(), x, y, arrivalDir, false);
}
UnitPath* VehicleUnit::MakePathWithSighting(int x, int y, int arrivalDir) {
  DeleteScanLists();
  return BuildRangePath(this, Profile(), x, y, arrivalDir, true);
}

ReachInfo* VehicleUnit::ReachAt(int cx, int cy, bool worldIndices) {
  auto info = std::make_unique<ReachInfo>();
  if (!range_map) return info.release();
  // The budget the map was built with, so that the answer agrees with the paths made from it.
  const RangeBudgets b = RecordedRangeBudget(range_map);
  const int apAttack = props.ap_per_attack == 0 || props.energy_per_attack == 0 ? kNoAttackDivisor : props.ap_per_attack;
  const int accAttack =
      props.ap_per_attack == 0 || props.energy_per_attack == 0 ? kNoAttackDivisor : props.energy_per_attack;
  const RangeCell& c = range_map[cx * kRangeMapSide + cy];
  for (int k = 0; k < 8; ++k) {
    if (c.ap[k] == 0) continue;
    const int i = worldIndices ? ToWorldDir(k) : k;
    info->dir_mask |= 1u << i;
    info->ap_left[i] = static_cast<uint16_t>(props.ap + c.ap[k] / 10 - b.ap);
    info->energy_left[i] = static_cast<uint16_t>(props.energy + c.energy[k] / 10 - b.energy);
    info->attacks_left[i] = std::min(info->ap_left[i] / apAttack, info->energy_left[i] / accAttack);
  }
  return info.release();
}

ReachInfo* VehicleUnit::GetReachInfo(int x, int y) {
  int cx = 0, cy = 0;
  return CellOf(x, y, &cx, &cy) ? ReachAt(cx, cy, true) : nullptr;
}

ReachInfo* VehicleUnit::GetReachInfoAtCell(int cellX, int cellY) {
  if (cellX < 0 || cellX >= kRangeMapSide || cellY < 0 || cellY >= kRangeMapSide) return nullptr;
  return ReachAt(cellX, cellY, false);
}

int VehicleUnit::GetArrivalDir(int x, int y) {
  int cx = 0, cy = 0;
  if (!range_map || !CellOf(x, y, &cx, &cy)) return 200;
  const RangeCell& c = range_map[cx * kRangeMapSide + cy];
  int best = -1;
  for (int k = 0; k < 8; ++k)
    if (c.ap[k] > 0 && (best < 0 || c.ap[k] > c.ap[best])) best = k;
  return best < 0 ? 200 : ToWorldDir(best);
}

void VehicleUnit::UpdateTurnMask() {
  if (!range_map || !range_bytes || !footprint_mask) return;
  ClearBuffers(this);
  BuildFootprintMask(nullptr);
  FillTurnWindow(this);
  RangeSearch search(Profile(), range_map, range_bytes, tmpl ? tmpl->move_type : -1);
  RangeFootprintPass(search, footprint_mask, range_bytes, 0, kTurnWindowSide - 1);
  props.turn_mask = range_bytes[kTurnWindowSide / 2 * kRangeMapSide + kTurnWindowSide / 2];
}

void VehicleUnit::ComputeExits(int x, int y, const UnitTemplate* t, int height) {
  LogTai("\n Compute exits for land units ");
  if (!t) t = tmpl;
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
      for (int r = 0; r < kFootprintMaskSide; ++r) {
        const int ei = i - c + r;
        if (ei < 0 || ei >= kExitMaskSize) continue;
        for (int s = 0; s < kFootprintMaskSide; ++s) {
          const int ej = j - c + s;
          if (ej < 0 || ej >= kExitMaskSize) continue;
          mask[ei][ej] &= ~kExitBits | footprint_mask[r * kFootprintMaskSide + s];
        }
      }
    }
}

int VehicleUnit::RTFindRangeStart() {
  LogTai("\n\t\t\t\t\tRTFindRangeStart ( %s )", tmpl ? tmpl->name.c_str() : "");
  auto state = std::make_unique<RangeSearchState>();
  ClearBuffers(this);
  if (props.ap_per_move == 0 || props.ap < props.ap_per_move || props.energy < props.energy_per_move || !range_map ||
      !range_bytes || !footprint_mask) {
    props.range_search.reset();
    return kRtDone;
  }
  state->start_facing = static_cast<uint8_t>(ToRangeFacing(props.direction));
  state->move_type = static_cast<uint8_t>(tmpl ? tmpl->move_type : 0);
  state->lists.head_x[state->start_facing] = state->lists.tail_x[state->start_facing] = kCentre;
  state->lists.head_y[state->start_facing] = state->lists.tail_y[state->start_facing] = kCentre;
  props.range_search = std::move(state);
  return kRtSetUp;
}

int VehicleUnit::RTFindRangeRun1() {
  auto* state = dynamic_cast<RangeSearchState*>(props.range_search.get());
  if (!state || !range_map || !range_bytes || !footprint_mask) {
    LogTai("\n\t\t\tRTFindRangeRun1: no range search running");
    return kRtRunning;
  }
  BuildFootprintMask(nullptr);
  RangeSearch search(Profile(), range_map, range_bytes, state->move_type);
  RangeFootprintPass(search, footprint_mask, range_bytes, 0, kRangeMapSide - 1);
  uint8_t& own = range_bytes[kCentre * kRangeMapSide + kCentre];
  props.turn_mask = own;
  const int k0 = state->start_facing;
  if (!(own & RangeAxisBit(k0)) || IsCostRefused(search.CellCost(kCentre, kCentre)))
    own = static_cast<uint8_t>(own | RangeAxisBit(k0));
  const RangeBudgets b = GetRangeBudgets(this, kRangeCellsLong);
  RecordRangeBudget(range_map, b);
  state->costs = ComputeRangeStepCosts(Profile(), props.ap_per_move, props.energy_per_move);
  search.Start(kCentre, kCentre, k0, 10 * b.ap, 10 * b.energy);
  state->lists = search.lists;
  LogTai("\t\t\tRTFindRangeRun1 ( %s ) : place for unit", tmpl ? tmpl->name.c_str() : "");
  return kRtRunning;
}

int VehicleUnit::RTFindRangeRun2() {
  const auto* state = dynamic_cast<const RangeSearchState*>(props.range_search.get());
  return RunRangeSlice(this, Profile(), state ? state->move_type : -1) ? kRtDone : kRtRunning;
}

void RegisterVehicleClasses() {
  // STUB: "Turreted vehicles" gives these their turret classes; until then they plan as vehicles.
  static const char* const kNames[] = {"UnitAnt",    "UnitArchimedes", "UnitComet",   "UnitDogster", "UnitKlaywor",
                                       "UnitMagpie", "UnitNashorn",    "UnitOrion",   "UnitPulsar",  "UnitSamurai",
                                       "UnitSnake",  "UnitTrogos",     "UnitVulture", "UnitXodom",   "UnitBNR",
                                       "UnitVulkanum", "UnitBuggy",    "UnitRanger",  "UnitMine"};
  for (const char* name : kNames) RegisterObjectClass(name, []() -> Entity* { return new VehicleUnit(); });
}
