// The terrain tile passes on the recording fake, and the environment-sound map.
#include <gtest/gtest.h>

#include <cmath>

#include "GridDrawFixture.h"
#include "platform/d3d7/D3d7Types.h"
#include "sound/SoundManager.h"
#include "tests/terrain/TerrainCamera.h"

namespace {

using GridPasses = GridDrawFixture;
using namespace d3d7;

float W(int g) { return static_cast<float>(g * 8 - 65536); }

// A land cluster at (100, 100) tiled with "grass" from pack 0, `roads` tiles of "road" from pack 1,
// and the camera high above it looking down.
GridCluster* TiledCluster(GridDrawFixture* f, Grid* grid, int roads) {
  GridCluster* c = grid->get_cluster_at(100, 100);
  (void)f;
  int grass = c->add_tile_texture("grass"), road = c->add_tile_texture("road");
  for (int i = 0; i < 1024; ++i) c->tiles[i] = static_cast<GridTile>((i < roads ? road : grass) << 2 | (i & 1 ? kTileDiagonal : 0));
  terraintest::SetTerrainCamera({W(100 * 64 + 32), 1200, W(100 * 64 + 32) - 1}, {W(100 * 64 + 32), 0, W(100 * 64 + 32)}, 4000);
  grid->set_view_distance(4000);
  return c;
}

TEST_F(GridPasses, BaseTilesBatchPerPack) {
  WriteDemoPacks();
  MakeGrid();
  Land(100, 100, 50);
  TiledCluster(this, grid.get(), 100);
  grid->update_visible_set();
  int visible = 0;
  for (GridCell* c = grid->visible_cells(); c; c = c->next_visible) ++visible;
  ASSERT_EQ(visible, 64);
  TerrainDrawEntry* lists[kMaxTexturePacks];
  int counter = 0;
  EXPECT_EQ(grid->collect_base_tiles(lists, &counter), 1024);
  EXPECT_EQ(counter, 1024);
  int grass = 0, road = 0;
  for (TerrainDrawEntry* e = lists[0]; e; e = e->next) ++grass;
  for (TerrainDrawEntry* e = lists[1]; e; e = e->next) ++road;
  EXPECT_EQ(grass, 924);
  EXPECT_EQ(road, 100);
  fake.ClearCalls();
  grid->draw_base_tiles(lists);
  // 93 quads a batch, each pack in its own batches: 10 + 2 draws.
  auto draws = fake.Find("Device::DrawIndexedPrimitiveVB");
  ASSERT_EQ(draws.size(), 12u);
  size_t indices = 0;
  for (const Call* d : draws) {
    EXPECT_LE(d->indices.size(), 93u * 6);
    indices += d->indices.size();
  }
  EXPECT_EQ(indices, 1024u * 6);
  EXPECT_EQ(draws[9]->indices.size(), (924u - 9 * 93) * 6);  // the pack's partly filled batch
  // Diagonals: a set bit gives (b, b+1, b+2), a clear one (b, b+1, b+3).
  bool sawSet = false, sawClear = false;
  for (const Call* d : draws)
    for (size_t q = 0; q + 6 <= d->indices.size(); q += 6) {
      const uint16_t* i = &d->indices[q];
      if (i[2] == i[0] + 2) sawSet = true;
      if (i[2] == i[0] + 3) sawClear = true;
    }
  EXPECT_TRUE(sawSet);
  EXPECT_TRUE(sawClear);
}

TEST_F(GridPasses, RenderGridStatesAndFilter) {
  WriteDemoPacks();
  MakeGrid();
  Land(100, 100, 50);
  TiledCluster(this, grid.get(), 0);
  grid->update_visible_set();
  auto stageState = [&](uint32_t type) {
    int64_t v = -1;
    for (const Call* c : fake.Find("Device::SetTextureStageState"))
      if (c->args.size() >= 3 && c->args[0] == 0 && c->args[1] == type) v = c->args[2];
    return v;
  };
  fake.ClearCalls();
  grid->render_grid();
  EXPECT_EQ(stageState(tss::MinFilter), int64_t(texfilter::Point));
  EXPECT_EQ(stageState(tss::MipFilter), int64_t(mipfilter::Point));
  EXPECT_EQ(stageState(tss::MagFilter), int64_t(texfilter::Linear));
  grid->set_texture_filter(1);
  fake.ClearCalls();
  grid->render_grid();
  EXPECT_EQ(stageState(tss::MinFilter), int64_t(texfilter::Linear));
  EXPECT_EQ(stageState(tss::MipFilter), int64_t(mipfilter::Linear));
}

TEST_F(GridPasses, AtilesPlacedTwiceDrawInTwoLayersNearerEachTime) {
  WriteDemoPacks();
  MakeGrid();
  GridCluster* c = Land(100, 100, 50);
  TiledCluster(this, grid.get(), 0);
  int shore = c->add_atile("shore");
  GridCell* cell = c->cell(3, 3);
  for (int k = 0; k < 2; ++k)
    cell->add_atile_node(new AtileNode{nullptr, 1u | 2u << 2 | 1u << 4 | static_cast<uint32_t>(shore) << 7});
  cell->add_atile_node(new AtileNode{nullptr, 0u | static_cast<uint32_t>(shore + 5) << 7});  // outside the list
  grid->update_visible_set();
  TerrainDrawEntry* lists[kMaxTexturePacks];
  int counter = 0;
  EXPECT_EQ(grid->collect_atiles(lists, &counter), 2);
  EXPECT_EQ(counter, 3);  // the skipped node still takes its pool entry
  ASSERT_NE(lists[2], nullptr);
  const TerrainDrawEntry* second = lists[2];  // pushed last, so first
  const TerrainDrawEntry* first = second->next;
  ASSERT_NE(first, nullptr);
  EXPECT_EQ((first->flags >> 5) & 15, 0u);
  EXPECT_EQ((second->flags >> 5) & 15, 1u);
  EXPECT_EQ(first->flags & 15, 1u | 2u << 2);
  EXPECT_EQ((first->flags >> 9) & 3, 1u);
  EXPECT_EQ(first->flags >> 12, 0u);  // atile record 0
  // Drawn layer 0 first, each with its own depth offset towards the camera.
  fake.ClearCalls();
  grid->draw_atiles(lists);
  std::vector<float> nearPlanes;
  std::vector<float> projection;
  for (const Call& call : fake.calls()) {
    if (call.method == "Device::SetTransform" && !call.args.empty() && call.args[0] == ts::Projection) projection = call.floats;
    if (call.method == "Device::DrawIndexedPrimitiveVB") {
      ASSERT_EQ(projection.size(), 16u);
      nearPlanes.push_back(-projection[14] / projection[10]);
    }
  }
  ASSERT_EQ(nearPlanes.size(), 2u);
  EXPECT_NEAR(nearPlanes[0] - nearPlanes[1], 0.003f, 1e-3f);
  EXPECT_GT(nearPlanes[0], 4.0f);
}

// ---- Environment-sound map ----

struct EnvSounds : GridDrawFixture {
  void SetUp() override {
    GridDrawFixture::SetUp();
    theSoundManager().envSources.clear();
  }
  void TearDown() override {
    theSoundManager().envSources.clear();
    GridDrawFixture::TearDown();
  }
  static void AddSource(int x, int z, int inner, int outer) {
    EnvSource s;
    s.x = static_cast<uint16_t>(x);
    s.z = static_cast<uint16_t>(z);
    s.inner_radius = static_cast<uint16_t>(inner);
    s.outer_radius = static_cast<uint16_t>(outer);
    theSoundManager().envSources.push_back(s);
  }
  const int16_t* ListAt(unsigned tx, unsigned ty) {
    GridCluster* c = grid->get_cluster_at(static_cast<int>(tx / 32), static_cast<int>(ty / 32));
    if (!c || !c->sound_map) return nullptr;
    uint8_t i = c->sound_map[(ty % 32) * 32 + tx % 32];
    return i == 255 ? nullptr : &c->sound_lists[i * 8];
  }
};

TEST_F(EnvSounds, RebuildSquareNearestFirstAndSharedLists) {
  MakeGrid();
  for (int x = 14; x <= 16; ++x)
    for (int y = 17; y <= 19; ++y) grid->ensure_cluster(x, y);
  // A wide source fills lists far around; shrunk to an outer radius of 100 at tile (500, 600)
  // the rebuild covers tiles 493..507 by 593..607 (r = 6): the edge clears, beyond stays.
  AddSource(500, 600, 20, 400);
  grid->add_env_sound_source(0);
  grid->add_env_sound_source(7);  // unknown: ignored
  EXPECT_NE(ListAt(492, 600), nullptr);
  EXPECT_NE(ListAt(493, 600), nullptr);
  theSoundManager().envSources[0].outer_radius = 100;
  grid->rebuild_env_sound_map(500, 600, 100);
  EXPECT_EQ(ListAt(493, 600), nullptr);
  EXPECT_EQ(ListAt(507, 607), nullptr);
  EXPECT_NE(ListAt(492, 600), nullptr);
  EXPECT_NE(ListAt(494, 594), nullptr);
  EXPECT_EQ(ListAt(500, 600)[0], 0);
  EXPECT_EQ(ListAt(500, 600)[1], -1);
  EXPECT_EQ(grid->get_cluster_at(15, 18)->sound_list_count, 1);  // one shared list
  EXPECT_TRUE(grid->get_dirty(15, 18) & 1);
}

TEST_F(EnvSounds, NearestFirstSubsetsReuseRenumber) {
  MakeGrid();
  grid->ensure_cluster(15, 18);
  // At tile (503, 600) the second source's inner radius holds the tile; the first is 48 units
  // away (attenuation (20 + 100 - 48) / 100 x 65535): the second comes first.
  AddSource(500, 600, 20, 100);
  AddSource(503, 600, 40, 100);
  grid->rebuild_env_sound_map(503, 600, 0);
  const int16_t* l = ListAt(503, 600);
  ASSERT_NE(l, nullptr);
  EXPECT_EQ(l[0], 1);
  EXPECT_EQ(l[1], 0);
  EXPECT_EQ(l[2], -1);
  GridCluster* c = grid->get_cluster_at(15, 18);
  EXPECT_EQ(c->sound_list_count, 1);
  // Nearer the first source the candidates are (0, 1): contained in the list, so it is reused.
  grid->rebuild_env_sound_map(497, 600, 0);
  EXPECT_EQ(ListAt(497, 600), l);
  EXPECT_EQ(c->sound_list_count, 1);
  // Renumbering replaces the index everywhere.
  grid->renumber_env_sound_source(1, 5);
  EXPECT_EQ(ListAt(503, 600)[0], 5);
}

TEST(EnvSoundOrder, InsideTheInnerRadiusThenFallingAttenuation) {
  struct E {
    int16_t source, distance;
  } e[4] = {{0, 1000}, {1, -1}, {2, 30000}, {3, 1000}};
  std::qsort(e, 4, sizeof(E), &Grid::compare_sound_distance);
  EXPECT_EQ(e[0].source, 1);
  EXPECT_EQ(e[1].source, 2);
  EXPECT_EQ(e[2].source, 0);
  EXPECT_EQ(e[3].source, 3);
}

}  // namespace
