#pragma once
// Which tiles of a building's footprint are suitable, with the reasons of the unsuitable ones.
// Coordinates are tile coordinates (a tile is 2 x 2 grid units).
#include <cstdint>
#include <vector>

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

struct PlacementState;
// The placement of the building being placed where the cursor is: its footprint snapped to whole
// tiles, the tile map and reasons of BuildPlacementMap (template bit 3 counts moving units, margin
// 2) and the world point at the centre of the tile-aligned area. The preview and the headquarters'
// click judge alike through it.
struct PlacementJudgement {
  int gx = 0, gz = 0;       // the first tile in grid units
  float x0 = 0.0f, z0 = 0.0f;  // and its world corner
  int width = 0, depth = 0;  // the footprint in world units, turned
  int tilesX = 0, tilesZ = 0;
  std::vector<uint8_t> map;
  uint32_t reasons = 0;
  bool allowed = false;     // BuildPlacementMap's answer: no steep land
  bool othersIsle = false;  // a tile of the footprint lies on another player's isle
  int centreX = 0, centreZ = 0;
};
// False with nothing judged when no grid is loaded or the footprint is empty.
bool JudgePlacement(const PlacementState& ps, int owner, PlacementJudgement* out);
// True when a tile of the footprint other than deep water lies on a cluster of another isle than
// the owner's: the placement map skips such tiles without a reason flag.
bool FootprintOnOthersIsle(int owner, int x, int y, int width, int height);

bool IsNearWaterLevel(int x, int y);
bool IsNotDeepUnderWater(int x, int y);
bool HasTerrainCode(int x, int y, int codeA, int codeB);
bool HasNearWaterNeighbour(int x, int y, int directions);
bool HasOpenWaterNeighbour(int x, int y, int directions);
// The tile's terrain code: 0 shallow water, 1 deep water (also without a cell), 2 land, 3 steep land.
int TileTerrainCode(int x, int y);
