// Seams of render_frame and render_grid into the drawing of other parts that is not built yet.
// Each is the least that works: nothing drawn, passes idle.
#include "core/StubTrace.h"
#include "terrain/Grid.h"

// STUB: the sky drawing replaces this with the clouds, stars, sun and moons.
void Grid::render_sky() { StubTrace("Grid::render_sky"); }

// STUB: the direction rose replaces this.
void Grid::pick_rose() { StubTrace("Grid::pick_rose"); }

// STUB: the planned tube line drawing replaces this.
void Grid::draw_tube_plan() { StubTrace("Grid::draw_tube_plan"); }

// STUB: the land-shadow cache replaces this; its texture size stays 0, so the pass is idle.
void Grid::step_land_shadows() {}
int Grid::get_land_shadow_size() const { return 0; }
int Grid::get_land_shadow(GridCluster*, int, int) { return -1; }

// STUB: the detail textures replace these; a detail distance of 0 skips the detail pass.
int Grid::get_detail_distance() const { return 0; }
int Grid::collect_detail_tiles(TerrainDrawEntry**, int*) { return 0; }
void Grid::draw_detail_tiles(TerrainDrawEntry**) {}
void Grid::draw_detail_bump(TerrainDrawEntry**) {}
void Grid::draw_detail_mode3(TerrainDrawEntry**) {}
