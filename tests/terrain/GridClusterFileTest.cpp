#include <cstring>

#include "GridFixture.h"
#include "scenario/MissionRes.h"
#include "services/ChunkFile.h"
#include "services/ChunkFileReader.h"
#include "services/ChunkFileWriter.h"

namespace {

std::vector<uint8_t> Chunk(const char* dir, const char* name, uint32_t id) {
  ChunkFileReader r(dir, name);
  std::vector<uint8_t> out(r.GetChunkSize(id));
  if (!out.empty()) {
    EXPECT_EQ(r.ReadChunk(out.data(), id), 0);
  }
  return out;
}

int DetailLoader(const char*, const char* name, int) { return name && *name ? 7 : -1; }

class GridClusterFile : public GridFixture {
 protected:
  void SetUp() override {
    GridFixture::SetUp();
    MakeDirs("data\\isles\\a");
    MakeDirs("data\\maps\\m");
    MakeDirs("save\\work");
    thePlayerTable().records[2].isle_directory = "data\\isles\\a";
    theRefillMines() = false;
  }
  void TearDown() override {
    theRefillMines() = false;
    GridFixture::TearDown();
  }
};

}  // namespace

TEST_F(GridClusterFile, WriteReadRoundTrip) {
  MakeGrid();
  SetGridTextureLoader(&DetailLoader);
  grid->set_detail_mode(1);
  GridCluster* c = Land(100, 64, 50);
  c->isle_id = 2;
  EXPECT_EQ(c->add_tile_texture("grass"), 0);
  EXPECT_EQ(c->add_tile_texture("sand"), 1);
  EXPECT_EQ(c->add_tile_texture("rock"), 2);
  EXPECT_EQ(c->add_tile_texture("GRASS"), 0);
  EXPECT_EQ(c->release_tile_texture(1), 0);
  EXPECT_EQ(c->get_tile_texture_name(1), nullptr);
  c->tiles[0] = static_cast<GridTile>(2 << 2 | 1 | kTileDiagonal);
  c->tiles[5] = static_cast<GridTile>(0 << 2 | 3);
  EXPECT_EQ(c->release_tile_texture(2), -2);  // still in use
  EXPECT_EQ(c->release_tile_texture(1023), -1);
  EXPECT_EQ(c->add_atile("shore"), 0);
  AtileNode* node = new AtileNode{nullptr, 1u | 2u << 2 | 1u << 4 | 1u << 6};
  c->cell(3, 5)->add_atile_node(node);
  SetHeight(c, 7, 9, 123);
  c->colors[3 * 5 + 1] = 17;
  c->cell(2, 1)->water_level = 45;
  c->cell(2, 1)->flags |= 3u << 2 | 0x5Au << 10;
  c->set_initial_deposits(0, 0, 5, 0);
  c->set_initial_deposits(4, 6, 1, 2);
  c->set_deposits(0, 0, 321.0f, -1.0f);
  grid->set_tile_detail(100 * 32 + 3, 64 * 32 + 1, "1pebbles");
  grid->set_tile_detail(100 * 32 + 4, 64 * 32 + 1, "0moss");
  grid->set_tile_detail(100 * 32 + 0, 64 * 32 + 2, "1PEBBLES");

  ASSERT_EQ(grid->save_cluster(100, 64), 0);
  // Mission and effective directory agree: the cluster goes to its isle's directory.
  const char* dir = "data\\isles\\a";
  std::vector<uint8_t> names = Chunk(dir, "xcl6440", 1029);
  EXPECT_EQ(std::string(names.begin(), names.end()), std::string("grass\0\0rock\0", 12));
  std::vector<uint8_t> detailNames = Chunk(dir, "xcl6440", 1035);
  EXPECT_EQ(std::string(detailNames.begin(), detailNames.end()), std::string("1pebbles\0" "0moss\0", 15));
  std::vector<uint8_t> detail = Chunk(dir, "xcl6440", 1034);
  ASSERT_EQ(detail.size(), 1024u);
  EXPECT_EQ(detail[1 * 32 + 3], 0);
  EXPECT_EQ(detail[1 * 32 + 4], 1);
  EXPECT_EQ(detail[2 * 32 + 0], 0);
  EXPECT_EQ(detail[0], 255);
  EXPECT_EQ(Chunk(dir, "xcl6440", 1027).size(), 4u);

  // Read it back into a fresh grid from the isle directory: current deposits come from the
  // initial ones.
  grid.reset();
  MakeGrid();
  grid->set_detail_mode(1);
  ASSERT_EQ(grid->load_cluster(100, 64, dir, "xcl6440", -1, false), 0);
  GridCluster* r = grid->get_cluster_at(100, 64);
  EXPECT_EQ(r->tile_name_count, 3);
  EXPECT_STREQ(r->get_tile_texture_name(0), "grass");
  EXPECT_EQ(r->get_tile_texture_name(1), nullptr);
  EXPECT_STREQ(r->get_tile_texture_name(2), "rock");
  EXPECT_EQ(r->tiles[0], static_cast<GridTile>(2 << 2 | 1 | kTileDiagonal));
  EXPECT_EQ(r->tiles[5], 3);
  EXPECT_EQ(r->tiles[1], 0xF003);  // 0xFFFF: no texture becomes index 0, flags and orientation kept
  EXPECT_EQ(r->heights[7 * 64 + 9], 123);
  EXPECT_EQ(r->colors[3 * 5 + 1], 17);
  EXPECT_EQ(r->isle_id, 2);
  EXPECT_EQ(r->cell(2, 1)->water_level, 45);
  EXPECT_EQ((r->cell(2, 1)->flags >> 2) & 0xFF, 3u);
  EXPECT_EQ((r->cell(2, 1)->flags >> 10) & 0xFF, 0x5Au);
  ASSERT_NE(r->cell(3, 5)->find_atile(1, 2), nullptr);
  EXPECT_EQ(r->cell(3, 5)->find_atile(1, 2)->value, 1u | 2u << 2 | 1u << 4 | 1u << 6);
  uint8_t iron, ald;
  float fi, fa;
  r->get_initial_deposits(4, 6, &iron, &ald);
  EXPECT_EQ(iron, 1);
  EXPECT_EQ(ald, 2);
  r->get_deposits(0, 0, &fi, &fa);
  EXPECT_FLOAT_EQ(fi, 500.0f);
  EXPECT_TRUE(grid->cluster_has_deposits(100, 64));
  EXPECT_STREQ(grid->get_tile_detail(100 * 32 + 3, 64 * 32 + 1), "1pebbles");
  EXPECT_STREQ(grid->get_tile_detail(100 * 32 + 0, 64 * 32 + 2), "1pebbles");
  EXPECT_STREQ(grid->get_tile_detail(100 * 32 + 4, 64 * 32 + 1), "0moss");
  EXPECT_EQ(grid->get_tile_detail(100 * 32 + 5, 64 * 32 + 1), nullptr);
  // The same file read as a saved game keeps the saved current amounts, unless the mission
  // refills the mines.
  ASSERT_EQ(grid->load_cluster(100, 64, dir, "xcl6440", 4, true), 0);
  grid->get_cluster_at(100, 64)->get_deposits(0, 0, &fi, &fa);
  EXPECT_FLOAT_EQ(fi, 321.0f);
  EXPECT_EQ(grid->get_cluster_isle(100, 64), 4);
  theRefillMines() = true;
  ASSERT_EQ(grid->load_cluster(100, 64, dir, "xcl6440", -1, true), 0);
  grid->get_cluster_at(100, 64)->get_deposits(0, 0, &fi, &fa);
  EXPECT_FLOAT_EQ(fi, 500.0f);
}

TEST_F(GridClusterFile, ReleasedLastNameIsLost) {
  MakeGrid();
  GridCluster* c = Land(100, 64, 50);
  c->isle_id = 2;
  c->add_tile_texture("grass");
  c->add_tile_texture("sand");
  c->tiles[0] = 0;
  ASSERT_EQ(c->release_tile_texture(1), 0);
  EXPECT_EQ(c->tile_name_count, 2);
  ASSERT_EQ(grid->save_cluster(100, 64), 0);
  // The released last entry is not written, so a second save gives the same bytes.
  const std::vector<uint8_t> names = Chunk("data\\isles\\a", "xcl6440", 1029);
  EXPECT_EQ(std::string(names.begin(), names.end()), std::string("grass\0", 6));
  ASSERT_EQ(grid->load_cluster(100, 64, "data\\isles\\a", "xcl6440", -1, false), 0);
  EXPECT_EQ(grid->get_cluster_at(100, 64)->tile_name_count, 1);
  ASSERT_EQ(grid->save_cluster(100, 64), 0);
  EXPECT_EQ(Chunk("data\\isles\\a", "xcl6440", 1029), names);
  // A new name reuses the first released entry.
  GridCluster* r = grid->get_cluster_at(100, 64);
  EXPECT_EQ(r->add_tile_texture("mud"), 1);
}

TEST_F(GridClusterFile, BadChunksAreIgnoredOrCut) {
  MakeGrid();
  {
    ChunkFileWriter w("data\\isles\\a", "xcl6440");
    w.SetType(261);
    std::vector<uint8_t> big(5000, 77);
    ASSERT_EQ(w.WriteChunk(1025, 5000, big.data()), 0);  // heights: too long, cut at 4096
    std::vector<uint8_t> colors(3000, 1);
    ASSERT_EQ(w.WriteChunk(1028, 3000, colors.data()), 0);  // colours of the wrong size
    std::vector<uint8_t> deposits(100, 9);
    ASSERT_EQ(w.WriteChunk(1031, 100, deposits.data()), 0);
    std::string names;
    for (int i = 0; i < 400; ++i) names += "t" + std::to_string(i) + '\0';
    ASSERT_EQ(w.WriteChunk(1029, static_cast<uint32_t>(names.size()), names.data()), 0);
    std::vector<uint8_t> water(300, 9);
    ASSERT_EQ(w.WriteChunk(1033, 300, water.data()), 0);
    std::vector<uint8_t> tiles(3000, 0xFF);
    ASSERT_EQ(w.WriteChunk(1026, 3000, tiles.data()), 0);
    std::string details;
    for (int i = 0; i < 70; ++i) details += "d" + std::to_string(i) + '\0';
    ASSERT_EQ(w.WriteChunk(1035, static_cast<uint32_t>(details.size()), details.data()), 0);
    std::vector<uint8_t> index(2000, 69);
    ASSERT_EQ(w.WriteChunk(1034, 2000, index.data()), 0);
    uint8_t place[8] = {0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0};  // atile index 4095, cell 63
    ASSERT_EQ(w.WriteChunk(1027, 7, place), 0);
    ASSERT_EQ(w.Finish(), 0);
  }
  SetGridTextureLoader(&DetailLoader);
  grid->set_detail_mode(1);
  ASSERT_EQ(grid->load_cluster(100, 64, "data\\isles\\a", "xcl6440", -1, false), 0);
  GridCluster* c = grid->get_cluster_at(100, 64);
  EXPECT_EQ(c->heights[4095], 77);
  EXPECT_EQ(c->colors[0], 255);
  EXPECT_EQ(c->initial_deposits, nullptr);
  EXPECT_EQ(c->tile_name_count, 384);
  EXPECT_STREQ(c->get_tile_texture_name(383), "t383");
  EXPECT_EQ(c->cells[63].water_level, 9);
  EXPECT_EQ(c->tiles[1023], 0xF003);
  // Index 69 is past the 64 names read: no detail.
  EXPECT_EQ(grid->get_tile_detail(100 * 32, 64 * 32), nullptr);
  ASSERT_NE(c->cells[63].atiles, nullptr);
  EXPECT_EQ((c->cells[63].atiles->value >> 7) & 0xFFF, 0u);
  EXPECT_EQ(c->cells[63].atiles->next, nullptr);
  // A file that does not open leaves a land cluster of height 0.
  EXPECT_EQ(grid->load_cluster(101, 64, "data\\isles\\a", "xcl6540", -1, false), -3);
  EXPECT_TRUE(grid->get_cluster_at(101, 64)->has_cells());
  EXPECT_EQ(grid->get_cluster_at(101, 64)->tiles[0], 0xFFFF);
}

// A file without a tiles chunk (found by the cluster fuzz harness): its tiles load as those of an
// empty chunk, so that saving and loading again gives the same cluster and the same file.
TEST_F(GridClusterFile, MissingTilesLoadAsTheirSavedFileReads) {
  MakeGrid();
  {
    ChunkFileWriter w("data\\isles\\a", "xcl6441");
    w.SetType(261);
    std::vector<uint8_t> heights(4096, 3);
    ASSERT_EQ(w.WriteChunk(1025, 4096, heights.data()), 0);
    ASSERT_EQ(w.Finish(), 0);
  }
  ASSERT_EQ(grid->load_cluster(100, 65, "data\\isles\\a", "xcl6441", -1, false), 0);
  EXPECT_EQ(grid->get_cluster_at(100, 65)->tiles[0], 0xF003);
  ASSERT_EQ(grid->save_cluster(100, 65), 0);
  const std::string saved = dir.ReadFile("data/maps/m/xcl6441");
  ASSERT_EQ(grid->load_cluster(100, 65, "data\\maps\\m", "xcl6441", -1, false), 0);
  ASSERT_EQ(grid->save_cluster(100, 65), 0);
  EXPECT_EQ(dir.ReadFile("data/maps/m/xcl6441"), saved);
}

TEST_F(GridClusterFile, SeaClustersDeleteAndFailedSavesReport) {
  MakeGrid();
  GridCluster* c = Land(100, 64, 50);
  c->isle_id = 2;
  ASSERT_EQ(grid->save_cluster(100, 64), 0);
  ASSERT_TRUE(pfs::Exists("data\\isles\\a\\xcl6440"));
  c->free_data();  // now a sea cluster: its file goes
  ASSERT_EQ(grid->save_cluster(100, 64), 0);
  EXPECT_FALSE(pfs::Exists("data\\isles\\a\\xcl6440"));
  EXPECT_EQ(grid->save_cluster(10, 10), -1);  // no cluster there
  // The isle's player slot has no directory: nothing to do.
  GridCluster* d = Land(101, 64, 50);
  d->isle_id = 7;
  EXPECT_EQ(grid->save_cluster(101, 64), -1);
  // A directory that does not exist: an error, and no file.
  thePlayerTable().records[7].isle_directory = "data\\isles\\missing";
  LogCapture logs;
  EXPECT_EQ(grid->save_cluster(101, 64), -2);
  EXPECT_NE(logs.Text().find("Grid::save_cluster: cannot write"), std::string::npos);
  // An isle id outside the player slots keeps the mission directory.
  d->isle_id = -5;
  EXPECT_EQ(grid->save_cluster(101, 64), 0);
  EXPECT_TRUE(pfs::Exists("data\\maps\\m\\xcl6540"));
}

TEST_F(GridClusterFile, SaveClustersRemovesOnlyStaleClusterFiles) {
  MakeGrid();
  // Written after the grid was built, so no cluster stands at (1, 1).
  dir.WriteFile("data/isles/a/xcl0101", "old");
  dir.WriteFile("data/isles/a/xcl_notes.txt", "keep");
  dir.WriteFile("data/isles/a/xcl6440.bak", "keep");
  GridCluster* c = Land(100, 64, 50);
  c->isle_id = 2;
  EXPECT_EQ(grid->save_clusters(), 0);
  EXPECT_FALSE(pfs::Exists("data\\isles\\a\\xcl0101"));
  EXPECT_TRUE(pfs::Exists("data\\isles\\a\\xcl_notes.txt"));
  EXPECT_TRUE(pfs::Exists("data\\isles\\a\\xcl6440.bak"));
  EXPECT_TRUE(pfs::Exists("data\\isles\\a\\xcl6440"));
  // Saving a game: the mission directory is "save\\work" for the call; nothing is removed and
  // every land cluster goes there.
  dir.WriteFile("data/isles/a/xcl0202", "old");
  grid->set_mission_dir("save\\work");
  EXPECT_EQ(grid->save_clusters(), 0);
  EXPECT_TRUE(pfs::Exists("data\\isles\\a\\xcl0202"));
  EXPECT_TRUE(pfs::Exists("save\\work\\xcl6440"));
}

TEST_F(GridClusterFile, NameListsAndDeposits) {
  MakeGrid();
  GridCluster* c = Land(100, 64, 50);
  for (int i = 0; i < 384; ++i) ASSERT_EQ(c->add_tile_texture(("n" + std::to_string(i)).c_str()), i);
  EXPECT_EQ(c->add_tile_texture("full"), -1);
  EXPECT_EQ(c->find_tile_texture("N17"), 17);
  GridCluster sea;
  EXPECT_EQ(sea.add_tile_texture("x"), -1);
  EXPECT_EQ(sea.release_tile_texture(0), -1);
  // Atiles in use by a placement cannot be released.
  EXPECT_EQ(c->add_atile("a0"), 0);
  c->cell(1, 1)->add_atile_node(new AtileNode{nullptr, 0});
  EXPECT_EQ(c->release_atile(0), -2);
  EXPECT_EQ(c->cell(1, 1)->remove_atile(0, 0), 0);
  EXPECT_EQ(c->release_atile(0), 0);
  EXPECT_EQ(c->cell(1, 1)->remove_atile(0, 0), -1);
  // Deposits: created on demand, freed when every cell is back at zero.
  GridCluster* d = Land(101, 64, 50);
  d->set_initial_deposits(0, 0, 0, 0);
  EXPECT_EQ(d->initial_deposits, nullptr);
  d->set_initial_deposits(0, 0, 5, 0);
  float fi, fa;
  d->get_deposits(0, 0, &fi, &fa);
  EXPECT_FLOAT_EQ(fi, 500.0f);
  EXPECT_FLOAT_EQ(fa, 0.0f);
  d->set_initial_deposits(0, 0, 0, 0);
  EXPECT_EQ(d->initial_deposits, nullptr);
  EXPECT_EQ(d->current_deposits, nullptr);
}

TEST_F(GridClusterFile, DirtyAreasAndInvalidation) {
  MakeGrid();
  GridCluster* land = Land(100, 64, 50);
  land->isle_id = 6;
  grid->ensure_cluster(102, 65);
  // A corner in the sea cluster (102, 65): dirty, and the isle id of the nearest cluster with one.
  grid->mark_area_dirty(102 * 64 + 10, 65 * 64 + 10, 4);
  EXPECT_EQ(grid->get_dirty(102, 65) & 1, 1);
  EXPECT_EQ(grid->get_dirty(100, 64), 0);
  EXPECT_EQ(grid->get_cluster_isle(102, 65), 6);
  EXPECT_EQ(grid->get_cluster_isle(3, 3), kNoIsle);
  // Invalidating an area marks the cells around it and keeps the others.
  for (int i = 0; i < 64; ++i) land->cells[i].flags &= ~(kCellHeightsDirty | kCellUvDirty);
  SetHeight(land, 20, 20, 90);
  float x = static_cast<float>((100 * 64 + 20) * 8 - 65536), z = static_cast<float>((64 * 64 + 20) * 8 - 65536);
  EXPECT_EQ(grid->invalidate_area(x, z, 10.0f), 0);
  GridCell* hit = grid->get_cell(100 * 64 + 20, 64 * 64 + 20);
  EXPECT_TRUE(hit->flags & kCellHeightsDirty);
  EXPECT_TRUE(hit->flags & kCellUvDirty);
  EXPECT_FALSE(grid->get_cell(100 * 64 + 50, 64 * 64 + 50)->flags & kCellHeightsDirty);
  // The summaries follow once the cell is refreshed.
  hit->update_heights();
  land->update_bounds(false);
  EXPECT_EQ(land->max_all, 90);
  EXPECT_EQ(land->invalidate_cells(), 0);
  EXPECT_TRUE(grid->get_cell(100 * 64 + 50, 64 * 64 + 50)->flags & kCellHeightsDirty);
}
