/*
 * Turns an attack into what the player sees: a weapon effect, a missile and turning model nodes.
 * The missile takes its end point and flight time from the shooter's current bullet, so the bullet
 * must exist before a launch. The node helpers write rotations into the entity's pose and ignore
 * the -1 that a failed name lookup returns.
 */
#include "units/UnitShots.h"

#include "net/GameServer.h"
#include "objects/Bullet.h"
#include "objects/Entity.h"
#include "objects/WeaponEffectTable.h"
#include "render/AnimPose.h"
#include "render/ConstAnim.h"
#include "render/CrTransform.h"
#include "render/ObjectMeshRenderer.h"
#include "scenario/UnitTemplate.h"
#include "services/Matrix4.h"
#include "services/Quat.h"
#include "units/UnitBase.h"
#include "units/UnitRocket.h"

namespace {

constexpr float kPi = 3.14159265358979f;
constexpr int kRocketOwner = 11;

}  // namespace

float PlayShotAtPoint(Entity* shooter, Entity* target, const Vec3& at, float yaw, float pitch) {
  if (!shooter || !target || !shooter->tmpl) return 0.0f;
  // A target without a template counts as type 0; a type outside the weapons array plays nothing.
  const int cls = target->tmpl ? target->tmpl->unit_type : 0;
  if (cls < 0 || cls >= kTemplateWeapons) return 0.0f;
  return theWeaponEffectTable().PlayShotOriented(shooter->tmpl->weapons[cls], at.x, at.y, at.z, yaw, pitch, true);
}

UnitRocket* LaunchAttackRocket(Entity* shooter, const char* templateName, const Vec3& at, float yaw, float pitch,
                               float gravitation, const RocketPhases& phases) {
  return LaunchAttackRocket(shooter, templateName, at, at, yaw, pitch, gravitation, phases);
}

UnitRocket* LaunchAttackRocket(Entity* shooter, const char* templateName, const Vec3& at, const Vec3& from,
                               float yaw, float pitch, float gravitation, const RocketPhases& phases) {
  const Bullet* bullet = shooter ? shooter->props.the_attack.bullet_ptr : nullptr;
  if (!bullet) return nullptr;
  EntityCreateParams record;
  record.class_name = templateName;
  record.owner = kRocketOwner;
  // World y is up, while the record keeps y for the ground plane, so at.z goes to y and at.y to
  // height. The casts drop fractions, 12.9 becoming 12, but Launch still gets the exact start
  // point.
  record.x = static_cast<int>(at.x);
  record.y = static_cast<int>(at.z);
  record.height = static_cast<int>(at.y);
  auto* rocket = dynamic_cast<UnitRocket*>(theGameServer().CreateEntity(record));
  if (!rocket) return nullptr;
  static const Vec3 kUp = {0, 1, 0}, kPitchAxis = {0, 0, -1}, kAhead = {1, 0, 0};
  Quat turn, tilt, q;
  turn.FromAxisAngle(&kUp, yaw);
  tilt.FromAxisAngle(&kPitchAxis, pitch);
  tilt.Multiply(&turn, &q);
  Matrix4 m;
  q.ToMatrix(&m);
  Vec3 direction;
  crMatrixTransformPoint(&m, &kAhead, &direction);
  rocket->Launch(from, direction, phases.start_speed, 0.5f, bullet->GetPosition(), bullet->GetFlightTime(), phases.push, phases.glide,
                 phases.fall, phases.last, gravitation);
  return rocket;
}

// As t runs from 0 to 1, pre-fire turns from 0 to 40 pi. Fire turns from 20 pi to 40 pi, then from
// 60 pi to 70 pi; the jump at t = 0.5 is ten whole turns and does not show. The rate is 40 pi on
// both sides of it and falls to 0 at t = 1.
float BarrelSpinAngle(const AttackFrame& f) {
  const float t = f.fraction;
  switch (static_cast<int>(f.state)) {
    case UAST_PRE_FIRE: return 40.0f * kPi * t * t;
    case UAST_FIRE: return t < 0.5f ? (40.0f * t + 20.0f) * kPi : ((80.0f - 40.0f * t) * t + 30.0f) * kPi;
    default: return 0.0f;
  }
}

void TurnNodeAbout(Entity* e, int node, const Vec3& axis, float angle) {
  if (node == -1 || !e || !e->props.mesh) return;
  Quat q;
  q.FromAxisAngle(&axis, angle);
  Matrix4 m;
  q.ToMatrix(&m);
  if (e->props.pose) e->props.pose->set_matrix(node, &m);
  if (e->renderer) e->renderer->invalidate_light(node, 0);
}

void TurnNodeAboutRestAxis(Entity* e, int node, int a, float angle) {
  // The mesh is checked here too, because rest_axis is read from it before TurnNodeAbout makes its
  // own check.
  if (node == -1 || !e || !e->props.mesh) return;
  TurnNodeAbout(e, node, e->props.mesh->rest_axis(node, a), angle);
}

int FindModelNode(const Entity* e, const char* name) { return e && e->props.mesh ? e->props.mesh->find_node(name) : -1; }
