#pragma once
// The economic AI's two tube path searchers, as the tubes net and its planner call them: the
// first walks tiles from a start to a goal within a step budget, the second routes between two
// building rectangles. Both give a path of tiles or null; the caller releases it.
#include "buildings/TubesNet.h"

// STUB: the economic AI's searchers replace this interface's default, which finds no path.
class TubePathSearchers {
 public:
  virtual ~TubePathSearchers() = default;
  virtual TubePath* Search1(int sx, int sy, int gx, int gy, long maxSteps);
  // Rectangles as left, top, right, bottom tiles.
  virtual TubePath* Search2(int sx, int sy, int gx, int gy, const int startRect[4], const int goalRect[4]);
  virtual void Release(TubePath* path) { delete path; }
};

// The searchers in use; a test may put its own in place (null restores the default).
TubePathSearchers& theTubePathSearchers();
void SetTubePathSearchers(TubePathSearchers* searchers);
