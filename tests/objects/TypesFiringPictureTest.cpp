// The infantry types, the mine, the light and the turreted vehicles on the demo isle, each caught in
// the fire state of an attack on a tank: flashes at their muzzles, the rockets of the heavy
// infantry, the buggy and the launcher tanks on their way, the mine gone up with its own shot. The
// Klaywor, which carries no weapon, stands among them folded. The picture goes to
// build/test-output/units/types_firing.png.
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
#include "units/UnitKlaywor.h"
#include "units/UnitRocket.h"

namespace {

using objecttest::kSceneH;
using objecttest::kSceneW;

// Rows from the back (nearest the tank) to the front: the turreted types, the light vehicles and
// the mine, the infantry; x is the offset from the centre.
struct Placed {
  const char* type;
  int x, row;
};
constexpr int kRowY[] = {40, -35, -100, -140};
const Placed kTypes[] = {
    {"archimedes", -150, 0}, {"comet", -90, 0},  {"dogster", -30, 0},      {"nashorn", 30, 0},
    {"orion", 90, 0},        {"pulsar", 150, 0}, {"samurai", -150, 1},     {"snake", -90, 1},
    {"trogos", -30, 1},      {"vulture", 30, 1}, {"xodom", 90, 1},         {"bnr", -100, 2},
    {"vulkanum", -50, 2},    {"_mine", 0, 2},    {"buggy", 50, 2},         {"ranger", 100, 2},
    {"commander", -96, 3},   {"commando", -72, 3}, {"flamethrower", -48, 3}, {"generalkeswin", -24, 3},
    {"grenadelauncher", 0, 3}, {"heavyinfantry", 24, 3}, {"lightinfantry", 48, 3}, {"majordallowby", 72, 3},
    {"spy", 96, 3},
};

class TypesFiring : public objecttest::IsleScene {
 protected:
  void SetUp() override {
    if (!SetUpWithDemoClasses(RegisterUnitClasses)) return;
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

  // Rows facing the tank; the Klaywor beside the turreted types.
  const float start = 3000.0f;
  theFrameClock().gameTime = start;
  Entity* klaywor = PlaceOnIsle("klaywor", 0, cx + 150, cy + kRowY[1], 2);
  ASSERT_NE(dynamic_cast<UnitKlaywor*>(klaywor), nullptr);
  klaywor->props.seen_mask = ~0u;
  std::vector<UnitBase*> units;
  for (const Placed& p : kTypes) {
    auto* u = dynamic_cast<UnitBase*>(PlaceOnIsle(p.type, 0, cx + p.x, cy + kRowY[p.row], 2));
    ASSERT_NE(u, nullptr) << p.type;
    u->props.seen_mask = ~0u;
    u->props.ap = u->props.energy = 10000;
    theGameServer().OrderAttack(u, tank, nullptr);
    AttackRecord& a = u->props.the_attack;
    ASSERT_NE(a.bullet_ptr, nullptr) << p.type;
    // Past the turn and the pause before the shot: the next update fires.
    a.state = UAST_PRE_FIRE;
    a.state_start = start - 5.0f;
    units.push_back(u);
  }
  UpdateEntities(start);
  int firing = 0, rockets = 0;
  for (size_t i = 0; i < units.size(); ++i) {
    if (units[i]->props.the_attack.state == UAST_FIRE)
      ++firing;
    else
      ADD_FAILURE() << kTypes[i].type << " is in attack state " << int(units[i]->props.the_attack.state);
  }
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
  // The heavy infantry's, the buggy's and the first of the Archimedes' and the Comet's volleys; the
  // Samurai fires rockets only at aircraft.
  EXPECT_EQ(rockets, 4);

  const Vec3 target = {float(cx), grid->height_at(float(cx), float(cy)), float(cy - 20)};
  const Vec3 eye = {target.x + 30.0f, target.y + 170.0f, target.z - 300.0f};
  const std::vector<uint32_t> pic = Draw(eye, target, true, now);
  ASSERT_TRUE(testsupport::WritePng(testsupport::TestOutputDir("units") + "/types_firing.png", kSceneW, kSceneH,
                                    pic.data()));
  const std::vector<uint32_t> bare = Draw(eye, target, false, now);
  const int covered = objecttest::Differing(pic, bare);
  std::printf("unit pixels %d, fire pixels %d\n", covered, objecttest::FirePixels(pic));
  EXPECT_GT(covered, 15000);
  // The turreted types fill the band above the light vehicles, on both sides of the road.
  const int left = objecttest::DifferingIn(pic, bare, 0, 110, kSceneW / 2, 200);
  const int right = objecttest::DifferingIn(pic, bare, kSceneW / 2, 110, kSceneW, 200);
  std::printf("turreted rows: %d left, %d right\n", left, right);
  EXPECT_GT(left, 3000);
  EXPECT_GT(right, 3000);
  EXPECT_GT(objecttest::FirePixels(pic), objecttest::FirePixels(bare));
  // The sky in the top corner stays as it was.
  EXPECT_EQ(pic[size_t(4) * kSceneW + 4] & 0xFFFFFFu, bare[size_t(4) * kSceneW + 4] & 0xFFFFFFu);
}

}  // namespace
