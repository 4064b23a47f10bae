/*
 * Gives five aircraft types their command buttons, shots, flight poses and death sequences on top
 * of AircraftUnit. RegisterAircraftTypeClasses ties each class name to a function that creates the
 * object. The constructors apply a death table, and InitModel binds the model nodes before the
 * base class does its own set-up. When a shot is fired, FireShot looks up the target by id and
 * starts effects at named nodes, while FlightFrameHook turns the current AttackFrame into a pose.
 * Both work through the attack record in props, so a time or angle changed in one place can affect
 * the other.
 */
#include "units/AircraftTypes.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "core/ObjectFactory.h"
#include "net/GameServer.h"
#include "objects/EntityFlags.h"
#include "scenario/UnitTemplate.h"
#include "services/GameRandom.h"
#include "services/Quat.h"
#include "terrain/Grid.h"
#include "units/UnitShots.h"

namespace {

constexpr float kPi = 3.14159265358979f;
// Pitch in radians, minus a quarter turn, for weapons that fire down whatever the pitch of the
// attack.
constexpr float kStraightDown = -kPi / 2.0f;
constexpr int kCommandMove = 0x2000040, kCommandEmpty = 0x200003c, kCommandGetIn = 0x2000043;
constexpr int kCommandLand = 0x200004A, kCommandTakeOff = 0x200004B;
// However short its shot effects, a gunship's burst lasts this long.
constexpr float kEidMinFireTime = 3.0f;

constexpr const char* kSpark = "ex_shotdetect_rocket_basic";
constexpr const char* kBlast = "ex_destruction_05";
constexpr const char* kCrack3 = "03se_detect_01";
constexpr const char* kCrack6 = "06se_detect_01";
constexpr const char* kBoom = "05dd_death_01";

// The four rows run parallel: entry n of each belongs to the same step. The number in the type is
// the length of the rows, so a new step means one more entry in all four and a higher number.
constexpr DeathTable<3> kCruxDeath = {{"_death01", "_death03", "_death02_explo"},
                                      {kSpark, kSpark, kBlast},
                                      {kCrack3, kCrack3, kBoom},
                                      {0.5f, 0.54f, 0.9f}};
constexpr DeathTable<1> kEidDeath = {{"_death01_explo"}, {kSpark}, {kCrack6}, {0.9f}};
constexpr DeathTable<5> kExterminatorDeath = {{"_death01", "_death05", "_death02", "_death04", "_death03_explo"},
                                              {kSpark, kSpark, kSpark, kSpark, kBlast},
                                              {kCrack6, kCrack6, kCrack6, kCrack6, kBoom},
                                              {0.4f, 0.43f, 0.6f, 0.63f, 0.9f}};
constexpr DeathTable<3> kGenomDeath = {{"_death01", "_death03", "_death02_explo"},
                                       {kSpark, kSpark, kBlast},
                                       {kCrack6, kCrack6, kBoom},
                                       {0.5f, 0.52f, 0.9f}};
constexpr DeathTable<3> kGhostDeath = {{"_death01", "_death03", "_death02_explo"},
                                       {kSpark, kSpark, kBlast},
                                       {kCrack6, kCrack6, kBoom},
                                       {0.5f, 0.55f, 0.9f}};

// Move, an empty place; land and take off: the unarmed types have no attack button.
void TransportButtons(UnitBase* u) {
  u->ClearCommands();
  u->AddPrimaryCommand(kCommandMove);
  u->AddPrimaryCommand(kCommandEmpty);
  u->AddSecondaryCommand(kCommandLand);
  u->AddSecondaryCommand(kCommandTakeOff);
}

// The target when it still exists and the shooter has a model to fire from.
Entity* ShotTarget(const Entity* shooter, int targetId) {
  // Callers have to handle null: it means either that the shooter has no model or that no entity
  // with this id was found, for example because the target is already gone.
  if (!shooter->props.mesh) return nullptr;
  return theGameServer().FindEntityById(static_cast<uint32_t>(targetId));
}

// The weapon effect at the named node, along the attack's heading; false without the node.
bool ShotFromNode(Entity* u, Entity* target, const char* node, float pitch, float extra = 0.0f) {
  // The heading is the sum of body and turret yaw, so it holds for a turned turret as well as for
  // a turned body.
  const AttackRecord& a = u->props.the_attack;
  return ShotFromNamedNode(u, target, node, a.body_yaw + a.turret_yaw, pitch, extra);
}

// The nose follows the gun's pitch and the body the attack's heading.
void PoseNose(Entity* u, const AttackFrame& f) {
  // The time to level out grows with the tilt of the nose: a pitch of 0.5 or -0.5 gives 0.5.
  u->props.the_attack.turn_back_time = std::fabs(u->props.the_attack.pitch);
  static const Vec3 kPitchAxis = {0, 0, -1}, kUp = {0, 1, 0};
  Quat p, y, q;
  p.FromAxisAngle(&kPitchAxis, f.gun_pitch);
  y.FromAxisAngle(&kUp, f.yaw);
  // Pitch and yaw are combined into one rotation. Quaternion products depend on the order, so
  // swapping the two would tilt the nose about a different axis.
  p.Multiply(&y, &q);
  u->SetOrientation(&q);
  // The light on the nodes depends on how they are turned, so it is renewed after the new
  // orientation is set.
  u->RelightAllNodes();
}

bool IsAircraft(const Entity* e) { return e->tmpl && e->tmpl->unit_type == UNIT_AIR; }

}  // namespace

// ---- UnitCrux ----

UnitCrux::UnitCrux() { kCruxDeath.Apply(this); }
UnitCrux::~UnitCrux() = default;

void UnitCrux::RegisterCommands() { TransportButtons(this); }

int UnitCrux::InitModel() {
  BindMeshNodes();
  return AircraftUnit::InitModel();
}

bool UnitCrux::HasCargoSpaceFor(const UnitTemplate* t) {
  // Refuses cargo in the air while transp_id is -1. After that only light and heavy ground units
  // pass, and the base class has the last word; a null template is refused.
  if (air_status == kInTheAir && props.transp_id == -1) return false;
  if (!t || (t->unit_type != UNIT_LIGHT_GROUND && t->unit_type != UNIT_HEAVY_GROUND)) return false;
  return AircraftUnit::HasCargoSpaceFor(t);
}

// ---- UnitEID ----

UnitEID::UnitEID() {
  shot_time_per_unit = 0.005f;
  kEidDeath.Apply(this);
}
UnitEID::~UnitEID() = default;

void UnitEID::BindMeshNodes() {
  // The node numbers are kept, so FlightFrameHook does not search by name in every frame.
  gatling1_node = FindModelNode(this, "GATLING_1");
  gatling2_node = FindModelNode(this, "GATLING_2");
  AircraftUnit::BindMeshNodes();
}

void UnitEID::RegisterCommands() {
  TransportButtons(this);
  // Has to follow TransportButtons, which clears the command list first.
  AddSecondaryCommand(kCommandGetIn);
}

int UnitEID::InitModel() {
  BindMeshNodes();
  const int result = AircraftUnit::InitModel();
  // Seen, but never marked on ordinary radar.
  if (tmpl) const_cast<UnitTemplate*>(tmpl)->flags &= ~kTemplateFlagRadarVisible;
  return result;
}

void UnitEID::FireShot(float, int targetId) {
  Entity* target = ShotTarget(this, targetId);
  if (!target) return;
  const float pitch = props.the_attack.pitch;
  // Both barrels fire on each shot. The results are ignored, so a model lacking one node still
  // fires from the other.
  ShotFromNode(this, target, "_shot01", pitch, 1.0f);
  SetNamedNodeEffect("_shell01", true);
  ShotFromNode(this, target, "_shot02", pitch, 1.0f);
  SetNamedNodeEffect("_shell02", true);
  // Only lengthens the burst: 1.2 becomes 3, while 4 stays 4.
  props.the_attack.fire_time = std::max(props.the_attack.fire_time, kEidMinFireTime);
}

void UnitEID::FlightFrameHook(float, AttackFrame* frame) {
  if (!frame) return;
  PoseNose(this, *frame);
  // One angle drives both barrels, so they turn in step.
  const float spin = BarrelSpinAngle(*frame);
  TurnNodeAboutRestAxis(this, gatling1_node, 0, spin);
  TurnNodeAboutRestAxis(this, gatling2_node, 0, spin);
}

// ---- UnitExterminator ----

UnitExterminator::UnitExterminator() { kExterminatorDeath.Apply(this); }
UnitExterminator::~UnitExterminator() = default;

int UnitExterminator::InitModel() {
  BindMeshNodes();
  // It aims the beam without turning its body.
  props.flags &= ~kEntityFlagTurnsToFire;
  return AircraftUnit::InitModel();
}

void UnitExterminator::FireShot(float, int targetId) {
  Entity* target = ShotTarget(this, targetId);
  // Without the muzzle node nothing more happens, so the position read below belongs to a node
  // that exists.
  if (!target || !ShotFromNode(this, target, "_shot01", kStraightDown)) return;
  Vec3 at;
  GetNodeWorldPos("_shot01", &at);
  if (!theGrid) return;
  // The beam ends on the ground straight below the muzzle, not at the target. Its upper end is
  // tied to the node, its lower end is a fixed point.
  const Vec3 ground = {at.x, theGrid->height_at(at.x, at.z), at.z};
  const RayEndpoint from = RayEndpoint::OnNode(this, FindModelNode(this, "_shot01"));
  const RayEndpoint to = RayEndpoint::AtPoint(ground);
  theGrid->add_ray(&from, &to, 10, 0x80ffc0e0u, 1.0f, 0.0f, 1.0f, 1.0f);
}

void UnitExterminator::FlightFrameHook(float now, AttackFrame* frame) {
  if (!frame) return;
  AttackRecord& a = props.the_attack;
  a.pre_fire_time = 3.0f;
  a.fire_time = 7.0f;
  // The climb goes from 0 to 1 as a square root over the pre-fire phase, so a quarter of the way
  // in it is already 0.5. It stays at 1 for the first half of the fire phase and then sinks: at f
  // = 0.875 it is the root of 0.25, again 0.5. In other states it is 0. The max keeps a fraction
  // slightly out of range from giving the root of a negative number.
  const float f = frame->fraction;
  float climb = 0.0f;
  if (static_cast<int>(frame->state) == UAST_PRE_FIRE) climb = std::sqrt(std::max(0.0f, f));
  if (static_cast<int>(frame->state) == UAST_FIRE) climb = f < 0.5f ? 1.0f : std::sqrt(std::max(0.0f, 2.0f * (1.0f - f)));
  // The height is set afresh from the base height each time and not added to the old value, so
  // nothing builds up over the frames.
  props.anim_position.y = kClimb * climb + static_cast<float>(props.height) + HoverOffset(now);
}

// ---- UnitGenom ----

UnitGenom::UnitGenom() {
  shot_time_per_unit = 0.015f;
  kGenomDeath.Apply(this);
}
UnitGenom::~UnitGenom() = default;

int UnitGenom::InitModel() {
  BindMeshNodes();
  return AircraftUnit::InitModel();
}

void UnitGenom::FireShot(float, int targetId) {
  Entity* target = ShotTarget(this, targetId);
  if (!target) return;
  const float pitch = props.the_attack.pitch;
  // Targets other than aircraft are met by both guns; only aircraft draw a rocket.
  if (!IsAircraft(target)) {
    ShotFromNode(this, target, "_shot11_gatling", pitch);
    ShotFromNode(this, target, "_shot12_gatling", pitch);
    return;
  }
  // One of the ten tubes; a tube the model lacks fires nothing, the bullet still hits.
  const int r = korv::rand() % 10;
  char muzzle[24], launch[24];
  // Nodes are numbered from 01 with two digits: r = 9 names _shot10_rocket and _respawn_10_rocket.
  std::snprintf(muzzle, sizeof muzzle, "_shot%02d_rocket", r + 1);
  std::snprintf(launch, sizeof launch, "_respawn_%02d_rocket", r + 1);
  Vec3 from;
  // Muzzle and launch node are both checked before anything starts, so there is never a flash
  // without its rocket.
  if (FindModelNode(this, muzzle) == -1 || !GetNodeWorldPos(launch, &from)) return;
  ShotFromNode(this, target, muzzle, pitch);
  const AttackRecord& a = props.the_attack;
  LaunchAttackRocket(this, "_rocket_basic", from, a.body_yaw + a.turret_yaw, pitch, 2.0f);
  // Tubes 1 to 5 smoke from the first node, 6 to 10 from the second.
  SetNamedNodeEffect(r < 5 ? "_normal_smoke01" : "_normal_smoke02", true);
}

void UnitGenom::FlightFrameHook(float, AttackFrame* frame) {
  if (frame) PoseNose(this, *frame);
}

// ---- UnitGhost ----

UnitGhost::UnitGhost() {
  shot_time_per_unit = 0.02f;
  kGhostDeath.Apply(this);
}
UnitGhost::~UnitGhost() = default;

int UnitGhost::InitModel() {
  BindMeshNodes();
  return AircraftUnit::InitModel();
}

void UnitGhost::FireShot(float, int targetId) {
  Entity* target = ShotTarget(this, targetId);
  if (!target || !ShotFromNode(this, target, "_bomb", kStraightDown)) return;
  // Aircraft are only shot at; on anything else a bomb falls: a short push, then gravity.
  if (target->tmpl && target->tmpl->move_type == MOVE_AIR) return;
  // A target without a template also gets the bomb, since the test above stops only for a known
  // MOVE_AIR.
  Vec3 at;
  GetNodeWorldPos("_bomb", &at);
  LaunchAttackRocket(this, "_littleboy", at, 0.0f, 0.0f, 20.0f, RocketPhases{1.0f, 0.0f, 20.0f, 0.0f});
}

void RegisterAircraftTypeClasses() {
  // Each function hands out a bare new object and keeps no pointer to it. The string is the key
  // for the lookup, so renaming a class here must not change it by accident.
  RegisterObjectClass("UnitCrux", []() -> Entity* { return new UnitCrux(); });
  RegisterObjectClass("UnitEID", []() -> Entity* { return new UnitEID(); });
  RegisterObjectClass("UnitExterminator", []() -> Entity* { return new UnitExterminator(); });
  RegisterObjectClass("UnitGenom", []() -> Entity* { return new UnitGenom(); });
  RegisterObjectClass("UnitGhost", []() -> Entity* { return new UnitGhost(); });
}
