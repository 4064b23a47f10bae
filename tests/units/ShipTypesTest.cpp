// The surface ship types: the destroyer's torpedo sectors and gun towers, the cruiser's launchers
// and guns, the carrier's service of the aircraft on board and what it tells the peers, and what
// the transport takes on board.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <deque>
#include <string>
#include <vector>

#include "ai/EAIController.h"
#include "buildings/ItemsNet.h"
#include "core/EngineServices.h"
#include "core/ObjectFactory.h"
#include "core/PlayerTable.h"
#include "net/GameServer.h"
#include "objects/Bullet.h"
#include "objects/ObjectClasses.h"
#include "objects/WeaponEffectTable.h"
#include "render/ParticleEmitter.h"
#include "services/GameRandom.h"
#include "support/ClassUnits.h"
#include "support/FlashShot.h"
#include "support/NodeModel.h"
#include "support/TestSupport.h"
#include "support/SeededDraw.h"
#include "support/TemplateFixture.h"
#include "units/ShipTypes.h"
#include "units/ShipWorld.h"
#include "units/UnitClasses.h"
#include "units/UnitRocket.h"
#include "support/TechTree.h"

namespace {

using testsupport::NamedNodeModel;
constexpr float kPi = 3.14159265358979f;

// Fixture for ships made by class name through the factory. The server writes requested creations
// into created, while shot effects and projectiles are read from the entity lists of players 10
// and 11. All of that is global state, so whatever SetUp or a test hooks up has to be undone in
// TearDown.
class ShipTypes : public Ships {
 protected:
  void SetUp() override {
    Ships::SetUp();
    DestroyAllParticleEmitters();
    RegisterObjectClasses();
    RegisterUnitClasses();
    flash.Install(store);
    // These are the names the tests expect in created after a torpedo or rocket shot. They are
    // listed before a ship fires so that the server can find a template for them.
    for (const char* name : {"_torpedo", "_rocket_bighead", "_rocket_airattack"})
      testsupport::AddListedTemplate(store, name, TEMPLATE_UNIT, 45, 0);
    theGameServer().recordCreations = &created;
  }
  // The recorders are unhooked first, because they point at vectors that belong to the fixture or
  // to a test body. Effects and projectiles go next, before the base class takes the world down
  // and before the template lists are cleared.
  void TearDown() override {
    theGameServer().recordCreations = nullptr;
    // The carrier test points this at a vector of its own and turns the network game on without
    // undoing either, so both resets happen here, also when an assertion ends that test early.
    theGameServer().recordServiceOrders = nullptr;
    theGameServer().NetworkGameActive = false;
    DeletePlayerEntities(10);
    DeletePlayerEntities(11);
    Ships::TearDown();
    theTemplateLists().Clear();
    theWeaponEffectTable().Clear();
    DestroyAllParticleEmitters();
  }
  // Makes a ship of player 0 through the factory and hands it to the fixture. The model is set
  // before InitModel runs, so the nodes of the test are in place by then. The body tolerates a
  // null result, which lets a caller assert on it.
  template <typename T>
  T* Create(const char* cls, int type, const NamedNodeModel* model = nullptr) {
    UnitTemplate* t = ShipType(type);
    T* u = testsupport::CreateOfClass<T>(cls, t, 0);
    Own(u);
    if (u && model) theEngineServices().SetEntityModel(u, model->anim.get());
    if (u) u->InitModel();
    return u;
  }
  // An enemy of the unit class 100 units ahead; a building when kind is 0.
  Entity* Target(int unitClass, int kind = TEMPLATE_UNIT) {
    UnitTemplate* t = Template(kind == TEMPLATE_BUILDING ? 51 : 5, kind);
    t->unit_type = unitClass;
    Entity* e = Make<Entity>(1, t);
    // The same point that Aim uses as the bullet's impact, so the target stands where the shot
    // lands.
    e->props.anim_position = {400.0f, 40.0f, 300.0f};
    return e;
  }
  // Fills the attack record by hand, so a test can call FireShot without planning an attack first.
  // The body yaw is always 0.5, and the turret yaw and the rear flag are what the cases vary. The
  // bullet is a member of the fixture and not the ship's own, which is why the tests set
  // bullet_ptr back to null when they are done.
  void Aim(UnitBase* u, Entity* target, float turretYaw, int rear) {
    bullet.impact = {400.0f, 40.0f, 300.0f};
    bullet.flight_time = 1.5f;
    AttackRecord& a = u->props.the_attack;
    a.target_id = static_cast<int>(target->props.id);
    a.body_yaw = 0.5f;
    a.turret_yaw = turretYaw;
    a.rear_fire = rear;
    a.bullet_ptr = &bullet;
  }
  // Counts the entities of player 10, where the effects of shots are kept. Effects of earlier
  // cases stay in the list until TearDown, so tests compare the count before and after a shot.
  static int Effects() {
    int n = 0;
    for (Entity* e = thePlayerTable().records[10].first_entity; e; e = e->next) ++n;
    return n;
  }
  // Takes the head of player 11's list, so it relies on new entities being linked in at the front.
  // An empty list or an entity of another class gives null.
  static UnitRocket* LastProjectile() { return dynamic_cast<UnitRocket*>(thePlayerTable().records[11].first_entity); }

  // A deque, because appending to it leaves the templates already in it at their addresses, and
  // the template lists refer to them.
  std::deque<UnitTemplate> store;
  testsupport::FlashShot flash;
  std::vector<EntityCreateParams> created;
  Bullet bullet;
};

TEST_F(ShipTypes, TheFactoryMakesEveryShipOfItsClass) {
  EXPECT_NE(Create<UnitAlligator>("UnitAlligator", 1), nullptr);
  EXPECT_NE(Create<UnitTitan>("UnitTitan", 37), nullptr);
  EXPECT_NE(Create<UnitWrecker>("UnitWrecker", 41), nullptr);
  EXPECT_NE(Create<UnitZenit>("UnitZenit", 43), nullptr);
  // This name is checked against the general ship class and not against a class of its own.
  EXPECT_NE(Create<ShipUnit>("UnitOrca", 27), nullptr);
}

// The turret yaw picks a sector, the sector has a set of tubes, and a random draw picks the tube.
// The torpedo leaves along the heading of the sector and not along the turret yaw. With rear fire
// half a turn is added first: 1 - pi becomes 1, so the last case expects the same tubes and
// heading as the first.
TEST_F(ShipTypes, AWreckerTorpedoesAShipFromTheTubesOfTheTargetsSector) {
  std::vector<std::pair<std::string, Vec3>> nodes;
  // Each tube has its own number as x, so the place where the torpedo is created tells which tube
  // fired.
  for (int tube = 1; tube <= 26; ++tube)
    nodes.push_back({testsupport::Format("_respawn_%02d_torpedo", tube), {float(tube), 2, 0}});
  NamedNodeModel model(nodes);
  auto* w = Create<UnitWrecker>("UnitWrecker", 41, &model);
  ASSERT_NE(w, nullptr);
  Entity* ship = Target(UNIT_WATER);
  w->target_class = UNIT_WATER;
  const struct {
    float yaw;
    int rear;
    // The expected tube for draws 0 to 3. A sector with a single tube repeats it, since every draw
    // has to end there.
    std::vector<int> tubes;
    // Heading of the sector relative to the body, in radians.
    float offset;
  } cases[] = {
      {1.0f, 0, {1, 4, 5, 8}, kPi / 3.0f},
      {3.0f, 0, {25, 25, 25, 25}, kPi},
      {-3.0f, 0, {26, 26, 26, 26}, kPi},
      {-1.0f, 0, {13, 16, 17, 19}, 5.0f * kPi / 3.0f},
      {1.0f - kPi, 1, {1, 4, 5, 8}, kPi / 3.0f},  // turned back by the rear fire
  };
  for (const auto& c : cases)
    for (int draw = 0; draw < 4; ++draw) {
      SCOPED_TRACE(testing::Message() << "yaw " << c.yaw << " draw " << draw);
      created.clear();
      Aim(w, ship, c.yaw, c.rear);
      // Fixes the outcome of the pick among four. Nothing may draw from the generator between this
      // line and the shot.
      korv::srand(testsupport::SeedForDraw(draw, 4));
      w->FireShot(10.0f, static_cast<int>(ship->props.id));
      ASSERT_EQ(created.size(), 1u);
      EXPECT_EQ(created[0].class_name, "_torpedo");
      const std::string tube = testsupport::Format("_respawn_%02d_torpedo", c.tubes[static_cast<size_t>(draw)]);
      Vec3 at;
      ASSERT_TRUE(w->GetNodeWorldPos(tube.c_str(), &at));
      // Creation parameters hold whole coordinates, so the node position is cut the same way.
      // Their y is the z axis of the world.
      EXPECT_EQ(created[0].x, static_cast<int>(at.x));
      EXPECT_EQ(created[0].y, static_cast<int>(at.z));
      // Launched at 55 along the sector's heading.
      const UnitRocket* torpedo = LastProjectile();
      ASSERT_NE(torpedo, nullptr);
      // For the first case this is 0.5 + pi/3 = 1.547, which gives a speed of about 1.30 in x and
      // 54.98 in z.
      const float yaw = 0.5f + c.offset;
      EXPECT_NEAR(torpedo->start_speed.x, 55.0f * std::cos(yaw), 1e-2f);
      EXPECT_NEAR(torpedo->start_speed.z, 55.0f * std::sin(yaw), 1e-2f);
    }
  w->props.the_attack.bullet_ptr = nullptr;
}

// Each model has the muzzles of one tower only. A shot shows one effect per muzzle of the tower
// that the rear flag selects: three in front, two at the rear, and none when the selected tower is
// the one the model lacks.
TEST_F(ShipTypes, AWreckerFiresItsGunsAtLandTargetsFromTheTowerFacingThem) {
  NamedNodeModel front({{"_shot01_tower1", {5, 4, 1}}, {"_shot02_tower1", {5, 4, 0}}, {"_shot03_tower1", {5, 4, -1}}});
  NamedNodeModel rear({{"_shot04_tower2", {-5, 4, 1}}, {"_shot05_tower2", {-5, 4, -1}}});
  Entity* tank = Target(UNIT_HEAVY_GROUND);
  const struct {
    const NamedNodeModel* model;
    int rear;
    int shots;
  } cases[] = {{&front, 0, 3}, {&front, 1, 0}, {&rear, 1, 2}, {&rear, 0, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "rear " << c.rear << " expecting " << c.shots);
    auto* w = Create<UnitWrecker>("UnitWrecker", 41, c.model);
    w->target_class = UNIT_HEAVY_GROUND;
    Aim(w, tank, 0.3f, c.rear);
    const int before = Effects();
    w->FireShot(10.0f, static_cast<int>(tank->props.id));
    EXPECT_EQ(Effects() - before, c.shots);
    // The list is not cleared between the cases, so this also shows that no earlier case launched
    // a projectile.
    EXPECT_TRUE(created.empty());
    w->props.the_attack.bullet_ptr = nullptr;
  }
}

// The target's class chooses the weapon. Aircraft draw between launchers 13 and 15, a building
// between 14 and 16, and a ship gets all six guns and no rocket.
TEST_F(ShipTypes, AZenitUsesItsLaunchersAgainstAircraftAndLandAndItsGunsAgainstShips) {
  std::vector<std::pair<std::string, Vec3>> nodes;
  std::vector<std::string> smokes;
  for (int k = 3; k <= 6; ++k) {
    nodes.push_back({testsupport::Format("_shot1%d_rocket", k), {float(k), 3, 1}});
    nodes.push_back({testsupport::Format("_respawn_1%d", k), {float(k), 3, 0}});
    smokes.push_back(testsupport::Format("_normal_smoke1%d", k));
  }
  // (g + 2) / 3 in whole numbers puts muzzles 1 to 3 on tower 1 and 4 to 6 on tower 2.
  for (int g = 1; g <= 6; ++g)
    nodes.push_back({testsupport::Format("_shot%02d_tower_%d", g, (g + 2) / 3), {4, float(g), 1}});
  NamedNodeModel model(nodes, smokes);
  const struct {
    const char* what;
    int targetClass, kind, draw;
    const char* projectile;
    // Last digit of the launcher's number, which is also the x of its nodes. It is 0 where no
    // launcher fires.
    int launcher;
  } cases[] = {
      {"aircraft, first draw", UNIT_AIR, TEMPLATE_UNIT, 0, "_rocket_airattack", 3},
      {"aircraft, second draw", UNIT_AIR, TEMPLATE_UNIT, 1, "_rocket_airattack", 5},
      {"building, first draw", -1, TEMPLATE_BUILDING, 0, "_rocket_bighead", 4},
      {"building, second draw", -1, TEMPLATE_BUILDING, 1, "_rocket_bighead", 6},
      {"ship", UNIT_WATER, TEMPLATE_UNIT, 0, nullptr, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    created.clear();
    auto* z = Create<UnitZenit>("UnitZenit", 43, &model);
    // A building has the target class -1. Its template gets 0 as unit type instead, while the ship
    // below is given the -1 itself.
    Entity* target = Target(c.targetClass < 0 ? 0 : c.targetClass, c.kind);
    z->target_class = c.targetClass;
    Aim(z, target, 0.2f, 0);
    korv::srand(testsupport::SeedForDraw(c.draw, 2));
    const int before = Effects();
    z->FireShot(10.0f, static_cast<int>(target->props.id));
    if (!c.projectile) {
      EXPECT_EQ(Effects() - before, 6);
      EXPECT_TRUE(created.empty());
    } else {
      EXPECT_EQ(Effects() - before, 1);
      ASSERT_EQ(created.size(), 1u);
      EXPECT_EQ(created[0].class_name, c.projectile);
      Vec3 at;
      ASSERT_TRUE(z->GetNodeWorldPos(testsupport::Format("_respawn_1%d", c.launcher).c_str(), &at));
      EXPECT_EQ(created[0].x, static_cast<int>(at.x));
      EXPECT_TRUE(model.Running(z, testsupport::Format("_normal_smoke1%d", c.launcher).c_str()));
    }
    z->props.the_attack.bullet_ptr = nullptr;
  }
}

// A second of service is worth up to 10 health and 50 energy, limited by what the aircraft lacks
// and by the carrier's own energy. With 24 energy there is no repair, but the repair order still
// goes out with amount 0, and the 24 are passed on as energy.
TEST_F(ShipTypes, ATitanServicesTheAircraftOnBoardOnceASecondAndTellsThePeersWhatItGave) {
  const struct {
    const char* what;
    int titanEnergy, health, energy;
    int healthAfter, energyAfter;
    std::vector<std::pair<int, int>> orders;  // kind, amount
  } cases[] = {
      // 2.5 seconds: up to 25 health and 125 energy.
      {"plenty of energy", 10000, 100, 0, 125, 125, {{11, 25}, {12, 125}}},
      {"little missing", 10000, 195, 990, 200, 1000, {{11, 5}, {12, 10}}},
      {"too little energy to repair", 24, 100, 0, 100, 24, {{11, 0}, {12, 24}}},
  };
  std::vector<GameServer::ServiceOrderRecord> orders;
  theGameServer().NetworkGameActive = true;
  theGameServer().recordServiceOrders = &orders;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    orders.clear();
    auto* titan = Create<UnitTitan>("UnitTitan", 37);
    titan->is_local = 1;
    titan->props.energy = c.titanEnergy;
    UnitTemplate* t = Template(12, TEMPLATE_UNIT);
    t->unit_type = UNIT_AIR;
    Entity* plane = Make<Entity>(0, t);
    plane->props.health_max = 200;
    plane->props.health = c.health;
    plane->props.energy_max = 1000;
    plane->props.energy = c.energy;
    UnitTemplate* lt = Template(5, TEMPLATE_UNIT);
    lt->unit_type = UNIT_LIGHT_GROUND;
    // Badly damaged and first in the cargo, so a service that did not look at the unit type would
    // show on it.
    Entity* buggy = Make<Entity>(0, lt);
    buggy->props.health_max = 200;
    buggy->props.health = 1;
    titan->props.cargo = {buggy, plane};

    titan->Update(10.0f);  // only records the time
    titan->Update(10.5f);  // less than a second later
    EXPECT_EQ(plane->props.health, c.health);
    // The update at 10.5 must not have moved the recorded time. Counted from 10.0 the service
    // covers 2.5 seconds and gives 25 health. Counted from 10.5 it would be 2 seconds and 20
    // health.
    titan->Update(12.5f);
    EXPECT_EQ(plane->props.health, c.healthAfter);
    EXPECT_EQ(plane->props.energy, c.energyAfter);
    EXPECT_EQ(buggy->props.health, 1);
    ASSERT_EQ(orders.size(), c.orders.size());
    for (size_t i = 0; i < orders.size(); ++i) {
      EXPECT_EQ(orders[i].unit, titan->props.id);
      EXPECT_EQ(orders[i].target, plane->props.id);
      EXPECT_EQ(orders[i].kind, c.orders[i].first);
      EXPECT_EQ(orders[i].amount, c.orders[i].second);
    }
    // Leaves the carrier without pointers to its cargo before the entities are taken down.
    titan->props.cargo.clear();
  }
}

TEST_F(ShipTypes, ATitansUpgradeIsPaidFromTheStoreAndLimitedByIt) {
  // A level costs 70: three levels take 210 from 1000, 150 pays for two and leaves 10, and 69 is
  // one short of the first. The first case stops at 3 because that is the researched level, not
  // because the store runs out.
  const struct {
    float store;
    int upgradeAfter;
    float storeAfter;
  } cases[] = {{1000.0f, 3, 790.0f}, {150.0f, 2, 10.0f}, {69.0f, 0, 69.0f}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.store);
    auto* titan = Create<UnitTitan>("UnitTitan", 37);
    titan->props.energy = 1000;
    UnitTemplate* t = Template(12, TEMPLATE_UNIT);
    t->unit_type = UNIT_AIR;
    Entity* plane = Make<Entity>(0, t);
    testsupport::MarkResearched(testsupport::BuildTechTree(0, {t}), t, 3);
    thePlayerTable().records[0].resources[RES_ENERGY] = c.store;
    titan->Upgrade(static_cast<int>(plane->props.id), -1);
    EXPECT_EQ(plane->props.upgrade, c.upgradeAfter);
    EXPECT_EQ(thePlayerTable().records[0].resources[RES_ENERGY], c.storeAfter);
    EXPECT_EQ(titan->props.energy, 1000);  // the carrier's own energy is not spent
  }
}

// Four units of space are free, so size 4 just fits and size 5 does not. The aircraft and the ship
// have size 1, so they can only be refused for their class.
TEST_F(ShipTypes, AnAlligatorTakesOnlyGroundUnitsThatFit) {
  auto* alligator = Create<UnitAlligator>("UnitAlligator", 1);
  alligator->props.cargo_free = 4;
  const struct {
    int unitClass, size;
    bool fits;
  } cases[] = {{UNIT_LIGHT_GROUND, 4, true},  {UNIT_HEAVY_GROUND, 3, true}, {UNIT_LIGHT_GROUND, 5, false},
               {UNIT_AIR, 1, false},          {UNIT_WATER, 1, false}};
  for (const auto& c : cases) {
    UnitTemplate* t = testsupport::WithCargoSize(Template(5, TEMPLATE_UNIT), c.unitClass, c.size);
    EXPECT_EQ(alligator->HasCargoSpaceFor(t), c.fits) << c.unitClass << " " << c.size;
  }
}

}  // namespace
