// The attack sequence (durations, turret over the rear, the frames up to and after the shot, the
// unit staying active while its bullet flies) and the target choice (type factors with the
// transporter draw, finishing shots, overkill handed to an ally).
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "ai/TAIUnitList.h"
#include "objects/Bullet.h"
#include "objects/EntityWorldFixture.h"
#include "services/GameRandom.h"
#include "services/LogCapture.h"
#include "units/AttackInterface.h"
#include "units/UnitBase.h"

namespace {

constexpr float kPi = 3.14159265358979f;

// Records the shots instead of playing effects.
struct ShootingUnit : UnitBase {
  void FireShot(float time, int targetId) override {
    shots.push_back({time, targetId});
    UnitBase::FireShot(time, targetId);
  }
  struct Shot {
    float time;
    int target;
  };
  std::vector<Shot> shots;
};

class AttackSequenceTest : public EntityWorld {
 protected:
  // A unit of the type at (300, 300) facing dir, whose whole body turns to fire when asked.
  ShootingUnit* Shooter(int type, int unitClass, int dir, bool turnsBody) {
    UnitTemplate* t = Template(type, 1);
    t->unit_type = unitClass;
    ShootingUnit* u = Make<ShootingUnit>(0, t);
    u->SetPosition(300, 300, 0, true, false);
    u->props.direction = dir;
    if (turnsBody)
      u->props.flags |= kEntityFlagTurnsToFire;
    else
      u->props.flags &= ~kEntityFlagTurnsToFire;
    return u;
  }
  // An enemy at the ground angle (degrees) from (300, 300), 100 units away.
  Entity* TargetAt(float degrees) {
    Entity* e = Make<Entity>(1, Template(5, 1));
    const float a = degrees * kPi / 180.0f;
    e->props.anim_position = {300.0f + 100.0f * std::cos(a), 0.0f, 300.0f + 100.0f * std::sin(a)};
    return e;
  }
  static Bullet* NewBullet(int dir) {
    auto* b = new Bullet;
    b->direction = dir;
    return b;
  }
};

TEST_F(AttackSequenceTest, BeginAttackSetsDurationsTurretAndPays) {
  const struct {
    const char* what;
    int type, unitClass;
    bool turnsBody;
    int dir, bulletDir;
    float targetDegrees;
    float turn, preFire, fire, turnBack, turret, bodyYaw;
    int rearFire;
  } cases[] = {
      // Infantry turns its body without taking time; the commander waits a second before firing.
      {"commander", 7, 0, true, 0, 2, 90.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, kPi / 2, 0},
      // A whole-body turn of 90 degrees takes a second.
      {"eid", 12, 1, true, 0, 2, 90.0f, 1.0f, 0.0f, 1.0f, 0.0f, 0.0f, kPi / 2, 0},
      // A 135-degree turret turn becomes -45 degrees over the rear.
      {"wrecker", 41, 3, false, 0, 0, 135.0f, 0.25f, 0.0f, 1.0f, 0.25f, -kPi / 4, 0.0f, 1},
      // The same turn of a turret without a rear gun.
      {"buggy", 5, 0, false, 0, 0, 135.0f, 0.75f, 0.0f, 1.0f, 0.75f, 3 * kPi / 4, 0.0f, 0},
      // The body turns to the shot's direction, the turret does the rest.
      {"wrecker side", 41, 3, false, 6, 1, 60.0f, 1.5f, 0.0f, 1.0f, 15.0f / 180.0f, kPi / 12, kPi / 4, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ShootingUnit* u = Shooter(c.type, c.unitClass, c.dir, c.turnsBody);
    u->props.flags |= kEntityFlagDamagedLastTurn;
    u->props.ap = 30;
    u->props.ap_per_attack = 40;
    u->props.energy = 100;
    u->props.energy_per_attack = 25;
    Entity* target = TargetAt(c.targetDegrees);
    Bullet* b = NewBullet(c.bulletDir);
    u->BeginAttack(b, target);
    const AttackRecord& a = u->props.the_attack;
    EXPECT_EQ(a.bullet_ptr, b);
    EXPECT_EQ(a.state, UAST_START);
    EXPECT_EQ(a.target_id, static_cast<int>(target->props.id));
    EXPECT_EQ(a.attack_dir, c.bulletDir);
    EXPECT_NEAR(a.turn_time, c.turn, 1e-4f);
    EXPECT_EQ(a.pre_fire_time, c.preFire);
    EXPECT_EQ(a.fire_time, c.fire);
    EXPECT_NEAR(a.turn_back_time, c.turnBack, 1e-4f);
    EXPECT_NEAR(a.turret_yaw, c.turret, 1e-4f);
    EXPECT_NEAR(a.body_yaw, c.bodyYaw, 1e-4f);
    EXPECT_EQ(a.rear_fire, c.rearFire);
    EXPECT_TRUE(u->props.flags & kEntityFlagUnitIsActive);
    EXPECT_FALSE(u->props.flags & kEntityFlagDamagedLastTurn);
    // Paid, never below 0.
    EXPECT_EQ(u->props.ap, 0);
    EXPECT_EQ(u->props.energy, 75);
  }
}

TEST_F(AttackSequenceTest, WithoutBulletOnlyTheDamagedFlagIsCleared) {
  ShootingUnit* u = Shooter(7, 0, 0, true);
  u->props.flags |= kEntityFlagDamagedLastTurn;
  u->props.ap = 50;
  u->props.ap_per_attack = 10;
  u->BeginAttack(nullptr, TargetAt(0.0f));
  EXPECT_FALSE(u->props.flags & kEntityFlagDamagedLastTurn);
  EXPECT_FALSE(u->props.flags & kEntityFlagUnitIsActive);
  EXPECT_EQ(u->props.ap, 50);
  AttackFrame f;
  EXPECT_EQ(u->AttackSequenceStep(1.0f, &f), -1);
}

TEST_F(AttackSequenceTest, TheRearTurretTurnsHalfwayAtHalfTheTurn) {
  ShootingUnit* u = Shooter(41, 3, 0, false);
  u->BeginAttack(NewBullet(0), TargetAt(135.0f));
  AttackFrame f;
  ASSERT_EQ(u->AttackSequenceStep(20.0f, &f), 0);
  EXPECT_EQ(f.state, 1.0f);
  EXPECT_EQ(f.fraction, 0.0f);
  ASSERT_EQ(u->AttackSequenceStep(20.125f, &f), 0);
  EXPECT_NEAR(f.fraction, 0.5f, 1e-5f);
  EXPECT_NEAR(f.eased, 0.5f, 1e-5f);
  EXPECT_NEAR(f.turret, -kPi / 8, 1e-5f);
  EXPECT_EQ(f.rear_fire, 1.0f);
  EXPECT_NEAR(f.yaw, 0.0f, 1e-5f);
}

TEST_F(AttackSequenceTest, TheUnitStaysActiveWhileItsBulletFlies) {
  LogCapture log;
  ShootingUnit* u = Shooter(7, 0, 0, true);
  Entity* target = TargetAt(90.0f);
  Bullet* b = NewBullet(2);
  u->BeginAttack(b, target);
  theGameStateStruct().refreshBits = 0;
  AttackFrame f;
  struct Frame {
    float time;
    float state;
  };
  // Turn (no time for infantry), a second's pause, the shot, the turn back: a frame each.
  const Frame frames[] = {{10.0f, 1}, {10.1f, 2}, {11.0f, 2}, {11.2f, 3}, {11.3f, 4}, {11.4f, 5}};
  for (const Frame& fr : frames) {
    SCOPED_TRACE(fr.time);
    ASSERT_EQ(u->AttackSequenceStep(fr.time, &f), 0);
    EXPECT_EQ(f.state, fr.state);
    EXPECT_NEAR(f.yaw, kPi / 2, 1e-5f);
    if (fr.state < 3) {
      EXPECT_TRUE(u->shots.empty());
    }
  }
  EXPECT_EQ(u->props.direction, 2);
  ASSERT_EQ(u->shots.size(), 1u);
  EXPECT_FLOAT_EQ(u->shots[0].time, 11.2f);
  EXPECT_EQ(u->shots[0].target, static_cast<int>(target->props.id));
  EXPECT_FLOAT_EQ(b->GetStartTime(), 11.2f);
  EXPECT_EQ(log.Count("case UAST_PRE_FIRE"), 3);
  // The sequence is over, the bullet is not: the flag stays for the landing to clear.
  EXPECT_TRUE(theBulletList().IsActive(b));
  EXPECT_EQ(u->props.the_attack.bullet_ptr, nullptr);
  EXPECT_TRUE(u->props.flags & kEntityFlagUnitIsActive);
  EXPECT_EQ(theGameStateStruct().refreshBits & 1u, 0u);
  EXPECT_EQ(log.Count("bulet este stale leti"), 1);
  EXPECT_EQ(log.Count("bulet uz dopadol"), 0);
  EXPECT_EQ(u->AttackSequenceStep(11.5f, &f), -1);
}

TEST_F(AttackSequenceTest, ALandedBulletEndsTheUnitsActionWithTheTurnBack) {
  LogCapture log;
  ShootingUnit* u = Shooter(41, 3, 0, false);
  Bullet landed;  // never in the list
  AttackRecord& a = u->props.the_attack;
  a.state = UAST_TURN_BACK;
  a.state_start = 0.0f;
  a.turn_back_time = 0.5f;
  a.turret_yaw = 1.0f;
  a.pitch = 0.2f;
  a.body_yaw = 0.0f;
  a.attack_dir = 0;
  a.bullet_ptr = &landed;
  u->props.flags |= kEntityFlagUnitIsActive;
  theGameStateStruct().refreshBits = 0;
  AttackFrame f;
  ASSERT_EQ(u->AttackSequenceStep(0.25f, &f), 0);
  EXPECT_NEAR(f.turret, 0.5f, 1e-5f);
  EXPECT_NEAR(f.gun_pitch, 0.1f, 1e-5f);
  EXPECT_TRUE(u->props.flags & kEntityFlagUnitIsActive);
  ASSERT_EQ(u->AttackSequenceStep(0.6f, &f), 0);
  EXPECT_EQ(f.fraction, 1.0f);
  EXPECT_NEAR(f.turret, 0.0f, 1e-6f);
  EXPECT_EQ(a.state, UAST_DONE);
  EXPECT_FLOAT_EQ(a.state_start, 0.5f);
  EXPECT_EQ(a.bullet_ptr, nullptr);
  EXPECT_FALSE(u->props.flags & kEntityFlagUnitIsActive);
  EXPECT_EQ(theGameStateStruct().refreshBits & 1u, 1u);
  EXPECT_EQ(log.Count("bulet uz dopadol"), 1);
  EXPECT_EQ(log.Count("bullet_ptr = NULL"), 1);
  EXPECT_EQ(u->AttackSequenceStep(0.7f, &f), -1);
}

// ---- Target choice ----

class TargetChoiceTest : public AttackSequenceTest {
 protected:
  // An enemy of the type with that health; no armour, so a unit without attack values takes 32
  // off it with each hit.
  Entity* Enemy(int type, int health, int owner = 1) {
    Entity* e = Make<Entity>(owner, Template(type, 1));
    e->props.health = e->props.health_max = health;
    return e;
  }
  UnitBase* Chooser() {
    UnitBase* u = Make<UnitBase>(0, Template(26, 1));
    u->props.attack[0] = 1;  // can damage, and still n = 1 - armour
    return u;
  }
  // A unit of the group with one attack left and net attack n against unarmoured targets.
  UnitBase* Ally(int n) {
    UnitBase* a = Chooser();
    a->props.attack[0] = n;
    a->props.ap = a->props.ap_per_attack = 10;
    a->props.energy = a->props.energy_per_attack = 5;
    return a;
  }
  // A seed whose first draw falls on the wanted side of 60 in 101.
  static unsigned SeedWithDraw(bool below60) {
    for (unsigned s = 1;; ++s) {
      korv::srand(s);
      if ((korv::rand() % 101 < 60) == below60) return s;
    }
  }
  // Whether `contender` beats `reference` (which comes first in the list and wins ties).
  static bool Beats(UnitBase* u, Entity* reference, Entity* contender, unsigned seed) {
    u->props.attackable_list->Clear();
    u->props.attackable_list->Add(reference);
    u->props.attackable_list->Add(contender);
    korv::srand(seed);
    return u->GetBestTarget() == contender;
  }
};

TEST_F(TargetChoiceTest, FinishingShotsCountTwiceAndTypesWeighTheValue) {
  UnitBase* u = Make<UnitBase>(0, Template(26, 1));
  // w = 32 against all of these.
  Entity* full = Enemy(5, 32);     // 32
  Entity* below = Enemy(5, 31);    // 2w = 64
  Entity* bnr = Enemy(4, 100);     // 2 x 32 = 64
  Entity* ant = Enemy(2, 100);     // 2.2 x 32 = 70
  Entity* spy = Enemy(44, 100);    // 0.3 x 32 = 9
  Entity* chief = Enemy(7, 100);   // 4 x 32 = 128
  EXPECT_TRUE(Beats(u, full, below, 1));
  EXPECT_FALSE(Beats(u, below, bnr, 1));  // a tie keeps the first
  EXPECT_FALSE(Beats(u, bnr, below, 1));
  EXPECT_TRUE(Beats(u, below, ant, 1));
  EXPECT_TRUE(Beats(u, spy, full, 1));
  EXPECT_TRUE(Beats(u, ant, chief, 1));
}

TEST_F(TargetChoiceTest, TransportersWeighByLoadAndTheDraw) {
  UnitBase* u = Make<UnitBase>(0, Template(26, 1));
  Entity* v32 = Enemy(5, 100);
  Entity* v64 = Enemy(5, 31);
  Entity* v70 = Enemy(2, 100);
  Entity* v128 = Enemy(7, 100);
  Entity* v256 = Enemy(7, 20);
  const unsigned lucky = SeedWithDraw(true), unlucky = SeedWithDraw(false);
  const struct {
    const char* what;
    int freeSpace;
    unsigned seed;
    Entity *beaten, *unbeaten;  // 192 / 96 / 48 lie between them
  } cases[] = {
      {"more than half loaded, drawn", 4, lucky, v128, v256},
      {"more than half loaded, not drawn", 4, unlucky, v70, v128},
      {"half loaded, drawn", 5, lucky, v128, v256},
      {"a little loaded, drawn", 9, lucky, v70, v128},
      {"a little loaded, not drawn", 9, unlucky, v70, v128},
      {"empty, drawn", 10, lucky, v32, v64},
      {"empty, not drawn", 10, unlucky, v32, v64},
  };
  for (int type : {1, 9, 11, 36, 42}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(testing::Message() << type << " " << c.what);
      Entity* carrier = Enemy(type, 100);
      carrier->props.cargo_capacity = 10;
      carrier->props.cargo_free = c.freeSpace;
      EXPECT_TRUE(Beats(u, c.beaten, carrier, c.seed));
      EXPECT_FALSE(Beats(u, c.unbeaten, carrier, c.seed));
    }
  }
}

TEST_F(TargetChoiceTest, NeutralScrapAndDeadEntriesLeaveTheList) {
  UnitBase* u = Make<UnitBase>(0, Template(26, 1));
  Entity* neutral = Enemy(7, 10, 10);
  Entity* scrap = Enemy(46, 10, 11);
  Entity* enemyScrap = Enemy(46, 200, 1);  // a pile of a player stays
  Entity* gone = Enemy(7, 10);
  TAIUnitList& list = *u->props.attackable_list;
  list.Clear();
  for (Entity* e : {neutral, scrap, gone, enemyScrap}) list.Add(e);
  list.NullEntry(gone);
  EXPECT_EQ(u->GetBestTarget(), enemyScrap);
  EXPECT_EQ(list.Count(), 1);
  list.Clear();
  EXPECT_EQ(u->GetBestTarget(), nullptr);
}

TEST_F(TargetChoiceTest, OverkillGoesToAnAllyThatFinishesWithLessWaste) {
  // The chooser takes 60 (n = 10) off each; the weak target has 40, so one shot wastes half.
  enum { W, S };  // the weak and the strong target
  const struct {
    const char* what;
    std::vector<int> allyAttacks;  // n of each ally against the weak target
    int attacks;
    int reserver;  // index of the ally that reserves, -1 none
    std::vector<int> chosen;
  } cases[] = {
      {"an ally that just finishes it", {5}, 1, 0, {S}},    // 45 / 40 = 1.125 < 1.5
      {"the closest fit of two", {5, 4}, 1, 1, {S}},        // 42 / 40 = 1.05
      {"an ally that wastes more", {20}, 1, -1, {W}},       // 87 / 40 > 1.5
      {"an ally that cannot finish it", {0}, 1, -1, {W}},   // 32 / 40 < 1
      {"no ally", {}, 1, -1, {W}},
      // The second attack finds the ally booked for its one attack and takes the weak one itself.
      {"an ally booked for all its attacks", {5}, 2, 0, {S, W}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    UnitBase* u = Chooser();
    u->props.attack[0] = 10;
    Entity* const enemies[] = {Enemy(5, 40), Enemy(5, 100)};
    TAIUnitList candidates;
    for (Entity* e : enemies) candidates.Add(e);
    TAIUnitList allies;
    allies.Add(u);  // the group lists the unit itself too
    std::vector<UnitBase*> mates;
    for (int n : c.allyAttacks) {
      mates.push_back(Ally(n));
      allies.Add(mates.back());
    }
    u->ChooseTargets(&allies, c.attacks, &candidates);
    ASSERT_EQ(u->targets->Count(), c.chosen.size());
    for (size_t i = 0; i < c.chosen.size(); ++i) {
      EXPECT_EQ(u->targets->Get(static_cast<uint16_t>(i)), enemies[c.chosen[i]]) << i;
      EXPECT_EQ(u->targets->GetValue(static_cast<uint16_t>(i)), 1) << i;
    }
    for (size_t i = 0; i < mates.size(); ++i)
      EXPECT_EQ(mates[i]->reserved_attacks, static_cast<int>(i) == c.reserver ? 1 : 0) << i;
    EXPECT_EQ(u->reserved_attacks, 0);
  }
}

TEST_F(TargetChoiceTest, AToughTargetIsLeftToAnAllyWhileARicherOneWaits) {
  // Against the armoured target the chooser takes 4 a hit (more than 7 hits for 500), against the
  // other 60; the ally takes 87 off the armoured one. A building at the head goes to the end.
  for (bool withAlly : {true, false}) {
    SCOPED_TRACE(withAlly);
    UnitBase* u = Chooser();
    u->props.attack[0] = 10;
    Entity* building = Make<Entity>(1, Template(60, 0));
    building->props.health = 10;
    Entity* tough = Enemy(5, 500);
    tough->props.armor_base = 40;
    Entity* rich = Enemy(5, 300);
    TAIUnitList candidates;
    for (Entity* e : {building, tough, rich}) candidates.Add(e);
    UnitBase* a = Chooser();
    a->props.attack[0] = 60;
    TAIUnitList allies;
    if (withAlly) allies.Add(a);
    u->ChooseTargets(&allies, 1, &candidates);
    EXPECT_EQ(candidates.Get(2), building);
    ASSERT_EQ(u->targets->Count(), 1);
    EXPECT_EQ(u->targets->Get(0), withAlly ? rich : tough);
  }
}

TEST_F(TargetChoiceTest, AttacksStackOnATargetUntilItsHealthIsUsed) {
  UnitBase* u = Chooser();  // 34 a hit
  Entity* first = Enemy(5, 70);
  Entity* second = Enemy(5, 500);
  TAIUnitList candidates;
  candidates.Add(first);
  candidates.Add(second);
  u->ChooseTargets(nullptr, 5, &candidates);
  ASSERT_EQ(u->targets->Count(), 2);
  EXPECT_EQ(u->targets->Get(0), first);
  EXPECT_EQ(u->targets->GetValue(0), 3);
  EXPECT_EQ(u->targets->Get(1), second);
  EXPECT_EQ(u->targets->GetValue(1), 2);
  u->ChooseTargets(nullptr, 0, &candidates);
  EXPECT_EQ(u->targets->Count(), 0);
}

}  // namespace
