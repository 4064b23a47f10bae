#pragma once
// Placement classes drawn as text: the class cache's classifier reads them while the object lives,
// and counts the tiles it was asked for. '.' free flat land, '#' blocked, 'B' a building, 'n' dry
// land near water, '~' water near its level, 'W' deep water, 'i' iron, 'a' aldinium, 'u' a site
// tried and found unjoinable; other letters are free land that a test looks up. Off the map: blocked.
#include <cstdint>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "ai/PlacementClassCache.h"

namespace aitest {

inline uint8_t ClassOfChar(char c) {
  switch (c) {
    case '#': return kPlaceBlocked;
    case 'B': return kPlaceBlocked | kPlaceBuilding;
    case 'n': return kPlaceNearWater;
    case '~': return kPlaceWater | kPlaceNearWater;
    case 'W': return kPlaceWater;
    case 'i': return kPlaceIron;
    case 'a': return kPlaceAldinium;
    case 'u': return kPlaceUnjoinable;
    default: return 0;
  }
}

class ClassMap {
 public:
  ClassMap(std::vector<std::string> rows, int left, int top) : rows_(std::move(rows)), left_(left), top_(top) {
    thePlacementClassCache().classifier = [this](int x, int y) {
      asked_.insert({x, y});
      return ClassOfChar(At(x, y));
    };
  }
  ~ClassMap() { thePlacementClassCache().classifier = nullptr; }
  ClassMap(const ClassMap&) = delete;
  ClassMap& operator=(const ClassMap&) = delete;

  char At(int x, int y) const {
    const int r = y - top_, c = x - left_;
    if (r < 0 || r >= int(rows_.size()) || c < 0 || c >= int(rows_[size_t(r)].size())) return '#';
    return rows_[size_t(r)][size_t(c)];
  }
  std::pair<int, int> Find(char letter) const {
    for (size_t r = 0; r < rows_.size(); ++r)
      for (size_t c = 0; c < rows_[r].size(); ++c)
        if (rows_[r][c] == letter) return {left_ + int(c), top_ + int(r)};
    return {-1, -1};
  }
  const std::set<std::pair<int, int>>& Asked() const { return asked_; }

 private:
  std::vector<std::string> rows_;
  int left_, top_;
  std::set<std::pair<int, int>> asked_;
};

// World units of a tile's corner, and back.
inline int TileWorld(int t) { return t * 16 - 65536; }
inline int WorldTile(int w) { return (w + 65536) >> 4; }

}  // namespace aitest
