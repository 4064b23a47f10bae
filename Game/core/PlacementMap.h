#pragma once
// Which tiles of a building's footprint are suitable, with the reasons of the unsuitable ones.
// Coordinates are tile coordinates (a tile is 2 x 2 grid units).
#include <cstdint>

// Direction bits.
enum { DIR_MINUS_X = 1, DIR_PLUS_X = 2, DIR_PLUS_Y = 4, DIR_MINUS_Y = 8 };
// Placement types.
enum { PLACE_ORDINARY = 1, PLACE_IRON_MINE = 2, PLACE_ALDINIUM_MINE = 3, PLACE_SHORE = 4, PLACE_IN_WATER = 5 };
// Reason flags.
enum : uint32_t {
  PLACE_NOT_SHORE = 0x01,
  PLACE_NOT_OPEN_WATER = 0x02,
  PLACE_NOT_WATER = 0x04,
  PLACE_NO_ALDINIUM = 0x08,
  PLACE_NO_IRON = 0x10,
  PLACE_MARGIN_BLOCKED = 0x20,
  PLACE_OCCUPIED = 0x40,
  PLACE_NOT_FLAT_LAND = 0x80,
};

// Fills map[row * width + column] with 1 (suitable) or 0 for the footprint whose first tile is
// (x / 2, y / 2); returns 1 when no footprint tile is steep land. flags may be null.
int BuildPlacementMap(uint8_t* map, int owner, int x, int y, int width, int height, int type, int side,
                      bool countMoving, int margin, uint32_t* flags);
bool IsNearWaterLevel(int x, int y);
bool IsNotDeepUnderWater(int x, int y);
bool HasTerrainCode(int x, int y, int codeA, int codeB);
bool HasNearWaterNeighbour(int x, int y, int directions);
bool HasOpenWaterNeighbour(int x, int y, int directions);
// The tile's terrain code: 0 shallow water, 1 deep water (also without a cell), 2 land, 3 steep land.
int TileTerrainCode(int x, int y);
