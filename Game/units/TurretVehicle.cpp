/*
 * Places a ground vehicle's hull and turns its tower node once per frame. Movement is handled
 * first and the attack second, so when both yield a frame the attack's hull and turret angles
 * stand. All variants share one function, which gets the hull's behaviour as a value; the class
 * template merely passes it on. The tower index must be bound before the first Update, or the
 * turret stays unturned.
 */
#include "units/TurretVehicle.h"

#include "core/ObjectFactory.h"
#include "render/AnimPose.h"
#include "render/ConstAnim.h"
#include "render/ObjectMeshRenderer.h"
#include "services/Matrix4.h"
#include "services/Quat.h"
#include "units/UnitShots.h"

namespace {

// One frame of a turreted vehicle: cargo and destruction, then the hull and the turret from the
// path movement and from the attack sequence.
int UpdateTurretVehicle(VehicleUnit* u, int tower, float time, AttackHull hull) {
  // The qualified name prevents a virtual call, which would come back to the derived Update and
  // never end.
  u->VehicleUnit::Update(time);
  if (u->IsMoving()) {
    MoveFrame f;
    if (u->PathMoveStep(time, &f) == 0) {
      if (u->props.mesh) {
        u->AlignToTerrain(f.x, f.y, f.yaw, true);
        // The lead offset turns the turret into the next direction before the hull follows.
        TurnTowerNode(u, tower, f.lead_offset);
        u->RelightAllNodes();
      } else {
        u->AlignToTerrain(f.x, f.y, 0.0f, false);
      }
      u->MoveFrameHook();
    }
  }
  if (u->props.the_attack.bullet_ptr) {
    AttackFrame f;
    if (u->AttackSequenceStep(time, &f) == 0) {
      if (hull == AttackHull::kOnSlope) {
        u->AlignToTerrain(u->props.anim_position.x, u->props.anim_position.z, f.yaw, true);
      } else if (u->props.mesh) {
        // A level hull takes the yaw about the vertical and ignores the slope under it.
        const Vec3 up = {0.0f, 1.0f, 0.0f};
        Quat q;
        q.FromAxisAngle(&up, f.yaw);
        u->SetOrientation(&q);
      }
      if (u->props.mesh) {
        TurnTowerNode(u, tower, f.turret);
        u->RelightAllNodes();
      }
      u->AttackFrameHook();
    }
  }
  return 0;
}

}  // namespace

int FindTowerNode(const Entity* e) { return e->props.mesh ? e->props.mesh->find_node("tower") : -1; }

void TurnTowerNode(Entity* e, int towerNode, float a) { TurnNodeAboutRestAxis(e, towerNode, 2, -a); }

template <AttackHull kHull>
void TurretHull<kHull>::BindMeshNodes() {
  tower_node = FindTowerNode(this);
  UnitBase::BindMeshNodes();
}

template <AttackHull kHull>
int TurretHull<kHull>::InitModel() {
  TurretHull::BindMeshNodes();
  VehicleUnit::InitModel();
  return 0;
}

template <AttackHull kHull>
int TurretHull<kHull>::Update(float time) {
  return UpdateTurretVehicle(this, tower_node, time, kHull);
}

template class TurretHull<AttackHull::kOnSlope>;
template class TurretHull<AttackHull::kLevel>;
