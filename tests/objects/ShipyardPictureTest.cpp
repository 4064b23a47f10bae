// The demo shipyard of m1 at its place on the shore: closed, with its gate sunk while a ship order
// runs, and its buoys at two phases of the waves. Pictures go to build/test-output/economy/.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "buildings/BShipyard.h"
#include "core/PlayerTable.h"
#include "objects/IsleScene.h"
#include "render/ConstAnim.h"
#include "scenario/UnitTemplate.h"
#include "support/DemoDevice.h"
#include "support/PngWriter.h"
#include "terrain/Grid.h"
#include "units/RangePlanning.h"
#include "units/RangeSearch.h"
#include "units/ShipUnit.h"
#include "units/UnitClasses.h"

namespace {

using objecttest::kSceneH;
using objecttest::kSceneW;

class ShipyardPicture : public objecttest::IsleScene {
 protected:
  void SetUp() override {
    if (!SetUpWithDemoClasses(RegisterUnitClasses)) return;
    LoadObjectDefinition("data\\buildings", TEMPLATE_BUILDING, true);
    LoadTemplateList(TEMPLATE_BUILDING);
  }
  void Write(const std::string& name, const std::vector<uint32_t>& pic) {
    ASSERT_TRUE(testsupport::WritePng(testsupport::TestOutputDir("economy") + "/" + name + ".png", kSceneW, kSceneH,
                                      pic.data()));
  }
  // Pixels that differ within 24 pixels of the world point.
  static int DifferingNear(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b, const Vec3& p) {
    int sx = 0, sy = 0;
    if (!testsupport::ScreenPoint(p, kSceneW, kSceneH, &sx, &sy)) return 0;
    return objecttest::DifferingIn(a, b, sx - 24, sy - 24, sx + 24, sy + 24);
  }
};

TEST_F(ShipyardPicture, TheGateSinksForALaunchAndTheBuoysRideTheWaves) {
  auto* yard = dynamic_cast<BShipyard*>(PlaceOnIsle("shipyard", 0, 768, 936, 4));
  ASSERT_NE(yard, nullptr);
  yard->state = Working;
  yard->props.seen_mask = ~0u;
  const UnitTemplate* ship = GetUnitTemplate("spider_h2", false);
  ASSERT_NE(ship, nullptr);
  ASSERT_NE(yard->LaunchAnimationOf(ship), nullptr);
  float* wave = grid->get_wave_params();
  wave[0] = 4.0f, wave[1] = 2.0f, wave[2] = 0.03f, wave[3] = 0.07f, wave[4] = 1.1f, wave[5] = 0.6f;

  const float now = 3000.0f;
  yard->Update(now);
  Vec3 gate, buoy;
  ASSERT_TRUE(yard->GetNodeWorldPos("gate", &gate) || yard->GetNodeWorldPos("Center", &gate));
  ASSERT_TRUE(yard->GetNodeWorldPos("boja01", &buoy));
  const Vec3 target = {float(yard->props.x), 40.0f, float(yard->props.y)};
  const Vec3 eye = {target.x + 120.0f, 200.0f, target.z - 220.0f};
  const std::vector<uint32_t> closed = Draw(eye, target, true, now);
  Write("shipyard_00_closed", closed);

  // The order half done: the dock stands open.
  yard->props.AddCreation(ship, 1);
  float total = 0.0f;
  yard->GetProductionProgress(false, &total);
  ASSERT_GT(total, 8.0f);
  yard->props.creation_resources[6] = total / 2;
  yard->Update(now);
  EXPECT_EQ(yard->props.mesh, yard->LaunchAnimationOf(ship));
  EXPECT_EQ(yard->props.frame, uint32_t(yard->props.mesh->frame_count() - 1));
  const std::vector<uint32_t> open = Draw(eye, target, true, now);
  Write("shipyard_01_open", open);
  EXPECT_GT(DifferingNear(closed, open, gate), 0);

  // At two phases of the waves the buoys stand at other heights, drawn where they float.
  std::vector<float> heights;
  for (const float t : {now + 0.7f, now + 2.3f}) {
    yard->Update(t);
    ASSERT_TRUE(yard->GetNodeWorldPos("boja01", &buoy));
    heights.push_back(buoy.y);
    const std::vector<uint32_t> pic = Draw(eye, target, true, t), bare = Draw(eye, target, false, t);
    Write("shipyard_0" + std::to_string(heights.size() + 1) + "_waves", pic);
    EXPECT_GT(DifferingNear(pic, bare, buoy), 0);
  }
  EXPECT_GT(std::fabs(heights[0] - heights[1]), 0.3f);
}

// A ship the yard launches stands in its dock, inside the yard's footprint. The computer's map of
// where it can go must let it sail out of the dock, as the player's does.
TEST_F(ShipyardPicture, AShipLaunchedInTheDockCanSailOutOnTheComputersMapToo) {
  auto* yard = dynamic_cast<BShipyard*>(PlaceOnIsle("shipyard", 1, 768, 936, 4));
  ASSERT_NE(yard, nullptr);
  yard->state = Working;
  yard->Update(3000.0f);
  Vec3 centre;
  ASSERT_TRUE(yard->GetNodeWorldPos("Center", &centre));
  const int x = yard->props.x + int(centre.x - yard->props.anim_position.x);
  const int y = yard->props.y + int(centre.z - yard->props.anim_position.z);
  auto* ship = dynamic_cast<ShipUnit*>(PlaceOnIsle("spider_h2", 1, x, y, (yard->props.direction + 6) % 8));
  ASSERT_NE(ship, nullptr);
  ship->BindSharedWorkBuffers();
  ship->props.ap = ship->props.ap_per_turn;
  // The cells other than its own that the map reaches.
  auto cellsReached = [&] {
    int n = 0;
    for (int i = 0; i < kRangeMapSide; ++i)
      for (int j = 0; j < kRangeMapSide; ++j) {
        if (i == kRangeMapCentre && j == kRangeMapCentre) continue;
        const RangeCell& c = ship->range_map[i * kRangeMapSide + j];
        for (int k = 0; k < 8; ++k)
          if (c.ap[k]) {
            ++n;
            break;
          }
      }
    return n;
  };
  ship->ComputeMoveRange();
  ASSERT_GT(cellsReached(), 0) << "the player's map keeps the launched ship in the dock";
  // The tactical AI's search, frame by frame as its turn runs it.
  ASSERT_NE(ship->RTFindRangeStart(), kRangeRtDone);
  ship->RTFindRangeFillTerrain();
  ship->RTFindRangeFillUnits();
  ship->RTFindRangeRun1();
  while (ship->RTFindRangeRun2() == kRangeRtRunning) {
  }
  EXPECT_GT(cellsReached(), 0) << "the computer's map keeps the launched ship in the dock";
}

}  // namespace
