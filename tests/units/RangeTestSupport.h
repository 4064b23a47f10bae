#pragma once
// What the range-search tests of the movement classes share: the unit's move points and a path's
// steps in a comparable form.
#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <cstdint>
#include <vector>

#include "objects/Entity.h"
#include "screens/GameView.h"
#include "units/RangeMap.h"
#include "units/UnitBase.h"
#include "units/UnitPath.h"

namespace rangetest {

inline void SetMovePoints(UnitBase* u, int apMove, int ap, int accMove, int energy) {
  u->props.ap_per_move = apMove;
  u->props.ap = ap;
  u->props.energy_per_move = accMove;
  u->props.energy = energy;
}

// The steps as (kind, count, world direction).
using Step = std::array<uint32_t, 3>;
inline std::vector<Step> PathSteps(const UnitPath& p) {
  std::vector<Step> out;
  for (int i = 0; i < UnitPath::kMaxSteps && p.GetKindAt(i) != UnitPath::kEnd; ++i)
    out.push_back({p.GetKindAt(i), p.GetCountAt(i), p.GetDirAt(i)});
  return out;
}

// A unit at (x, y) facing world direction 0 with 300 AP (APMove 2) and 900 energy (AccMove 5):
// under the short range and without it, the reach query 10 cells ahead reports what the path
// there ends with, the 60 AP the ten steps cost taken off.
inline void ExpectReachAgreesWithPath(UnitBase* unit, int x, int y) {
  SetMovePoints(unit, 2, 300, 5, 900);
  for (bool shortRange : {true, false}) {
    ShortRangePlanning = shortRange;
    unit->ComputeMoveRange();
    std::unique_ptr<UnitPath> path(unit->MakePath(x + 30, y, 0));
    std::unique_ptr<ReachInfo> reach(unit->GetReachInfo(x + 30, y));
    ASSERT_TRUE(path && reach);
    EXPECT_EQ(reach->ap_left[0], path->GetFinalAP()) << shortRange;
    EXPECT_EQ(reach->energy_left[0], path->GetFinalEnergy()) << shortRange;
    EXPECT_EQ(path->GetFinalAP(), 300u - 60u) << shortRange;
  }
  ShortRangePlanning = false;
}

// Runs the AI's sliced range search to its end, frame after frame as the tactical AI does; the
// number of slices it took.
template <typename U>
int RunSlicedSearch(U* u) {
  EXPECT_EQ(u->RTFindRangeStart(), U::kRtSetUp);
  u->RTFindRangeFillStart();
  u->RTFindRangeFillTerrain();
  u->RTFindRangeFillTerrain();
  u->RTFindRangeFillUnits();
  EXPECT_EQ(u->RTFindRangeRun1(), U::kRtRunning);
  int slices = 1;
  while (u->RTFindRangeRun2() == U::kRtRunning) ++slices;
  return slices;
}

}  // namespace rangetest
