#pragma once
// The objects the grid lists in the cells (64 world units) that overlap a square around a point:
// the scans of commanders, service targets and scrap piles walk them.
#include <algorithm>

#include "objects/Entity.h"
#include "terrain/Grid.h"

// Calls f(entity) for every object of the cells overlapping the square of half size half around
// (x, y); a cell's objects come in its list order, cells row by row. Nothing without a grid.
template <typename F>
void ForEachObjectNear(int x, int y, int half, F f) {
  if (!theGrid) return;
  const int last = static_cast<int>(kGridCells) - 1;
  const int c0 = std::clamp((x - half + 65536) >> 6, 0, last), c1 = std::clamp((x + half + 65536) >> 6, 0, last);
  const int r0 = std::clamp((y - half + 65536) >> 6, 0, last), r1 = std::clamp((y + half + 65536) >> 6, 0, last);
  for (int r = r0; r <= r1; ++r)
    for (int c = c0; c <= c1; ++c)
      if (const GridCell* cell = theGrid->get_cell(static_cast<unsigned>(c) * 8, static_cast<unsigned>(r) * 8))
        for (Entity* e : cell->objects)
          if (e) f(e);
}
