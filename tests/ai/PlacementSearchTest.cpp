// The placement classes of terrain tiles, the footprint rules over drawn class maps, and the
// order in which the spiral search tries its candidates.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ClassMap.h"
#include "ai/EAIController.h"
#include "ai/PlacementClassCache.h"
#include "terrain/GridCell.h"
#include "terrain/GridCluster.h"
#include "terrain/GridFixture.h"

namespace {

using aitest::ClassMap;
using aitest::TileWorld;
using aitest::WorldTile;

// ---- Tile classes on a grid ----

class PlacementClasses : public GridFixture {
 protected:
  void SetUp() override {
    GridFixture::SetUp();
    MakeGrid();
    theGrid = grid.get();
    Land(100, 100, 60)->isle_id = 1;
    Land(101, 100, 60)->isle_id = 2;
  }
  void TearDown() override {
    theGrid = nullptr;
    GridFixture::TearDown();
  }
  // Terrain code of one tile, set over the computed ones.
  void Code(int x, int y, int code) {
    GridCell* cell = grid->get_cell(unsigned(2 * x), unsigned(2 * y));
    ASSERT_NE(cell, nullptr);
    const int shift = (y % 4) * 8 + (x % 4) * 2;
    cell->terrain_codes = (cell->get_terrain_codes() & ~(3u << shift)) | (uint32_t(code) << shift);
  }
};

TEST_F(PlacementClasses, TerrainDepositsWaterAndIsles) {
  const int x0 = 100 * 32, y0 = 100 * 32;
  for (int x = x0; x < x0 + 64; ++x)
    for (int y = y0; y < y0 + 32; ++y) Code(x, y, 2);
  grid->get_cluster_at(100, 100)->set_initial_deposits(1, 0, 5, 0);  // tiles x0+4..7, y0..3
  grid->get_cluster_at(100, 100)->set_initial_deposits(2, 0, 0, 5);  // tiles x0+8..11
  grid->get_cell(unsigned(2 * (x0 + 12)), unsigned(2 * y0))->water_level = 55;  // lowest 60 <= 55 + 9
  Code(x0 + 1, y0 + 8, 3);
  Code(x0 + 2, y0 + 8, 0);
  Code(x0 + 40, y0 + 8, 1);
  struct Case {
    const char* name;
    int x, y;
    uint8_t expected;
  } cases[] = {
      {"flat land", x0, y0, 0},
      {"iron", x0 + 4, y0 + 1, kPlaceIron},
      {"aldinium", x0 + 9, y0 + 3, kPlaceAldinium},
      {"near its water level", x0 + 12, y0, kPlaceNearWater},
      {"steep land", x0 + 1, y0 + 8, kPlaceBlocked},
      {"shallow water of the own isle", x0 + 2, y0 + 8, kPlaceWater},
      {"another player's land", x0 + 33, y0, kPlaceBlocked},
      {"deep water of another isle", x0 + 40, y0 + 8, kPlaceWater},
      {"no cell: deep water near its level", x0 - 100, y0, kPlaceWater | kPlaceNearWater},
  };
  for (const Case& c : cases) EXPECT_EQ(int(ClassifyPlacementTile(c.x, c.y, 1, false)), int(c.expected)) << c.name;
}

// ---- Footprint rules ----

TEST(CheckFootprint, RulesEdgesAndMargins) {
  // The footprint: 2 x 2 tiles at row 1, column 1 of each map.
  struct Case {
    const char* name;
    std::vector<std::string> rows;
    int orientation, rule;
    bool fits;
  } cases[] = {
      {"ground", {".....", ".....", ".....", "....."}, 0, 1, true},
      {"ground with a deposit", {".....", ".....", "..i..", "....."}, 0, 1, false},
      {"iron under every tile", {".....", ".ii..", ".ii..", "....."}, 0, 2, true},
      {"iron under three tiles", {".....", ".ii..", ".i...", "....."}, 0, 2, false},
      {"aldinium wanted where iron is", {".....", ".ii..", ".ii..", "....."}, 0, 3, false},
      {"aldinium", {".....", ".aa..", ".aa..", "....."}, 0, 3, true},
      // A pumping station turned 0 looks east from its last column, its corners along it too.
      {"pumping station, one edge tile by the water", {"......", "...n..", "......", "......"}, 0, 4, false},
      {"pumping station, two edge tiles by the water", {"......", "...n..", "....n.", "......"}, 0, 4, true},
      {"pumping station, a corner looking south", {"......", "...n..", "......", "..n..."}, 0, 4, true},
      {"pumping station turned 4 looks west", {"......", "n.....", "n.....", "......"}, 4, 4, true},
      {"a building in the margin", {"......", "......", "......", "...B.."}, 0, 1, false},
      {"a building beyond the margin", {"......", "......", "......", "......", "......", "...B.."}, 0, 1, true},
      {"an unjoinable site in front", {"..u...", "......", "......", "......"}, 0, 1, false},
      {"an unjoinable site behind", {"......", "......", "......", "..u..."}, 0, 1, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ClassMap map(c.rows, 1000, 1000);
    PlacementClassCache& cache = thePlacementClassCache();
    cache.Clear(1001, 1001);
    EXPECT_EQ(cache.CheckFootprint(1001, 1001, 2, 2, c.orientation, c.rule, 2), c.fits);
  }
}

TEST(CheckFootprint, AShoreSiteNeedsWaterOverItsWholeExtendedArea) {
  // A 2 x 2 shipyard turned 0: its water side is north, 16 tiles of it; its land side south.
  std::vector<std::string> rows(22, std::string(6, '~'));
  for (int r = 18; r < 22; ++r) rows[size_t(r)] = "......";
  const int fx = 1002, fy = 1016;  // rows 16 and 17 of the map
  PlacementClassCache& cache = thePlacementClassCache();
  {
    ClassMap map(rows, 1000, 1000);
    cache.Clear(fx, fy);
    EXPECT_TRUE(cache.CheckFootprint(fx, fy, 2, 2, 0, 5, 2));
  }
  {
    std::vector<std::string> land = rows;
    land[0][3] = '.';  // the far end of the extension
    ClassMap map(land, 1000, 1000);
    cache.Clear(fx, fy);
    EXPECT_FALSE(cache.CheckFootprint(fx, fy, 2, 2, 0, 5, 2));
  }
  {
    std::vector<std::string> shore = rows;
    shore[18] = shore[19] = "WWWWWW";  // no land within two tiles to the south
    ClassMap map(shore, 1000, 1000);
    cache.Clear(fx, fy);
    EXPECT_FALSE(cache.CheckFootprint(fx, fy, 2, 2, 0, 5, 2));
  }
}

// ---- The spiral ----

TEST(FindNearestPlace, TheFirstFittingCandidateInRingOrderWins) {
  // A 1 x 1 footprint; the start (S, blocked) and everything but the open tiles blocked.
  struct Case {
    const char* name;
    std::vector<std::string> rows;  // 3 x 3 around the start
    int dx, dy;                      // the site found, relative to the start
  } cases[] = {
      {"every tile of ring 1 open", {"...", ".#.", "..."}, 0, -1},
      {"north-west before south", {".##", "##.", "#.#"}, -1, -1},
      {"south before south-west", {"###", "###", "..#"}, 0, 1},
      {"south-east before north-east", {"##.", "###", "##."}, 1, 1},
      {"west before east", {"###", ".#.", "###"}, -1, 0},
      {"north-east before west", {"##.", ".##", "###"}, 1, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ClassMap map(c.rows, 999, 999);
    EAIController eai;
    eai.player = thePlayerTable().get(1);
    int x = TileWorld(1000) + 5, y = TileWorld(1000) + 9, orientation = -1;
    ASSERT_TRUE(eai.FindNearestPlace(x, y, 16, 16, 1, orientation, false));
    EXPECT_EQ(WorldTile(x) - 1000, c.dx);
    EXPECT_EQ(WorldTile(y) - 1000, c.dy);
    EXPECT_EQ(orientation, 0);
    EXPECT_EQ(thePlacementClassCache().Raw(WorldTile(x), WorldTile(y)) & kPlaceJoined, kPlaceJoined);
  }
}

TEST(FindNearestPlace, AStartThatFitsClassifiesOnlyItsFootprintAndMargin) {
  ClassMap map(std::vector<std::string>(40, std::string(40, '.')), 980, 980);
  EAIController eai;
  eai.player = thePlayerTable().get(1);
  int x = TileWorld(1000), y = TileWorld(1000), orientation = -1;
  ASSERT_TRUE(eai.FindNearestPlace(x, y, 48, 32, 1, orientation, false));
  EXPECT_EQ(WorldTile(x), 1000);
  EXPECT_EQ(WorldTile(y), 1000);
  EXPECT_EQ(orientation, 0);
  ASSERT_FALSE(map.Asked().empty());
  for (const auto& [tx, ty] : map.Asked()) {
    EXPECT_TRUE(tx >= 998 && tx <= 1004 && ty >= 998 && ty <= 1003) << tx << "," << ty;
  }
  // A 3 x 2 footprint turned 2 lies 2 x 3: where only that fits, it is taken turned.
  std::vector<std::string> narrow(12, std::string(12, '#'));
  for (int r = 3; r < 6; ++r) narrow[size_t(r)].replace(5, 2, "..");
  ClassMap slot(narrow, 995, 995);
  x = TileWorld(1000), y = TileWorld(1000);
  ASSERT_TRUE(eai.FindNearestPlace(x, y, 48, 32, 1, orientation, false));
  EXPECT_EQ(orientation, 2);
  EXPECT_EQ(WorldTile(x), 1000);
  EXPECT_EQ(WorldTile(y), 998);
}

}  // namespace
