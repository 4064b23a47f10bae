#pragma once
// The tile classes of the economic AI's placement and relay-chain searches: one byte per tile in a
// 512 x 512 window, each computed on first use for the planning player and kept until the window
// is cleared. Tiles outside the window read as blocked.
#include <cstdint>
#include <functional>
#include <vector>

// Class bits.
constexpr uint8_t kPlaceWater = 0x01;      // not flat land
constexpr uint8_t kPlaceAldinium = 0x02;   // flat land with aldinium left
constexpr uint8_t kPlaceIron = 0x04;       // flat land with iron left
constexpr uint8_t kPlaceNearWater = 0x08;  // near its cluster's water level
constexpr uint8_t kPlaceBuilding = 0x10;   // a building stands here, or a planned one is reserved
constexpr uint8_t kPlaceUnjoinable = 0x20;  // a footprint tried here found no tube route
constexpr uint8_t kPlaceJoined = 0x40;      // a footprint that can be joined, or a relay chain tile
constexpr uint8_t kPlaceBlocked = 0x80;

// The class of a terrain tile for a player's economy: blocked (steep land, or land and shallow water
// off the isle it builds on), a building, an object (moving ones counted when asked), or the bits of
// a free tile.
uint8_t ClassifyPlacementTile(int x, int y, int isle, bool countMoving);

class PlacementClassCache {
 public:
  static constexpr int kSize = 512;

  // Forgets every class and puts the window's centre on (x, y).
  void Clear(int x, int y);
  // Every byte blocked and unclassified, centred on (x, y).
  void FillBlocked(int x, int y);
  bool Inside(int x, int y) const {
    return x >= originX_ && y >= originY_ && x < originX_ + kSize && y < originY_ + kSize;
  }
  bool Classified(int x, int y) const;
  // The class, computed now when the tile has none yet; 0x80 outside.
  uint8_t Class(int x, int y);
  // The byte as it stands (0x80 outside), without classifying.
  uint8_t Raw(int x, int y) const;
  void AddBits(int x, int y, uint8_t bits);

  // Rules 1 ground, 2 iron, 3 aldinium, 4 near water, 5 shore; orientation 0, 2, 4 or 6. (x, y)
  // is the top-left tile and w x d the footprint as it lies.
  bool CheckFootprint(int x, int y, int w, int d, int orientation, int rule, int margin);

  // The planning player's economy: the isle it builds on (EAIController::OwnIsle).
  int planningPlayer = 0;
  bool countMoving = false;
  // Computes a class; tests put a tile map of their own in place (null: the terrain's).
  std::function<uint8_t(int x, int y)> classifier;

 private:
  size_t Index(int x, int y) const { return size_t(y - originY_) * kSize + size_t(x - originX_); }
  bool EdgeTileCounts(int x, int y, int directions, int rule);

  int originX_ = 0, originY_ = 0;
  std::vector<uint8_t> classes_ = std::vector<uint8_t>(size_t{kSize} * kSize, kPlaceBlocked);
  std::vector<uint64_t> done_ = std::vector<uint64_t>(size_t{kSize} * kSize / 64, 0);
};

PlacementClassCache& thePlacementClassCache();
