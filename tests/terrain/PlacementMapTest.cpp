#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "GridFixture.h"
#include "core/PlacementMap.h"
#include "objects/Entity.h"
#include "scenario/UnitTemplate.h"
#include "tools/mkdemo/IsleGen.h"
#include "support/TemplateFixture.h"
#include "support/TestSupport.h"

namespace {

class PlacementTerrain : public GridFixture {};

// The corner heights are x major like the cluster's heights: row 2x, column 2y.
TEST_F(PlacementTerrain, NearWaterUsesTheCornerOfTheTile) {
  MakeGrid();
  theGrid = grid.get();
  GridCluster* c = Land(100, 100, 60);
  // Tile (local 2, local 0): its corner samples are x 4..5, y 0..1.
  for (int lx = 4; lx <= 5; ++lx)
    for (int ly = 0; ly <= 1; ++ly) SetHeight(c, lx, ly, 80);
  // Where a transposed reading would look: x 0..1, y 4..5.
  for (int lx = 0; lx <= 1; ++lx)
    for (int ly = 4; ly <= 5; ++ly) SetHeight(c, lx, ly, 10);
  int tx = 100 * 32 + 2, ty = 100 * 32;
  GridCell* cell = grid->get_cell(static_cast<unsigned>(2 * tx), static_cast<unsigned>(2 * ty));
  ASSERT_NE(cell, nullptr);
  cell->water_level = 65;
  EXPECT_FALSE(IsNearWaterLevel(tx, ty));  // lowest 80 > 65 + 9
  EXPECT_TRUE(IsNotDeepUnderWater(tx, ty));
  cell->water_level = 0;
  EXPECT_FALSE(IsNearWaterLevel(tx, ty));
  EXPECT_FALSE(IsNotDeepUnderWater(tx, ty));
  cell->water_level = 100;
  EXPECT_FALSE(IsNotDeepUnderWater(tx, ty));  // highest 80 lies 20 below
  // No cell (sea): near water, not deep, deep-water code.
  EXPECT_TRUE(IsNearWaterLevel(10, 10));
  EXPECT_TRUE(IsNotDeepUnderWater(10, 10));
  EXPECT_TRUE(HasTerrainCode(10, 10, 1, 1));
  EXPECT_TRUE(HasOpenWaterNeighbour(10, 10, DIR_PLUS_X));
  theGrid = nullptr;
}

// The reason flags on the demo isle of the archive.
class DemoPlacement : public ::testing::Test {
 protected:
  void SetUp() override {
    oldDir = pfs::ProgramDir();
    pfs::SetProgramDir(testsupport::RunDir());
    theFileLibrary().UnmountAll();
    ASSERT_EQ(theFileLibrary().Mount("data\\system.fs", 0), 1) << "run `make build` first";
    thePlayerTable().records[0].Reset();
    thePlayerTable().records[0].isle_directory = kDemoIsleDir;
    grid = std::make_unique<Grid>("data\\maps\\demo", "data\\maps\\demo", "default");
    theGrid = grid.get();
  }
  void TearDown() override {
    for (auto& e : objects) grid->remove_object(e.get());
    theGrid = nullptr;
    grid.reset();
    thePlayerTable().records[0].Reset();
    theFileLibrary().UnmountAll();
    pfs::SetProgramDir(oldDir);
  }
  // The first tile of the isle (scanning rows, then columns) that passes the test.
  template <typename Test>
  bool Find(Test test, int* x, int* y) {
    for (int ty = kDemoIsleY * 32; ty < (kDemoIsleY + kDemoIsleH) * 32; ++ty)
      for (int tx = kDemoIsleX * 32; tx < (kDemoIsleX + kDemoIsleW) * 32; ++tx)
        if (test(tx, ty)) {
          *x = tx;
          *y = ty;
          return true;
        }
    return false;
  }
  // A flat land tile with a ring of flat land around it.
  bool FlatArea(int tx, int ty, int r) {
    for (int dy = -r; dy <= r; ++dy)
      for (int dx = -r; dx <= r; ++dx)
        if (TileTerrainCode(tx + dx, ty + dy) != 2) return false;
    return true;
  }
  int Map(int tx, int ty, int w, int h, int type, int side, int margin, uint32_t* flags, std::vector<uint8_t>* map) {
    map->assign(static_cast<size_t>(w * h), 9);
    return BuildPlacementMap(map->data(), 0, tx * 2, ty * 2, w, h, type, side, false, margin, flags);
  }
  Entity* Building(int type, int tx, int ty) {
    auto t = std::make_unique<UnitTemplate>();
    t->type_id = type;
    t->kind = 0;
    testsupport::GiveFootprint(t.get(), 1, 1);
    t->footprint.height = 10;
    t->footprint.size = 4;
    auto e = std::make_unique<Entity>();
    e->tmpl = t.get();
    e->props.x = tx * 16 + 8 - 65536;
    e->props.y = ty * 16 + 8 - 65536;
    EXPECT_EQ(grid->add_object(e.get()), 0);
    templates.push_back(std::move(t));
    objects.push_back(std::move(e));
    return objects.back().get();
  }
  std::string oldDir;
  std::unique_ptr<Grid> grid;
  std::vector<std::unique_ptr<UnitTemplate>> templates;
  std::vector<std::unique_ptr<Entity>> objects;
};

TEST_F(DemoPlacement, ReasonFlags) {
  std::vector<uint8_t> map;
  uint32_t flags = 0;
  int x = 0, y = 0;
  // Iron on flat land: an ordinary building may not stand there, an iron mine may.
  ASSERT_TRUE(Find([&](int tx, int ty) { return FlatArea(tx, ty, 4); }, &x, &y));
  GridCluster* c = grid->get_cluster(static_cast<unsigned>(2 * x), static_cast<unsigned>(2 * y));
  c->set_initial_deposits((x % 32) / 4, (y % 32) / 4, 5, 0);
  EXPECT_EQ(Map(x, y, 1, 1, PLACE_ORDINARY, 0, 0, &flags, &map), 1);
  EXPECT_EQ(map[0], 0);
  EXPECT_EQ(flags, PLACE_NOT_FLAT_LAND);
  Map(x, y, 1, 1, PLACE_IRON_MINE, 0, 0, &flags, &map);
  EXPECT_EQ(map[0], 1);
  EXPECT_EQ(flags, 0u);
  Map(x, y, 1, 1, PLACE_ALDINIUM_MINE, 0, 0, &flags, &map);
  EXPECT_EQ(flags, PLACE_NO_ALDINIUM);
  c->set_initial_deposits((x % 32) / 4, (y % 32) / 4, 0, 0);
  Map(x, y, 1, 1, PLACE_IRON_MINE, 0, 0, &flags, &map);
  EXPECT_EQ(flags, PLACE_NO_IRON);
  // Another player's isle is not judged.
  EXPECT_EQ(BuildPlacementMap(map.data(), 3, 2 * x, 2 * y, 1, 1, PLACE_ORDINARY, 0, false, 0, &flags), 1);
  EXPECT_EQ(map[0], 0);
  EXPECT_EQ(flags, 0u);

  // Margins: a wall segment next to the footprint does not block, a power plant does.
  Map(x, y, 2, 2, PLACE_ORDINARY, 0, 1, &flags, &map);
  EXPECT_EQ(map, (std::vector<uint8_t>{1, 1, 1, 1}));
  Building(70, x - 1, y);
  Map(x, y, 2, 2, PLACE_ORDINARY, 0, 1, &flags, &map);
  EXPECT_EQ(flags, 0u);
  Building(57, x + 2, y + 2);
  Map(x, y, 2, 2, PLACE_ORDINARY, 0, 0, &flags, &map);  // margin 0: not checked
  EXPECT_EQ(flags, 0u);
  Map(x, y, 2, 2, PLACE_ORDINARY, 0, 1, &flags, &map);
  EXPECT_EQ(flags, PLACE_MARGIN_BLOCKED);
  EXPECT_EQ(map, (std::vector<uint8_t>{0, 0, 0, 0}));
  // An object on the footprint.
  Map(x + 1, y + 1, 2, 2, PLACE_ORDINARY, 0, 0, &flags, &map);
  EXPECT_EQ(map[3], 0);
  EXPECT_TRUE(flags & PLACE_OCCUPIED);

  // A steep tile: the result is 0 and its entry 0.
  ASSERT_TRUE(Find([](int tx, int ty) { return TileTerrainCode(tx, ty) == 3; }, &x, &y));
  EXPECT_EQ(Map(x, y, 1, 1, PLACE_ORDINARY, 0, 0, &flags, &map), 0);
  EXPECT_EQ(map[0], 0);
  EXPECT_EQ(flags, PLACE_NOT_FLAT_LAND);
}

TEST_F(DemoPlacement, ShoreEdgeNeedsTwoGoodTiles) {
  std::vector<uint8_t> map;
  uint32_t flags = 0;
  int x = 0, y = 0;
  auto landBlock = [](int tx, int ty) {
    for (int r = 0; r < 2; ++r)
      for (int col = 0; col < 3; ++col)
        if (TileTerrainCode(tx + col, ty + r) != 2) return false;
    return true;
  };
  // Side 0: the last column looks towards +x; its corner tiles also look along y.
  auto edgeGood = [](int tx, int ty, int row) {
    int dirs = DIR_PLUS_X | (row == 0 ? DIR_MINUS_Y : DIR_PLUS_Y);
    return HasNearWaterNeighbour(tx + 2, ty + row, dirs);
  };
  ASSERT_TRUE(Find([&](int tx, int ty) { return landBlock(tx, ty) && edgeGood(tx, ty, 0) && edgeGood(tx, ty, 1); }, &x, &y));
  Map(x, y, 3, 2, PLACE_SHORE, 0, 0, &flags, &map);
  EXPECT_EQ(map[2], 1);
  EXPECT_EQ(map[5], 1);
  EXPECT_EQ(flags & PLACE_NOT_SHORE, 0u);

  ASSERT_TRUE(Find([&](int tx, int ty) { return landBlock(tx, ty) && edgeGood(tx, ty, 0) != edgeGood(tx, ty, 1); }, &x, &y));
  bool firstGood = edgeGood(x, y, 0);
  Map(x, y, 3, 2, PLACE_SHORE, 0, 0, &flags, &map);
  EXPECT_EQ(map[2], firstGood ? 1 : 0);
  EXPECT_EQ(map[5], firstGood ? 0 : 1);
  EXPECT_TRUE(flags & PLACE_NOT_SHORE);
}

}  // namespace
