/*
 * Looks up step costs and coarse cell cost classes in the header's tables and names movement
 * types, answering bad indices with a fallback value.
 */
#include "units/MovementCostTable.h"

#include <cmath>

float StepCost(int moveType, int terrainKind, int slope, int weather) {
  // The weather map has ten rows, so kind 10 is refused here although the cost table has a row for
  // it.
  if (moveType < 0 || moveType >= kCostMoveTypes || terrainKind < 0 || terrainKind >= 10 || slope < 0 ||
      slope >= kSlopeClasses || weather < 0 || weather >= kWeatherTypes)
    return kCostRefused;
  // Weather 3 turns level ground (2) into snow (5), so infantry on the flat pays 2.2 instead of
  // 1.5.
  return MovementCostTable[moveType][WeatherTerrainMap[terrainKind][weather]][slope];
}

int NearestCellCostClass(float averageCost) {
  int best = 0;
  // Averages beyond the ends take the end class: 0.5 gives 0 and 5.0 gives 16.
  for (int i = 1; i < kCellCostClasses; ++i)
    if (std::fabs(CellCostMultipliers[i] - averageCost) < std::fabs(CellCostMultipliers[best] - averageCost))
      best = i;
  return best;
}

const char* MoveTypeName(int moveType) {
  static const char* const names[] = {"Air",      "Infantry", "Wheel",      "Chain",      "Hover", "SmallWater",
                                      "Water",    "InfHover", "WheelHover", "ChainHover", "Static"};
  return moveType >= 0 && moveType <= 10 ? names[moveType] : "?";
}
