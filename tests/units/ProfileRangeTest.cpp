// The aircraft and ship profiles of the facing range search on synthetic maps: budgets, step
// costs and their truncations, sidestep rates by facing, the ships' refusal marks and reverse step
// in the tactical AI's search, the cell mappings and the footprint masks.
#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <vector>

#include "objects/EntityWorldFixture.h"
#include "screens/GameView.h"
#include "units/ProfileUnits.h"
#include "units/RangeSearch.h"

namespace {

constexpr int C = kRangeMapCentre;
using testsupport::SyntheticAircraft;
using testsupport::SyntheticShip;

// A cell that holds only the axes given.
struct Narrow {
  int x, y;
  uint8_t open;
};

// One search from (C, C) on an open map whose start cell holds only the axes given.
struct Sky {
  std::vector<RangeCell> cells = std::vector<RangeCell>(kRangeMapCells);
  std::vector<uint8_t> bytes = std::vector<uint8_t>(kRangeMapCells, 15);
  const RangeCell& at(int x, int y) const { return cells[x * kRangeMapSide + y]; }

  Sky(const RangeProfile& p, int moveType, uint8_t terrain, int k0, uint8_t startOpen, bool sliced, Narrow narrow = {0, 0, 15}) {
    for (RangeCell& c : cells) c.terrain = terrain;
    bytes[narrow.x * kRangeMapSide + narrow.y] = narrow.open;
    bytes[C * kRangeMapSide + C] = startOpen;
    RangeSearch s(p, cells.data(), bytes.data(), moveType);
    s.costs = ComputeRangeStepCosts(p, 1, 5, sliced);
    s.sliced = sliced;
    s.Start(C, C, k0, 2700, 6750);
    s.Run();
  }
};

TEST(ProfileRange, StepCosts) {
  struct Case {
    const RangeProfile* p;
    bool sliced;
    int apMove, accMove, apStraight, apDiag, energyStraight, energyDiag;
  } cases[] = {
      {&RangeProfile::Aircraft(), false, 1, 5, 60, 84, 30, 41},
      {&RangeProfile::Aircraft(), true, 2, 10, 120, 168, 60, 83},  // reverse moves keep 1.4
      {&RangeProfile::Ship(), false, 1, 5, 90, 125, 45, 62},
      {&RangeProfile::Ship(), true, 1, 5, 90, 126, 45, 62},
      {&RangeProfile::Ship(), false, 3, 10, 270, 377, 90, 125},
  };
  for (const Case& c : cases) {
    const RangeStepCosts s = ComputeRangeStepCosts(*c.p, c.apMove, c.accMove, c.sliced);
    const std::string what = (c.p == &RangeProfile::Ship() ? "ship" : "air") + std::string(c.sliced ? " sliced" : "");
    EXPECT_EQ(s.ap_straight, c.apStraight) << what;
    EXPECT_EQ(s.ap_diag, c.apDiag) << what;
    EXPECT_EQ(s.energy_straight, c.energyStraight) << what;
    EXPECT_EQ(s.energy_diag, c.energyDiag) << what;
  }
}

// A sidestep pays by the facing kept, not by the direction of travel; the tactical AI's search
// charges diagonal facings 1.41 times the straight step, except when backing up.
TEST(ProfileRange, AircraftStepsBySidestepAndFacingParity) {
  struct Case {
    const char* what;
    int k0;
    uint8_t startOpen;
    bool sliced;
    int x, y, facing, ap, energy;
  } cases[] = {
      {"straight step", 0, 15, false, C + 1, C, 0, 2640, 6720},
      {"diagonal step with a turn", 0, 15, false, C + 1, C - 1, 1, 2615, 6709},
      {"sliced diagonal step with a turn", 0, 15, true, C + 1, C - 1, 1, 2614, 6709},
      {"straight facing, diagonal sidestep at 45", 0, 1, false, C + 1, C - 1, 0, 2625, 6720},
      {"straight facing, diagonal sidestep at 135", 0, 1, false, C - 1, C - 1, 0, 2606, 6720},
      {"diagonal facing, straight sidestep at 45", 1, 2, false, C + 1, C, 1, 2595, 6709},
      {"diagonal facing, straight sidestep at 135", 1, 2, false, C - 1, C, 1, 2568, 6709},
      {"sliced diagonal facing, straight sidestep", 1, 2, true, C + 1, C, 1, 2594, 6709},
      {"backing up diagonally", 1, 2, false, C - 1, C + 1, 1, 2595, 6709},
      {"sliced backing up keeps 1.4", 1, 2, true, C - 1, C + 1, 1, 2595, 6709},
  };
  for (const Case& c : cases) {
    // Terrain 0 costs nothing for the Air row: the aircraft still flies there.
    const Sky sky(RangeProfile::Aircraft(), MOVE_AIR, 0, c.k0, c.startOpen, c.sliced);
    EXPECT_EQ(sky.at(c.x, c.y).ap[c.facing], c.ap) << c.what;
    EXPECT_EQ(sky.at(c.x, c.y).energy[c.facing], c.energy) << c.what;
  }
}

TEST(ProfileRange, ShipStepsAndReverseOfTheSlicedSearch) {
  struct Case {
    const char* what;
    bool sliced;
    int x, y, facing, ap, energy;
  } cases[] = {
      {"diagonal step, interactive", false, C + 1, C - 1, 1, 2700 - 125 - 1, 6750 - 62},
      {"diagonal step, sliced", true, C + 1, C - 1, 1, 2700 - 126 - 1, 6750 - 62},
      // Facing 0 backing up to the lower right ends in facing 1: one turn step.
      {"diagonal reverse, interactive: 125 x 1.25 + 1", false, C - 1, C + 1, 1, 2542, 6750 - 62},
      {"diagonal reverse, sliced: 126 x (1.25 + 1) + 1", true, C - 1, C + 1, 1, 2415, 6750 - 62},
  };
  for (const Case& c : cases) {
    // Only the axis of facings 1 and 5 at the target: no turn there from facing 5 to 1.
    Sky sea(RangeProfile::Ship(), c.sliced ? MOVE_SMALL_WATER : MOVE_WATER, testsupport::kDeepWater, 0, 15, c.sliced,
            {C - 1, C + 1, 2});
    EXPECT_EQ(sea.at(c.x, c.y).ap[c.facing], c.ap) << c.what;
    EXPECT_EQ(sea.at(c.x, c.y).energy[c.facing], c.energy) << c.what;
  }
}

TEST(ProfileRange, ShipCellMapping) {
  SyntheticShip ship;
  ship.props.x = 1000;
  ship.props.y = 2000;
  struct Case {
    int offset, cell;
    bool on;
  } cases[] = {{-8, 50, true}, {0, 50, true},  {8, 50, true},   {9, 51, true},     {-9, 49, true},
               {-450, 0, true}, {-459, 0, true}, {-468, -1, false}, {450, 100, true}, {459, 101, false}};
  for (const Case& c : cases)
    for (bool query : {false, true}) {
      int cx = -7, cy = -7;
      EXPECT_EQ(ProfileCellOf(ship, RangeProfile::Ship(), 1000 + c.offset, 2000, query, &cx, &cy), c.on) << c.offset;
      EXPECT_EQ(cx, c.cell) << c.offset;
      EXPECT_EQ(cy, 50);
    }
  // Aircraft map their paths toward zero and only their queries with the half-cell shift.
  SyntheticAircraft air;
  int cx = 0, cy = 0;
  EXPECT_FALSE(ProfileCellOf(air, RangeProfile::Aircraft(), -306, 0, false, &cx, &cy));
  EXPECT_TRUE(ProfileCellOf(air, RangeProfile::Aircraft(), -306, 0, true, &cx, &cy));
  EXPECT_EQ(cx, 0);
}

TEST(ProfileRange, ShipFootprintMasks) {
  std::vector<uint8_t> mask(kFootprintMaskSide * kFootprintMaskSide);
  auto at = [&](int u, int v) { return mask[(15 + u) * kFootprintMaskSide + 15 + v]; };
  // 45 x 40: five cells by four (made five), half extents 2 and 2. UnitOrca is narrower: 34 is
  // three cells, half width 1, so it may lie two cells beside an obstacle along facing 0.
  BuildShipFootprintMask(mask.data(), 45, 40, 26, false);
  EXPECT_EQ(at(0, 2), 0);
  EXPECT_EQ(at(0, 3), 1);
  EXPECT_EQ(at(3, 3), 15);
  BuildShipFootprintMask(mask.data(), 45, 40, 27, false);
  EXPECT_EQ(at(0, 2), 1);
  EXPECT_EQ(at(2, 0), 4);
  EXPECT_EQ(at(-2, 2), 1 | 4 | 8);
  std::vector<uint8_t> orcaExit(mask.size());
  BuildShipFootprintMask(orcaExit.data(), 45, 40, 27, true);
  BuildShipFootprintMask(mask.data(), 45, 40, 26, true);
  EXPECT_EQ(orcaExit, mask);  // exits ignore the narrower width
  EXPECT_EQ(at(0, 3), 0);     // and keep a cell more
  EXPECT_EQ(at(0, 4), 1);
  // A long hull tests at most 7 cells along its length (8 for exits).
  BuildShipFootprintMask(mask.data(), 200, 20, 26, false);
  EXPECT_EQ(at(7, 0), 14);
  EXPECT_EQ(at(8, 0), 15);
  EXPECT_EQ(at(0, 2), 1);
  BuildShipFootprintMask(mask.data(), 200, 20, 26, true);
  EXPECT_EQ(at(7, 0), 14);
  EXPECT_EQ(at(0, 2), 0);
}

TEST(ProfileRange, AircraftFootprintMasks) {
  std::vector<uint8_t> mask(kFootprintMaskSide * kFootprintMaskSide);
  auto at = [&](int dr, int dc) { return mask[(15 + dr) * kFootprintMaskSide + 15 + dc]; };
  // 18 x 18: three cells, half extents 1 and 1, axes (1, 8, 4, 2).
  BuildAircraftFootprintMask(mask.data(), 18, 18, 40);
  struct Case {
    int dr, dc, bits;
  } cases[] = {{0, 0, 0},  {0, 1, 0},  {1, 1, 2},  {-1, -1, 0}, {0, 2, 3},
               {0, -2, 1}, {2, 0, 6},  {-2, 0, 4}, {2, 1, 15},  {3, 0, 15}};
  // The band of axis 2 is one-sided: (1, 1) and (0, 2) open it, their mirror images do not.
  for (const Case& c : cases) EXPECT_EQ(at(c.dr, c.dc), c.bits) << c.dr << "," << c.dc;
  // UnitEID and UnitGenom may stand beside it in every facing but the one pointing at it.
  for (int type : {12, 16}) {
    BuildAircraftFootprintMask(mask.data(), 18, 18, type);
    EXPECT_EQ(at(0, 0), 0);
    EXPECT_EQ(at(0, 1), 15 - 4);
    EXPECT_EQ(at(-1, 0), 15 - 1);
    EXPECT_EQ(at(1, 1), 15 - 8);
    EXPECT_EQ(at(1, -1), 15 - 2);
    EXPECT_EQ(at(0, 2), 3);  // beyond the centre the mask is the ordinary one
  }
  // The axis names follow the shape: a deep body (6 x 18) swaps them.
  BuildAircraftFootprintMask(mask.data(), 18, 6, 40);
  EXPECT_EQ(at(0, 1), 1 | 8 | 2);
  BuildAircraftFootprintMask(mask.data(), 6, 18, 40);
  EXPECT_EQ(at(0, 1), 4 | 2 | 8);
  EXPECT_EQ(at(1, 0), 1 | 2 | 8);
}

class AircraftInTheAir : public EntityWorld {
 protected:
  void SetUp() override {
    EntityWorld::SetUp();
    type = Template(40, 1);
    type->move_type = MOVE_AIR;
    type->footprint.length = type->footprint.width = 18;
    air = Make<SyntheticAircraft>(0, type);
    air->SetPosition(600, 900, 0, false, false);
    air->BindSharedWorkBuffers();
    air->props.ap_per_move = 1;
    air->props.ap = 300;
    air->props.energy_per_move = 5;
    air->props.energy = 2000;
  }
  void TearDown() override {
    ShortRangePlanning = false;
    EntityWorld::TearDown();
  }
  const RangeCell& Cell(int x, int y) const { return air->range_map[x * kRangeMapSide + y]; }
  UnitTemplate* type = nullptr;
  SyntheticAircraft* air = nullptr;
};

TEST_F(AircraftInTheAir, BudgetsStepsAndPaths) {
  air->ComputeMoveRange();
  EXPECT_EQ(Cell(C, C).ap[0], 2700);  // 45 cells of 6 for APMove 1
  EXPECT_EQ(Cell(C, C).energy[0], 13500);
  EXPECT_EQ(Cell(C + 45, C).ap[0], 0);
  EXPECT_EQ(Cell(C + 44, C).ap[0], 60);
  std::unique_ptr<UnitPath> path(air->MakePath(600 + 6 * 10, 900, 0));
  ASSERT_TRUE(path);
  EXPECT_EQ(path->GetFinalAP(), 300u - 270u + 210u);
  std::unique_ptr<ReachInfo> reach(air->GetReachInfo(600 + 6 * 10, 900));
  ASSERT_TRUE(reach);
  EXPECT_EQ(reach->ap_left[0], path->GetFinalAP());

  ShortRangePlanning = true;
  air->ComputeMoveRange();
  EXPECT_EQ(Cell(C, C).ap[0], 1500);
  path.reset(air->MakePath(600 + 6 * 10, 900, 0));
  reach.reset(air->GetReachInfo(600 + 6 * 10, 900));
  ASSERT_TRUE(path && reach);
  EXPECT_EQ(path->GetFinalAP(), 300u - 150u + 90u);
  EXPECT_EQ(reach->ap_left[0], path->GetFinalAP());  // the budget the map was built with

  air->air_status = 0;  // landed: nothing to reach
  air->ComputeMoveRange();
  EXPECT_EQ(Cell(C, C).ap[0], 0);
  EXPECT_EQ(air->GetArrivalDir(600, 900), 200);
}

// Other aircraft close axes, never cells; cells beyond the cap are marked 01 with points to spare.
TEST_F(AircraftInTheAir, OtherAircraftCloseAxesOnly) {
  air->props.ap = 1000;
  air->blocked = {{C + 5, C}};
  air->ComputeMoveRange();
  EXPECT_EQ(air->range_bytes[(C + 5) * kRangeMapSide + C], 0);
  EXPECT_EQ(RefusalOf(Cell(C + 3, C).marks[0]), kMarkAxis);  // the body does not fit up to it
  EXPECT_GT(Cell(C + 5, C + 3).ap[0], 0);
  EXPECT_EQ(Cell(C, C + 44).ap[6], 2700 - 2 - 44 * 60);
  EXPECT_EQ(RefusalOf(Cell(C, C + 45).marks[6]), kMarkSpare);
}

class ShipAtSea : public EntityWorld {
 protected:
  void SetUp() override {
    EntityWorld::SetUp();
    type = Template(28, 1);
    type->move_type = MOVE_WATER;
    type->footprint.length = 27;
    type->footprint.width = 9;
    ship = Make<SyntheticShip>(0, type);
    ship->SetPosition(900, 900, 0, false, false);
    ship->BindSharedWorkBuffers();
    ship->props.ap_per_move = 1;
    ship->props.ap = 1000;
    ship->props.energy_per_move = 5;
    ship->props.energy = 5000;
  }
  const RangeCell& Cell(int x, int y) const { return ship->range_map[x * kRangeMapSide + y]; }
  UnitTemplate* type = nullptr;
  SyntheticShip* ship = nullptr;
};

// With points to spare a vehicle would mark the cells beyond the cap 01; a ship marks 11, and 10
// where land refuses the axis.
TEST_F(ShipAtSea, OnlyMarksTenAndEleven) {
  for (int y = C - 3; y <= C + 3; ++y) ship->blocked.push_back({C + 8, y});
  ship->ComputeMoveRange();
  EXPECT_EQ(Cell(C, C).ap[0], 4050);
  EXPECT_EQ(Cell(C, C).energy[0], 20250);
  std::set<int> marks;
  for (int i = 0; i < kRangeMapCells; ++i)
    for (uint16_t m : ship->range_map[i].marks) marks.insert(RefusalOf(m));
  EXPECT_EQ(marks, (std::set<int>{0, kMarkAxis, kMarkPoints}));
  EXPECT_EQ(RefusalOf(Cell(C, C + 45).marks[6]), kMarkPoints);
  EXPECT_EQ(RefusalOf(Cell(C + 8, C).marks[0]), kMarkAxis);

  std::unique_ptr<UnitPath> path(ship->MakePath(900, 900 + 9 * 3, 6));
  ASSERT_TRUE(path);
  EXPECT_EQ(path->GetFinalAP(), 1000u - 405u + (4050u - 4 - 270) / 10);
}

TEST_F(ShipAtSea, SlicedSearchLeavesTheWholeSearchsEntries) {
  ship->ComputeMoveRange();
  std::vector<RangeCell> whole(ship->range_map, ship->range_map + kRangeMapCells);
  // The sliced search as its start and fills leave it, with the SmallWater row.
  ClearRangeBuffers(*ship);
  ship->FillRangeMapTerrain();
  auto state = std::make_unique<RangeSearchState>();
  state->move_type = MOVE_SMALL_WATER;
  state->lists.head_x[0] = state->lists.tail_x[0] = state->lists.head_y[0] = state->lists.tail_y[0] = C;
  ship->props.range_search = std::move(state);
  EXPECT_EQ(ship->RTFindRangeRun1(), kRangeRtRunning);
  while (ship->RTFindRangeRun2() == kRangeRtRunning) {
  }
  EXPECT_EQ(ship->props.range_search, nullptr);
  // Straight steps cost the same; diagonal ones one tenth more (126 against 125).
  EXPECT_EQ(ship->range_map[(C + 10) * kRangeMapSide + C].ap[0], whole[(C + 10) * kRangeMapSide + C].ap[0]);
  EXPECT_EQ(ship->range_map[(C + 3) * kRangeMapSide + C - 3].ap[1] + 3,
            whole[(C + 3) * kRangeMapSide + C - 3].ap[1]);
}

}  // namespace
