// The facing range search of the ground vehicles: step costs, refusal marks, turns in place,
// reverse moves and sidesteps on synthetic maps, the footprint masks, paths from the map and the
// reach queries of a vehicle on open road.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <memory>
#include <vector>

#include "core/ObjectFactory.h"
#include "objects/EntityWorldFixture.h"
#include "screens/GameView.h"
#include "units/RangeSearch.h"
#include "units/RangeTestSupport.h"
#include "units/UnitClasses.h"
#include "units/UnitPath.h"
#include "units/VehicleUnit.h"

namespace {

constexpr int C = kRangeMapCentre;
constexpr int kRoad = 0, kClosed = 10;  // terrain bytes: road, the kind that costs 0

// A map of road for a wheeled vehicle with the given open axes at the start cell.
struct Map {
  std::vector<RangeCell> cells = std::vector<RangeCell>(kRangeMapCells);
  std::vector<uint8_t> bytes = std::vector<uint8_t>(kRangeMapCells, 15);
  RangeCell& at(int x, int y) { return cells[x * kRangeMapSide + y]; }
  uint8_t& open(int x, int y) { return bytes[x * kRangeMapSide + y]; }

  // APMove 2, AccMove 5 unless given; start entry 1000 / 2000 in facing k0.
  void Search(int k0, int apMove = 2, int accMove = 5, int ap = 1000, int energy = 2000, bool spare = false,
              int moveType = MOVE_WHEEL) {
    RangeSearch s(RangeProfile::Vehicle(), cells.data(), bytes.data(), moveType);
    s.costs = ComputeRangeStepCosts(RangeProfile::Vehicle(), apMove, accMove);
    s.spare = spare;
    s.Start(C, C, k0, ap, energy);
    s.Run();
  }
};

TEST(RangeSearch, StepCostsInSinglePrecision) {
  struct Case {
    int apMove, accMove, apStraight, apDiag, energyStraight, energyDiag;
  } cases[] = {{2, 5, 60, 84, 15, 20}, {1, 10, 30, 42, 30, 41}, {3, 1, 90, 126, 3, 4}};
  for (const Case& c : cases) {
    const RangeStepCosts s = ComputeRangeStepCosts(RangeProfile::Vehicle(), c.apMove, c.accMove);
    EXPECT_EQ(s.ap_straight, c.apStraight);
    EXPECT_EQ(s.ap_diag, c.apDiag);
    EXPECT_EQ(s.energy_straight, c.energyStraight);
    EXPECT_EQ(s.energy_diag, c.energyDiag) << "AccMove " << c.accMove;
  }
}

// The worked cases: what an entry holds after the search, and the refusal marks beside it. The
// points a step leaves are rounded once, after the whole sum: 60 x 2.4 and 30 x 1.4 are not
// rounded to single precision on their own.
TEST(RangeSearch, WorkedEntries) {
  constexpr uint8_t kMud = 3, kLevelGround = 2;  // wheels pay 2.4 in mud, chains 1.4 on level ground
  struct Case {
    const char* what;
    int k0;
    uint8_t startOpen;  // axes open at the start cell
    int x, y, facing;   // the entry looked at
    int ap, energy, lastStep;
    // The cell C + 1 ahead, the search's start and the refusal mark of the entry (-1: unchecked).
    uint8_t ahead = kRoad;
    int moveType = MOVE_WHEEL, apMove = 2, startAp = 1000;
    bool spare = false;
    int refusal = -1;
  } cases[] = {
      {"175 - 60 x 2.4 leaves 30.99999", 0, 1, C + 1, C, 0, 30, 1985, 0, kMud, MOVE_WHEEL, 2, 175},
      {"42 - 30 x 1.4 leaves less than a tenth: nothing stored, no mark", 0, 1, C + 1, C, 0, 0, 0, 0, kLevelGround,
       MOVE_CHAIN, 1, 42, true, 0},
      {"16th straight cell", 0, 15, C + 16, C, 0, 40, 1760, 0},
      {"diagonal step with a turn of one tenth", 0, 15, C + 1, C - 1, 1, 915, 1980, 1},
      {"backing up one cell", 0, 1, C - 1, C, 0, 925, 1985, 4},
      {"sidestep at 45 degrees", 0, 5, C + 1, C - 1, 0, 925, 1985, 1},
      {"sidestep at 135 degrees, truncated", 0, 5, C - 1, C - 1, 0, 906, 1985, 3},
      {"straight sidestep of a diagonal facing", 1, 10, C + 1, C, 1, 895, 1980, 0},
      {"straight sidestep at 135 degrees", 1, 10, C, C + 1, 1, 868, 1980, 6},
  };
  for (const Case& c : cases) {
    Map m;
    m.open(C, C) = c.startOpen;
    m.at(C + 1, C).terrain = c.ahead;
    m.Search(c.k0, c.apMove, 5, c.startAp, 2000, c.spare, c.moveType);
    const RangeCell& e = m.at(c.x, c.y);
    EXPECT_EQ(e.ap[c.facing], c.ap) << c.what;
    EXPECT_EQ(e.energy[c.facing], c.energy) << c.what;
    EXPECT_EQ(LastStepOf(e.marks[c.facing]), c.lastStep) << c.what;
    if (c.refusal >= 0) {
      EXPECT_EQ(RefusalOf(e.marks[c.facing]), c.refusal) << c.what;
    }
  }
}

TEST(RangeSearch, RefusalMarks) {
  {  // AP 1000 in steps of 60: the 17th straight cell is out of points.
    Map m;
    m.Search(0);
    EXPECT_EQ(m.at(C + 17, C).ap[0], 0);
    EXPECT_EQ(RefusalOf(m.at(C + 17, C).marks[0]), kMarkPoints);
  }
  {  // The cap of 45 cells cut the range of a unit with points to spare.
    Map m;
    m.Search(0, 1, 5, 1350, 2000, ComputeRangeSpare(RangeProfile::Vehicle(), 200, 200, {135, 200}, 1, 5));
    EXPECT_EQ(m.at(C + 44, C).ap[0], 30);
    EXPECT_EQ(m.at(C + 45, C).ap[0], 0);  // 1350 - 45 x 30 leaves nothing
    EXPECT_EQ(RefusalOf(m.at(C + 45, C).marks[0]), kMarkSpare);
  }
  {  // A cell whose terrain costs 0 is never entered, though its axes are open.
    Map m;
    m.at(C + 1, C).terrain = kClosed;
    m.Search(0);
    for (int k = 0; k < 8; ++k) EXPECT_EQ(m.at(C + 1, C).ap[k], 0);
    EXPECT_EQ(RefusalOf(m.at(C + 1, C).marks[0]), kMarkPoints);
  }
  {  // A cell that does not take the body along the axis.
    Map m;
    m.open(C + 1, C) = 14;
    m.Search(0);
    EXPECT_EQ(RefusalOf(m.at(C + 1, C).marks[0]), kMarkAxis);
  }
}

TEST(RangeSearch, SpareNeedsPointsBeyondTheBudget) {
  EXPECT_TRUE(ComputeRangeSpare(RangeProfile::Vehicle(), 200, 200, {135, 200}, 1, 5));
  EXPECT_FALSE(ComputeRangeSpare(RangeProfile::Vehicle(), 100, 200, {100, 200}, 2, 5));
}

TEST(RangeSearch, TurnInPlaceNeedsTheSweptAxes) {
  for (uint8_t open : {uint8_t{15}, uint8_t{7}}) {
    Map m;
    m.open(C, C) = open;
    RangeSearch s(RangeProfile::Vehicle(), m.cells.data(), m.bytes.data(), MOVE_WHEEL);
    s.Start(C, C, 0, 1000, 2000);
    EXPECT_EQ(m.at(C, C).ap[4], open == 15 ? 996 : 0);  // 180 degrees: four tenths, all four axes
    EXPECT_EQ(m.at(C, C).ap[2], 998);  // 90 degrees sweeps three axes
    EXPECT_EQ(m.at(C, C).ap[1], 999);
    EXPECT_EQ(m.at(C, C).energy[1], 1999);
    EXPECT_EQ(ArrivalOf(m.at(C, C).marks[1]), 0);
  }
}

TEST(RangeSearch, SweepMasks) {
  const int row0[8] = {1, 3, 7, 15, 15, 15, 13, 9};
  for (int b = 0; b < 8; ++b) EXPECT_EQ(RangeSweepMask(0, b), row0[b]) << b;
  EXPECT_EQ(RangeSweepMask(6, 2), 15);
  EXPECT_EQ(RangeSweepMask(3, 5), 8 | 1 | 2);
}

TEST(RangeSearch, FootprintMasks) {
  std::vector<uint8_t> mask(kFootprintMaskSide * kFootprintMaskSide);
  auto at = [&](int dr, int dc) { return mask[(15 + dr) * kFootprintMaskSide + 15 + dc]; };
  BuildRangeFootprintMask(mask.data(), 4, 2, false);  // L = 12, W = 6
  struct Case {
    int dr, dc, bits;
  } cases[] = {{0, 0, 0}, {0, 1, 0}, {1, 0, 0}, {1, 1, 0}, {0, 2, 1}, {2, 0, 4},   {1, 2, 3},  {2, 1, 6},
               {2, 2, 7}, {3, 0, 15}, {-1, 2, 9}, {0, -2, 1}, {-2, 0, 4}, {-2, -1, 6}, {-1, -2, 3}, {12, 12, 15}};
  for (const Case& c : cases) EXPECT_EQ(at(c.dr, c.dc), c.bits) << c.dr << "," << c.dc;
  // The exit mask keeps a cell more around the body.
  BuildRangeFootprintMask(mask.data(), 4, 2, true);
  EXPECT_EQ(at(0, 2), 0);
  EXPECT_EQ(at(0, 3), 1);
  EXPECT_EQ(at(4, 0), 4);
  EXPECT_EQ(at(4, 3), 15);
}

// ---- The vehicle on open road (no grid: every cell reads road) ----

class VehicleOnRoad : public EntityWorld {
 protected:
  void SetUp() override {
    EntityWorld::SetUp();
    type = Template(12, 1);
    type->move_type = MOVE_WHEEL;
    type->footprint.length = 3;
    type->footprint.width = 3;
    unit = Make<VehicleUnit>(0, type);
    unit->SetPosition(300, 600, 0, false, false);
    unit->BindSharedWorkBuffers();
    Points(2, 100, 5, 200);
  }
  void TearDown() override {
    ShortRangePlanning = false;
    EntityWorld::TearDown();
  }
  void Points(int apMove, int ap, int accMove, int energy) { rangetest::SetMovePoints(unit, apMove, ap, accMove, energy); }
  static std::vector<rangetest::Step> Steps(const UnitPath& p) { return rangetest::PathSteps(p); }
  UnitTemplate* type = nullptr;
  VehicleUnit* unit = nullptr;
};

TEST_F(VehicleOnRoad, StraightPathEndsWithTheWorkedPoints) {
  unit->ComputeMoveRange();
  const RangeCell& start = unit->range_map[C * kRangeMapSide + C];
  EXPECT_EQ(start.ap[0], 1000);
  EXPECT_EQ(start.energy[0], 2000);
  EXPECT_EQ(unit->props.turn_mask, 15);

  std::unique_ptr<UnitPath> path(unit->MakePath(300 + 48, 600, 0));
  ASSERT_TRUE(path);
  EXPECT_EQ(path->GetFinalAP(), 4u);
  EXPECT_EQ(path->GetFinalEnergy(), 176u);
  EXPECT_EQ(path->GetMoveCount(), 16u);
  // The turn to the facing held is kept at the start; the repeated ones between moves are dropped
  // and the sixteen moves are one step.
  using S = std::array<uint32_t, 3>;
  EXPECT_EQ(Steps(*path), (std::vector<S>{{UnitPath::kTurn, 0, 0}, {UnitPath::kMove, 16, 0}}));
  EXPECT_EQ(path->GetAPAt(15), 4u);
  EXPECT_EQ(path->GetEnergyAt(0), 198u);

  EXPECT_EQ(unit->MakePath(300 + 51, 600, 0), nullptr);  // the 17th cell
  EXPECT_EQ(unit->MakePath(300 + 400, 600, 0), nullptr);  // off the map
}

TEST_F(VehicleOnRoad, PathTracesTheArrivalFacingTwice) {
  // Facing world direction 2 (range facing 6, steps of (0, 1)); two cells behind, turning round
  // twice (4 tenths each) beats backing up (75 each). The entry in facing 6 there was made by the
  // turn closure, so the trace goes through its arrival facing to the entry driven into.
  unit->props.direction = 2;
  unit->ComputeMoveRange();
  const RangeCell& behind = unit->range_map[C * kRangeMapSide + C - 2];
  EXPECT_EQ(ArrivalOf(behind.marks[6]), 2);
  EXPECT_EQ(behind.ap[6], 1000 - 4 - 120 - 4);
  std::unique_ptr<UnitPath> path(unit->MakePath(300, 600 - 6, 2));
  ASSERT_TRUE(path);
  using S = std::array<uint32_t, 3>;
  EXPECT_EQ(Steps(*path), (std::vector<S>{{UnitPath::kTurn, 0, 6}, {UnitPath::kMove, 2, 6}, {UnitPath::kTurn, 0, 2}}));
  EXPECT_EQ(path->GetFinalAP(), 87u);
}

TEST_F(VehicleOnRoad, APathThatBacksUpAndTurnsLooksOutFromTheFacingHeld) {
  // Facing world direction 0 where only that axis is open, the cell behind open all round: the
  // way to stand there facing world 6 is to back up one cell and turn there (0, 7, 6). An enemy
  // at about 290 degrees is out of the cone at 0 and at 5 but in it at 7: the walk out meets it
  // on the first 45 degrees of that turn and stops the path facing 7. A walk that took the backward
  // step's direction (4) for the facing would turn through 5 and stop at 6: a turn the unit never
  // makes, and on a cell with one axis open a facing it cannot turn or drive from.
  PlayerTable& players = thePlayerTable();
  players.records[0].visibility_mask = 1 << 0;
  players.records[1].visibility_mask = 1 << 1;
  unit->props.direction = 0;
  unit->props.sight_range = 200;
  auto* enemy = Make<VehicleUnit>(1, type);
  enemy->SetPosition(314, 553, 0, false, false);
  std::memset(unit->range_map, 0, sizeof(RangeCell) * kRangeMapCells);
  std::memset(unit->range_bytes, 15, kRangeMapCells);
  unit->range_bytes[C * kRangeMapSide + C] = 1;
  RangeSearch s(RangeProfile::Vehicle(), unit->range_map, unit->range_bytes, MOVE_WHEEL);
  s.costs = ComputeRangeStepCosts(RangeProfile::Vehicle(), 2, 5);
  s.Start(C, C, 0, 1000, 2000);
  s.Run();
  std::unique_ptr<UnitPath> path(unit->MakePath(300 - 3, 600, 6));
  ASSERT_TRUE(path);
  using S = std::array<uint32_t, 3>;
  EXPECT_EQ(Steps(*path), (std::vector<S>{{UnitPath::kTurn, 0, 0},
                                          {UnitPath::kMove, 1, 4},
                                          {UnitPath::kTurn, 0, 7},
                                          {UnitPath::kStop, 0, 0}}));
}

TEST_F(VehicleOnRoad, ArrivalDirAndMirroredReachQueries) {
  unit->ComputeMoveRange();
  RangeCell& c = unit->range_map[(C + 2) * kRangeMapSide + C + 1];
  std::memset(c.ap, 0, sizeof c.ap);
  c.ap[2] = c.ap[5] = 500;
  EXPECT_EQ(unit->GetArrivalDir(300 + 6, 600 + 3), 6);  // the lower facing wins the tie
  std::memset(c.ap, 0, sizeof c.ap);
  EXPECT_EQ(unit->GetArrivalDir(300 + 6, 600 + 3), 200);
  EXPECT_EQ(unit->GetArrivalDir(300 + 400, 600), 200);

  unit->ComputeMoveRange();
  std::unique_ptr<ReachInfo> byCell(unit->GetReachInfoAtCell(C + 3, C - 2));
  std::unique_ptr<ReachInfo> byPoint(unit->GetReachInfo(300 + 9, 600 - 6));
  ASSERT_TRUE(byCell && byPoint);
  EXPECT_NE(byCell->dir_mask, 0u);
  for (int i = 0; i < 8; ++i) {
    const int j = (8 - i) & 7;
    EXPECT_EQ(((byCell->dir_mask >> i) & 1), ((byPoint->dir_mask >> j) & 1));
    EXPECT_EQ(byCell->ap_left[i], byPoint->ap_left[j]);
    EXPECT_EQ(byCell->energy_left[i], byPoint->energy_left[j]);
  }
  EXPECT_EQ(unit->GetReachInfoAtCell(101, 0), nullptr);
  EXPECT_EQ(unit->GetReachInfo(300 + 400, 600), nullptr);
}

// The reach queries answer with the budget the map was built with: under the short range a unit
// with more than 75 x APMove points keeps what the path made under the same flag ends with.
TEST_F(VehicleOnRoad, ReachAgreesWithThePathUnderShortRange) {
  rangetest::ExpectReachAgreesWithPath(unit, 300, 600);
}

TEST_F(VehicleOnRoad, EmptyMapWithoutPoints) {
  Points(0, 100, 5, 200);
  unit->ComputeMoveRange();
  EXPECT_EQ(unit->range_map[C * kRangeMapSide + C].ap[0], 0);
  EXPECT_EQ(unit->MakePath(300 + 3, 600, 0), nullptr);
  EXPECT_EQ(unit->RTFindRangeStart(), VehicleUnit::kRtDone);
}

TEST_F(VehicleOnRoad, TraceLongerThanThePathRecordIsRefused) {
  unit->ComputeMoveRange();
  // Two cells that each claim to be entered from the other.
  RangeCell& a = unit->range_map[C * kRangeMapSide + C];
  RangeCell& b = unit->range_map[(C + 1) * kRangeMapSide + C];
  a.marks[0] = static_cast<uint16_t>(0 << kArrivalShift | 4 << kLastStepShift);
  b.marks[0] = static_cast<uint16_t>(0 << kArrivalShift | 0 << kLastStepShift);
  EXPECT_EQ(unit->MakePath(300 + 3, 600, 0), nullptr);
}

// However the tactical AI's search is cut into slices, it leaves the entries of the whole search.
TEST_F(VehicleOnRoad, SlicedSearchMatchesTheWholeSearch) {
  Points(1, 200, 5, 200);
  unit->ComputeMoveRange();
  std::vector<RangeCell> whole(unit->range_map, unit->range_map + kRangeMapCells);

  ASSERT_EQ(unit->RTFindRangeStart(), VehicleUnit::kRtSetUp);
  EXPECT_EQ(unit->RTFindRangeRun1(), VehicleUnit::kRtRunning);
  int slices = 1;
  while (unit->RTFindRangeRun2() == VehicleUnit::kRtRunning) ++slices;
  EXPECT_GT(slices, 1);
  EXPECT_EQ(unit->props.range_search, nullptr);
  int differing = 0;
  for (int i = 0; i < kRangeMapCells; ++i)
    for (int k = 0; k < 8; ++k)
      differing += whole[i].ap[k] != unit->range_map[i].ap[k] || whole[i].energy[k] != unit->range_map[i].energy[k];
  EXPECT_EQ(differing, 0);
}

TEST(VehicleClasses, GroundVehiclesAreMadeAsVehicles) {
  RegisterUnitClasses();
  std::unique_ptr<Entity> e(CreateObjectByName("UnitBuggy"));
  EXPECT_NE(dynamic_cast<VehicleUnit*>(e.get()), nullptr);
  EXPECT_FLOAT_EQ(static_cast<VehicleUnit*>(e.get())->min_ap_fraction, 0.1f);
}

}  // namespace
