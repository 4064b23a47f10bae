// Clip meshes: cutting triangles against a plane and the box shell.
#include <gtest/gtest.h>

#include <map>

#include "render/ClipMesh.h"

namespace {

void Triangle(ClipMesh& m, Vec3 a, Vec3 b, Vec3 c) {
  ClipTriangle* t = m.add_triangle();
  t->set_corner(0, &a, 0, 0);
  t->set_corner(1, &b, 1, 0);
  t->set_corner(2, &c, 0, 1);
  t->flags = 7;
  t->group = 9;
}

TEST(ClipMesh, CornersInFrontDecideTheResult) {
  Plane keepPositiveX;
  keepPositiveX.Set(1, 0, 0, 0);
  struct Row {
    Vec3 a, b, c;
    int triangles;
  } rows[] = {
      {{1, 0, 0}, {2, 0, 0}, {1, 1, 0}, 1},     // all in front: kept as it is
      {{-1, 0, 0}, {-2, 0, 0}, {-1, 1, 0}, 0},  // all behind: gone
      {{2, 0, 0}, {-2, 0, 0}, {-2, 4, 0}, 1},   // one in front
      {{2, 0, 0}, {-2, 0, 0}, {2, 4, 0}, 2},    // two in front
      {{0, 0, 0}, {0, 1, 0}, {0, 0, 1}, 1},     // on the plane counts as in front
  };
  for (const Row& r : rows) {
    ClipMesh m;
    Triangle(m, r.a, r.b, r.c);
    m.clip(&keepPositiveX);
    EXPECT_EQ(m.list_length(), r.triangles);
    for (ClipTriangle* t = m.first(); t; t = t->next) {
      EXPECT_EQ(t->flags, 7u);
      EXPECT_EQ(t->group, 9);
      for (int c = 0; c < 3; ++c) EXPECT_GE(t->x[c], 0.0f);
    }
  }
  // One corner in front: the edge hit halfway has the u, v halfway between its corners.
  ClipMesh m;
  Triangle(m, {2, 0, 0}, {-2, 0, 0}, {-2, 4, 0});
  m.clip(&keepPositiveX);
  ClipTriangle* t = m.first();
  ASSERT_NE(t, nullptr);
  EXPECT_FLOAT_EQ(t->x[1], 0.0f);
  EXPECT_FLOAT_EQ(t->u[1], 0.5f);
  EXPECT_FLOAT_EQ(t->y[2], 2.0f);
  EXPECT_FLOAT_EQ(t->v[2], 0.5f);
}

TEST(ClipMesh, BoxShellBandsAndGroups) {
  ClipMesh m;
  Vec3 c = {0, 0, 0}, h = {1, 2, 1};
  m.build_box(&c, &h);
  EXPECT_EQ(m.triangle_count(), 28);
  std::map<int, int> groups;
  float lo = 1e9f, hi = -1e9f;
  std::map<float, int> levels;
  for (ClipTriangle* t = m.first(); t; t = t->next) {
    ++groups[t->group];
    for (int k = 0; k < 3; ++k) {
      lo = std::min(lo, t->y[k]);
      hi = std::max(hi, t->y[k]);
      ++levels[t->y[k]];
    }
  }
  EXPECT_FLOAT_EQ(lo, -1.0f);
  EXPECT_FLOAT_EQ(hi, 1.0f);
  EXPECT_EQ(levels.size(), 4u);
  EXPECT_TRUE(levels.count(0.0f) && levels.count(0.25f));
  EXPECT_EQ(groups[128], 2);
  EXPECT_EQ(groups[64], 2);
  for (int k = 0; k < 4; ++k) {
    EXPECT_EQ(groups[32 + k], 2);
    EXPECT_EQ(groups[16 + k], 2);
    EXPECT_EQ(groups[8 + k], 2);
  }
  // The top face lies at the highest level.
  ClipTriangle* top = nullptr;
  for (ClipTriangle* t = m.first(); t; t = t->next)
    if (t->group == 128) top = t;
  ASSERT_NE(top, nullptr);
  EXPECT_FLOAT_EQ(top->y[0], 1.0f);
  EXPECT_FLOAT_EQ(top->u[0], 1.0f);
  EXPECT_EQ(m.query(), 0);
  m.clear();
  EXPECT_EQ(m.triangle_count(), 0);
  EXPECT_EQ(m.first(), nullptr);
}

}  // namespace
