// Seams of render_frame and render_grid into the drawing of other parts that is not built yet.
// Each is the least that works: nothing drawn, passes idle.
#include "core/StubTrace.h"
#include "terrain/Grid.h"

// STUB: the terrain queries' slope display replaces this.
void Grid::draw_slope_overlay() { StubTrace("Grid::draw_slope_overlay"); }
