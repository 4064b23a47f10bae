#pragma once
// Units planning with the aircraft and ship profiles on synthetic maps: their fills write open
// air or deep water everywhere and block the cells the test lists.
#include <cstring>
#include <utility>
#include <vector>

#include "core/ObjectFactory.h"
#include "scenario/UnitTemplate.h"
#include "units/AircraftUnit.h"
#include "units/RangePlanning.h"
#include "units/UnitPath.h"

namespace testsupport {

// Terrain bytes: deep water, land, and a cell under another object's footprint.
constexpr uint8_t kDeepWater = 8, kLand = 2, kBlockedSlope = 4 << 4;

inline void FillSynthetic(RangeCell* map, uint8_t open, const std::vector<std::pair<int, int>>& blocked, uint8_t closed) {
  for (int i = 0; i < kRangeMapCells; ++i) map[i].terrain = open;
  for (const auto& [x, y] : blocked) map[x * kRangeMapSide + y].terrain = closed;
}

// An aircraft in the air; other aircraft hover over the blocked cells.
struct SyntheticAircraft : AircraftUnit {
  SyntheticAircraft() { air_status = 2; }
  void FillRangeMapTerrain() override { FillSynthetic(range_map, 0, blocked, kBlockedSlope); }
  std::vector<std::pair<int, int>> blocked;
};

// A ship on deep water with land on the blocked cells.
struct SyntheticShip : UnitBase {
  void ComputeMoveRange() override { ComputeProfileRange(*this, RangeProfile::Ship(), MOVE_WATER); }
  void FillRangeMapTerrain() override { FillSynthetic(range_map, kDeepWater, blocked, kLand); }
  void BuildFootprintMask(const UnitTemplate* t) override {
    if (!t) t = tmpl;
    if (footprint_mask && t) BuildShipFootprintMask(footprint_mask, t->footprint.length, t->footprint.width, t->type_id, false);
  }
  UnitPath* MakePath(int x, int y, int dir) override {
    return MakeProfilePath(*this, RangeProfile::Ship(), x, y, dir, false, 40.0f);
  }
  ReachInfo* GetReachInfo(int x, int y) override { return ProfileReachInfo(*this, RangeProfile::Ship(), x, y); }
  int RTFindRangeRun1() override { return ProfileRangeRun1(*this, RangeProfile::Ship()); }
  int RTFindRangeRun2() override { return ProfileRangeRun2(*this, RangeProfile::Ship()); }
  std::vector<std::pair<int, int>> blocked;
};

}  // namespace testsupport
