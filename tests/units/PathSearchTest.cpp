// The path search on a small hand-made world: a land cluster, a land cluster crossed by a swamp
// band, a coast cluster (land west, sea east) and open sea clusters around them, plus two lone
// sea clusters far off.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "net/GameServer.h"
#include "objects/EntityWorldFixture.h"
#include "scenario/UnitTemplate.h"
#include "services/FileLibrary.h"
#include "services/LogCapture.h"
#include "support/TemplateFixture.h"
#include "terrain/Grid.h"
#include "units/PathPointList.h"
#include "units/PathSearch.h"

namespace {

constexpr int kLand = 100, kSwamp = 101, kCoast = 102, kRow = 100;  // cluster coordinates
constexpr int kBandX0 = 10, kBandX1 = 13, kGapRow = 20;             // swamp band tiles of kSwamp
constexpr int G(int cluster, int local) { return cluster * 64 + local; }

class PathSearchTest : public EntityWorld {
 protected:
  void SetUp() override {
    EntityWorld::SetUp();
    theFileLibrary().UnmountAll();
    grid = std::make_unique<Grid>("data\\maps\\m", "data\\maps\\m", "default");
    theGrid = grid.get();
    for (int cx = kLand; cx <= 106; ++cx) {
      Sea(cx, kRow - 1);
      Sea(cx, kRow + 1);
      if (cx > kCoast) Sea(cx, kRow);
    }
    Sea(110, 110);
    Sea(120, 110);
    // Land at height 50; the coast's cells from column 4 on are sea at level 40 over ground at 10.
    for (int cx : {kLand, kSwamp, kCoast}) {
      GridCluster* c = Sea(cx, kRow);
      c->create_cells();
      for (int lx = 0; lx < 64; ++lx)
        for (int ly = 0; ly < 64; ++ly) c->heights[lx * 64 + ly] = cx == kCoast && lx >= 32 ? 10 : 50;
      for (int i = 0; i < 64; ++i) c->cells[i].water_level = cx == kCoast && i % 8 >= 4 ? 40 : 0;
      c->update_bounds(true);
      for (int tx = 0; tx < 32; ++tx)
        for (int ty = 0; ty < 32; ++ty) SetKind(c, tx, ty, cx == kCoast && tx >= 16 ? TK_Water : TK_LevelGround);
    }
    // The swamp band, open only at one road tile per column of row kGapRow.
    GridCluster* s = grid->get_cluster_at(kSwamp, kRow);
    for (int tx = kBandX0; tx <= kBandX1; ++tx)
      for (int ty = 0; ty < 32; ++ty) SetKind(s, tx, ty, ty == kGapRow ? TK_Road : TK_Swamp);
  }
  void TearDown() override {
    if (blocker) grid->remove_object(blocker.get());
    blocker.reset();
    theGameServer().onPoll = nullptr;
    theGameServer().NetworkGameActive = false;
    EntityWorld::TearDown();
    grid.reset();
  }
  GridCluster* Sea(int cx, int cy) {
    grid->ensure_cluster(cx, cy);
    GridCluster* c = grid->get_cluster_at(cx, cy);
    clusters.push_back(c);
    return c;
  }
  static void SetKind(GridCluster* c, int tx, int ty, int kind) {
    *c->tile_class(tx, ty) = static_cast<uint8_t>(kind << 4);  // slope class 0
  }
  void FillKind(int cx, int kind) {
    for (int tx = 0; tx < 32; ++tx)
      for (int ty = 0; ty < 32; ++ty) SetKind(grid->get_cluster_at(cx, kRow), tx, ty, kind);
  }
  // Every visited mark of every cluster of the world is clear.
  void ExpectNoMarks(const char* after) const {
    for (const GridCluster* c : clusters) {
      for (const GridCellPassMask& m : c->pass_masks) ASSERT_EQ(m.flags & GridCellPassMask::kSearchMark, 0) << after;
      if (!c->path_marks) continue;
      for (int i = 0; i < 256; ++i) ASSERT_EQ(c->path_marks[i], 0) << after << " byte " << i;
    }
  }
  // A static object with a one-tile footprint whose corner is grid point (gx, gy).
  void Block(int gx, int gy) {
    testsupport::GiveFootprint(&blockTemplate, 16, 1);
    blockTemplate.footprint.length = blockTemplate.footprint.width = 16;
    blockTemplate.footprint.height = 10;
    blockTemplate.footprint.size = 12;
    blockTemplate.flags = kTemplateFlagBlocksTiles;
    blocker = std::make_unique<Entity>();
    blocker->tmpl = &blockTemplate;
    blocker->props.x = gx * 8 - 65536;
    blocker->props.y = gy * 8 - 65536;
    blocker->props.SetGridMode(GRID_MODE_STATIC);
    grid->add_object(blocker.get());
  }
  static bool Passes(const PathPointList& route, int x, int y) { return route.Contains(x, y); }
  static float Cost(const PathPointList& route) { return route.points[route.count - 1].cost; }

  std::unique_ptr<Grid> grid;
  std::vector<GridCluster*> clusters;
  UnitTemplate blockTemplate;
  std::unique_ptr<Entity> blocker;
  PathSearch& search = thePathSearch();
};

TEST(PathPointList, SortedInsertGrowthAndEditing) {
  PathPointList list(0, PathPointList::kGrowBy);
  list.Push(7, 7, 0.0f, 0.0f, true);
  EXPECT_EQ(list.points[0].flags, PathPoint::kCell);
  EXPECT_EQ(list.points[0].parent_id, -1);
  // A new point goes before the points of equal total.
  EXPECT_EQ(list.InsertSorted(1, 0, 5.0f, 10.0f, false, 1, 0, 3), 1);
  EXPECT_EQ(list.InsertSorted(2, 0, 5.0f, 10.0f, true, 2, 0, 5), 1);
  EXPECT_EQ(list.InsertSorted(3, 0, 1.0f, 30.0f, false, 3, 2, 1), 3);
  EXPECT_EQ(list.points[1].x, 2);
  EXPECT_EQ(list.points[1].Direction(), 5);
  EXPECT_EQ(list.points[1].flags & PathPoint::kCell, PathPoint::kCell);
  EXPECT_EQ(list.FindById(3)->parent_id, 2);
  int value = 0;
  EXPECT_TRUE(list.FindValueAt(3, 0, &value));
  EXPECT_EQ(value, 1);
  EXPECT_FALSE(list.FindValueAt(9, 9, &value));
  list.CopyFirstDirection();
  EXPECT_EQ(list.points[0].Direction(), 5);
  EXPECT_EQ(list.points[0].flags & PathPoint::kCell, PathPoint::kCell);

  // Full at 250 points, grown by 250; the slots past count stay cleared.
  for (int i = list.count; i < 250; ++i) list.InsertSorted(i, 1, 0.0f, 100.0f + i, false, i, 0, 0);
  EXPECT_EQ(list.count, 250);
  EXPECT_EQ(list.capacity, 500);
  EXPECT_EQ(list.points[250].x, 0);
  EXPECT_EQ(list.points[250].total, 0.0f);
  EXPECT_EQ(list.GetPoint(250), nullptr);

  // Editing: removal keeps the order, duplicates of the next point go, appends fit exactly.
  PathPointList route(0, 4);
  for (int x : {1, 1, 2, 3, 3, 3, 4}) {
    PathPointList one(1);
    one.points[0].x = x;
    route.Append(&one);
  }
  EXPECT_EQ(route.capacity, 7);
  route.RemoveDuplicates();
  ASSERT_EQ(route.count, 4);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(route.points[i].x, i + 1);
  EXPECT_EQ(route.RemoveAt(1), 3);
  EXPECT_EQ(route.points[1].x, 3);
  EXPECT_EQ(route.RemoveAt(7), 3);
  EXPECT_EQ(route.RemoveFirst(), 2);
  route.AppendRange(&list, 1, 3);
  ASSERT_EQ(route.count, 4);
  EXPECT_EQ(route.points[2].x, 2);
  EXPECT_EQ(route.points[3].x, 1);
  route.Append(nullptr);
  EXPECT_EQ(route.count, 4);
}

TEST_F(PathSearchTest, StartAndGoalInOneCellOrTileGiveOnePoint) {
  const int x = G(kLand, 17), y = G(kRow, 42);
  auto air = search.FindAirPath(x, y, x + 3, y - 1);
  ASSERT_TRUE(air);
  ASSERT_EQ(air->count, 1);
  EXPECT_EQ(air->points[0].x, G(kLand, 16));
  EXPECT_EQ(air->points[0].y, G(kRow, 40));
  auto land = search.FindLandPath(x, y, x + 2, y + 1, 2);
  ASSERT_TRUE(land);
  ASSERT_EQ(land->count, 1);
  EXPECT_EQ(land->points[0].x, G(kLand, 20));  // the cell's centre
  EXPECT_EQ(land->points[0].y, G(kRow, 44));
  ExpectNoMarks("one point");
}

TEST_F(PathSearchTest, AirRoutesRunStraightOverAnyClusterAndFailBetweenLoneClusters) {
  const int y = G(kRow, 36);
  auto route = search.FindAirPath(G(kLand, 4), y, G(105, 60), y);
  ASSERT_TRUE(route);
  ASSERT_EQ(route->count, (G(105, 56) - G(kLand, 0)) / 8 + 1);
  for (int i = 0; i < route->count; ++i) {
    EXPECT_EQ(route->points[i].x, G(kLand, 0) + 8 * i);
    EXPECT_EQ(route->points[i].y, G(kRow, 32));
    EXPECT_EQ(route->points[i].id == 0, i == 0);
    EXPECT_EQ(route->points[i].Direction(), 0);
  }
  EXPECT_FLOAT_EQ(Cost(*route), 8.0f * (route->count - 1));
  ExpectNoMarks("air");

  // The lone clusters have no clusters between them: the open list runs empty.
  EXPECT_FALSE(search.FindAirPath(G(110, 30), G(110, 30), G(120, 30), G(110, 30)));
  ExpectNoMarks("air failure");
}

TEST_F(PathSearchTest, WaterEndsMoveToTheNearestWaterRing) {
  LogCapture log;
  // A beach cell (column 3 of the coast): ring 8 finds water at column 4, lowest x then lowest y.
  const int bx = G(kCoast, 26), by = G(kRow, 29);
  auto route = search.FindWaterPath(bx, by, G(105, 30), G(kRow, 30));
  ASSERT_TRUE(route);
  EXPECT_EQ(route->points[0].x, G(kCoast, 32));
  EXPECT_EQ(route->points[0].y, G(kRow, 16));
  EXPECT_EQ(route->points[route->count - 1].x, G(105, 24));
  for (int i = 0; i < route->count; ++i) {
    const PathPoint& p = route->points[i];
    const GridCell* cell = grid->get_cell(p.x, p.y);
    EXPECT_TRUE(!cell || (cell->water_level > 0 && cell->highest <= cell->water_level) || i == 0) << i;
  }
  ExpectNoMarks("water");

  // Column 0 of the coast lies 32 units from the water: the start keeps its rounded place.
  const int fx = G(kCoast, 5), fy = G(kRow, 37);
  route = search.FindWaterPath(fx, fy, fx, fy);
  ASSERT_TRUE(route);
  ASSERT_EQ(route->count, 1);
  EXPECT_EQ(route->points[0].x, G(kCoast, 0));
  EXPECT_EQ(route->points[0].y, G(kRow, 32));
  // Kept on land, it has no water neighbour.
  EXPECT_FALSE(search.FindWaterPath(fx, fy, G(105, 30), G(kRow, 30)));
  ExpectNoMarks("water failure");
}

TEST_F(PathSearchTest, WheelsGoAroundSwampOrFail) {
  const int x0 = G(kLand, 30), x1 = G(kSwamp, 40), y = G(kRow, 8);
  // Infantry wade through the swamp on the straight line.
  auto infantry = search.FindLandPath(x0, y, x1, y, 1);
  ASSERT_TRUE(infantry);
  for (int i = 0; i < infantry->count; ++i) EXPECT_EQ(infantry->points[i].y, G(kRow, 12)) << i;

  // Wheels take the road gap in row kGapRow.
  auto wheels = search.FindLandPath(x0, y, x1, y, 2);
  ASSERT_TRUE(wheels);
  bool throughGap = false;
  for (int i = 0; i < wheels->count; ++i) {
    const PathPoint& p = wheels->points[i];
    const int tx = (p.x - G(kSwamp, 0)) / 2, ty = (p.y - G(kRow, 0)) / 2;
    if (tx >= kBandX0 && tx <= kBandX1) {
      EXPECT_EQ(ty, kGapRow) << i;
      throughGap = true;
    }
  }
  EXPECT_TRUE(throughGap);
  EXPECT_GT(wheels->count, infantry->count);
  ExpectNoMarks("wheels");

  // An object on the gap closes it, road or not.
  Block(G(kSwamp, 2 * kBandX0 + 2), G(kRow, 2 * kGapRow));
  ASSERT_TRUE(grid->tile_occupied(G(kSwamp, 0) / 2 + kBandX0 + 1, G(kRow, 0) / 2 + kGapRow));
  EXPECT_FALSE(search.FindLandPath(x0, y, x1, y, 2));
  ExpectNoMarks("wheels failure");
}

// A straight route of four tiles over one kind: the step price by type and kind.
TEST_F(PathSearchTest, LandStepPricesFollowTheCostTable) {
  struct Case {
    int type, kind;
    float perStep;
  } cases[] = {
      {1, TK_LevelGround, 4.0f * 1.5f}, {2, TK_Road, 4.0f}, {2, TK_Mud, 4.0f * 2.4f},
      {0, TK_DeepWater, 4.0f},  // aircraft pay the plain step anywhere
      {6, TK_Water, 4.0f},      {5, TK_DeepWater, 4.0f},
  };
  const int x = G(kLand, 20), y = G(kRow, 20);
  for (const Case& c : cases) {
    FillKind(kLand, c.kind);
    auto route = search.FindLandPath(x, y, x + 8, y, c.type);
    ASSERT_TRUE(route) << c.type << " " << c.kind;
    ASSERT_EQ(route->count, 5) << c.type;
    EXPECT_FLOAT_EQ(Cost(*route), 4 * c.perStep) << c.type << " " << c.kind;
  }
  // A diagonal step of a ship costs 8 whatever the kind's cost; land refuses it (cost 20).
  FillKind(kLand, TK_Water);
  auto diagonal = search.FindLandPath(x, y, x + 8, y + 8, 6);
  ASSERT_TRUE(diagonal);
  EXPECT_FLOAT_EQ(Cost(*diagonal), 4 * 8.0f);
  FillKind(kLand, TK_LevelGround);
  EXPECT_FALSE(search.FindLandPath(x, y, x + 8, y, 6));
  // A wall of ground with one water tile open; an object on that tile closes it to ships too.
  FillKind(kLand, TK_Water);
  for (int ty = 0; ty < 32; ++ty)
    if (ty != 10) SetKind(grid->get_cluster_at(kLand, kRow), 12, ty, TK_LevelGround);
  ASSERT_TRUE(search.FindLandPath(x, y, x + 8, y, 6));
  Block(G(kLand, 24), G(kRow, 20));
  EXPECT_FALSE(search.FindLandPath(x, y, x + 8, y, 6));
  ExpectNoMarks("prices");
}

TEST_F(PathSearchTest, GroupRoutesAvoidEnemyTessera) {
  const int y = G(kRow, 36), x0 = G(kLand, 4), x1 = G(106, 60);
  auto air = search.FindAirPath(x0, y, x1, y);
  ASSERT_TRUE(air);
  // No tower, or only the own alliance's: the air route.
  UnitTemplate* tessera = Template(25, 1);
  Entity* own = Make(2, tessera);
  own->props.range_max = 256;
  own->props.x = G(103, 32) * 8 - 65536;
  own->props.y = y * 8 - 65536;
  auto same = search.FindGroupPath(0, x0, y, x1, y);
  ASSERT_TRUE(same);
  ASSERT_EQ(same->count, air->count);
  for (int i = 0; i < air->count; ++i) {
    EXPECT_EQ(same->points[i].x, air->points[i].x);
    EXPECT_EQ(same->points[i].y, air->points[i].y);
    EXPECT_EQ(same->points[i].cost, air->points[i].cost);
  }
  // The enemy's tower on the line: the route bends around its danger cells and costs more.
  Entity* enemy = Make(1, tessera);
  enemy->props.range_max = 256;  // R = 6 cells
  enemy->props.x = own->props.x;
  enemy->props.y = own->props.y;
  auto group = search.FindGroupPath(0, x0, y, x1, y);
  ASSERT_TRUE(group);
  EXPECT_GT(Cost(*group), Cost(*air));
  for (int i = 0; i < group->count; ++i) {
    const int di = (group->points[i].x - G(103, 32)) / 8, dj = (group->points[i].y - G(kRow, 32)) / 8;
    const bool inDanger = di >= -6 && di < 6 && dj >= -6 && dj < 6 && di * di + dj * dj < 36;
    EXPECT_FALSE(inDanger) << i << ": " << di << " " << dj;
  }
  ExpectNoMarks("group");
}

TEST_F(PathSearchTest, NetworkPollRunsInsideLandAndWaterSearchesAndRefusesNestedSearches) {
  LogCapture log;
  int polls = 0;
  std::unique_ptr<PathPointList> nested;
  bool pumping = false;
  theGameServer().onPoll = [&] {
    ++polls;
    pumping = theGameServer().IsPumping();
    // What a careless message handler might do from inside the poll.
    nested = search.FindAirPath(G(kLand, 4), G(kRow, 4), G(105, 4), G(kRow, 4));
  };
  const int x0 = G(kLand, 4), x1 = G(kLand, 40), y = G(kRow, 8);
  // Outside a network game nothing is polled.
  ASSERT_TRUE(search.FindLandPath(x0, y, x1, y, 2));
  EXPECT_EQ(polls, 0);

  theGameServer().NetworkGameActive = true;
  auto route = search.FindLandPath(x0, y, x1, y, 2);
  ASSERT_TRUE(route);
  EXPECT_EQ(polls, 1);
  EXPECT_TRUE(pumping);
  EXPECT_FALSE(theGameServer().IsPumping());
  EXPECT_FALSE(nested);
  EXPECT_EQ(log.Count("PathSearch::FindAirPath: refused, another search is running"), 1);
  ExpectNoMarks("nested");
  ASSERT_TRUE(search.FindWaterPath(G(kCoast, 40), y, G(105, 30), y));
  EXPECT_EQ(polls, 2);
  ASSERT_TRUE(search.FindAirPath(x0, y, x1, y));  // the coarse searches do not poll
  EXPECT_EQ(polls, 2);
  EXPECT_FALSE(search.IsRunning());
  ExpectNoMarks("water");
}

}  // namespace
