// Hit values, net attacks by facing and class, the difficulty setting, the cost of turning to fire,
// and what a hit does: messages, the voice warning and the dying time by class.
#include <gtest/gtest.h>

#include <memory>

#include "gui/MessageLines.h"
#include "objects/CombatFixture.h"
#include "render/ConstAnim.h"
#include "units/AircraftUnit.h"
#include "units/InfantryUnit.h"

namespace {

using Lines = std::vector<std::string>;

TEST(HitValue, FollowsTheCurveAndNeverFallsBelowFour) {
  const struct {
    int n;
    uint16_t h;
  } rows[] = {{0, 32}, {10, 60}, {30, 105}, {-30, 4}, {-1000, 4}, {5, 45}, {50, 117}};
  for (const auto& r : rows) EXPECT_EQ(AttackInterface::HitValue(r.n), r.h) << r.n;
}

TEST(TurnTables, StepsAndSweepsAreTheShorterTurn) {
  EXPECT_EQ(AttackInterface::TurnSteps(0, 3), 3);
  EXPECT_EQ(AttackInterface::TurnSteps(1, 7), 2);
  EXPECT_EQ(AttackInterface::TurnSteps(6, 2), 4);
  EXPECT_EQ(AttackInterface::SweepMask(0, 1), 3);
  EXPECT_EQ(AttackInterface::SweepMask(3, 5), 11);
  EXPECT_EQ(AttackInterface::SweepMask(7, 0), 9);
  for (int a = 0; a < 8; ++a) EXPECT_EQ(AttackInterface::SweepMask(a, (a + 4) % 8), 15);
}

// Base armour 20: the front (100) takes 20 off an attack of 60, the top (40) only 8.
TEST_F(Combat, AircraftHitTheTopAndALandedAircraftFightsAsHeavy) {
  UnitTemplate* tank = Type(5, UNIT_HEAVY_GROUND);
  UnitTemplate* plane = Type(40, UNIT_AIR);
  Entity* target = Put(1, tank, 50, 0, 4);  // faces the shooters at (0, 0)
  Entity* gun = Put(0, tank, 0, 0);
  Entity* bomber = Put<AircraftUnit>(0, plane, 0, 0);
  EXPECT_EQ(AttackInterface::GetCurrentNetAttack(gun, target), 40);
  EXPECT_EQ(AttackInterface::GetCurrentNetAttack(bomber, target), 52);
  // Indirect fire also comes from above.
  tank->flags |= kTemplateFlagIndirectFire;
  EXPECT_EQ(AttackInterface::GetCurrentNetAttack(gun, target), 52);
  tank->flags = 0;

  auto* aircraft = Put<AircraftUnit>(1, plane, 50, 0, 4);
  aircraft->air_status = AircraftUnit::kLanded;
  gun->props.attack[UNIT_AIR] = 90;
  EXPECT_EQ(AttackInterface::AttackClassOf(aircraft), UNIT_HEAVY_GROUND);
  EXPECT_EQ(AttackInterface::GetCurrentNetAttack(gun, aircraft), 50);  // half the base armour on the ground
  aircraft->air_status = 2;
  EXPECT_EQ(AttackInterface::AttackClassOf(aircraft), UNIT_AIR);
  EXPECT_EQ(AttackInterface::GetCurrentNetAttack(gun, aircraft), 70);
  // A type without the aircraft class's flight states counts as flying.
  EXPECT_EQ(AttackInterface::AttackClassOf(Put(1, plane, 60, 0)), UNIT_AIR);
}

TEST_F(Combat, DifficultyMovesNetAttacksBetweenHumansAndComputers) {
  UnitTemplate* tank = Type(5, UNIT_HEAVY_GROUND);
  Entity* human = Put(0, tank, 0, 0, 0);
  Entity* computer = Put(1, tank, 50, 0, 4);
  Entity* ally = Put(2, tank, 0, 10, 0);
  const Vec3 atComputer = At(computer), atHuman = At(human);
  const struct {
    int setting, humanShoots, computerShoots, humanVsHuman;
  } rows[] = {{0, 40, 40, 44}, {1, 42, 38, 44}, {2, 38, 42, 44}};
  for (const auto& r : rows) {
    theGameOptions().difficulty = r.setting;
    EXPECT_EQ(AttackInterface::GetImpactNetAttack(human, computer, &atComputer, UNIT_HEAVY_GROUND), r.humanShoots)
        << r.setting;
    EXPECT_EQ(AttackInterface::GetImpactNetAttack(computer, human, &atHuman, UNIT_HEAVY_GROUND), r.computerShoots)
        << r.setting;
    EXPECT_EQ(AttackInterface::GetImpactNetAttack(ally, human, &atHuman, UNIT_HEAVY_GROUND), r.humanVsHuman);
  }
}

// The target stands at 135 degrees: three steps of turning, paid in AP and energy by a unit that
// turns its body, free for a turret.
TEST_F(Combat, TurningToFireCostsOnePointOfEachPerStep) {
  UnitTemplate* tank = Type(5, UNIT_HEAVY_GROUND);
  Entity* target = Put(1, tank, -30, 30);
  const struct {
    bool turns;
    int apOver, energyOver;
    bool can;
  } rows[] = {{true, 4, 4, true}, {true, 3, 3, true}, {true, 2, 4, false}, {true, 4, 2, false}, {false, 0, 0, true}};
  for (const auto& r : rows) {
    Entity* gun = Put(0, tank, 0, 0, 0);
    if (!r.turns) gun->props.flags &= ~kEntityFlagTurnsToFire;
    if (r.turns) gun->props.flags |= kEntityFlagTurnsToFire;
    gun->props.ap = gun->props.ap_per_attack + r.apOver;
    gun->props.energy = gun->props.energy_per_attack + r.energyOver;
    gun->ScanAttackTargetsHere();
    EXPECT_EQ(gun->CanAttack(target), r.can) << r.turns << " " << r.apOver << " " << r.energyOver;
  }
  // A turn the turn mask does not allow fails at any price.
  Entity* gun = Put(0, tank, 0, 0, 0);
  gun->props.flags |= kEntityFlagTurnsToFire;
  gun->props.turn_mask = 7;
  gun->ScanAttackTargetsHere();
  EXPECT_FALSE(gun->CanAttack(target));
}

// A unit left facing a way its cell does not let it turn to (it turned there to fire, or was put
// out so, and the mask was read again with a body beside it) fires straight ahead; a target that
// needs a turn the mask does not open is still out of reach.
TEST_F(Combat, AUnitFiresAlongTheFacingItHoldsWhereItsCellOpensAnotherAxis) {
  UnitTemplate* tank = Type(5, UNIT_HEAVY_GROUND);
  Entity* ahead = Put(1, tank, -30, 30);   // 135 degrees, the way the gun faces
  Entity* beside = Put(1, tank, 0, 50);    // 90 degrees: a turn through the closed axes 2 and 3
  Entity* gun = Put(0, tank, 0, 0, 3);
  gun->props.flags |= kEntityFlagTurnsToFire;
  gun->props.turn_mask = 1;  // the cell opens east-west only
  gun->ScanAttackTargetsHere();
  EXPECT_TRUE(gun->CanAttack(ahead));
  EXPECT_FALSE(gun->CanAttack(beside));
  // Facing east on the same cell it turns to neither.
  Entity* east = Put(0, tank, 0, 0, 0);
  east->props.flags |= kEntityFlagTurnsToFire;
  east->props.turn_mask = 1;
  east->ScanAttackTargetsHere();
  EXPECT_FALSE(east->CanAttack(ahead));
  EXPECT_FALSE(east->CanAttack(beside));
}

TEST_F(Combat, TargetScanSkipsFriendsUndetectedAndOutOfRange) {
  UnitTemplate* tank = Type(5, UNIT_HEAVY_GROUND);
  Entity* gun = Put(0, tank, 0, 0);
  Entity* near = Put(1, tank, 100, 0);
  Entity* far = Put(1, tank, 400, 0);
  Entity* hidden = Put(1, tank, 0, 100);
  hidden->props.seen_mask = 1u << 1;
  Entity* friendly = Put(2, tank, 50, 0);
  gun->props.range_min = 5;
  Entity* tooClose = Put(1, tank, 2, 0);
  gun->ScanAttackTargetsHere();
  EXPECT_TRUE(gun->CanAttack(near));
  for (Entity* e : {far, hidden, friendly, tooClose}) EXPECT_FALSE(gun->CanAttack(e)) << e->props.x;
}

TEST_F(Combat, DamageEqualToHealthDestroysAndLeavesZero) {
  UnitTemplate* tank = Type(5, UNIT_HEAVY_GROUND);
  GuiNotifyBar bar;
  theHud().notifyBar = &bar;
  Entity* shooter = Put(1, tank, 50, 0);
  Entity* wounded = Put(0, tank, 0, 0);
  wounded->props.SetName("Rex");
  theMessageLines().Clear();
  wounded->TakeDamage(150, shooter);
  EXPECT_EQ(wounded->props.health, 50);
  EXPECT_FALSE(wounded->props.BeingDestroyed());
  EXPECT_TRUE(wounded->props.flags & kEntityFlagDamagedThisTurn);
  EXPECT_EQ(theMessageLines().Lines().size(), 3u);
  EXPECT_EQ(theMessageLines().Lines()[1], "    Rex (150)");
  ASSERT_EQ(bar.GetCount(), 1);
  EXPECT_EQ(bar.GetEntry(0).kind, 5u);

  wounded->TakeDamage(50, shooter);
  EXPECT_EQ(wounded->props.health, 0);
  EXPECT_TRUE(wounded->props.BeingDestroyed());
  EXPECT_EQ(theGameStateStruct().refreshBits & 1u, 1u);
  ASSERT_EQ(bar.GetCount(), 2);
  EXPECT_EQ(bar.GetEntry(1).kind, 3u);
  EXPECT_EQ(Trace("SoundManager::PlayEffect c017.wav").size(), 1u);
  // A wreck takes nothing more.
  wounded->TakeDamage(10, shooter);
  EXPECT_EQ(wounded->props.health, 0);
  // More than the health also stops at zero; an enemy's loss shows nothing here.
  Entity* enemy = Put(1, tank, 10, 10);
  enemy->TakeDamage(500, nullptr);
  EXPECT_EQ(enemy->props.health, 0);
  EXPECT_EQ(bar.GetCount(), 2);
  theHud().notifyBar = nullptr;
  theStatusMessageLines().Clear();  // the bar echoed its events there
}

TEST_F(Combat, TheDamageVoiceIsSaidOncePerEntityAndFourSeconds) {
  UnitTemplate* tank = Type(5, UNIT_HEAVY_GROUND);
  Entity* a = Put(0, tank, 0, 0);
  Entity* b = Put(0, tank, 20, 0);
  const struct {
    Entity* who;
    float time;
    bool voice;
  } rows[] = {{a, 100, true}, {a, 101, false}, {b, 103, false}, {b, 105, true}, {b, 110, false}, {a, 111, true}};
  for (const auto& r : rows) {
    CallTraceClear();
    theFrameClock().gameTime = r.time;
    r.who->TakeDamage(1, nullptr);
    EXPECT_EQ(Trace("SoundManager::PlayEffect c015.wav").size(), r.voice ? 1u : 0u) << r.time;
  }
}

TEST_F(Combat, DyingTimeDependsOnTheClass) {
  UnitTemplate* depot = Type(63, UNIT_STATIC, TEMPLATE_BUILDING);
  depot->projection = std::make_unique<UnitProjection>();
  depot->projection->map = new ProjectionMap(21);
  const struct {
    UnitTemplate* t;
    float seconds;
  } rows[] = {{depot, 6.0f},
              {Type(27, UNIT_WATER), 10.0f},
              {Type(41, UNIT_DEEP_WATER), 10.0f},
              {Type(40, UNIT_AIR), 5.0f},
              {Type(7, UNIT_LIGHT_GROUND), 36.0f},
              {Type(5, UNIT_HEAVY_GROUND), 0.1f}};
  for (const auto& r : rows) {
    Entity* e = Put(1, r.t, 0, 0);
    e->TakeDamage(e->props.health, nullptr);
    EXPECT_FLOAT_EQ(e->props.destruction_time, r.seconds) << r.t->type_id;
  }
  // A soldier with a die animation of 21 frames lies 20 frames longer.
  InfantryUnit* soldier = Put<InfantryUnit>(1, Type(8, UNIT_LIGHT_GROUND), 0, 0);
  std::unique_ptr<ConstAnim> die(ConstAnim::create(21));
  soldier->die_anim = die.get();
  soldier->TakeDamage(soldier->props.health, nullptr);
  EXPECT_FLOAT_EQ(soldier->props.destruction_time, 36.8f);
  soldier->die_anim = nullptr;
}

TEST_F(Combat, SplashFallsOffWithFootprintDistance) {
  UnitTemplate* tank = Type(5, UNIT_HEAVY_GROUND);
  tank->attack_splash[UNIT_HEAVY_GROUND] = 9;
  Entity* gun = Put(0, tank, 0, 0);
  Entity* target = Put(1, tank, 100, 0, 4);
  const Vec3 centre = At(target);
  const Vec3 near = {95.0f, 0.0f, 0.0f}, past = {88.0f, 0.0f, 0.0f};
  const int full = AttackInterface::HitValue(40);
  EXPECT_EQ(AttackInterface::GetSplashDamage(gun, target, &centre, UNIT_HEAVY_GROUND), full);
  const float d = target->DistanceToPoint(&near, true);
  ASSERT_GT(d, 4.0f);
  EXPECT_EQ(AttackInterface::GetSplashDamage(gun, target, &near, UNIT_HEAVY_GROUND), int(full * (10.0f - d) / 10.0f));
  EXPECT_EQ(AttackInterface::GetSplashDamage(gun, target, &past, UNIT_HEAVY_GROUND), 0);
  // Three points per level of difference.
  gun->props.level = 1;
  EXPECT_EQ(AttackInterface::GetSplashDamage(gun, target, &centre, UNIT_HEAVY_GROUND), AttackInterface::HitValue(43));
}

}  // namespace
