#include <cmath>

#include "GridFixture.h"
#include "render/MapEnvironment.h"

namespace {

constexpr int kCx = 100, kCy = 64;
constexpr unsigned kOx = kCx * 64, kOy = kCy * 64;  // grid origin of the test cluster

float WorldOfGrid(unsigned g) { return static_cast<float>(static_cast<int>(g) * 8 - 65536); }

class GridQueries : public GridFixture {
 protected:
  void SetUp() override {
    GridFixture::SetUp();
    MakeGrid();
    c = Land(kCx, kCy, 50);
  }
  // Sets the 2 x 2 block of samples with its low corner at local (x, y).
  void Block(int x, int y, int h) {
    for (int j = 0; j < 2; ++j)
      for (int i = 0; i < 2; ++i) SetHeight(c, x + i, y + j, h);
  }
  GridCluster* c = nullptr;
};

}  // namespace

TEST_F(GridQueries, FlatGroundAndCornerHeights) {
  float x = WorldOfGrid(kOx + 20) + 5.0f, z = WorldOfGrid(kOy + 20) + 11.0f;
  EXPECT_FLOAT_EQ(grid->ground_height_at(x, z), 50.0f);
  EXPECT_FLOAT_EQ(grid->height_at(x, z), 50.0f);
  EXPECT_EQ(grid->get_tile_slope(kCx * 32 + 10, kCy * 32 + 10), 0);
  EXPECT_EQ(grid->get_cell(kOx + 20, kOy + 20)->get_terrain_code(2, 2), 2);
  // Samples 40, 40 at grid 10, 11 and 60, 60 at 12, 13: the corner between 11 and 12 is at 50.
  for (int y = 0; y < 64; ++y) {
    SetHeight(c, 10, y, 40);
    SetHeight(c, 11, y, 40);
    SetHeight(c, 12, y, 60);
    SetHeight(c, 13, y, 60);
  }
  EXPECT_FLOAT_EQ(grid->sample_height(static_cast<int>(WorldOfGrid(kOx + 12)), static_cast<int>(WorldOfGrid(kOy + 30))), 50.0f);
  Vec3 n;
  grid->terrain_normal(&n, static_cast<int>(WorldOfGrid(kOx + 30)), static_cast<int>(WorldOfGrid(kOy + 30)));
  EXPECT_FLOAT_EQ(n.y, 1.0f);
}

TEST_F(GridQueries, GroundHeightFollowsTheTileDiagonal) {
  // Tile (2, 2) of the cluster: corner heights H00 40, H10 60, H01 80, H11 120.
  Block(3, 3, 40);
  Block(5, 3, 60);
  Block(3, 5, 80);
  Block(5, 5, 120);
  GridTile* t = grid->get_tile(kCx * 32 + 2, kCy * 32 + 2);
  ASSERT_NE(t, nullptr);
  float X = WorldOfGrid(kOx + 4), Z = WorldOfGrid(kOy + 4);
  struct Case {
    bool diagonal;
    float fx, fz, h;
  } cases[] = {
      {false, 0.5f, 0.5f, 70.0f},  {true, 0.5f, 0.5f, 80.0f},  {false, 0.25f, 0.25f, 55.0f},
      {true, 0.75f, 0.25f, 70.0f}, {true, 0.25f, 0.75f, 80.0f}, {false, 0.75f, 0.75f, 95.0f},
      {false, 0.0f, 0.0f, 40.0f},  {true, 1.0f, 1.0f, 120.0f},
  };
  for (const Case& k : cases) {
    *t = static_cast<GridTile>(k.diagonal ? kTileDiagonal : 0);
    EXPECT_FLOAT_EQ(grid->ground_height_at(X + 16 * k.fx, Z + 16 * k.fz), k.h) << k.diagonal << " " << k.fx << " " << k.fz;
  }
}

TEST_F(GridQueries, TerrainCodesAroundTheWaterLevel) {
  GridCell* cell = grid->get_cell(kOx + 8, kOy + 8);
  cell->water_level = 40;
  const int cases[][2] = {{45, 0}, {47, 0}, {48, 2}, {19, 1}, {20, 0}};
  for (const auto& k : cases) {
    Block(8, 8, 60);
    SetHeight(c, 9, 9, k[0]);
    cell->invalidate_heights();
    EXPECT_EQ(cell->get_terrain_code(0, 0), k[1]) << k[0];
  }
  // Steep land: code 3 once the slope class is 3 or more.
  Block(8, 8, 60);
  Block(6, 6, 100);
  Block(6, 8, 100);
  Block(8, 6, 100);
  c->update_bounds(true);
  EXPECT_GE(grid->get_tile_slope(kCx * 32 + 4, kCy * 32 + 4), 3);
  EXPECT_EQ(cell->get_terrain_code(0, 0), 3);
  EXPECT_EQ(cell->get_terrain_codes() & 3u, 3u);
}

TEST_F(GridQueries, SlopeClassThresholds) {
  // The corner heights of tile (4, 4) are block averages; raise one corner block by r.
  const int cases[][2] = {{2, 0}, {3, 1}, {5, 1}, {6, 2}, {9, 2}, {10, 3}, {14, 3}, {15, 4}, {60, 4}};
  for (const auto& k : cases) {
    Block(9, 9, 50 + k[0]);
    c->update_bounds(true);
    EXPECT_EQ(grid->get_tile_slope(kCx * 32 + 4, kCy * 32 + 4), k[1]) << k[0];
  }
}

TEST_F(GridQueries, TerrainKinds) {
  dir.WriteFile("data/tiles/default/__textures__",
                "grass/Road/a/b\ngrass2/Mud/a/b\nsnow/Snow/a/b\nice/frozenwater/a/b\nodd/Lava/a/b\n");
  dir.WriteFile("data/atiles/default/__textures__", "shore/Water/a/b/000100020003000400050006000700080009000a000b000c000d000e000f0010\n");
  const struct {
    const char* name;
    int kind;
  } names[] = {{"grass2", TK_Mud}, {"grass", TK_Road}, {"snow", TK_Snow}, {"ICE", TK_FrozenWater},
               {"odd", TK_Road}, {"nothere", TK_Road}};
  for (const auto& k : names) {
    int index = c->add_tile_texture(k.name);
    ASSERT_GE(index, 0);
    *grid->get_tile(kCx * 32 + 12, kCy * 32 + 12) = static_cast<GridTile>(index << 2);
    c->update_bounds(true);
    EXPECT_EQ(grid->get_tile_terrain(kCx * 32 + 12, kCy * 32 + 12), k.kind) << k.name;
  }
  EXPECT_EQ(grid->tile_texture_entry("gras")->kind, TK_Road);
  EXPECT_EQ(grid->tile_texture_entry("odd")->kind, -1);
  AtileTextureEntry* a = grid->atile_texture_entry("shore");
  EXPECT_EQ(a->kind, TK_Water);
  EXPECT_EQ(a->mask[0], 1);
  EXPECT_EQ(a->mask[15], 0x10);
  // Water kinds from the codes and the cell's water bits.
  GridCell* cell = grid->get_cell(kOx + 24, kOy + 24);
  cell->water_level = 60;
  cell->invalidate_heights();
  c->update_bounds(true);
  EXPECT_EQ(grid->get_tile_terrain(kCx * 32 + 12, kCy * 32 + 12), TK_Water);
  cell->flags |= kCellWaterShallow;
  c->update_bounds(true);
  EXPECT_EQ(grid->get_tile_terrain(kCx * 32 + 12, kCy * 32 + 12), TK_ShallowWater);
  cell->flags &= ~kCellWaterBits;
  cell->water_level = 80;
  c->update_bounds(true);
  EXPECT_EQ(grid->get_tile_terrain(kCx * 32 + 12, kCy * 32 + 12), TK_DeepWater);
  EXPECT_EQ(WeatherTerrainKind(TK_LevelGround, 3), TK_Snow);
  EXPECT_EQ(WeatherTerrainKind(TK_Water, 3), TK_FrozenWater);
}

TEST_F(GridQueries, WaterAndDefaultsOutsideTheTerrain) {
  float x = WorldOfGrid(kOx + 20), z = WorldOfGrid(kOy + 20);
  grid->get_cell(kOx + 20, kOy + 20)->water_level = 70;
  EXPECT_FLOAT_EQ(grid->height_at(x + 3, z + 3), 70.0f);
  EXPECT_FLOAT_EQ(grid->ground_height_at(x + 3, z + 3), 50.0f);
  EXPECT_FLOAT_EQ(grid->cursor_height_at(x + 3, z + 3), 110.0f);
  // A sea cluster and no cluster at all.
  grid->ensure_cluster(kCx + 1, kCy);
  float sx = WorldOfGrid(kOx + 64 + 10), sz = WorldOfGrid(kOy + 10);
  EXPECT_FLOAT_EQ(grid->height_at(sx, sz), 40.0f);
  EXPECT_FLOAT_EQ(grid->ground_height_at(sx, sz), 0.0f);
  float fx = WorldOfGrid(10), fz = WorldOfGrid(10);
  EXPECT_FLOAT_EQ(grid->ground_height_at(fx, fz), 0.0f);
  EXPECT_FLOAT_EQ(grid->height_at(fx, fz), 40.0f);
  EXPECT_FLOAT_EQ(grid->cursor_height_at(fx, fz), 80.0f);
  EXPECT_EQ(grid->get_tile_terrain(5, 5), TK_DeepWater);
  // Points from broken data, far off the world: the same defaults.
  for (float far : {HUGE_VALF, -HUGE_VALF, 1e30f, -3e9f}) {
    EXPECT_FLOAT_EQ(grid->ground_height_at(far, fz), 0.0f) << far;
    EXPECT_FLOAT_EQ(grid->height_at(fx, far), 40.0f) << far;
    EXPECT_FLOAT_EQ(grid->cursor_height_at(far, far), 80.0f) << far;
  }
  EXPECT_EQ(grid->get_tile_slope(5, 5), 0);
  EXPECT_EQ(grid->compute_terrain_kind((kCx + 1) * 64, kOy), TK_DeepWater);
  EXPECT_EQ(grid->get_height(16384, 0), 0);
  EXPECT_EQ(grid->get_height_ptr(0xFFFFFFFFu, 5), nullptr);
  // Accessor ranges.
  Land(255, 0, 10);
  EXPECT_EQ(grid->get_cell(16383, 0), grid->get_cluster_at(255, 0)->cell(7, 0));
  EXPECT_EQ(grid->get_cell(16384, 0), nullptr);
  Land(1, 0, 10);
  EXPECT_EQ(grid->get_tile(33, 2), &grid->get_cluster_at(1, 0)->tiles[1 * 32 + 2]);
  EXPECT_EQ(grid->get_tile(8192, 2), nullptr);
}

TEST_F(GridQueries, SegmentTests) {
  float x = WorldOfGrid(kOx + 10), z = WorldOfGrid(kOy + 30);
  Vec3 from = {x, 100.0f, z}, to = {x + 400.0f, 0.0f, z}, hit;
  float d = -1;
  ASSERT_EQ(grid->intersect_segment(&from, &to, &hit, 1.0f, &d), 1);
  EXPECT_NEAR(hit.y, 50.0f, 0.5f);
  EXPECT_NEAR(hit.x, x + 200.0f, 4.0f);
  EXPECT_NEAR(hit.z, z, 0.01f);
  EXPECT_NEAR(d, 200.0f, 8.0f);
  // From below the surface: a hit at distance 0 with the start as the hit point.
  Vec3 below = {x, 10.0f, z};
  ASSERT_EQ(grid->intersect_segment(&below, &to, &hit, 1.0f, &d), 1);
  EXPECT_FLOAT_EQ(d, 0.0f);
  EXPECT_FLOAT_EQ(hit.x, x);
  EXPECT_FLOAT_EQ(hit.y, 10.0f);
  EXPECT_FLOAT_EQ(hit.z, z);
  // Above the whole way: no hit; a short segment is decided at its start.
  Vec3 high = {x, 90.0f, z}, high2 = {x + 400.0f, 60.0f, z};
  EXPECT_EQ(grid->intersect_segment(&high, &high2, &hit, 1.0f, nullptr), 0);
  Vec3 shortEnd = {x + 4.0f, 0.0f, z};
  EXPECT_EQ(grid->intersect_segment(&high, &shortEnd, &hit, 1.0f, nullptr), 0);
  // Straight down, as the mouse ray of a camera looking down: the water variant's steps count the
  // fall, so the ground far below the start is found; the plain test decides at the start.
  Vec3 v0 = {x, 400.0f, z}, v1 = {x + 1.0f, -200.0f, z};
  ASSERT_EQ(grid->intersect_segment_water(&v0, &v1, &hit, 1.0f, nullptr), 1);
  EXPECT_NEAR(hit.y, 50.0f, 0.5f);
  EXPECT_NEAR(hit.x, x, 1.0f);
  EXPECT_EQ(grid->intersect_segment(&v0, &v1, &hit, 1.0f, nullptr), 0);
  // The water variant counts the cell's water level.
  grid->get_cell(kOx + 30, kOy + 30)->water_level = 80;
  Vec3 w0 = {x, 100.0f, z}, w1 = {x + 400.0f, 40.0f, z};
  ASSERT_EQ(grid->intersect_segment(&w0, &w1, &hit, 1.0f, nullptr), 1);
  EXPECT_NEAR(hit.y, 50.0f, 0.5f);
  ASSERT_EQ(grid->intersect_segment_water(&w0, &w1, &hit, 1.0f, &d), 1);
  EXPECT_NEAR(hit.y, 80.0f, 0.5f);
  // 20 grid units: points at 0, 1/3 and 2/3 only, the end (below ground) is not tested.
  Vec3 b0 = {x, 100.0f, z}, b1 = {x + 160.0f, 40.0f, z}, b2 = {x + 160.0f, 0.0f, z};
  EXPECT_EQ(grid->segment_blocked(&b0, &b1), 0);
  EXPECT_EQ(grid->segment_blocked(&b0, &b2), 1);
  // Clipping to the prism over a square.
  Vec3 in, out;
  Vec3 c0 = {-100.0f, 5.0f, 0.0f}, c1 = {100.0f, 25.0f, 0.0f};
  ASSERT_EQ(grid->clip_segment_to_square(&c0, &c1, 0.0f, 0.0f, 50.0f, &in, &out), 1);
  EXPECT_FLOAT_EQ(in.x, -50.0f);
  EXPECT_FLOAT_EQ(in.y, 10.0f);
  EXPECT_FLOAT_EQ(out.x, 50.0f);
  Vec3 c2 = {-100.0f, 0.0f, 60.0f}, c3 = {100.0f, 0.0f, 60.0f};
  EXPECT_EQ(grid->clip_segment_to_square(&c2, &c3, 0.0f, 0.0f, 50.0f, &in, &out), 0);
  float hh, hd;
  Vec3 s0 = {x, 0.0f, z}, s1 = {x + 160.0f, 0.0f, z};
  SetHeight(c, 15, 30, 90);
  EXPECT_EQ(grid->highest_on_segment(&s0, &s1, 20.0f, 1.0f, &hh, &hd), 0);
  EXPECT_GT(hh, 50.0f);
}

TEST_F(GridQueries, TerrainShadowLooksTowardsTheSun) {
  // A wall of height 120 at local x 20..21; the sun stands low in +x (light travels along -x).
  for (int y = 20; y < 40; ++y) Block(20, y, 120);
  MapEnvironment& env = theMapEnvironment();
  Vec3 oldShade = env.shade_dir;
  env.shade_dir = {-0.7071068f, -0.7071068f, 0.0f};
  float z = WorldOfGrid(kOy + 30);
  Vec3 behind = {WorldOfGrid(kOx + 17), 55.0f, z};  // the wall is between it and the sun
  Vec3 end{1, 2, 3};
  EXPECT_EQ(grid->in_terrain_shadow(&behind, &end), 0x80000000u);
  Vec3 open = {WorldOfGrid(kOx + 40), 55.0f, z};  // nothing in the way
  EXPECT_EQ(grid->in_terrain_shadow(&open, &end), 0u);
  EXPECT_NEAR(end.x, open.x + 512.0f * 0.7071068f, 0.01f);
  EXPECT_EQ(end.y, 0.0f);
  env.shade_dir = oldShade;
}
