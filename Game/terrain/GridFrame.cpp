// The grid's per-frame work that the frame driver calls.
#include "objects/Entity.h"
#include "terrain/Grid.h"

void Grid::clear_moving_highlights() {
  for (Entity* e : moving_) e->props.flags &= ~kEntityFlagHighlight;
}

// The range texture already holds the unit's reach; the overlay is laid around the unit.
void Grid::place_range_overlay(Entity* unit) {
  if (!unit) return;
  range_x = GridCoord(unit->props.anim_position.x);
  range_z = GridCoord(unit->props.anim_position.z);
  overlay_flags |= kGridOverlayRange;
  marker_flags |= kGridMarkerRange;
}
