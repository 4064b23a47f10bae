// The infantry types, the mine and the light turreted vehicles: their own classes from the factory,
// bullet flight times and pre-fire pauses, laying mines, the rockets of the heavy infantry, the
// mine's marker and self-destruction, the radar dish, the spinning barrels, the rolling wheels and
// the ranger's machine guns.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <deque>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/EngineServices.h"
#include "core/ObjectFactory.h"
#include "objects/Bullet.h"
#include "objects/EntityFlags.h"
#include "objects/EntityWorldFixture.h"
#include "objects/ObjectClasses.h"
#include "objects/SightManager.h"
#include "objects/WeaponEffectTable.h"
#include "render/AnimPose.h"
#include "render/ConstAnim.h"
#include "render/ParticleEmitter.h"
#include "services/Quat.h"
#include "support/EmitterRecord.h"
#include "support/ClassUnits.h"
#include "support/EntityLists.h"
#include "support/NodeModel.h"
#include "support/TemplateFixture.h"
#include "units/InfantryTypes.h"
#include "units/LightVehicles.h"
#include "units/UnitClasses.h"
#include "units/UnitMine.h"
#include "units/UnitPath.h"
#include "units/UnitRocket.h"
#include "units/UnitShots.h"

namespace {

constexpr float kPi = 3.14159265358979f;

using testsupport::NamedNodeModel;

// Builds the expected node matrices through Quat, so a test can state a pose as an axis and an
// angle. Callers pass axes of unit length.
Matrix4 Rotation(const Vec3& axis, float angle) {
  Quat q;
  q.FromAxisAngle(&axis, angle);
  Matrix4 m;
  q.ToMatrix(&m);
  return m;
}

void ExpectMatrix(const Matrix4* got, const Matrix4& want, const char* what) {
  // A fatal failure in a helper returns from the helper alone: a missing matrix is reported
  // without being read, and the calling test goes on.
  ASSERT_NE(got, nullptr) << what;
  for (int i = 0; i < 16; ++i) EXPECT_NEAR(got->m[i], want.m[i], 1e-4f) << what << " " << i;
}

// The fixture gives the factory its classes and sets up the few templates that shots and mines
// look up by name: the flash, two rockets and the mine. Units come from Create, opponents from
// Target, and each creation the game server sees is recorded in created.
class UnitTypesTest : public EntityWorld {
 protected:
  void SetUp() override {
    EntityWorld::SetUp();
    DestroyAllParticleEmitters();
    // Both registrations must precede Create, which asks the factory for a class by its name.
    RegisterObjectClasses();
    RegisterUnitClasses();
    // The shot effect: an object without emitters, so it has no end of its own (-1).
    flash_anim.reset(ConstAnim::create(1));
    flash_anim->set_root(flash_anim->add_node("fire", ANIM_NODE_EMPTY, nullptr));
    flash_anim->finish();
    UnitTemplate& flash = testsupport::AddListedTemplate(store, "flash", TEMPLATE_OBJECT, 76, 0);
    // The template keeps a bare pointer; flash_anim owns the animation and has to outlive the
    // effects that play it.
    flash.state_anims = {flash_anim.get()};
    // A weapon effect names its shot object by template name, so "flash" must match the template
    // listed above.
    theWeaponEffectTable().SetField(theWeaponEffectTable().Add("gun"), WeaponEffectTable::FIELD_SHOT_OBJECT, "flash");
    testsupport::AddListedTemplate(store, "_rocket_small", TEMPLATE_UNIT, 45, 0);
    testsupport::AddListedTemplate(store, "_rocket_basic", TEMPLATE_UNIT, 45, 0);
    // The pointer is kept so that a test can change the mine's movement type between cases.
    mine_template = &testsupport::AddListedTemplate(store, "_mine", TEMPLATE_UNIT, 80, 0);
    mine_template->move_type = MOVE_INFANTRY;
    theGameServer().recordCreations = &created;
  }
  void TearDown() override {
    // Recording stops first, since created is a member and goes away with the fixture.
    theGameServer().recordCreations = nullptr;
    // Entities point at templates and models, so they are deleted before the template lists are
    // cleared.
    testsupport::DeleteAllEntities();
    EntityWorld::TearDown();
    theTemplateLists().Clear();
    theWeaponEffectTable().Clear();
    DestroyAllParticleEmitters();
  }
  // A unit of the class the factory makes for the name, at (300, 300) facing 0, with the model.
  template <typename T = UnitBase>
  T* Create(const char* cls, int type, int player = 0, const ConstAnim* model = nullptr) {
    // The movement type is set on the template before the unit is made from it.
    UnitTemplate* t = Template(type, TEMPLATE_UNIT);
    t->move_type = GetDefaultMoveType(type);
    T* u = testsupport::CreateOfClass<T>(cls, t, player);
    if (!u) return nullptr;
    u->props.speed = 1.0f;
    // The model has to be in place before InitModel, where the unit finds its nodes. Without a
    // model the unit is still initialised, just with no named parts.
    if (model) theEngineServices().SetEntityModel(u, const_cast<ConstAnim*>(model));
    u->InitModel();
    return u;
  }
  // An enemy unit of player 1; like every entity here it is deleted with the players' lists.
  Entity* Target(float x) {
    auto* target = new Entity();
    // The z of 300 matches the units' own place, so the distance to a unit at x 300 is simply x -
    // 300.
    target->tmpl = Template(5, TEMPLATE_UNIT);
    testsupport::AdoptEntity(target, 1);
    target->props.anim_position = {x, 0.0f, 300.0f};
    return target;
  }
  // Shot effects made so far (neutral player's objects).
  static int Effects() {
    // Effects of earlier shots stay in the list, so a test that fires more than once compares the
    // count before and after.
    int n = 0;
    for (Entity* e = thePlayerTable().records[10].first_entity; e; e = e->next) ++n;
    return n;
  }
  // An attack in the state at fraction t of its one-second length.
  static void Attacking(UnitBase* u, Bullet* bullet, int state, float t, float now) {
    AttackRecord& a = u->props.the_attack;
    a.state = state;
    // With both lengths at one second the fraction equals t: for t 0.25 at time 20 the state began
    // at 19.75. The bullet is usually a local of the test, so callers clear bullet_ptr again
    // before it goes out of scope.
    a.state_start = now - t;
    a.pre_fire_time = a.fire_time = 1.0f;
    a.bullet_ptr = bullet;
  }

  // A deque keeps its elements in place when more are added at the end, so pointers to listed
  // templates such as mine_template stay valid.
  std::deque<UnitTemplate> store;
  std::unique_ptr<ConstAnim> flash_anim;
  UnitTemplate* mine_template = nullptr;
  std::vector<EntityCreateParams> created;
};

// ---- Infantry types ----

TEST_F(UnitTypesTest, EachInfantryTypeHasItsFlightTimeAndPreFirePause) {
  // A flight of 0 is a shot that hits at once. The others are slow enough to see: 0.5 s over 100
  // units is 0.005 s a unit, 2 s is 0.02.
  const struct {
    const char* cls;
    int type;
    float flight;  // to a target 100 units away
    float preFire;
  } cases[] = {
      {"UnitCommander", 7, 0.0f, 0.2f},       {"UnitCommando", 8, 0.0f, 0.2f},
      {"UnitFlamethrower", 14, 0.5f, 0.4f},   {"UnitGeneralKeswin", 15, 0.0f, 0.2f},
      {"UnitGrenadeLauncher", 18, 2.0f, 0.25f}, {"UnitHeavyInfantry", 19, 1.5f, 0.2f},
      {"UnitLightInfantry", 22, 0.0f, 0.2f},  {"UnitMajorDallowby", 24, 0.0f, 0.2f},
      {"UnitSpy", 44, 0.0f, 0.55f},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.cls);
    InfantryUnit* u = Create<InfantryUnit>(c.cls, c.type);
    ASSERT_NE(u, nullptr);
    // The shooter is put level with the target at x 400, which makes the distance exactly the 100
    // units the table assumes.
    u->props.anim_position = {300.0f, 0.0f, 300.0f};
    Entity* target = Target(400.0f);
    Bullet shot;
    shot.Create(u, &target->props.anim_position, 0, target);
    EXPECT_NEAR(shot.GetFlightTime(), c.flight, 1e-4f);
    Bullet bullet;
    u->BeginAttack(&bullet, target);
    // The pause is not there after BeginAttack alone as far as this test relies on it; it is read
    // after the first update of the attack.
    u->Update(10.0f);
    EXPECT_FLOAT_EQ(u->props.the_attack.pre_fire_time, c.preFire);
    // The bullet dies at the end of this pass while the unit lives on until TearDown, so the unit
    // must not keep its address.
    u->props.the_attack.bullet_ptr = nullptr;
  }
  // The vehicles of this group come from their own classes too, after the turret classes.
  EXPECT_NE(Create<UnitMine>("UnitMine", 80), nullptr);
  EXPECT_NE(Create<UnitBNR>("UnitBNR", 4), nullptr);
  EXPECT_NE(Create<UnitVulkanum>("UnitVulkanum", 39), nullptr);
  // The buggy's time per unit is 0.02 s, scaled by 100 here so that it reads as a flight over 100
  // units.
  EXPECT_NEAR(Create<UnitBuggy>("UnitBuggy", 5)->shot_time_per_unit * 100.0f, 2.0f, 1e-5f);
  EXPECT_NE(Create<UnitRanger>("UnitRanger", 31), nullptr);
}

// A mine costs 70 action points and 90 energy. The table tries one less of each, the exact sum and
// a surplus (100 and 120 leave 30 and 30), then two refusals despite a full purse; a refusal must
// take nothing.
TEST_F(UnitTypesTest, AMineIsLaidOnlyWithThePointsTheEnergyAndAFreePlace) {
  const struct {
    const char* what;
    int ap, energy;
    bool inside, placeFree;
    bool laid;
    int apAfter, energyAfter;
  } cases[] = {
      {"one point short", 69, 90, false, true, false, 69, 90},
      {"one energy short", 70, 89, false, true, false, 70, 89},
      {"just enough", 70, 90, false, true, true, 0, 0},
      {"more than enough", 100, 120, false, true, true, 30, 30},
      {"inside a carrier", 100, 120, true, true, false, 100, 120},
      {"no free place", 100, 120, false, false, false, 100, 120},
  };
  auto* soldier = Create<UnitGrenadeLauncher>("UnitGrenadeLauncher", 18);
  ASSERT_NE(soldier, nullptr);
  soldier->RegisterCommands();
  // The mine command is expected last, after the commands the soldier has anyway.
  EXPECT_EQ(soldier->props.secondary_commands.back(), UnitGrenadeLauncher::kCommandSetMine);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    created.clear();
    // One soldier serves all cases, so the record and the refresh bits are cleared each time;
    // otherwise a mine laid earlier would count for a later refusal.
    theGameStateStruct().refreshBits = 0;
    soldier->props.ap = c.ap;
    soldier->props.energy = c.energy;
    // Here -1 means not carried, and a carrier's id means inside one.
    soldier->props.transp_id = c.inside ? 0x10000001 : -1;
    // A mine of the static movement type finds no place anywhere.
    mine_template->move_type = c.placeFree ? MOVE_INFANTRY : MOVE_STATIC;
    soldier->OnCommand(UnitGrenadeLauncher::kCommandSetMine);
    EXPECT_EQ(soldier->props.ap, c.apAfter);
    EXPECT_EQ(soldier->props.energy, c.energyAfter);
    ASSERT_EQ(created.size(), c.laid ? 1u : 0u);
    EXPECT_EQ(theGameStateStruct().refreshBits & 1u, c.laid ? 1u : 0u);
    if (!c.laid) continue;
    EXPECT_EQ(created[0].class_name, "_mine");
    EXPECT_EQ(created[0].owner, 0);
    EXPECT_EQ(created[0].height, -1);
    // The mine goes to a free place near the soldier at (300, 300), not necessarily onto the same
    // spot.
    EXPECT_NEAR(created[0].x, 300, 6);
    EXPECT_NEAR(created[0].y, 300, 6);
  }
  // The mine laid is a UnitMine of the soldier's side.
  Entity* mine = nullptr;
  // Two cases lay a mine, and the walk keeps the last match in the list; either one will do, as
  // both come from the same template.
  for (Entity* e = thePlayerTable().records[0].first_entity; e; e = e->next)
    if (e->tmpl == mine_template) mine = e;
  ASSERT_NE(dynamic_cast<UnitMine*>(mine), nullptr);
  EXPECT_FALSE(mine->props.flags & kEntityFlagSelectable);
}

TEST_F(UnitTypesTest, HeavyInfantryFiresARocketFromItsLauncherAndNothingWithoutOne) {
  // The two models differ in the node's name alone, so the launcher is what decides between a
  // rocket and nothing.
  NamedNodeModel with({{"_shot", {4.0f, 0.0f, 10.0f}}}), without({{"gun", {4.0f, 0.0f, 10.0f}}});
  Entity* target = Target(400.0f);
  Bullet bullet;
  bullet.impact = {400.0f, 2.0f, 300.0f};
  bullet.flight_time = 1.5f;

  auto* bare = Create<UnitHeavyInfantry>("UnitHeavyInfantry", 19, 0, without.anim.get());
  bare->props.the_attack.bullet_ptr = &bullet;
  // An odd value set beforehand: finding it unchanged shows that FireShot without a launcher did
  // not touch the attack's timing either.
  bare->props.the_attack.fire_time = 0.25f;
  bare->FireShot(10.0f, static_cast<int>(target->props.id));
  EXPECT_EQ(Effects(), 0);
  EXPECT_TRUE(created.empty());
  EXPECT_EQ(bare->props.the_attack.fire_time, 0.25f);
  bare->props.the_attack.bullet_ptr = nullptr;

  auto* u = Create<UnitHeavyInfantry>("UnitHeavyInfantry", 19, 0, with.anim.get());
  u->props.the_attack.bullet_ptr = &bullet;
  u->FireShot(10.0f, static_cast<int>(target->props.id));
  u->props.the_attack.bullet_ptr = nullptr;
  EXPECT_EQ(Effects(), 1);
  ASSERT_EQ(created.size(), 1u);
  EXPECT_EQ(created[0].class_name, "_rocket_small");
  EXPECT_EQ(created[0].owner, 11);
  Vec3 muzzle;
  ASSERT_TRUE(u->GetNodeWorldPos("_shot", &muzzle));
  // The creation record holds whole numbers, so the muzzle's height is compared after the same
  // truncation.
  EXPECT_EQ(created[0].height, static_cast<int>(muzzle.y));
  // Rockets belong to player 11, whose list holds just this one, so its first entity is the
  // rocket.
  auto* rocket = dynamic_cast<UnitRocket*>(thePlayerTable().records[11].first_entity);
  ASSERT_NE(rocket, nullptr);
  // No update has run since the shot, so the rocket is launched but has not entered its first
  // flight phase.
  EXPECT_EQ(rocket->state, UnitRocket::kLaunched);
  EXPECT_FLOAT_EQ(rocket->gravitation, 2.0f);
  // The course ends at the bullet's impact point, which was computed for the shot, and not at a
  // point the rocket works out itself.
  EXPECT_FLOAT_EQ(rocket->hit_point.x, 400.0f);
}

// ---- Light vehicles ----

TEST_F(UnitTypesTest, BarrelsSpinUpBeforeTheShotAndWhirlWhileFiring) {
  // Before the shot the angle grows with the square of the fraction, 40 pi * t * t: 10 pi at one
  // half, 40 pi at the end. While firing it grows evenly to 60 pi at half time, then runs out with
  // just 10 pi more. In the turning states it rests at 0.
  const struct {
    int state;
    float t, angle;
  } cases[] = {
      {UAST_PRE_FIRE, 0.0f, 0.0f},  {UAST_PRE_FIRE, 0.5f, 10 * kPi}, {UAST_PRE_FIRE, 1.0f, 40 * kPi},
      {UAST_FIRE, 0.25f, 30 * kPi}, {UAST_FIRE, 0.5f, 60 * kPi},     {UAST_FIRE, 0.75f, 67.5f * kPi},
      {UAST_FIRE, 1.0f, 70 * kPi},  {UAST_TURN, 0.5f, 0.0f},        {UAST_TURN_BACK, 0.5f, 0.0f},
  };
  for (const auto& c : cases) {
    AttackFrame f;
    f.state = static_cast<float>(c.state);
    f.fraction = c.t;
    EXPECT_NEAR(BarrelSpinAngle(f), c.angle, 1e-3f) << c.state << " " << c.t;
  }
  // The Vulkanum's cluster and the Ranger's guns follow it about their rest x axis; the Vulkanum's
  // tower turns back by the turret angle and its carriage pitches.
  NamedNodeModel gun({{"TOWER", {0, 0, 8}}, {"ENGINE", {0, 0, 10}}, {"CANNON", {6, 0, 10}}}),
      ranger({{"GATLING_1", {2, 3, 8}}, {"GATLING_2", {2, -3, 8}}});
  auto* v = Create<UnitVulkanum>("UnitVulkanum", 39, 0, gun.anim.get());
  auto* r = Create<UnitRanger>("UnitRanger", 31, 0, ranger.anim.get());
  EXPECT_FALSE(v->props.flags & kEntityFlagTurnsToFire);
  Bullet bullet;
  for (UnitBase* u : std::vector<UnitBase*>{v, r}) {
    // Both units are put a quarter into the pre-fire state, so one expected angle serves the
    // cluster and both guns.
    Attacking(u, &bullet, UAST_PRE_FIRE, 0.25f, 20.0f);
    u->props.the_attack.turret_yaw = 0.3f;
    u->props.the_attack.pitch = 0.2f;
    EXPECT_EQ(u->Update(20.0f), 0);
    u->props.the_attack.bullet_ptr = nullptr;
  }
  // 40 pi * 0.25 * 0.25 is 2.5 pi, which as a matrix is a quarter turn; a barrel that did not spin
  // could not pass for it.
  const float spin = 40 * kPi / 16;
  ExpectMatrix(v->props.pose->get_matrix(v->cannon_part), Rotation({1, 0, 0}, spin), "cannon");
  // The sign is minus for the yaw about z, but plus for the pitch about y in the next check.
  ExpectMatrix(v->props.pose->get_matrix(v->tower_part), Rotation({0, 0, 1}, -0.3f), "tower");
  ExpectMatrix(v->props.pose->get_matrix(v->engine_part), Rotation({0, 1, 0}, 0.2f), "engine");
  ExpectMatrix(r->props.pose->get_matrix(r->gatling1_node), Rotation({1, 0, 0}, spin), "gatling 1");
  ExpectMatrix(r->props.pose->get_matrix(r->gatling2_node), Rotation({1, 0, 0}, spin), "gatling 2");
}

// The wheel angle changes by two radians for each unit driven. The buggy's wheels turn about y and
// the ranger's about minus x, as their models are built, so the same path is run with both and
// checked against each one's own axis.
TEST_F(UnitTypesTest, WheelsRollWithTheDistanceOfThePreviousFrameAboutTheirModelsAxes) {
  NamedNodeModel buggyModel({{"WHEEL1", {5, 4, 2}}, {"WHEEL2", {-5, 4, 2}}, {"rockets", {0, 0, 8}}}),
      rangerModel({{"wheel1", {5, 4, 2}}, {"wheel2", {-5, 4, 2}}});
  UnitPath path;
  // One path step is enough: a move in direction 0 with a count of 10.
  path.SetKindAt(0, UnitPath::kMove);
  path.SetCountAt(0, 10);
  path.SetDirAt(0, 0);
  struct Case {
    UnitBase* u;
    Vec3 axis;
    int wheel;
    // A pointer and not a value, since the angle is read again after each update.
    const float* angle;
  };
  auto* buggy = Create<UnitBuggy>("UnitBuggy", 5, 0, buggyModel.anim.get());
  auto* ranger = Create<UnitRanger>("UnitRanger", 31, 0, rangerModel.anim.get());
  const Case cases[] = {{buggy, {0, 1, 0}, buggy->wheel1_node, &buggy->wheel_angle},
                        {ranger, {-1, 0, 0}, ranger->wheel2_node, &ranger->wheel_angle}};
  for (const Case& c : cases) {
    // StartPathMove gets a pointer it may write through, so each vehicle is given a fresh copy of
    // the path.
    UnitPath copy = path;
    ASSERT_EQ(c.u->StartPathMove(10.0f, &copy, -1), 0);
    // The first moving frame knows no previous position: nothing rolls.
    c.u->Update(10.0f);
    EXPECT_EQ(*c.angle, 0.0f);
    // A wheel that has not rolled gets no matrix at all, rather than one for angle 0.
    EXPECT_EQ(c.u->props.pose->get_matrix(c.wheel), nullptr);
    // The second frame rolls by the first one's way (from the destination, where the move put the
    // drawing position, back to the start); the third by three units more.
    c.u->Update(10.0f);
    const float before = *c.angle;
    // Moving the drawing position by hand makes the distance known: 3 units give 6 radians, taken
    // off the angle.
    c.u->props.anim_position.x += 3.0f;
    c.u->Update(10.0125f);
    // The remainder compares the angles as directions, so a wheel angle kept within one turn
    // passes as well as one that keeps growing.
    EXPECT_NEAR(std::remainder(*c.angle - (before - 6.0f), 2 * kPi), 0.0f, 1e-4f);
    ExpectMatrix(c.u->props.pose->get_matrix(c.wheel), Rotation(c.axis, before - 6.0f), "wheel");
  }
}

TEST_F(UnitTypesTest, AFiringMineDestroysItselfAndBlinksOnlyForThoseWhoSeeIt) {
  NamedNodeModel model({}, {"_mine"});
  auto* mine = Create<UnitMine>("UnitMine", 80, 1, model.anim.get());
  // Both checks guard the indexing below: the node must exist, and the effect list must reach as
  // far as its index.
  ASSERT_NE(mine->mine_node, -1);
  EXPECT_FALSE(mine->props.flags & (kEntityFlagTurnsToFire | kEntityFlagSelectable));
  // A cosine of -1 is half a turn to either side, so the mine sees all round.
  EXPECT_FLOAT_EQ(mine->props.sight_cos, -1.0f);
  const size_t node = static_cast<size_t>(mine->mine_node);
  ASSERT_GT(mine->props.node_effects.size(), node);

  thePlayerTable().records[0].visibility_mask = 0x5;  // players 0 and 2
  mine->Update(5.0f);  // the enemy's mine, unseen by player 0's side
  EXPECT_EQ(mine->props.node_effects[node], -1);
  // The masks share a bit, 0x5 & 0x4 = 0x4, so player 0 sees the mine through player 2. With
  // seen_mask at 0 nothing is shared and the effect has to be taken off again, back to -1.
  mine->props.seen_mask = 0x4;  // seen by the ally
  mine->Update(5.1f);
  EXPECT_GT(mine->props.node_effects[node], 0);
  mine->props.seen_mask = 0;
  mine->Update(5.2f);
  EXPECT_EQ(mine->props.node_effects[node], -1);

  // Health far beyond an ordinary unit's, so that the mine's end comes from its own firing and not
  // from being weak.
  mine->props.health = mine->props.health_max = 5000;
  Entity* victim = Target(310.0f);
  mine->FireShot(6.0f, static_cast<int>(victim->props.id));
  // Either sign of the end is accepted: already marked for destruction, or out of health.
  EXPECT_TRUE(mine->props.BeingDestroyed() || mine->props.health <= 0);
}

TEST_F(UnitTypesTest, TheRadarVehicleSpinsItsDishHasDeepRadarAndNoAttackButton) {
  NamedNodeModel model({{"BNR", {0, 0, 12}}});
  auto* bnr = Create<UnitBNR>("UnitBNR", 4, 0, model.anim.get());
  EXPECT_TRUE(bnr->HasDeepRadar());
  bnr->RegisterCommands();
  // The lists are compared whole, so an extra attack button would fail the test just as a missing
  // command would.
  EXPECT_EQ(bnr->props.primary_commands, (std::vector<int>{0x2000040, 0x200003c}));
  EXPECT_EQ(bnr->props.secondary_commands, (std::vector<int>{0x2000043}));
  // A quarter turn at 1.5 pi seconds, a whole one at 6 pi.
  bnr->Update(1.5f * kPi);
  // Pi / 2 in 1.5 pi seconds is a third of a radian a second; after 6 pi seconds that makes 2 pi,
  // the same matrix as angle 0.
  ExpectMatrix(bnr->props.pose->get_matrix(bnr->radar_node), Rotation({0, 0, 1}, kPi / 2), "quarter");
  bnr->Update(6.0f * kPi);
  ExpectMatrix(bnr->props.pose->get_matrix(bnr->radar_node), Rotation({0, 0, 1}, 0.0f), "whole");
}

TEST_F(UnitTypesTest, TheRangerFiresEachMachineGunItsModelHas) {
  NamedNodeModel both({{"_shot01", {8, 3, 8}}, {"_shot02", {8, -3, 8}}}), one({{"_shot01", {8, 3, 8}}});
  Entity* target = Target(400.0f);
  // The same shot is fired with two muzzle nodes and with one; the missing second gun is skipped
  // and does not stop the first.
  for (const auto& [model, shots] : {std::pair{&both, 2}, std::pair{&one, 1}}) {
    // The flashes of the first pass are still in the list, so the difference is what counts this
    // ranger's shots.
    const int before = Effects();
    auto* r = Create<UnitRanger>("UnitRanger", 31, 0, model->anim.get());
    r->FireShot(10.0f, static_cast<int>(target->props.id));
    EXPECT_EQ(Effects() - before, shots);
    // The flash has no end of its own (-1): two seconds on top.
    EXPECT_FLOAT_EQ(r->props.the_attack.fire_time, 1.0f);
  }
}

}  // namespace
