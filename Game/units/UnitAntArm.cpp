// The service vehicle's timed sequence, its tower and four-jointed arm, the small solver that
// brings the arm's tip to the aim point, and how a service is drawn and shown.
#include <algorithm>
#include <cmath>

#include "ai/TAIUnitList.h"
#include "core/PlayerTable.h"
#include "render/ConstAnim.h"
#include "terrain/Grid.h"
#include "units/ServiceUnits.h"
#include "units/UnitAnt.h"
#include "units/UnitShots.h"

using namespace service;

namespace {

// The solver compares squared distances, so kSolverDone stops it once the tip is within 0.01 units
// of the aim point, and kReachLimit accepts a result that ended within 1 unit.
constexpr int kMaxSolverRounds = 1000;
constexpr float kSolverDone = 0.0001f;
// Angles are varied by kSolverDelta to measure how the error changes; kSolverStep then scales that
// slope into the correction, so a slope of 2 moves an angle by 0.002.
constexpr float kSolverDelta = 0.01f;
constexpr float kSolverStep = 0.001f;
constexpr float kReachLimit = 1.0f;
constexpr float kFallbackReach[2] = {1.5707964f, -0.31415927f};
constexpr float kAimRise = 15.0f;

const char* const kNodeNames[UnitAnt::kNodes] = {"tower", "arm1", "arm2", "arm3", "arm4",
                                                 "_zvar01", "_zvar02", "_zvar03", "_zvar04"};

float DistanceSq(const Vec3& a, const Vec3& b) {
  const float dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
  return dx * dx + dy * dy + dz * dz;
}

}  // namespace

void UnitAnt::BindMeshNodes() {
  // Clearing the indices first leaves them at -1 when there is no mesh, the value PoseArm tests
  // before it asks for the tip.
  for (int& n : nodes) n = -1;
  if (props.mesh)
    for (int i = 0; i < kNodes; ++i) nodes[i] = props.mesh->find_node(kNodeNames[i]);
  arm_rest[0] = kArmRest0;
  arm_rest[1] = kArmRest1;
  PoseArm(0.0f, arm_rest[0], arm_rest[1]);
  TurretVehicle::BindMeshNodes();
}

// The three joints after the first share a2, so the whole arm has only three free values: yaw, a1
// and a2. Those are the ones SolveArm varies. Without a mesh or a tip node the result is the
// unit's own position.
Vec3 UnitAnt::PoseArm(float yaw, float a1, float a2) {
  Vec3 tip = props.anim_position;
  if (!props.mesh) return tip;
  const Vec3 up = {0.0f, 0.0f, 1.0f}, joint = {0.0f, 1.0f, 0.0f};
  TurnNodeAbout(this, nodes[kNodeTower], up, -yaw);
  TurnNodeAbout(this, nodes[kNodeArm1], joint, a1);
  for (int i : {kNodeArm2, kNodeArm3, kNodeArm4}) TurnNodeAbout(this, nodes[i], joint, a2);
  if (nodes[kNodeZvar1] >= 0) {
    Vec3 at;
    props.mesh->node_position(&at, &props.orientation, nodes[kNodeZvar1], static_cast<int>(props.frame), props.pose);
    tip.AddAssign(&at);
  }
  return tip;
}

Vec3 UnitAnt::GetAimPoint() {
  Entity* target = Lookup(service_target);
  // The line starts 15 above the unit's position. With no target both ends coincide, so that
  // raised point becomes the aim point.
  const Vec3 from = {props.anim_position.x, props.anim_position.y + kAimRise, props.anim_position.z};
  const Vec3 to = target ? target->props.anim_position : from;
  if (!theGrid) return to;
  Entity* self = this;
  float t = 0.0f;
  if (!theGrid->pick_object(&from, &to, &t, 0, &self, 1) || !(t >= 0.0f && t <= 1.0f)) return to;
  return {from.x + (to.x - from.x) * t, from.y + (to.y - from.y) * t, from.z + (to.z - from.z) * t};
}

// Gradient descent on the squared distance between tip and aim point. The body is aligned to
// service_heading first, because the tip's position depends on the orientation. Each full round
// poses the arm four times, once for the error and once per angle, so the mesh is left in a trial
// pose until DrawService poses it again.
int UnitAnt::SolveArm() {
  if (props.mesh) {
    AlignToTerrain(props.anim_position.x, props.anim_position.z, service_heading, true);
    RelightAllNodes();
  } else {
    AlignToTerrain(props.anim_position.x, props.anim_position.z, 0.0f, false);
  }
  float angle[3] = {tower_yaw, arm_rest[0], arm_rest[1]};
  const Vec3 aim = GetAimPoint();
  auto error = [&](const float* a) { return DistanceSq(PoseArm(a[0], a[1], a[2]), aim); };
  float e = 0.0f;
  int rounds = 0;
  for (; rounds < kMaxSolverRounds; ++rounds) {
    e = error(angle);
    if (e < kSolverDone) break;
    float slope[3];
    for (int i = 0; i < 3; ++i) {
      float moved[3] = {angle[0], angle[1], angle[2]};
      moved[i] += kSolverDelta;
      slope[i] = (error(moved) - e) / kSolverDelta;
    }
    // A flat error (no model, or no tip node) stays flat: the remaining rounds change nothing.
    if (slope[0] == 0.0f && slope[1] == 0.0f && slope[2] == 0.0f) break;
    for (int i = 0; i < 3; ++i) angle[i] -= slope[i] * kSolverStep;
  }
  // Written as a negated comparison so that a NaN error also takes the fallback. The fallback
  // keeps the previous tower_yaw.
  if (!(e < kReachLimit)) {
    arm_reach[0] = kFallbackReach[0];
    arm_reach[1] = kFallbackReach[1];
    arm_unreachable = 1;
  } else {
    tower_yaw = angle[0];
    arm_reach[0] = angle[1];
    arm_reach[1] = angle[2];
    arm_unreachable = 0;
  }
  return rounds;
}

// Starting the next automatic service still returns -1; its sequence is stepped from the next call
// on.
int UnitAnt::ServiceAnimationStep(float time, AttackFrame* out) {
  if (service_kind != KIND_NONE) return SequenceStep(this, time, out);
  if (auto_service) {
    ScanServiceTargets();
    // Below a twenty-fifth of the maximum, 4 of 100 for example, automatic mode switches itself
    // off.
    if (props.energy >= props.energy_max / 25)
      CompleteService(-1, props.energy);
    else
      auto_service = 0;
  }
  return -1;
}

void UnitAnt::ShowService() {
  if (!LocalSideDetects(this)) return;
  // An arm that reaches its target shows effects at two of its nodes; one that cannot is bridged
  // by a beam from the tip to the aim point.
  if (!arm_unreachable) {
    SetNodeEffect(nodes[kNodeZvar1], true, -1.0f);
    SetNodeEffect(nodes[kNodeZvar2], true, -1.0f);
  } else {
    ServiceBeam(RayEndpoint::OnNode(this, nodes[kNodeZvar1]), GetAimPoint(), 1.0f);
  }
}

void UnitAnt::DrawService(const AttackFrame& f) {
  const int phase = static_cast<int>(f.state);
  float a[2] = {arm_rest[0], arm_rest[1]};
  // Phase 2 moves the joints out, phase 3 holds them and phase 4 brings them back; in other phases
  // they rest. With rest 1.5, reach 1.1 and eased 0.5, phase 2 gives 1.3.
  for (int i = 0; i < 2; ++i) {
    if (phase == 2) a[i] = arm_rest[i] + (arm_reach[i] - arm_rest[i]) * f.eased;
    if (phase == 3) a[i] = arm_reach[i];
    if (phase == 4) a[i] = arm_reach[i] + (arm_rest[i] - arm_reach[i]) * f.eased;
  }
  AlignToTerrain(props.anim_position.x, props.anim_position.z, f.yaw, props.mesh != nullptr);
  PoseArm(f.turret, a[0], a[1]);
  AttackFrameHook();
  if (phase == 2 && arm_unreachable && LocalSideDetects(this)) {
    SetNodeEffect(nodes[kNodeZvar3], true, -1.0f);
    SetNodeEffect(nodes[kNodeZvar4], true, -1.0f);
  }
}

int UnitAnt::Update(float time) {
  // The pointer is renewed from the id before anything follows it, and a failed lookup clears the
  // id too, so the search is not repeated.
  if (energy_supplier_id != kNoEntityId) {
    energy_supplier = Lookup(static_cast<int>(energy_supplier_id));
    if (!energy_supplier) energy_supplier_id = kNoEntityId;
  }
  if (energy_supplier) {
    if (PlayerRecord* rec = thePlayerTable().get(props.owner)) FromStore(this, &rec->resources[RES_ENERGY], kRefillKeep);
    if (!WantsSupplyBeam())
      RemoveSupplyBeam();
    else if (!supply_beam)
      AddSupplyBeam();
  } else {
    RemoveSupplyBeam();
  }
  if (IsMoving()) {
    MoveFrame f;
    // A nonzero result falls through, so a service can be stepped in the same frame in which the
    // path step ends.
    if (PathMoveStep(time, &f) == 0) {
      VehicleUnit::Update(time);
      if (props.mesh) {
        AlignToTerrain(f.x, f.y, f.yaw, true);
        PoseArm(f.lead_offset, arm_rest[0], arm_rest[1]);
        RelightAllNodes();
      } else {
        AlignToTerrain(f.x, f.y, 0.0f, false);
      }
      MoveFrameHook();
      return 0;
    }
  }
  AttackFrame pose;
  // TurretVehicle::Update runs only when no service is stepped; otherwise DrawService poses the
  // tower and arm after the plain vehicle update.
  if (ServiceAnimationStep(time, &pose) != 0) return TurretVehicle::Update(time);
  VehicleUnit::Update(time);
  DrawService(pose);
  return 0;
}
