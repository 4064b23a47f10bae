// A builder drone of the drone headquarters on the demo isle flies to a building site, works there
// with its plasma beams and flies home once the building is finished. Pictures on the way out, at
// work, on the way home and back on the pad go to build/test-output/units/drone_*.png.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "IsleScene.h"
#include "buildings/BHQEconomyMode.h"
#include "core/EngineServices.h"
#include "core/EntityUpdate.h"
#include "core/ObjectFactory.h"
#include "core/RunFrame.h"
#include "objects/ObjectClasses.h"
#include "scenario/GameStateStruct.h"
#include "scenario/UnitCreation.h"
#include "scenario/UnitTemplate.h"
#include "support/PngWriter.h"
#include "support/TestSupport.h"
#include "terrain/Grid.h"
#include "units/UnitClasses.h"
#include "units/UnitCreator.h"

namespace {

using objecttest::kSceneH;
using objecttest::kSceneW;

constexpr float kStep = 0.1f;

class DroneOnIsle : public objecttest::IsleScene {
 protected:
  void SetUp() override {
    if (!SetUpWithDemoClasses([] {
          RegisterUnitClasses();
          RegisterBuildingClasses();
        }))
      return;
    LoadObjectDefinition("data\\buildings", TEMPLATE_BUILDING, true);
  }
  void TearDown() override {
    RegisterObjectClass("BHQEconomyMode", nullptr);
    IsleScene::TearDown();
    theEngineServices().FreeSoundRegistry();
    theGameStateStruct() = GameStateStruct();
  }
  void Write(const char* name, const std::vector<uint32_t>& pic) {
    ASSERT_TRUE(testsupport::WritePng(testsupport::TestOutputDir("units") + "/drone_" + name + ".png", kSceneW,
                                      kSceneH, pic.data()));
  }
  // Frames until done says so or the time runs out; false on timeout.
  template <typename Done>
  bool RunUntil(float limit, Done done) {
    for (const float end = now + limit; now < end;) {
      now += kStep;
      theFrameClock().gameTime = now;
      UpdateEntities(now);
      if (done()) return true;
    }
    return false;
  }
  float now = 3000.0f;
};

TEST_F(DroneOnIsle, ADroneFliesToTheSiteWorksThereAndFliesHome) {
  const int cx = IsleX(96), cy = IsleY(40);
  auto* hq = dynamic_cast<BHQEconomyMode*>(PlaceOnIsle("creator_hq", 0, cx - 60, cy - 10, 2));
  auto* site = dynamic_cast<BuildingBase*>(PlaceOnIsle("demo_factory", 0, cx + 60, cy + 30, 2));
  ASSERT_TRUE(hq && site);
  site->state = AwaitingCreator;  // a placed site
  ASSERT_NE(hq->creator_offset.y, 0.0f);  // the "Creatorpos" node of its model
  theFrameClock().gameTime = now;
  auto* drone = dynamic_cast<UnitCreator*>(CreateUnit("Creator", 0, kNoEntityId));
  ASSERT_NE(drone, nullptr);
  // Made on the pad, as the headquarters makes its drones; only the drawing position flies.
  const Vec3 pad = hq->GetCreatorPadPoint();
  drone->SetPosition(int(pad.x), int(pad.z), int(pad.y), false, false);
  drone->SetRenderPosition(&pad);
  InitUnit(drone);
  ASSERT_EQ(drone->GetSlotIndex(), 0);
  // Settled on the pad first.
  ASSERT_TRUE(RunUntil(30, [&] { return drone->GetWorkBuilding() == int(hq->props.id); }));

  const Vec3 target = {float(cx), grid->height_at(float(cx), float(cy)) + 45.0f, float(cy)};
  const Vec3 eye = {target.x + 20.0f, target.y + 70.0f, target.z - 230.0f};
  const std::vector<uint32_t> home = Draw(eye, target, true, now);
  Write("home", home);

  site->RequestCreator(1);
  ASSERT_TRUE(RunUntil(2, [&] { return drone->IsFlying(); }));
  ASSERT_TRUE(RunUntil(30, [&] { return drone->props.anim_position.x > float(cx - 10); }));
  const std::vector<uint32_t> out = Draw(eye, target, true, now);
  Write("out", out);

  ASSERT_TRUE(RunUntil(30, [&] { return drone->working != 0; }));
  const float ground = theEngineServices().GetSurfaceHeight(site->props.anim_position.x, site->props.anim_position.z);
  EXPECT_NEAR(drone->props.anim_position.x, site->props.anim_position.x, 0.01f);
  EXPECT_GT(drone->props.anim_position.y, ground + float(site->tmpl->projection->height));
  RunUntil(1.0f, [] { return false; });  // the beams' sparks come out
  const std::vector<uint32_t> work = Draw(eye, target, true, now);
  Write("work", work);

  site->state = 4;  // finished: the drone leaves
  ASSERT_TRUE(RunUntil(2, [&] { return drone->IsFlying(); }));
  EXPECT_EQ(drone->working, 0);
  ASSERT_TRUE(RunUntil(30, [&] { return drone->props.anim_position.x < float(cx); }));
  const std::vector<uint32_t> back = Draw(eye, target, true, now);
  Write("back", back);
  ASSERT_TRUE(RunUntil(30, [&] { return !drone->IsFlying(); }));
  EXPECT_EQ(drone->GetWorkBuilding(), int(hq->props.id));
  EXPECT_NEAR(drone->props.anim_position.x, pad.x, 0.01f);
  EXPECT_NEAR(drone->props.anim_position.z, pad.z, 0.01f);

  // The drone shows wherever it is: every picture differs from the others.
  EXPECT_GT(objecttest::Differing(home, out), 20);
  EXPECT_GT(objecttest::Differing(out, work), 20);
  EXPECT_GT(objecttest::Differing(work, back), 20);
}

}  // namespace
