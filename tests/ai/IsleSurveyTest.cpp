// The isle survey on small hand-made grids: the clusters into the records, square and cluster
// classes, the mask bits for the path searches, the zones around a headquarters, the energy
// survey around a relay post and the building squares it offers.
#include <gtest/gtest.h>

#include <memory>

#include "ai/AIT.h"
#include "ai/TAIGroup.h"
#include "objects/EntityWorldFixture.h"
#include "services/FileLibrary.h"
#include "services/LogCapture.h"
#include "terrain/Grid.h"

namespace {

constexpr int G(int cluster, int local) { return cluster * 64 + local; }

class IsleSurvey : public EntityWorld {
 protected:
  void SetUp() override {
    EntityWorld::SetUp();
    theFileLibrary().UnmountAll();
    grid = std::make_unique<Grid>("data\\maps\\m", "data\\maps\\m", "default");
    theGrid = grid.get();
    ai = thePlayerTable().records[0].tactical_ai;
    ai->Reset();
    ai->SetPlayer(0);
  }
  void TearDown() override {
    ai->Reset();
    EntityWorld::TearDown();
    grid.reset();
  }
  // A land cluster of the isle, flat at the height, with sea clusters around it.
  GridCluster* Land(int cx, int cy, int isle, int height = 50) {
    for (int x = cx - 1; x <= cx + 1; ++x)
      for (int y = cy - 1; y <= cy + 1; ++y) grid->ensure_cluster(x, y);
    GridCluster* c = grid->get_cluster_at(cx, cy);
    c->create_cells();
    c->isle_id = isle;
    for (int i = 0; i < 64 * 64; ++i) c->heights[i] = static_cast<uint8_t>(height);
    return c;
  }
  static void Settle(GridCluster* c) {
    c->update_bounds(true);
    // Cells at the cluster's edge see the sea's zero heights: the survey tests read their own.
    for (int k = 0; k < 64; ++k) c->cells[k].lowest = c->cells[k].highest = c->heights[0];
    for (int tx = 0; tx < 32; ++tx)
      for (int ty = 0; ty < 32; ++ty) *c->tile_class(tx, ty) = static_cast<uint8_t>(TK_LevelGround << 4);
  }
  Entity* Building(int player, int type, int gx, int gy, uint32_t templateFlags = 0) {
    UnitTemplate* t = Template(type, TEMPLATE_BUILDING);
    t->flags = templateFlags;
    t->footprint.height = 10;
    Entity* e = Make(player, t);
    e->props.x = gx * 8 - kGridWorldHalf;
    e->props.y = gy * 8 - kGridWorldHalf;
    e->props.height = 50;
    return e;
  }
  static uint16_t& Flags(GridCluster* c, int cx, int cy) { return c->pass_masks[cx * 8 + cy].flags; }

  std::unique_ptr<Grid> grid;
  AIT* ai = nullptr;
};

TEST_F(IsleSurvey, ClustersGoIntoTheRecordsFromTheIslesLowestCorner) {
  LogCapture log;
  Settle(Land(50, 60, 4));
  for (int x : {100, 104, 108}) Settle(Land(x, 100, 3));  // 8 clusters and more from the first
  ai->ScanIsleClusters();
  EXPECT_EQ(ai->isleKind[4], AIT::kIsleExists);
  EXPECT_EQ(ai->isleKind[5], AIT::kIsleMissing);
  EXPECT_EQ(ai->clusters[4][0][0].cluster, grid->get_cluster_at(50, 60));
  EXPECT_EQ(ai->clusters[4][0][0].clusterX, 50);
  EXPECT_EQ(ai->clusters[4][0][0].clusterY, 60);
  int filled = 0;
  for (auto& column : ai->clusters[4])
    for (TAIIsleCluster& r : column) filled += r.cluster != nullptr;
  EXPECT_EQ(filled, 1);
  EXPECT_EQ(ai->clusters[3][4][0].cluster, grid->get_cluster_at(104, 100));
  EXPECT_EQ(log.Count("\n ERROR : Bad isle, cluster distance from start insle cluster is bad ( 8, 0 )"), 1);
}

TEST_F(IsleSurvey, SquaresAndClustersAreClassified) {
  GridCluster* dry = Land(100, 100, 2);
  GridCluster* shore = Land(102, 100, 2);
  Settle(dry);
  Settle(shore);
  // Half under water without a structure: coast.
  GridCell* half = shore->cell(2, 3);
  half->lowest = 30;
  half->highest = 60;
  half->water_level = 40;
  // Half under water with a structure: land, with the water codes.
  GridCell* pier = shore->cell(3, 3);
  pier->lowest = 30;
  pier->highest = 60;
  pier->water_level = 40;
  pier->flags |= 1u << 4;
  // Under water: water with energy code 2.
  GridCell* sea = shore->cell(4, 3);
  sea->lowest = 10;
  sea->highest = 20;
  sea->water_level = 40;
  shore->pass_masks[0].bits = 0xC0000000u;
  ai->ScanIsleClusters();
  ai->ClassifyIsleClusters();
  EXPECT_EQ(ai->clusters[2][0][0].Kind(), TAIIsleCluster::KIND_LAND);
  EXPECT_EQ(ai->clusters[2][2][0].Kind(), TAIIsleCluster::KIND_COAST);
  EXPECT_EQ(Flags(dry, 0, 0) & AIT::kLandWaterMask, AIT::kSquareLand);
  EXPECT_EQ(Flags(shore, 2, 3) & 0x1F, AIT::kSquareWater | (AIT::ENERGY_WATER << 2));
  EXPECT_EQ(Flags(shore, 3, 3) & 0x1F, AIT::kSquareWater | (AIT::ENERGY_WATER << 2));
  EXPECT_EQ(Flags(shore, 4, 3) & 0x1F, AIT::kSquareWater | (AIT::ENERGY_WATER << 2));
  // Every bit of types 0-9 is set for the three weather groups, whatever the terrain; bits 30-31
  // are the grid's.
  for (GridCluster* c : {dry, shore})
    for (const GridCellPassMask& m : c->pass_masks) EXPECT_EQ(m.bits & 0x3FFFFFFFu, 0x3FFFFFFFu);
  EXPECT_EQ(shore->pass_masks[0].bits, 0xFFFFFFFFu);
  EXPECT_EQ(dry->pass_masks[1].bits >> 30, 0u);
  // Flat level ground everywhere: what tracks pay there, 1.4.
  EXPECT_EQ((Flags(dry, 5, 5) & AIT::kDifficultyMask) >> AIT::kDifficultyShift, 4);

  // Only water: an ocean cluster, no matter its open water.
  GridCluster* deep = Land(104, 100, 2);
  Settle(deep);
  for (int k = 0; k < 64; ++k) deep->cells[k].water_level = 255;
  ai->ScanIsleClusters();
  ai->ClassifyIsleClusters();
  EXPECT_EQ(ai->clusters[2][4][0].Kind(), TAIIsleCluster::KIND_OCEAN);
}

TEST_F(IsleSurvey, DifficultyIndexTakesTheNearestAndTheFirstOnATie) {
  struct Case {
    float value;
    int index;
  } cases[] = {{0.5f, 0}, {1.05f, 0}, {1.06f, 1}, {2.1f, 10}, {2.3f, 11}, {2.85f, 15}, {9.0f, 16}};
  for (const Case& c : cases) EXPECT_EQ(AIT::DifficultyIndex(c.value), c.index) << c.value;
}

TEST_F(IsleSurvey, ZonesAroundTheHeadquarters) {
  for (int x = 0; x < 6; ++x)
    for (int y = 0; y < 6; ++y) Settle(Land(100 + x, 100 + y, 0));
  ai->ScanIsleClusters();
  Entity* hq = Building(0, 62, G(101, 30), G(101, 30));
  Entity* harbor = Building(0, 65, G(104, 10), G(100, 10));
  ai->ownBuildings[0].AddBuilding(hq, nullptr);
  ai->ownBuildings[0].AddBuilding(harbor, nullptr);
  EXPECT_EQ(FindClusterRecordOfEntity(hq), &ai->clusters[0][1][1]);
  int hqs = 0;
  EXPECT_EQ(ai->MarkIsleZones(0, &hqs), hq->props.id);
  EXPECT_EQ(hqs, 1);
  EXPECT_EQ(ai->clusters[0][1][1].Zone(), TAIIsleCluster::ZONE_HQ);
  for (auto [x, y] : {std::pair{0, 0}, {2, 0}, {0, 2}, {2, 2}, {1, 2}})
    EXPECT_EQ(ai->clusters[0][x][y].Zone(), TAIIsleCluster::ZONE_INNER) << x << y;
  for (auto [x, y] : {std::pair{3, 0}, {3, 3}, {0, 3}})
    EXPECT_EQ(ai->clusters[0][x][y].Zone(), TAIIsleCluster::ZONE_BORDER) << x << y;
  EXPECT_EQ(ai->clusters[0][4][4].Zone(), TAIIsleCluster::ZONE_UNKNOWN);
  EXPECT_TRUE(ai->clusters[0][4][0].clusterFlags & TAIIsleCluster::HARBOR);
  // A military headquarters found later is the main one.
  Entity* military = Building(0, 68, G(104, 30), G(104, 30), kTemplateFlagGroupA);
  ai->ownBuildings[0].AddBuilding(military, nullptr);
  EXPECT_EQ(ai->MarkIsleZones(0, &hqs), military->props.id);
  EXPECT_EQ(hqs, 2);
}

TEST_F(IsleSurvey, EnergyReachesAroundARelayPostUnlessARidgeIsInTheWay) {
  GridCluster* c = Land(100, 100, 0);
  Settle(c);
  Entity* post = Building(0, 66, G(100, 32), G(100, 32), kTemplateFlagGroupA);
  // The own square is wholly reached, the squares 16 east partly: inside and border.
  ai->RateRelayPost(post);
  EXPECT_EQ(AIT::EnergyCode(Flags(c, 4, 4)), AIT::ENERGY_INSIDE);
  EXPECT_EQ(AIT::EnergyCode(Flags(c, 6, 4)), AIT::ENERGY_BORDER);
  EXPECT_EQ(AIT::EnergyCode(Flags(c, 2, 4)), AIT::ENERGY_INSIDE);
  EXPECT_EQ(AIT::EnergyCode(Flags(c, 0, 4)), AIT::ENERGY_NONE);  // beyond the 25 squares

  // A ridge west of the post hides part of the square 16 west.
  for (int k = 0; k < 64; ++k) Flags(c, k / 8, k % 8) = 0;
  for (int x = 20; x < 24; ++x)
    for (int y = 0; y < 64; ++y) c->heights[x * 64 + y] = 200;
  Flags(c, 4, 2) = AIT::SetEnergyCode(0, AIT::ENERGY_WATER);
  ai->RateRelayPost(post);
  EXPECT_EQ(AIT::EnergyCode(Flags(c, 4, 4)), AIT::ENERGY_INSIDE);
  EXPECT_EQ(AIT::EnergyCode(Flags(c, 2, 4)), AIT::ENERGY_NONE);
  EXPECT_EQ(AIT::EnergyCode(Flags(c, 2, 2)), AIT::ENERGY_BORDER);
  EXPECT_EQ(AIT::EnergyCode(Flags(c, 4, 2)), AIT::ENERGY_WATER);  // water is skipped
}

TEST_F(IsleSurvey, BuildSquaresAreTakenNearestFirstAndOnlyOnce) {
  GridCluster* c = Land(100, 100, 0);
  Settle(c);
  ai->ScanIsleClusters();
  Entity* hq = Building(0, 62, G(100, 8), G(100, 8));
  Flags(c, 5, 1) = AIT::SetEnergyCode(0, AIT::ENERGY_BORDER);
  Flags(c, 2, 1) = AIT::SetEnergyCode(0, AIT::ENERGY_BORDER);
  TAIGroup builders(0, nullptr, nullptr);
  builders.AddUnit(Building(0, 5, G(100, 20), G(100, 40)));
  ai->FindBuildSquare(0, hq, &builders);
  EXPECT_EQ(builders.targetCellX, G(100, 16));
  EXPECT_EQ(builders.targetCellY, G(100, 8));
  EXPECT_TRUE(builders.flags & TAIGroup::MOVING);
  EXPECT_EQ(AIT::EnergyCode(Flags(c, 2, 1)), AIT::ENERGY_TAKEN);
  ai->FindBuildSquare(0, hq, &builders);
  EXPECT_EQ(builders.targetCellX, G(100, 40));
  ai->FindBuildSquare(0, hq, &builders);
  EXPECT_EQ(builders.targetCellX, -1);
  EXPECT_EQ(builders.targetCellY, -1);
}

TEST_F(IsleSurvey, OneSquareIsSurveyedAgainAfterATerrainChange) {
  LogCapture log;
  GridCluster* c = Land(100, 100, 0);
  Settle(c);
  c->pass_masks[9].flags = GridCellPassMask::kSearchMark;
  ai->UpdateCellTerrainInfo(c->cell(1, 1));
  EXPECT_EQ(c->pass_masks[9].bits, 0x3FFFFFFFu);
  EXPECT_EQ(c->pass_masks[9].flags & GridCellPassMask::kSearchMark, 0);
  EXPECT_EQ(c->pass_masks[10].bits, 0u);
  // Level ground: of the 30 pairs the two water types in three weathers cannot pass, and the
  // wheels, chains and their hovers not in snow (level ground is snow then).
  EXPECT_EQ(log.Count("\n Terrain info : SQUARES COUNT ( clear / all ) : "), 1);
  EXPECT_EQ(log.Count(" / 30"), 1);
}

}  // namespace
