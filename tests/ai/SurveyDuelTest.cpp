// The isle survey on the AI duel: a picture of every square's land or water code, energy code,
// cluster kind and the zones around the headquarters (build/test-output/ai/survey/survey.png),
// the survey's tai.log lines beside it, and a group path over the pass records it wrote.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "ai/AIT.h"
#include "ai/TAIGroup.h"
#include "ai/TAIGroupPath.h"
#include "core/EntityLookups.h"
#include "core/PlayerTable.h"
#include "objects/Entity.h"
#include "objects/Headings.h"
#include "scenario/UnitCreation.h"
#include "services/CLogManager.h"
#include "support/DemoDevice.h"
#include "support/DemoMission.h"
#include "support/TestSupport.h"
#include "support/TopView.h"
#include "terrain/Grid.h"

namespace {

std::string& SurveyLog() {
  static std::string text;
  return text;
}

// The tai.log lines while it lives.
struct TaiLines {
  TaiLines() {
    SurveyLog().clear();
    theLogManager().SetToDebugger(CLogManager::ChTai, true);
    theLogManager().SetDebuggerSink([](const char* t) { SurveyLog() += t; });
  }
  ~TaiLines() {
    theLogManager().SetDebuggerSink(nullptr);
    theLogManager().SetToDebugger(CLogManager::ChTai, false);
  }
};

constexpr uint32_t kWater = 0xff2860b0, kLand = 0xff58904c;
constexpr uint32_t kEnergy[5] = {0, 0xfff0e040, 0, 0xfff08020, 0xffe02020};  // inside, border, taken
constexpr uint32_t kKinds[4] = {0, 0xff102858, 0xff40d0d0, 0xff8c6c40};      // ocean, coast, land
constexpr uint32_t kZones[4] = {0, 0xffffffff, 0xffb0b0b0, 0xff303030};      // HQ, inner, border

// The player's buildings into its AI's lists, on the isle each stands on.
void RegisterBuildings(AIT& ai, int player) {
  for (Entity* e = thePlayerTable().records[player].first_entity; e; e = e->next) {
    const int isle = GetEntityIsle(e);
    if (e->IsBuilding() && isle >= 0 && isle < AIT::kIsles) ai.ownBuildings[isle].AddBuilding(e, FindClusterRecordOfEntity(e));
  }
}

void Draw(testsupport::TopView& view, const AIT& ai) {
  for (int i = 0; i < AIT::kIsles; ++i) {
    if (!ai.IsleExists(i)) continue;
    for (int x = 0; x < AIT::kIsleClusters; ++x)
      for (int y = 0; y < AIT::kIsleClusters; ++y) {
        const TAIIsleCluster& r = ai.clusters[i][x][y];
        if (!r.cluster || !r.cluster->has_cells()) continue;
        const int tx = r.clusterX * 32, ty = r.clusterY * 32;
        for (int k = 0; k < 64; ++k) {
          const GridCell& cell = r.cluster->cells[k];
          const uint16_t flags = r.cluster->pass_masks[((cell.origin_x >> 3) & 7) * 8 + ((cell.origin_y >> 3) & 7)].flags;
          const int sx = static_cast<int>(cell.origin_x) / 2, sy = static_cast<int>(cell.origin_y) / 2;
          const uint32_t base = (flags & AIT::kLandWaterMask) == AIT::kSquareWater ? kWater : kLand;
          for (int a = 0; a < 4; ++a)
            for (int b = 0; b < 4; ++b) view.FillTile(sx + a, sy + b, base);
          if (const uint32_t e = kEnergy[AIT::EnergyCode(flags) % 5])
            for (int a = 1; a < 3; ++a)
              for (int b = 1; b < 3; ++b) view.FillTile(sx + a, sy + b, e);
        }
        view.Frame(tx, ty, tx + 31, ty + 31, kKinds[r.Kind()]);
        // The zone: dots on the ring of tiles just inside the cluster's edge.
        if (const uint32_t z = r.Zone() < 4 ? kZones[r.Zone()] : 0)
          for (int k = 1; k < 31; k += 2) {
            view.MarkTile(tx + k, ty + 1, z, 1);
            view.MarkTile(tx + k, ty + 30, z, 1);
            view.MarkTile(tx + 1, ty + k, z, 1);
            view.MarkTile(tx + 30, ty + k, z, 1);
          }
      }
  }
}

TEST(SurveyDuel, TheDuelsIslesAreSurveyedAndAGroupPathUsesThePassRecords) {
  testsupport::TempProgramDir dir;
  ASSERT_TRUE(testsupport::MountDemoArchive()) << "run `make build` first";
  testsupport::DemoMissionOptions options;
  options.mission = "ai_duel";
  testsupport::DemoMission duel(options);
  ASSERT_TRUE(duel.started);
  ASSERT_NE(theGrid, nullptr);
  Entity* hq = FindEconomyHQ(0);
  ASSERT_NE(hq, nullptr);
  // No headquarters carries the preferred mark: nothing sets it.
  for (int p : {0, 1})
    for (Entity* e = thePlayerTable().records[p].first_entity; e; e = e->next)
      EXPECT_FALSE(e->props.flags & kEntityFlagMainHQ) << p;

  // A relay post east of player 0's headquarters, as its economy would build one.
  Entity* post = CreateUnit("energyrelaypost", 0, kNoEntityId);
  ASSERT_NE(post, nullptr);
  post->SetPosition(hq->props.x + 128, hq->props.y, hq->props.height, true, true);

  AIT& ai = *thePlayerTable().records[0].tactical_ai;
  ai.SetPlayer(0);
  {
    TaiLines lines;
    ai.Reset();
    ai.ScanIsleClusters();
    RegisterBuildings(ai, 0);
    ai.ClassifyIsleClusters();
  }
  const std::string out = testsupport::TestOutputDir("ai/survey");
  std::filesystem::create_directories(out);
  std::ofstream(out + "/survey.txt") << SurveyLog();
  EXPECT_NE(SurveyLog().find("\n CLUSTER [ "), std::string::npos);
  EXPECT_NE(SurveyLog().find("\n Terrain info : SQUARES COUNT ( clear / all ) : "), std::string::npos);

  for (int isle : {0, 1, 10}) EXPECT_TRUE(ai.IsleExists(isle)) << isle;
  TAIIsleCluster* home = FindClusterRecordOfEntity(hq);
  ASSERT_NE(home, nullptr);
  EXPECT_EQ(home->Zone(), TAIIsleCluster::ZONE_HQ);
  // Every square of the isles has its mask bits and a land or water code.
  for (int i : {0, 1, 10})
    for (auto& column : ai.clusters[i])
      for (TAIIsleCluster& r : column)
        if (r.cluster)
          for (const GridCellPassMask& m : r.cluster->pass_masks) {
            ASSERT_EQ(m.bits & 0x3FFFFFFFu, 0x3FFFFFFFu);
            ASSERT_NE(m.flags & AIT::kLandWaterMask, 0);
          }

  // The relay post's reach gives the building groups their squares.
  TAIGroup builders(0, &ai.ownGroups[0], &ai.enemyGroups[0]);
  Entity* ant = CreateUnit("ant", 0, kNoEntityId);
  ASSERT_NE(ant, nullptr);
  ant->SetPosition(hq->props.x + 48, hq->props.y + 48, hq->props.height, true, true);
  builders.AddUnit(ant);
  ai.FindBuildSquare(0, hq, &builders);
  EXPECT_NE(builders.targetCellX, -1);
  EXPECT_NE(builders.path, nullptr);

  testsupport::TopView view = testsupport::TopView::OfIsle(-1, 4);
  view.DrawTerrain();
  Draw(view, ai);
  // The square taken for the builders (the inner tile off the cluster's zone ring), before the
  // buildings beside it are drawn over its edge.
  const int tx = builders.targetCellX / 2, ty = builders.targetCellY / 2;
  const uint32_t taken = view.At(tx + 2, ty + 2);
  view.DrawEntities();
  ASSERT_TRUE(view.Write(out + "/survey.png"));
  int hx, hy;
  EntityTile(hq, &hx, &hy);
  EXPECT_EQ(view.At(hx, hy), testsupport::TopView::OwnerColour(0));
  EXPECT_EQ(view.At(home->clusterX * 32 + 1, home->clusterY * 32 + 15), kZones[TAIIsleCluster::ZONE_HQ]);
  // The square taken for the builders, and one that the relay post's energy reaches.
  EXPECT_EQ(taken, kEnergy[AIT::ENERGY_TAKEN]);
  int px, py;
  EntityTile(post, &px, &py);
  EXPECT_EQ(view.At((px & ~3) - 4 + 1, (py & ~3) + 2), kEnergy[AIT::ENERGY_INSIDE]);

  // A group path across the west isle, to its westmost land square, over the pass records the
  // survey wrote.
  int westX = 1 << 30, westY = 0;
  for (auto& column : ai.clusters[0])
    for (TAIIsleCluster& r : column)
      if (r.cluster)
        for (int k = 0; k < 64; ++k) {
          const GridCell& cell = r.cluster->cells[k];
          const GridCellPassMask* m = theGrid->get_pass_mask(cell.origin_x, cell.origin_y);
          if ((m->flags & AIT::kLandWaterMask) == AIT::kSquareLand && static_cast<int>(cell.origin_x) < westX) {
            westX = static_cast<int>(cell.origin_x);
            westY = static_cast<int>(cell.origin_y);
          }
        }
  ASSERT_LT(westX, 1 << 30);
  ASSERT_TRUE(PlanPathToSquare(&builders, westX + 4, westY + 4));
  const PathPoint* last = builders.path->GetPoint(builders.path->count - 1);
  EXPECT_EQ(last->x / 8, westX / 8);
  EXPECT_GT(builders.path->count, 20);
  ai.Reset();
}

}  // namespace
