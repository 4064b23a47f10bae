#pragma once
// Coarse routes over the grid for a movement type: best-first searches with an open list sorted by
// estimated total cost, visited marks kept in the grid and a node limit. The group orders and the
// tactical AI turn the routes into unit moves.
#include <cstdint>
#include <memory>

#include "units/PathPointList.h"

class PathSearch {
 public:
  static constexpr int kCoarseNodeLimit = 3500;
  static constexpr int kLandNodeLimit = 9500;
  static constexpr int kPollInterval = 1024;  // expansions between network polls

  PathSearch() = default;
  virtual ~PathSearch();
  PathSearch(const PathSearch&) = delete;
  PathSearch& operator=(const PathSearch&) = delete;

  // Grid coordinates in, a route from the start (0) to the goal out; null when there is none,
  // when no grid is loaded, or when another search is running.
  // Movement type 0, coarse cells of 8 x 8 grid units, every cell with a cluster open.
  std::unique_ptr<PathPointList> FindAirPath(int x0, int y0, int x1, int y1);
  // As FindAirPath, with the cells near the enemies' UnitTessera four times dearer.
  std::unique_ptr<PathPointList> FindGroupPath(int player, int x0, int y0, int x1, int y1);
  // Types 5 and 6: coarse cells of open water; start and goal move to the nearest water ring.
  std::unique_ptr<PathPointList> FindWaterPath(int x0, int y0, int x1, int y1);
  // Every other type: tiles of 2 x 2 grid units priced by the movement cost table.
  std::unique_ptr<PathPointList> FindLandPath(int x0, int y0, int x1, int y1, int moveType);

  bool IsRunning() const { return running_; }

  int goal_x = 0, goal_y = 0;
  int cur_x = 0, cur_y = 0;
  int weather = 0;
  int move_type = 0;
  // The start-goal line: distance of (x, y) = abs(line_a x - line_b y + line_c).
  float line_a = 0.0f, line_b = 0.0f, line_c = 0.0f;

 private:
  enum class Kind { Air, Group, Water, Land };
  std::unique_ptr<PathPointList> Search(Kind kind, int sx, int sy, bool startIsCell, int gx, int gy);
  // Whether N = (cur_x, cur_y) may be entered from a step in direction d, and its step cost.
  bool Accept(Kind kind, int d, float* stepCost) const;
  float Estimate(Kind kind, int x, int y) const;
  bool IsMarked(bool cell, int x, int y) const;
  void Mark(bool cell, int x, int y);
  bool IsWaterCell(int x, int y) const;
  void MoveToWater(int x, int y, int* outX, int* outY) const;
  // False (with a log line) when a search is already running or there is no grid.
  bool MayStart(const char* who) const;

  bool running_ = false;
  const PathPointList* danger_ = nullptr;  // FindGroupPath's weighted cells
};

// The one search object of the program.
PathSearch& thePathSearch();
