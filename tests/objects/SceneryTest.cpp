// Scenery, the editor marker, technologies, trees and flying objects: the classes the factory
// makes, the continuous animation, the marker's bobbing, the ballistic flight, and the tree drawn
// through the render layer (on the recording device).
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "core/EngineServices.h"
#include "core/ObjectFactory.h"
#include "objects/BaseTree.h"
#include "objects/Explosion.h"
#include "objects/FlyingObject.h"
#include "objects/ObjectClasses.h"
#include "objects/StaticObject.h"
#include "render/AnimPose.h"
#include "render/ConstAnim.h"
#include "render/CrFakeFixture.h"
#include "render/MapEnvironment.h"
#include "render/TransparentObject.h"
#include "scenario/UnitTemplate.h"
#include "terrain/Grid.h"
#include "units/UnitClasses.h"

namespace {

TEST(SceneryClasses, EveryOtherObjectNameMakesItsOwnClass) {
  RegisterObjectClasses();
  RegisterUnitClasses();
  struct Row {
    const char* name;
    bool (*is)(Entity*);
    bool animated;  // a StaticObject: continuous animation, emitters restarted on each loop
  } rows[] = {
      {"GeneralHelper", [](Entity* e) { return dynamic_cast<GeneralHelper*>(e) != nullptr; }, true},
      {"AttackableObject", [](Entity* e) { return dynamic_cast<AttackableObject*>(e) != nullptr; }, true},
      {"UnattackableObject", [](Entity* e) { return dynamic_cast<UnattackableObject*>(e) != nullptr; }, true},
      {"Explosion", [](Entity* e) { return dynamic_cast<Explosion*>(e) != nullptr; }, false},
      {"Technology", [](Entity* e) { return dynamic_cast<Technology*>(e) != nullptr; }, false},
      {"BaseTree", [](Entity* e) { return dynamic_cast<BaseTree*>(e) != nullptr; }, true},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    std::unique_ptr<Entity> e(CreateObjectByName(r.name));
    ASSERT_NE(e, nullptr);
    EXPECT_TRUE(r.is(e.get()));
    EXPECT_EQ(dynamic_cast<StaticObject*>(e.get()) != nullptr, r.animated);
    const uint32_t loop = kEntityFlagRestartOnLoop | kEntityFlagAnimates;
    if (r.animated) {
      EXPECT_EQ(e->props.flags & loop, loop);
    }
  }
  // The tree, the marker and the attackable object are three different classes, not one.
  std::unique_ptr<Entity> a(CreateObjectByName("AttackableObject")), u(CreateObjectByName("UnattackableObject"));
  EXPECT_EQ(dynamic_cast<UnattackableObject*>(a.get()), nullptr);
  EXPECT_EQ(dynamic_cast<AttackableObject*>(u.get()), nullptr);
}

// An animated model of `frames` frames bound to an entity as the game binds one.
struct BoundModel {
  explicit BoundModel(int frames) : anim(ConstAnim::create(frames)) {
    anim->set_root(anim->add_node("body", ANIM_NODE_EMPTY, nullptr));
  }
  void Bind(Entity* e) { theEngineServices().SetEntityModel(e, anim.get()); }
  std::unique_ptr<ConstAnim> anim;
};

TEST(StaticObjects, AnimationResumesFromTheFrameItStoppedOn) {
  BoundModel model(10);
  StaticObject s;
  model.Bind(&s);
  s.Update(0.0f);
  EXPECT_EQ(s.props.frame, 0u);
  s.Update(0.2f);  // 25 frames a second
  EXPECT_EQ(s.props.frame, 5u);
  s.props.flags &= ~kEntityFlagAnimates;
  s.Update(3.0f);
  s.Update(5.0f);
  EXPECT_EQ(s.props.frame, 5u);
  s.props.flags |= kEntityFlagAnimates;
  s.Update(5.125f);
  EXPECT_EQ(s.props.frame, 8u);  // 3 frames on from frame 5
  s.Update(5.5f);
  EXPECT_EQ(s.props.frame, 7u);  // 17, wrapped
  // A clock set back before the start still gives a frame of the model.
  s.Update(4.0f);
  EXPECT_LT(s.props.frame, 10u);
}

TEST(StaticObjects, MarkerBobsBackToItsStartAndSpinsWithoutAnimating) {
  BoundModel model(4);
  GeneralHelper marker;
  model.Bind(&marker);
  marker.props.anim_position = {10.0f, 50.0f, 20.0f};
  std::vector<float> heights;
  for (int i = 0; i < 32; ++i) {
    EXPECT_EQ(marker.Update(1.0f + 0.05f * float(i)), 0);
    heights.push_back(marker.props.anim_position.y);
  }
  EXPECT_NEAR(heights[15], 56.4f, 1e-3f);  // 16 steps up
  EXPECT_NEAR(heights[31], 50.0f, 1e-3f);  // 16 down
  EXPECT_EQ(marker.bob_counter, 0);
  EXPECT_EQ(marker.props.anim_position.x, 10.0f);
  EXPECT_EQ(marker.props.frame, 0u);
  EXPECT_NEAR(marker.spin_angle, std::fmod(32 * 0.2f, 6.28318531f), 1e-3f);
  const Matrix4* spin = marker.props.pose->get_matrix(0);
  ASSERT_NE(spin, nullptr);
  EXPECT_NEAR(spin->m[0], std::cos(marker.spin_angle), 1e-4f);
  EXPECT_NEAR(std::fabs(spin->m[1]), std::fabs(std::sin(marker.spin_angle)), 1e-4f);
  EXPECT_NEAR(spin->m[10], 1.0f, 1e-4f);  // about the model's upright axis
}

TEST(FlyingObjects, NeverSelectableAndAlwaysMoving) {
  FlyingObject f;
  EXPECT_FALSE(f.IsSelectable());
  EXPECT_EQ(f.props.GridMode(), GRID_MODE_MOVING);
  BallisticObject b;
  EXPECT_FALSE(b.IsSelectable());
  EXPECT_EQ(b.props.GridMode(), GRID_MODE_MOVING);
}

TEST(FlyingObjects, BallisticArcAndItsEnd) {
  BallisticObject still;
  const Vec3 p = {5, 6, 7};
  still.Launch(&p, &p, 10.0f, 0.5f);
  EXPECT_EQ(still.Update(0.0f), -1);  // equal points: dying at once
  EXPECT_EQ(still.props.is_dead, 1.0f);

  BallisticObject shell;
  const Vec3 from = {0, 10, 0}, to = {300, 10, 400};
  shell.Launch(&from, &to, 100.0f, 0.25f);
  EXPECT_FLOAT_EQ(shell.distance, 500.0f);
  shell.start_time = 2.0f;
  EXPECT_EQ(shell.Update(4.5f), 0);  // half way: the top of the arc
  EXPECT_NEAR(shell.props.anim_position.x, 150.0f, 1e-3f);
  EXPECT_NEAR(shell.props.anim_position.z, 200.0f, 1e-3f);
  EXPECT_NEAR(shell.props.anim_position.y, 10.0f + 0.25f * 500.0f, 1e-3f);
  EXPECT_EQ(shell.props.is_dead, 0.0f);
  EXPECT_EQ(shell.Update(7.5f), -1);  // past the end point
  EXPECT_EQ(shell.props.is_dead, 1.0f);
}

// Trees drawn on the recording device: one indexed batch per tree.
class TreeDrawing : public crtest::CrFake {
 protected:
  void SetUp() override {
    OpenWithBuffer();
    ASSERT_EQ(crBeginFrame(), 0);
    TreeData& t = fir.tree;
    fir.type_id = 78;
    t.tree_height = 30;
    t.fin_width_x = 20;
    t.fin_width_z = 16;
    t.cap_centre_height = 26;
    t.cap_height = 20;
    t.segments = 6;
    for (int i = 0; i < kTreeFactors; ++i) {
      t.factor_a[i] = 1.0f + 0.01f * float(i);
      t.factor_b[i] = 1.0f - 0.01f * float(i);
    }
    daylight = theMapEnvironment().daylight;
    theMapEnvironment().daylight = 1.0f;
  }
  void TearDown() override {
    theMapEnvironment().daylight = daylight;
    theGrid = nullptr;
    CrFake::TearDown();
  }
  // The vertices and indices of one drawn tree; empty when nothing was drawn.
  struct Drawn {
    std::vector<StdVertex> vertices;
    std::vector<uint16_t> indices;
  };
  Drawn Draw(uint32_t id, int direction, Vec3 camera, uint32_t flags = 0) {
    BaseTree tree;
    tree.tmpl = &fir;
    tree.props.id = id;
    tree.props.direction = direction;
    TransparentObject record = {};
    record.camera = camera;
    record.flags = flags;
    const size_t before = fake.Count("Device::DrawIndexedPrimitiveVB");
    tree.DrawTree(&record);
    Drawn d;
    if (fake.Count("Device::DrawIndexedPrimitiveVB") == before) return d;
    const d3d7::Call* call = fake.Last("Device::DrawIndexedPrimitiveVB");
    d.indices = call->indices;
    d.vertices.resize(call->vertices.size() / sizeof(StdVertex));
    std::memcpy(d.vertices.data(), call->vertices.data(), d.vertices.size() * sizeof(StdVertex));
    return d;
  }
  // The primitives of the index list: fin j as 2j, cap triangle j as 2j + 1.
  static std::vector<int> Primitives(const std::vector<uint16_t>& ix, int n) {
    std::vector<int> out;
    for (size_t k = 0; k + 2 < ix.size();) {
      if (ix[k] == 3 * n) {
        const int j = ix[k + 2];
        EXPECT_EQ(std::vector<int>(ix.begin() + long(k), ix.begin() + long(k) + 6),
                  (std::vector<int>{3 * n, 3 * n + 1, j, n + j, 3 * n, j}));
        out.push_back(2 * j);
        k += 6;
      } else {
        const int j = ix[k] - 2 * n;
        EXPECT_EQ(ix[k + 1], 2 * n + (j + 1) % n);
        EXPECT_EQ(ix[k + 2], 3 * n + 2);
        out.push_back(2 * j + 1);
        k += 3;
      }
    }
    return out;
  }

  UnitTemplate fir;
  float daylight = 0;
};

TEST_F(TreeDrawing, BackToFrontForTheView) {
  struct Case {
    const char* name;
    Vec3 camera;  // camera minus tree
    int direction;
    std::vector<int> order;
  } cases[] = {
      {"camera east", {100, 40, 0}, 0, {6, 7, 5, 8, 4, 9, 3, 10, 2, 11, 1, 0, 11, 1}},
      {"camera north", {0, 40, 100}, 0, {9, 10, 8, 11, 7, 0, 6, 1, 5, 2, 4, 3, 3}},
      {"camera north, tree turned by 90 degrees", {0, 40, 100}, 2, {6, 7, 5, 8, 4, 9, 3, 10, 2, 11, 1, 0, 11, 1}},
      {"camera west", {-100, 40, 0}, 0, {0, 1, 11, 2, 10, 3, 9, 4, 8, 5, 7, 6, 5, 7}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Drawn d = Draw(1, c.direction, c.camera);
    EXPECT_EQ(d.vertices.size(), 21u);
    EXPECT_EQ(Primitives(d.indices, 6), c.order);
  }
}

TEST_F(TreeDrawing, FinCountsOutsideThreeToSixteenDrawNothing) {
  for (int n : {2, 3, 16, 17}) {
    SCOPED_TRACE(n);
    fir.tree.segments = float(n);
    const Drawn d = Draw(1, 0, {100, 0, 0});
    EXPECT_EQ(d.vertices.size(), n >= 3 && n <= 16 ? size_t(3 * n + 3) : 0u);
  }
}

TEST_F(TreeDrawing, VariationRepeatsEverySixteenIds) {
  auto positions = [](const Drawn& d) {
    std::vector<float> p;
    for (const StdVertex& v : d.vertices) p.insert(p.end(), {v.x, v.y, v.z});
    return p;
  };
  const Drawn one = Draw(1, 0, {100, 0, 0}), seventeen = Draw(17, 0, {100, 0, 0}), two = Draw(2, 0, {100, 0, 0});
  ASSERT_EQ(one.vertices.size(), 21u);
  EXPECT_EQ(positions(one), positions(seventeen));
  EXPECT_NE(positions(one), positions(two));
  // Tree 1: height factor 3, width factor 7; the top centre and the first fin's foot show them.
  EXPECT_NEAR(one.vertices[18].y, 1.03f * 30.0f, 1e-3f);
  EXPECT_NEAR(one.vertices[0].x, 0.93f * 20.0f / 2.0f, 1e-3f);
}

TEST_F(TreeDrawing, TintSnowDaylightAndFogWords) {
  fir.tree.tint[0] = 0x102030;
  fir.tree.tint[1] = 0x405060;
  fir.tree.tint[2] = 0x708090;
  fir.tree.tint_count = 3;
  // The entry's level (bits 3-10) becomes the alpha of the second colour word; the bits above go.
  const uint32_t flags = 200u << 3 | 77u << 11 | 5u;
  struct Case {
    const char* name;
    bool snow;
    float daylight;
    uint32_t colour;
  } cases[] = {
      {"tint of tree 1 (11 mod 3)", false, 1.0f, 0xFF708090u},
      {"tint in dusk", false, 0.6f, 0xFF5A6673u},
      {"snow", true, 0.6f, 0xFF8888CCu},
      {"night", true, -1.0f, 0xFF000000u},
  };
  Grid grid("data\\maps\\m", "data\\maps\\m", "default");
  theGrid = &grid;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    grid.set_snow_textures(c.snow);
    theMapEnvironment().daylight = c.daylight;
    const Drawn d = Draw(1, 0, {100, 0, 0}, flags);
    ASSERT_EQ(d.vertices.size(), 21u);
    for (const StdVertex& v : d.vertices) {
      EXPECT_EQ(v.diffuse, c.colour);
      EXPECT_EQ(v.specular, 0xC8000000u);
    }
  }
}

}  // namespace
