// The infantry's one-state range search on open road (no grid: every cell reads road): step and
// turn costs, the fewer turns winning a tie, refusals, paths, the arrival direction and the reach
// queries with the turn to each facing.
#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <vector>

#include "core/ObjectFactory.h"
#include "objects/EntityWorldFixture.h"
#include "screens/GameView.h"
#include "units/InfantryUnit.h"
#include "units/RangeSearch.h"
#include "units/RangeTestSupport.h"
#include "units/UnitPath.h"

namespace {

constexpr int C = kRangeMapCentre;
constexpr int X = 300, Y = 600;

class SoldierOnRoad : public EntityWorld {
 protected:
  void SetUp() override {
    EntityWorld::SetUp();
    UnitTemplate* type = Template(7, 1);
    type->move_type = MOVE_INFANTRY;
    unit = Make<InfantryUnit>(0, type);
    unit->SetPosition(X, Y, 0, false, false);
    unit->BindSharedWorkBuffers();
    Points(2, 100, 5, 200);
  }
  void TearDown() override {
    ShortRangePlanning = false;
    EntityWorld::TearDown();
  }
  void Points(int apMove, int ap, int accMove, int energy) { rangetest::SetMovePoints(unit, apMove, ap, accMove, energy); }
  const RangeCell& At(int x, int y) const { return unit->range_map[x * kRangeMapSide + y]; }
  static std::vector<rangetest::Step> Steps(const UnitPath& p) { return rangetest::PathSteps(p); }
  InfantryUnit* unit = nullptr;
};

// 1000 tenths in straight steps of 60: sixteen cells, the seventeenth out of points.
TEST_F(SoldierOnRoad, SixteenStraightCellsAndThePathThere) {
  unit->ComputeMoveRange();
  EXPECT_EQ(At(C, C).ap[0], 1000);
  EXPECT_EQ(At(C, C).energy[0], 2000);
  EXPECT_EQ(unit->props.turn_mask, 15);
  EXPECT_EQ(At(C + 16, C).ap[0], 40);
  EXPECT_EQ(At(C + 16, C).energy[0], 1760);
  EXPECT_EQ(At(C + 17, C).ap[0], 0);
  EXPECT_EQ(RefusalOf(At(C + 17, C).marks[0]), kMarkPoints);
  // One entry per cell: the others stay empty.
  for (int k = 1; k < 8; ++k) EXPECT_EQ(At(C + 3, C).ap[k], 0) << k;

  std::unique_ptr<UnitPath> path(unit->MakePath(X + 48, Y, 0));
  ASSERT_TRUE(path);
  EXPECT_EQ(path->GetFinalAP(), 4u);
  EXPECT_EQ(path->GetFinalEnergy(), 176u);
  EXPECT_EQ(path->GetMoveCount(), 16u);
  using S = std::array<uint32_t, 3>;
  EXPECT_EQ(Steps(*path), (std::vector<S>{{UnitPath::kTurn, 0, 0}, {UnitPath::kMove, 16, 0}}));
  EXPECT_EQ(unit->MakePath(X + 51, Y, 0), nullptr);   // the 17th cell
  EXPECT_EQ(unit->MakePath(X + 400, Y, 0), nullptr);  // off the map
  // Arriving facing the other way costs four tenths more.
  std::unique_ptr<UnitPath> back(unit->MakePath(X + 48, Y, 4));
  ASSERT_TRUE(back);
  EXPECT_EQ(back->GetFinalAP(), 3u);  // (40 - 4) / 10
}

// A turn costs a tenth of an AP and no energy; of two routes with the same steps the one with
// fewer turns wins.
TEST_F(SoldierOnRoad, TurnsCostATenthAndLoseTheTie) {
  struct Case {
    int direction;  // the soldier's world direction at the start
    int x, y, ap, energy, lastStep;
  } cases[] = {
      {0, C + 1, C - 1, 1000 - 84 - 1, 2000 - 20, 1},  // one diagonal step, turning 45 degrees
      {7, C + 1, C - 1, 1000 - 84, 2000 - 20, 1},      // already facing that way
      {0, C + 2, C - 1, 1000 - 60 - 84 - 1, 2000 - 35, 1},  // straight on, then one turn
      {7, C + 2, C - 1, 1000 - 84 - 60 - 1, 2000 - 35, 0},  // diagonal first, then one turn
      {0, C - 1, C, 1000 - 60 - 4, 2000 - 15, 4},           // turning round
  };
  for (const Case& c : cases) {
    unit->props.direction = c.direction;
    unit->ComputeMoveRange();
    EXPECT_EQ(At(c.x, c.y).ap[0], c.ap) << c.direction << " " << c.x - C << "," << c.y - C;
    EXPECT_EQ(At(c.x, c.y).energy[0], c.energy) << c.direction << " " << c.x - C << "," << c.y - C;
    EXPECT_EQ(LastStepOf(At(c.x, c.y).marks[0]), c.lastStep) << c.direction << " " << c.x - C << "," << c.y - C;
    EXPECT_EQ(ArrivalOf(At(c.x, c.y).marks[0]), c.lastStep);
  }
  // The path with one turn: east, then north-east, arriving facing north.
  unit->props.direction = 0;
  unit->ComputeMoveRange();
  std::unique_ptr<UnitPath> path(unit->MakePath(X + 6, Y - 3, 1));
  ASSERT_TRUE(path);
  using S = std::array<uint32_t, 3>;
  EXPECT_EQ(Steps(*path), (std::vector<S>{{UnitPath::kTurn, 0, 0},
                                          {UnitPath::kMove, 1, 0},
                                          {UnitPath::kTurn, 0, 7},
                                          {UnitPath::kMove, 1, 7},
                                          {UnitPath::kTurn, 0, 1}}));
  EXPECT_EQ(path->GetFinalAP(), (855u - 2u) / 10u);
}

// A closed cell (byte 0) is refused with mark 10; the engine never enters it in either search.
TEST(InfantrySearch, ClosedCellsAndZeroCostAreRefused) {
  std::vector<RangeCell> cells(kRangeMapCells);
  std::vector<uint8_t> bytes(kRangeMapCells, 1);
  bytes[(C + 1) * kRangeMapSide + C] = 0;
  cells[(C - 1) * kRangeMapSide + C].terrain = 10;  // the kind that costs 0
  RangeSearch s(RangeProfile::Infantry(), cells.data(), bytes.data(), MOVE_INFANTRY);
  s.costs = ComputeRangeStepCosts(RangeProfile::Infantry(), 2, 5);
  s.Start(C, C, 0, 1000, 2000);
  s.Run();
  const RangeCell& closed = cells[(C + 1) * kRangeMapSide + C];
  const RangeCell& free = cells[(C - 1) * kRangeMapSide + C];
  EXPECT_EQ(closed.ap[0], 0);
  EXPECT_EQ(RefusalOf(closed.marks[0]), kMarkAxis);
  EXPECT_EQ(free.ap[0], 0);
  EXPECT_EQ(RefusalOf(free.marks[0]), kMarkPoints);
  // Behind the closed cell the soldier walks round it: two diagonals, one turn each way.
  EXPECT_EQ(cells[(C + 2) * kRangeMapSide + C].ap[0], 1000 - 84 - 1 - 84 - 2);
}

TEST_F(SoldierOnRoad, ArrivalDirAndReachQueries) {
  unit->ComputeMoveRange();
  EXPECT_EQ(unit->GetArrivalDir(X + 3, Y - 3), 7);  // range direction 1
  EXPECT_EQ(unit->GetArrivalDir(X, Y + 6), 2);
  EXPECT_EQ(unit->GetArrivalDir(X + 60, Y), 200);   // beyond the range
  EXPECT_EQ(unit->GetArrivalDir(X + 400, Y), 200);  // off the map

  // 40 tenths at the 16th cell, facing range direction 0: a quarter turn leaves 38, a half 36.
  std::unique_ptr<ReachInfo> byCell(unit->GetReachInfoAtCell(C + 16, C));
  std::unique_ptr<ReachInfo> byPoint(unit->GetReachInfo(X + 48, Y));
  ASSERT_TRUE(byCell && byPoint);
  EXPECT_EQ(byCell->dir_mask, 0xFFu);
  EXPECT_EQ(byCell->ap_left[0], 4);
  EXPECT_EQ(byCell->ap_left[2], 3);
  EXPECT_EQ(byCell->ap_left[4], 3);
  EXPECT_EQ(byCell->energy_left[4], 175);  // (1760 - 4) / 10
  for (int i = 0; i < 8; ++i) {
    const int j = (8 - i) & 7;
    EXPECT_EQ(byCell->ap_left[i], byPoint->ap_left[j]) << i;
    EXPECT_EQ(byCell->energy_left[i], byPoint->energy_left[j]) << i;
  }
  // With two tenths left the soldier cannot turn further than 90 degrees.
  RangeCell& c = unit->range_map[(C + 3) * kRangeMapSide + C];
  c.ap[0] = 2;
  std::unique_ptr<ReachInfo> low(unit->GetReachInfoAtCell(C + 3, C));
  EXPECT_EQ(low->dir_mask, 0xC7u);  // up to 90 degrees either way
  std::unique_ptr<ReachInfo> none(unit->GetReachInfoAtCell(C + 30, C));
  EXPECT_EQ(none->dir_mask, 0u);
  EXPECT_EQ(unit->GetReachInfoAtCell(-1, C), nullptr);
}

// The reach queries answer with the budget the map was built with.
TEST_F(SoldierOnRoad, ReachAgreesWithThePathUnderShortRange) {
  rangetest::ExpectReachAgreesWithPath(unit, X, Y);
}

TEST_F(SoldierOnRoad, NothingToPlanWithoutPoints) {
  Points(0, 100, 5, 200);
  unit->ComputeMoveRange();
  EXPECT_EQ(At(C, C).ap[0], 0);
  EXPECT_EQ(unit->MakePath(X + 3, Y, 0), nullptr);
  EXPECT_EQ(unit->GetArrivalDir(X, Y), 200);
  EXPECT_EQ(unit->RTFindRangeStart(), InfantryUnit::kRtDone);
  EXPECT_EQ(unit->props.range_search, nullptr);
}

TEST_F(SoldierOnRoad, TraceLongerThanThePathRecordIsRefused) {
  unit->ComputeMoveRange();
  // Two cells that each claim to be entered from the other.
  RangeCell& a = unit->range_map[C * kRangeMapSide + C];
  RangeCell& b = unit->range_map[(C + 1) * kRangeMapSide + C];
  a.marks[0] = static_cast<uint16_t>(4 << kArrivalShift | 4 << kLastStepShift);
  b.marks[0] = static_cast<uint16_t>(0 << kArrivalShift | 0 << kLastStepShift);
  EXPECT_EQ(unit->MakePath(X + 3, Y, 0), nullptr);
}

}  // namespace
