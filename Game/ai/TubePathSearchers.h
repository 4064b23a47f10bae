#pragma once
// The economic AI's two tube path searchers as the tubes net and its planner call them: the first
// (the incremental searcher) walks tiles from a start to a goal within a step budget, the second
// routes between two building rectangles. Both give a TubePath of corners from the goal back to
// the start, or null; the caller releases it. Tests put scripted searchers in place.
#include "buildings/TubesNet.h"

class TubePathSearchers {
 public:
  virtual ~TubePathSearchers() = default;
  virtual TubePath* Search1(int sx, int sy, int gx, int gy, long maxSteps);
  // Rectangles as left, top, right, bottom tiles.
  virtual TubePath* Search2(int sx, int sy, int gx, int gy, const int startRect[4], const int goalRect[4]);
  virtual void Release(TubePath* path) { delete path; }
};

// The searchers in use; a test may put its own in place (null restores the game's).
TubePathSearchers& theTubePathSearchers();
void SetTubePathSearchers(TubePathSearchers* searchers);
