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
#include "terrain/GridTypes.h"
#include "units/PathPointList.h"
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
  // m1's shipyard of player 1 and a Spider where it launches one, with a turn's points and the
  // shared planning buffers.
  ShipUnit* LaunchedSpider() {
    auto* yard = dynamic_cast<BShipyard*>(PlaceOnIsle("shipyard", 1, 896, 944, 6));
    if (!yard) return nullptr;
    yard->state = Working;
    yard->Update(3000.0f);
    Vec3 centre;
    if (!yard->GetNodeWorldPos("Center", &centre)) return nullptr;
    const int x = yard->props.x + int(centre.x - yard->props.anim_position.x);
    const int y = yard->props.y + int(centre.z - yard->props.anim_position.z);
    auto* ship = dynamic_cast<ShipUnit*>(PlaceOnIsle("spider_h2", 1, x, y, (yard->props.direction + 6) % 8));
    if (!ship) return nullptr;
    ship->BindSharedWorkBuffers();
    ship->props.ap = ship->props.ap_per_turn;
    return ship;
  }
  // The tactical AI's search, frame by frame as its turn runs it.
  static void ComputerSearch(ShipUnit* ship) {
    ASSERT_NE(ship->RTFindRangeStart(), kRangeRtDone);
    ship->RTFindRangeFillTerrain();
    ship->RTFindRangeFillUnits();
    ship->RTFindRangeRun1();
    while (ship->RTFindRangeRun2() == kRangeRtRunning) {
    }
  }
  // Pixels that differ within 24 pixels of the world point.
  static int DifferingNear(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b, const Vec3& p) {
    int sx = 0, sy = 0;
    if (!testsupport::ScreenPoint(p, kSceneW, kSceneH, &sx, &sy)) return 0;
    return objecttest::DifferingIn(a, b, sx - 24, sy - 24, sx + 24, sy + 24);
  }
};

TEST_F(ShipyardPicture, TheGateSinksForALaunchAndTheBuoysRideTheWaves) {
  auto* yard = dynamic_cast<BShipyard*>(PlaceOnIsle("shipyard", 0, 896, 944, 6));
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
  ShipUnit* ship = LaunchedSpider();
  ASSERT_NE(ship, nullptr);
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
  ComputerSearch(ship);
  EXPECT_GT(cellsReached(), 0) << "the computer's map keeps the launched ship in the dock";
}

// The launched ship's path begins behind it, inside the yard, and goes on out to sea beyond a
// turn's sail: once the ship has backed to the dock's end, the nearest cell to the first point is
// its own every turn. It sails out on the way to the later point and keeps going turn after turn,
// rather than waiting in the dock for good.
TEST_F(ShipyardPicture, AComputersShipWhosePathBeginsBehindItInTheDockSailsOut) {
  ShipUnit* ship = LaunchedSpider();
  ASSERT_NE(ship, nullptr);
  const double a = ship->props.direction * M_PI / 4;
  const int x0 = ship->props.x, y0 = ship->props.y;
  auto gridOf = [](double world) { return int((world + kGridWorldHalf) / 8); };
  PathPointList path(2);
  path.GetPoint(0)->x = gridOf(x0 - 70 * std::cos(a)), path.GetPoint(0)->y = gridOf(y0 - 70 * std::sin(a));
  path.GetPoint(1)->x = gridOf(x0 + 240 * std::cos(a)), path.GetPoint(1)->y = gridOf(y0 + 240 * std::sin(a));
  ship->tai_last_path_point = 0;
  // How far out along its heading the ship heads each turn. The first turn may back it to the
  // dock's end, nearer the first point.
  std::vector<double> out;
  for (int turn = 1; turn <= 4; ++turn) {
    ship->props.ap = ship->props.ap_per_turn;
    ComputerSearch(ship);
    int index = 0;
    ship->RTFollowPath(&path, &index);
    out.push_back((ship->rt_dest_x - x0) * std::cos(a) + (ship->rt_dest_y - y0) * std::sin(a));
    ship->SetPosition(ship->rt_dest_x, ship->rt_dest_y, 0, true, false);
    ship->SetDirection(ship->rt_dest_dir, true);
  }
  EXPECT_GT(out[3], 40.0) << "the ship is still in the dock after four turns";
  EXPECT_GT(out[3], out[2]);
  EXPECT_GT(out[2], out[1]);
}

}  // namespace
