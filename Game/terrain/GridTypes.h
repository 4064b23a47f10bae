#pragma once
// Units of the terrain: grid units of 8 world units, tiles of 2 x 2 grid units, cells of 8 x 8 and
// clusters of 64 x 64, in a world of 256 x 256 clusters centred on 0.
#include <cstdint>

#include "services/NumberUtils.h"
#include "units/MovementCostTable.h"

constexpr float kGridWorldSize = 131072.0f;
constexpr int kGridWorldHalf = 65536;
constexpr int kGridClusters = 256;
constexpr uint32_t kGridPoints = 16384;
constexpr uint32_t kGridTiles = 8192;
constexpr uint32_t kGridCells = 2048;
constexpr int kSeaLevel = 40;
constexpr int kNoIsle = 99;

// GridTile word: bits 0-1 orientation, 2-11 tile-texture index (1023 none), 12-15 flags.
using GridTile = uint16_t;
constexpr GridTile kTileIndexMask = 0x3FF << 2;
constexpr GridTile kTileDiagonal = 1u << 14;  // diagonal from corner 00 to 11
constexpr int kTileNoTexture = 1023;
inline int TileTextureIndex(GridTile t) { return (t >> 2) & 0x3FF; }

// A world or grid coordinate truncated to an int. Positions reach the grid from files (models,
// particles, saves): outside +-2^28 they are far off the world either way, and the bound leaves
// room for the offsets and sums that follow. NaN gives 0.
constexpr int kGridCoordLimit = 1 << 28;
inline int GridCoord(double v) { return TruncToRange(v, -kGridCoordLimit, kGridCoordLimit); }

enum TerrainKind {
  TK_Undefined = -1,
  TK_Road = 0,
  TK_FieldPath,
  TK_LevelGround,
  TK_Mud,
  TK_Swamp,
  TK_Snow,
  TK_ShallowWater,
  TK_Water,
  TK_DeepWater,
  TK_FrozenWater,
  TK_Count
};

// The kind a tile acts as in each weather: sunny, cloudy, rainy, snowy.
inline int WeatherTerrainKind(int kind, int weather) {
  if (kind < 0 || kind >= TK_Count || weather < 0 || weather >= kWeatherTypes) return kind;
  return WeatherTerrainMap[kind][weather];
}

// Slope class 0-4 of a tile from the height range of its corners.
inline int SlopeClass(int range) {
  if (range <= 2) return 0;
  if (range <= 5) return 1;
  if (range <= 9) return 2;
  if (range <= 14) return 3;
  return 4;
}
