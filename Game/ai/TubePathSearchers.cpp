#include "ai/TubePathSearchers.h"

#include "ai/TubePathSearch.h"
#include "ai/TubePathSearch2.h"

TubePath* TubePathSearchers::Search1(int sx, int sy, int gx, int gy, long maxSteps) {
  TubePathSearch search;
  // Start and goal may stand on buildings: their own tiles are let through.
  search.rects[TubePathSearch::kStartArea] = TubeRect::Tile(sx, sy);
  search.rects[TubePathSearch::kGoalArea] = TubeRect::Tile(gx, gy);
  search.Start(2 * sx, 2 * sy, 2 * gx, 2 * gy);
  for (long n = 0; n < maxSteps && search.state != TubePathSearch::kFound && search.state != TubePathSearch::kFailed; ++n)
    search.Step();
  return search.MakeTubePath();
}

TubePath* TubePathSearchers::Search2(int sx, int sy, int gx, int gy, const int* startRect, const int* goalRect) {
  // The one place where the net's left, top, right, bottom becomes the searcher's x0, x1, y0, y1.
  auto rect = [](const int* r) { return r ? TubeRect{r[0], r[2], r[1], r[3]} : TubeRect{}; };
  TubePathSearch2 search;
  TubePath* path = search.Search(sx, sy, gx, gy, rect(startRect), rect(goalRect));
  search.Release();
  return path;
}

namespace {
TubePathSearchers* current = nullptr;
}

TubePathSearchers& theTubePathSearchers() {
  static TubePathSearchers game;
  return current ? *current : game;
}

void SetTubePathSearchers(TubePathSearchers* searchers) { current = searchers; }
