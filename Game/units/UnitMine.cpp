/*
 * Runs the mine's attack while a bullet is set, and turns the resulting shot into damage to the
 * mine itself.
 */
#include "units/UnitMine.h"

#include "core/ObjectFactory.h"
#include "core/PlayerTable.h"
#include "objects/Detection.h"
#include "objects/EntityFlags.h"
#include "objects/SightManager.h"
#include "units/UnitShots.h"

namespace {
constexpr float kPi = 3.14159265358979f;
}  // namespace

UnitMine::UnitMine() {
  // It sees all around.
  props.sight_half_angle = kPi;
  // This is the cosine of the half angle above; change the two together.
  props.sight_cos = -1.0f;
}

UnitMine::~UnitMine() = default;

int UnitMine::InitModel() {
  props.flags &= ~(kEntityFlagTurnsToFire | kEntityFlagSelectable);
  mine_node = FindModelNode(this, "_mine");
  return VehicleUnit::InitModel();
}

int UnitMine::Update(float time) {
  if (props.the_attack.bullet_ptr) {
    AttackFrame f;
    AttackSequenceStep(time, &f);
  }
  // The marker is switched each frame by what the local player's side detects, so it can differ
  // between machines.
  SetNodeEffect(mine_node, IsDetectedBy(this, SightManager::SideMask(thePlayerTable().local_player)), -1.0f);
  return VehicleUnit::Update(time);
}

void UnitMine::FireShot(float, int) { TakeDamage(kSelfDamage, nullptr); }

void RegisterMineClass() {
  RegisterObjectClass("UnitMine", []() -> Entity* { return new UnitMine(); });
}
