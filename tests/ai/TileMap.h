#pragma once
// Small tile maps drawn as text for the economic AI's searches: rows of characters from a top-left
// tile, '#' and lower-case letters blocked (and everything off the map), other characters free.
// Letters mark tiles a test looks up. The map becomes the searches' blocked-tile test while the
// object lives.
#include <functional>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "ai/TubeSearchWindows.h"

namespace aitest {

class TileMap {
 public:
  // The windows are marked stale unless told otherwise.
  TileMap(std::vector<std::string> rows, int left = 1000, int top = 1000, bool stale = true)
      : rows_(std::move(rows)), left_(left), top_(top) {
    if (stale) theTubeSearchWindows().MarkStale();
    theTubeSearchWindows().SetTileTest([this](int x, int y) {
      ++tests_[Key(x, y)];
      return Blocked(x, y);
    });
  }
  ~TileMap() {
    theTubeSearchWindows().SetTileTest(nullptr);
    theTubeSearchWindows().MarkStale();
  }
  TileMap(const TileMap&) = delete;
  TileMap& operator=(const TileMap&) = delete;

  char At(int x, int y) const {
    const int r = y - top_, c = x - left_;
    if (r < 0 || r >= int(rows_.size()) || c < 0 || c >= int(rows_[size_t(r)].size())) return '#';
    return rows_[size_t(r)][size_t(c)];
  }
  bool Blocked(int x, int y) const {
    const char c = At(x, y);
    return c == '#' || (c >= 'a' && c <= 'z');
  }
  // The tile of the first occurrence of the letter, in either case.
  std::pair<int, int> Find(char letter) const {
    for (size_t r = 0; r < rows_.size(); ++r)
      for (size_t c = 0; c < rows_[r].size(); ++c)
        if ((rows_[r][c] | 0x20) == (letter | 0x20)) return {left_ + int(c), top_ + int(r)};
    return {-1, -1};
  }
  // How often the windows asked for the tile, and for any tile.
  int Tests(int x, int y) const {
    auto it = tests_.find(Key(x, y));
    return it == tests_.end() ? 0 : it->second;
  }
  size_t TestedTiles() const { return tests_.size(); }
  void ForgetTests() { tests_.clear(); }
  int left() const { return left_; }
  int top() const { return top_; }

 private:
  std::vector<std::string> rows_;
  int left_, top_;
  static int64_t Key(int x, int y) { return (int64_t{x} << 32) | uint32_t(y); }
  std::unordered_map<int64_t, int> tests_;
};

}  // namespace aitest
