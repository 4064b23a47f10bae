#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <memory>

#include "core/PlayerTable.h"
#include "platform/fs/Fs.h"
#include "services/FileLibrary.h"
#include "support/TestSupport.h"
#include "terrain/Grid.h"
#include "tests/terrain/DemoIsleGrid.h"
#include "tools/mkdemo/IsleGen.h"

namespace {
// No device: the detail names are taken without their textures.
int DetailStandIn(const char* directory, const char*, int) {
  return std::strcmp(directory, "data\\tiles\\detail") == 0 ? 7 : -1;
}
std::string DemoArchive() { return testsupport::RunDir() + "/data/system.fs"; }
}  // namespace

// The demo isle that `make build` packs loads from the archive, and every terrain kind and slope
// class occurs on it; grass and rock tiles carry their detail textures. A map of the kinds goes to
// build/test-output/terrain for a person to look at.
TEST(DemoIsle, LoadsFromTheDemoArchiveWithEveryTerrainKind) {
  // An empty program folder: the isle comes from the archive alone, not from a game saved by
  // `make run` in build/run (its save\\work clusters take precedence).
  testsupport::TempProgramDir dir;
  FileLibrary& lib = theFileLibrary();
  lib.UnmountAll();
  ASSERT_EQ(lib.MountHostFile(DemoArchive().c_str(), 0), 1) << "run `make build` first";
  EXPECT_TRUE(lib.IsArchived("data\\isles\\demo\\xcl8080"));
  SetGridTextureLoader(&DetailStandIn);
  auto grid = terraintest::MakeDemoIsleGrid(1);
  SetGridTextureLoader(nullptr);
  EXPECT_EQ(grid->loaded_cluster_count(), kDemoIsleW * kDemoIsleH);
  int detailed = 0;

  int kinds[TK_Count] = {}, slopes[5] = {};
  const unsigned tx0 = kDemoIsleX * 32, ty0 = kDemoIsleY * 32, tw = kDemoIsleW * 32, th = kDemoIsleH * 32;
  std::vector<uint8_t> picture;
  static const uint8_t kColours[TK_Count][3] = {{120, 120, 120}, {170, 140, 90}, {90, 170, 70}, {110, 80, 40},
                                                {60, 100, 80},   {250, 250, 250}, {120, 200, 230}, {40, 110, 200},
                                                {10, 40, 120},   {200, 230, 255}};
  for (unsigned ty = ty0 + th; ty-- > ty0;)
    for (unsigned tx = tx0; tx < tx0 + tw; ++tx) {
      int k = grid->get_tile_terrain(tx, ty), s = grid->get_tile_slope(tx, ty);
      ASSERT_GE(k, 0);
      ASSERT_LT(k, TK_Count);
      ASSERT_LE(s, 4);
      ++kinds[k];
      ++slopes[s];
      const GridCluster* c = grid->get_cluster(2 * tx, 2 * ty);
      const char* name = c->get_tile_texture_name(TileTextureIndex(*grid->get_tile(tx, ty)));
      ASSERT_NE(name, nullptr);
      const char* detail = grid->get_tile_detail(tx, ty);
      const char* want = std::strcmp(name, "grass") == 0 ? "0grass" : std::strcmp(name, "rock") == 0 ? "2rock" : nullptr;
      if (want)
        EXPECT_STREQ(detail, want) << tx << " " << ty;
      else
        EXPECT_EQ(detail, nullptr) << name;
      detailed += detail != nullptr;
      // Shade by slope so that the hills show.
      for (int ch = 0; ch < 3; ++ch) picture.push_back(static_cast<uint8_t>(kColours[k][ch] * (10 - s) / 10));
    }
  for (int k = 0; k < TK_Count; ++k) EXPECT_GT(kinds[k], 0) << "terrain kind " << k;
  for (int s = 0; s < 5; ++s) EXPECT_GT(slopes[s], 0) << "slope class " << s;
  EXPECT_GT(detailed, 0);
  std::ofstream out(testsupport::TestOutputDir("terrain") + "/demo_isle_kinds.ppm", std::ios::binary);
  out << "P6\n" << tw << " " << th << "\n255\n";
  out.write(reinterpret_cast<const char*>(picture.data()), static_cast<std::streamsize>(picture.size()));

  // The peak stands high, the sea around the isle is at 40, deposits are there.
  float px = static_cast<float>((kDemoIsleX * 64 + 200) * 8 - 65536), pz = static_cast<float>((kDemoIsleY * 64 + 60) * 8 - 65536);
  EXPECT_GT(grid->ground_height_at(px, pz), 180.0f);
  EXPECT_FLOAT_EQ(grid->height_at(static_cast<float>((kDemoIsleX - 3) * 512 - 65536), pz), 40.0f);
  EXPECT_TRUE(grid->cluster_has_deposits(kDemoIsleX + 2, kDemoIsleY + 1) || grid->cluster_has_deposits(kDemoIsleX + 2, kDemoIsleY));
  grid.reset();
  thePlayerTable().records[0].Reset();
  lib.UnmountAll();
}

// A cluster is loaded before the ones east and south of it: the tiles along its edges saw those
// heights missing, and their terrain codes must follow once the whole isle is there.
TEST(DemoIsle, FlatLandAcrossAClusterSeamKeepsItsCode) {
  // An empty program folder: the isle comes from the archive alone, not from a game saved by
  // `make run` in build/run (its save\\work clusters take precedence).
  testsupport::TempProgramDir dir;
  FileLibrary& lib = theFileLibrary();
  lib.UnmountAll();
  ASSERT_EQ(lib.MountHostFile(DemoArchive().c_str(), 0), 1) << "run `make build` first";
  SetGridTextureLoader(&DetailStandIn);
  auto grid = terraintest::MakeDemoIsleGrid(1);
  SetGridTextureLoader(nullptr);
  Grid* before = theGrid;
  theGrid = grid.get();
  // Flat land at 60 on both sides of the seam between the first two columns of clusters, and on
  // both sides of the seam between the two rows.
  const unsigned seamX = (kDemoIsleX + 1) * 32, seamY = (kDemoIsleY + 1) * 32;
  for (unsigned tx : {seamX - 2, seamX - 1, seamX, seamX + 1}) {
    GridCell* cell = grid->get_cell(2 * tx, 2 * 4125);
    ASSERT_NE(cell, nullptr);
    EXPECT_EQ(cell->get_terrain_code(int(tx % 4), 4125 % 4), 2) << tx;
  }
  for (unsigned ty : {seamY - 2, seamY - 1, seamY, seamY + 1}) {
    GridCell* cell = grid->get_cell(2 * 4120, 2 * ty);
    ASSERT_NE(cell, nullptr);
    EXPECT_EQ(cell->get_terrain_code(4120 % 4, int(ty % 4)), 2) << ty;
  }
  theGrid = before;
  grid.reset();
  thePlayerTable().records[0].Reset();
  lib.UnmountAll();
}
