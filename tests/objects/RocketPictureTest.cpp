// A buggy on the demo isle fires a rocket from its barrel at a tank across the beach: the rocket flies its course
// and ends in the hit effect at the tank. Pictures before, in flight and after the hit go to
// build/test-output/units/rocket_*.png.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "IsleScene.h"
#include "core/EngineServices.h"
#include "core/EntityUpdate.h"
#include "core/ObjectFactory.h"
#include "core/PlayerTable.h"
#include "core/RunFrame.h"
#include "net/GameServer.h"
#include "objects/Entity.h"
#include "objects/ObjectClasses.h"
#include "objects/WeaponEffectTable.h"
#include "scenario/GameStateStruct.h"
#include "scenario/UnitCreation.h"
#include "scenario/UnitTemplate.h"
#include "scenario/WeaponDefinitions.h"
#include "support/PngWriter.h"
#include "support/TestSupport.h"
#include "terrain/Grid.h"
#include "units/UnitRocket.h"

namespace {

using objecttest::kSceneH;
using objecttest::kSceneW;

constexpr float kStep = 0.05f;

class RocketOnIsle : public objecttest::IsleScene {
 protected:
  void SetUp() override {
    if (!SetUpWithDemoClasses(RegisterRocketClass)) return;
  }
  void TearDown() override {
    IsleScene::TearDown();
    theWeaponEffectTable().Clear();
    theEngineServices().FreeSoundRegistry();
    theGameStateStruct() = GameStateStruct();
  }
  void Write(const char* name, const std::vector<uint32_t>& pic) {
    ASSERT_TRUE(testsupport::WritePng(testsupport::TestOutputDir("units") + "/rocket_" + name + ".png", kSceneW,
                                      kSceneH, pic.data()));
  }
};

TEST_F(RocketOnIsle, ARocketFromTheBuggysBarrelHitsTheTank) {
  const int cx = IsleX(96), cy = IsleY(40);
  Entity* buggy = PlaceOnIsle("buggy", 0, cx + 33, cy - 66, 2);
  Entity* tank = PlaceOnIsle("demo_tank", 1, cx - 30, cy + 70, 6);
  ASSERT_TRUE(buggy && tank);
  tank->props.seen_mask = ~0u;  // in sight of the buggy's player
  Vec3 launch, aim;
  ASSERT_TRUE(buggy->GetNodeWorldPos("barrel", &launch));
  tank->GetTargetPoint(&aim);

  const Vec3 target = {float(cx), grid->height_at(float(cx), float(cy)), float(cy)};
  const Vec3 eye = {target.x + 70.0f, target.y + 75.0f, target.z - 170.0f};
  float now = 3000.0f;
  const std::vector<uint32_t> before = Draw(eye, target, true, now);
  Write("before", before);

  EntityCreateParams record;
  record.class_name = "_rocket_basic";
  record.owner = 11;
  record.x = int(launch.x);
  record.y = int(launch.z);
  record.height = int(launch.y);
  auto* rocket = dynamic_cast<UnitRocket*>(theGameServer().CreateEntity(record));
  ASSERT_NE(rocket, nullptr);
  const uint32_t id = rocket->props.id;
  // Up and toward the tank, as a rack fires.
  const Vec3 direction = {aim.x - launch.x, 80.0f, aim.z - launch.z};
  const float total = 1.2f;
  ASSERT_TRUE(rocket->Launch(launch, direction, 15.0f, 0.5f, aim, total, 1, 1, 0, 0, 2.0f));

  bool drewFlight = false;
  std::vector<uint32_t> flight, hit;
  const float launched = now;
  while (theGameServer().FindEntityById(id) && now < launched + 2 * total) {
    now += kStep;
    theFrameClock().gameTime = now;
    UpdateEntities(now);
    if (!drewFlight && now - launched >= total * 0.7f) {
      drewFlight = true;
      ASSERT_EQ(rocket->state, 3);  // the straight flight
      flight = Draw(eye, target, true, now);
      Write("flight", flight);
    }
  }
  // Destroyed and deleted in the tick of the hit, near the bullet's time.
  EXPECT_EQ(theGameServer().FindEntityById(id), nullptr);
  EXPECT_LE(now - launched, total + 4 * kStep);
  // The blast at the tank; it shows to the buggy's player, who sees the tank.
  Entity* blast = nullptr;
  for (Entity* e = thePlayerTable().records[11].first_entity; e; e = e->next)
    if (e->tmpl && e->tmpl->name == "ex_shotdetect_rocket_bighead") blast = e;
  ASSERT_NE(blast, nullptr);
  EXPECT_NEAR(blast->props.x, aim.x, 1.0f);
  EXPECT_NEAR(blast->props.y, aim.z, 1.0f);
  blast->props.seen_mask = ~0u;
  // It grows for a few frames.
  for (int i = 0; i < 4; ++i) {
    theFrameClock().gameTime = now += kStep;
    UpdateEntities(now);
  }
  hit = Draw(eye, target, true, now);
  Write("hit", hit);

  // The rocket shows in flight; the blast at the tank after the hit.
  EXPECT_GT(objecttest::Differing(before, flight), 20);
  EXPECT_GT(objecttest::FirePixels(hit), objecttest::FirePixels(before) + 20);
}

}  // namespace
