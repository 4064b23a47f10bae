/*
 * Poses the model nodes of four light vehicles each frame and fires the shots of the three armed
 * ones, on top of the turret base classes. InitModel binds the node indices before the base class
 * sets up, and Update then turns those nodes. While the attack sequence yields a frame, an armed
 * type aligns itself, sets its own nodes and returns 0 without running the base Update; otherwise
 * the base Update runs. FireShot raises the attack record's fire_time to cover the effects it
 * starts.
 */
#include "units/LightVehicles.h"

#include <algorithm>
#include <cmath>

#include "core/ObjectFactory.h"
#include "net/GameServer.h"
#include "objects/EntityFlags.h"
#include "units/UnitShots.h"

namespace {

constexpr float kTwoPi = 6.28318530717959f;
// The buggy's rack fires at a fixed elevation.
constexpr float kRackPitch = 0.44879895f;
constexpr int kCommandMove = 0x2000040, kCommandEmpty = 0x200003c, kCommandGetIn = 0x2000043;

// The buggy's wheels turn about the model's y axis, the ranger's about -x: the axes of their models.
const Vec3 kBuggyWheelAxis = {0.0f, 1.0f, 0.0f};
const Vec3 kRangerWheelAxis = {-1.0f, 0.0f, 0.0f};

// The frame in f may be used only when this returns true; without a bullet the attack sequence is
// not stepped at all.
bool HasAttackFrame(UnitBase* u, float time, AttackFrame* f) {
  return u->props.the_attack.bullet_ptr && u->AttackSequenceStep(time, f) == 0;
}

void AlignForAttack(UnitBase* u, const AttackFrame& f) {
  u->AlignToTerrain(u->props.anim_position.x, u->props.anim_position.z, f.yaw, true);
}

// The shot from a named node with its shell effect; fire_time holds the longest effect plus the
// extra time.
void FireFromNode(UnitBase* u, Entity* target, const char* shotNode, const char* shellNode, float pitch, float extra) {
  // A model without the shot node fires nothing here and keeps its fire_time, so a caller can try
  // nodes that some models lack.
  Vec3 at;
  if (!u->GetNodeWorldPos(shotNode, &at)) return;
  AttackRecord& a = u->props.the_attack;
  const float length = PlayShotAtPoint(u, target, at, a.body_yaw + a.turret_yaw, pitch);
  // Only ever raised, so several guns can share it: with an extra of 2, lengths 1.5 and then 0.8
  // give 3.5 and leave it there.
  a.fire_time = std::max(a.fire_time, length + extra);
  u->SetNamedNodeEffect(shellNode, true);
}

}  // namespace

bool RollWheels(float lastX, float lastY, const Vec3& renderPosition, float* wheelAngle) {
  if (lastX == -1.0f && lastY == -1.0f) return false;
  // The ground plane is x and z, so the stored y is compared with z and a change of height adds no
  // roll.
  const float dx = renderPosition.x - lastX, dy = renderPosition.z - lastY;
  *wheelAngle -= 2.0f * std::sqrt(dx * dx + dy * dy);
  // fmod keeps the sign, so the angle ends between minus and plus one turn. From 0.5, a step of 3
  // by 4 covers 5 and takes off 10; the -9.5 left becomes about -3.22.
  if (*wheelAngle < 0.0f || *wheelAngle > kTwoPi) *wheelAngle = std::fmod(*wheelAngle, kTwoPi);
  return true;
}

// ---- UnitBNR ----

UnitBNR::~UnitBNR() = default;

void UnitBNR::BindMeshNodes() { radar_node = FindModelNode(this, "BNR"); }

void UnitBNR::RegisterCommands() {
  ClearCommands();
  AddPrimaryCommand(kCommandMove);
  AddPrimaryCommand(kCommandEmpty);
  AddSecondaryCommand(kCommandGetIn);
}

int UnitBNR::InitModel() {
  BindMeshNodes();
  return TurretVehicle2::InitModel();
}

int UnitBNR::Update(float time) {
  // The angle comes from the absolute time, so nothing accumulates between frames: at time 3 the
  // dish stands at 1 radian. An unbound node is skipped.
  if (radar_node != -1) TurnNodeAboutRestAxis(this, radar_node, 2, std::fmod(time / 3.0f, kTwoPi));
  return TurretVehicle2::Update(time);
}

// ---- UnitVulkanum ----

UnitVulkanum::~UnitVulkanum() = default;

void UnitVulkanum::BindMeshNodes() {
  tower_part = FindModelNode(this, "TOWER");
  engine_part = FindModelNode(this, "ENGINE");
  cannon_part = FindModelNode(this, "CANNON");
}

int UnitVulkanum::InitModel() {
  BindMeshNodes();
  // Cleared before the base InitModel, which therefore runs with the flag already off.
  props.flags &= ~kEntityFlagTurnsToFire;
  return TurretVehicle2::InitModel();
}

int UnitVulkanum::Update(float time) {
  AttackFrame f;
  if (!HasAttackFrame(this, time, &f)) return TurretVehicle2::Update(time);
  AlignForAttack(this, f);
  // The aim is split over three nodes: the tower takes the turret angle with its sign flipped, the
  // carriage the pitch and the barrels the spin.
  TurnNodeAboutRestAxis(this, tower_part, 2, -f.turret);
  TurnNodeAboutRestAxis(this, engine_part, 1, f.gun_pitch);
  TurnNodeAboutRestAxis(this, cannon_part, 0, BarrelSpinAngle(f));
  AttackFrameHook();
  return 0;
}

void UnitVulkanum::FireShot(float, int targetId) {
  Entity* target = theGameServer().FindEntityById(static_cast<uint32_t>(targetId));
  // The target is looked up by id at the moment of firing; if it is not found, no effect starts
  // and fire_time stays as it was.
  if (!props.mesh || !target) return;
  FireFromNode(this, target, "_shot01", "_shell01", props.the_attack.pitch, 1.0f);
}

// ---- UnitBuggy ----

UnitBuggy::UnitBuggy() { shot_time_per_unit = 0.02f; }
UnitBuggy::~UnitBuggy() = default;

void UnitBuggy::BindMeshNodes() {
  shot_node = FindModelNode(this, "_shot");
  wheel1_node = FindModelNode(this, "WHEEL1");
  wheel2_node = FindModelNode(this, "WHEEL2");
  rockets_node = FindModelNode(this, "rockets");
  TurretVehicle3::BindMeshNodes();
}

int UnitBuggy::InitModel() {
  BindMeshNodes();
  props.flags &= ~kEntityFlagTurnsToFire;
  return TurretVehicle3::InitModel();
}

int UnitBuggy::Update(float time) {
  MoveFrame m;
  // The wheels roll only on a frame for which the path gives a step; the tests run left to right,
  // so m is filled before it is read.
  if (!props.keyframes.empty() && PathMoveStep(time, &m) == 0 &&
      RollWheels(last_x, last_y, props.anim_position, &wheel_angle)) {
    TurnNodeAbout(this, wheel1_node, kBuggyWheelAxis, wheel_angle);
    TurnNodeAbout(this, wheel2_node, kBuggyWheelAxis, wheel_angle);
    TurnNodeAboutRestAxis(this, rockets_node, 2, -m.lead_offset);
  }
  // Stored on every frame, moving or not, so the next roll measures one frame's step and not the
  // whole way since the last drive.
  last_x = props.anim_position.x;
  last_y = props.anim_position.z;
  AttackFrame f;
  if (!HasAttackFrame(this, time, &f)) return TurretVehicle3::Update(time);
  AlignForAttack(this, f);
  // Comes after the driving pose, so on an attack frame the turret angle is the last one given to
  // the launcher.
  TurnNodeAboutRestAxis(this, rockets_node, 2, -f.turret);
  AttackFrameHook();
  return 0;
}

void UnitBuggy::FireShot(float, int targetId) {
  Entity* target = theGameServer().FindEntityById(static_cast<uint32_t>(targetId));
  Vec3 at;
  if (!target || !GetNodeWorldPos("_shot", &at)) return;
  AttackRecord& a = props.the_attack;
  const float yaw = a.body_yaw + a.turret_yaw;
  // Flash and rocket share the same point, yaw and fixed pitch; the attack's own pitch is not
  // used.
  a.fire_time = std::max(a.fire_time, PlayShotAtPoint(this, target, at, yaw, kRackPitch));
  LaunchAttackRocket(this, "_rocket_basic", at, yaw, kRackPitch, 0.0f);
}

// Calls VehicleUnit directly, passing over any override in TurretVehicle3.
void UnitBuggy::OnMoveStart(float time) { VehicleUnit::OnMoveStart(time); }
void UnitBuggy::OnMoveStop(float time) { VehicleUnit::OnMoveStop(time); }

// ---- UnitRanger ----

UnitRanger::~UnitRanger() = default;

void UnitRanger::BindMeshNodes() {
  gatling1_node = FindModelNode(this, "GATLING_1");
  gatling2_node = FindModelNode(this, "GATLING_2");
  wheel1_node = FindModelNode(this, "wheel1");
  wheel2_node = FindModelNode(this, "wheel2");
}

int UnitRanger::InitModel() {
  BindMeshNodes();
  return TurretVehicle3::InitModel();
}

int UnitRanger::Update(float time) {
  // Unlike the buggy, a non-empty path is enough here; no path step is asked for.
  if (!props.keyframes.empty() && RollWheels(last_x, last_y, props.anim_position, &wheel_angle)) {
    TurnNodeAbout(this, wheel1_node, kRangerWheelAxis, wheel_angle);
    TurnNodeAbout(this, wheel2_node, kRangerWheelAxis, wheel_angle);
  }
  last_x = props.anim_position.x;
  last_y = props.anim_position.z;
  AttackFrame f;
  if (!HasAttackFrame(this, time, &f)) return TurretVehicle3::Update(time);
  AlignForAttack(this, f);
  // One spin angle drives both guns, so they turn in step.
  const float spin = BarrelSpinAngle(f);
  TurnNodeAboutRestAxis(this, gatling1_node, 0, spin);
  TurnNodeAboutRestAxis(this, gatling2_node, 0, spin);
  AttackFrameHook();
  return 0;
}

void UnitRanger::FireShot(float, int targetId) {
  Entity* target = theGameServer().FindEntityById(static_cast<uint32_t>(targetId));
  if (!props.mesh || !target) return;
  // Both guns fire level, whatever the attack's pitch; fire_time ends at the longer effect plus 2.
  FireFromNode(this, target, "_shot01", "_shell01", 0.0f, 2.0f);
  FireFromNode(this, target, "_shot02", "_shell02", 0.0f, 2.0f);
}

void UnitRanger::OnMoveStart(float time) { VehicleUnit::OnMoveStart(time); }
void UnitRanger::OnMoveStop(float time) { VehicleUnit::OnMoveStop(time); }

// The vehicles registered before these (the turret classes) stood in for them.
void RegisterLightVehicleClasses() {
  // Each factory returns a new object whose node indices stay -1 until InitModel binds them.
  RegisterObjectClass("UnitBNR", []() -> Entity* { return new UnitBNR(); });
  RegisterObjectClass("UnitVulkanum", []() -> Entity* { return new UnitVulkanum(); });
  RegisterObjectClass("UnitBuggy", []() -> Entity* { return new UnitBuggy(); });
  RegisterObjectClass("UnitRanger", []() -> Entity* { return new UnitRanger(); });
}
