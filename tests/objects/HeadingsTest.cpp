// Headings, facing cosines, footprint corners, the isle under an entity and relighting a model.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "objects/Entity.h"
#include "objects/Headings.h"
#include "render/ConstAnim.h"
#include "render/ObjectMeshRenderer.h"
#include "scenario/UnitTemplate.h"
#include "terrain/GridCluster.h"
#include "terrain/GridFixture.h"
#include "units/AttackInterface.h"

namespace {

constexpr float kPi = 3.14159265f;

TEST(Headings, AngleToDirectionTakesTheNearestTableAngle) {
  struct Case {
    float angle;
    int direction;
  } cases[] = {
      {0.2f, 0},
      {0.6f, 1},
      {std::nextafter(2.0f * kPi, 0.0f), 0},  // nearer to 2 pi than to 7 pi/4
      {5.6f, 7},
      {5.9f, 0},
      {kPi, 4},
  };
  for (const Case& c : cases) EXPECT_EQ(AttackInterface::AngleToDirection(c.angle), c.direction) << c.angle;
}

TEST(Headings, HeadingsAreNonNegativeAndCosinesFollowTheFacing) {
  const Vec3 o = {10, 0, 20}, south = {10, 5, 15}, east = {30, 0, 20};
  EXPECT_FLOAT_EQ(HeadingOf(&o, &south), 1.5f * kPi);
  EXPECT_FLOAT_EQ(HeadingOfRounded(&o, &east), 0.0f);

  Entity a, b;
  a.props.x = 100, a.props.y = 100, a.props.direction = 2;  // facing +y
  b.props.x = 100, b.props.y = 140;
  EXPECT_FLOAT_EQ(HeadingBetween(&a, &b), kPi / 2);
  EXPECT_FLOAT_EQ(FacingCos(&a, &b), 1.0f);
  EXPECT_FLOAT_EQ(EntityDistance2D(&a, &b), 40.0f);
  const Vec3 behind = {100.9f, 0, 160.7f};  // truncated to (100, 160): straight behind b
  EXPECT_FLOAT_EQ(FacingCosFromPoint(&behind, &b, 2), -1.0f);
  const Vec3 from = {0, 0, 0}, diagonal = {3, 0, 3};
  EXPECT_FLOAT_EQ(FacingCosToPoint(&from, &diagonal, 0), 0.70710677f);
  // No vector, no direction: every cone test fails.
  b.props.y = 100;
  EXPECT_TRUE(std::isnan(FacingCos(&a, &b)));
  // World-sized distances do not overflow.
  EXPECT_FLOAT_EQ(Distance2D(-65536, 0, 65535, 0), 131071.0f);
}

TEST(Headings, FootprintCornersTurnWithTheFacing) {
  UnitTemplate t;
  t.footprint.length = 11;  // odd sizes lose their last unit
  t.footprint.width = 4;
  Entity e;
  e.tmpl = &t;
  e.props.x = 100, e.props.y = 200;
  const float expected[2][4][2] = {
      {{95, 202}, {105, 202}, {105, 198}, {95, 198}},  // facing +x: the length along x
      {{102, 205}, {102, 195}, {98, 195}, {98, 205}},  // facing +y: the length along y
  };
  for (int k = 0; k < 2; ++k) {
    e.props.direction = 2 * k;
    const auto corners = e.GetFootprintCorners();
    for (int c = 0; c < 4; ++c) {
      EXPECT_FLOAT_EQ(corners[size_t(c)].x, expected[k][c][0]) << k << c;
      EXPECT_FLOAT_EQ(corners[size_t(c)].z, expected[k][c][1]) << k << c;
    }
  }
}

class EntityIsle : public GridFixture {
 protected:
  void SetUp() override {
    GridFixture::SetUp();
    MakeGrid();
    theGrid = grid.get();
  }
  void TearDown() override {
    theGrid = nullptr;
    GridFixture::TearDown();
  }
};

TEST_F(EntityIsle, ClusterUnderTheDrawingPosition) {
  EXPECT_EQ(GetEntityIsle(nullptr), 99);
  Land(128, 128)->isle_id = 4;
  Entity e;
  e.props.anim_position = {10.0f, 0.0f, 20.0f};  // cluster 128 starts at world 0
  EXPECT_EQ(GetEntityIsle(&e), 4);
  e.props.x = 5000;  // the game position plays no part
  e.props.anim_position.x = -10.0f;
  EXPECT_EQ(GetEntityIsle(&e), 99);
}

TEST(EntityRelight, EveryNodeLinkedOrNotIsRelitAtTheNextDraw) {
  std::unique_ptr<ConstAnim> anim(ConstAnim::create(1));
  const int root = anim->add_node("root", ANIM_NODE_EMPTY, nullptr);
  const int child = anim->add_node("child", ANIM_NODE_EMPTY, nullptr);
  anim->add_node("loose", ANIM_NODE_EMPTY, nullptr);  // outside the root's tree
  anim->add_child(root, child);
  Entity e;
  e.RelightAllNodes();  // no drawing state: nothing
  e.props.mesh = anim.get();
  ObjectMeshRenderer renderer;
  renderer.bind(&e);
  e.renderer = &renderer;
  renderer.relight.assign(3, 9);
  e.RelightAllNodes();
  for (int n = 0; n < 3; ++n) EXPECT_EQ(renderer.relight_counter(n), 0u) << n;
  e.renderer = nullptr;
  e.props.mesh = nullptr;
}

}  // namespace
