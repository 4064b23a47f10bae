// The five aircraft types: their classes, altitudes, buttons and debris; the gunship's burst, its
// gatlings and its absence from radar; the Genom's rocket tubes, the Ghost's bomb, the Crux's
// cargo rule and the Exterminator's climb.
#include <gtest/gtest.h>

#include <cmath>
#include <deque>
#include <memory>
#include <string>
#include <typeinfo>
#include <vector>

#include "core/EngineServices.h"
#include "core/ObjectFactory.h"
#include "objects/Bullet.h"
#include "objects/EntityFlags.h"
#include "objects/EntityWorldFixture.h"
#include "objects/ObjectClasses.h"
#include "objects/WeaponEffectTable.h"
#include "render/AnimPose.h"
#include "render/ParticleEmitter.h"
#include "services/GameRandom.h"
#include "services/Quat.h"
#include "support/ClassUnits.h"
#include "support/EntityLists.h"
#include "support/NodeModel.h"
#include "support/TemplateFixture.h"
#include "units/AircraftTypes.h"
#include "units/UnitClasses.h"
#include "units/UnitRocket.h"
#include "units/UnitShots.h"

namespace {

using testsupport::NamedNodeModel;

constexpr float kPi = 3.14159265358979f;

// A seed whose first draw modulo 10 is want.
unsigned SeedForDraw(int want) {
  // Tries seeds from 1 upward, so want must lie in 0 to 9 or the loop finds no match. The
  // generator is left one draw past the seed, which is why callers pass the result to korv::srand
  // again before the shot.
  for (unsigned s = 1;; ++s) {
    korv::srand(s);
    if (korv::rand() % 10 == want) return s;
  }
}

// Fixture that gives a shot what it looks up: a land grid, a weapon effect with a shot object, and
// templates for the rocket and the bomb. Shot effects are counted through player 10's entities,
// while rockets and bombs are read from the recorded creations and from player 11's list.
class AircraftTypesTest : public EntityWorld {
 protected:
  void SetUp() override {
    EntityWorld::SetUp();
    DestroyAllParticleEmitters();
    // Both registrations come before any Create call, which finds its class by name in the
    // factory.
    RegisterObjectClasses();
    RegisterUnitClasses();
    grid = LandGrid();
    // The shot effect: an object without emitters, so its length is -1.
    flash_anim.reset(ConstAnim::create(1));
    flash_anim->set_root(flash_anim->add_node("fire", ANIM_NODE_EMPTY, nullptr));
    flash_anim->finish();
    testsupport::AddListedTemplate(store, "flash", TEMPLATE_OBJECT, 76, 0).state_anims = {flash_anim.get()};
    // Ties the weapon effect gun to the flash object, so a shot from an existing node leaves an
    // entity that Effects can count.
    theWeaponEffectTable().SetField(theWeaponEffectTable().Add("gun"), WeaponEffectTable::FIELD_SHOT_OBJECT, "flash");
    testsupport::AddListedTemplate(store, "_rocket_basic", TEMPLATE_UNIT, 45, 0);
    testsupport::AddListedTemplate(store, "_littleboy", TEMPLATE_UNIT, 45, 0);
    theGameServer().recordCreations = &created;
  }
  void TearDown() override {
    // The server holds a bare pointer to a member of this fixture, so it is dropped before
    // anything else is taken down. Entities are deleted while the grid, their templates and the
    // template lists still exist.
    theGameServer().recordCreations = nullptr;
    testsupport::DeleteAllEntities();
    theBulletList().Clear();
    grid.reset();
    EntityWorld::TearDown();
    theTemplateLists().Clear();
    theWeaponEffectTable().Clear();
    DestroyAllParticleEmitters();
  }
  // An aircraft of the factory's class for the name, in the air at (300, 300) with the model.
  template <typename T>
  T* Create(const char* cls, int type, const NamedNodeModel* model = nullptr, int player = 0) {
    // The movement and unit type are set before the unit is built from the template, so the new
    // object is an aircraft from the start.
    UnitTemplate* t = Template(type, TEMPLATE_UNIT);
    t->move_type = MOVE_AIR;
    t->unit_type = UNIT_AIR;
    T* u = testsupport::CreateOfClass<T>(cls, t, player);
    if (!u) return nullptr;
    // The model has to be attached before InitModel, so that node indices such as gatling1_node
    // are looked up in it. Without a model the unit is still initialised, which is enough for the
    // tests that fire nothing.
    if (model) theEngineServices().SetEntityModel(u, model->anim.get());
    u->InitModel();
    return u;
  }
  // An enemy of player 1 of the unit class and movement type, 100 units ahead.
  Entity* Target(int unitClass, int moveType) {
    auto* target = new Entity();
    UnitTemplate* t = Template(unitClass == UNIT_AIR ? 43 : 5, TEMPLATE_UNIT);
    t->unit_type = unitClass;
    t->move_type = moveType;
    target->tmpl = t;
    testsupport::AdoptEntity(target, 1);
    target->props.anim_position = {400.0f, 0.0f, 300.0f};
    return target;
  }
  // Walks the list of player 10, where shot effects arrive. The list keeps growing within a test,
  // so callers either subtract an earlier count or expect the running total.
  static int Effects() {
    int n = 0;
    for (Entity* e = thePlayerTable().records[10].first_entity; e; e = e->next) ++n;
    return n;
  }
  // Aims at the target with a bullet landing beside it.
  void Aim(UnitBase* u, Entity* target, float fireTime = 0.5f) {
    // The attack only borrows this fixture member. Tests that call Aim set bullet_ptr back to null
    // before TearDown deletes the units, so that no unit still points at a bullet it does not own.
    bullet.impact = {400.0f, 2.0f, 300.0f};
    bullet.flight_time = 1.5f;
    AttackRecord& a = u->props.the_attack;
    a.target_id = static_cast<int>(target->props.id);
    a.fire_time = fireTime;
    a.bullet_ptr = &bullet;
  }

  std::unique_ptr<Grid> grid;
  // A deque leaves its earlier elements in place when more are appended, so references to
  // templates already listed stay valid; a vector could move them.
  std::deque<UnitTemplate> store;
  std::unique_ptr<ConstAnim> flash_anim;
  std::vector<EntityCreateParams> created;
  Bullet bullet;
};

TEST_F(AircraftTypesTest, EachTypeHasItsClassAltitudeButtonsAndDebris) {
  const struct {
    const char* cls;
    int type;
    const std::type_info& klass;
    int altitude;
    float shotTime;  // 0: the unit's own
    std::vector<int> secondary;
    int deaths;
    const char* lastDeath;
  } cases[] = {
      {"UnitCrux", 9, typeid(UnitCrux), 60, 0.0f, {0x200004a, 0x200004b}, 3, "_death02_explo"},
      {"UnitEID", 12, typeid(UnitEID), 40, 0.005f, {0x200004a, 0x200004b, 0x2000043}, 1, "_death01_explo"},
      {"UnitExterminator", 13, typeid(UnitExterminator), 60, 0.0f, {0x200004a, 0x200004b}, 5, "_death03_explo"},
      {"UnitGenom", 16, typeid(UnitGenom), 48, 0.015f, {0x200004a, 0x200004b}, 3, "_death02_explo"},
      {"UnitGhost", 17, typeid(UnitGhost), 48, 0.02f, {0x200004a, 0x200004b}, 3, "_death02_explo"},
  };
  // The default taken from a bare UnitBase, so rows with shotTime 0 follow that default if it
  // changes.
  const float plain = UnitBase().shot_time_per_unit;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.cls);
    auto* a = Create<AircraftUnit>(c.cls, c.type);
    ASSERT_NE(a, nullptr);
    // typeid on the dereferenced pointer gives the class of the object itself, so a factory that
    // built a plain AircraftUnit would fail here.
    EXPECT_EQ(typeid(*a), c.klass);
    EXPECT_EQ(a->GetFlightAltitude(), c.altitude);
    // In the air at the altitude, and GetPosition gives the ground back.
    EXPECT_EQ(a->props.height, c.altitude);
    // The height starts at -1 so that a call that leaves it unwritten is noticed. For the Crux the
    // stored height is 60, and taking off the altitude of 60 gives 0.
    int x = 0, y = 0, h = -1;
    a->GetPosition(&x, &y, &h);
    EXPECT_EQ(h, 0);
    EXPECT_FLOAT_EQ(a->shot_time_per_unit, c.shotTime ? c.shotTime : plain);
    a->RegisterCommands();
    EXPECT_EQ(a->props.secondary_commands, c.secondary);
    // Only the armed ones have an attack button.
    const bool transport = c.klass == typeid(UnitCrux) || c.klass == typeid(UnitEID);
    EXPECT_EQ(a->props.primary_commands[1], transport ? 0x200003c : 0x2000041);
    // An ASSERT, because the lines below index the arrays with this count less one. The node
    // number does not follow the count: the Exterminator's fifth entry is a _death03 node.
    ASSERT_EQ(a->death_count, c.deaths);
    EXPECT_STREQ(a->death_nodes[c.deaths - 1], c.lastDeath);
    EXPECT_STREQ(a->death_objects[c.deaths - 1], c.klass == typeid(UnitEID) ? "ex_shotdetect_rocket_basic" : "ex_destruction_05");
    EXPECT_STREQ(a->death_sounds[c.deaths - 1], c.klass == typeid(UnitEID) ? "06se_detect_01" : "05dd_death_01");
    EXPECT_FLOAT_EQ(a->death_times[c.deaths - 1], 0.9f);
  }
  // The Exterminator aims its beam without turning its body.
  EXPECT_FALSE(Create<UnitExterminator>("UnitExterminator", 13)->props.flags & kEntityFlagTurnsToFire);
  EXPECT_TRUE(Create<UnitGhost>("UnitGhost", 17)->props.flags & kEntityFlagTurnsToFire);
}

TEST_F(AircraftTypesTest, TheGunshipsBurstLastsThreeSecondsAndItsShellsFlyEvenWithoutAGun) {
  // Both models can play the shell animations, but only the first has the shot nodes. The second
  // therefore shows that the shells do not depend on the nodes that place the shot effects.
  NamedNodeModel both({{"_shot01", {8, 3, 2}}, {"_shot02", {8, -3, 2}}}, {"_shell01", "_shell02"});
  NamedNodeModel none({{"nose", {8, 0, 2}}}, {"_shell01", "_shell02"});
  Entity* target = Target(UNIT_HEAVY_GROUND, MOVE_CHAIN);
  for (const auto& [model, shots] : {std::pair{&both, 2}, std::pair{&none, 0}}) {
    auto* eid = Create<UnitEID>("UnitEID", 12, model);
    Aim(eid, target);
    // Effects of the first model are still in the list when the second one fires, so only the
    // difference counts.
    const int before = Effects();
    eid->FireShot(10.0f, static_cast<int>(target->props.id));
    EXPECT_EQ(Effects() - before, shots);
    // Three seconds is a lower bound, not a fixed length: the 0.5 set by Aim is raised to 3, while
    // the 4.5 below is kept.
    EXPECT_FLOAT_EQ(eid->props.the_attack.fire_time, 3.0f);
    EXPECT_TRUE(model->Running(eid, "_shell01"));
    EXPECT_TRUE(model->Running(eid, "_shell02"));
    // A longer burst stays; a target that is gone changes nothing.
    eid->props.the_attack.fire_time = 4.5f;
    eid->FireShot(10.0f, static_cast<int>(target->props.id));
    EXPECT_FLOAT_EQ(eid->props.the_attack.fire_time, 4.5f);
    eid->props.the_attack.fire_time = 0.5f;
    // No entity has the id -1, and the raise to three seconds is skipped as well, so 0.5 stays.
    eid->FireShot(10.0f, -1);
    EXPECT_FLOAT_EQ(eid->props.the_attack.fire_time, 0.5f);
    eid->props.the_attack.bullet_ptr = nullptr;
  }
}

TEST_F(AircraftTypesTest, TheGunshipSpinsItsGatlingsAndPitchesItsNose) {
  NamedNodeModel model({{"GATLING_1", {4, 3, 1}}, {"GATLING_2", {4, -3, 1}}});
  auto* eid = Create<UnitEID>("UnitEID", 12, &model);
  // An index of -1 would mean that InitModel did not find the node, and the matrix checks below
  // would have nothing to read.
  ASSERT_NE(eid->gatling1_node, -1);
  const struct {
    int state;
    float f, spin;
  } cases[] = {{UAST_PRE_FIRE, 0.25f, 2.5f * kPi}, {UAST_FIRE, 0.25f, 30.0f * kPi}, {UAST_FIRE, 0.75f, 67.5f * kPi},
               {UAST_TURN, 0.5f, 0.0f}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.state << " " << c.f);
    // Set anew for each case, as the hook derives the turn-back time from the size of the pitch:
    // -0.4 gives 0.4.
    eid->props.the_attack.pitch = -0.4f;
    AttackFrame frame;
    frame.state = static_cast<float>(c.state);
    frame.fraction = c.f;
    frame.gun_pitch = 0.3f;
    frame.yaw = 1.0f;
    eid->FlightFrameHook(20.0f, &frame);
    EXPECT_FLOAT_EQ(eid->props.the_attack.turn_back_time, 0.4f);
    // Only the angle within one turn shows in the matrix: 2.5 pi and 67.5 pi both give a cosine of
    // 0 and a sine of size 1, while 30 pi gives 1 and 0. Both barrels are held to the same angle.
    for (int node : {eid->gatling1_node, eid->gatling2_node}) {
      const Matrix4* m = eid->props.pose->get_matrix(node);
      ASSERT_NE(m, nullptr);
      // About the rest x axis: the cosine and sine of the spin in the y-z block.
      EXPECT_NEAR(m->m[5], std::cos(c.spin), 1e-3f);
      // Compared by size only, which leaves the direction of the spin open.
      EXPECT_NEAR(std::fabs(m->m[6]), std::fabs(std::sin(c.spin)), 1e-3f);
    }
  }
  // The body: pitched by the gun's angle, then turned to the heading.
  Quat p, y, want;
  const Vec3 pitchAxis = {0, 0, -1}, up = {0, 1, 0};
  p.FromAxisAngle(&pitchAxis, 0.3f);
  y.FromAxisAngle(&up, 1.0f);
  p.Multiply(&y, &want);
  // The dot product of two unit quaternions is 1 or -1 when they describe the same rotation, since
  // q and -q turn a body alike; hence the absolute value.
  EXPECT_NEAR(std::fabs(eid->props.orientation.x * want.x + eid->props.orientation.y * want.y +
                        eid->props.orientation.z * want.z + eid->props.orientation.w * want.w),
              1.0f, 1e-5f);
}

TEST_F(AircraftTypesTest, TheGunshipIsNeverMarkedOnRadarButCanBeSeen) {
  auto* eid = Create<UnitEID>("UnitEID", 12, nullptr, 1);
  // The control: a Genom of the same player at the same spot does get marked, so the gunship's
  // empty mask cannot come from the distance or the observer.
  auto* genom = Create<UnitGenom>("UnitGenom", 16, nullptr, 1);
  auto* observer = Create<UnitGenom>("UnitGenom", 16, nullptr, 0);
  // Both ranges far exceed the 30 units between the observer and the spot, so range decides
  // nothing here.
  observer->props.radar_range = 1000;
  observer->props.sight_range = 1000;
  const Vec3 near = {330.0f, 40.0f, 300.0f};
  eid->MarkOnRadarOf(observer, &near);
  genom->MarkOnRadarOf(observer, &near);
  EXPECT_EQ(eid->props.radar_mask, 0u);
  EXPECT_NE(genom->props.radar_mask, 0u);
  EXPECT_FALSE(eid->tmpl->flags & kTemplateFlagRadarVisible);
  // Sight is tested apart from radar: the same observer sees the gunship at the very spot where
  // its radar mask stayed 0.
  EXPECT_TRUE(observer->CanSeeAt(eid, &near, 0, observer->props.direction));
}

TEST_F(AircraftTypesTest, AGenomFiresARocketOnlyFromAWholeTubeAndGatlingsAtGroundTargets) {
  // Tubes 1..10 along the wings, tube 4 without its launch point.
  std::vector<std::pair<std::string, Vec3>> nodes = {{"_shot11_gatling", {6, 2, 1}}, {"_shot12_gatling", {6, -2, 1}}};
  char name[24];
  for (int n = 1; n <= 10; ++n) {
    std::snprintf(name, sizeof name, "_shot%02d_rocket", n);
    nodes.push_back({name, {4, float(n), 1}});
    std::snprintf(name, sizeof name, "_respawn_%02d_rocket", n);
    // Tube 4 gets its shot node but no respawn node, which makes it the one tube that is not
    // whole.
    if (n != 4) nodes.push_back({name, {3, float(n), 1}});
  }
  NamedNodeModel model(nodes, {"_normal_smoke01", "_normal_smoke02"});
  Entity* plane = Target(UNIT_AIR, MOVE_AIR);

  // Tube 4 drawn: no shot, no rocket, no smoke; the attack's bullet still flies to its target.
  auto* broken = Create<UnitGenom>("UnitGenom", 16, &model);
  Aim(broken, plane, 0.25f);
  auto* flying = new Bullet();  // the bullet list owns it once fired
  flying->impact = bullet.impact;
  flying->flight_time = bullet.flight_time;
  broken->props.the_attack.bullet_ptr = flying;
  // The pre-fire phase began at 10 and lasts 0 seconds, so the step at 10.5 moves on to UAST_FIRE
  // and fires. Going through AttackSequenceStep rather than FireShot also covers the release of
  // the bullet.
  broken->props.the_attack.state = UAST_PRE_FIRE;
  broken->props.the_attack.state_start = 10.0f;
  broken->props.the_attack.pre_fire_time = 0.0f;
  // The tube is the draw plus one: a draw of 3 picks tube 4, and the 6 used further down picks
  // tube 7.
  korv::srand(SeedForDraw(3));
  AttackFrame f;
  ASSERT_EQ(broken->AttackSequenceStep(10.5f, &f), 0);
  EXPECT_EQ(broken->props.the_attack.state, UAST_FIRE);
  EXPECT_TRUE(created.empty());
  EXPECT_EQ(Effects(), 0);
  EXPECT_FALSE(model.Running(broken, "_normal_smoke01"));
  EXPECT_FALSE(model.Running(broken, "_normal_smoke02"));
  EXPECT_TRUE(theBulletList().IsActive(flying));
  theBulletList().Clear();
  // The list has just been cleared of the bullet it owned, so the attack must not keep pointing at
  // it.
  broken->props.the_attack.bullet_ptr = nullptr;

  // Tube 7: the shot, a rocket of player 11 from its launch point, the second smoke.
  auto* genom = Create<UnitGenom>("UnitGenom", 16, &model);
  Aim(genom, plane);
  korv::srand(SeedForDraw(6));
  genom->FireShot(10.0f, static_cast<int>(plane->props.id));
  // The broken tube left no effect behind, so the total is the single flash of tube 7.
  EXPECT_EQ(Effects(), 1);
  ASSERT_EQ(created.size(), 1u);
  EXPECT_EQ(created[0].class_name, "_rocket_basic");
  // The rocket belongs to player 11 and not to player 0, who owns the Genom; that is also why it
  // is looked up in record 11 below.
  EXPECT_EQ(created[0].owner, 11);
  Vec3 launch;
  ASSERT_TRUE(genom->GetNodeWorldPos("_respawn_07_rocket", &launch));
  // The creation request carries whole numbers, so the launch point's height is cut to an int
  // before comparing.
  EXPECT_EQ(created[0].height, static_cast<int>(launch.y));
  EXPECT_FALSE(model.Running(genom, "_normal_smoke01"));
  EXPECT_TRUE(model.Running(genom, "_normal_smoke02"));
  auto* rocket = dynamic_cast<UnitRocket*>(thePlayerTable().records[11].first_entity);
  ASSERT_NE(rocket, nullptr);
  EXPECT_FLOAT_EQ(rocket->gravitation, 2.0f);

  // A ground target: both gatlings, no rocket.
  created.clear();
  genom->FireShot(10.0f, static_cast<int>(Target(UNIT_HEAVY_GROUND, MOVE_CHAIN)->props.id));
  // A running total: the one flash of the rocket shot plus one for each of the two gatlings.
  EXPECT_EQ(Effects(), 3);
  EXPECT_TRUE(created.empty());
  genom->props.the_attack.bullet_ptr = nullptr;
}

TEST_F(AircraftTypesTest, TheGhostBombsGroundTargetsAndOnlyShootsAtAircraft) {
  // The second model lacks the _bomb node. Its row expects neither effect nor bomb, so both hang
  // on that node, whereas the aircraft row expects the effect without the bomb.
  NamedNodeModel model({{"_bomb", {0, 0, -1}}}), bare({{"nose", {4, 0, 0}}});
  const struct {
    const char* what;
    const NamedNodeModel* model;
    int unitClass, moveType;
    int effects;
    bool bomb;
  } cases[] = {
      {"tank", &model, UNIT_HEAVY_GROUND, MOVE_CHAIN, 1, true},
      {"ship", &model, UNIT_WATER, MOVE_WATER, 1, true},
      {"aircraft", &model, UNIT_AIR, MOVE_AIR, 1, false},
      {"no bomb bay", &bare, UNIT_HEAVY_GROUND, MOVE_CHAIN, 0, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Emptied for each case, so that the size check sees only this shot's request.
    created.clear();
    const int before = Effects();
    auto* ghost = Create<UnitGhost>("UnitGhost", 17, c.model);
    Entity* target = Target(c.unitClass, c.moveType);
    Aim(ghost, target);
    ghost->FireShot(10.0f, static_cast<int>(target->props.id));
    EXPECT_EQ(Effects() - before, c.effects);
    ASSERT_EQ(created.size(), c.bomb ? 1u : 0u);
    if (c.bomb) {
      EXPECT_EQ(created[0].class_name, "_littleboy");
      auto* bomb = dynamic_cast<UnitRocket*>(thePlayerTable().records[11].first_entity);
      ASSERT_NE(bomb, nullptr);
      EXPECT_FLOAT_EQ(bomb->gravitation, 20.0f);
    }
    ghost->props.the_attack.bullet_ptr = nullptr;
  }
}

TEST_F(AircraftTypesTest, TheCruxTakesGroundUnitsThatFitOnlyWhenLanded) {
  auto* crux = Create<UnitCrux>("UnitCrux", 9);
  crux->props.cargo_capacity = 100;
  // Half of the capacity is taken, which shows that the free space is the limit: a tank of 50 fits
  // exactly, and one of 51 is refused although the capacity is 100.
  crux->props.cargo_free = 50;
  auto make = [&](int type, int cls, int size) { return testsupport::WithCargoSize(Template(type, TEMPLATE_UNIT), cls, size); };
  const UnitTemplate* soldier = make(22, UNIT_LIGHT_GROUND, 10);
  const UnitTemplate* tank = make(26, UNIT_HEAVY_GROUND, 50);
  const UnitTemplate* bigTank = make(21, UNIT_HEAVY_GROUND, 51);
  // The plane and the boat are as small as the soldier, so only their unit class can be the reason
  // for a refusal.
  const UnitTemplate* plane = make(16, UNIT_AIR, 10);
  const UnitTemplate* boat = make(27, UNIT_WATER, 10);
  const struct {
    const char* what;
    uint8_t status;
    int carrier;
    bool soldier, tank;
  } cases[] = {{"in the air", AircraftUnit::kInTheAir, -1, false, false},
               {"landed", AircraftUnit::kLanded, -1, true, true},
               {"in the air inside a carrier", AircraftUnit::kInTheAir, 0x10000001, true, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    crux->air_status = c.status;
    // A carrier id of -1 means the Crux is not being carried. With a real id it takes cargo even
    // though its status still says it is in the air.
    crux->props.transp_id = c.carrier;
    EXPECT_EQ(crux->HasCargoSpaceFor(soldier), c.soldier);
    EXPECT_EQ(crux->HasCargoSpaceFor(tank), c.tank);
    EXPECT_FALSE(crux->HasCargoSpaceFor(bigTank));
    EXPECT_FALSE(crux->HasCargoSpaceFor(plane));
    EXPECT_FALSE(crux->HasCargoSpaceFor(boat));
    // A null template is answered with false instead of being read.
    EXPECT_FALSE(crux->HasCargoSpaceFor(nullptr));
  }
}

TEST_F(AircraftTypesTest, TheExterminatorClimbsFiftyWhileAimingAndBurnsTheGroundBelow) {
  NamedNodeModel model({{"_shot01", {2, 0, -2}}});
  auto* ex = Create<UnitExterminator>("UnitExterminator", 13, &model);
  // Read once before the first frame. The hook must leave this height alone and work out the climb
  // afresh each time, or the offsets of successive cases would add up.
  const float base = static_cast<float>(ex->props.height);
  const struct {
    int state;
    float f, climb;
  } cases[] = {{UAST_TURN, 0.5f, 0.0f},  {UAST_PRE_FIRE, 0.25f, 25.0f}, {UAST_PRE_FIRE, 1.0f, 50.0f},
               {UAST_FIRE, 0.4f, 50.0f}, {UAST_FIRE, 0.875f, 25.0f},   {UAST_FIRE, 1.0f, 0.0f}};
  // A quarter into pre-fire the climb is halfway, at 25. While firing it still holds 50 at 0.4, is
  // halfway down at 0.875 and is back at the base height at 1.0, so the attack ends where it
  // began.
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.state << " " << c.f);
    AttackFrame frame;
    frame.state = static_cast<float>(c.state);
    frame.fraction = c.f;
    ex->FlightFrameHook(30.0f, &frame);
    // The hover bob depends on the time, so it is added for the same 30.0 that the hook was given.
    EXPECT_NEAR(ex->props.anim_position.y, base + c.climb + ex->HoverOffset(30.0f), 1e-3f);
    // The hook sets both durations whatever the state, as the turning case, which comes first,
    // already expects them.
    EXPECT_FLOAT_EQ(ex->props.the_attack.pre_fire_time, 3.0f);
    EXPECT_FLOAT_EQ(ex->props.the_attack.fire_time, 7.0f);
  }
  // The beam runs from the gun straight down to the ground.
  Entity* target = Target(UNIT_HEAVY_GROUND, MOVE_CHAIN);
  Aim(ex, target);
  ex->FireShot(10.0f, static_cast<int>(target->props.id));
  GridRay* ray = grid->active_rays();
  ASSERT_NE(ray, nullptr);
  EXPECT_EQ(ray->type, 10);
  EXPECT_EQ(ray->colour, 0x80ffc0e0u);
  EXPECT_EQ(ray->a.kind, 2);
  Vec3 gun;
  ASSERT_TRUE(ex->GetNodeWorldPos("_shot01", &gun));
  // The beam ends below the gun and not at the impact point (400, 2, 300) that Aim stored; its
  // height is that of the ground there.
  EXPECT_FLOAT_EQ(ray->b.point.x, gun.x);
  EXPECT_FLOAT_EQ(ray->b.point.y, grid->height_at(gun.x, gun.z));
  ex->props.the_attack.bullet_ptr = nullptr;
}

}  // namespace
