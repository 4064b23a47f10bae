// The particle emitters on an entity's model nodes: started, stopped and moved with the animated
// model every frame, so that smoke and exhaust follow chimneys, turrets and rotors.
#include <algorithm>

#include "objects/Entity.h"
#include "objects/EntityFlags.h"
#include "render/AnimPose.h"
#include "render/ConstAnim.h"
#include "render/CrTransform.h"
#include "render/ParticleEmitter.h"
#include "screens/EntityRendering.h"

namespace {

// The flag word's reduced state: only the emitters marked for it run.
constexpr uint32_t kReducedState = kEntityFlagRestartOnLoopB;

bool Reduced(const Entity* e) { return (e->props.flags & kReducedState) != 0; }

// The nodes both the model and the id array know; zero when the entity has no emitters to handle.
int NodeCount(const Entity* e) {
  const ConstAnim* anim = e->props.mesh;
  if (!anim || e->props.node_effects.empty()) return 0;
  return std::min(anim->node_count(), static_cast<int>(e->props.node_effects.size()));
}

bool RunsReduced(const ConstAnim* anim, int node) { return EmitterNodeFlag80(anim->node_emitter(node)) != 0; }

void PlaceNode(Entity* e, const ConstAnim* anim, int node, int depth) {
  const Matrix4* m = anim->node_matrix(node, static_cast<int>(e->props.frame));
  // Without a matrix at this frame the subtree is not drawn: its emitters stay where they were.
  if (!m || depth > ConstAnim::kMaxDepth) return;
  crPushMatrix();
  crMultMatrix(m);
  if (e->props.pose)
    if (const Matrix4* over = e->props.pose->get_matrix(node)) crMultMatrix(over);
  const std::vector<int>& ids = e->props.node_effects;
  const int id = static_cast<size_t>(node) < ids.size() ? ids[static_cast<size_t>(node)] : -1;
  if (id != -1) {
    Vec3 at;
    crGetMatrixRow(&at, 3);
    MoveParticleEmitter(id, at.x, at.y, at.z);
    if (ParticleEmitterFlag4(id))
      if (ParticleEmitter* emitter = FindParticleEmitter(id)) {
        // From the direction as loaded: the node's turn replaces last frame's, never adds to it.
        Vec3 dir;
        crTransformVector(&emitter->base_direction, &dir);
        emitter->params.direction = dir;
      }
  }
  for (int j = 0; j < anim->child_count(node); ++j) PlaceNode(e, anim, anim->child(node, j), depth + 1);
  crPopMatrix();
}

}  // namespace

void StopEntityEmitters(Entity* e, bool all) {
  if (!e) return;
  const int n = NodeCount(e);
  const bool reduced = Reduced(e);
  const ConstAnim* anim = e->props.mesh;
  for (int i = 0; i < n; ++i)
    if (all || !reduced || RunsReduced(anim, i)) e->SetNodeEffect(i, false, -1.0f);
}

void StartEntityEmitters(Entity* e, float startTime) {
  if (!e) return;
  const int n = NodeCount(e);
  const bool reduced = Reduced(e);
  const ConstAnim* anim = e->props.mesh;
  for (int i = 0; i < n; ++i) {
    if (anim->node_type(i) != ANIM_NODE_EMITTER) {
      e->props.node_effects[static_cast<size_t>(i)] = -1;
      continue;
    }
    if (!reduced)
      e->SetNodeEffect(i, true, startTime);
    else if (RunsReduced(anim, i))
      e->SetNodeEffect(i, true, -1.0f);
  }
}

void PlaceEntityEmitters(Entity* e) {
  if (!e) return;
  const int n = NodeCount(e);
  bool running = false;
  for (int i = 0; i < n && !running; ++i) {
    const int id = e->props.node_effects[static_cast<size_t>(i)];
    running = id != -1 && ParticleEmitterExists(id);
  }
  if (!running) return;
  const ConstAnim* anim = e->props.mesh;
  if (anim->root_node() < 0) return;
  const int previous = crMatrixMode(0);
  crLoadIdentity();
  crTranslate(&e->props.anim_position);
  crRotate(&e->props.orientation);
  crApplyAxisSwap();
  PlaceEmitterNode(e, anim, anim->root_node());
  crMatrixMode(previous);
}

void PlaceEmitterNode(Entity* e, const ConstAnim* anim, int node) {
  if (!e || !anim || node < 0 || node >= anim->node_count()) return;
  PlaceNode(e, anim, node, 0);
}
