/*
 * Pins down the movement cost lookup, from the raw table to the values derived from it. StepCost
 * takes a move type, terrain kind, slope class and weather, and weather can make one kind cost
 * like another. The result is either a cost factor or the refusal value, which IsCostRefused tells
 * apart. Later tests cover the averaged cell cost classes and the terrain difficulty built on the
 * same factors. The tests share no state, so their order does not matter.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "core/ObjectFactory.h"
#include "terrain/GridTypes.h"
#include "units/MovementCostTable.h"

namespace {

// Weather indices as StepCost takes them; index 1 is valid too but has no case here.
constexpr int kSunny = 0, kRainy = 2, kSnowy = 3;
constexpr float kNo = kCostRefused;

struct CostCase {
  int type, kind, weather;
  // Indexed by slope class. Write out all the entries: a shorter initializer fills the rest with
  // 0.0f, which means free, not refused.
  float bySlope[kSlopeClasses];
};

TEST(MovementCostTable, StepCostsBySlope) {
  const CostCase cases[] = {
      {MOVE_WHEEL, TK_Road, kSunny, {1.0f, 1.3f, 1.8f, kNo, kNo}},
      {MOVE_INFANTRY, TK_Swamp, kSunny, {2.0f, kNo, kNo, kNo, kNo}},
      {MOVE_WATER, TK_ShallowWater, kSunny, {kNo, kNo, kNo, kNo, kNo}},
      {MOVE_WATER, TK_Water, kSunny, {1.0f, 1.0f, 1.0f, 1.0f, kNo}},
      {MOVE_WATER, TK_DeepWater, kSunny, {1.0f, 1.0f, 1.0f, 1.0f, kNo}},
      {MOVE_SMALL_WATER, TK_Water, kSunny, {kNo, kNo, kNo, kNo, kNo}},
      {7, TK_Swamp, kSunny, {2.0f, 1.8f, kNo, kNo, kNo}},  // cheaper on the first slope class
      {MOVE_AIR, TK_DeepWater, kSunny, {0.0f, 0.0f, 0.0f, 0.0f, kNo}},
      // Weather: level ground counts as snow when snowing, as mud in the rain.
      {MOVE_CHAIN, TK_LevelGround, kSnowy, {1.9f, 2.3f, 2.9f, kNo, kNo}},
      {MOVE_WHEEL, TK_FieldPath, kRainy, {2.4f, 2.6f, 2.9f, kNo, kNo}},
      // Frozen water carries infantry and wheels on flat ground only, and no ship.
      {MOVE_WATER, TK_Water, kSnowy, {kNo, kNo, kNo, kNo, kNo}},
      {MOVE_WHEEL, TK_Water, kSnowy, {2.4f, kNo, kNo, kNo, kNo}},
      {MOVE_INFANTRY, TK_Water, kSnowy, {1.6f, kNo, kNo, kNo, kNo}},
      // A frozen swamp is level ground.
      {MOVE_WHEEL, TK_Swamp, kSnowy, {1.5f, 1.8f, 2.2f, kNo, kNo}},
  };
  for (const CostCase& c : cases)
    for (int slope = 0; slope < kSlopeClasses; ++slope) {
      SCOPED_TRACE(testing::Message() << MoveTypeName(c.type) << " kind " << c.kind << " weather " << c.weather
                                      << " slope " << slope);
      float cost = StepCost(c.type, c.kind, slope, c.weather);
      // Exact comparison is intended, since a lookup should return the stored float without any
      // arithmetic on it.
      EXPECT_EQ(cost, c.bySlope[slope]);
      EXPECT_EQ(IsCostRefused(cost), c.bySlope[slope] == kNo);
    }
}

TEST(MovementCostTable, SteepestSlopeRefusedAndKindTenFreeForEveryType) {
  for (int type = 0; type < kCostMoveTypes; ++type) {
    // The loop stops before kind 10, whose entries are 0 even on the steepest slope class.
    for (int kind = 0; kind < 10; ++kind) EXPECT_EQ(MovementCostTable[type][kind][4], kNo) << type << " " << kind;
    for (int slope = 0; slope < kSlopeClasses; ++slope) EXPECT_EQ(MovementCostTable[type][10][slope], 0.0f);
  }
  // Every entry is a cost factor or the refusal, nothing in between.
  for (const auto& type : MovementCostTable)
    for (const auto& kind : type)
      for (float cost : kind) EXPECT_TRUE(cost == kNo || (cost >= 0.0f && cost <= 3.4f)) << cost;
}

TEST(MovementCostTable, RefusalStartsAboveTen) {
  EXPECT_FALSE(IsCostRefused(10.0f));
  // Floats just above 10 are about 0.00000095 apart, so this literal is the very next one and
  // shows that the limit itself still passes.
  EXPECT_TRUE(IsCostRefused(10.000001f));
  EXPECT_TRUE(IsCostRefused(kCostRefused));
}

TEST(MovementCostTable, ValuesAreTheNearestFloats) {
  // Also requires the table to be usable in constant expressions; otherwise the test does not
  // compile.
  static_assert(MovementCostTable[MOVE_INFANTRY][TK_Road][1] == 1.1f);
  EXPECT_EQ(MovementCostTable[MOVE_INFANTRY][TK_Road][1], static_cast<float>(1.1));
  EXPECT_EQ(CellCostMultipliers[16], static_cast<float>(2.9));
}

TEST(MovementCostTable, IndicesOutsideTheTableAreRefused) {
  // Each row puts exactly one index just below or just above its range. Kind 10 is refused here
  // although the table holds a free row for it.
  const int bad[][4] = {{-1, 0, 0, 0}, {10, 0, 0, 0}, {1, -1, 0, 0}, {1, 10, 0, 0},
                        {1, 0, -1, 0}, {1, 0, 5, 0},  {1, 0, 0, -1}, {1, 0, 0, 4}};
  for (const auto& b : bad) EXPECT_EQ(StepCost(b[0], b[1], b[2], b[3]), kNo) << b[0] << b[1] << b[2] << b[3];
}

TEST(MovementCostTable, WeatherMapAgreesWithTheGridLookup) {
  for (int kind = 0; kind < 10; ++kind)
    for (int weather = 0; weather < kWeatherTypes; ++weather)
      EXPECT_EQ(WeatherTerrainKind(kind, weather), WeatherTerrainMap[kind][weather]);
  // The loop only proves that both lookups agree, so these two entries are fixed by hand.
  EXPECT_EQ(WeatherTerrainMap[TK_Swamp][kSnowy], TK_LevelGround);
  EXPECT_EQ(WeatherTerrainMap[TK_ShallowWater][kSnowy], TK_Snow);
}

TEST(MovementCostTable, NearestCellCostClass) {
  // The averages 1.04 and 1.06 straddle the border between classes 0 and 1. Values beyond either
  // end take the end class, as 9.0 does with 16. Classes are not spaced evenly by 0.1, as 2.08
  // still belongs to class 10.
  const struct {
    float average;
    int cls;
  } cases[] = {{0.0f, 0}, {1.0f, 0}, {1.04f, 0}, {1.06f, 1}, {2.08f, 10}, {2.15f, 11}, {2.88f, 16}, {9.0f, 16}};
  for (const auto& c : cases) EXPECT_EQ(NearestCellCostClass(c.average), c.cls) << c.average;
}

// Whatever tracks cannot enter gets the top class instead of the refusal value: 4 x 2.9 = 11.6.
// The closing check undoes the scaling: 16 tiles at 4 x 2.2 sum to 140.8, and dividing by 64 gives
// 2.2 again.
TEST(MovementCostTable, TerrainDifficultyIsFourTimesWhatATrackedVehiclePays) {
  const struct {
    int kind, slope;
    float difficulty;
  } cases[] = {
      {TK_Road, 0, 4.0f},         // the cheapest class, 1.0
      {TK_LevelGround, 2, 8.0f},  // 2.0
      {TK_ShallowWater, 1, 10.4f},
      {TK_Road, 3, 11.6f},  // refused to tracks: the top class, 2.9
      {TK_Swamp, 0, 11.6f},
      {TK_DeepWater, 0, 11.6f},
      {10, 0, 11.6f},  // on no tile, though free in the cost table
      {-1, 0, 11.6f},  // outside the table
      {TK_Road, kSlopeClasses, 11.6f},
  };
  for (const auto& c : cases)
    EXPECT_FLOAT_EQ(TerrainDifficulty(c.kind, c.slope), c.difficulty) << c.kind << " " << c.slope;
  // A cell of one kind and slope lands on the cost class nearest to what tracks pay there.
  EXPECT_EQ(NearestCellCostClass(16.0f * TerrainDifficulty(TK_Mud, 1) / 64.0f), NearestCellCostClass(2.2f));
}

// An index without a name yields "?", so callers can print the result for such a type.
TEST(MovementCostTable, MoveTypeNames) {
  EXPECT_STREQ(MoveTypeName(MOVE_AIR), "Air");
  EXPECT_STREQ(MoveTypeName(9), "ChainHover");
  EXPECT_STREQ(MoveTypeName(MOVE_STATIC), "Static");
  EXPECT_STREQ(MoveTypeName(11), "?");
}

}  // namespace
