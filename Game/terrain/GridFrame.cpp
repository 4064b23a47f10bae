// The grid's per-frame work that the frame driver calls.
#include "core/StubTrace.h"
#include "objects/Entity.h"
#include "terrain/Grid.h"

// STUB: the sky replaces this.
void Grid::update_sky() { StubTrace("Grid::update_sky"); }

void Grid::clear_moving_highlights() {
  for (Entity* e : moving_) e->props.flags &= ~kEntityFlagHighlight;
}

// STUB: the range overlay replaces this; it switches the overlay on without drawing it.
void Grid::place_range_overlay(Entity*) {
  StubTrace("Grid::place_range_overlay");
  overlay_flags |= kGridOverlayRange | kGridOverlayRangePreview;
}
