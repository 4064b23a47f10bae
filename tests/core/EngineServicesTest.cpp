/*
 * Exercises the engine services against real files, entities and animations. The sound tests write
 * small files to a temporary directory, look them up through a process-wide registry, and read the
 * sound manager's last effect to see what was played. The model tests put hand-built animations on
 * an entity and watch its renderer's relight counters to tell which changes are acted on. The last
 * test drives the wave formulas through a temporary grid. Because the services are global, tests
 * reset or detach what they touch.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>

#include "core/EngineServices.h"
#include "objects/Entity.h"
#include "render/AnimPose.h"
#include "render/ConstAnim.h"
#include "render/CrDevice.h"
#include "render/ObjectMeshRenderer.h"
#include "scenario/GameOptions.h"
#include "scenario/UnitTemplate.h"
#include "services/FileLibrary.h"
#include "services/Matrix4.h"
#include "sound/SoundManager.h"
#include "sound/SoundRef.h"
#include "support/TestSupport.h"
#include "terrain/Grid.h"

namespace {

// The registry outlives a test, so it is emptied both before and after each one. Otherwise the
// node counts would depend on which tests ran earlier.
class SoundRegistry : public ::testing::Test {
 protected:
  void SetUp() override {
    theFileLibrary().UnmountAll();
    theEngineServices().FreeSoundRegistry();
    dir.WriteFile("data/sounds/shot.wav", "RIFF");
    dir.WriteFile("data/sounds/plain", "RIFF");
  }
  void TearDown() override { theEngineServices().FreeSoundRegistry(); }
  // Walks the linked list by hand, so it counts nodes rather than distinct file names: "shot"
  // asked for under kinds 6 and 3 counts as two.
  int RegistrySize() const {
    int n = 0;
    for (SoundRef* r = theEngineServices().SoundRegistry(); r; r = r->next) ++n;
    return n;
  }
  testsupport::TempProgramDir dir;
};

TEST_F(SoundRegistry, LooksUpRegistersAndForgetsNothingMissing) {
  EngineServices& es = theEngineServices();
  SoundRef* a = es.GetSound(6, "data\\sounds", "shot");  // only "shot.wav" exists
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->file_name, "shot");
  EXPECT_EQ(es.GetSound(6, "DATA\\Sounds", "SHOT"), a);  // letter case does not matter
  SoundRef* b = es.GetSound(3, "data\\sounds", "shot");  // another kind, another node
  EXPECT_NE(b, a);
  EXPECT_EQ(es.SoundRegistry(), b);  // newest first
  EXPECT_NE(es.GetSound(1, "data\\sounds", "plain"), nullptr);
  EXPECT_EQ(RegistrySize(), 3);
  // Asking twice shows that neither the first miss nor a repeated one leaves a node behind; the
  // size check below must still give 3.
  for (int i = 0; i < 2; ++i) EXPECT_EQ(es.GetSound(6, "data\\sounds", "missing"), nullptr);
  EXPECT_EQ(es.GetSound(6, "", "shot"), nullptr);
  EXPECT_EQ(es.GetSound(6, "data\\sounds", nullptr), nullptr);
  EXPECT_EQ(RegistrySize(), 3);
  // A miss is not remembered: a file that appears later is found.
  dir.WriteFile("data/sounds/late.wav", "RIFF");
  EXPECT_NE(es.GetSound(6, "data\\sounds", "late"), nullptr);
  // After this call the SoundRef pointers obtained above must not be used.
  es.FreeSoundRegistry();
  EXPECT_EQ(RegistrySize(), 0);
}

TEST_F(SoundRegistry, PlayingFillsTheSharedPosition) {
  EngineServices& es = theEngineServices();
  SoundManager& sm = theSoundManager();
  Entity e;
  e.props.anim_position.x = 100.0f;
  e.props.anim_position.z = -200.0f;
  SoundRef* ref = es.GetSound(6, "data\\sounds", "shot");
  es.PlaySoundRefAtEntity(ref, &e);
  EXPECT_EQ(sm.LastEffect().file, "shot");
  ASSERT_TRUE(sm.LastEffect().positioned);
  // The position is shifted by 65536 on both axes: 100 becomes 65636 and -200 becomes 65336.
  EXPECT_EQ(sm.LastEffect().position.sourceX, 65636.0f);
  EXPECT_EQ(sm.LastEffect().position.sourceZ, 65336.0f);
  EXPECT_EQ(sm.LastEffect().position.flags, 0u);
  es.PlaySoundRefAtEntity(ref, nullptr);
  EXPECT_FALSE(sm.LastEffect().positioned);
  // A null reference, a count of zero and a null entry in the array must each return 0 without
  // reaching the sound manager, so its effect count has to stay the same.
  int before = sm.EffectCount();
  EXPECT_EQ(es.PlaySoundRefAtEntity(nullptr, &e), 0);
  EXPECT_EQ(es.PlayRandomSound(&ref, 0, &e), 0);
  SoundRef* none = nullptr;
  EXPECT_EQ(es.PlayRandomSound(&none, 1, &e), 0);
  EXPECT_EQ(sm.EffectCount(), before);
  es.PlayRandomSound(&ref, 1, &e);
  EXPECT_EQ(sm.LastEffect().position.flags, 1u);
}

TEST_F(SoundRegistry, UnitSoundsNeedTheOptionAndALoadedList) {
  EngineServices& es = theEngineServices();
  SoundManager& sm = theSoundManager();
  UnitVoiceLists& lists = theUnitVoiceLists();
  lists.entries[0].files.Add("u1.wav");
  // Two lists count as loaded, but only entry 0 has a file. Index 1 is therefore loaded yet empty,
  // and index 31 lies beyond the count.
  lists.count = 2;
  UnitTemplate t;
  t.voice_lists[0] = 0;
  t.voice_lists[1] = 1;   // an empty list
  t.voice_lists[2] = 31;  // no such list loaded
  Entity e;
  e.tmpl = &t;
  int before = sm.EffectCount();
  // Besides the empty and unloaded lists, -1 and 99 check that a kind outside the template's table
  // is ignored rather than used as an index.
  for (int kind : {1, 2, 3, -1, 99}) es.PlayUnitSound(kind, &e);
  theGameOptions().unitMessages = false;
  es.PlayUnitSound(0, &e);
  EXPECT_EQ(sm.EffectCount(), before);
  theGameOptions().unitMessages = true;
  es.PlayUnitSound(0, &e);
  EXPECT_EQ(sm.LastEffect().file, "u1.wav");
  EXPECT_EQ(sm.LastEffect().directory, "data\\sounds\\units");
  lists.Clear();
}

// Two nodes over two frames: the root keeps its matrix, the child moves.
struct TwoNodeAnim {
  // Builds the node tree first, then gives a matrix for each node and frame, and calls finish()
  // last. With emitter set, only the child's node type differs.
  TwoNodeAnim(bool emitter) {
    anim.reset(ConstAnim::create(2));
    int root = anim->add_node("root", ANIM_NODE_EMPTY, nullptr);
    int child = anim->add_node("child", emitter ? ANIM_NODE_EMITTER : ANIM_NODE_EMPTY, nullptr);
    anim->set_root(root);
    anim->add_child(root, child);
    Matrix4 id, moved;
    id.SetIdentity();
    moved.SetIdentity();
    moved.m[12] = 5.0f;  // translation in row 3
    anim->set_node_matrix(root, 0, &id);
    anim->set_node_matrix(root, 1, &id);
    anim->set_node_matrix(child, 0, &id);
    anim->set_node_matrix(child, 1, &moved);
    anim->finish();
  }
  std::unique_ptr<ConstAnim> anim;
};

TEST(EngineServices, ModelFrameAndOrientation) {
  EngineServices& es = theEngineServices();
  // Declared before the entity, so the animations are destroyed after it; the entity is given only
  // raw pointers to them.
  TwoNodeAnim plain(false), withEmitter(true);
  Entity e;
  es.SetEntityModel(&e, plain.anim.get());
  ASSERT_NE(e.renderer, nullptr);
  ASSERT_NE(e.props.pose, nullptr);
  EXPECT_TRUE(e.props.node_effects.empty());
  ObjectMeshRenderer* r = e.renderer;
  es.SetEntityModel(&e, plain.anim.get());  // the same model: nothing
  EXPECT_EQ(e.renderer, r);

  ASSERT_EQ(r->relight.size(), 2u);
  // 100 is a marker value: a counter still at 100 was left alone, and a lower one was reset by the
  // call under test.
  r->relight = {100, 100};
  es.SetEntityFrame(&e, 0);  // the current frame
  EXPECT_EQ(r->relight, (std::vector<uint32_t>{100, 100}));
  es.SetEntityFrame(&e, 1);
  // The root has equal matrices in both frames, which may or may not share one index. If they
  // share it, the root's lighting still holds and its counter stays at 100; otherwise it drops to
  // 0.
  bool rootSame = plain.anim->matrix_index(0, 0) == plain.anim->matrix_index(0, 1);
  EXPECT_EQ(r->relight[0], rootSame ? 100u : 0u);
  EXPECT_LT(r->relight[1], 100u);
  EXPECT_EQ(e.props.frame, 1u);

  r->relight = {100, 100};
  Quat q = e.props.orientation;
  q.x += 0.00001f;
  es.SetEntityOrientation(&e, &q);  // not more than 0.00001: kept
  EXPECT_EQ(e.props.orientation.x, 0.0f);
  EXPECT_EQ(r->relight, (std::vector<uint32_t>{100, 100}));
  q.x = 0.001f;
  es.SetEntityOrientation(&e, &q);
  EXPECT_EQ(e.props.orientation.x, 0.001f);
  // Turning the entity affects the whole model, so both nodes are reset, unlike the frame change,
  // where a node with an unchanged matrix index keeps its counter.
  EXPECT_EQ(r->relight, (std::vector<uint32_t>{0, 0}));

  es.SetEntityModel(&e, withEmitter.anim.get());
  // There is one slot per node, not per emitter: two nodes give two entries, both -1 although only
  // the child is an emitter.
  EXPECT_EQ(e.props.node_effects, (std::vector<int>{-1, -1}));
  EXPECT_EQ(e.props.frame, 1u);  // the frame stays

  // The allowance does not simply grow with its argument: it falls from 8 to 1 between 17 and 18,
  // then is 4 at 64.
  EXPECT_EQ(RelightAllowance(17), 8);
  EXPECT_EQ(RelightAllowance(18), 1);
  EXPECT_EQ(RelightAllowance(64), 4);
}

TEST(EngineServices, WaveHeightAndSmallOperations) {
  EngineServices& es = theEngineServices();
  testsupport::TempProgramDir dir;
  theFileLibrary().UnmountAll();
  Grid grid("data\\maps\\m", "data\\maps\\m", "default");
  theGrid = &grid;
  float* w = grid.get_wave_params();
  // Both amplitudes are zero while the other parameters are not, so the height must be exactly 0
  // at whatever point and time is asked for.
  for (int i = 0; i < 6; ++i) w[i] = i < 2 ? 0.0f : 0.7f;
  // One full turn is spread over 1024 entries, so entry 256 holds sin(90°) = 1.
  for (int i = 0; i < 1024; ++i) crSinTable[i] = static_cast<float>(std::sin(i * 2.0 * M_PI / 1024.0));
  EXPECT_EQ(es.GetWaveHeight(123.0f, -77.0f, 9.5f), 0.0f);
  w[0] = 2.0f;            // a1
  w[2] = 0.0f;            // k1: only time moves the wave
  // At t = 4 the phase is 1.5707964 / 4 * 4, a quarter turn, so the sine is 1 and the height is 2
  // * 1 = 2. The tolerance leaves room for rounding.
  w[4] = 1.5707964f / 4;  // w1: a quarter turn at t = 4
  EXPECT_NEAR(es.GetWaveHeight(0.0f, 0.0f, 4.0f), 2.0f, 1e-3f);
  // The grid form gives each point's height exactly, both terms moving, negative angles included.
  const float params[6] = {2.0f, 0.75f, 0.013f, 0.029f, 0.9f, -1.3f};
  std::copy(params, params + 6, w);
  float heights[25];
  // Fills 5 x 5 heights, 16 apart, row by row with x running fastest, so the last one is at x =
  // -1000 + 64 = -936. The comparison is exact, so both forms must round alike.
  es.GetWaveHeights(-1000.0f, 512.0f, 16.0f, 5, 7.25f, heights);
  for (int j = 0; j < 5; ++j)
    for (int i = 0; i < 5; ++i)
      EXPECT_EQ(heights[5 * j + i], es.GetWaveHeight(-1000.0f + 16.0f * i, 512.0f + 16.0f * j, 7.25f)) << i << "," << j;
  EXPECT_EQ(es.GetSurfaceHeight(0.0f, 0.0f), 40.0f);
  // The grid is a local of this test, so the global pointer is cleared before it goes out of
  // scope.
  theGrid = nullptr;
  int32_t v = 7;
  EXPECT_EQ(es.GetZero(99, &v), 0);
  EXPECT_EQ(v, 0);
  // The difference of 0.00002 is just above the 0.00001 that SetEntityOrientation ignores, while a
  // position shift of 0.01 below still counts as unchanged.
  Quat a{0, 0, 0, 1}, b{0, 0, 0.00002f, 1};
  EXPECT_TRUE(HasQuatChanged(&a, &b));
  Vec3 p{1, 2, 3}, p2{1.01f, 2, 3};
  EXPECT_FALSE(HasVec3Changed(&p, &p2));
  Entity e;
  es.SetEntityPosition(&e, &p);
  EXPECT_EQ(e.props.anim_position.y, 2.0f);
  // Has no expectation of its own: a null entity only has to be tolerated without a crash.
  es.SetEntityPosition(nullptr, &p);
}

}  // namespace
