#include "terrain/Grid.h"

#include "core/StubTrace.h"

Grid* theGrid = nullptr;

// STUB: the terrain grid replaces these; a flat sea at height 40 answers every query.
float Grid::height_at(float, float) const { return 40.0f; }
void Grid::update_visible_set() { StubTrace("Grid::update_visible_set"); }
void Grid::update_sky() { StubTrace("Grid::update_sky"); }
void Grid::clear_moving_highlights() { StubTrace("Grid::clear_moving_highlights"); }
bool Grid::segment_hit(const Vec3&, const Vec3&, Vec3*) const { return false; }
Entity* Grid::pick_object(const Vec3&, const Vec3&, Entity*) const { return nullptr; }
void Grid::place_range_overlay(Entity*) {
  StubTrace("Grid::place_range_overlay");
  overlayFlags |= kGridOverlayRange | kGridOverlayRangePreview;
}
