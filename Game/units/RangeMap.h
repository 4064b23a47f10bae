#pragma once
// The range map of unit planning: 101 x 101 cells around the planning unit with, per arrival
// slot, the action points and energy left in tenths. Here: its budgets, the terrain and blocking
// fills of the map and of the exit mask, the tactical AI's fill spread over three frames, and the
// overlay drawing (the UnitBase operations are in RangeMap.cpp).
#include <cstdint>
#include <functional>

#include "objects/Entity.h"
#include "units/UnitWorkBuffers.h"

class UnitBase;

constexpr int kRangeMapCentre = 50;
// Cells a search may spread from the unit, and the short range of water planning.
constexpr int kRangeCellsLong = 45;
constexpr int kRangeCellsShort = 25;
// From the unit to the lower corner of the map of 3-unit cells, and the span of that map.
constexpr int kRangeMapHalfSpan = 151;
constexpr int kRangeMapSpan = 303;
constexpr int kMaxBlockingCandidates = 768;
// The largest budget whose tenths still fit the map's 16-bit words.
constexpr int kMaxRangeBudget = 65535 / 10;

// Terrain byte: bits 0-3 the terrain kind, 4-6 the slope class (4 also blocked by an object).
constexpr uint8_t kRangeKindMask = 0x0F;
constexpr int kRangeSlopeShift = 4;
constexpr uint8_t kRangeSlopeMask = 7u << kRangeSlopeShift;
constexpr int kSlopeBlocked = 4;
// Marks word: bits 10-11 the refusal mark (1 range cut, 2 cell refuses the axis, 3 out of points).
constexpr int kRangeMarkShift = 10;
constexpr uint16_t kRangeMarkMask = 3u << kRangeMarkShift;

// The tactical AI's states around the fill.
constexpr int kRtStateFillStart = 72, kRtStateFillTerrain = 73, kRtStateFillUnits = 74, kRtStateRun1 = 69;

// The budgets a search starts with, in whole points.
struct RangeBudgets {
  int ap = 0;
  int energy = 0;
};
// For a search spreading at most cells cells: min(action points, APMove x cells x cell size) and
// the energy that many moves cost, both at most kMaxRangeBudget; 0 without APMove.
RangeBudgets GetRangeBudgets(const UnitBase* unit, int cells);
// The cells of the searches: the short range while the view plans for a water unit.
int PlanningRangeCells();
// A value in tenths as the map stores it, held at 65535.
uint16_t ToTenths(int64_t value);

// The static objects of the 64-unit object cells from (x0, y0) to (x1, y1) (grid offsets,
// inclusive) that are not dying.
void ForEachCellObject(int64_t x0, int64_t y0, int64_t x1, int64_t y1, const std::function<void(Entity*)>& f);

// The unit whose range map the movement classes compute last; FillRangeMapTerrain works only once
// one was recorded. A unit that goes away is forgotten.
void SetRangeMapOwner(UnitBase* unit);
UnitBase* RangeMapOwner();
bool RangeMapOwnerRecorded();
void ForgetRangeMapOwner(const UnitBase* unit);

// The state of the tactical AI's fill while it runs, in the unit's props.
struct RangeFillState : RealTimeState {
  int32_t count = 0;         // ids collected
  int32_t progress = 0;
  int32_t terrain_rows = 0;  // 101 once the terrain is filled
  int32_t origin_x = 0, origin_y = 0;  // the map's lower corner, offset coordinates
  int32_t ids[kMaxBlockingCandidates] = {};
};

// The vehicles' turn window: 31 x 31 cells of the range map from 46 units below the unit, with the
// raw terrain and slope of the tiles and the footprints of the entities around as blocked cells.
constexpr int kTurnWindowSide = 31, kTurnWindowHalf = 46, kTurnWindowReach = 156;
void FillTurnWindow(UnitBase* unit);

// The slope class at a world point from five height samples 8 units apart: (highest - lowest) / 4,
// at most 4.
int RangeSlopeClassAt(int x, int y);
