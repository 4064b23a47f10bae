// The steel works converting their input with the refund of a short tick, and the windmill's rotor,
// head and energy under the wind.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "buildings/BProducers.h"
#include "core/EngineServices.h"
#include "objects/EntityFlags.h"
#include "objects/EntityWorldFixture.h"
#include "render/ConstAnim.h"
#include "services/GameRandom.h"
#include "support/NodeModel.h"

namespace {

using testsupport::NamedNodeModel;

constexpr float kPi = 3.14159265358979f;
// One full turn, used by the windmill tests to fold angles into a single turn.
constexpr float kTwoPi = 2.0f * kPi;

// Puts one player's producers into a running state, so a test only has to undo the condition it is
// about. Player 0 owns them, and Rec() is that player's record, where stocks, capacities and
// totals are read.
class ProducerWorld : public EntityWorld {
 protected:
  void SetUp() override {
    EntityWorld::SetUp();
    // Room far above any amount made here, so a full store limits output only in the test that
    // lowers a capacity itself.
    for (float& c : Rec().capacities) c = 1e9f;
  }
  PlayerRecord& Rec() { return thePlayerTable().records[0]; }
  template <typename T>
  T* Producer(int type, const NamedNodeModel* model = nullptr) {
    // The owner index 0 has to match Rec(), or the stocks checked would belong to another player.
    T* b = Make<T>(0, Template(type, TEMPLATE_BUILDING));
    b->state = Working;
    b->props.tube_connected = b->props.energy_connected = b->props.work_state = 1;
    if (model) {
      // One slot per node of the model, each starting at -1.
      b->props.node_effects.assign(static_cast<size_t>(model->anim->node_count()), -1);
      theEngineServices().SetEntityModel(b, model->anim.get());
      b->props.node_effects.assign(static_cast<size_t>(model->anim->node_count()), -1);
    }
    // Comes after the model is attached, because the tests read the node indices found by name as
    // soon as this returns. Without a model the indices stay at -1.
    b->InitModel();
    return b;
  }
};

// ---- Steel works ----

using SteelWorks = ProducerWorld;

TEST_F(SteelWorks, ConvertTheInputAndRefundTheShortShareOfTheTick) {
  struct Case {
    const char* what;
    bool special;
    float input;  // stock of iron, or steel for the special works
    int upgrade, speed;
    float taken, made;  // input consumed, output added
    // 0 when the tick got its full input, 1 when it got part of it, 2 when it got none.
    int lack;           // lack byte of the input
    // The share of the tick that could not be worked. With 0.15 of the 0.6 steel needed, a quarter
    // is done and 0.75 comes back: 6 of the 8 energy and 3 of the 4 water.
    float refund;       // share of the energy and water received given back
    bool effects;       // fire on (flag 0x1000) or smoke on (flag 0x2000 clear)
  };
  const Case cases[] = {
      {"enough iron", false, 10.0f, 0, 0, 1.0f, 10.0f, 0, 0.0f, true},
      {"half the iron", false, 0.5f, 0, 0, 0.5f, 5.0f, 1, 0.5f, true},
      {"no iron", false, 0.0f, 0, 0, 0.0f, 0.0f, 2, 1.0f, false},
      {"level 2", false, 10.0f, 2, 0, 1.0f, 25.0f, 0, 0.0f, true},
      {"network speed 2", false, 10.0f, 0, 2, 1.0f, 24.0f, 0, 0.0f, true},
      {"special level 1", true, 5.0f, 1, 0, 0.6f, 0.63f, 0, 0.0f, true},
      {"special, a quarter of the steel", true, 0.15f, 0, 0, 0.15f, 0.09f, 1, 0.75f, true},
      {"special, no steel", true, 0.0f, 0, 0, 0.0f, 0.0f, 2, 1.0f, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The record outlives each case, and the checks below compare absolute stocks, so leftovers of
    // the previous case must go.
    for (float& r : Rec().resources) r = 0.0f;
    Rec().production_totals[RES_STEEL] = Rec().production_totals[RES_SPECIAL_STEEL] = 0.0f;
    theGameServer().NetworkGameActive = c.speed != 0;
    theGameOptions().mpGameSpeed = c.speed;
    BuildingBase* b = c.special ? static_cast<BuildingBase*>(Producer<BSpecialSteelWorks>(56))
                                : static_cast<BuildingBase*>(Producer<BSteelWorks>(55));
    const int input = c.special ? RES_STEEL : RES_IRON, output = c.special ? RES_SPECIAL_STEEL : RES_STEEL;
    b->props.upgrade = c.upgrade;
    b->props.energy_received = 8.0f;
    b->props.water_received = 4.0f;
    // Set beforehand, so the special works passes the effects check only if its work clears the
    // flag.
    b->props.flags |= kEntityFlagStopAnimAtCycleEnd;
    Rec().resources[input] = c.input;
    b->last_work_time = 2.0f;
    b->DoWork(3.0f);

    EXPECT_FLOAT_EQ(Rec().resources[input], c.input - c.taken);
    EXPECT_FLOAT_EQ(Rec().resources[output], c.made);
    EXPECT_FLOAT_EQ(b->props.produced[output], c.made);
    EXPECT_FLOAT_EQ(Rec().production_totals[output], c.made);
    EXPECT_EQ(b->lack[c.special ? kLackSteel : kLackIron], c.lack);
    EXPECT_FLOAT_EQ(Rec().resources[RES_ENERGY], 8.0f * c.refund);
    EXPECT_FLOAT_EQ(Rec().resources[RES_WATER], 4.0f * c.refund);
    // The two works signal in opposite senses: the plain one sets a flag while it works, the
    // special one clears a flag.
    const bool effects = c.special ? !(b->props.flags & kEntityFlagStopAnimAtCycleEnd)
                                   : (b->props.flags & kEntityFlagAnimates) != 0;
    EXPECT_EQ(effects, c.effects);
    // The clock moves on even when nothing was converted, so a starved second is not made up
    // later.
    EXPECT_EQ(b->last_work_time, 3.0f);
  }
  theGameServer().NetworkGameActive = false;
}

// With 100 of 100 steel in store there is no room for output, so the tick takes no iron and
// returns all 8 energy and 4 water instead of wasting them.
TEST_F(SteelWorks, AFullOutputStoreKeepsTheInputAndGivesBackTheDeliveries) {
  auto* works = Producer<BSteelWorks>(55);
  Rec().capacities[RES_STEEL] = 100.0f;
  Rec().resources[RES_STEEL] = 100.0f;
  Rec().resources[RES_IRON] = 10.0f;
  Rec().resources[RES_ENERGY] = Rec().resources[RES_WATER] = 0.0f;
  works->props.energy_received = 8.0f;
  works->props.water_received = 4.0f;
  works->last_work_time = 2.0f;
  works->DoWork(3.0f);
  EXPECT_FLOAT_EQ(Rec().resources[RES_IRON], 10.0f);
  EXPECT_FLOAT_EQ(Rec().resources[RES_STEEL], 100.0f);
  EXPECT_FLOAT_EQ(Rec().resources[RES_ENERGY], 8.0f);
  EXPECT_FLOAT_EQ(Rec().resources[RES_WATER], 4.0f);
  EXPECT_FLOAT_EQ(Rec().production_totals[RES_STEEL], 0.0f);
}

TEST_F(SteelWorks, NoWorkWhenUnpoweredOrStarvedOfSupply) {
  Rec().resources[RES_IRON] = 10.0f;
  auto* works = Producer<BSteelWorks>(55);
  works->props.energy_connected = 0;
  // Set first, so that the check below sees the failed tick clear it.
  works->props.flags |= kEntityFlagAnimates;
  works->last_work_time = 2.0f;
  works->DoWork(3.0f);
  EXPECT_EQ(works->lack[kLackEnergy], 2);
  EXPECT_EQ(works->props.flags & kEntityFlagAnimates, 0u);
  EXPECT_FLOAT_EQ(Rec().resources[RES_IRON], 10.0f);

  // Connected and powered but given nothing of the energy it needs: rate 0, nothing taken.
  auto* special = Producer<BSpecialSteelWorks>(56);
  UnitTemplate* needsEnergy = Template(56, TEMPLATE_BUILDING);
  // The demand is read from the template, while the building has been given no energy in this
  // test.
  needsEnergy->resource_consumption[0] = 10.0f;
  special->tmpl = needsEnergy;
  Rec().resources[RES_STEEL] = 5.0f;
  special->last_work_time = 2.0f;
  special->DoWork(3.0f);
  EXPECT_FLOAT_EQ(Rec().resources[RES_STEEL], 5.0f);
  EXPECT_FLOAT_EQ(Rec().resources[RES_SPECIAL_STEEL], 0.0f);
  EXPECT_NE(special->props.flags & kEntityFlagStopAnimAtCycleEnd, 0u);
}

TEST_F(SteelWorks, EffectNodesFollowTheWork) {
  NamedNodeModel steel({}, {"fire01", "fire02", "smoke", "smoke01"});
  NamedNodeModel special({}, {"smoke", "smoke01", "smoke02", "smoke03", "smoke04", "smoke05"});
  auto* works = Producer<BSteelWorks>(55, &steel);
  auto* high = Producer<BSpecialSteelWorks>(56, &special);
  // The last name of each list is checked: index 3 is the fourth node of the plain works, index 5
  // the sixth of the special one.
  EXPECT_EQ(works->effect_nodes[3], steel.anim->find_node("smoke01"));
  EXPECT_EQ(high->effect_nodes[5], special.anim->find_node("smoke05"));
  // Both idle before: the effects change with the flags, not with every step.
  works->props.flags &= ~kEntityFlagAnimates;
  high->props.flags |= kEntityFlagStopAnimAtCycleEnd;
  works->last_work_time = high->last_work_time = 1.0f;
  Rec().resources[RES_IRON] = Rec().resources[RES_STEEL] = 100.0f;
  works->DoWork(2.0f);
  high->DoWork(2.0f);
  for (const char* n : {"fire01", "fire02", "smoke", "smoke01"}) EXPECT_TRUE(steel.Running(works, n)) << n;
  for (const char* n : {"smoke", "smoke03", "smoke05"}) EXPECT_TRUE(special.Running(high, n)) << n;
  // The input runs out: the fire and the smoke stop.
  Rec().resources[RES_IRON] = Rec().resources[RES_STEEL] = 0.0f;
  // The plain works runs first and its output is the other's input, so its iron has to be gone
  // too, or the steel it made would keep the special works smoking.
  works->DoWork(3.0f);
  high->DoWork(3.0f);
  for (const char* n : {"fire01", "smoke01"}) EXPECT_FALSE(steel.Running(works, n)) << n;
  for (const char* n : {"smoke", "smoke05"}) EXPECT_FALSE(special.Running(high, n)) << n;

  // Without its nodes a works still converts.
  auto* bare = Producer<BSteelWorks>(55);
  EXPECT_EQ(bare->effect_nodes[0], -1);
  // Exactly one second's input, and the steel stock is still zero from above, so the full 10 is
  // expected.
  Rec().resources[RES_IRON] = 1.0f;
  bare->last_work_time = 1.0f;
  bare->DoWork(2.0f);
  EXPECT_FLOAT_EQ(Rec().resources[RES_STEEL], 10.0f);
}

// ---- Windmill ----

class Windmill : public ProducerWorld {
 protected:
  Windmill() : model_({{"Vrtula", {0, 0, 5}}, {"Hlavica", {0, 0, 4}}}) {}
  BWindmill* Mill(int direction = 0) {
    auto* mill = Producer<BWindmill>(58, &model_);
    mill->props.direction = direction;
    mill->props.flags |= kEntityFlagAnimates;
    // Both clocks start at 1.0, so a first Update(1.1f) is one frame of 0.1 s.
    mill->last_update_time = mill->last_work_time = 1.0f;
    return mill;
  }
  // Frames of 0.1 s from t until t + seconds, stopping early when done says so.
  template <typename F>
  float Run(BWindmill* mill, float t, float seconds, F done) {
    // The time advances before each update, so the value returned is that of the last frame run
    // and a caller can carry on from it without a gap.
    for (const float end = t + seconds; t < end;) {
      t += 0.1f;
      mill->Update(t);
      if (done()) break;
    }
    return t;
  }
  WeatherRecord& Weather() { return theGameStateStruct().currentWeather; }
  // Mills are given a bare pointer to this model's animation, so it is kept in the fixture and
  // outlives them.
  NamedNodeModel model_;
};

// The target speed is 0.8 of the wind strength, and energy per second is 1.25 times the speed:
// strength 4 gives 3.2 and then 4. A mill that is not working heads for 0 whatever the wind.
TEST_F(Windmill, TheRotorFollowsTheWindAndTheEnergyTheRotor) {
  struct Case {
    float strength;
    bool working;
    float speed, energyPerSecond;
  };
  const Case cases[] = {{10.0f, true, 8.0f, 10.0f}, {4.0f, true, 3.2f, 4.0f}, {0.0f, true, 0.0f, 0.0f},
                        {10.0f, false, 0.0f, 0.0f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.strength);
    Weather().windStrength = c.strength;
    Weather().windDirection = 0.5f * kPi + 1.0f;
    BWindmill* mill = Mill();
    // A mill facing direction 0 rests a quarter turn behind the wind's angle. A misaligned head
    // would slow the rotor and hide the effect of the wind.
    mill->head_angle = Weather().windDirection - 0.5f * kPi;  // aligned
    // Pi lies between the targets: 8 and 3.2 are above it, 0 below, so both speeding up and
    // running down are covered.
    mill->rotor_speed = kPi;
    if (!c.working) mill->props.flags &= ~kEntityFlagAnimates;
    mill->Update(1.1f);
    // 0.1 of the speed per second, toward the target.
    EXPECT_NEAR(mill->rotor_speed, c.speed > kPi ? kPi * 1.01f : kPi * 0.99f, 1e-5f);
    float maxSpeed = 0.0f;
    // A loss of 1% a frame would only creep toward 0, so the exact comparison also demands that
    // the rotor settles on its target once close.
    const float t = Run(mill, 1.1f, 200.0f, [&] {
      maxSpeed = std::max(maxSpeed, mill->rotor_speed);
      return mill->rotor_speed == c.speed;
    });
    EXPECT_EQ(mill->rotor_speed, c.speed);
    EXPECT_LE(maxSpeed, std::max(c.speed, kPi * 1.01f));
    EXPECT_EQ(mill->rearm, 1);  // never misaligned
    // Sets the clock back so that the tick covers exactly one second.
    mill->last_work_time = t - 1.0f;
    mill->DoWork(t);
    EXPECT_NEAR(mill->props.produced[RES_ENERGY], c.energyPerSecond, 1e-3f);
    EXPECT_GE(mill->props.produced[RES_ENERGY], 0.0f);
  }
}

TEST_F(Windmill, EnergyCountsTheNetworkSpeedAndTheTotal) {
  BWindmill* mill = Mill();
  mill->rotor_speed = 8.0f;
  const float energy = Rec().resources[RES_ENERGY];
  mill->last_work_time = -1.0f;  // the first tick only records the time
  mill->DoWork(2.0f);
  EXPECT_EQ(mill->props.produced[RES_ENERGY], 0.0f);
  theGameServer().NetworkGameActive = true;
  theGameOptions().mpGameSpeed = 2;
  // Two seconds at 10 per second, times 2.4 for network speed 2, make 48. No Update runs in
  // between, so the rotor stays at 8.
  mill->DoWork(4.0f);
  theGameServer().NetworkGameActive = false;
  EXPECT_FLOAT_EQ(mill->props.produced[RES_ENERGY], 2.0f * 10.0f * 2.4f);
  EXPECT_FLOAT_EQ(Rec().production_totals[RES_ENERGY], 48.0f);
  EXPECT_EQ(Rec().resources[RES_ENERGY], energy);  // for the energy net, not the stock
}

// The head waits out a delay, then turns at 0.16 rad per second by the shorter arc, across the 0 /
// 2 pi seam if need be. From 0.1 to 6.2 that is 0.18 down, not 6.1 up.
TEST_F(Windmill, TheHeadTurnsTheShortWayAfterItsDelay) {
  struct Case {
    int direction;
    float windDirection, from;
    float sign;  // of the first turn
  };
  const Case cases[] = {
      {0, 6.2f + 0.5f * kPi - kTwoPi, 0.1f, -1.0f},  // wind at 6.2: down through 0
      {0, 0.1f + 0.5f * kPi, 6.2f, 1.0f},            // wind at 0.1: up through 2 pi
      {0, 4.0f + 0.5f * kPi, 1.0f, 1.0f},            // 3 rad up
      {0, 1.0f + 0.5f * kPi, 4.0f, -1.0f},           // 3 rad down
      {2, 0.5f * kPi, 0.2f, 1.0f},                   // faces a quarter turn round: wind at pi/2
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.from << " dir " << c.direction);
    // The same seed for each case keeps the delays repeatable.
    korv::srand(7);
    Weather().windStrength = 10.0f;
    Weather().windDirection = c.windDirection;
    // The angle the head should end at. For direction 2 with the wind at pi/2 this gives -1.5 pi,
    // which wraps to pi/2. It is later compared exactly with the head, so it must come out as the
    // same float.
    float wind = c.windDirection - 0.5f * kPi - (c.direction == 2 ? 1.5f * kPi : 0.0f);
    if (wind < 0.0f) wind += kTwoPi;
    BWindmill* mill = Mill(c.direction);
    mill->head_angle = c.from;
    // Below the 8 this wind would drive it to, so a falling speed can only come from the
    // misalignment.
    mill->rotor_speed = 5.0f;
    mill->Update(1.1f);
    EXPECT_EQ(mill->rearm, 0);
    const float delay = mill->turn_delay;
    EXPECT_LE(delay, 8.0f);
    // Waiting out the delay, then the first step of the turn.
    float t = Run(mill, 1.1f, 9.0f, [&] { return mill->head_angle != c.from; });
    EXPECT_NEAR(t - 1.1f, delay, 0.11f);
    float step = mill->head_angle - c.from;
    // A step over the seam would read as almost a full turn: 0.01 to 6.277 is 6.267, and folding
    // makes it -0.016.
    if (step > kPi) step -= kTwoPi;
    if (step < -kPi) step += kTwoPi;
    EXPECT_GT(step * c.sign, 0.0f);
    EXPECT_NEAR(std::fabs(step), 0.016f, 1e-4f);
    // The short way is done within its own time; the rotor runs down meanwhile.
    float distance = std::fabs(wind - c.from);
    distance = std::min(distance, kTwoPi - distance);
    const float turning = mill->rotor_speed;
    // The time limit proves the direction: 0.18 rad needs about 1.2 s, while the long way would
    // take some 38 s.
    t = Run(mill, t, distance / 0.16f + 0.2f, [&] { return mill->head_angle == wind; });
    EXPECT_EQ(mill->head_angle, wind);
    EXPECT_LT(mill->rotor_speed, turning);
    // Aligned: the delay re-arms and the rotor speeds up again.
    const float slowest = mill->rotor_speed;
    mill->Update(t + 0.1f);
    EXPECT_EQ(mill->rearm, 1);
    EXPECT_GT(mill->rotor_speed, slowest);
  }
}

TEST_F(Windmill, UnbuiltItsHeadRestsAndItMakesNothing) {
  Weather().windStrength = 10.0f;
  BWindmill* mill = Mill();
  mill->state = UnderConstruction;
  mill->head_angle = 2.0f;
  const float speed = mill->rotor_speed;
  mill->Update(2.0f);
  mill->DoWork(2.0f);
  EXPECT_EQ(mill->head_angle, 0.0f);
  EXPECT_EQ(mill->rotor_speed, speed);
  EXPECT_EQ(mill->props.produced[RES_ENERGY], 0.0f);
  // The clock runs during construction, so that time is not paid out as energy by the first
  // working tick.
  EXPECT_EQ(mill->last_work_time, 2.0f);

  // A new windmill: factor 10 / 8, head in [0, pi], rotor between pi and pi + 2.
  BWindmill fresh;
  // The rotor's 8 at wind strength 10 thus yields 10 energy per second.
  EXPECT_FLOAT_EQ(fresh.energy_factor, 1.25f);
  EXPECT_GE(fresh.head_angle, 0.0f);
  EXPECT_LE(fresh.head_angle, kPi);
  EXPECT_GE(fresh.rotor_speed, kPi);
  EXPECT_LT(fresh.rotor_speed, kPi + 2.0f);
  EXPECT_EQ(fresh.rotor_node, -1);
}

}  // namespace
