// An Ant beside the relay post services a damaged tank on the demo isle: the supply beam from the
// post, then the arm reaching the tank and the tank repaired. The pictures go to
// build/test-output/units/service_reach.png and service_done.png.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "IsleScene.h"
#include "buildings/EconomyNets.h"
#include "core/EngineServices.h"
#include "core/EntityUpdate.h"
#include "core/PlayerTable.h"
#include "core/RunFrame.h"
#include "objects/Entity.h"
#include "scenario/GameStateStruct.h"
#include "scenario/UnitCreation.h"
#include "scenario/UnitTemplate.h"
#include "screens/GameView.h"
#include "support/PngWriter.h"
#include "support/TestSupport.h"
#include "terrain/Grid.h"
#include "units/UnitAnt.h"
#include "units/UnitClasses.h"

namespace {

using objecttest::DifferingIn;
using objecttest::kSceneH;
using objecttest::kSceneW;

class ServicePicture : public objecttest::IsleScene {
 protected:
  void SetUp() override {
    if (!SetUpWithDemoClasses(RegisterUnitClasses)) return;
    LoadObjectDefinition("data\\buildings", TEMPLATE_BUILDING, true);
    LoadTemplateList(TEMPLATE_BUILDING);
    theLocalEnergyNet().suppliers.clear();
  }
  void TearDown() override {
    theLocalEnergyNet().suppliers.clear();
    IsleScene::TearDown();
    theEngineServices().FreeSoundRegistry();
    theGameStateStruct() = GameStateStruct();
  }
};

TEST_F(ServicePicture, AnAntReachesADamagedTankWithItsArm) {
  const int x = IsleX(96), y = IsleY(56);
  const float start = 3000.0f;
  theFrameClock().gameTime = start;
  Entity* relay = PlaceOnIsle("energyrelaypost", 0, x - 80, y, 0);
  ASSERT_NE(relay, nullptr);
  relay->props.seen_mask = ~0u;
  theLocalEnergyNet().suppliers.push_back(relay);
  Entity* tank = PlaceOnIsle("demo_tank", 0, x + 36, y, 0);
  auto* ant = dynamic_cast<UnitAnt*>(PlaceOnIsle("ant", 0, x, y, 0));
  ASSERT_NE(tank, nullptr);
  ASSERT_NE(ant, nullptr);
  for (Entity* e : {tank, static_cast<Entity*>(ant)}) e->props.seen_mask = ~0u;
  ant->UpdateEnergyLink();
  ASSERT_EQ(ant->energy_supplier, relay);
  ASSERT_NE(ant->supply_beam, nullptr);
  ant->props.ap = ant->props.ap_per_turn;
  ant->props.energy = ant->props.energy_max;
  tank->props.health = tank->props.health_max / 2;
  const int before = tank->props.health;

  ant->ScanServiceTargets();
  ASSERT_TRUE(ant->CanRepair(tank));
  ant->Repair(static_cast<int>(tank->props.id), -1);
  ASSERT_EQ(ant->service_kind, 2);
  // Within reach: the solved tip lies by the aim point on the tank.
  EXPECT_FALSE(ant->arm_unreachable);
  const Vec3 aim = ant->GetAimPoint();
  const Vec3 tip = ant->PoseArm(ant->tower_yaw, ant->arm_reach[0], ant->arm_reach[1]);
  const float miss = std::sqrt((tip.x - aim.x) * (tip.x - aim.x) + (tip.y - aim.y) * (tip.y - aim.y) +
                               (tip.z - aim.z) * (tip.z - aim.z));
  std::printf("aim %.1f %.1f %.1f, tip %.1f %.1f %.1f, miss %.2f\n", aim.x, aim.y, aim.z, tip.x, tip.y, tip.z, miss);
  EXPECT_LT(miss, 1.0f);

  const Vec3 target = {float(x), grid->height_at(float(x), float(y)) + 8.0f, float(y)};
  const Vec3 eye = {target.x - 10.0f, target.y + 45.0f, target.z - 95.0f};
  const std::string out = testsupport::TestOutputDir("units");
  rays = true;
  const std::vector<uint32_t> rest = Draw(eye, target, true, start);
  // Through the turn and the reach: the arm is out and the service applied.
  float t = start;
  for (; ant->service_phase < 3 && t < start + 5.0f; t += 0.02f) {
    theFrameClock().gameTime = t;
    UpdateEntities(t);
  }
  ASSERT_EQ(ant->service_phase, 3);
  EXPECT_GT(ant->repair_amount, 0);
  EXPECT_EQ(tank->props.health, before + ant->repair_amount);
  const std::vector<uint32_t> reach = Draw(eye, target, true, t);
  ASSERT_TRUE(testsupport::WritePng(out + "/service_reach.png", kSceneW, kSceneH, reach.data()));
  rays = false;
  const std::vector<uint32_t> noBeam = Draw(eye, target, true, t);
  for (; ant->service_kind != 0 && t < start + 10.0f; t += 0.02f) {
    theFrameClock().gameTime = t;
    UpdateEntities(t);
  }
  EXPECT_EQ(ant->service_kind, 0);
  rays = true;
  const std::vector<uint32_t> done = Draw(eye, target, true, t);
  ASSERT_TRUE(testsupport::WritePng(out + "/service_done.png", kSceneW, kSceneH, done.data()));

  // The arm out over the tank differs from the arm at rest; the supply beam shows in the player's
  // colour between the post and the Ant.
  const int arm = DifferingIn(reach, rest, kSceneW / 2 - 60, 0, kSceneW / 2 + 120, kSceneH);
  const int beam = DifferingIn(reach, noBeam, 0, 0, kSceneW, kSceneH);
  std::printf("arm pixels %d, beam pixels %d\n", arm, beam);
  EXPECT_GT(arm, 50);
  EXPECT_GT(beam, 100);
}

}  // namespace
