// The free place with an exit direction: snapping to the placement step, the cells a movement
// type cannot enter, and the ring search on masks written by hand.
#include <gtest/gtest.h>

#include <cstring>

#include "scenario/UnitTemplate.h"
#include "services/LogCapture.h"
#include "support/TestSupport.h"
#include "units/AttackInterface.h"

namespace {

uint32_t Word(int kind, int slope) {
  return uint32_t(kind) << kExitTerrainShift | uint32_t(slope) << kExitSlopeShift;
}

class ExitSearch : public ::testing::Test {
 protected:
  void SetUp() override {
    Fill(0);
    AttackInterface::ExitReach() = 0;
  }
  void TearDown() override { Fill(0); }
  static void Fill(uint32_t word) {
    ExitMaskRows m = AttackInterface::ExitMask();
    for (int i = 0; i < kExitMaskSize; ++i)
      for (int j = 0; j < kExitMaskSize; ++j) m[i][j] = word;
  }
  static UnitTemplate& Type(UnitTemplate& t, int moveType, int typeId = 1) {
    t.move_type = moveType;
    t.type_id = typeId;
    return t;
  }

  testsupport::TempProgramDir dir;
  LogCapture log;
  Vec3 place = {-1, -1, -1};
  int direction = -1, bits = -1;
};

TEST_F(ExitSearch, PlacementStepByMovementType) {
  const int steps[11] = {6, 3, 3, 3, 3, 9, 9, 3, 3, 3, 3};
  for (int m = 0; m <= 10; ++m) {
    UnitTemplate t;
    EXPECT_EQ(AttackInterface::GetPlacementStep(&Type(t, m)), steps[m]) << m;
  }
  EXPECT_EQ(AttackInterface::GetPlacementStep(nullptr), 0);
}

TEST_F(ExitSearch, PointSnapsTowardZeroAndAnOpenCentreIsTaken) {
  struct Case {
    int moveType;
    float x, y, sx, sy;
  } cases[] = {
      {2, 100.9f, 52.0f, 99, 51},
      {0, 100.9f, 52.0f, 96, 48},
      {6, -100.9f, 52.0f, -99, 45},
  };
  for (const Case& c : cases) {
    UnitTemplate t;
    Vec3 point = {c.x, 7.0f, c.y};
    const bool found =
        AttackInterface::FindExitDirection(&point, 7.0f, &Type(t, c.moveType), &place, &direction, &bits);
    EXPECT_EQ(point.x, c.sx);
    EXPECT_EQ(point.z, c.sy);
    EXPECT_EQ(point.y, 7.0f);
    if (c.moveType == 6) continue;  // no water under the ship
    ASSERT_TRUE(found);
    EXPECT_EQ(place.x, c.sx);
    EXPECT_EQ(place.z, c.sy);
    EXPECT_EQ(direction, 0);
    EXPECT_EQ(bits, 15);
  }
}

TEST_F(ExitSearch, CellsTheMovementTypeCannotEnterLoseTheirExits) {
  constexpr int kWater = 7, kRoad = 0;
  struct Cell {
    int i, j;
    uint32_t word;
  } cells[] = {{10, 10, Word(kWater, 0)}, {10, 16, Word(kRoad, 4)}, {10, 22, Word(kRoad, 0)}, {10, 28, Word(12, 0)}};
  struct Case {
    int moveType, typeId;
    bool open[4];
  } cases[] = {
      {2, 1, {false, false, true, false}},
      {4, 46, {false, false, true, false}},  // scrap is placed as a wheeled unit, even on water
      {10, 1, {false, false, false, false}},  // the static type never moves
  };
  for (const Case& c : cases) {
    UnitTemplate t;
    ExitMaskRows m = AttackInterface::ExitMask();
    for (const Cell& cell : cells) m[cell.i][cell.j] = cell.word;
    AttackInterface::ComputeExitMask(0, 0, &Type(t, c.moveType, c.typeId), 0.0f);
    for (int k = 0; k < 4; ++k) {
      const uint32_t word = m[cells[k].i][cells[k].j];
      EXPECT_EQ(word & kExitBits, c.open[k] ? kExitBits : 0u) << c.moveType << " " << c.typeId << " " << k;
      EXPECT_EQ(word & ~kExitBits, cells[k].word);  // terrain and slope kept
    }
  }
}

// A vehicle's body keeps one cell more than its footprint from what it cannot stand on.
TEST_F(ExitSearch, VehicleExitsKeepTheBodyClearOfObstacles) {
  constexpr int c = kExitMaskCentre;
  ExitMaskRows m = AttackInterface::ExitMask();
  m[c][c] = Word(7, 0);  // water
  UnitTemplate t;
  t.footprint.length = 12;
  t.footprint.width = 6;
  AttackInterface::ComputeExitMask(0, 0, &Type(t, 2), 0.0f);
  EXPECT_EQ(m[c][c + 2] & kExitBits, 0u);  // the footprint alone would leave axis 1 open here
  EXPECT_EQ(m[c][c + 3] & kExitBits, 1u);
  EXPECT_EQ(m[c + 4][c] & kExitBits, 4u);
  EXPECT_EQ(m[c - 2][c + 3] & kExitBits, 1u | 8u);
  EXPECT_EQ(m[c + 9][c + 9] & kExitBits, kExitBits);
}

TEST_F(ExitSearch, CreatorNeedsNoPlace) {
  Fill(Word(0, 4));  // nowhere to stand
  UnitTemplate t;
  Vec3 point = {100.9f, 3.0f, 52.0f};
  ASSERT_TRUE(AttackInterface::FindExitDirection(&point, 0.0f, &Type(t, 0, 10), &place, &direction, &bits));
  EXPECT_EQ(place.x, 96.0f);
  EXPECT_EQ(place.y, 3.0f);
  EXPECT_EQ(place.z, 48.0f);
  EXPECT_EQ(direction, 0);
  EXPECT_EQ(bits, -1);
}

TEST_F(ExitSearch, CentreTakesItsLowestExitBit) {
  AttackInterface::ExitMask()[35][35] = 0b0110 | Word(2, 2);
  const Vec3 point = {99, 0, 51};
  ASSERT_TRUE(AttackInterface::SearchExitMask(&point, 3, &place, &direction, &bits));
  EXPECT_EQ(direction, 7);
  EXPECT_EQ(bits, 0b0110);
  EXPECT_EQ(place.x, 99.0f);
  EXPECT_EQ(place.z, 51.0f);
  EXPECT_EQ(place.y, -1.0f);  // the height of place is not set
  EXPECT_EQ(log.Text(), "\n x : 35 y : 35 dirs : 6 , steep : 2\n choosed direction = 7");
}

TEST_F(ExitSearch, NearestRingFirstThenRowsThenColumns) {
  ExitMaskRows m = AttackInterface::ExitMask();
  m[32][32] = 1;               // ring 3, earliest row of all
  m[37][33] = 1;               // ring 2, last row
  m[33][36] = 0b1000 | Word(0, 1);  // ring 2, first row
  m[33][34] = 0b1100 | Word(0, 3);  // ring 2, first row, smaller column: taken
  m[34][33] = 1;               // ring 2, a later row with a smaller column
  const Vec3 point = {99, 0, 51};
  ASSERT_TRUE(AttackInterface::SearchExitMask(&point, 3, &place, &direction, &bits));
  EXPECT_EQ(place.x, 99.0f - 6.0f);
  EXPECT_EQ(place.z, 51.0f - 3.0f);
  EXPECT_EQ(direction, 6);
  EXPECT_EQ(bits, 0b1100);
  EXPECT_EQ(log.Text(), "\n x : 33 y : 34 dirs : 12 , steep : 3\n choosed direction : 6");

  // Only the outermost ring, which is never searched: no place, nothing written.
  Fill(0);
  for (int k = 0; k < kExitMaskSize; ++k) m[0][k] = m[70][k] = m[k][0] = m[k][70] = kExitBits;
  place = {-1, -1, -1};
  direction = bits = -1;
  EXPECT_FALSE(AttackInterface::SearchExitMask(&point, 3, &place, &direction, &bits));
  EXPECT_EQ(place.x, -1.0f);
  EXPECT_EQ(direction, -1);
  EXPECT_EQ(bits, -1);
  // The cell one step inside is found, at its ring's first row.
  m[1][69] = kExitBits;
  ASSERT_TRUE(AttackInterface::SearchExitMask(&point, 3, &place, &direction, &bits));
  EXPECT_EQ(place.x, 99.0f - 34 * 3);
  EXPECT_EQ(place.z, 51.0f + 34 * 3);
}

}  // namespace

namespace {

// An unloaded vehicle is put where it can turn, on the nearest cell that opens more than one axis,
// if any cell of the mask does. The ledge: three rows along x that open only the x axis (bit 0),
// and beyond the outer row on the +y side a row that opens all four; the unload point lies in the
// middle row. A cell of the rows from which a way off lies a move or a few cells along the line is
// not taken: its group's moves would drive the vehicle along its line whichever way they lead.
TEST_F(ExitSearch, AnUnloadedVehicleIsPutWhereItCanTurn) {
  constexpr int c = kExitMaskCentre;
  struct Case {
    const char* name;
    uint32_t beyond;  // the row beyond the outer one
    int endI;         // a cell of the middle row that opens all four, or 0
    uint32_t centre;  // the unload point's own cell
    int wantI, wantJ;  // with wayOff; without, always the centre
  } cases[] = {
      {"ledge: the open row, not the outer row beside it", kExitBits, 0, 1, c - 2, c + 2},
      {"no way off anywhere: the nearest", 1, 0, 1, c, c},
      {"the middle row leads along its axis to an open cell: that cell", 1, c + 8, 1, c + 8, c},
      {"the centre itself opens two axes", kExitBits, 0, 0b0101, c, c},
  };
  const Vec3 point = {99, 0, 51};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    for (bool wayOff : {false, true}) {
      Fill(0);
      ExitMaskRows m = AttackInterface::ExitMask();
      for (int i = c - 12; i <= c + 12; ++i) {
        for (int j = c - 1; j <= c + 1; ++j) m[i][j] = 1;
        m[i][c + 2] = k.beyond;
      }
      if (k.endI) m[k.endI][c] = kExitBits;
      m[c][c] = k.centre;
      ASSERT_TRUE(AttackInterface::SearchExitMask(&point, 3, &place, &direction, &bits, wayOff));
      const int wi = wayOff ? k.wantI : c, wj = wayOff ? k.wantJ : c;
      EXPECT_EQ(place.x, point.x + 3.0f * (wi - c)) << wayOff;
      EXPECT_EQ(place.z, point.z + 3.0f * (wj - c)) << wayOff;
      EXPECT_EQ(bits, static_cast<int>(m[wi][wj] & kExitBits)) << wayOff;
    }
  }
  // Only the chosen cell is logged.
  EXPECT_EQ(log.Count("\n x : "), 8);
}

}  // namespace

namespace {

// The unload's search takes no cell so near the mask's edge that ground beyond it, which the mask
// never sees, could close its axes: the vehicle stays aboard rather than be put where it may have
// no room to turn or move. Everything is water but a strip of land along x. Four rows of land
// between water leave a body no axis; at the edge they open the x axis in the mask only because
// the water beyond the edge is not in it. Nine rows inside the mask are room enough.
TEST_F(ExitSearch, AnUnloadTakesNoCellWhoseSurroundingsLieBeyondTheMask) {
  constexpr int c = kExitMaskCentre;
  struct Case {
    const char* name;
    int firstRow, rows;  // the strip's rows j
    bool found;          // with wayOff; the plain search always finds the strip
  } cases[] = {
      {"a strip at the edge", 0, 4, false},
      {"a strip inside the mask", c - 20, 9, true},
  };
  UnitTemplate t;
  t.footprint.length = 12;
  t.footprint.width = 6;
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    for (bool wayOff : {false, true}) {
      Fill(Word(7, 0));  // water
      ExitMaskRows m = AttackInterface::ExitMask();
      for (int i = 0; i < kExitMaskSize; ++i)
        for (int j = k.firstRow; j < k.firstRow + k.rows; ++j) m[i][j] = Word(0, 0);
      Vec3 point = {99, 0, 51};
      const bool found = AttackInterface::FindExitDirection(&point, 0.0f, &Type(t, 2), &place, &direction, &bits, wayOff);
      EXPECT_GT(AttackInterface::ExitReach(), 2);
      EXPECT_EQ(found, wayOff ? k.found : true) << wayOff;
      if (found) {
        const int row = static_cast<int>(place.z - point.z) / 3 + c;
        EXPECT_GE(row, k.firstRow) << wayOff;
        EXPECT_LT(row, k.firstRow + k.rows) << wayOff;
        EXPECT_EQ(bits & 1, 1) << wayOff;
      }
    }
  }
}

}  // namespace
