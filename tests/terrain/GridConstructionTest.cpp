/*
 * Checks what the Grid constructor loads and how the grid converts coordinates. The loading tests
 * write small cluster files into the temporary program directory, point a player record at their
 * folder and then call MakeGrid, since the constructor does the reading. Expected positions come
 * from the file names: after "xcl" stand two hexadecimal digits for x and two for y. The last two
 * tests write no files and look at the empty grid and at the conversion arithmetic.
 */
#include <cstring>

#include "GridFixture.h"
#include "services/ChunkFileWriter.h"

namespace {

// A minimal cluster file: its heights all h, the isle id given.
void WriteCluster(const std::string& dir, const char* name, int h, int isle = 5) {
  ChunkFileWriter w(dir.c_str(), name);
  w.SetType(261);
  w.SetVersion(0x10000);
  // One byte for each of the 64 x 64 height points, so h has to lie in 0 to 255.
  std::vector<uint8_t> heights(4096, static_cast<uint8_t>(h));
  ASSERT_EQ(w.WriteChunk(1025, 4096, heights.data()), 0);
  // Four bytes with the id in the first, so 5 is written as 5, 0, 0, 0.
  uint8_t isleBytes[4] = {static_cast<uint8_t>(isle), 0, 0, 0};
  ASSERT_EQ(w.WriteChunk(1032, 4, isleBytes), 0);
  ASSERT_EQ(w.Finish(), 0);
}

}  // namespace

using GridConstruction = GridFixture;

TEST_F(GridConstruction, BoundsOfTwoNeighbouringClusters) {
  MakeDirs("data\\isles\\a");
  WriteCluster("data\\isles\\a", "xcl6440", 60);
  WriteCluster("data\\isles\\a", "xcl6541", 70);
  thePlayerTable().records[3].isle_directory = "data\\isles\\a";
  // The capture has to exist before MakeGrid, because the lines looked for are written while the
  // grid is built.
  LogCapture logs;
  MakeGrid();
  EXPECT_NE(logs.Text().find("Grid::Grid: world size is 17x17 clusters, border is 8, move border is 2\n"), std::string::npos);
  EXPECT_NE(logs.Text().find("Grid::Grid: loaded 2 clusters\n"), std::string::npos);
  EXPECT_EQ(grid->loaded_cluster_count(), 2);
  // 0x64 and 0x65 are x 100 and 101, widened by the move border of 2 to 98 and 103; y 64 and 65
  // become 62 and 67.
  EXPECT_EQ(grid->bound_min_x(), 98u);
  EXPECT_EQ(grid->bound_max_x(), 103u);
  EXPECT_EQ(grid->bound_min_y(), 62u);
  EXPECT_EQ(grid->bound_max_y(), 67u);
  float x0, x1, z0, z1;
  grid->get_world_bounds(&x0, &x1, &z0, &z1);
  // A cluster spans 64 points of 8 units, or 512: 98 * 512 - 65536 = -15360. The upper bound is
  // the far side of cluster 103, so 104 * 512 - 65536 = -12288.
  EXPECT_FLOAT_EQ(x0, -15360.0f);
  EXPECT_FLOAT_EQ(x1, -12288.0f);
  // The sea border: clusters from 92 to 109 and 56 to 73, land with cells, sea without.
  EXPECT_TRUE(grid->get_cluster_at(100, 64)->has_cells());
  EXPECT_TRUE(grid->get_cluster_at(101, 65)->has_cells());
  EXPECT_FALSE(grid->get_cluster_at(92, 56)->has_cells());
  EXPECT_NE(grid->get_cluster_at(109, 73), nullptr);
  EXPECT_EQ(grid->get_cluster_at(91, 64), nullptr);
  EXPECT_EQ(grid->get_cluster_at(110, 64), nullptr);
  // The constructor's player index replaces the file's isle id.
  EXPECT_EQ(grid->get_cluster_isle(100, 64), 3);
  EXPECT_EQ(grid->get_cluster_isle(92, 56), kNoIsle);
  EXPECT_EQ(grid->get_height(100 * 64 + 5, 64 * 64 + 5), 60);
  EXPECT_EQ(grid->get_cell(100 * 64, 64 * 64)->highest, 60);
}

TEST_F(GridConstruction, SaveWorkWinsAndNamesAreChecked) {
  MakeDirs("data\\isles\\a");
  MakeDirs("save\\work");
  WriteCluster("data\\isles\\a", "xcl6a4B", 50);
  WriteCluster("save\\work", "xcl6a4B", 90);
  WriteCluster("data\\isles\\a", "xcl6g40", 50);     // not hexadecimal
  WriteCluster("data\\isles\\a", "xcl6a4b.bak", 50);  // longer than a cluster name
  thePlayerTable().records[0].isle_directory = "data\\isles\\a";
  MakeGrid();
  EXPECT_EQ(grid->loaded_cluster_count(), 1);
  ASSERT_TRUE(grid->get_cluster_at(106, 75)->has_cells());
  EXPECT_EQ(grid->get_height(106 * 64, 75 * 64), 90);
}

TEST_F(GridConstruction, IslesAtTheTableEdgesKeepTheBordersInside) {
  MakeDirs("data\\isles\\a");
  WriteCluster("data\\isles\\a", "xcl0302", 50);
  WriteCluster("data\\isles\\a", "xclfefd", 50);
  thePlayerTable().records[1].isle_directory = "data\\isles\\a";
  MakeGrid();
  // 3 - 2 gives 1 and 2 - 2 gives 0. At the other end 0xfe + 2 would be 256 and is held at 255,
  // while 0xfd + 2 is exactly 255.
  EXPECT_EQ(grid->bound_min_x(), 1u);
  EXPECT_EQ(grid->bound_min_y(), 0u);
  EXPECT_EQ(grid->bound_max_x(), 255u);
  EXPECT_EQ(grid->bound_max_y(), 255u);
  EXPECT_NE(grid->get_cluster_at(0, 0), nullptr);
  EXPECT_NE(grid->get_cluster_at(255, 255), nullptr);
  EXPECT_TRUE(grid->get_cluster_at(3, 2)->has_cells());
  EXPECT_EQ(grid->get_cell(3 * 64, 2 * 64)->highest, 50);
}

TEST_F(GridConstruction, NoClusterFiles) {
  MakeGrid();
  EXPECT_EQ(grid->loaded_cluster_count(), 0);
  EXPECT_NE(grid->get_cluster_at(64, 64), nullptr);
  EXPECT_EQ(grid->get_cluster_at(63, 64), nullptr);
  // With nothing loaded the minimum lies above the maximum, so the range holds no cluster.
  EXPECT_EQ(grid->bound_min_x(), 70u);
  EXPECT_EQ(grid->bound_max_x(), 58u);
  EXPECT_EQ(theGrid, grid.get());
  grid.reset();
  EXPECT_EQ(theGrid, nullptr);
}

TEST_F(GridConstruction, CoordinateConversions) {
  MakeGrid();
  int gx, gy;
  grid->world_to_grid_round(-65536.0f, 0.0f, &gx, &gy);
  EXPECT_EQ(gx, 0);
  EXPECT_EQ(gy, 8192);
  // Rounds to the nearest point: -65532 lies at 0.5 and goes up to 1, and 65535.9 reaches 16384,
  // one past the last point.
  grid->world_to_grid_round(-65532.0f, 65535.9f, &gx, &gy);
  EXPECT_EQ(gx, 1);
  EXPECT_EQ(gy, 16384);
  unsigned ux, uy;
  grid->world_to_grid(0, 0, &ux, &uy);
  EXPECT_EQ(ux, 8192u);
  EXPECT_EQ(uy, 8192u);
  // The integer form drops the fraction instead: (65535 + 65536) / 8 = 16383.875 gives 16383.
  grid->world_to_grid(-65536, 65535, &ux, &uy);
  EXPECT_EQ(ux, 0u);
  EXPECT_EQ(uy, 16383u);
  int x, z;
  grid->grid_to_world(8192, 8192, &x, &z);
  EXPECT_EQ(x, 0);
  EXPECT_EQ(z, 0);
  grid->world_to_offset(-65536, 100, &ux, &uy);
  EXPECT_EQ(ux, 0u);
  EXPECT_EQ(uy, 65636u);
  float fx, fz;
  grid->grid_to_world_float(1, 16384, &fx, &fz);
  EXPECT_FLOAT_EQ(fx, -65528.0f);
  EXPECT_FLOAT_EQ(fz, 65536.0f);
  grid->float_grid_to_world(0.5f, 8192.25f, &fx, &fz);
  EXPECT_FLOAT_EQ(fx, -65532.0f);
  EXPECT_FLOAT_EQ(fz, 2.0f);
  grid->world_to_grid_float(-65532.0f, 2.0f, &fx, &fz);
  EXPECT_FLOAT_EQ(fx, 0.5f);
  EXPECT_FLOAT_EQ(fz, 8192.25f);

  // Pairs of the distance asked for and the one kept, which is held between 500 and 4000.
  const unsigned distances[][2] = {{100, 500}, {500, 500}, {2000, 2000}, {4000, 4000}, {10000, 4000}};
  for (const auto& d : distances) {
    grid->set_view_distance(d[0]);
    EXPECT_EQ(grid->get_view_distance(), static_cast<int>(d[1])) << d[0];
  }
}
