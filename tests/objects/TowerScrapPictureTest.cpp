// On the demo isle: a Tessera set up by a builder rises out of the ground with its construction
// animation and draws its supply beam to an energy relay post; a tank its owner blows up leaves a
// scrap pile that a Magpie strips, the resources arriving in the owner's stores; an Ant repairs a
// tank with its arm. The pictures go to build/test-output/units/tower_*.png, scrap_*.png and
// service_*.png, the run's log to scrap.log.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "IsleScene.h"
#include "ai/EAIController.h"
#include "support/EnergySupply.h"
#include "core/EngineServices.h"
#include "core/EntityUpdate.h"
#include "core/ObjectFactory.h"
#include "core/PlayerTable.h"
#include "core/RunFrame.h"
#include "net/GameServer.h"
#include "objects/Entity.h"
#include "objects/ObjectClasses.h"
#include "scenario/GameStateStruct.h"
#include "scenario/UnitCreation.h"
#include "scenario/UnitTemplate.h"
#include "screens/GameView.h"
#include "support/PngWriter.h"
#include "support/TestSupport.h"
#include "terrain/Grid.h"
#include "units/TowerUnit.h"
#include "units/UnitAnt.h"
#include "units/UnitClasses.h"
#include "units/UnitMagpie.h"

namespace {

using objecttest::DifferingIn;
using objecttest::kSceneH;
using objecttest::kSceneW;

class TowerScrapPicture : public objecttest::IsleScene {
 protected:
  void SetUp() override {
    if (!SetUpWithDemoClasses(RegisterUnitClasses)) return;
    LoadObjectDefinition("data\\buildings", TEMPLATE_BUILDING, true);
    LoadTemplateList(TEMPLATE_BUILDING);
    testsupport::SetSupplyNet(0, {});
  }
  void TearDown() override {
    testsupport::SetSupplyNet(0, {});
    theViewInput().SelectedEntity = nullptr;
    IsleScene::TearDown();
    theEngineServices().FreeSoundRegistry();
    theGameStateStruct() = GameStateStruct();
  }
  // Frames of the entity pass from the clock's time up to end.
  static void Pass(float end, float step = 0.02f) {
    float& t = theFrameClock().gameTime;
    for (; t < end; t += step) UpdateEntities(t);
  }
};

TEST_F(TowerScrapPicture, ATesseraRisesWithItsBuildAnimationAndSupplyBeam) {
  const int x = IsleX(96), y = IsleY(56);
  const float start = 3000.0f;
  theFrameClock().gameTime = start;
  Entity* relay = PlaceOnIsle("energyrelaypost", 0, x + 90, y, 0);
  ASSERT_NE(relay, nullptr);
  relay->props.seen_mask = ~0u;
  testsupport::SetSupplyNet(0, {relay});

  EntityCreateParams r;
  r.class_name = "tessera";
  r.x = x;
  r.y = y;
  r.construction_state = 0;
  auto* tower = dynamic_cast<UnitTessera*>(theGameServer().CreateEntity(r));
  ASSERT_NE(tower, nullptr);
  tower->props.seen_mask = ~0u;
  ASSERT_NE(tower->build_model, nullptr) << "no build model in the demo archive";
  EXPECT_EQ(tower->energy_supplier, relay);
  UpdateEntities(start);
  EXPECT_EQ(tower->props.mesh, tower->build_model);
  ASSERT_NE(tower->supply_beam, nullptr);

  const Vec3 target = {float(x + 45), grid->height_at(float(x), float(y)) + 12.0f, float(y)};
  const Vec3 eye = {target.x - 20.0f, target.y + 60.0f, target.z - 150.0f};
  const std::string out = testsupport::TestOutputDir("units");
  rays = true;
  const std::vector<uint32_t> bare = Draw(eye, target, false, start);
  const std::vector<uint32_t> sunk = Draw(eye, target, true, start);
  Pass(start + 1.0f);
  EXPECT_NEAR(double(tower->props.frame), 25.0, 1.0);  // 25 frames a second
  const std::vector<uint32_t> rising = Draw(eye, target, true, start + 1.0f);
  ASSERT_TRUE(testsupport::WritePng(out + "/tower_rising.png", kSceneW, kSceneH, rising.data()));
  Pass(start + 2.5f);
  EXPECT_EQ(tower->props.mesh, tower->tmpl->FirstModel());
  const std::vector<uint32_t> built = Draw(eye, target, true, start + 2.5f);
  ASSERT_TRUE(testsupport::WritePng(out + "/tower_built.png", kSceneW, kSceneH, built.data()));
  rays = false;
  const std::vector<uint32_t> noBeam = Draw(eye, target, true, start + 2.5f);

  // Around the tower's place: more of it shows as it rises.
  const int tx0 = kSceneW / 2 - 140, tx1 = kSceneW / 2 - 20, ty0 = kSceneH / 2 - 90, ty1 = kSceneH / 2 + 40;
  const int atStart = DifferingIn(sunk, bare, tx0, ty0, tx1, ty1);
  const int halfway = DifferingIn(rising, bare, tx0, ty0, tx1, ty1);
  const int whole = DifferingIn(built, bare, tx0, ty0, tx1, ty1);
  // The beam between the tower and the post.
  const int beam = DifferingIn(built, noBeam, 0, 0, kSceneW, kSceneH);
  std::printf("tower pixels %d, %d, %d; beam pixels %d\n", atStart, halfway, whole, beam);
  EXPECT_LT(atStart, halfway);
  EXPECT_LT(halfway, whole);
  EXPECT_GT(beam, 100);
}

TEST_F(TowerScrapPicture, ATankBlownUpByItsOwnerLeavesAPileThatAMagpieStrips) {
  const int x = IsleX(96), y = IsleY(56);
  const float start = 3000.0f;
  theFrameClock().gameTime = start;
  std::ostringstream log;
  PlayerRecord& owner = thePlayerTable().records[0];
  for (float& r : owner.resources) r = 0.0f;
  Entity* tank = PlaceOnIsle("demo_tank", 0, x + 30, y, 0);
  auto* magpie = dynamic_cast<UnitMagpie*>(PlaceOnIsle("magpie", 0, x - 15, y, 0));
  ASSERT_NE(tank, nullptr);
  ASSERT_NE(magpie, nullptr);
  magpie->props.seen_mask = ~0u;
  magpie->props.ap = magpie->props.ap_per_turn;

  tank->ApplyNetCommand(28, 0);  // the owner's self-destruction
  UnitScrap* pile = nullptr;
  for (Entity* e = thePlayerTable().records[11].first_entity; e; e = e->next)
    if (auto* s = dynamic_cast<UnitScrap*>(e)) pile = s;
  ASSERT_NE(pile, nullptr);
  pile->props.seen_mask = ~0u;
  const int amounts[4] = {pile->scrap_resources[0], pile->scrap_resources[1], pile->scrap_resources[2],
                          pile->scrap_resources[3]};
  log << "tank " << tank->tmpl->name << " destroyed by its owner\n";
  log << "pile " << pile->tmpl->name << ": water " << amounts[0] << ", energy " << amounts[1] << ", steel "
      << amounts[2] << ", high steel " << amounts[3] << "\n";
  Pass(start + 4.0f);  // the tank's dying ends

  const Vec3 target = {float(x + 10), grid->height_at(float(x), float(y)) + 8.0f, float(y)};
  const Vec3 eye = {target.x - 30.0f, target.y + 55.0f, target.z - 100.0f};
  const std::string out = testsupport::TestOutputDir("units");
  rays = true;
  const float t0 = theFrameClock().gameTime;
  const std::vector<uint32_t> before = Draw(eye, target, true, t0);
  ASSERT_TRUE(testsupport::WritePng(out + "/scrap_pile.png", kSceneW, kSceneH, before.data()));

  ASSERT_EQ(magpie->ScanScrap(), 1);
  magpie->pending_command = 10;
  magpie->ExecuteTargetAction(pile);
  ASSERT_EQ(magpie->scrap_target, pile);
  log << "magpie takes the pile, " << magpie->props.ap << " action points left\n";
  // Into the hold: the arm out, the beams on.
  Pass(t0 + magpie->phase_duration[0] + 1.0f);
  ASSERT_EQ(magpie->service_phase, 3);
  const float now = theFrameClock().gameTime;
  const std::vector<uint32_t> taking = Draw(eye, target, true, now);
  ASSERT_TRUE(testsupport::WritePng(out + "/scrap_taking.png", kSceneW, kSceneH, taking.data()));
  log << "stores: water " << owner.resources[RES_WATER] << ", energy " << owner.resources[RES_ENERGY] << ", steel "
      << owner.resources[RES_STEEL] << ", high steel " << owner.resources[RES_SPECIAL_STEEL] << "\n";
  Pass(now + 8.0f);
  EXPECT_EQ(magpie->scrap_target, nullptr);
  bool pileLeft = false;
  for (Entity* e = thePlayerTable().records[11].first_entity; e; e = e->next) pileLeft |= e == pile;
  log << (pileLeft ? "the pile is still there\n" : "the pile is gone\n");
  rays = false;
  const std::vector<uint32_t> after = Draw(eye, target, true, theFrameClock().gameTime);
  ASSERT_TRUE(testsupport::WritePng(out + "/scrap_done.png", kSceneW, kSceneH, after.data()));
  std::ofstream(out + "/scrap.log") << log.str();

  EXPECT_FLOAT_EQ(owner.resources[RES_WATER], float(amounts[0]));
  EXPECT_FLOAT_EQ(owner.resources[RES_ENERGY], float(amounts[1]));
  EXPECT_FLOAT_EQ(owner.resources[RES_STEEL], float(amounts[2]));
  EXPECT_FLOAT_EQ(owner.resources[RES_SPECIAL_STEEL], float(amounts[3]));
  EXPECT_GT(amounts[2], 0);
  EXPECT_FALSE(pileLeft);
  // The pile shows before, the beams while taking, and it is gone after.
  const int x0 = kSceneW / 2 - 60, x1 = kSceneW / 2 + 120, y0 = kSceneH / 2 - 80, y1 = kSceneH / 2 + 60;
  const int beams = DifferingIn(taking, before, x0, y0, x1, y1), gone = DifferingIn(after, before, x0, y0, x1, y1);
  std::printf("beam pixels %d, pile pixels %d\n", beams, gone);
  EXPECT_GT(beams, 100);
  EXPECT_GT(gone, 50);
  std::printf("%s", log.str().c_str());
  EXPECT_NE(log.str().find("the pile is gone\n"), std::string::npos);
}

// An Ant beside the relay post services a damaged tank: the supply beam from the post, then the
// arm reaching the tank and the tank repaired (service_reach.png, service_done.png).
TEST_F(TowerScrapPicture, AnAntReachesADamagedTankWithItsArm) {
  const int x = IsleX(96), y = IsleY(56);
  const float start = 3000.0f;
  theFrameClock().gameTime = start;
  Entity* relay = PlaceOnIsle("energyrelaypost", 0, x - 80, y, 0);
  ASSERT_NE(relay, nullptr);
  relay->props.seen_mask = ~0u;
  testsupport::SetSupplyNet(0, {relay});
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
