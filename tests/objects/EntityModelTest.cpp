// Model nodes of an entity: smoke nodes, node effects, the aiming point, the idle hooks.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "objects/Entity.h"
#include "render/ConstAnim.h"
#include "render/CrFrame.h"
#include "render/ParticleEmitter.h"
#include "services/GameRandom.h"
#include "services/Matrix4.h"
#include "support/EmitterRecord.h"

namespace {

Matrix4 Move(float x, float y, float z) {
  Matrix4 m;
  m.Translation(x, y, z);
  return m;
}

void ExpectAt(const Vec3& p, float x, float y, float z) {
  EXPECT_FLOAT_EQ(p.x, x);
  EXPECT_FLOAT_EQ(p.y, y);
  EXPECT_FLOAT_EQ(p.z, z);
}

TEST(EntityModel, SmokeNodesAreUnderscoreSmokeAndTwoCharacters) {
  struct Name {
    const char* name;
    bool smoke;
  } names[] = {{"_smoke01", true}, {"_SMOKE0a", true}, {"_Smoke__", true}, {"_smoke1", false},
               {"_smoke012", false}, {"smoke01", false}, {"x_smoke01", false}, {"_smokx01", false},
               {"", false}};
  std::unique_ptr<ConstAnim> anim(ConstAnim::create(1));
  std::vector<int> expected;
  for (const Name& n : names) {
    const int i = anim->add_node(n.name, ANIM_NODE_EMPTY, nullptr);
    if (n.smoke) expected.push_back(i);
  }
  Entity e;
  e.BindMeshNodes();
  EXPECT_TRUE(e.smoke_nodes.empty());
  e.props.mesh = anim.get();
  e.BindMeshNodes();
  EXPECT_EQ(e.smoke_nodes, expected);
  // Binding again collects afresh.
  e.BindMeshNodes();
  EXPECT_EQ(e.smoke_nodes, expected);
  e.props.mesh = nullptr;
}

class NodeEffects : public ::testing::Test {
 protected:
  void SetUp() override {
    DestroyAllParticleEmitters();
    anim.reset(ConstAnim::create(1));
    body = anim->add_node("body", ANIM_NODE_MESH, nullptr);
    smoke = anim->add_node("_smoke01", ANIM_NODE_EMITTER, nullptr);
    plain = anim->add_node("_smoke02", ANIM_NODE_EMITTER, nullptr);  // no emitter data
    // A description that starts an emitter.
    testsupport::GiveEmitterData(anim.get(), smoke);
    e.props.mesh = anim.get();
    e.props.node_effects.assign(3, -1);
    e.BindMeshNodes();
  }
  void TearDown() override {
    e.props.mesh = nullptr;
    DestroyAllParticleEmitters();
  }
  std::unique_ptr<ConstAnim> anim;
  int body = -1, smoke = -1, plain = -1;
  Entity e;
};

TEST_F(NodeEffects, NeverASecondEmitterWhileTheFirstLives) {
  const int first = e.SetNodeEffect(smoke, true, 2.0f);
  ASSERT_GT(first, 0);
  EXPECT_EQ(e.SetNodeEffect(smoke, true, 3.0f), first);
  e.SetNamedNodeEffect("_SMOKE01", true);
  EXPECT_EQ(e.props.node_effects[size_t(smoke)], first);
  // Gone: the next start makes a new one.
  DestroyParticleEmitter(first);
  const int second = e.SetNodeEffect(smoke, true, -1.0f);
  EXPECT_GT(second, 0);
  EXPECT_NE(second, first);
  // Stopping forgets the id; the stopped emitter lives on for its particles.
  e.SetNodeEffect(smoke, false, -1.0f);
  EXPECT_EQ(e.props.node_effects[size_t(smoke)], -1);
  ASSERT_TRUE(ParticleEmitterExists(second));
  EXPECT_TRUE(FindParticleEmitter(second)->stopped());
  // Nodes without emitter data, node -1, missing names and entities without an id table.
  EXPECT_EQ(e.SetNodeEffect(plain, true, 0.0f), -1);
  EXPECT_EQ(e.SetNodeEffect(-1, true, 0.0f), 0);
  e.SetNamedNodeEffect("nothing", true);
  Entity bare;
  bare.props.mesh = anim.get();
  EXPECT_EQ(bare.SetNodeEffect(smoke, true, 0.0f), 0);
  bare.props.mesh = nullptr;
}

TEST_F(NodeEffects, SmokeAndVisibility) {
  e.SetSmoke(true);
  const int id = e.props.node_effects[size_t(smoke)];
  ASSERT_GT(id, 0);
  EXPECT_EQ(e.props.node_effects[size_t(plain)], -1);
  e.SetNodeEffectsVisible(false);
  EXPECT_EQ(IsParticleEmitterVisible(id), 0);
  e.SetNodeEffectsVisible(true);
  EXPECT_EQ(IsParticleEmitterVisible(id), 1);
  e.SetSmoke(false);
  EXPECT_EQ(e.props.node_effects[size_t(smoke)], -1);
}

TEST(EntityModel, TargetPointIsTheLastTargetNodeDepthFirst) {
  std::unique_ptr<ConstAnim> anim(ConstAnim::create(1));
  const int body = anim->add_node("body", ANIM_NODE_EMPTY, nullptr);
  const int first = anim->add_node("Target", ANIM_NODE_EMPTY, nullptr);
  const int turret = anim->add_node("turret", ANIM_NODE_EMPTY, nullptr);
  const int last = anim->add_node("target", ANIM_NODE_EMPTY, nullptr);
  anim->set_root(body);
  anim->add_child(body, first);
  anim->add_child(body, turret);
  anim->add_child(turret, last);
  // Model files are z-up: (x, y, z) lands at world (x, z, y).
  const Matrix4 id = Move(0, 0, 0), a = Move(1, 2, 3), t = Move(0, 0, 4), b = Move(5, 0, 0);
  anim->set_node_matrix(body, 0, &id);
  anim->set_node_matrix(first, 0, &a);
  anim->set_node_matrix(turret, 0, &t);
  anim->set_node_matrix(last, 0, &b);
  anim->finish();

  Entity e;
  e.props.anim_position = {100, 20, 50};
  Vec3 p;
  ExpectAt(*e.GetTargetPoint(&p), 100, 20, 50);  // no model
  e.props.mesh = anim.get();
  ExpectAt(*e.GetTargetPoint(&p), 105, 24, 50);
  // A named node lookup finds the first one.
  Vec3 named;
  ASSERT_TRUE(e.GetNodeWorldPos("TARGET", &named));
  ExpectAt(named, 101, 23, 52);
  EXPECT_FALSE(e.GetNodeWorldPos("barrel", &named));

  // Without a "Target" node: the drawing position.
  std::unique_ptr<ConstAnim> plain(ConstAnim::create(1));
  const int root = plain->add_node("body", ANIM_NODE_EMPTY, nullptr);
  plain->set_root(root);
  plain->set_node_matrix(root, 0, &a);
  plain->finish();
  e.props.mesh = plain.get();
  ExpectAt(*e.GetTargetPoint(&p), 100, 20, 50);
  e.props.mesh = nullptr;
}

struct IdleProbe : Entity {
  std::string calls;
  void OnIdleStep() override { calls += 'S'; }
  void OnIdleTimerA() override { calls += 'A'; }
  void OnIdleTimerB() override { calls += 'B'; }
};

TEST(EntityModel, IdleTimersFollowTheRenderGenerator) {
  const int fps = crGetFps();
  korv::srand_render(77);
  const int a = (korv::rand_render() & 31) + fps + 16;
  int b[3];
  for (int& v : b) v = (korv::rand_render() & 31) + fps + 16;
  // First call: timer A set, timer B started, one idle step. Then a step on every call while B
  // counts down, and none on the call that restarts it.
  std::string expected = "ABS";
  for (int k = 0; k < 2; ++k) expected += std::string(size_t(b[k]), 'S') + "B";
  expected += std::string(size_t(b[2]), 'S');

  korv::srand_render(77);
  IdleProbe e;
  while (e.calls.size() < expected.size()) e.UpdateIdleTimers();
  EXPECT_EQ(e.calls, expected);
  EXPECT_EQ(e.idle_timer_a, a);  // nothing in the root counts it down

  // Relighting restarts timer B at the given frame count.
  e.calls.clear();
  e.RelightNode(-1, 2);
  for (int i = 0; i < 4; ++i) e.UpdateIdleTimers();
  EXPECT_EQ(e.calls, "SSBS");
}

TEST(EntityModel, SelectableOnlyUntilDyingStarts) {
  Entity e;
  e.SetSelectable(true);
  EXPECT_TRUE(e.IsSelectable());
  e.StartDestruction(3.0f);
  EXPECT_TRUE(e.props.flags & kEntityFlagSelectable);
  EXPECT_FALSE(e.IsSelectable());
  e.SetSelectable(false);
  EXPECT_FALSE(e.props.flags & kEntityFlagSelectable);
}

}  // namespace
