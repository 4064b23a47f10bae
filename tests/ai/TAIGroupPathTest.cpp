// The AI groups' path requests on a small world: a land cluster at (100, 100) in open sea.
#include <gtest/gtest.h>

#include <memory>

#include "ai/TAIGroup.h"
#include "ai/TAIGroupPath.h"
#include "objects/EntityWorldFixture.h"
#include "services/FileLibrary.h"
#include "services/LogCapture.h"
#include "terrain/Grid.h"
#include "units/PathSearch.h"
#include "units/UnitBase.h"

namespace {

constexpr int kLand = 100;
constexpr int G(int cluster, int local) { return cluster * 64 + local; }

class GroupPaths : public EntityWorld {
 protected:
  void SetUp() override {
    EntityWorld::SetUp();
    theFileLibrary().UnmountAll();
    grid = std::make_unique<Grid>("data\\maps\\m", "data\\maps\\m", "default");
    theGrid = grid.get();
    for (int cx = kLand - 2; cx <= kLand + 2; ++cx)
      for (int cy = kLand - 2; cy <= kLand + 2; ++cy) grid->ensure_cluster(cx, cy);
    land = grid->get_cluster_at(kLand, kLand);
    land->create_cells();
    for (int i = 0; i < 64 * 64; ++i) land->heights[i] = 50;
    land->update_bounds(true);
    Fill(TK_LevelGround);
  }
  void TearDown() override {
    EntityWorld::TearDown();
    grid.reset();
  }
  void Fill(int kind) {
    for (int tx = 0; tx < 32; ++tx)
      for (int ty = 0; ty < 32; ++ty) *land->tile_class(tx, ty) = static_cast<uint8_t>(kind << 4);
  }
  // A unit of the player at grid point (gx, gy).
  UnitBase* Unit(int moveType, int gx, int gy) {
    UnitTemplate* t = Template(5, TEMPLATE_UNIT);
    t->move_type = moveType;
    t->unit_type = moveType == 0 ? UNIT_AIR : moveType >= 5 ? UNIT_WATER : UNIT_LIGHT_GROUND;
    UnitBase* u = Make<UnitBase>(3, t);
    u->props.x = gx * 8 - kGridWorldHalf;
    u->props.y = gy * 8 - kGridWorldHalf;
    return u;
  }
  static std::unique_ptr<PathPointList> OldPath() { return std::make_unique<PathPointList>(1); }

  std::unique_ptr<Grid> grid;
  GridCluster* land = nullptr;
};

TEST_F(GroupPaths, JoinUsesTheHigherMoveTypeForBothAndResetsTheCursors) {
  LogCapture log;
  TAIGroup walkers(3, nullptr, nullptr), fliers(3, nullptr, nullptr);
  UnitBase* walker = Unit(1, G(kLand, 8), G(kLand, 8));
  walker->tai_last_path_point = walker->tai_path_advance = 7;
  walkers.AddUnit(walker);
  walkers.pathPoint = walkers.nextPathPoint = 3;
  fliers.AddUnit(Unit(0, G(kLand, 50), G(kLand, 40)));
  ASSERT_EQ(walkers.GroupMoveType(), 1);
  ASSERT_EQ(fliers.GroupMoveType(), 4);
  EXPECT_TRUE(PlanPathToGroup(&walkers, &fliers, true));
  EXPECT_EQ(log.Count("\n movement_type : 4"), 1);
  EXPECT_EQ(thePathSearch().move_type, 4);  // the second search too
  ASSERT_NE(fliers.path, nullptr);
  ASSERT_NE(walkers.path, nullptr);
  const PathPoint* end = walkers.path->GetPoint(walkers.path->count - 1);
  EXPECT_EQ(end->x / 8, G(kLand, 50) / 8);
  EXPECT_EQ(walkers.pathPoint, 0);
  EXPECT_EQ(walkers.nextPathPoint, 0);
  EXPECT_EQ(walker->tai_last_path_point, 0);
  EXPECT_EQ(walker->tai_path_advance, 0);
  // Without a first unit on one side, both lose their paths.
  TAIGroup empty(3, nullptr, nullptr);
  EXPECT_FALSE(PlanPathToGroup(&walkers, &empty, true));
  EXPECT_EQ(walkers.path, nullptr);
}

TEST_F(GroupPaths, NearEntityNeedsAPassableCellWithinFive) {
  TAIGroup wheels(3, nullptr, nullptr);
  wheels.AddUnit(Unit(2, G(kLand, 4), G(kLand, 4)));
  Entity* goal = Unit(1, G(kLand, 40), G(kLand, 40));
  EXPECT_TRUE(PlanPathNearEntity(&wheels, goal->props.id));
  ASSERT_NE(wheels.path, nullptr);
  // A swamp all around: no cell for wheels, and the old path is gone.
  Fill(TK_Swamp);
  wheels.path = OldPath();
  EXPECT_FALSE(PlanPathNearEntity(&wheels, goal->props.id));
  EXPECT_EQ(wheels.path, nullptr);
  // A road five cells off is found; the group stands on it further south.
  for (int ty = 20; ty <= 23; ++ty) *land->tile_class(G(0, 45) / 2, ty) = static_cast<uint8_t>(TK_Road << 4);
  TAIGroup onRoad(3, nullptr, nullptr);
  onRoad.AddUnit(Unit(2, G(kLand, 45), G(kLand, 46)));
  EXPECT_TRUE(PlanPathNearEntity(&onRoad, goal->props.id));
  ASSERT_NE(onRoad.path, nullptr);
  EXPECT_EQ(onRoad.path->GetPoint(onRoad.path->count - 1)->y / 8, G(kLand, 40) / 8);
  EXPECT_FALSE(PlanPathNearEntity(&wheels, 0x30000999));  // gone
}

TEST_F(GroupPaths, WaterRingsPreferTheOutermostRingWithACandidate) {
  TAIGroup ships(3, nullptr, nullptr);
  ships.AddUnit(Unit(6, G(kLand - 2, 20), G(kLand, 32)));
  Entity* target = Unit(1, G(kLand, 32), G(kLand, 32));
  // A water cell of the isle 8 west of the target, and open sea 40 west of it.
  land->cell(3, 4)->water_level = 60;
  EXPECT_TRUE(PlanWaterPathNearEntity(&ships, target));
  ASSERT_NE(ships.path, nullptr);
  const PathPoint* end = ships.path->GetPoint(ships.path->count - 1);
  EXPECT_EQ(end->x, G(kLand, 32) - 40);
  EXPECT_EQ(end->y, G(kLand, 32));
  EXPECT_EQ(ships.targetId, target->props.id);
  EXPECT_FALSE(PlanWaterPathNearEntity(&ships, nullptr));
  EXPECT_EQ(ships.path, nullptr);
}

TEST_F(GroupPaths, SquaresColumnScanAndFlightMap) {
  TAIGroup fliers(3, nullptr, nullptr);
  fliers.AddUnit(Unit(0, G(kLand - 1, 8), G(kLand, 8)));
  land->flight_obstacles = ~uint64_t{0};
  fliers.path = OldPath();
  EXPECT_FALSE(PlanPathToSquare(&fliers, G(kLand, 0), G(kLand, 0)));  // all 64 cells are obstacles
  EXPECT_EQ(fliers.path, nullptr);
  land->flight_obstacles &= ~(uint64_t{1} << (3 * 8 + 5));
  EXPECT_TRUE(PlanPathToSquare(&fliers, G(kLand, 0), G(kLand, 0)));
  const PathPoint* end = fliers.path->GetPoint(fliers.path->count - 1);
  EXPECT_EQ(end->x, G(kLand, 24));
  EXPECT_EQ(end->y, G(kLand, 40));

  // A land group walks up the column past the swamp to the first cell it may enter.
  TAIGroup wheels(3, nullptr, nullptr);
  wheels.AddUnit(Unit(2, G(kLand, 20), G(kLand, 60)));
  Fill(TK_Swamp);
  for (int ty = 20; ty < 32; ++ty) *land->tile_class(10, ty) = static_cast<uint8_t>(TK_Road << 4);
  EXPECT_TRUE(PlanPathToSquare(&wheels, G(kLand, 20), G(kLand, 2)));
  end = wheels.path->GetPoint(wheels.path->count - 1);
  EXPECT_EQ(end->y / 8, (G(kLand, 40)) / 8);
  // Nowhere: outside the grid a land group has no goal at once.
  EXPECT_FALSE(PlanPathToNowhere(&wheels));
  EXPECT_EQ(wheels.path, nullptr);
}

}  // namespace
