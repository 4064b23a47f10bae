// The ray against the visible terrain, and the steepness display around the cursor.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <map>

#include "GridDrawFixture.h"
#include "core/RunFrame.h"
#include "platform/d3d7/D3d7Types.h"
#include "render/Cr2D.h"
#include "render/CrVertexBuffer.h"

namespace {

using namespace d3d7;

// World x or z of grid coordinate g.
float W(int g) { return static_cast<float>(g * 8 - 65536); }

constexpr int kO = 100 * 64;  // grid origin of cluster (100, 100)

struct TerrainPick : GridDrawFixture {
  // Cluster (100, 100) at height h with all 64 cells in the visible list.
  GridCluster* VisibleLand(int h) {
    MakeGrid();
    GridCluster* c = Land(100, 100, h);
    return c;
  }
  int SelectAll(GridCluster* c) {
    for (Plane& p : Frustum) p.Set(0, 0, 0, 1);
    crCameraPos.Set(W(kO + 32), 2000, W(kO + 32));
    grid->set_view_state(kO + 32, kO + 32, 2000, 100000000, 0);
    return grid->select_visible_cluster(c);
  }
};

TEST_F(TerrainPick, RaysFromAboveHitTheSurface) {
  GridCluster* c = VisibleLand(50);
  ASSERT_EQ(SelectAll(c), 64);
  // Straight down inside a cell.
  Vec3 p{0, 0, 0};
  float d = -1;
  const float x = W(kO + 20) + 3, z = W(kO + 37) + 5;
  ASSERT_EQ(grid->pick_visible_terrain(x, 200, z, 0, -300, 0, &p, &d), 1);
  EXPECT_NEAR(p.x, x, 1e-3);
  EXPECT_NEAR(p.y, 50.0f, 1e-3);
  EXPECT_NEAR(p.z, z, 1e-3);
  EXPECT_NEAR(d, 150.0f, 1e-2);
  // Slanted across: half way down the segment, distance in world units along it.
  ASSERT_EQ(grid->pick_visible_terrain(x, 200, z, 100, -300, 40, &p, &d), 1);
  EXPECT_NEAR(p.x, x + 50, 1e-2);
  EXPECT_NEAR(p.y, 50.0f, 1e-2);
  EXPECT_NEAR(p.z, z + 20, 1e-2);
  EXPECT_NEAR(d, 0.5f * std::sqrt(100.0f * 100 + 300.0f * 300 + 40.0f * 40), 1e-2);
}

TEST_F(TerrainPick, SlopedCellHitsTheInterpolatedHeight) {
  // Heights rise 4 per grid unit along x: the 9 x 9 points lie at 0.499 of the way to the next
  // sample, so at world x of grid point k the surface is 10 + 4 (k + 0.499).
  GridCluster* c = VisibleLand(0);
  for (int lx = 0; lx < 64; ++lx)
    for (int ly = 0; ly < 64; ++ly) SetHeight(c, lx, ly, 10 + 2 * lx);
  c->update_bounds(true);
  for (int i = 0; i < 64; ++i) c->cells[i].invalidate_heights();
  ASSERT_EQ(SelectAll(c), 64);
  Vec3 p{0, 0, 0};
  for (const float k : {17.0f, 17.5f, 21.25f}) {
    const float x = W(kO) + 8 * k, z = W(kO + 30) + 2;
    ASSERT_EQ(grid->pick_visible_terrain(x, 400, z, 0, -500, 0, &p, nullptr), 1) << k;
    EXPECT_NEAR(p.y, 10.0f + 2 * (k + 0.499f), 1e-2) << k;
  }
}

TEST_F(TerrainPick, MissesParallelRaysAndCellsOutOfView) {
  GridCluster* c = VisibleLand(50);
  ASSERT_EQ(SelectAll(c), 64);
  const Vec3 untouched{1, 2, 3};
  Vec3 p = untouched;
  float d = -7;
  const float x = W(kO + 20), z = W(kO + 20) + 3;
  // Ends above the ground.
  EXPECT_EQ(grid->pick_visible_terrain(x, 200, z, 0, -149, 0, &p, &d), 0);
  // Starts below it and goes down.
  EXPECT_EQ(grid->pick_visible_terrain(x, 40, z, 0, -100, 0, &p, &d), 0);
  // Level rays are parallel to flat ground, on it or below it.
  EXPECT_EQ(grid->pick_visible_terrain(x, 50, z, 200, 0, 30, &p, &d), 0);
  EXPECT_EQ(grid->pick_visible_terrain(x, 49, z, 200, 0, 30, &p, &d), 0);
  // Down onto the neighbouring sea cluster: it has no visible cells.
  EXPECT_EQ(grid->pick_visible_terrain(W(kO - 10), 200, z, 0, -300, 0, &p, &d), 0);
  EXPECT_EQ(p.x, untouched.x);
  EXPECT_EQ(p.y, untouched.y);
  EXPECT_EQ(d, -7);
  // Nothing visible: no hit anywhere.
  MakeGrid();
  Land(100, 100, 50);
  EXPECT_EQ(grid->pick_visible_terrain(x, 200, z, 0, -300, 0, &p, &d), 0);
}

TEST_F(TerrainPick, NearestHitWinsOverLaterCells) {
  // A wall of height 150 in the middle of flat land at 50: a ray skimming down across it hits the
  // wall's face, not the ground behind it, whatever order the cells are listed in.
  GridCluster* c = VisibleLand(50);
  for (int lx = 30; lx < 34; ++lx)
    for (int ly = 0; ly < 64; ++ly) SetHeight(c, lx, ly, 150);
  c->update_bounds(true);
  for (int i = 0; i < 64; ++i) c->cells[i].invalidate_heights();
  ASSERT_EQ(SelectAll(c), 64);
  const Vec3 o{W(kO + 10), 120, W(kO + 20) + 3};
  const Vec3 dir{W(kO + 50) - o.x, -100, 0};
  Vec3 p{0, 0, 0};
  float d = 0;
  ASSERT_EQ(grid->pick_visible_terrain(o.x, o.y, o.z, dir.x, dir.y, dir.z, &p, &d), 1);
  EXPECT_GT(p.y, 60.0f);
  EXPECT_LT(p.x, W(kO + 32));
  EXPECT_NEAR(d, std::sqrt((p.x - o.x) * (p.x - o.x) + (p.y - o.y) * (p.y - o.y)), 1e-2);
}

// ---- The steepness display ----

struct SlopeOverlay : GridDrawFixture {
  void SetUp() override {
    GridDrawFixture::SetUp();
    pick = thePickResults();
  }
  void TearDown() override {
    thePickResults() = pick;
    GridDrawFixture::TearDown();
  }
  void SetSlope(GridCluster* c, int lx, int ly, int slope) {
    uint8_t* b = c->tile_class(lx, ly);
    *b = static_cast<uint8_t>((*b & ~0x0E) | slope << 1);
  }
  // The cursor over tile (tx, ty) of the world.
  static void CursorOnTile(int tx, int ty) {
    PickResults& r = thePickResults();
    r.CursorGroundValid = true;
    r.CursorGround.Set(static_cast<float>(tx * 16 - 65536 + 5), 50, static_cast<float>(ty * 16 - 65536 + 9));
  }
  struct Quad {
    StdVertex v[4];
    uint16_t index[6];
  };
  std::vector<Quad> DrawnQuads() {
    std::vector<Quad> quads;
    for (const Call* call : fake.Find("Device::DrawIndexedPrimitiveVB")) {
      EXPECT_LE(call->vertices.size(), 300 * sizeof(StdVertex));
      const size_t n = call->indices.size() / 6;
      EXPECT_EQ(call->vertices.size(), n * 4 * sizeof(StdVertex));
      for (size_t q = 0; q < n; ++q) {
        Quad quad;
        std::memcpy(quad.v, call->vertices.data() + q * 4 * sizeof(StdVertex), sizeof quad.v);
        for (int k = 0; k < 6; ++k) quad.index[k] = static_cast<uint16_t>(call->indices[q * 6 + k] - q * 4);
        quads.push_back(quad);
      }
    }
    return quads;
  }
  PickResults pick;
};

TEST_F(SlopeOverlay, OneQuadPerSteepTileWithItsQuarterOfTheAtlas) {
  MakeGrid();
  GridCluster* c = Land(100, 100, 50);
  // The cluster's edge tiles slope down to the sea's 0 samples; only the tiles set here count.
  for (int lx = 0; lx < 32; ++lx)
    for (int ly = 0; ly < 32; ++ly) SetSlope(c, lx, ly, 0);
  SetHeight(c, 40, 40, 90);  // one of the four samples around tile (20, 20)'s first corner
  const int tx0 = 100 * 32;  // first tile of the cluster
  // Classes 1-4 at tiles (10..13, 10); class 2 at distance exactly 16, and one just beyond.
  for (int s = 1; s <= 4; ++s) SetSlope(c, 9 + s, 10, s);
  SetSlope(c, 10 + 16, 10, 2);
  SetSlope(c, 10 + 12, 10 + 12, 2);  // 144 + 144 > 256
  *c->tile(11, 10) |= kTileDiagonal;
  *c->tile(12, 10) &= static_cast<GridTile>(~kTileDiagonal);
  SetSlope(c, 20, 20, 1);
  *c->tile(20, 20) |= kTileDiagonal;
  CursorOnTile(tx0 + 10, tx0 + 10);

  grid->slope_overlay = true;
  fake.ClearCalls();
  grid->draw_slope_overlay();
  std::vector<Quad> quads = DrawnQuads();
  ASSERT_EQ(quads.size(), 6u);
  // Render states of the pass.
  auto lastState = [&](uint32_t state) {
    int64_t v = -1;
    for (const Call* call : fake.Find("Device::SetRenderState"))
      if (call->args.size() >= 2 && call->args[0] == state) v = call->args[1];
    return v;
  };
  EXPECT_EQ(lastState(rs::CullMode), int64_t(cull::None));
  EXPECT_EQ(lastState(rs::ZWriteEnable), 0);
  EXPECT_EQ(lastState(rs::FogEnable), 0);

  std::map<int, const Quad*> byTile;  // key: local tile x * 100 + local tile y
  for (const Quad& q : quads) {
    const int lx = static_cast<int>((q.v[0].x + 65536) / 16) - tx0, ly = static_cast<int>((q.v[0].z + 65536) / 16) - tx0;
    byTile[lx * 100 + ly] = &q;
    for (const StdVertex& v : q.v) {
      EXPECT_EQ(v.diffuse, 0xFFFFFFFFu);
      EXPECT_FLOAT_EQ(v.y, grid->sample_height(static_cast<int>(v.x), static_cast<int>(v.z)));
    }
    EXPECT_EQ(q.v[2].x - q.v[0].x, 16.0f);
    EXPECT_EQ(q.v[2].z - q.v[0].z, 16.0f);
  }
  ASSERT_EQ(byTile.size(), 6u);
  const float quarter[5][2] = {{0, 0}, {0, 0}, {0.5f, 0}, {0, 0.5f}, {0.5f, 0.5f}};
  for (int s = 1; s <= 4; ++s) {
    ASSERT_TRUE(byTile.count((9 + s) * 100 + 10)) << s;
    const Quad& q = *byTile[(9 + s) * 100 + 10];
    EXPECT_EQ(q.v[0].u, quarter[s][0]) << s;
    EXPECT_EQ(q.v[0].v, quarter[s][1]) << s;
    EXPECT_EQ(q.v[2].u, quarter[s][0] + 0.5f) << s;
    EXPECT_EQ(q.v[2].v, quarter[s][1] + 0.5f) << s;
  }
  EXPECT_TRUE(byTile.count(26 * 100 + 10));
  EXPECT_FALSE(byTile.count(22 * 100 + 22));
  // The tile by the bump: corner heights as the terrain samples them.
  ASSERT_TRUE(byTile.count(20 * 100 + 20));
  EXPECT_FLOAT_EQ(byTile[20 * 100 + 20]->v[0].y, (90.0f + 3 * 50) / 4);
  EXPECT_FLOAT_EQ(byTile[20 * 100 + 20]->v[2].y, 50.0f);
  // Split along the tile word's diagonal: set (0, 1, 2 / 0, 2, 3), clear (0, 1, 3 / 1, 2, 3).
  const uint16_t set[6] = {0, 1, 2, 0, 2, 3}, clear[6] = {0, 1, 3, 1, 2, 3};
  EXPECT_EQ(std::memcmp(byTile[11 * 100 + 10]->index, set, sizeof set), 0);
  EXPECT_EQ(std::memcmp(byTile[12 * 100 + 10]->index, clear, sizeof clear), 0);
}

TEST_F(SlopeOverlay, BatchesOfAtMost300VerticesAndNothingWithoutCursorOrFlag) {
  MakeGrid();
  GridCluster* c = Land(100, 100, 50);
  for (int lx = 0; lx < 32; ++lx)
    for (int ly = 0; ly < 32; ++ly) SetSlope(c, lx, ly, 3);
  CursorOnTile(100 * 32 + 16, 100 * 32 + 16);
  grid->slope_overlay = true;
  fake.ClearCalls();
  grid->draw_slope_overlay();
  // Tiles 0..31 around 16: the disc of radius 16 loses its column and row at +16 (cluster edge).
  int expected = 0;
  for (int dy = -16; dy <= 15; ++dy)
    for (int dx = -16; dx <= 15; ++dx)
      if (dx * dx + dy * dy <= 256) ++expected;
  EXPECT_EQ(DrawnQuads().size(), static_cast<size_t>(expected));
  const auto draws = fake.Find("Device::DrawIndexedPrimitiveVB");
  EXPECT_EQ(draws.size(), static_cast<size_t>((expected + 74) / 75));
  for (const Call* d : draws) EXPECT_LE(d->indices.size(), 75u * 6);

  // Switched off, or the cursor off the terrain: nothing drawn.
  grid->slope_overlay = false;
  fake.ClearCalls();
  grid->draw_slope_overlay();
  EXPECT_EQ(fake.Count("Device::DrawIndexedPrimitiveVB"), 0u);
  grid->slope_overlay = true;
  thePickResults().CursorGroundValid = false;
  fake.ClearCalls();
  grid->draw_slope_overlay();
  EXPECT_EQ(fake.Count("Device::DrawIndexedPrimitiveVB"), 0u);
}

}  // namespace
