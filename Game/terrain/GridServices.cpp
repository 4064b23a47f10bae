/*
 * Draws a line over the terrain as an untextured line list whose vertices theGrid adds, and drops
 * the line when the batch lacks room.
 */
#include "terrain/GridServices.h"

#include <cmath>

#include "platform/d3d7/D3d7Types.h"
#include "render/CrFrame.h"
#include "render/CrVertexBuffer.h"
#include "terrain/Grid.h"
#include "terrain/GridDraw.h"

void GridDrawTerrainLine(const Vec3* from, const Vec3* to, uint32_t colourFrom, uint32_t) {
  if (!theGrid || !from || !to) return;
  // Room grows with horizontal length: 10 units ask for 2 * (2 + 10) = 24 vertices.
  const int count = 2 * (2 + static_cast<int>(std::hypot(to->x - from->x, to->z - from->z)));
  if (count > griddraw::BatchRoom()) return;
  crTBind(-1, 0);
  crSetRenderMode(1);
  crBeginPrimitive(count, d3d7::prim::LineList);
  if (!crVertexPtr) return;
  theGrid->add_terrain_line(from, to, colourFrom);
  crEndPrimitive(false);
}
