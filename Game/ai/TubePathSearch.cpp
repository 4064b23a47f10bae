#include "ai/TubePathSearch.h"

TubePath* TubePathSearchers::Search1(int, int, int, int, long) { return nullptr; }

TubePath* TubePathSearchers::Search2(int, int, int, int, const int*, const int*) { return nullptr; }

namespace {
TubePathSearchers* current = nullptr;
}

TubePathSearchers& theTubePathSearchers() {
  static TubePathSearchers fallback;
  return current ? *current : fallback;
}

void SetTubePathSearchers(TubePathSearchers* searchers) { current = searchers; }
