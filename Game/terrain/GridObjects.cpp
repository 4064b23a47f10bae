// Point lights, static and moving objects in the grid, and the objects standing on a tile.
#include <algorithm>

#include "objects/Entity.h"
#include "render/Particle.h"
#include "scenario/UnitTemplate.h"
#include "terrain/Grid.h"
#include "units/UnitProjection.h"

namespace {

// Takes cell indices over the whole grid: column 19 is cell 3 of cluster 2. A negative index cast
// to unsigned becomes huge and fails the range test, so it gives null like a cluster without
// cells.
GridCell* CellAt(const Grid* g, unsigned column, unsigned row) {
  if (column >= kGridCells || row >= kGridCells) return nullptr;
  GridCluster* c = g->get_cluster_at(static_cast<int>(column / 8), static_cast<int>(row / 8));
  return c && c->has_cells() ? c->cell(static_cast<int>(column % 8), static_cast<int>(row % 8)) : nullptr;
}

}  // namespace

// ---- Point lights ----

void Grid::light_cells(Particle* light, bool add) {
  // Walks the square stored in the light, so adding and removing visit the same cells only while
  // cell_x, cell_y and cell_n stay unchanged in between.
  for (uint32_t r = light->cell_y; r < light->cell_y + light->cell_n; ++r)
    for (uint32_t col = light->cell_x; col < light->cell_x + light->cell_n; ++col) {
      GridCell* cell = CellAt(this, col, r);
      if (!cell) continue;
      if (add) {
        if (cell->lights.size() == cell->lights.capacity()) cell->lights.reserve(cell->lights.capacity() + 16);
        cell->lights.push_back(light);
      } else {
        // The last entry fills the gap, so removal does not keep the order of a cell's lights.
        auto it = std::find(cell->lights.begin(), cell->lights.end(), light);
        if (it != cell->lights.end()) {
          *it = cell->lights.back();
          cell->lights.pop_back();
        }
      }
      // Lighting changes both on adding and on removing, so either way the objects are relit and
      // the cached colours dropped. An object listed in several of these cells is relit once for
      // each.
      for (Entity* e : cell->objects) e->RelightAllNodes();
      cell->invalidate_colors();
    }
}

void Grid::add_light(Particle* light) {
  float outer = light->outer_radius;
  // Equal radii give a hard edge instead of a division by zero.
  light->set_radii(light->inner_radius, outer);
  int gx0, gy0, gx1, gy1;
  world_to_grid_round(light->position.x - outer, light->position.z - outer, &gx0, &gy0);
  world_to_grid_round(light->position.x + outer, light->position.z + outer, &gx1, &gy1);
  // The square stays inside the 2048 x 2048 cells: near the low edges the first cell would
  // otherwise wrap to a huge index, near the high edges the square would run past the table.
  int first = std::clamp((gx0 - 3) / 8, 0, static_cast<int>(kGridCells) - 1);
  int firstRow = std::clamp((gy0 - 3) / 8, 0, static_cast<int>(kGridCells) - 1);
  // The side length comes from the x extent and serves for rows too. With gx0 = 103 and gx1 = 143,
  // first is 12 and n is 150 / 8 - 12 + 1 = 7, cells 12 to 18.
  int n = (std::max(gx1, 0) + 7) / 8 - first + 1;
  // The larger of the two starts sets the limit, so neither columns nor rows run past the table.
  n = std::clamp(n, 0, static_cast<int>(kGridCells) - std::max(first, firstRow));
  light->cell_x = static_cast<uint32_t>(first);
  light->cell_y = static_cast<uint32_t>(firstRow);
  light->cell_n = static_cast<uint32_t>(n);
  // Bits 16 to 23 go to colour[0]: 0xFF8000 becomes 1, about 0.5, and 0.
  for (int k = 0; k < 3; ++k) light->colour[k] = static_cast<float>((light->color >> (16 - 8 * k)) & 255) / 255.0f;
  light_cells(light, true);
}

// Works from the stored square and not from the position, so a light that has moved since
// add_light is still taken out of the cells it was put in.
void Grid::remove_light(Particle* light) { light_cells(light, false); }

// ---- Objects ----

template <typename F>
void Grid::for_each_object_cell(const Entity* e, F f) const {
  // The cell range is inclusive at both ends and is clipped to the table here; cells that do not
  // exist are skipped.
  int x0 = std::max(e->props.cell_x0, 0), x1 = std::min(e->props.cell_x1, static_cast<int>(kGridCells) - 1);
  int y0 = std::max(e->props.cell_y0, 0), y1 = std::min(e->props.cell_y1, static_cast<int>(kGridCells) - 1);
  for (int r = y0; r <= y1; ++r)
    for (int c = x0; c <= x1; ++c)
      if (GridCell* cell = CellAt(this, static_cast<unsigned>(c), static_cast<unsigned>(r))) f(cell);
}

// Erasing keeps the order of the remaining moving objects; an absent entity changes nothing.
void Grid::move_list_remove(Entity* e) {
  auto it = std::find(moving_.begin(), moving_.end(), e);
  if (it != moving_.end()) moving_.erase(it);
}

// Returns 0 when the entity was entered and -1 for any mode other than static or moving.
int Grid::add_object(Entity* e) {
  switch (e->props.GridMode()) {
    case GRID_MODE_STATIC:
      // Must come before insert_object, which reads the cell range from the entity's props.
      e->UpdateFootprintCells();
      insert_object(e);
      return 0;
    case GRID_MODE_MOVING:
      insert_object(e);
      return 0;
    default:
      return -1;
  }
}

void Grid::insert_object(Entity* e) {
  switch (e->props.GridMode()) {
    case GRID_MODE_STATIC:
      for_each_object_cell(e, [e](GridCell* cell) { cell->add_static_object(e); });
      break;
    case GRID_MODE_MOVING:
      // No check for duplicates is made: an entity inserted twice is listed twice, and
      // move_list_remove takes out one entry per call.
      if (moving_.size() == moving_.capacity()) moving_.reserve(moving_.capacity() + 64);
      moving_.push_back(e);
      break;
    default:
      break;
  }
}

void Grid::remove_object(Entity* e) {
  switch (e->props.GridMode()) {
    case GRID_MODE_STATIC:
      // Reads the cell range again, so it must still be the one used on insertion; otherwise the
      // entity stays listed in cells outside the new range.
      for_each_object_cell(e, [e](GridCell* cell) { cell->remove_static_object(e); });
      break;
    case GRID_MODE_MOVING:
      move_list_remove(e);
      break;
    default:
      break;
  }
}

int Grid::set_object_mode(Entity* e, int mode) {
  if (mode < 0 || mode > 2) return -1;
  int old = e->props.GridMode();
  // Setting the current mode again does nothing, so it does not refresh the cells of a static
  // object.
  if (old == mode) return 0;
  switch (mode) {
    case GRID_MODE_STATIC:
      if (old == GRID_MODE_MOVING) move_list_remove(e);
      e->props.SetGridMode(GRID_MODE_STATIC);
      e->UpdateFootprintCells();
      insert_object(e);
      break;
    case GRID_MODE_MOVING:
      // remove_object picks the container by the entity's mode, so it has to run before the mode
      // is changed.
      if (old == GRID_MODE_STATIC) remove_object(e);
      e->props.SetGridMode(GRID_MODE_MOVING);
      insert_object(e);
      break;
    default:
      // The same order for mode none: taken out under the old mode first, then marked.
      remove_object(e);
      e->props.SetGridMode(GRID_MODE_NONE);
      break;
  }
  return 0;
}

// ---- Objects on a tile ----

namespace {

// Whether the footprint covers a point (wx + c, wz + r) for c and r in [lo, hi].
bool FootprintCovers(const Entity* e, int rotation, int wx, int wz, int lo, int hi) {
  // An entity without a template, a projection or a positive size covers nothing.
  const UnitProjection* p = e->tmpl ? e->tmpl->projection.get() : nullptr;
  int s = p ? p->get_size() : 0;
  if (s <= 0) return false;
  // Converts to footprint coordinates, where the entity's position is at s / 2. With s = 16, x =
  // 100 and wx = 96, c0 is 4, so c runs from 0 to 11 before it leaves the footprint.
  int c0 = s / 2 + wx - e->props.x, r0 = s / 2 + wz - e->props.y;
  for (int r = std::max(lo, -r0); r <= hi && r0 + r < s; ++r)
    for (int c = std::max(lo, -c0); c <= hi && c0 + c < s; ++c)
      if (p->get_value(rotation, c0 + c, r0 + r)) return true;
  return false;
}

}  // namespace

int Grid::find_objects_at_tile(unsigned tx, unsigned ty, Entity** list, int maximum, bool withMoving) const {
  // A tile is 16 world units wide, and world coordinates have their zero in the middle of the
  // grid.
  int wx = static_cast<int>(tx) * 16 - kGridWorldHalf, wz = static_cast<int>(ty) * 16 - kGridWorldHalf;
  int n = 0;
  if (withMoving)
    for (Entity* e : moving_) {
      if (n >= maximum) return n;
      if (e->props.BeingDestroyed()) continue;
      // Moving objects use the opposite turning sense from static ones: direction 3 reads rotation
      // 5, and direction 0 stays 0.
      if (FootprintCovers(e, (8 - e->props.direction) & 7, wx, wz, 0, 15)) list[n++] = e;
    }
  // Tested only after the moving objects, which do not need a cell to be found.
  if (tx >= kGridTiles || ty >= kGridTiles) return n;
  // A tile is two grid units wide, so one cell holds 4 x 4 tiles. Looking in a single cell is
  // enough because static objects are entered in each existing cell of their range.
  const GridCell* cell = get_cell(tx * 2, ty * 2);
  if (!cell) return n;
  for (Entity* e : cell->objects) {
    if (n >= maximum) break;
    if (e->props.BeingDestroyed()) continue;
    if (FootprintCovers(e, e->props.direction & 7, wx, wz, 0, 15)) list[n++] = e;
  }
  return n;
}

// True if at least one found entity with a template counts. Types 67 and 72 count only with
// countTubes.
bool Grid::tile_has_object(unsigned tx, unsigned ty, bool countTubes, bool withMoving) const {
  Entity* found[64];
  int n = find_objects_at_tile(tx, ty, found, 64, withMoving);
  for (int i = 0; i < n; ++i) {
    const UnitTemplate* t = found[i]->tmpl;
    if (!t) continue;
    if (!countTubes && (t->type_id == 67 || t->type_id == 72)) continue;
    return true;
  }
  return false;
}

// Considers static objects only, and of these just templates of kind 0 whose type is not among the
// cases below.
bool Grid::tile_has_blocking_object(unsigned tx, unsigned ty) const {
  Entity* found[64];
  int n = find_objects_at_tile(tx, ty, found, 64, false);
  for (int i = 0; i < n; ++i) {
    const UnitTemplate* t = found[i]->tmpl;
    if (!t || t->kind != 0) continue;
    switch (t->type_id) {
      case 66: case 67: case 69: case 70: case 72: case 79:
        continue;
      default:
        return true;
    }
  }
  return false;
}

bool Grid::tile_occupied(unsigned tx, unsigned ty) const {
  if (tx >= kGridTiles || ty >= kGridTiles) return false;
  const GridCell* cell = get_cell(tx * 2, ty * 2);
  if (!cell) return false;
  int wx = static_cast<int>(tx) * 16 - kGridWorldHalf, wz = static_cast<int>(ty) * 16 - kGridWorldHalf;
  for (const Entity* e : cell->objects) {
    const UnitTemplate* t = e->tmpl;
    if (!t || !(t->flags & kTemplateFlagBlocksTiles) || e->props.BeingDestroyed()) continue;
    if (t->type_id == 72 && e->IsSelectable()) continue;
    if (e->IsMarker()) continue;  // it only shows the place
    // Tests only the inner 10 x 10 points of the 16 x 16 tile, so an object that merely reaches
    // over its edge does not occupy it.
    if (FootprintCovers(e, e->props.direction & 7, wx, wz, 3, 12)) return true;
  }
  return false;
}
