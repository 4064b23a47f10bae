// The terrain tile passes on the recording fake, and the environment-sound map.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <set>
#include <string>

#include "GridDrawFixture.h"
#include "platform/d3d7/D3d7Types.h"
#include "render/CrTexture.h"
#include "render/CrTextureCache.h"
#include "render/CrVertexBuffer.h"
#include "render/MapEnvironment.h"
#include "sound/SoundManager.h"
#include "tests/terrain/TerrainCamera.h"
#include "tools/mkdemo/TgaWriter.h"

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

// ---- Detail pass ----

// Grass land at 50 in cluster (100, 100) with detail mode 1; the camera stands 80 units above it,
// 70 units before the centre of cell (2, 3), and looks along +x 40 degrees down, so that the
// corners of cells (2, 3) and (3, 3) lie within the detail distance and cell (4, 3) beyond it.
class DetailPass : public GridDrawFixture {
 protected:
  void SetUp() override {
    GridDrawFixture::SetUp();
    WriteDemoPacks();
  }
  void TearDown() override {
    crDetailTextureCaps = false;
    theMapEnvironment().sun_dir = sun;
    GridDrawFixture::TearDown();
  }
  // Details: near cell rows 0-1 and the first tile of row 2 "0grass" (9 tiles), row 3 columns 1-3
  // "2rock" (3 tiles); all of the far cell "0grass".
  void Build(int mode) {
    MakeGrid();
    grid->set_detail_mode(mode);
    ASSERT_EQ(grid->get_detail_mode(), mode);
    Land(100, 100, 50);
    TiledCluster(this, grid.get(), 0);
    const unsigned nx = (100 * 64 + 16) / 2, fx = (100 * 64 + 32) / 2, y = (100 * 64 + 24) / 2;
    for (unsigned row = 0; row < 4; ++row)
      for (unsigned col = 0; col < 4; ++col) {
        const char* name = row < 2 || (row == 2 && col == 0) ? "0grass" : row == 3 && col > 0 ? "2rock" : nullptr;
        grid->set_tile_detail(nx + col, y + row, name);
        grid->set_tile_detail(fx + col, y + row, "0grass");
      }
    grass = grid->get_tile_detail_index(nx, y);
    rock = grid->get_tile_detail_index(nx + 3, y + 3);
    ASSERT_LT(grass, 64);
    ASSERT_LT(rock, 64);
    const float cx = W(100 * 64 + 16) + 32, cz = W(100 * 64 + 24) + 32;
    const Vec3 eye = {cx - 70, 130, cz};
    terraintest::SetTerrainCamera(eye, {eye.x + std::cos(0.7f), eye.y - std::sin(0.7f), eye.z}, 4000);
    grid->update_visible_set();
    near = grid->get_cell(100 * 64 + 16, 100 * 64 + 24);
    far = grid->get_cell(100 * 64 + 32, 100 * 64 + 24);
    bool nearSeen = false, farSeen = false;
    for (GridCell* c = grid->visible_cells(); c; c = c->next_visible) nearSeen |= c == near, farSeen |= c == far;
    ASSERT_TRUE(nearSeen && farSeen) << "both detailed cells are in view";
  }
  int Collect() {
    counter = 0;
    return grid->collect_detail_tiles(lists, &counter);
  }
  static int Length(const TerrainDrawEntry* e) {
    int n = 0;
    for (; e; e = e->next) ++n;
    return n;
  }
  // The last value of a render state before the first draw since the last clear.
  int64_t StateAtFirstDraw(uint32_t state) const {
    int64_t v = -1;
    for (const Call& c : fake.calls()) {
      if (c.method.rfind("Device::Draw", 0) == 0) break;
      if (c.method == "Device::SetRenderState" && c.args.size() >= 2 && c.args[0] == state) v = c.args[1];
    }
    return v;
  }
  // The draws since the last clear with the texture bound on a stage when each was made.
  std::vector<std::pair<const Call*, int64_t>> DrawsWithTexture(int64_t stage) const {
    std::vector<std::pair<const Call*, int64_t>> out;
    int64_t bound = 0;
    for (const Call& c : fake.calls()) {
      if (c.method == "Device::SetTexture" && c.args.size() >= 2 && c.args[0] == stage) bound = c.args[1];
      if (c.method == "Device::DrawIndexedPrimitiveVB") out.emplace_back(&c, bound);
    }
    return out;
  }
  int64_t SurfaceOf(int slot) const { return RecordingId(crTGetSurface(grid->detail_slot(slot).texture)); }

  TerrainDrawEntry* lists[64] = {};
  int counter = 0;
  const Vec3 sun = theMapEnvironment().sun_dir;
  int grass = 255, rock = 255;
  GridCell *near = nullptr, *far = nullptr;
};

TEST_F(DetailPass, EntriesPerSlotOnlyForCellsWithACornerInReach) {
  ASSERT_NO_FATAL_FAILURE(Build(1));
  EXPECT_EQ(Collect(), 12);
  EXPECT_EQ(counter, 12);
  EXPECT_EQ(Length(lists[grass]), 9);
  EXPECT_EQ(Length(lists[rock]), 3);
  for (int slot : {grass, rock})
    for (const TerrainDrawEntry* e = lists[slot]; e; e = e->next) {
      EXPECT_EQ(e->cell, near);
      EXPECT_EQ(e->flags >> 12, uint32_t(slot));
    }
  std::set<uint32_t> rockTiles;
  for (const TerrainDrawEntry* e = lists[rock]; e; e = e->next) rockTiles.insert(e->flags & 15);
  EXPECT_EQ(rockTiles, (std::set<uint32_t>{1 | 3 << 2, 2 | 3 << 2, 3 | 3 << 2}));

  // Straight above the cell's centre at 135: the centre is within 140, its corners (142) are not.
  const float cx = W(100 * 64 + 16) + 32, cz = W(100 * 64 + 24) + 32;
  terraintest::SetTerrainCamera({cx, 185, cz - 0.01f}, {cx, 0, cz}, 4000);
  grid->update_visible_set();
  bool seen = false;
  for (GridCell* c = grid->visible_cells(); c; c = c->next_visible) seen |= c == near;
  ASSERT_TRUE(seen);
  const Vec3 centre = {cx, 50, cz};
  EXPECT_GT(grid->detail_fade_at(&centre), 0);
  EXPECT_EQ(Collect(), 0);
}

TEST_F(DetailPass, MultipliedDrawTilesByTheNamesFirstCharacter) {
  ASSERT_NO_FATAL_FAILURE(Build(1));
  Collect();
  fake.ClearCalls();
  grid->draw_detail_tiles(lists);
  EXPECT_EQ(StateAtFirstDraw(rs::AlphaBlendEnable), 1);
  EXPECT_EQ(StateAtFirstDraw(rs::SrcBlend), int64_t(blend::DestColor));
  EXPECT_EQ(StateAtFirstDraw(rs::DestBlend), int64_t(blend::SrcColor));
  EXPECT_EQ(StateAtFirstDraw(rs::ZWriteEnable), 0);
  auto draws = DrawsWithTexture(0);
  ASSERT_EQ(draws.size(), 2u);  // one batch per slot, slot order
  struct Want {
    int slot, quads;
    float r;  // "0grass" once per tile, "2rock" three times
  } want[2] = {{grass, 9, 1.0f}, {rock, 3, 3.0f}};
  for (int k = 0; k < 2; ++k) {
    const Call* d = draws[size_t(k)].first;
    EXPECT_EQ(draws[size_t(k)].second, SurfaceOf(want[k].slot));
    std::vector<StdVertex> v(d->vertices.size() / sizeof(StdVertex));
    std::memcpy(v.data(), d->vertices.data(), v.size() * sizeof(StdVertex));
    ASSERT_EQ(v.size(), size_t(want[k].quads) * 4);
    EXPECT_EQ(d->indices.size(), size_t(want[k].quads) * 6);
    const float r = want[k].r, uv[4][2] = {{0, 0}, {r, 0}, {r, r}, {0, r}};
    for (size_t i = 0; i < v.size(); ++i) {
      EXPECT_FLOAT_EQ(v[i].u, uv[i % 4][0]) << k << " " << i;
      EXPECT_FLOAT_EQ(v[i].v, uv[i % 4][1]) << k << " " << i;
      EXPECT_EQ(v[i].diffuse & 0xFFFFFFu, 0x808080u);
      EXPECT_GT(v[i].diffuse >> 24, 0u);  // faded in: every corner of the near cell is in reach
      EXPECT_FLOAT_EQ(v[i].y, 50.0f);
    }
    // Corner 1 lies one tile (16 units) along x from corner 0, corner 3 one tile along z.
    EXPECT_FLOAT_EQ(v[1].x - v[0].x, 16.0f);
    EXPECT_FLOAT_EQ(v[3].z - v[0].z, 16.0f);
  }
}

TEST_F(DetailPass, BumpDrawOnTheGridsBufferWithHalfTilingAndTheSun) {
  // The device layer has no bump surface formats: the bump maps wait in the texture cache under
  // their names as plain textures, where the bump loader looks first.
  MakeDirs("data\\tiles\\detail");
  for (const char* name : {"0grass_embm", "2rock_embm"}) {
    ASSERT_TRUE(mkdemo::WriteTga(std::string("data\\tiles\\detail\\") + name + ".tga", 8, 8, 24,
                                 [](int x, int y) { return uint32_t(x * 16) << 16 | uint32_t(y * 16) << 8; }));
    ASSERT_GE(crTGet("data\\tiles\\detail", name, 1), 0);
  }
  crDetailTextureCaps = true;
  ASSERT_NO_FATAL_FAILURE(Build(2));
  theMapEnvironment().sun_dir = {0.25f, 0.8f, -0.5f};
  Collect();
  const int buffer = crGetVertexBuffer();
  fake.ClearCalls();
  grid->draw_detail_bump(lists);
  EXPECT_EQ(crGetVertexBuffer(), buffer);
  EXPECT_EQ(StateAtFirstDraw(rs::SrcBlend), int64_t(blend::DestColor));
  EXPECT_EQ(StateAtFirstDraw(rs::DestBlend), int64_t(blend::SrcColor));
  auto draws = DrawsWithTexture(1);
  ASSERT_EQ(draws.size(), 2u);
  const float half[2] = {0.5f, 1.5f};
  const int slots[2] = {grass, rock};
  for (int k = 0; k < 2; ++k) {
    const Call* d = draws[size_t(k)].first;
    EXPECT_EQ(draws[size_t(k)].second, SurfaceOf(slots[k]));
    std::vector<TerrainVertex> v(d->vertices.size() / sizeof(TerrainVertex));
    std::memcpy(v.data(), d->vertices.data(), v.size() * sizeof(TerrainVertex));
    ASSERT_EQ(v.size() * sizeof(TerrainVertex), d->vertices.size());
    ASSERT_FALSE(v.empty());
    EXPECT_FLOAT_EQ(v[2].u1, half[k]);
    EXPECT_FLOAT_EQ(v[2].v1, half[k]);
    for (const TerrainVertex& t : v) {
      EXPECT_FLOAT_EQ(t.u2, 0.25f);
      EXPECT_FLOAT_EQ(t.v2, 1.0f);
    }
  }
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

TEST_F(EnvSounds, WidestRadiusFarCornerStaysInTheList) {
  MakeGrid();
  grid->ensure_cluster(125, 125);
  // 4000 tiles off on both axes with the widest radius: the distance squared passes 2^31 (a
  // mission file once made that overflow); the tile is in reach, at the weakest attenuation.
  AddSource(0, 0, 0, 65535);
  grid->rebuild_env_sound_map(4000, 4000, 0);
  const int16_t* l = ListAt(4000, 4000);
  ASSERT_NE(l, nullptr);
  EXPECT_EQ(l[0], 0);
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
