// Moving the node emitters of 300 entities to their nodes, as one frame's emitter pass does: a
// turret model of 13 nodes with 6 emitters (two follow their node's direction), at a mid-animation
// frame with a turret override. The peer places each emitter on its own from its node's position.
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <vector>

#include "objects/Entity.h"
#include "render/AnimPose.h"
#include "render/ConstAnim.h"
#include "render/ParticleEmitter.h"
#include "screens/EntityRendering.h"

namespace {

// Builds one animated model, shares it among all the entities of a Scene, and times two ways of
// bringing their emitters to the current node positions. Scene starts the emitters once, untimed,
// and both benchmarks then move those same emitters on every pass. Entities hold only borrowed
// pointers to the model and to their poses, both of which the Scene owns.
constexpr int kEntities = 300, kFrames = 8;

// Writes straight into the model's own emitter record, hence the const_cast. Entries and keys are
// stored as raw bytes, 8 for the one entry and 12 for the one key, so each count has to be set to
// match its array.
void GiveEmitterData(ConstAnim* anim, int node, uint32_t flags) {
  auto* record = const_cast<EmitterNodeRecord*>(anim->node_emitter(node));
  ParticleEmitterParams params = {};
  params.flags = flags;
  params.direction = {0, 0, 1};
  params.lifetime = 1.0f;
  std::memcpy(record->params, &params, sizeof params);
  const ParticleParamEntry entry = {13, 0, 1, 0, 0};
  const ParticleKey key = {0.0f, 0, 0.0f};
  record->entries.assign(reinterpret_cast<const uint8_t*>(&entry), reinterpret_cast<const uint8_t*>(&entry) + 8);
  record->entry_count = 1;
  record->keys.assign(reinterpret_cast<const uint8_t*>(&key), reinterpret_cast<const uint8_t*>(&key) + 12);
  record->key_count = 1;
}

// hull -> 3 x (arm -> joint -> 2 emitters) -> ..., every node moving over the frames.
std::unique_ptr<ConstAnim> TurretModel() {
  std::unique_ptr<ConstAnim> anim(ConstAnim::create(kFrames));
  auto place = [&](int node, float x, float y, float z) {
    for (int f = 0; f < kFrames; ++f) {
      Matrix4 m;
      m.SetIdentity();
      // Elements 12 to 14 hold the translation. Only x changes with the frame: the third arm
      // stands at 20 in frame 0 and at 23.5 in frame 7.
      m.m[12] = x + 0.5f * float(f), m.m[13] = y, m.m[14] = z;
      anim->set_node_matrix(node, f, &m);
    }
  };
  const int hull = anim->add_node("hull", ANIM_NODE_EMPTY, nullptr);
  anim->set_root(hull);
  place(hull, 0, 0, 0);
  for (int a = 0; a < 3; ++a) {
    const int arm = anim->add_node("arm", ANIM_NODE_EMPTY, nullptr);
    anim->add_child(hull, arm);
    place(arm, 10.0f * float(a), 0, 5);
    const int joint = anim->add_node("joint", ANIM_NODE_EMPTY, nullptr);
    anim->add_child(arm, joint);
    place(joint, 0, 3, 2);
    for (int k = 0; k < 2; ++k) {
      const int emitter = anim->add_node("_smoke", ANIM_NODE_EMITTER, nullptr);
      anim->add_child(joint, emitter);
      place(emitter, float(k), 0, 1);
      // Only the first emitter of arms 0 and 1 follows its node; the other four get no flags.
      GiveEmitterData(anim.get(), emitter, k == 0 && a < 2 ? EMITTER_FOLLOWS_NODE : 0);
    }
  }
  anim->finish();
  return anim;
}

struct Scene {
  // Both vectors get their full size here and never grow, so the pose pointers handed to the
  // entities stay valid.
  Scene() : anim(TurretModel()), entities(kEntities), poses(kEntities) {
    Matrix4 turn;
    turn.SetIdentity();
    // A quarter turn about z, taking the x axis to y.
    turn.m[0] = 0, turn.m[1] = 1, turn.m[4] = -1, turn.m[5] = 0;
    for (int i = 0; i < kEntities; ++i) {
      Entity& e = entities[size_t(i)];
      e.props.mesh = anim.get();
      e.props.frame = uint32_t(i % kFrames);
      e.props.anim_position = {float(i % 20) * 64.0f, 10.0f, float(i / 20) * 64.0f};
      // One slot per node, where -1 means the node has no emitter.
      e.props.node_effects.assign(size_t(anim->node_count()), -1);
      poses[size_t(i)].init(anim.get());
      poses[size_t(i)].set_matrix(1, &turn);
      e.props.pose = &poses[size_t(i)];
      StartEntityEmitters(&e, 0.0f);
    }
  }
  // Members go in reverse order, poses before entities, so the borrowed pointers are cleared
  // first.
  ~Scene() {
    for (Entity& e : entities) {
      e.props.pose = nullptr;
      e.props.mesh = nullptr;
    }
    DestroyAllParticleEmitters();
  }
  std::unique_ptr<ConstAnim> anim;
  std::vector<Entity> entities;
  std::vector<AnimPose> poses;
};

void BM_PlaceEntityEmitters(benchmark::State& state) {
  Scene s;
  for (auto _ : state)
    for (Entity& e : s.entities) PlaceEntityEmitters(&e);
  state.SetItemsProcessed(state.iterations() * kEntities);
}

// Each emitter from its node's own position, walked up to the root node by node.
void BM_PlaceByNodePosition(benchmark::State& state) {
  Scene s;
  for (auto _ : state)
    for (Entity& e : s.entities) {
      const ConstAnim* anim = e.props.mesh;
      for (int i = 0; i < anim->node_count(); ++i) {
        const int id = e.props.node_effects[size_t(i)];
        if (id == -1) continue;
        Vec3 at;
        // The result is relative to the entity, with its orientation applied, so the entity's
        // position is added afterwards.
        anim->node_position(&at, &e.props.orientation, i, int(e.props.frame), e.props.pose);
        MoveParticleEmitter(id, at.x + e.props.anim_position.x, at.y + e.props.anim_position.y,
                            at.z + e.props.anim_position.z);
      }
    }
  state.SetItemsProcessed(state.iterations() * kEntities);
}

BENCHMARK(BM_PlaceEntityEmitters);
BENCHMARK(BM_PlaceByNodePosition);

}  // namespace
