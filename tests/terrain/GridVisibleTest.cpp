// Visible cells, the geometry cache and the visible object set.
#include <gtest/gtest.h>

#include <memory>
#include <set>

#include "GridDrawFixture.h"
#include "core/PlayerTable.h"
#include "objects/Entity.h"
#include "render/Cr2D.h"
#include "scenario/GameStateStruct.h"
#include "scenario/UnitTemplate.h"
#include "tests/terrain/TerrainCamera.h"

namespace {

using GridVisible = GridDrawFixture;

// Side planes that pass everything, so that only the range and ridge tests decide.
void OpenFrustum() {
  for (Plane& p : Frustum) p.Set(0, 0, 0, 1);
}

int CountVisible(const Grid& g) {
  int n = 0;
  for (GridCell* c = g.visible_cells(); c; c = c->next_visible) ++n;
  return n;
}

// World x or z of grid coordinate g.
float W(int g) { return static_cast<float>(g * 8 - 65536); }

TEST_F(GridVisible, SeaEntriesOfAnEmptyClusterAndWaterCells) {
  MakeGrid();
  OpenFrustum();
  grid->ensure_cluster(90, 90);
  crCameraPos.Set(W(90 * 64 + 32), 300, W(90 * 64 + 32));
  grid->set_view_state(90 * 64 + 32, 90 * 64 + 32, 300, 1000000, 0);
  EXPECT_EQ(grid->select_visible_cluster(grid->get_cluster_at(90, 90)), 64);
  EXPECT_EQ(grid->visible_cells(), nullptr);
  ASSERT_EQ(grid->sea_list().size(), 64u);
  std::set<uint32_t> squares;
  for (uint32_t e : grid->sea_list()) {
    EXPECT_EQ(e >> 22, 40u << 2);  // kind 0, level 40
    squares.insert(e & 0x3FFFFF);
  }
  EXPECT_EQ(squares.size(), 64u);
  EXPECT_TRUE(squares.count((90u * 8 + 1) | (90u * 8 + 7) << 11));

  // Land at height 0 with sea water: a sea entry and no visible cell; with a lake kind the cell
  // is visible and the entry goes to the inland list.
  GridCluster* c = Land(91, 90, 0);
  c->cells[0].water_level = 40;
  c->cells[1].water_level = 45;
  c->cells[1].flags |= 2u << 2;
  for (int i = 0; i < 64; ++i) c->cells[i].update_heights();
  EXPECT_TRUE(c->cells[0].flags & kCellNoTerrain);
  EXPECT_EQ(grid->select_visible(c, 0, 0, 0), 1);
  EXPECT_EQ(grid->sea_list().size(), 65u);
  EXPECT_EQ(grid->visible_cells(), nullptr);
  EXPECT_EQ(grid->select_visible(c, 8, 0, 0), 1);
  ASSERT_EQ(grid->water_list().size(), 1u);
  EXPECT_EQ((grid->water_list()[0] >> 22) & 3, 2u);
  EXPECT_EQ(grid->water_list()[0] >> 24, 45u);
  EXPECT_EQ(grid->visible_cells(), &c->cells[1]);
}

TEST_F(GridVisible, FrustumRangeAndRidge) {
  MakeGrid();
  GridCluster* c = Land(100, 100, 50);
  // A wall across the cluster at grid row 30..33 of height 250.
  for (int lx = 0; lx < 64; ++lx)
    for (int ly = 30; ly < 34; ++ly) SetHeight(c, lx, ly, 250);
  c->update_bounds(true);
  const int ox = 100 * 64, oy = 100 * 64;
  OpenFrustum();
  // The camera low in front of the wall: cells beyond it are hidden, cells before it are seen.
  crCameraPos.Set(W(ox + 32), 80, W(oy + 4));
  grid->set_view_state(ox + 32, oy + 4, 80, 1000000, 0);
  grid->select_visible_cluster(c);
  bool nearSeen = false, farSeen = false;
  for (GridCell* cell = grid->visible_cells(); cell; cell = cell->next_visible) {
    if (cell == c->cell(4, 0)) nearSeen = true;
    if (cell == c->cell(4, 6)) farSeen = true;
  }
  EXPECT_TRUE(nearSeen);
  EXPECT_FALSE(farSeen);

  // Range: only cells within sqrt(R2) grid units of the camera (R2 = 20^2) stay.
  grid.reset();
  MakeGrid();
  c = Land(100, 100, 50);
  OpenFrustum();
  crCameraPos.Set(W(ox), 60, W(oy));
  grid->set_view_state(ox, oy, 60, 400, 0);
  grid->select_visible_cluster(c);
  int n = CountVisible(*grid);
  EXPECT_GT(n, 0);
  EXPECT_LT(n, 10);
  for (GridCell* cell = grid->visible_cells(); cell; cell = cell->next_visible) EXPECT_LE(cell->camera_dist2, 400);

  // Frustum: a camera looking away from the cluster accepts nothing.
  terraintest::SetTerrainCamera({W(ox - 200), 200, W(oy + 32)}, {W(ox - 400), 150, W(oy + 32)}, 2000);
  grid->set_view_state(ox - 200, oy + 32, 200, 1000000, 0);
  EXPECT_EQ(grid->select_visible_cluster(c), 0);
  // Looking at it accepts cells.
  terraintest::SetTerrainCamera({W(ox - 200), 400, W(oy + 32)}, {W(ox + 32), 50, W(oy + 32)}, 2000);
  EXPECT_GT(grid->select_visible_cluster(c), 0);
}

TEST_F(GridVisible, ClusterRadiusByViewDistance) {
  MakeGrid();
  for (int x = 95; x <= 105; ++x)
    for (int y = 95; y <= 105; ++y) grid->ensure_cluster(x, y);
  // Over the middle of cluster (100, 100) with open side planes: the range reaches into all eight
  // neighbours and the cluster radius stops there.
  crCameraPos.Set(W(100 * 64 + 32), 60, W(100 * 64 + 32));
  OpenFrustum();
  grid->set_view_distance(500);
  grid->update_visible_set();
  std::set<uint32_t> clusters;
  for (uint32_t e : grid->sea_list()) clusters.insert(((e & 0x7FF) / 8) << 8 | ((e >> 11) & 0x7FF) / 8);
  EXPECT_EQ(clusters.size(), 9u);
}

// An entity with a projection of radius r and height h at a world point.
struct TestObject {
  UnitTemplate tmpl;
  Entity e;
  TestObject(int r, int h, float x, float y, float z) {
    tmpl.footprint.size = r;
    tmpl.footprint.height = h;
    e.tmpl = &tmpl;
    e.props.anim_position.x = x;
    e.props.anim_position.y = y;
    e.props.anim_position.z = z;
  }
};

TEST_F(GridVisible, ObjectsBySideAndRadarAndTerrain) {
  MakeGrid();
  GridCluster* c = Land(100, 100, 50);
  for (int lx = 0; lx < 64; ++lx)
    for (int ly = 26; ly < 38; ++ly) SetHeight(c, lx, ly, 250);  // thicker than a segment step
  c->update_bounds(true);
  const int ox = 100 * 64, oy = 100 * 64;
  terraintest::SetTerrainCamera({W(ox + 32), 100, W(oy - 40)}, {W(ox + 32), 60, W(oy + 64)}, 3000);
  PlayerTable& players = thePlayerTable();
  players.local_player = 0;
  players.records[0].visibility_mask = 1;
  struct Case {
    uint32_t seen, radar, deep, heard;
    int expected;
  } cases[] = {{1, 0, 0, 0, 1}, {0, 0, 0, 1, 1}, {0, 1, 0, 0, 1}, {0, 0, 1, 0, 0}, {0, 1, 1, 0, 0}, {0, 0, 0, 0, 0}, {2, 2, 0, 2, 0}};
  TestObject front(10, 10, W(ox + 32), 50, W(oy + 8));
  for (const Case& k : cases) {
    front.e.props.seen_mask = k.seen;
    front.e.props.radar_mask = k.radar;
    front.e.props.deep_radar_mask = k.deep;
    front.e.props.heard_mask = k.heard;
    front.e.props.flags = kEntityFlagVisibleBit24;
    EXPECT_EQ(grid->is_object_visible(&front.e), k.expected) << k.seen << k.radar << k.deep << k.heard;
    EXPECT_EQ((front.e.props.flags & kEntityFlagDrawn) != 0, k.expected == 1);
    EXPECT_FALSE(front.e.props.flags & kEntityFlagVisibleBit24);
  }
  theGameStateStruct().reveal = 1;
  front.e.props.seen_mask = 0;
  EXPECT_EQ(grid->is_object_visible(&front.e), 1);
  theGameStateStruct().reveal = 0;
  // Behind the wall: a small object is drawn, a large one is not.
  TestObject small(40, 5, W(ox + 32), 50, W(oy + 50));
  TestObject large(41, 5, W(ox + 32), 50, W(oy + 50));
  small.e.props.seen_mask = large.e.props.seen_mask = 1;
  EXPECT_EQ(grid->is_object_visible(&small.e), 1);
  EXPECT_EQ(grid->is_object_visible(&large.e), 0);
  // Behind the camera: outside the frustum.
  TestObject behind(10, 10, W(ox + 32), 50, W(oy - 200));
  behind.e.props.seen_mask = 1;
  EXPECT_EQ(grid->is_object_visible(&behind.e), 0);
}

TEST_F(GridVisible, AnObjectInTwoVisibleCellsIsListedOnce) {
  MakeGrid();
  GridCluster* c = Land(100, 100, 50);
  const int ox = 100 * 64, oy = 100 * 64;
  thePlayerTable().records[0].visibility_mask = 1;
  TestObject o(10, 10, W(ox + 8), 50, W(oy + 4));
  o.e.props.seen_mask = 1;
  c->cell(0, 0)->objects.push_back(&o.e);
  c->cell(1, 0)->objects.push_back(&o.e);
  terraintest::SetTerrainCamera({W(ox + 32), 400, W(oy - 100)}, {W(ox + 32), 50, W(oy + 32)}, 2000);
  grid->set_view_distance(2000);
  grid->update_visible_set();
  int n = 0;
  for (Entity* e = grid->visible_objects(); e; e = e->nextVisible) ++n;
  EXPECT_EQ(n, 1);
  EXPECT_EQ(grid->visible_objects(), &o.e);
  EXPECT_TRUE(o.e.props.flags & kEntityFlagHighlight);
  c->cell(0, 0)->objects.clear();
  c->cell(1, 0)->objects.clear();
}

TEST(GridPassMask, WeatherOffsetsAndForeignBits) {
  GridCellPassMask m;
  m.bits = 0xC0000000u;
  m.set_bit(3, 1, 1);
  EXPECT_EQ(m.get_bit(3, 0), 1);  // weather 1 reads weather 0's bits
  m.set_bit(3, 1, 2);
  EXPECT_EQ(m.bits & (1u << 13), 1u << 13);
  m.set_bit(9, 1, 3);
  EXPECT_EQ(m.get_bit(9, 3), 1);
  m.set_bit(3, 0, 0);
  EXPECT_EQ(m.get_bit(3, 1), 0);
  EXPECT_EQ(m.bits & 0xC0000000u, 0xC0000000u);
}

TEST_F(GridVisible, BoxInFrontAndInterpolatedHeight) {
  Plane p;
  p.Set(1, 0, 0, -10);  // x >= 10 in front
  EXPECT_EQ(Grid::box_in_front(&p, 0, 0, 10, 0, 5), 1);
  EXPECT_EQ(Grid::box_in_front(&p, 0, 0, 9, 0, 5), 0);
  MakeGrid();
  GridCluster* c = Land(100, 100, 10);
  SetHeight(c, 1, 0, 30);
  SetHeight(c, 1, 1, 30);
  const GridCell* cell = c->cell(0, 0);
  EXPECT_NEAR(cell->interpolate_height(0.0f, 0.0f), 10.0f + 20.0f * 0.499f, 1e-3);
  EXPECT_NEAR(cell->interpolate_height(1.0f / 16, 0.0f), 10.0f + 20.0f * 0.999f, 1e-3);
}

// ---- The geometry cache ----

TEST_F(GridVisible, RefreshAcquiresTheCacheAndClearsOnlyItsOwnCell) {
  MakeGrid();
  GridCluster* c = Land(100, 100, 50);
  EXPECT_EQ(c->cgd, nullptr);
  for (int i = 0; i < 64; ++i) c->cells[i].flags &= ~(kCellColorsDirty | kCellHeightsDirty | kCellNormalsDirty | kCellUvDirty);
  grid->set_view_state(0, 0, 0, 0, 1000);
  GridCell* cell = c->cell(2, 3);
  cell->refresh();
  ASSERT_NE(c->cgd, nullptr);
  EXPECT_EQ(cell->flags & (kCellColorsDirty | kCellHeightsDirty | kCellNormalsDirty | kCellUvDirty), 0u);
  const uint32_t all = kCellColorsDirty | kCellHeightsDirty | kCellNormalsDirty | kCellUvDirty;
  EXPECT_EQ(c->cell(0, 0)->flags & all, all);
  // Positions: vertex (8, 12) of the cache is the cell's corner at height 50.
  const Vec3& p = c->cgd->positions[12 * 33 + 8];
  EXPECT_FLOAT_EQ(p.x, W(100 * 64 + 16));
  EXPECT_FLOAT_EQ(p.z, W(100 * 64 + 24));
  EXPECT_FLOAT_EQ(p.y, 50.0f);
  // Invalidation sets only its bits, and the next refresh rebuilds just those.
  cell->invalidate_uv();
  EXPECT_EQ(cell->flags & all, kCellUvDirty);
  cell->invalidate_heights();
  EXPECT_EQ(cell->flags & all, all);
  EXPECT_FALSE(cell->flags & kCellCodesValid);
}

TEST_F(GridVisible, RelightIsStaggered) {
  MakeGrid();
  GridCluster* c = Land(100, 100, 50);
  grid->set_view_state(0, 0, 0, 0, 1000);
  GridCell* a = c->cell(0, 0);
  GridCell* b = c->cell(1, 0);
  a->refresh();
  b->refresh();
  EXPECT_GE(a->next_relight, 1512);
  EXPECT_LE(a->next_relight, 1767);
  EXPECT_GE(b->next_relight, 1512);
  EXPECT_LE(b->next_relight, 1767);
  EXPECT_EQ(((b->next_relight - a->next_relight) % 256 + 256) % 256, 1721 % 256);
  // Not due yet: no relight.
  const int due = a->next_relight;
  grid->set_view_state(0, 0, 0, 0, due);
  a->refresh();
  EXPECT_EQ(a->next_relight, due);
  EXPECT_FALSE(a->flags & kCellColorsDirty);
}

TEST_F(GridVisible, FogLattice) {
  MakeGrid();
  GridCluster* c = Land(100, 100, 50);
  grid->set_view_state(0, 0, 0, 0, 0);
  GridCell* cell = c->cell(0, 0);
  cell->refresh();
  crBuildFogTable(1.0f);
  crFadeRange = 1000;
  crFadeScale = 256.0f / 1000;
  auto alpha = [&](int col, int row) { return static_cast<int>(c->cgd->colors[row * 33 + col] >> 24); };
  // Far away: every vertex fogged.
  crCameraPos.Set(W(100 * 64) - 5000, 50, W(100 * 64));
  grid->update_cell_fog(cell);
  for (int r = 0; r <= 4; ++r)
    for (int col = 0; col <= 4; ++col) EXPECT_EQ(alpha(col, r), 0);
  // Near: evaluated points from the table, the rest averaged.
  crCameraPos.Set(W(100 * 64) - 500, 50, W(100 * 64));
  grid->update_cell_fog(cell);
  EXPECT_EQ(alpha(0, 0), crFadeTable[static_cast<int>(500 * crFadeScale)]);
  EXPECT_EQ(alpha(1, 0), (alpha(0, 0) + alpha(2, 0)) / 2);
  EXPECT_EQ(alpha(1, 1), (alpha(0, 0) + alpha(2, 0) + alpha(0, 2) + alpha(2, 2)) >> 2);
  EXPECT_EQ(alpha(4, 3), (alpha(4, 2) + alpha(4, 4)) / 2);
  EXPECT_GT(alpha(0, 0), alpha(4, 4));
}

TEST_F(GridVisible, TileColoursAndSnow) {
  MakeGrid();
  GridCluster* c = Land(100, 100, 50);
  uint8_t rgb[3] = {1, 2, 3};
  grid->set_tile_color(10, 10, rgb);  // no cluster there
  EXPECT_EQ(rgb[0], 255);
  EXPECT_EQ(rgb[2], 255);
  terraintest::NoonLight();
  uint8_t black[3] = {0, 0, 0};
  for (unsigned ty = 100 * 32; ty < 101 * 32; ++ty)
    for (unsigned tx = 100 * 32; tx < 101 * 32; ++tx) grid->set_tile_color(tx, ty, black);
  uint8_t got[3];
  grid->get_tile_color(100 * 32 + 5, 100 * 32 + 5, got);
  EXPECT_EQ(got[1], 0);
  grid->sample_tile_color(W(100 * 64 + 16), W(100 * 64 + 16), got);
  EXPECT_EQ(got[0], 0);
  grid->set_view_state(0, 0, 0, 0, 0);
  GridCell* cell = c->cell(3, 3);
  cell->refresh();
  EXPECT_EQ(c->cgd->colors[14 * 33 + 14] & 0xFFFFFFu, 0u);  // tinted black
  grid->set_snow_textures(true);  // rebuilds the colours of cached clusters
  EXPECT_NE(c->cgd->colors[14 * 33 + 14] & 0xFFFFFFu, 0u);
}

}  // namespace
