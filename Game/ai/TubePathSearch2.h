#pragma once
// The economic AI's single-call tube router: a bucket queue over window B whose step costs favour
// the direction of the goal and straight runs. It routes from a start tile to any tile of a goal
// rectangle; tiles of the start and goal rectangles may be blocked (the buildings themselves).
#include <cstdint>
#include <vector>

#include "ai/TubeSearchWindows.h"

struct TubePath;

class TubePathSearch2 {
 public:
  static constexpr int kBuckets = 19;  // the largest turn cost plus the scale
  static constexpr int kGrowth = 1024;

  TubePathSearch2();
  // A new path (the caller's) from the goal back to the start, or null. All values in tiles.
  TubePath* Search(int startX, int startY, int goalX, int goalY, const TubeRect& startRect, const TubeRect& goalRect);
  // Frees the bucket ring.
  void Release();

  int32_t scale = 16;
  int32_t turnCosts[8];
  int32_t stepCosts[8] = {};  // of the last search
  // Tiles expanded by the last search.
  int expanded = 0;

 private:
  struct Entry {
    int16_t x, y;  // local to window B
    uint8_t dir;
  };
  void Add(int bucket, int lx, int ly, int dir);
  TubePath* Trace(int x, int y);

  std::vector<std::vector<Entry>> ring_;
  std::vector<Entry> taken_;
  TubeRect startRect_, goalRect_;
  int startX_ = 0, startY_ = 0, goalX_ = 0, goalY_ = 0;
  double ux_ = 0.0, uy_ = 0.0;
};
