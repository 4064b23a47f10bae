// The entity's model: smoke nodes, node particle effects, named node positions, the aiming
// point, drawing, the idle hooks and relighting.
#include <strings.h>

#include <algorithm>
#include <cstring>

#include "core/EngineServices.h"
#include "objects/Entity.h"
#include "render/ConstAnim.h"
#include "render/CrFrame.h"
#include "render/ModelDrawing.h"
#include "render/ObjectMeshRenderer.h"
#include "render/ParticleEmitter.h"
#include "services/GameRandom.h"
#include "services/Matrix4.h"

namespace {

// "_smoke" and exactly two more characters.
bool IsSmokeNode(const char* name) {
  return name && std::strlen(name) == 8 && strncasecmp(name, "_smoke", 6) == 0;
}

// The point goes through a first, then b.
Matrix4 Then(const Matrix4& a, const Matrix4& b) {
  Matrix4 out;
  Matrix4::Multiply(&out, &b, &a);
  return out;
}

// Depth first from node; every "Target" node overwrites out, so the last one wins.
void FindTargets(const ConstAnim* anim, int node, const Matrix4& parent, int frame, int depth, Vec3* out) {
  const Matrix4* m = anim->node_matrix(node, frame);
  if (!m || depth > ConstAnim::kMaxDepth) return;
  const Matrix4 world = Then(*m, parent);
  if (strcasecmp(anim->node_name(node), "Target") == 0) out->Set(world.m[12], world.m[13], world.m[14]);
  for (int j = 0; j < anim->child_count(node); ++j) FindTargets(anim, anim->child(node, j), world, frame, depth + 1, out);
}

}  // namespace

int Entity::InitModel() { return 0; }

void Entity::BindMeshNodes() {
  smoke_nodes.clear();
  const ConstAnim* anim = props.mesh;
  if (!anim) return;
  for (int i = 0; i < anim->node_count(); ++i)
    if (IsSmokeNode(anim->node_name(i))) smoke_nodes.push_back(i);
}

void Entity::UnbindMeshNodes() {}

int Entity::SetNodeEffect(int node, bool start, float startTime) {
  if (node == -1) return 0;
  std::vector<int>& effects = props.node_effects;
  if (node < 0 || static_cast<size_t>(node) >= effects.size()) return 0;
  int& id = effects[static_cast<size_t>(node)];
  if (!start) {
    StopParticleEmitter(id);
    id = -1;
    return -1;
  }
  const ConstAnim* anim = props.mesh;
  if (!anim) return 0;
  // Never a second emitter for a node whose emitter still runs.
  if (ParticleEmitterExists(id)) return id;
  const EmitterNodeRecord* record = anim->node_emitter(node);
  if (!record) return id;
  StopParticleEmitter(id);
  id = CreateNodeEmitter(startTime < 0.0f ? theEngineServices().GetGameTime() : startTime, record);
  return id;
}

void Entity::SetNamedNodeEffect(const char* name, bool start) {
  if (props.mesh) SetNodeEffect(props.mesh->find_node(name), start, -1.0f);
}

void Entity::SetSmoke(bool on) {
  if (on ? !props.mesh : props.node_effects.empty()) return;
  for (int node : smoke_nodes) SetNodeEffect(node, on, -1.0f);
}

void Entity::SetNodeEffectsVisible(bool visible) {
  const ConstAnim* anim = props.mesh;
  if (!anim || props.node_effects.empty()) return;
  const int n = std::min(anim->node_count(), static_cast<int>(props.node_effects.size()));
  for (int i = 0; i < n; ++i) {
    const int id = props.node_effects[static_cast<size_t>(i)];
    if (anim->node_emitter(i) && ParticleEmitterExists(id)) SetParticleEmitterVisible(id, visible ? 1 : 0);
  }
}

bool Entity::GetNodeWorldPos(const char* name, Vec3* out) const {
  const ConstAnim* anim = props.mesh;
  if (!anim) return false;
  const int node = anim->find_node(name);
  if (node < 0) return false;
  anim->node_position(out, &props.orientation, node, static_cast<int>(props.frame), props.pose);
  out->AddAssign(&props.anim_position);
  return true;
}

Vec3* Entity::GetTargetPoint(Vec3* out) const {
  *out = props.anim_position;
  const ConstAnim* anim = props.mesh;
  if (!anim || anim->root_node() < 0) return out;
  Matrix4 place, turn;
  place.Translation(props.anim_position.x, props.anim_position.y, props.anim_position.z);
  props.orientation.ToMatrix(&turn);
  // Model files are z-up: y and z change places first.
  static const Matrix4 kAxisSwap = {{1, 0, 0, 0, 0, 0, 1, 0, 0, 1, 0, 0, 0, 0, 0, 1}};
  const Matrix4 world = Then(Then(kAxisSwap, turn), place);
  FindTargets(anim, anim->root_node(), world, static_cast<int>(props.frame), 0, out);
  return out;
}

void Entity::Render(int) {
  if (props.mesh && renderer) renderer->draw();
}

void Entity::RenderTinted(int, int alpha) {
  if (!props.mesh) return;
  // The stored orientation is not used: only the facing turns the model.
  const Vec3 up = {0, 1, 0};
  Quat q;
  q.FromAxisAngle(&up, theDirectionAngles()[props.direction & 7]);
  DrawConstAnimAt(props.mesh, 0, &props.anim_position, &q, alpha);
}

void Entity::ExtraHook() {}
void Entity::OnIdleStep() {}
void Entity::OnIdleTimerA() {}
void Entity::OnIdleTimerB() {}

void Entity::UpdateIdleTimers() {
  const int fps = crGetFps();
  // Nothing in the root counts timer A down.
  if (idle_timer_a == 0) {
    idle_timer_a = (korv::rand_render() & 31) + fps + 16;
    OnIdleTimerA();
  }
  if (idle_timer_b != 0) {
    --idle_timer_b;
    idle_step_done = 0;
  } else {
    idle_timer_b = (korv::rand_render() & 31) + fps + 16;
    OnIdleTimerB();
  }
  if (idle_step_done == 0) {
    idle_step_done = 1;
    OnIdleStep();
  }
}

void Entity::RelightNode(int node, int frames) {
  idle_timer_b = frames;
  idle_step_done = frames;
  if (node != -1 && renderer) renderer->invalidate_light(node, frames);
}

void Entity::RelightAllNodes() {
  if (!renderer || !props.mesh) return;
  for (int i = 0; i < props.mesh->node_count(); ++i) renderer->invalidate_light(i, 0);
}

// The node animations run on the game clock; what a move to new ground needs is fresh light.
void Entity::ResetNodeAnimations() { RelightAllNodes(); }

bool Entity::IsSelectable() const { return (props.flags & kEntityFlagSelectable) && props.destruction_time < 0.0f; }

void Entity::SetSelectable(bool on) {
  if (on)
    props.flags |= kEntityFlagSelectable;
  else
    props.flags &= ~kEntityFlagSelectable;
}
