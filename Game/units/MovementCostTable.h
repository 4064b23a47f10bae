#pragma once
// What a step onto a tile costs each movement type, by terrain kind and slope class; the range
// maps, the path search, the exit and placement tests and the AI's terrain survey share it. A
// cost above 10 refuses the tile; up to 10 it multiplies the step's action points.
#include <array>
#include <cstdint>

#include "scenario/GameStateStruct.h"  // kWeatherTypes

// Movement types 0-9 (MoveType; 7-9 are the mixed hover groups of group orders). The static
// type 10 never moves and has no row.
constexpr int kCostMoveTypes = 10;
constexpr int kCostTerrainKinds = 11;  // kind 10 is on no tile
constexpr int kSlopeClasses = 5;
constexpr int kCellCostClasses = 17;
constexpr float kCostRefused = 20.0f;
constexpr float kMaxEnterableCost = 10.0f;
// 1.25 squared: the 135-degree sidestep of the ground vehicles.
constexpr float kSidestepCostFactor = 1.5625f;

// [movement type][terrain kind][slope class], slope 0 flat to 4 steepest.
inline constexpr float MovementCostTable[kCostMoveTypes][kCostTerrainKinds][kSlopeClasses] = {
    // 0 Air
    {
      {0.0f, 0.0f, 0.0f, 0.0f, kCostRefused},  // Road
      {0.0f, 0.0f, 0.0f, 0.0f, kCostRefused},  // FieldPath
      {0.0f, 0.0f, 0.0f, 0.0f, kCostRefused},  // LevelGround
      {0.0f, 0.0f, 0.0f, 0.0f, kCostRefused},  // Mud
      {0.0f, 0.0f, 0.0f, 0.0f, kCostRefused},  // Swamp
      {0.0f, 0.0f, 0.0f, 0.0f, kCostRefused},  // Snow
      {0.0f, 0.0f, 0.0f, 0.0f, kCostRefused},  // ShallowWater
      {0.0f, 0.0f, 0.0f, 0.0f, kCostRefused},  // Water
      {0.0f, 0.0f, 0.0f, 0.0f, kCostRefused},  // DeepWater
      {0.0f, 0.0f, 0.0f, 0.0f, kCostRefused},  // FrozenWater
      {0.0f, 0.0f, 0.0f, 0.0f, 0.0f},  // kind 10
    },
    // 1 Infantry
    {
      {1.0f, 1.1f, 1.2f, 1.2f, kCostRefused},  // Road
      {1.2f, 1.2f, 1.3f, 1.4f, kCostRefused},  // FieldPath
      {1.5f, 1.5f, 1.6f, 1.7f, kCostRefused},  // LevelGround
      {2.2f, 2.2f, 2.3f, 2.3f, kCostRefused},  // Mud
      {2.0f, kCostRefused, kCostRefused, kCostRefused, kCostRefused},  // Swamp
      {2.2f, 2.2f, 2.3f, 2.3f, kCostRefused},  // Snow
      {3.0f, 3.0f, 3.0f, kCostRefused, kCostRefused},  // ShallowWater
      {kCostRefused, kCostRefused, kCostRefused, kCostRefused, kCostRefused},  // Water
      {kCostRefused, kCostRefused, kCostRefused, kCostRefused, kCostRefused},  // DeepWater
      {1.6f, kCostRefused, kCostRefused, kCostRefused, kCostRefused},  // FrozenWater
      {0.0f, 0.0f, 0.0f, 0.0f, 0.0f},  // kind 10
    },
    // 2 Wheel
    {
      {1.0f, 1.3f, 1.8f, kCostRefused, kCostRefused},  // Road
      {1.2f, 1.5f, 2.0f, kCostRefused, kCostRefused},  // FieldPath
      {1.5f, 1.8f, 2.2f, kCostRefused, kCostRefused},  // LevelGround
      {2.4f, 2.6f, 2.9f, kCostRefused, kCostRefused},  // Mud
      {kCostRefused, kCostRefused, kCostRefused, kCostRefused, kCostRefused},  // Swamp
      {2.6f, 2.8f, 2.9f, kCostRefused, kCostRefused},  // Snow
      {3.0f, 3.2f, 3.4f, kCostRefused, kCostRefused},  // ShallowWater
      {kCostRefused, kCostRefused, kCostRefused, kCostRefused, kCostRefused},  // Water
      {kCostRefused, kCostRefused, kCostRefused, kCostRefused, kCostRefused},  // DeepWater
      {2.4f, kCostRefused, kCostRefused, kCostRefused, kCostRefused},  // FrozenWater
      {0.0f, 0.0f, 0.0f, 0.0f, 0.0f},  // kind 10
    },
    // 3 Chain
    {
      {1.0f, 1.3f, 1.6f, kCostRefused, kCostRefused},  // Road
      {1.1f, 1.4f, 1.7f, kCostRefused, kCostRefused},  // FieldPath
      {1.4f, 1.6f, 2.0f, kCostRefused, kCostRefused},  // LevelGround
      {1.8f, 2.2f, 2.6f, kCostRefused, kCostRefused},  // Mud
      {kCostRefused, kCostRefused, kCostRefused, kCostRefused, kCostRefused},  // Swamp
      {1.9f, 2.3f, 2.9f, kCostRefused, kCostRefused},  // Snow
      {2.4f, 2.6f, 2.8f, kCostRefused, kCostRefused},  // ShallowWater
      {kCostRefused, kCostRefused, kCostRefused, kCostRefused, kCostRefused},  // Water
      {kCostRefused, kCostRefused, kCostRefused, kCostRefused, kCostRefused},  // DeepWater
      {kCostRefused, kCostRefused, kCostRefused, kCostRefused, kCostRefused},  // FrozenWater
      {0.0f, 0.0f, 0.0f, 0.0f, 0.0f},  // kind 10
    },
    // 4 Hover
    {
      {1.0f, 1.4f, 1.6f, kCostRefused, kCostRefused},  // Road
      {1.0f, 1.4f, 1.6f, kCostRefused, kCostRefused},  // FieldPath
      {1.0f, 1.4f, 1.6f, kCostRefused, kCostRefused},  // LevelGround
      {1.0f, 1.4f, 1.6f, kCostRefused, kCostRefused},  // Mud
      {1.0f, kCostRefused, kCostRefused, kCostRefused, kCostRefused},  // Swamp
      {1.0f, 1.4f, 1.6f, kCostRefused, kCostRefused},  // Snow
      {1.0f, 1.4f, 1.6f, kCostRefused, kCostRefused},  // ShallowWater
      {kCostRefused, kCostRefused, kCostRefused, kCostRefused, kCostRefused},  // Water
      {kCostRefused, kCostRefused, kCostRefused, kCostRefused, kCostRefused},  // DeepWater
      {kCostRefused, kCostRefused, kCostRefused, kCostRefused, kCostRefused},  // FrozenWater
      {0.0f, 0.0f, 0.0f, 0.0f, 0.0f},  // kind 10
    },
    // 5 SmallWater
    {
      {kCostRefused, kCostRefused, kCostRefused, kCostRefused, kCostRefused},  // Road
      {kCostRefused, kCostRefused, kCostRefused, kCostRefused, kCostRefused},  // FieldPath
      {kCostRefused, kCostRefused, kCostRefused, kCostRefused, kCostRefused},  // LevelGround
      {kCostRefused, kCostRefused, kCostRefused, kCostRefused, kCostRefused},  // Mud
      {kCostRefused, kCostRefused, kCostRefused, kCostRefused, kCostRefused},  // Swamp
      {kCostRefused, kCostRefused, kCostRefused, kCostRefused, kCostRefused},  // Snow
      {kCostRefused, kCostRefused, kCostRefused, kCostRefused, kCostRefused},  // ShallowWater
      {kCostRefused, kCostRefused, kCostRefused, kCostRefused, kCostRefused},  // Water
      {1.0f, 1.0f, 1.0f, 1.0f, kCostRefused},  // DeepWater
      {kCostRefused, kCostRefused, kCostRefused, kCostRefused, kCostRefused},  // FrozenWater
      {0.0f, 0.0f, 0.0f, 0.0f, 0.0f},  // kind 10
    },
    // 6 Water
    {
      {kCostRefused, kCostRefused, kCostRefused, kCostRefused, kCostRefused},  // Road
      {kCostRefused, kCostRefused, kCostRefused, kCostRefused, kCostRefused},  // FieldPath
      {kCostRefused, kCostRefused, kCostRefused, kCostRefused, kCostRefused},  // LevelGround
      {kCostRefused, kCostRefused, kCostRefused, kCostRefused, kCostRefused},  // Mud
      {kCostRefused, kCostRefused, kCostRefused, kCostRefused, kCostRefused},  // Swamp
      {kCostRefused, kCostRefused, kCostRefused, kCostRefused, kCostRefused},  // Snow
      {kCostRefused, kCostRefused, kCostRefused, kCostRefused, kCostRefused},  // ShallowWater
      {1.0f, 1.0f, 1.0f, 1.0f, kCostRefused},  // Water
      {1.0f, 1.0f, 1.0f, 1.0f, kCostRefused},  // DeepWater
      {kCostRefused, kCostRefused, kCostRefused, kCostRefused, kCostRefused},  // FrozenWater
      {0.0f, 0.0f, 0.0f, 0.0f, 0.0f},  // kind 10
    },
    // 7 InfHover
    {
      {1.0f, 1.1f, 1.6f, kCostRefused, kCostRefused},  // Road
      {1.2f, 1.4f, 1.7f, kCostRefused, kCostRefused},  // FieldPath
      {1.5f, 1.7f, 2.0f, kCostRefused, kCostRefused},  // LevelGround
      {1.8f, 2.0f, 2.2f, kCostRefused, kCostRefused},  // Mud
      {2.0f, 1.8f, kCostRefused, kCostRefused, kCostRefused},  // Swamp
      {1.7f, 1.9f, 2.0f, kCostRefused, kCostRefused},  // Snow
      {2.0f, 2.1f, 2.3f, kCostRefused, kCostRefused},  // ShallowWater
      {kCostRefused, kCostRefused, kCostRefused, kCostRefused, kCostRefused},  // Water
      {kCostRefused, kCostRefused, kCostRefused, kCostRefused, kCostRefused},  // DeepWater
      {kCostRefused, kCostRefused, kCostRefused, kCostRefused, kCostRefused},  // FrozenWater
      {0.0f, 0.0f, 0.0f, 0.0f, 0.0f},  // kind 10
    },
    // 8 WheelHover
    {
      {1.0f, 1.3f, 1.6f, kCostRefused, kCostRefused},  // Road
      {1.2f, 1.5f, 1.7f, kCostRefused, kCostRefused},  // FieldPath
      {1.5f, 1.8f, 2.0f, kCostRefused, kCostRefused},  // LevelGround
      {1.6f, 2.0f, 2.2f, kCostRefused, kCostRefused},  // Mud
      {kCostRefused, kCostRefused, kCostRefused, kCostRefused, kCostRefused},  // Swamp
      {1.7f, 2.0f, 2.0f, kCostRefused, kCostRefused},  // Snow
      {3.0f, 3.1f, 3.3f, kCostRefused, kCostRefused},  // ShallowWater
      {kCostRefused, kCostRefused, kCostRefused, kCostRefused, kCostRefused},  // Water
      {kCostRefused, kCostRefused, kCostRefused, kCostRefused, kCostRefused},  // DeepWater
      {kCostRefused, kCostRefused, kCostRefused, kCostRefused, kCostRefused},  // FrozenWater
      {0.0f, 0.0f, 0.0f, 0.0f, 0.0f},  // kind 10
    },
    // 9 ChainHover
    {
      {1.0f, 1.3f, 1.6f, kCostRefused, kCostRefused},  // Road
      {1.1f, 1.4f, 1.7f, kCostRefused, kCostRefused},  // FieldPath
      {1.4f, 1.6f, 2.0f, kCostRefused, kCostRefused},  // LevelGround
      {1.4f, 1.8f, 2.2f, kCostRefused, kCostRefused},  // Mud
      {kCostRefused, kCostRefused, kCostRefused, kCostRefused, kCostRefused},  // Swamp
      {1.4f, 1.8f, 2.0f, kCostRefused, kCostRefused},  // Snow
      {2.4f, 2.6f, 2.8f, kCostRefused, kCostRefused},  // ShallowWater
      {kCostRefused, kCostRefused, kCostRefused, kCostRefused, kCostRefused},  // Water
      {kCostRefused, kCostRefused, kCostRefused, kCostRefused, kCostRefused},  // DeepWater
      {kCostRefused, kCostRefused, kCostRefused, kCostRefused, kCostRefused},  // FrozenWater
      {0.0f, 0.0f, 0.0f, 0.0f, 0.0f},  // kind 10
    },
};

// [terrain kind][weather]: the kind a tile counts as in that weather.
inline constexpr int32_t WeatherTerrainMap[10][kWeatherTypes] = {
    {0, 0, 0, 0},  // Road
    {1, 1, 3, 1},  // FieldPath: mud in the rain
    {2, 2, 3, 5},  // LevelGround: mud in the rain, snow when snowing
    {3, 3, 3, 3},  // Mud
    {4, 4, 4, 2},  // Swamp: frozen to level ground
    {5, 5, 5, 5},  // Snow
    {6, 6, 6, 5},  // ShallowWater: frozen to snow
    {7, 7, 7, 9},  // Water: frozen over
    {8, 8, 8, 8},  // DeepWater
    {9, 9, 9, 9},  // FrozenWater
};

// The cost classes of a coarse cell of 8 x 8 grid units.
inline constexpr float CellCostMultipliers[kCellCostClasses] = {
    1.0f, 1.1f, 1.2f, 1.3f, 1.4f, 1.5f, 1.6f, 1.7f, 1.8f, 1.9f, 2.0f, 2.2f, 2.4f, 2.5f, 2.6f, 2.8f, 2.9f,
};

// The terrain difficulty of a tile by terrain kind and slope class, which the isle survey sums
// over the 16 tiles of a cell and divides by 64, landing on the cell cost classes above. No data
// of the game gives its values: it is four times what a tracked vehicle (Chain) pays for the
// tile, so that the AI grades cells by what its ground units pay; a refused step, and kind 10,
// which lies on no tile, count as the top class (4 x 2.9 = 11.6).
constexpr int kDifficultyMoveType = 3;  // Chain
constexpr float kTopTerrainDifficulty = 4.0f * CellCostMultipliers[kCellCostClasses - 1];
inline constexpr std::array<std::array<float, kSlopeClasses>, kCostTerrainKinds> TerrainDifficultyTable = [] {
  std::array<std::array<float, kSlopeClasses>, kCostTerrainKinds> t{};
  for (int k = 0; k < kCostTerrainKinds; ++k)
    for (int s = 0; s < kSlopeClasses; ++s) {
      const float cost = MovementCostTable[kDifficultyMoveType][k][s];
      t[k][s] = k == kCostTerrainKinds - 1 || cost > kMaxEnterableCost ? kTopTerrainDifficulty : 4.0f * cost;
    }
  return t;
}();
// The difficulty of a tile; kinds and slopes outside the table count as the hardest.
inline float TerrainDifficulty(int terrainKind, int slope) {
  if (terrainKind < 0 || terrainKind >= kCostTerrainKinds || slope < 0 || slope >= kSlopeClasses)
    return kTopTerrainDifficulty;
  return TerrainDifficultyTable[terrainKind][slope];
}

constexpr bool IsCostRefused(float cost) { return cost > kMaxEnterableCost; }

// The cost of stepping onto a tile of that kind and slope in the weather; refused for a type,
// kind, slope or weather outside the table (tiles reach here from cluster files).
float StepCost(int moveType, int terrainKind, int slope, int weather);

// The index of the multiplier nearest to an average cost, the first on a tie.
int NearestCellCostClass(float averageCost);

// The name logs print for a movement type 0-10, "?" for others.
const char* MoveTypeName(int moveType);
