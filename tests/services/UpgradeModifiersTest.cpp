/*
 * Checks the two lookups between attribute keywords and indexes, and the store that keeps upgrade
 * modifiers by attribute and level. Attribute 0 has no keyword but is still a valid slot in the
 * store, so the two groups of tests treat it differently. The store keeps duplicates, answers a
 * lookup with the earliest one, and refuses pairs outside its ranges with a log line.
 */
#include "services/UpgradeModifiers.h"

#include <gtest/gtest.h>

#include "LogCapture.h"
#include "services/UnitAttributes.h"
#include "support/TestSupport.h"

namespace {

TEST(UnitAttributes, KeywordsAndIndices) {
  const char* keywords[] = {nullptr,          "Sight",          "NightSight",   "Radar",         "Health",
                            "Speed",          "NoiseStill",     "NoiseMove",    "NoiseAttack",   "Hearing",
                            "UpgCost",        "APTurn",         "APMove",       "APAttack",      "AccTotal",
                            "AccMove",        "AccAttack",      "AttackLight",  "AttackHeavy",   "AttackAir",
                            "AttackWater",    "AttackDeep",     "AttackObject", "ExplosionLight", "ExplosionHeavy",
                            "ExplosionAir",   "ExplosionWater", "ExplosionDeep", "ExplosionObject", "ExplosionRange",
                            "ArmorFront",     "ArmorBack",      "ArmorSide",    "ArmorTop",      "ArmorBase",
                            "RangeMin",       "RangeMax",       "InaccProb",    "InaccRange",    "CargoSpace"};
  // Starts at 1 because index 0 is the answer for an unknown keyword; slot 0 of the table is only
  // a placeholder that keeps position and index equal.
  for (int i = 1; i < kUnitAttributeCount; ++i) {
    EXPECT_EQ(GetUnitAttributeIndex(keywords[i]), i) << keywords[i];
    EXPECT_STREQ(GetUnitAttributeKeyword(i), keywords[i]);
  }
  EXPECT_EQ(GetUnitAttributeIndex("cargospace"), 39);
  EXPECT_EQ(GetUnitAttributeIndex("CARGOSPACE"), 39);
  // Near misses must fail too: a prefix and a longer word both return 0, so the match is on the
  // whole keyword.
  for (const char* bad : {"", "Cargo", "CargoSpaces", "Armour", "0"}) EXPECT_EQ(GetUnitAttributeIndex(bad), 0) << bad;
  EXPECT_EQ(GetUnitAttributeIndex(nullptr), 0);
  EXPECT_EQ(GetUnitAttributeKeyword(0), nullptr);
  EXPECT_EQ(GetUnitAttributeKeyword(40), nullptr);
}

TEST(UpgradeModifiers, AddAndGet) {
  UpgradeModifiers m;
  int v = -1;
  EXPECT_FALSE(m.Get(4, 0, &v));  // no map yet
  m.Add(4, 2, 100);
  m.Add(4, 2, 200);
  m.Add(39, 7, 5);
  m.Add(0, 0, 9);
  // Duplicates count separately: two adds for (4, 2) plus one each for (39, 7) and (0, 0) make 4.
  EXPECT_EQ(m.GetCount(), 4);
  ASSERT_TRUE(m.Get(4, 2, &v));
  EXPECT_EQ(v, 100);  // the first of two
  ASSERT_TRUE(m.Get(39, 7, &v));
  EXPECT_EQ(v, 5);
  EXPECT_TRUE(m.Get(0, 0, &v));
  EXPECT_FALSE(m.Get(4, 3, &v));
  EXPECT_FALSE(m.Get(5, 2, &v));
}

TEST(UpgradeModifiers, OutOfRangeEntriesAreIgnoredWithALogLine) {
  testsupport::TempProgramDir dir;
  LogCapture log;
  UpgradeModifiers m;
  const int bad[][2] = {{4, 8}, {4, 31}, {4, -1}, {40, 0}, {-1, 0}, {1000000, 3}};
  for (const auto& b : bad) EXPECT_FALSE(m.Add(b[0], b[1], 1));
  EXPECT_EQ(m.GetCount(), 0);
  int v = 0;
  for (const auto& b : bad) EXPECT_FALSE(m.Get(b[0], b[1], &v));
  EXPECT_EQ(log.Count("Upgrade modifier ignored: attribute 4 level 8 (attributes 0-39, levels 0-7)\n"), 1);
  // The failed lookups above have already run, so six lines for six rejected adds also shows that
  // Get logs nothing.
  EXPECT_EQ(log.Count("Upgrade modifier ignored"), 6);
  // With a valid entry present, the lookups below can no longer fail just because the store is
  // empty; 40 and 8 are each one past the last valid value.
  m.Add(4, 0, 1);
  EXPECT_FALSE(m.Get(40, 0, &v));
  EXPECT_FALSE(m.Get(4, 8, &v));
}

}  // namespace
