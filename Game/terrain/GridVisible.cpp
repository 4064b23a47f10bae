// The per-frame visibility update: visible cells by quadtree with frustum, range and ridge tests,
// the water lists, and the visible object set.
#include <cmath>

#include "core/PlayerTable.h"
#include "objects/Detection.h"
#include "objects/Entity.h"
#include "render/CrTransform.h"
#include "scenario/GameStateStruct.h"
#include "scenario/UnitTemplate.h"
#include "screens/GameView.h"
#include "terrain/Grid.h"

namespace {

// Packs a water square into 32 bits: column in bits 0 to 10, row in 11 to 21, kind in 22 and 23,
// level in 24 to 31. Column 5, row 3, kind 1, level 40 gives 0x28401805. MakeSquare and draw_water
// take it apart by the same layout.
uint32_t WaterEntry(uint32_t column, uint32_t row, uint32_t kind, uint32_t level) {
  return (column & 0x7FF) | (row & 0x7FF) << 11 | (kind & 3) << 22 | (level & 255) << 24;
}

}  // namespace

// Answers 1 as soon as one corner is in front of the plane, so 0 means the whole box lies behind
// it. x and z are the centre and half is half the side.
int Grid::box_in_front(const Plane* plane, float x, float z, float half, float y0, float y1) {
  const Vec3 corners[8] = {{x - half, y0, z - half}, {x - half, y1, z - half}, {x + half, y1, z - half},
                           {x + half, y0, z - half}, {x + half, y0, z + half}, {x + half, y1, z + half},
                           {x - half, y1, z + half}, {x - half, y0, z + half}};
  for (const Vec3& c : corners)
    if (plane->IsInFront(&c)) return 1;
  return 0;
}

// Rebuilds the cell, water and object lists for this frame. Camera position and range come first
// because select_visible reads them; the objects come after the cells because they are gathered
// from the visible ones.
void Grid::update_visible_set() {
  // 1.
  grid_time_ = static_cast<int>(GetRealClock() * 256.0f);
  world_to_grid_round(crCameraPos.x, crCameraPos.z, &camera_gx_, &camera_gy_);
  camera_height_ = GridCoord(crCameraPos.y);
  // 2.
  const int v = get_view_distance();
  // The range is counted in height samples of 8 world units, plus 32 of margin. A view distance of
  // 1000 gives 125 + 32 = 157, compared squared so that no root is needed.
  const int r = ((v + 7) >> 3) + 32;
  view_range2_ = r * r;
  // Clusters are 512 world units wide, rounded up: 1000 gives 2, so 5 by 5 clusters are looked at.
  const int g = (v + 511) >> 9;
  // 3.
  visible_cells_ = nullptr;
  sea_list_.clear();
  water_list_.clear();
  const int ccx = camera_gx_ >> 6, ccy = camera_gy_ >> 6;
  for (int dz = -g; dz <= g; ++dz)
    for (int dx = -g; dx <= g; ++dx) {
      // The mask keeps the index inside the 256 by 256 table when the camera is near the edge. A
      // cluster reached by wrapping is still tested at its own origin.
      GridCluster* c = clusters_[((ccx + dx) & 255) * 256 + ((ccy + dz) & 255)];
      if (c) select_visible_cluster(c);
    }
  // 4.
  for (GridCell* cell = visible_cells_; cell; cell = cell->next_visible)
    for (Entity* e : cell->objects) e->props.flags &= ~kEntityFlagVisibleVisited;
  // The marks were cleared in a pass of their own. Clearing and testing in one pass would wipe the
  // mark of an object that also stands in a later cell, and it would enter the list twice.
  visible_objects_ = nullptr;
  // 5. An object in two visible cells is tested once.
  for (GridCell* cell = visible_cells_; cell; cell = cell->next_visible)
    for (Entity* e : cell->objects) {
      if (e->props.flags & kEntityFlagVisibleVisited) continue;
      e->props.flags |= kEntityFlagVisibleVisited;
      if (is_object_visible(e)) {
        e->nextVisible = visible_objects_;
        visible_objects_ = e;
        e->props.flags |= kEntityFlagHighlight;
      }
    }
  // 6.
  for (GridCell* cell = visible_cells_; cell; cell = cell->next_visible) cell->refresh();
}

int Grid::select_visible_cluster(GridCluster* cluster) { return select_visible(cluster, 0, 0, 3); }

// Walks the quadtree from the whole cluster at level 3 down to single cells at level 0; x and y
// are samples inside the cluster. The result counts the leaves that passed, including sea squares
// that never enter visible_cells_.
int Grid::select_visible(GridCluster* cluster, int x, int y, int level) {
  // 1.
  const int s = 4 << level;
  GridCell* cell = nullptr;
  // Bounds for a cluster without cells, which holds only open sea.
  int lowest = 0, top = 41;
  if (cluster->has_cells()) {
    switch (level) {
      case 0:
        cell = cluster->cell(x / 8, y / 8);
        // Stale heights are brought up to date before lowest and top are read from the cell.
        if (cell->flags & kCellHeightsDirty) cell->update_heights();
        lowest = cell->lowest;
        top = cell->top;
        break;
      case 1:
        // The bounds lie in a 4 by 4 table with x as the major index: x = 32, y = 48 gives 2 * 4 +
        // 3 = 11.
        lowest = cluster->min_group[(x / 16) * 4 + y / 16];
        top = cluster->max_group[(x / 16) * 4 + y / 16];
        break;
      case 2:
        lowest = cluster->min_quarter[(x / 32) * 2 + y / 32];
        top = cluster->max_quarter[(x / 32) * 2 + y / 32];
        break;
      default:
        lowest = cluster->min_all;
        top = cluster->max_all;
        break;
    }
  }
  // 2. The four side planes: left, right, top, bottom.
  const int ox = static_cast<int>(cluster->origin_x), oy = static_cast<int>(cluster->origin_y);
  const float wx = static_cast<float>((ox + x + s) * 8 - kGridWorldHalf);
  const float wz = static_cast<float>((oy + y + s) * 8 - kGridWorldHalf);
  for (int p = 2; p < 6; ++p)
    if (!box_in_front(&Frustum[p], wx, wz, static_cast<float>(s * 8), static_cast<float>(lowest - 4),
                      static_cast<float>(top + 4)))
      return 0;
  // 3.
  if (level > 0)
    return select_visible(cluster, x, y, level - 1) + select_visible(cluster, x + s, y, level - 1) +
           select_visible(cluster, x, y + s, level - 1) + select_visible(cluster, x + s, y + s, level - 1);
  // 4. Range.
  const int dx = ox + x - camera_gx_ + 4, dy = oy + y - camera_gy_ + 4;
  // The shift brings the height into the same 8-unit steps as dx and dy: lowest 40 with the camera
  // at 200 gives -164 >> 3 = -21. The + 4 in dx and dy measures to the middle of the cell.
  const int dz = (lowest - 4 - camera_height_) >> 3;
  const int d2 = dx * dx + dy * dy + dz * dz;
  if (d2 > view_range2_) return 0;
  // 5. Hidden behind a ridge when the camera sees none of the four top corners.
  const float x0 = static_cast<float>((ox + x) * 8 - kGridWorldHalf), z0 = static_cast<float>((oy + y) * 8 - kGridWorldHalf);
  const float ht = static_cast<float>(top + 4);
  const Vec3 corners[4] = {{x0, ht, z0}, {x0 + 64, ht, z0}, {x0, ht, z0 + 64}, {x0 + 64, ht, z0 + 64}};
  bool seen = false;
  for (const Vec3& c : corners)
    if (!segment_blocked(&c, &crCameraPos)) {
      seen = true;
      break;
    }
  if (!seen) return 0;
  // 6.
  const uint32_t column = static_cast<uint32_t>(ox + x) / 8, row = static_cast<uint32_t>(oy + y) / 8;
  // Without a cell there is no ground and there are no objects, so only a sea square is noted. A
  // full list drops the entry but the square still counts as visible.
  if (!cell) {
    if (sea_list_.size() < kWaterListSize) sea_list_.push_back(WaterEntry(column, row, 0, kSeaLevel));
    return 1;
  }
  if (cell->water_level > 0) {
    if (cell->flags & kCellWaterBits) {
      if (water_list_.size() < kWaterListSize)
        water_list_.push_back(WaterEntry(column, row, (cell->flags >> 2) & 3, cell->water_level));
    } else {
      if (sea_list_.size() < kWaterListSize) sea_list_.push_back(WaterEntry(column, row, 0, kSeaLevel));
      // A cell of open sea without terrain stops here and stays out of visible_cells_, so its
      // objects are not gathered through it.
      if (cell->flags & kCellNoTerrain) return 1;
    }
  }
  cell->camera_dist2 = d2;
  cell->next_visible = visible_cells_;
  visible_cells_ = cell;
  return 1;
}

// Decides whether an object is in view and detected, and records the outcome in its flags. The
// drawn flag is cleared on every path that answers 0.
int Grid::is_object_visible(Entity* e) {
  // 1. Seen, heard, or on plain radar without deep radar.
  PlayerTable& players = thePlayerTable();
  const PlayerRecord* local = players.get(players.local_player);
  const uint32_t m = local ? static_cast<uint32_t>(local->visibility_mask) : 0;
  const bool seen = IsDetectedBy(e, m);
  // 2.
  Vec3 p = e->props.anim_position;
  const int R = e->tmpl ? e->tmpl->footprint.size : 0, H = e->tmpl ? e->tmpl->footprint.height : 0;
  // 3.
  for (const Plane& plane : Frustum)
    if (-plane.NormalizedDistance(&p) > static_cast<float>(R)) {
      e->props.flags &= ~(kEntityFlagDrawn | kEntityFlagVisibleBit24);
      return 0;
    }
  // 4. Only large objects hide behind terrain.
  p.y += static_cast<float>(2 * H);
  if (R > 40 && segment_blocked(&p, &crCameraPos)) {
    e->props.flags &= ~(kEntityFlagDrawn | kEntityFlagVisibleBit24);
    return 0;
  }
  // 5.
  const GameStateStruct& gs = theGameStateStruct();
  e->props.flags &= ~kEntityFlagVisibleBit24;
  // In this view mode, or with everything revealed, detection no longer matters; the view and
  // ridge tests above still do.
  if (gs.viewMode == 1 || gs.reveal) {
    e->props.flags |= kEntityFlagDrawn;
    return 1;
  }
  // 6.
  if (seen)
    e->props.flags |= kEntityFlagDrawn;
  else
    e->props.flags &= ~kEntityFlagDrawn;
  return seen ? 1 : 0;
}

float GridCell::interpolate_height(float a, float b) const {
  const Grid* g = theGrid;
  if (!g) return 0.0f;
  const float fa = 8.0f * a + 0.499f, fb = 8.0f * b + 0.499f;
  const int ia = static_cast<int>(fa), ib = static_cast<int>(fb);
  const float fx = fa - static_cast<float>(ia), fz = fb - static_cast<float>(ib);
  const unsigned x = origin_x + static_cast<unsigned>(ia), z = origin_y + static_cast<unsigned>(ib);
  // get_height answers 0 outside the grid and in missing clusters.
  const float h00 = static_cast<float>(g->get_height(x, z)), h01 = static_cast<float>(g->get_height(x, z + 1));
  const float h10 = static_cast<float>(g->get_height(x + 1, z)), h11 = static_cast<float>(g->get_height(x + 1, z + 1));
  return (h00 * (1 - fx) + h10 * fx) * (1 - fz) + (h01 * (1 - fx) + h11 * fx) * fz;
}
