/*
 * Translates between attribute keywords and their numbers through one fixed table, by a linear
 * search ignoring case in one direction and by direct subscript in the other.
 */
#include "services/UnitAttributes.h"
#include "services/StrDup.h"

namespace {

struct AttributeRow {
  const char* keyword;
  int index;
};

// Each row must stand at the position equal to its index, because GetUnitAttributeKeyword
// subscripts the table while GetUnitAttributeIndex returns the stored number. Row 0 has no keyword
// and is skipped by the search.
const AttributeRow kAttributes[kUnitAttributeCount] = {
    {nullptr, 0},           {"Sight", 1},           {"NightSight", 2},      {"Radar", 3},
    {"Health", 4},          {"Speed", 5},           {"NoiseStill", 6},      {"NoiseMove", 7},
    {"NoiseAttack", 8},     {"Hearing", 9},         {"UpgCost", 10},        {"APTurn", 11},
    {"APMove", 12},         {"APAttack", 13},       {"AccTotal", 14},       {"AccMove", 15},
    {"AccAttack", 16},      {"AttackLight", 17},    {"AttackHeavy", 18},    {"AttackAir", 19},
    {"AttackWater", 20},    {"AttackDeep", 21},     {"AttackObject", 22},   {"ExplosionLight", 23},
    {"ExplosionHeavy", 24}, {"ExplosionAir", 25},   {"ExplosionWater", 26}, {"ExplosionDeep", 27},
    {"ExplosionObject", 28}, {"ExplosionRange", 29}, {"ArmorFront", 30},    {"ArmorBack", 31},
    {"ArmorSide", 32},      {"ArmorTop", 33},       {"ArmorBase", 34},      {"RangeMin", 35},
    {"RangeMax", 36},       {"InaccProb", 37},      {"InaccRange", 38},     {"CargoSpace", 39},
};


}  // namespace

int GetUnitAttributeIndex(const char* keyword) {
  if (!keyword) return 0;
  for (const AttributeRow& row : kAttributes)
    if (row.keyword && StrCmpNoCase(row.keyword, keyword) == 0) return row.index;
  // An unknown keyword gives 0, just as null does: "radar" gives 3, "Range" gives 0.
  return 0;
}

const char* GetUnitAttributeKeyword(int index) {
  if (index <= 0 || index >= kUnitAttributeCount) return nullptr;
  return kAttributes[index].keyword;
}
