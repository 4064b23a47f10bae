/*
 * Poses the moving parts of turreted vehicles during an attack and plays their muzzle effects,
 * beams and rocket volleys, with a few cargo rules beside. InitModel stores node indices through
 * BindMeshNodes; Update asks the attack sequence for a frame and turns or shifts those nodes by
 * it. FireShot looks the target up by id, plays the effect for the target's unit class and lets
 * that effect's length set how long the fire state lasts. props.the_attack is the state they
 * share, and a null bullet_ptr in it means that no attack is running.
 */
#include "units/TurretTypes.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "core/EngineServices.h"
#include "core/ObjectFactory.h"
#include "net/GameServer.h"
#include "objects/Bullet.h"
#include "objects/DirectionTables.h"
#include "objects/WeaponEffectTable.h"
#include "render/AnimPose.h"
#include "render/ConstAnim.h"
#include "render/ObjectMeshRenderer.h"
#include "scenario/UnitTemplate.h"
#include "services/GameRandom.h"
#include "services/Matrix4.h"
#include "services/Quat.h"
#include "terrain/Grid.h"
#include "units/UnitRocket.h"
#include "units/UnitShots.h"

namespace {

constexpr float kPi = 3.14159265358979f;
constexpr float kTwoPi = 2.0f * kPi;
constexpr float kRocketPitch = 0.44879895f;  // pi / 7
constexpr float kDischargePitch = 1.0471976f;  // pi / 3

// Into [0, 2 pi).
float Wrap(float a) {
  // fmod keeps the sign of its first argument, so a negative angle needs one more turn added: -1
  // becomes about 5.283.
  a = std::fmod(a, kTwoPi);
  return a < 0.0f ? a + kTwoPi : a;
}

// A negative node or an entity without a mesh is ignored, so callers may pass indices that were
// never found. The node's light is invalidated because its surfaces have moved.
void SetNodeMatrix(Entity* e, int node, const Matrix4& m) {
  if (node < 0 || !e->props.mesh) return;
  if (e->props.pose) e->props.pose->set_matrix(node, &m);
  if (e->renderer) e->renderer->invalidate_light(node, 0);
}

Matrix4 Turn(const Vec3& axis, float a) {
  Quat q;
  q.FromAxisAngle(&axis, a);
  Matrix4 m;
  q.ToMatrix(&m);
  m.m[15] = 1.0f;
  return m;
}

Vec3 RestAxis(const Entity* e, int node, int k) { return e->props.mesh->rest_axis(node, k); }

// Shifts a node from its rest place. The matrix starts from identity on each call, so offsets do
// not add up over frames and an offset of zero puts the node back.
void MoveNode(Entity* e, int node, float dx, float dy, float dz) {
  if (node < 0 || !e->props.mesh) return;
  Matrix4 m;
  m.SetIdentity();
  m.m[12] = dx;
  m.m[13] = dy;
  m.m[14] = dz;
  SetNodeMatrix(e, node, m);
}

int UnitClassOf(const Entity* target) { return target && target->tmpl ? target->tmpl->unit_type : -1; }

// The shooter's weapon effect for the target's class played at the named node; false when the
// node is missing. length gets the effect's length.
bool PlayShotAtNode(UnitBase* u, Entity* target, const char* node, float yaw, float pitch, float* length) {
  Vec3 at;
  if (!u->tmpl || !u->GetNodeWorldPos(node, &at)) return false;
  const int cls = UnitClassOf(target);
  // A class outside the weapon table, such as -1 for no target, gives effect -1 instead of an
  // index past the array; the function still returns true.
  const int effect = cls >= 0 && cls < kTemplateWeapons ? u->tmpl->weapons[cls] : -1;
  *length = theWeaponEffectTable().PlayShotOriented(effect, at.x, at.y, at.z, yaw, pitch, true);
  return true;
}

// The target is held by id and looked up at each use, since it may be gone by then; callers must
// handle null.
Entity* LiveTarget(int targetId) { return theGameServer().FindEntityById(static_cast<uint32_t>(targetId)); }

float AttackYaw(const UnitBase* u) { return u->props.the_attack.body_yaw + u->props.the_attack.turret_yaw; }

// A rocket from tube n: the shot at its muzzle, the smoke node m, and a visible rocket of player 11
// launched from the tube toward the bullet's landing point. False when the tube is missing.
bool RocketVolley(UnitBase* u, Entity* target, int n, int m, float pitch) {
  char muzzle[32], launch[32], smoke[32];
  // For n = 3 the tube's names are _shot03_rocket and _respawn_03_rocket. The zero is fixed text,
  // so n and m must stay single digits.
  std::snprintf(muzzle, sizeof muzzle, "_shot0%d_rocket", n);
  std::snprintf(launch, sizeof launch, "_respawn_0%d_rocket", n);
  std::snprintf(smoke, sizeof smoke, "_normal_smoke0%d", m);
  Vec3 from;
  if (FindModelNode(u, muzzle) < 0 || !u->GetNodeWorldPos(launch, &from)) return false;
  AttackRecord& a = u->props.the_attack;
  const float yaw = AttackYaw(u);
  float length = 0.0f;
  if (PlayShotAtNode(u, target, muzzle, yaw, pitch, &length)) a.fire_time = std::max(a.fire_time, length);
  u->SetNamedNodeEffect(smoke, true);
  LaunchAttackRocket(u, "_rocket_basic", from, yaw, pitch, 2.0f);
  return true;
}

void SmokePosts(Entity* e) {
  for (const char* name : {"_smokepost01", "_smokepost02", "_smokepost03", "_smokepost04"})
    e->SetNamedNodeEffect(name, true);
}

void AddBeam(const RayEndpoint& from, const RayEndpoint& to, int type, uint32_t colour, float seconds, float p1,
             float p2, float p3) {
  if (theGrid) theGrid->add_ray(&from, &to, type, colour, seconds, p1, p2, p3);
}

// Without a bullet the shooter's own position is used, so a beam drawn then ends at the unit
// itself.
Vec3 Impact(const UnitBase* u) {
  const Bullet* b = u->props.the_attack.bullet_ptr;
  return b ? b->GetPosition() : u->props.anim_position;
}
float FlightTime(const UnitBase* u) {
  const Bullet* b = u->props.the_attack.bullet_ptr;
  return b ? b->GetFlightTime() : 0.0f;
}

// The attack frame when an attack is in progress and its step runs this frame; the hull is then
// set on the terrain with the frame's yaw.
bool AttackStep(UnitBase* u, float time, AttackFrame* f) {
  // The bullet is tested first, so the sequence is stepped only while an attack exists. On true
  // the callers skip TurretVehicle::Update, which would step the sequence and place the hull
  // again; that is why they call AttackFrameHook themselves.
  if (!u->props.the_attack.bullet_ptr || u->AttackSequenceStep(time, f) != 0) return false;
  u->AlignToTerrain(u->props.anim_position.x, u->props.anim_position.z, f->yaw, true);
  return true;
}

int StateOf(const AttackFrame& f) { return static_cast<int>(f.state); }

// Flag 0x100 off: the unit aims with its turret instead of turning its body.
void AimWithTurret(Entity* e) { e->props.flags &= ~kEntityFlagTurnsToFire; }

// The flag is written into the template, not into the unit, so it holds for all units that share
// the template. Setting it again for the next unit changes nothing.
void FiresIndirectly(Entity* e) {
  if (e->tmpl) const_cast<UnitTemplate*>(e->tmpl)->flags |= kTemplateFlagIndirectFire;
}

bool HasRoomFor(const Entity* carrier, const UnitTemplate* t) {
  // cargo[1] is the room the passenger takes: with 4 free, a template asking for 4 fits and one
  // asking for 5 does not.
  return carrier->props.cargo_capacity > 0 && t->cargo[1] <= carrier->props.cargo_free;
}

}  // namespace

float GatlingSpin(int state, float f) {
  AttackFrame frame;
  frame.state = static_cast<float>(state);
  frame.fraction = f;
  return BarrelSpinAngle(frame);
}

// ---- Archimedes: a launcher of four tubes ----

UnitArchimedes::UnitArchimedes() { shot_time_per_unit = 0.01f; }

void UnitArchimedes::BindMeshNodes() {
  launcher_node = FindModelNode(this, "LAUNCHER");
  TurretVehicle::BindMeshNodes();
}

int UnitArchimedes::InitModel() {
  // TurretVehicle::InitModel calls BindMeshNodes of its own class by qualified name and does not
  // reach this override, so launcher_node must be bound here. The other types with nodes of their
  // own do the same.
  BindMeshNodes();
  AimWithTurret(this);
  return TurretVehicle::InitModel();
}

int UnitArchimedes::Update(float time) {
  AttackFrame f;
  if (!AttackStep(this, time, &f)) return TurretVehicle::Update(time);
  TurnNodeAboutRestAxis(this, launcher_node, 2, -f.turret);
  AttackFrameHook();
  return 0;
}

void UnitArchimedes::FireShot(float, int targetId) {
  Entity* target = LiveTarget(targetId);
  if (!target || !props.mesh) return;
  const int n = 1 + korv::rand() % 4;
  // Tubes 1 and 2 smoke from node 1, tubes 3 and 4 from node 2: n = 3 gives 1 + 2 / 2 = 2. A
  // missing tube leaves the smoke posts off.
  if (RocketVolley(this, target, n, 1 + (n - 1) / 2, kRocketPitch)) SmokePosts(this);
}

// ---- Comet: six tubes on a turret ----

UnitComet::UnitComet() { shot_time_per_unit = 0.01f; }

void UnitComet::BindMeshNodes() {
  turret_node = FindModelNode(this, "TURRET");
  TurretVehicle::BindMeshNodes();
}

int UnitComet::InitModel() {
  BindMeshNodes();
  AimWithTurret(this);
  return TurretVehicle::InitModel();
}

int UnitComet::Update(float time) {
  AttackFrame f;
  // The base update runs in either case, so aligning the hull and calling AttackFrameHook are left
  // to it; this step supplies the angle for the TURRET node.
  if (props.the_attack.bullet_ptr && AttackSequenceStep(time, &f) == 0) TurnNodeAboutRestAxis(this, turret_node, 2, -f.turret);
  return TurretVehicle::Update(time);
}

void UnitComet::FireShot(float, int targetId) {
  Entity* target = LiveTarget(targetId);
  if (!target || !props.mesh) return;
  const int n = 1 + korv::rand() % 6;
  if (RocketVolley(this, target, n, 1 + (n - 1) / 3, kRocketPitch)) SmokePosts(this);
}

// ---- Dogster, Snake, Xodom: what they carry ----

bool UnitDogster::HasCargoSpaceFor(const UnitTemplate* t) {
  return t && IsInfantryType(t->type_id) && HasRoomFor(this, t);
}

bool UnitXodom::HasCargoSpaceFor(const UnitTemplate* t) {
  // Comparing template pointers keeps the carrier from loading another unit of its own template,
  // even if that template's class would be accepted.
  return t && t != tmpl && (t->unit_type == UNIT_LIGHT_GROUND || t->unit_type == UNIT_HEAVY_GROUND) &&
         HasRoomFor(this, t);
}

// ---- Nashorn: a beam gun, and a gatling against aircraft ----

UnitNashorn::UnitNashorn() { shot_time_per_unit = 0.01f; }

void UnitNashorn::BindMeshNodes() {
  turret_node = FindModelNode(this, "TURRET");
  gatling_node = FindModelNode(this, "GATLING");
  TurretVehicle::BindMeshNodes();
}

int UnitNashorn::InitModel() {
  BindMeshNodes();
  return TurretVehicle::InitModel();
}

int UnitNashorn::Update(float time) {
  AttackFrame f;
  if (!AttackStep(this, time, &f)) return TurretVehicle::Update(time);
  const int state = StateOf(f);
  // The class is refreshed only before the shot. The fire state uses the remembered value, so the
  // pose does not switch over when the target dies from the hit and can no longer be found.
  if (state == UAST_TURN || state == UAST_PRE_FIRE) target_class = UnitClassOf(LiveTarget(props.the_attack.target_id));
  if (target_class == UNIT_AIR) {
    TurnNodeAboutRestAxis(this, turret_node, 2, -f.turret);
    // One node needs two turns here, so they are combined into a single matrix: the spin about
    // rest axis 0 and the pitch about axis 1. RestAxis reads the mesh untested, hence the check.
    if (gatling_node >= 0 && props.mesh) {
      const Matrix4 pitch = Turn(RestAxis(this, gatling_node, 1), f.gun_pitch);
      const Matrix4 spin = Turn(RestAxis(this, gatling_node, 0), BarrelSpinAngle(f));
      Matrix4 m;
      Matrix4::Multiply(&m, &pitch, &spin);  // spun, then pitched
      SetNodeMatrix(this, gatling_node, m);
    }
  }
  AttackFrameHook();
  return 0;
}

void UnitNashorn::FireShot(float, int targetId) {
  Entity* target = LiveTarget(targetId);
  if (!target || !props.mesh) return;
  AttackRecord& a = props.the_attack;
  float length = 0.0f;
  if (UnitClassOf(target) == UNIT_AIR) {
    if (PlayShotAtNode(this, target, "_shot02", AttackYaw(this), a.pitch, &length))
      a.fire_time = std::max(a.fire_time, length);
    return;
  }
  if (!PlayShotAtNode(this, target, "_shot01", AttackYaw(this), 0.0f, &length)) return;
  a.fire_time = std::max(a.fire_time, length + 1.0f);
  Vec3 muzzle;
  GetNodeWorldPos("_shot01", &muzzle);
  // Both ends are fixed points, so the beam does not follow the unit. It outlasts the bullet's
  // flight by 2 seconds: a flight of 0.4 gives 2.4.
  AddBeam(RayEndpoint::AtPoint(muzzle), RayEndpoint::AtPoint(Impact(this)), 11, 0xff8040ffu, FlightTime(this) + 2.0f, 0.0f, 0.5f, 1.0f);
}

// ---- Orion: the radar vehicle without an attack button ----

void UnitOrion::BindMeshNodes() {
  turret_node = FindModelNode(this, "TURRET");
  TurretVehicle::BindMeshNodes();
}

int UnitOrion::InitModel() {
  BindMeshNodes();
  return TurretVehicle::InitModel();
}

int UnitOrion::Update(float time) {
  // The angle follows the clock, whether the unit drives or stands; a full turn takes 8 pi, about
  // 25.1. At time 30 it is 7.5 - 6.283 = 1.217.
  TurnNodeAboutRestAxis(this, turret_node, 2, Wrap(time / 4.0f));
  return TurretVehicle::Update(time);
}

void UnitOrion::RegisterCommands() {
  ClearCommands();
  AddPrimaryCommand(0x2000040);
  AddPrimaryCommand(0x200003c);
  AddSecondaryCommand(0x2000043);
}

// ---- Pulsar: the artillery piece ----

UnitPulsar::UnitPulsar() { shot_time_per_unit = 0.01f; }

void UnitPulsar::BindMeshNodes() {
  tower2_node = FindModelNode(this, "tower");
  cannon_node = FindModelNode(this, "cannon");
  cannon2_node = FindModelNode(this, "cannon2");
  pillar_node = FindModelNode(this, "pillar");
  pillar2_node = FindModelNode(this, "Pillar2");
  pillar3_node = FindModelNode(this, "Pillar3");
  radar_node = FindModelNode(this, "radar");
  TurretVehicle::BindMeshNodes();
}

int UnitPulsar::InitModel() {
  FiresIndirectly(this);
  BindMeshNodes();
  AimWithTurret(this);
  return TurretVehicle::InitModel();
}

int UnitPulsar::Update(float time) {
  // This comes before the attack test, so the radar turns at the same pace in and out of an
  // attack.
  TurnNodeAboutRestAxis(this, radar_node, 2, Wrap(time / 3.0f));
  AttackFrame f;
  if (!props.the_attack.bullet_ptr || AttackSequenceStep(time, &f) != 0) return TurretVehicle::Update(time);
  const int state = StateOf(f);
  AttackRecord& a = props.the_attack;
  // Raises the barrel by more the farther away the impact is: a distance of 250 adds tan(0.5),
  // about 0.546. Without the flag the amount would be added again in each frame of the turn state;
  // the fire state clears it for the next attack.
  if (!lob_applied && state == UAST_TURN) {
    Vec3 d;
    const Vec3 impact = Impact(this);
    d.Subtract(&impact, &props.anim_position);
    a.pitch += std::tan(d.Length() / 500.0f);
    lob_applied = 1;
  }
  if (state == UAST_FIRE) lob_applied = 0;
  AlignToTerrain(props.anim_position.x, props.anim_position.z, f.yaw, true);
  TurnNodeAboutRestAxis(this, tower2_node, 2, -f.turret);
  TurnNodeAboutRestAxis(this, cannon_node, 1, f.gun_pitch);
  const float t = f.fraction;
  // Recoil: the offset is -3 as the fire state begins, -1.5 at its middle and 0 at its end. Other
  // states write 0, so the cannon rests in place.
  MoveNode(this, cannon2_node, state == UAST_FIRE ? -3.0f * (1.0f - t) : 0.0f, 0.0f, 0.0f);
  float v = 0.0f;
  // v moves the pillars. It falls from 0 to -1 in the second half of pre-fire (t = 0.75 gives
  // -0.5), holds -1 for the first half of fire and returns to 0 by its end. The pieces meet at -1,
  // so nothing jumps between states.
  if (state == UAST_PRE_FIRE && t > 0.5f) v = 1.0f - 2.0f * t;
  if (state == UAST_FIRE) v = t > 0.5f ? -2.0f * (1.0f - t) : -1.0f;
  MoveNode(this, pillar_node, v, v, 0.0f);
  // At v = -1 the first pillar is shifted by (-1, -1) and these two by (2, -1), so they move apart
  // as they sink.
  MoveNode(this, pillar2_node, -2.0f * v, v, 0.0f);
  MoveNode(this, pillar3_node, -2.0f * v, v, 0.0f);
  AttackFrameHook();
  return 0;
}

void UnitPulsar::FireShot(float, int targetId) {
  Entity* target = LiveTarget(targetId);
  if (!target) return;
  AttackRecord& a = props.the_attack;
  float length = 0.0f;
  // The fire time itself grows by 2 before the comparison: with fire_time 1 and an effect of 2.5
  // the result is 3.
  if (PlayShotAtNode(this, target, "_shot", AttackYaw(this), a.pitch, &length))
    a.fire_time = std::max(a.fire_time + 2.0f, length);
}

// ---- Samurai: rockets against aircraft, a big gatling otherwise ----

UnitSamurai::UnitSamurai() { shot_time_per_unit = 0.01f; }

void UnitSamurai::BindMeshNodes() {
  tower2_node = FindModelNode(this, "TOWER");
  launcher_node = FindModelNode(this, "LAUNCHER");
  gatling_node = FindModelNode(this, "BIG_GATLING");
  TurretVehicle::BindMeshNodes();
}

int UnitSamurai::InitModel() {
  BindMeshNodes();
  AimWithTurret(this);
  return TurretVehicle::InitModel();
}

int UnitSamurai::Update(float time) {
  AttackFrame f;
  if (!AttackStep(this, time, &f)) return TurretVehicle::Update(time);
  const int state = StateOf(f);
  if (state == UAST_TURN || state == UAST_PRE_FIRE) target_class = UnitClassOf(LiveTarget(props.the_attack.target_id));
  TurnNodeAboutRestAxis(this, tower2_node, 2, -f.turret);
  if (target_class == UNIT_AIR)
    TurnNodeAboutRestAxis(this, launcher_node, 1, f.gun_pitch);
  else
    TurnNodeAboutRestAxis(this, gatling_node, 0, BarrelSpinAngle(f));
  AttackFrameHook();
  return 0;
}

void UnitSamurai::FireShot(float, int targetId) {
  Entity* target = LiveTarget(targetId);
  if (!target || !props.mesh) return;
  AttackRecord& a = props.the_attack;
  if (UnitClassOf(target) == UNIT_AIR) {
    // The tubes used here are 3 to 6, with smoke nodes 2 and 3: n = 5 gives 2 + 2 / 2 = 3. The
    // launcher is pitched in Update, so the volley takes the attack's pitch instead of a fixed
    // one.
    const int n = 3 + korv::rand() % 4;
    RocketVolley(this, target, n, 2 + (n - 3) / 2, a.pitch);
    return;
  }
  float length = 0.0f;
  if (PlayShotAtNode(this, target, "_shot01_biggatling", AttackYaw(this), 0.0f, &length))
    a.fire_time = std::max(a.fire_time, length);
}

// ---- Snake: a cannon; carries infantry ----

void UnitSnake::BindMeshNodes() {
  cannon_node = FindModelNode(this, "CANNON");
  TurretVehicle::BindMeshNodes();
}

int UnitSnake::InitModel() {
  BindMeshNodes();
  AimWithTurret(this);
  return TurretVehicle::InitModel();
}

int UnitSnake::Update(float time) {
  AttackFrame f;
  if (!AttackStep(this, time, &f)) return TurretVehicle::Update(time);
  TurnNodeAboutRestAxis(this, cannon_node, 2, -f.turret);
  AttackFrameHook();
  return 0;
}

void UnitSnake::FireShot(float, int targetId) {
  Entity* target = LiveTarget(targetId);
  if (!target || !props.mesh) return;
  float length = 0.0f;
  // The earlier fire_time is not considered: an effect of 0.6 sets 2.5, and 1.9 is the least.
  if (PlayShotAtNode(this, target, "_shot01", AttackYaw(this), 0.0f, &length))
    props.the_attack.fire_time = std::max(1.9f, length + 1.9f);
}

bool UnitSnake::HasCargoSpaceFor(const UnitTemplate* t) {
  return t && IsInfantryType(t->type_id) && HasRoomFor(this, t);
}

// ---- Trogos: the discharge between four cathodes ----

void UnitTrogos::BindMeshNodes() {
  rotor_node = FindModelNode(this, "ROTOR");
  const char* names[4] = {"KATODA_1", "KATODA_2", "KATODA_3", "KATODA_4"};
  for (int i = 0; i < 4; ++i) cathode_nodes[i] = FindModelNode(this, names[i]);
  TurretVehicle::BindMeshNodes();
}

int UnitTrogos::InitModel() {
  FiresIndirectly(this);
  discharge_shown = 0;
  BindMeshNodes();
  return TurretVehicle::InitModel();
}

int UnitTrogos::Update(float time) {
  // b is the extra rotor travel of an attack. It stays 0 outside one, or when a node is missing,
  // which leaves just the idle turn.
  float b = 0.0f;
  AttackFrame f;
  if (props.the_attack.bullet_ptr && AttackSequenceStep(time, &f) == 0) {
    AttackRecord& at = props.the_attack;
    // The discharge keeps its own pace whatever the effect's length.
    at.pre_fire_time = 8.85f;
    at.fire_time = 3.0f;
    AlignToTerrain(props.anim_position.x, props.anim_position.z, f.yaw, true);
    const bool allNodes = rotor_node >= 0 && std::all_of(cathode_nodes, cathode_nodes + 4, [](int n) { return n >= 0; });
    if (allNodes) {
      const int state = StateOf(f);
      const float t = f.fraction;
      float a = 0.0f;
      if (state == UAST_PRE_FIRE && t < 0.33333334f) {
        // The rotor speeds up along a square, then runs evenly. The pieces join: both give 1.475
        // at t = 1/3, 7.375 at the end of pre-fire and 8.875 at the middle of fire. A change to
        // one constant must be carried into the others.
        b = 13.275f * t * t;
      } else if (state == UAST_PRE_FIRE) {
        a = 1.5f * t - 0.5f;
        b = 8.85f * t - 1.475f;
        // The flag makes the effect and the four beams start once, on the first frame of this
        // stretch, instead of in each frame.
        if (!discharge_shown) {
          Entity* target = LiveTarget(at.target_id);
          float length = 0.0f;
          if (target && PlayShotAtNode(this, target, "_shot01", theDirectionAngles()[props.direction & 7],
                                       kDischargePitch, &length))
            at.fire_time = std::max(at.fire_time, length);
          const int shot = FindModelNode(this, "_shot01");
          const char* minus[4] = {"_minus01", "_minus02", "_minus03", "_minus04"};
          for (const char* name : minus)
            AddBeam(RayEndpoint::OnNode(this, FindModelNode(this, name)), RayEndpoint::OnNode(this, shot), 7, 0x80ff80c0u, 8.4f, 0.0f, 1.0f, 1.0f);
          discharge_shown = 1;
        }
      } else if (state == UAST_FIRE && t < 0.5f) {
        a = 1.0f;
        b = 3.0f * t + 7.375f;
      } else if (state == UAST_FIRE) {
        a = 2.0f * (1.0f - t);
        b = t * (6.0f - 3.0f * t) + 6.625f;
        discharge_shown = 0;
      }
      // 0.5235988 is pi / 6, so fully open means 30 degrees. The four axes are level and a quarter
      // turn apart, so each cathode tips its own way.
      const float open = a * 0.5235988f;
      TurnNodeAbout(this, cathode_nodes[0], {1.0f, 0.0f, 0.0f}, open);
      TurnNodeAbout(this, cathode_nodes[1], {0.0f, 0.0f, -1.0f}, open);
      TurnNodeAbout(this, cathode_nodes[2], {-1.0f, 0.0f, 0.0f}, open);
      TurnNodeAbout(this, cathode_nodes[3], {0.0f, 0.0f, 1.0f}, open);
    }
    AttackFrameHook();
  } else {
    TurretVehicle::Update(time);
  }
  // An attack ends with b = 9.625, and 3.9167909 * 9.625 is 12 pi, six whole turns. So the rotor
  // does not jump when b drops back to 0. The time / 2 term runs on in and out of attacks.
  TurnNodeAbout(this, rotor_node, {0.0f, 1.0f, 0.0f}, Wrap(3.9167909f * b + time / 2.0f));
  return 0;
}

void UnitTrogos::FireShot(float, int targetId) {
  Entity* target = LiveTarget(targetId);
  const int shot = FindModelNode(this, "_shot01");
  if (!target || shot < 0) return;
  // Update has already played the muzzle effect in pre-fire, so just the beam is added here. Its
  // start follows the node; its end stays at the impact.
  AddBeam(RayEndpoint::OnNode(this, shot), RayEndpoint::AtPoint(Impact(this)), 9, 0x80ffc0e0u, 2.5f, 511.0f, 4.0f, 1.0f);
}

// ---- Vulture: a beam gun ----

UnitVulture::UnitVulture() { shot_time_per_unit = 0.01f; }

void UnitVulture::FireShot(float, int targetId) {
  Entity* target = LiveTarget(targetId);
  if (!target || !props.mesh) return;
  AttackRecord& a = props.the_attack;
  float length = 0.0f;
  if (!PlayShotAtNode(this, target, "_shot01", AttackYaw(this), 0.0f, &length)) return;
  a.fire_time = std::max(a.fire_time, length + 0.5f);
  Vec3 muzzle;
  GetNodeWorldPos("_shot01", &muzzle);
  // The beam lasts exactly as long as the bullet flies, with no extra time as in the Nashorn.
  AddBeam(RayEndpoint::AtPoint(muzzle), RayEndpoint::AtPoint(Impact(this)), 12, 0xffff70d0u, FlightTime(this), 0.0f, 1.0f, 1.0f);
}

void RegisterTurretTypeClasses() {
  RegisterObjectClass("UnitArchimedes", []() -> Entity* { return new UnitArchimedes(); });
  RegisterObjectClass("UnitComet", []() -> Entity* { return new UnitComet(); });
  RegisterObjectClass("UnitDogster", []() -> Entity* { return new UnitDogster(); });
  RegisterObjectClass("UnitNashorn", []() -> Entity* { return new UnitNashorn(); });
  RegisterObjectClass("UnitOrion", []() -> Entity* { return new UnitOrion(); });
  RegisterObjectClass("UnitPulsar", []() -> Entity* { return new UnitPulsar(); });
  RegisterObjectClass("UnitSamurai", []() -> Entity* { return new UnitSamurai(); });
  RegisterObjectClass("UnitSnake", []() -> Entity* { return new UnitSnake(); });
  RegisterObjectClass("UnitTrogos", []() -> Entity* { return new UnitTrogos(); });
  RegisterObjectClass("UnitVulture", []() -> Entity* { return new UnitVulture(); });
  RegisterObjectClass("UnitXodom", []() -> Entity* { return new UnitXodom(); });
}
