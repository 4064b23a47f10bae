#pragma once
// The economic AI's incremental tube searcher over window A, advanced one small step at a time so
// that its caller can interleave other work: it grows a chain of nodes towards the goal, then
// straightens the chain in several passes into straight and diagonal runs. The caller fills the
// four rectangles, calls Start, and steps until the state is kFound or kFailed.
#include <cstdint>
#include <unordered_set>
#include <utility>
#include <vector>

#include "ai/TubeSearchWindows.h"

struct TubePath;

// One node of the chain, 48 bytes.
struct TubeSearchNode {
  int32_t level = 8;  // the block level: single tiles in this game
  int32_t x = 0, y = 0;
  uint8_t flag0 = 0, flag1 = 0;
  int32_t parent = -1;
  int32_t spare = -1;
  double score = -1.0;
  double cost = 0.0;
  int32_t direction = -1;  // towards the next node of the chain; 255 when it lies on the same tile
  uint8_t closed = 0;
};
static_assert(sizeof(TubeSearchNode) == 48, "the node record keeps its size");

class TubePathSearch {
 public:
  enum State {
    kFailed = 0,
    kGrowing = 1,
    kClrA = 2,
    kClrB1 = 3,
    kClrB2 = 4,
    kClrB3 = 5,
    kOptim1 = 6,
    kOptim2 = 7,
    kOptim3First = 8,
    kOptim3Next = 9,
    kTakePath = 10,
    kFound = 11,
  };
  enum RectIndex { kStartArea = 0, kStartWater = 1, kGoalArea = 2, kGoalWater = 3 };
  static constexpr int kDefaultPool = 100000;
  static constexpr int kMaxPath = 100000;
  static constexpr int kBound = 8192;
  static constexpr int kMaxRepetitions = 10;

  explicit TubePathSearch(int poolSize = kDefaultPool);

  // Start and goal in grid units, halved to tiles.
  void Start(int x0, int y0, int x1, int y1);
  void Step();

  int32_t state = kFailed;
  TubeRect rects[4];

  // The found path: node indices from the goal back to the start.
  const std::vector<int32_t>& Path() const { return path_; }
  const TubeSearchNode& Node(int index) const { return nodes_[static_cast<size_t>(index)]; }
  int NodeCount() const { return static_cast<int>(nodes_.size()); }
  // The found path as a TubePath of corners (the caller's), null unless found.
  TubePath* MakeTubePath() const;

  // The line test: every point of the walk from (x0, y0) to (x1, y1) free in window A, the telling
  // points first. The points tested are appended to `tested` when given.
  static bool LineTest(int x0, int y0, int x1, int y1, std::vector<std::pair<int, int>>* tested = nullptr);
  // Free in window A or inside one of the rectangles, within the coordinate bounds.
  bool Usable(int x, int y) const;

 private:
  void Enter(int next);
  void Fail(const char* why);
  int AddNode(int x, int y, int parent);
  bool AtGoal(int x, int y) const { return x == goalX_ && y == goalY_; }
  void ReachGoal(int last);
  void Grow();
  // Drops nodes on the tile of their successor, sets directions and, with merge, drops middle
  // nodes that continue their predecessor's run. Returns the node count of the chain.
  int Recompute(bool merge);
  int Next(int n) const { return n < 0 ? -1 : nodes_[static_cast<size_t>(n)].parent; }
  void ClrA();
  void ClrB1();
  void ClrB2();
  void ClrB3();
  void TakePath();

  int pool_;
  std::vector<TubeSearchNode> nodes_;
  std::vector<int32_t> path_;
  std::unordered_set<uint32_t> occupied_;
  int startX_ = 0, startY_ = 0, goalX_ = 0, goalY_ = 0;
  // Growing.
  int current_ = 0;
  int dirCounter_ = 0;
  bool anyUsable_ = false;
  int bestX_ = 0, bestY_ = 0, bestParent_ = -1, bestDir_ = -1;
  double bestCost_ = 0.0, bestScore_ = -1.0;
  // Cleaning.
  int head_ = -1;
  int cursor_ = -1;
  int repetitions_ = 0;
  bool changed_ = false;
};
