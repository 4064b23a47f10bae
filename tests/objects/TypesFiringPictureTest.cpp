// The infantry types, the mine and the light vehicles on the demo isle, each caught in the fire
// state of an attack on a tank: flashes at their muzzles, the rockets of the heavy infantry and the
// buggy on their way, the mine gone up with its own shot. The picture goes to
// build/test-output/units/types_firing_a.png.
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
#include "objects/Bullet.h"
#include "objects/ObjectClasses.h"
#include "objects/WeaponEffectTable.h"
#include "scenario/GameStateStruct.h"
#include "support/PngWriter.h"
#include "support/TestSupport.h"
#include "terrain/Grid.h"
#include "units/UnitBase.h"
#include "units/UnitClasses.h"
#include "units/UnitRocket.h"

namespace {

using objecttest::kSceneH;
using objecttest::kSceneW;

const char* const kTypes[] = {"commander",    "commando",      "flamethrower", "generalkeswin", "grenadelauncher",
                              "heavyinfantry", "lightinfantry", "majordallowby", "spy",          "_mine",
                              "bnr",          "vulkanum",      "buggy",         "ranger"};

class TypesFiring : public objecttest::IsleScene {
 protected:
  void SetUp() override {
    IsleScene::SetUp();
    if (HasFatalFailure()) return;
    TwoSides();
    RegisterObjectClasses();
    RegisterUnitClasses();
    LoadDemoDefinitions();
  }
  void TearDown() override {
    theBulletList().Clear();
    IsleScene::TearDown();
    // The other tests of this program make their units from the base classes.
    for (int type = 1; type <= 80; ++type)
      if (const char* name = GetClassNameByType(type); name && std::string(name).rfind("Unit", 0) == 0)
        RegisterObjectClass(name, nullptr);
    theWeaponEffectTable().Clear();
    theEngineServices().FreeSoundRegistry();
    theGameStateStruct() = GameStateStruct();
  }
};

TEST_F(TypesFiring, EveryTypeInTheFireStateOfAnAttack) {
  const int cx = IsleX(96), cy = IsleY(56);
  Entity* tank = PlaceOnIsle("demo_tank", 1, cx, cy + 110, 6);
  ASSERT_NE(tank, nullptr);
  tank->props.seen_mask = ~0u;
  tank->props.health = tank->props.health_max = 1000000;

  // Two rows facing the tank; the mine in the middle of the front row.
  const float start = 3000.0f;
  theFrameClock().gameTime = start;
  std::vector<UnitBase*> units;
  for (size_t i = 0; i < std::size(kTypes); ++i) {
    const int column = int(i % 7), row = int(i / 7);
    auto* u = dynamic_cast<UnitBase*>(PlaceOnIsle(kTypes[i], 0, cx + (column - 3) * 36, cy - row * 40, 2));
    ASSERT_NE(u, nullptr) << kTypes[i];
    u->props.seen_mask = ~0u;
    u->props.ap = u->props.energy = 10000;
    theGameServer().OrderAttack(u, tank, nullptr);
    AttackRecord& a = u->props.the_attack;
    ASSERT_NE(a.bullet_ptr, nullptr) << kTypes[i];
    // Past the turn and the pause before the shot: the next update fires.
    a.state = UAST_PRE_FIRE;
    a.state_start = start - 5.0f;
    units.push_back(u);
  }
  UpdateEntities(start);
  int firing = 0, rockets = 0;
  for (UnitBase* u : units)
    if (u->props.the_attack.state == UAST_FIRE) ++firing;
  // The rockets a little way out; the units stay in the moment of the shot.
  const float now = start + 0.1f;
  theFrameClock().gameTime = now;
  for (Entity* e = thePlayerTable().records[11].first_entity; e; e = e->next)
    if (dynamic_cast<UnitRocket*>(e)) {
      e->Update(now);
      ++rockets;
    }
  std::printf("%d of %zu in the fire state, %d rockets\n", firing, units.size(), rockets);
  EXPECT_EQ(firing, int(units.size()));
  EXPECT_EQ(rockets, 2);  // the heavy infantry's and the buggy's

  const Vec3 target = {float(cx), grid->height_at(float(cx), float(cy)), float(cy + 20)};
  const Vec3 eye = {target.x + 40.0f, target.y + 120.0f, target.z - 230.0f};
  const std::vector<uint32_t> pic = Draw(eye, target, true, now);
  ASSERT_TRUE(testsupport::WritePng(testsupport::TestOutputDir("units") + "/types_firing_a.png", kSceneW, kSceneH,
                                    pic.data()));
  const std::vector<uint32_t> bare = Draw(eye, target, false, now);
  const int covered = objecttest::Differing(pic, bare);
  std::printf("unit pixels %d, fire pixels %d\n", covered, objecttest::FirePixels(pic));
  EXPECT_GT(covered, 3000);
  EXPECT_GT(objecttest::FirePixels(pic), objecttest::FirePixels(bare));
  // The sky in the top corner stays as it was.
  EXPECT_EQ(pic[size_t(4) * kSceneW + 4] & 0xFFFFFFu, bare[size_t(4) * kSceneW + 4] & 0xFFFFFFu);
}

}  // namespace
