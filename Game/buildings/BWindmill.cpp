// The windmill: its rotor speed follows the wind, its head turns into the wind after a random
// delay (the rotor nearly stopping meanwhile), and its energy follows the rotor speed.
#include <algorithm>
#include <cmath>

#include "buildings/BProducers.h"
#include "buildings/NodePose.h"
#include "buildings/ProducerFrame.h"
#include "core/PlayerTable.h"
#include "objects/EntityFlags.h"
#include "render/ConstAnim.h"
#include "scenario/GameStateStruct.h"
#include "services/GameConstants.h"
#include "services/GameRandom.h"

namespace {

constexpr float kPi = 3.14159265358979f;
constexpr float kTwoPi = 2.0f * kPi;
// While the head turns the rotor runs down toward this.
constexpr float kTurningRotorSpeed = 0.08f;

// The head's new angle after turning from head toward target, the short way, by at most step.
float TurnHead(float head, float target, float step) {
  // Example: from head 0.5 to target 6.0 the way up is 5.5, more than pi, so the head turns down
  // by 6.283 - 5.5 = 0.783 instead.
  float distance, sign;
  const float up = target - head;
  if (up > 0.0f) {
    sign = up <= kPi ? 1.0f : -1.0f;
    distance = up <= kPi ? up : kTwoPi - up;
  } else {
    const float down = head - target;
    sign = down < kPi ? -1.0f : 1.0f;
    distance = down < kPi ? down : kTwoPi - down;
  }
  // Returns the target itself, not a sum near it, because Update ends the turn by testing the two
  // angles for equality.
  if (step > distance) return target;
  head += sign * step;
  while (head > kTwoPi) head -= kTwoPi;
  while (head < 0.0f) head += kTwoPi;
  return head;
}

}  // namespace

BWindmill::BWindmill() {
  // Energy per unit of rotor speed above the minimum, so that the maximum speed yields
  // Windmill_MaxEnergyPerSecond.
  energy_factor = Windmill_MaxEnergyPerSecond / (Windmill_MaxSpeed - Windmill_MinSpeed);
  head_angle = static_cast<float>(korv::rand() % 1000) / 1000.0f * kPi;
  rotor_speed = kPi + static_cast<float>(korv::rand() % 200) / 100.0f;
}

int BWindmill::Update(float now) {
  // The wind relative to the windmill's facing, by its four quarter turns.
  static const float kFacing[4] = {0.0f, 1.5f * kPi, kPi, 0.5f * kPi};
  const WeatherRecord& weather = theGameStateStruct().currentWeather;
  const int quarter = std::clamp(props.direction, 0, 7) / 2;
  float wind = weather.windDirection - 0.5f * kPi - kFacing[quarter];
  // One added turn is enough for wind directions from 0 up, since at most 0.5 pi + 1.5 pi = 2 pi
  // was subtracted.
  if (wind < 0.0f) wind += kTwoPi;

  const bool built = state == Working;
  if (!built) head_angle = 0.0f;
  if (rotor_node >= 0 && last_update_time > 0.0f && built) {
    const float dt = now - last_update_time;
    // Strength 0 asks for the minimum speed, 5 for the middle of the range and 10 for the maximum.
    float target = Windmill_MinSpeed + weather.windStrength / 10.0f * (Windmill_MaxSpeed - Windmill_MinSpeed);
    // A stopped windmill lets its rotor run down, and the zero target also keeps the head from
    // turning.
    if (!props.work_state || !(props.flags & kEntityFlagAnimates)) target = 0.0f;

    if (wind != head_angle && target > 0.0f) {
      // The delay of 0 to 7.999 seconds is drawn once per turn. rearm is set again only when the
      // head faces the wind or the windmill stands still, so a wind that shifts during the turn is
      // followed without a new wait.
      if (rearm) {
        rearm = 0;
        turn_delay = static_cast<float>(korv::rand() % 8000) / 1000.0f;
      }
      if (turn_delay > 0.0f) turn_delay = std::max(0.0f, turn_delay - dt);
      if (turn_delay == 0.0f) {
        target = kTurningRotorSpeed;
        head_angle = TurnHead(head_angle, wind, Windmill_HeadTurningSpeed * dt);
        SetNodePose(this, head_node, NodeTransform({0.0f, 0.0f, 1.0f}, head_angle));
      }
    } else {
      rearm = 1;
    }

    if (target != rotor_speed) {
      // The change grows with the current speed, and the lower limit lets a rotor at rest start at
      // all. The min and max below stop it exactly at the target.
      const float step = std::max(Windmill_SpeedChangeMultiplicator * rotor_speed * dt, Windmill_SpeedChangeMin);
      rotor_speed = target > rotor_speed ? std::min(target, rotor_speed + step) : std::max(target, rotor_speed - step);
    }
    SetNodePose(this, rotor_node, NodeTransform({0.0f, 1.0f, 0.0f}, rotor_angle));
    rotor_angle = std::fmod(rotor_angle - dt * rotor_speed, kTwoPi);
  }
  // Kept up while the windmill is still being built too, so its first animated step covers one
  // tick and not the whole construction.
  last_update_time = now;
  return BuildingBase::Update(now);
}

// Reads the rotor speed that Update last left, so output lags the wind as the rotor does. Halfway
// between minimum and maximum speed it is half the maximum, before the network factor.
void BWindmill::DoWork(float now) {
  if (last_work_time > 0.0f && props.work_state && state == Working) {
    props.flags |= kEntityFlagAnimates;
    const float dt = now - last_work_time;
    props.produced[RES_ENERGY] =
        (rotor_speed - Windmill_MinSpeed) * energy_factor * dt * NetworkOutputFactor();
    RecordProduction(this, RES_ENERGY, props.produced[RES_ENERGY]);
  }
  last_work_time = now;
}

int BWindmill::InitModel() {
  const int result = BuildingBase::InitModel();
  BindMeshNodes();
  return result;
}

void BWindmill::BindMeshNodes() {
  // Without a rotor node Update skips the head as well, since both are handled in the same block.
  rotor_node = props.mesh ? props.mesh->find_node("Vrtula") : -1;
  head_node = props.mesh ? props.mesh->find_node("Hlavica") : -1;
  BuildingBase::BindMeshNodes();
}
