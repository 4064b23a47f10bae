// Bullets: the record and damaged records from peers, the hit search, the miss roll and the
// ranging of indirect fire, landing with a moving or vanished shooter, and the group fire.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "ai/TAIGroup.h"
#include "objects/CombatFixture.h"
#include "services/LogCapture.h"
#include "support/CorruptInput.h"

namespace {

class Bullets : public Combat {
 protected:
  void SetUp() override {
    Combat::SetUp();
    tank = Type(5, UNIT_HEAVY_GROUND);
  }
  // A shooter without spread unless the test gives it some.
  UnitBase* Shooter(int x = 0, int y = 0) {
    UnitBase* s = Put(0, tank, x, y);
    s->props.flags &= ~kEntityFlagTurnsToFire;
    s->props.range_max = 100;
    return s;
  }
  // The shot's landing point for the aim (x, 0, y).
  static Vec3 Land(Entity* s, float x, float y) {
    Bullet b;
    const Vec3 aim = {x, 0.0f, y};
    return b.ComputeImpactPoint(s, &aim, nullptr);
  }
  // Steps the unit's attack sequence from the game time until its shot is fired; the time after.
  static float StepUntilFired(UnitBase* u, float time) {
    AttackFrame frame;
    for (int i = 0; i < 600 && u->props.the_attack.state < UAST_FIRE; ++i, time += 0.05f)
      u->AttackSequenceStep(time, &frame);
    return time;
  }
  UnitTemplate* tank = nullptr;
};

void ExpectPoint(const Vec3& v, float x, float h, float y) {
  EXPECT_FLOAT_EQ(v.x, x);
  EXPECT_FLOAT_EQ(v.y, h);
  EXPECT_FLOAT_EQ(v.z, y);
}

TEST_F(Bullets, TheRecordReadsBackEqualInEveryField) {
  Entity* a = Put(1, tank, 10, 0);
  Entity* b = Put(1, tank, 20, 0);
  Bullet out;
  out.flight_time = 1.25f;
  out.start_time = 99.5f;
  out.attacker_id = a->props.id;
  out.attack_class = 1;
  out.impact = {12.5f, 3.0f, -7.25f};
  out.direction = 5;
  out.turn_steps_a = out.turn_steps_b = 3;
  std::vector<uint8_t> empty = out.WriteRecord();
  EXPECT_EQ(empty.size(), 43u);
  out.AddHit(a, 17);
  out.AddHit(b, 300);
  const std::vector<uint8_t> record = out.WriteRecord();
  ASSERT_EQ(record.size(), 55u);
  uint16_t n = 0;
  std::memcpy(&n, record.data() + 41, 2);
  EXPECT_EQ(n, 2);

  Bullet in;
  ASSERT_TRUE(in.ReadRecord(record.data(), record.size()));
  EXPECT_EQ(in.flight_time, out.flight_time);
  EXPECT_EQ(in.start_time, out.start_time);
  EXPECT_EQ(in.attacker_id, out.attacker_id);
  EXPECT_EQ(in.attack_class, out.attack_class);
  ExpectPoint(in.impact, 12.5f, 3.0f, -7.25f);
  EXPECT_EQ(in.direction, 5);
  EXPECT_EQ(in.turn_steps_a, 3);
  EXPECT_EQ(in.turn_steps_b, 3);
  EXPECT_EQ(in.serial, out.serial);
  ASSERT_EQ(in.hits.Count(), 2);
  EXPECT_EQ(in.hits.Get(0), a);
  EXPECT_EQ(in.hits.Get(1), b);
  EXPECT_EQ(in.damages, (std::vector<uint16_t>{17, 300}));
  EXPECT_EQ(in.WriteRecord(), record);

  // An id that no longer resolves keeps its place, so the damages stay aligned.
  std::vector<uint8_t> gone = record;
  const uint32_t nobody = 0x1000FFFFu;
  std::memcpy(gone.data() + 43, &nobody, 4);
  ASSERT_TRUE(in.ReadRecord(gone.data(), gone.size()));
  ASSERT_EQ(in.hits.Count(), 2);
  EXPECT_EQ(in.hits.Get(0), nullptr);
  EXPECT_EQ(in.hits.Get(1), b);
  EXPECT_EQ(in.damages, (std::vector<uint16_t>{17, 300}));
}

TEST_F(Bullets, ARecordShorterThanItsHitsIsRefused) {
  LogCapture log;
  Entity* a = Put(1, tank, 10, 0);
  Bullet out;
  out.AddHit(a, 1);
  out.AddHit(a, 2);
  const std::vector<uint8_t> record = out.WriteRecord();
  for (size_t length : {size_t{54}, size_t{43}, size_t{42}, size_t{0}}) {
    Bullet in;
    in.flight_time = 7.0f;
    log.Reset();
    EXPECT_FALSE(in.ReadRecord(record.data(), length)) << length;
    EXPECT_EQ(log.Count("Bullet record refused"), 1) << length;
    EXPECT_EQ(in.flight_time, 7.0f);
    EXPECT_EQ(in.hits.Count(), 0);
  }
}

// Records from peers: cut anywhere, hit counts overwritten, random damage.
TEST_F(Bullets, DamagedRecordsAreRefusedOrReadWhole) {
  LogCapture log;
  Bullet out;
  out.flight_time = 0.5f;
  out.AddHit(Put(1, tank, 10, 0), 40);
  out.AddHit(Put(1, tank, 20, 0), 9);
  const std::vector<uint8_t> good = out.WriteRecord();
  ASSERT_EQ(good.size(), 55u);
  testsupport::CorruptPlan plan;
  plan.boundaries = {37, 41, 43, 47, 51, 53, 55};
  plan.fields = {{40, 44}, {0, 16}};
  int refused = 0, read = 0;
  testsupport::ForEachCorruption(good, plan, [&](const std::vector<uint8_t>& bytes, const std::string& what) {
    SCOPED_TRACE(what);
    log.Reset();
    Bullet in;
    if (!in.ReadRecord(bytes.data(), bytes.size())) {
      ++refused;
      EXPECT_EQ(log.Count("Bullet record refused"), 1);
      return;
    }
    ++read;
    EXPECT_GE(bytes.size(), Bullet::kRecordHeader + Bullet::kRecordPerHit * in.hits.Count());
    EXPECT_EQ(in.damages.size(), in.hits.Count());
  });
  EXPECT_GT(refused, 0);
  EXPECT_GT(read, 0);
}

// Splash radius 4: a unit whose footprint is 5 units from the impact is listed with 0, one at 6
// is not listed at all; the shooter's own side is hit too.
TEST_F(Bullets, TheHitSearchListsTheSplashSquareAndItsEdge) {
  tank->attack_splash[UNIT_HEAVY_GROUND] = 4;
  UnitBase* s = Shooter();
  Entity* target = Put(1, tank, 100, 0, 4);
  Entity* edge = Put(1, tank, 105, 0);
  Entity* outside = Put(1, tank, 106, 0);
  Entity* own = Put(2, tank, 100, 3);
  // Player 1's AI holds the target: every hit on it is charged to that group.
  TAIGroup victims;
  target->props.ai_groups[1] = &victims;
  Bullet b;
  const Vec3 aim = At(target);
  b.Create(s, &aim, UNIT_HEAVY_GROUND, target);
  target->props.ai_groups[1] = nullptr;
  ExpectPoint(b.impact, 100.0f, 1.5f, 0.0f);
  EXPECT_EQ(b.attacker_id, s->props.id);
  ASSERT_EQ(b.hits.Count(), 3);
  EXPECT_TRUE(b.hits.Contains(target));
  EXPECT_TRUE(b.hits.Contains(own));
  EXPECT_FALSE(b.hits.Contains(outside));
  const int e = b.hits.IndexOf(edge);
  ASSERT_GE(e, 0);
  EXPECT_EQ(b.damages[static_cast<size_t>(e)], 0);
  EXPECT_GT(b.damages[static_cast<size_t>(b.hits.IndexOf(target))], 0);
  EXPECT_EQ(victims.losses, b.damages[static_cast<size_t>(b.hits.IndexOf(target))]);
  EXPECT_TRUE(victims.flags & TAIGroup::WAS_ATTACKED);
}

// rand() after srand(20): 103, 26079, 18073, 24951, 18538. Roll 103 % 101 = 2 misses for prob 100
// at full range: t = 40, dx = 2 * 31 - 40 = 22, dy = 2 * 22 - 40 = 4; a third number is drawn.
TEST_F(Bullets, AMissSpreadsByTheDrawsInOrder) {
  UnitBase* s = Shooter();
  s->props.inacc_prob = 100;
  s->props.inacc_range = 40;
  korv::srand(20);
  ExpectPoint(Land(s, 100, 0), 122.0f, 1.5f, 4.0f);
  EXPECT_EQ(korv::rand(), 18538);
  // A roll the probability does not beat is a hit, with one number drawn.
  s->props.inacc_prob = 1;
  korv::srand(20);
  ExpectPoint(Land(s, 100, 0), 100.0f, 1.5f, 0.0f);
  EXPECT_EQ(korv::rand(), 26079);
  // Experience narrows it: 8 per level.
  s->props.inacc_prob = 100;
  s->props.level = 5;
  korv::srand(20);
  ExpectPoint(Land(s, 100, 0), 100.0f, 1.5f, 0.0f);  // range 0: the spread is nothing
  // A shooter without range has no spread and divides by nothing.
  s->props.level = 0;
  s->props.range_max = 0;
  korv::srand(20);
  ExpectPoint(Land(s, 100, 0), 100.0f, 1.5f, 0.0f);
}

// The third shot at one spot: prob x 0.81, range x 0.4225. srand(13) rolls 81: a miss for 90,
// a hit for 81. srand(20) misses with range 42: dx = 2 * 33 - 42 = 24, dy = 2 * 23 - 42 = 4.
TEST_F(Bullets, IndirectFireRangesInOnTheThirdShot) {
  tank->flags |= kTemplateFlagIndirectFire;
  UnitBase* s = Shooter();
  s->props.inacc_prob = 100;
  s->props.inacc_range = 100;
  auto third = [&](unsigned seed) {
    s->target_pos = UnitBase::TargetPos();
    Land(s, 100, 0);
    Land(s, 110, 0);
    korv::srand(seed);
    return Land(s, 100, 0);
  };
  ExpectPoint(third(13), 100.0f, 1.5f, 0.0f);
  ExpectPoint(third(20), 124.0f, 1.5f, 4.0f);
  EXPECT_EQ(s->target_pos.shots, 3);
  EXPECT_FLOAT_EQ(s->target_pos.x, 100.0f);
  // A point more than 25 units away starts the ranging again.
  korv::srand(20);
  Land(s, 200, 0);
  EXPECT_EQ(s->target_pos.shots, 1);
  EXPECT_FLOAT_EQ(s->target_pos.x, 200.0f);
}

TEST_F(Bullets, AVanishedShooterStillDamagesAndTheBulletGoes) {
  UnitBase* s = Shooter();
  Entity* target = Put(1, tank, 50, 0);
  auto* b = new Bullet;
  const Vec3 aim = At(target);
  b->Create(s, &aim, UNIT_HEAVY_GROUND, target);
  const uint16_t damage = b->damages.at(0);
  b->SetStartTime(100.0f);
  theBulletList().Add(b);
  s->props.is_dead = 1.0f;  // no longer resolves
  theGameStateStruct().refreshBits = 0;
  theBulletList().Update(100.5f);
  EXPECT_EQ(target->props.health, 200 - damage);
  EXPECT_EQ(theBulletList().Head(), nullptr);
  EXPECT_EQ(theGameStateStruct().refreshBits & 1u, 1u);
}

TEST_F(Bullets, AMovingShooterStaysActiveUntilItStops) {
  UnitBase* s = Shooter();
  s->shot_time_per_unit = 0.01f;  // 50 units: half a second
  Entity* target = Put(1, tank, 50, 0);
  theBulletList().Add(s->FireAt(target))->bullet->SetStartTime(100.0f);
  s->props.flags |= kEntityFlagUnitIsActive;
  s->props.keyframes.resize(1);
  theBulletList().Update(100.4f);
  EXPECT_EQ(target->props.health, 200);
  EXPECT_TRUE(s->props.flags2 & kEntityFlag2ShotWarned);
  theBulletList().Update(100.6f);
  const int after = target->props.health;
  EXPECT_LT(after, 200);
  Bullet* b = theBulletList().Head()->bullet;
  EXPECT_EQ(b->waiting, 1);
  EXPECT_FALSE(theBulletList().IsActive(b));
  EXPECT_TRUE(s->props.flags & kEntityFlagUnitIsActive);
  theBulletList().Update(101.0f);
  EXPECT_EQ(target->props.health, after);  // no second damage
  EXPECT_TRUE(s->props.flags & kEntityFlagUnitIsActive);
  s->props.keyframes.clear();
  theBulletList().Update(101.1f);
  EXPECT_FALSE(s->props.flags & kEntityFlagUnitIsActive);
  EXPECT_EQ(theBulletList().Head(), nullptr);
}

// Two enemies with one attack each answer a unit's move in queue order; when the queue is empty
// the unit is free again.
TEST_F(Bullets, GroupFireGoesDownTheQueueAndFreesTheTarget) {
  UnitBase* mover = Put(0, tank, 0, 0);
  mover->props.flags |= kEntityFlagUnitIsActive;
  mover->props.health = mover->props.health_max = 1000;
  UnitBase* first = Put(1, tank, 60, 0);
  UnitBase* second = Put(1, tank, 0, 60);
  for (UnitBase* u : {first, second}) u->props.ap = u->props.ap_per_attack;
  auto* queue = new GroupFireQueue;
  queue->attackers.AddWithValue(first, 90);
  queue->attackers.AddWithValue(second, 80);
  queue->target_id = mover->props.id;
  AttackInterface::ContinueGroupFire(queue);
  // Each attacker is ordered when the shot before it has landed.
  float t = StepUntilFired(first, 100.0f);
  EXPECT_EQ(Trace("GameServer::OrderAttack").size(), 1u);
  theBulletList().Update(t + 1.0f);
  t = StepUntilFired(second, t + 1.0f);
  theBulletList().Update(t + 1.0f);
  std::vector<std::string> orders = Trace("GameServer::OrderAttack");
  ASSERT_EQ(orders.size(), 2u);
  char expect[64];
  std::snprintf(expect, sizeof expect, "GameServer::OrderAttack %08x %08x", first->props.id, mover->props.id);
  EXPECT_EQ(orders[0], expect);
  std::snprintf(expect, sizeof expect, "GameServer::OrderAttack %08x %08x", second->props.id, mover->props.id);
  EXPECT_EQ(orders[1], expect);
  EXPECT_LT(mover->props.health, 1000);
  EXPECT_FALSE(mover->props.flags & kEntityFlagUnitIsActive);
  EXPECT_EQ(theBulletList().Head(), nullptr);
}

}  // namespace

namespace {

// Outside a network game the order makes the shot at once: nothing without the points to pay,
// a bullet started by the attacker with a target, an explosion started now without one.
TEST_F(Bullets, TheSinglePlayerAttackOrder) {
  tank->attack_splash[UNIT_HEAVY_GROUND] = 2;
  UnitBase* gun = Shooter();
  Entity* target = Put(1, tank, 50, 0);
  gun->props.ap = gun->props.ap_per_attack - 1;
  theGameServer().OrderAttack(gun, target, nullptr);
  EXPECT_EQ(theBulletList().Head(), nullptr);

  gun->props.ap = gun->props.ap_per_attack;
  theGameServer().OrderAttack(gun, target, nullptr);
  // The shot waits for the attack sequence to fire it.
  ASSERT_NE(gun->props.the_attack.bullet_ptr, nullptr);
  EXPECT_EQ(theBulletList().Head(), nullptr);
  StepUntilFired(gun, 100.0f);
  ASSERT_NE(theBulletList().Head(), nullptr);
  EXPECT_EQ(gun->props.the_attack.bullet_ptr, theBulletList().Head()->bullet);
  EXPECT_GT(gun->props.experience, 0.0f);

  target->props.explosion[6] = 60;
  for (int& v : target->props.explosion) v = v ? v : 50;
  theGameServer().OrderAttack(target, nullptr, nullptr);
  Bullet* boom = theBulletList().Head()->bullet;
  ASSERT_NE(boom, gun->props.the_attack.bullet_ptr);
  EXPECT_FLOAT_EQ(boom->GetStartTime(), 100.0f);
  EXPECT_FLOAT_EQ(boom->GetFlightTime(), 0.1f);
  EXPECT_EQ(boom->attack_class, -1);
  EXPECT_TRUE(boom->hits.Contains(gun));
  EXPECT_TRUE(boom->hits.Contains(target));
}

}  // namespace
