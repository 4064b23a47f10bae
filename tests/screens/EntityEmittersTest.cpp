// The emitters on an entity's model nodes: which ones stop and start in the reduced state, where
// the placement puts them (model axes, the pose's overrides, nodes hidden at a frame), and the
// direction of an emitter that follows its node.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>

#include "core/RunFrame.h"
#include "objects/Entity.h"
#include "objects/EntityFlags.h"
#include "render/AnimPose.h"
#include "render/ConstAnim.h"
#include "render/CrTransform.h"
#include "render/ParticleEmitter.h"
#include "screens/EntityRendering.h"
#include "support/EmitterRecord.h"

namespace {

constexpr uint32_t kReduced = 0x400;

Matrix4 At(float x, float y, float z) {
  Matrix4 m;
  m.SetIdentity();
  m.m[12] = x, m.m[13] = y, m.m[14] = z;
  return m;
}

// A quarter turn about the model's z axis (up in model files): x goes to y.
Matrix4 QuarterTurn() {
  Matrix4 m;
  m.SetIdentity();
  m.m[0] = 0, m.m[1] = 1, m.m[4] = -1, m.m[5] = 0;
  return m;
}

// hull (root) -> arm -> emitters "low" (runs reduced) and "dir" (follows its node), "plain" under
// the hull. Two frames; at frame 1 the arm has no matrix.
struct Model {
  Model() {
    anim.reset(ConstAnim::create(2));
    const Matrix4 id = At(0, 0, 0);
    hull = anim->add_node("hull", ANIM_NODE_EMPTY, nullptr);
    anim->set_root(hull);
    arm = anim->add_node("arm", ANIM_NODE_EMPTY, nullptr);
    anim->add_child(hull, arm);
    low = Emitter("low", arm, EMITTER_REDUCED_STATE, At(0, 0, 10));
    dir = Emitter("dir", arm, EMITTER_FOLLOWS_NODE, At(5, 0, 0));
    plain = Emitter("plain", hull, 0, At(0, 0, 20));
    for (int f = 0; f < 2; ++f) anim->set_node_matrix(hull, f, &id);
    const Matrix4 arm0 = At(100, 0, 0);
    anim->set_node_matrix(arm, 0, &arm0);
    anim->finish();
  }
  int Emitter(const char* name, int parent, uint32_t flags, const Matrix4& m) {
    const int i = anim->add_node(name, ANIM_NODE_EMITTER, nullptr);
    anim->add_child(parent, i);
    for (int f = 0; f < 2; ++f) anim->set_node_matrix(i, f, &m);
    testsupport::GiveEmitterData(anim.get(), i);
    auto* record = const_cast<EmitterNodeRecord*>(anim->node_emitter(i));
    ParticleEmitterParams params;
    std::memcpy(&params, record->params, sizeof params);
    params.flags = flags;
    params.direction = {1, 0, 0};
    std::memcpy(record->params, &params, sizeof params);
    return i;
  }
  std::unique_ptr<ConstAnim> anim;
  int hull = 0, arm = 0, low = 0, dir = 0, plain = 0;
};

class EntityEmitters : public ::testing::Test {
 protected:
  void SetUp() override {
    DestroyAllParticleEmitters();
    theFrameClock().gameTime = 50.0f;
    e.props.mesh = model.anim.get();
    e.props.node_effects.assign(size_t(model.anim->node_count()), -1);
    pose.init(model.anim.get());
    e.props.pose = &pose;
  }
  void TearDown() override {
    e.props.pose = nullptr;
    pose.free();
    e.props.mesh = nullptr;
    DestroyAllParticleEmitters();
  }
  int Id(int node) const { return e.props.node_effects[size_t(node)]; }
  bool Runs(int node) const { return Id(node) != -1 && ParticleEmitterExists(Id(node)); }
  Vec3 Position(int node) const { return FindParticleEmitter(Id(node))->position; }

  Model model;
  AnimPose pose;
  Entity e;
};

void ExpectNear(const Vec3& v, float x, float y, float z) {
  EXPECT_NEAR(v.x, x, 1e-4f);
  EXPECT_NEAR(v.y, y, 1e-4f);
  EXPECT_NEAR(v.z, z, 1e-4f);
}

TEST_F(EntityEmitters, TheReducedStateStartsAndStopsOnlyItsOwnEmitters) {
  struct Case {
    const char* name;
    bool reduced, all;
    bool lowStops, plainStops;
  };
  // The deletion passes all: a deleted entity in the reduced state loses every emitter.
  const Case cases[] = {{"normal", false, false, true, true},
                        {"reduced", true, false, true, false},
                        {"reduced, all", true, true, true, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    e.props.flags &= ~kReduced;
    StartEntityEmitters(&e, 12.0f);
    ASSERT_TRUE(Runs(model.low) && Runs(model.dir) && Runs(model.plain));
    EXPECT_FLOAT_EQ(FindParticleEmitter(Id(model.plain))->cycle_start, 12.0f);
    if (c.reduced) e.props.flags |= kReduced;
    StopEntityEmitters(&e, c.all);
    EXPECT_EQ(Runs(model.low), !c.lowStops);
    EXPECT_EQ(Runs(model.plain), !c.plainStops);
    EXPECT_EQ(Runs(model.dir), !c.plainStops);
    StopEntityEmitters(&e, true);
  }
  // Started in the reduced state: only the marked emitter, at the frame's game time; a stale id on
  // a node that is no emitter is cleared.
  e.props.flags |= kReduced;
  e.props.node_effects[size_t(model.arm)] = 99;
  StartEntityEmitters(&e, 12.0f);
  EXPECT_TRUE(Runs(model.low));
  EXPECT_FLOAT_EQ(FindParticleEmitter(Id(model.low))->cycle_start, 50.0f);
  EXPECT_FALSE(Runs(model.plain));
  EXPECT_FALSE(Runs(model.dir));
  EXPECT_EQ(Id(model.arm), -1);
}

TEST_F(EntityEmitters, EmittersFollowTheirNodesInWorldAxes) {
  StartEntityEmitters(&e, 0.0f);
  e.props.anim_position = {1000, 40, 2000};
  PlaceEntityEmitters(&e);
  // Model files are z-up: the model's (x, y, z) lands on the world's (x, z, y).
  ExpectNear(Position(model.plain), 1000, 60, 2000);
  ExpectNear(Position(model.low), 1100, 50, 2000);
  ExpectNear(Position(model.dir), 1105, 40, 2000);
  // The entity's orientation turns the whole model: a half turn about the world's up axis.
  const Vec3 up = {0, 1, 0};
  e.props.orientation.FromAxisAngle(&up, float(M_PI));
  PlaceEntityEmitters(&e);
  ExpectNear(Position(model.low), 900, 50, 2000);
  e.props.orientation = {0, 0, 0, 1};
  // The pose's override of the arm (a turret) acts on top of the arm's own matrix.
  const Matrix4 lift = At(0, 0, 7);
  pose.set_matrix(model.arm, &lift);
  PlaceEntityEmitters(&e);
  ExpectNear(Position(model.low), 1100, 57, 2000);
  ExpectNear(Position(model.plain), 1000, 60, 2000);
}

TEST_F(EntityEmitters, AFollowingEmittersDirectionTurnsWithItsNode) {
  StartEntityEmitters(&e, 0.0f);
  const Matrix4 turn = QuarterTurn();
  pose.set_matrix(model.arm, &turn);
  // Twice: the turn replaces the last frame's, it does not add up.
  for (int frame = 0; frame < 2; ++frame) {
    PlaceEntityEmitters(&e);
    // Model x turned to model y, which is the world's z.
    ExpectNear(FindParticleEmitter(Id(model.dir))->params.direction, 0, 0, 1);
  }
  // The translation does not reach a direction, and an emitter without the flag keeps its own.
  ExpectNear(FindParticleEmitter(Id(model.low))->params.direction, 1, 0, 0);
}

TEST_F(EntityEmitters, ANodeWithoutAMatrixHidesItsSubtreesEmitters) {
  StartEntityEmitters(&e, 0.0f);
  PlaceEntityEmitters(&e);
  e.props.frame = 1;
  e.props.anim_position = {300, 0, 0};
  PlaceEntityEmitters(&e);
  // The arm has no matrix at frame 1: its emitters keep their last place, the others move on.
  ExpectNear(Position(model.low), 100, 10, 0);
  ExpectNear(Position(model.dir), 105, 0, 0);
  ExpectNear(Position(model.plain), 300, 20, 0);
}

TEST_F(EntityEmitters, WithEveryEmitterExpiredNothingIsTransformed) {
  StartEntityEmitters(&e, 0.0f);
  for (int node : {model.low, model.dir, model.plain}) DestroyParticleEmitter(Id(node));
  const int previous = crMatrixMode(0);
  const Matrix4 mark = At(1, 2, 3);
  crLoadMatrix(&mark);
  crMatrixMode(previous);
  PlaceEntityEmitters(&e);
  crMatrixMode(0);
  EXPECT_EQ(std::memcmp(crGetMatrix()->m, mark.m, sizeof mark.m), 0);
  crMatrixMode(previous);
  // Without a model or an id array the entity is left alone.
  Entity bare;
  StartEntityEmitters(&bare, 0.0f);
  StopEntityEmitters(&bare, true);
  PlaceEntityEmitters(&bare);
  EXPECT_TRUE(bare.props.node_effects.empty());
}

}  // namespace
