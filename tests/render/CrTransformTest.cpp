// The matrix set, the stack, perspective, look-at, 2D mode, depth offset and the camera.
#include <cmath>
#include <cstring>

#include "CrFakeFixture.h"

using namespace d3d7;
using crtest::CrFake;

namespace {

Matrix4 Identity() {
  Matrix4 m;
  m.SetIdentity();
  return m;
}

// Applies world, view and projection to a point and divides by w.
Vec3 Project(const Vec3& p) {
  Matrix4 wv, wvp;
  // crMatrixMode returns the mode it replaces, so the caller's mode can be put back once the three
  // matrices have been read.
  int previous = crMatrixMode(CR_MATRIX_WORLD);
  // Copied by value, because crGetMatrix points at the matrix of whichever mode is current and the
  // mode changes twice more below.
  Matrix4 world = *crGetMatrix();
  crMatrixMode(CR_MATRIX_VIEW);
  Matrix4 view = *crGetMatrix();
  crMatrixMode(CR_MATRIX_PROJECTION);
  Matrix4 proj = *crGetMatrix();
  crMatrixMode(previous);
  // Points are row vectors with the translation in elements 12 to 14, so the product runs world,
  // then view, then projection. Swapping the operands would apply the view before the world.
  crMatrixMultiply(&world, &view, &wv);
  crMatrixMultiply(&wv, &proj, &wvp);
  const float* m = wvp.m;
  float x = p.x * m[0] + p.y * m[4] + p.z * m[8] + m[12];
  float y = p.x * m[1] + p.y * m[5] + p.z * m[9] + m[13];
  float z = p.x * m[2] + p.y * m[6] + p.z * m[10] + m[14];
  float w = p.x * m[3] + p.y * m[7] + p.z * m[11] + m[15];
  // The divide needs a point whose w is not 0.
  return {x / w, y / w, z / w};
}

using Transforms = CrFake;

// A right angle of view gives cot(45°) = 1 in m[0], and m[5] is that times 640/480. With near 1
// and far 1000, m[10] = 1000/999 and m[14] = -1000/999, so z = 1 maps to depth 0 and z = 1000 to
// (1000000 - 1000) / 999 / 1000 = 1. m[11] = 1 with m[15] = 0 copies z into w.
TEST_F(Transforms, PerspectiveOn640x480) {
  ASSERT_EQ(Open(640, 480), 0);
  crMatrixMode(CR_MATRIX_PROJECTION);
  crLoadIdentity();
  crPerspective(float(M_PI) / 2.0f, -1.0f, 1.0f, 1000.0f);
  const float* m = crGetMatrix()->m;
  EXPECT_NEAR(m[0], 1.0f, 1e-6f);
  EXPECT_NEAR(m[5], 4.0f / 3.0f, 1e-6f);
  EXPECT_NEAR(m[10], 1000.0f / 999.0f, 1e-6f);
  EXPECT_FLOAT_EQ(m[11], 1.0f);
  EXPECT_NEAR(m[14], -1000.0f / 999.0f, 1e-6f);
  EXPECT_FLOAT_EQ(m[15], 0.0f);
  crMatrixMode(CR_MATRIX_WORLD);
}

// Column 1 of the result shows which up vector was used. In the second row the given up is
// parallel to the view, so (0, 1, 0) takes over; in the third that one is parallel too, which
// leaves (0, 0, 1).
TEST(CrLookAt, FallbacksAndFailures) {
  struct {
    Vec3 eye, target, up;
    int result;
    Vec3 column1;  // the up axis of the view
  } rows[] = {
      {{0, 0, 0}, {0, 0, 10}, {0, 1, 0}, 0, {0, 1, 0}},
      {{0, 0, 0}, {10, 0, 0}, {1, 0, 0}, 0, {0, 1, 0}},  // up along the view: (0, 1, 0)
      {{0, 0, 0}, {0, 10, 0}, {0, 1, 0}, 0, {0, 0, 1}},  // then (0, 0, 1)
      {{1, 2, 3}, {1, 2, 3}, {0, 1, 0}, -1, {0, 1, 0}},  // eye = target
  };
  int previous = crMatrixMode(0);
  for (const auto& r : rows) {
    // Loaded afresh for each row: the last row expects a failed call to leave the matrix alone,
    // and its (0, 1, 0) is the identity's column, not the (0, 0, 1) of the row before.
    crLoadIdentity();
    EXPECT_EQ(crLookAt(&r.eye, &r.target, &r.up), r.result);
    Vec3 c;
    crGetMatrixColumn(&c, 1);
    EXPECT_NEAR(c.x, r.column1.x, 1e-6f);
    EXPECT_NEAR(c.y, r.column1.y, 1e-6f);
    EXPECT_NEAR(c.z, r.column1.z, 1e-6f);
  }
  // The view takes the eye to the origin.
  Vec3 eye = {5, 6, 7}, target = {5, 6, 20}, up = {0, 1, 0}, out;
  crLoadIdentity();
  crLookAt(&eye, &target, &up);
  crTransformPoint(&eye, &out);
  EXPECT_NEAR(out.Length(), 0.0f, 1e-5f);
  crMatrixMode(previous);
}

TEST(CrMatrices, InvertGuardsAndModeOutOfRange) {
  int previous = crMatrixMode(1);
  Matrix4 m = Identity();
  // An element 15 other than 1 makes crInvertAffine leave the matrix untouched. The bytes are
  // compared, so not even a partial write may happen before that check.
  m.m[15] = 2.0f;
  m.m[12] = 5.0f;
  crLoadMatrix(&m);
  crInvertAffine();
  EXPECT_EQ(std::memcmp(crGetMatrix(), &m, sizeof m), 0);
  m.m[15] = 1.0f;
  crLoadMatrix(&m);
  crInvertAffine();
  EXPECT_FLOAT_EQ(crGetMatrix()->m[12], -5.0f);
  // A zero matrix has no inverse, and crInvertRotation must keep it as it is rather than divide by
  // a zero determinant.
  Matrix4 singular;
  singular.Clear();
  crLoadMatrix(&singular);
  crInvertRotation();
  EXPECT_EQ(std::memcmp(crGetMatrix(), &singular, sizeof singular), 0);

  crMatrixMode(0);
  Matrix4 zero = Identity();
  crLoadMatrix(&zero);
  // Writes under a mode outside the range are dropped: if the load or the multiply reached matrix
  // 0, its element 12 would no longer be 0. Reading differs, as crGetMatrix then hands out the
  // address of matrix 0, so callers still get a usable pointer.
  crMatrixMode(20);
  Matrix4 t = Identity();
  t.m[12] = 9.0f;
  crLoadMatrix(&t);
  crMultMatrix(&t);
  crMatrixMode(0);
  EXPECT_FLOAT_EQ(crGetMatrix()->m[12], 0.0f);
  crMatrixMode(20);
  Matrix4* got = crGetMatrix();
  crMatrixMode(0);
  EXPECT_EQ(got, crGetMatrix());
  crMatrixMode(previous);
}

TEST_F(Transforms, StackRestoresBitForBitAndResendsAndRefusesMisuse) {
  ASSERT_EQ(Open(), 0);
  crMatrixMode(CR_MATRIX_WORLD);
  Matrix4 a = Identity();
  // 0.1 and 1/3 have no exact float form. A pop that undid the translation by arithmetic could
  // leave rounding errors, so the byte comparison demands a stored copy.
  a.m[12] = 0.1f;
  a.m[5] = 1.0f / 3.0f;
  crLoadMatrix(&a);
  // Flushing here leaves nothing pending, so the single SetTransform counted after the pop comes
  // from the push, translate and pop. A pop has to mark the matrix as changed, or the device could
  // keep a stale transform.
  crFlushMatrices();
  crPushMatrix();
  Vec3 t = {1, 2, 3};
  crTranslate(&t);
  crPopMatrix();
  EXPECT_EQ(std::memcmp(crGetMatrix(), &a, sizeof a), 0);
  fake.ClearCalls();
  crFlushMatrices();
  ASSERT_EQ(fake.Count("Device::SetTransform"), 1u);
  EXPECT_EQ(fake.Last("Device::SetTransform")->args[0], int64_t(ts::World));
  fake.ClearCalls();
  crFlushMatrices();
  EXPECT_EQ(fake.Count("Device::SetTransform"), 0u);

  // Pop without push changes nothing.
  EXPECT_EQ(crGetMatrixStackDepth(), 0);
  crPopMatrix();
  EXPECT_EQ(std::memcmp(crGetMatrix(), &a, sizeof a), 0);
  // 63 pushes fit, the 64th is refused.
  for (int i = 0; i < 70; ++i) crPushMatrix();
  EXPECT_EQ(crGetMatrixStackDepth(), 63);
  // The first 63 pops undo the pushes that were accepted and the last 7 meet an empty stack, where
  // they do nothing. The refused pushes leave no trace in the matrix either.
  for (int i = 0; i < 70; ++i) crPopMatrix();
  EXPECT_EQ(crGetMatrixStackDepth(), 0);
  EXPECT_EQ(std::memcmp(crGetMatrix(), &a, sizeof a), 0);
}

TEST_F(Transforms, TwoDModeMapsPixelsToTheViewport) {
  ASSERT_EQ(Open(640, 480), 0);
  // The viewport's left and right edges, 10 and 210, map to -1 and 1. Its top and bottom, 20 and
  // 120, map to 1 and -1, since y points down in pixels and up after projection. Depth passes
  // through unchanged.
  crSetViewport(10, 20, 200, 100);
  crBegin2D();
  // The returned mode shows that crBegin2D leaves the world matrix current.
  EXPECT_EQ(crMatrixMode(CR_MATRIX_WORLD), CR_MATRIX_WORLD);
  struct {
    Vec3 pixel;
    float x, y;
  } rows[] = {{{10, 20, 0}, -1, 1}, {{210, 120, 0}, 1, -1}, {{110, 70, 0.5f}, 0, 0}};
  for (const auto& r : rows) {
    Vec3 ndc = Project(r.pixel);
    EXPECT_NEAR(ndc.x, r.x, 1e-5f);
    EXPECT_NEAR(ndc.y, r.y, 1e-5f);
    EXPECT_NEAR(ndc.z, r.pixel.z, 1e-5f);
  }
  crEnd2D();
  EXPECT_EQ(crGetMatrixStackDepth(), 0);
  // Back to the set-up projection.
  crMatrixMode(CR_MATRIX_PROJECTION);
  // Element 11 is 1 in a perspective projection, so this tells that the 2D projection has gone.
  EXPECT_FLOAT_EQ(crGetMatrix()->m[11], 1.0f);
  crMatrixMode(CR_MATRIX_WORLD);
}

TEST_F(Transforms, DepthOffsetMovesNearAndFar) {
  ASSERT_EQ(Open(), 0);
  Matrix4 saved;
  crMatrixMode(CR_MATRIX_WORLD);
  crSetDepthOffset(0.5f, &saved);
  // The check also switches to the projection matrix, which the reads below and the reload of the
  // saved matrix depend on.
  EXPECT_EQ(crMatrixMode(CR_MATRIX_PROJECTION), CR_MATRIX_WORLD);
  const float* m = crGetMatrix()->m;
  EXPECT_NEAR(saved.m[10], 1000.0f / 999.0f, 1e-6f);
  // An offset of 0.5 moves near from 1 to 1.5 and far from 1000 to 1000.5. The distance between
  // them stays 999, so m[10] = 1000.5/999 and m[14] is -1.5 times that.
  EXPECT_NEAR(m[10], 1000.5f / 999.0f, 1e-5f);
  EXPECT_NEAR(m[14], -1.5f * m[10], 1e-5f);
  crLoadMatrix(&saved);
  crMatrixMode(CR_MATRIX_WORLD);
}

TEST_F(Transforms, CameraAndFrustum) {
  ASSERT_EQ(Open(640, 480), 0);
  Vec3 eye = {0, 10, -50}, target = {0, 10, 0}, up = {0, 1, 0};
  crMatrixMode(CR_MATRIX_VIEW);
  crLoadIdentity();
  crLookAt(&eye, &target, &up);
  crMatrixMode(CR_MATRIX_PROJECTION);
  crLoadIdentity();
  crPerspective(float(M_PI) / 2.0f, -1.0f, 1.0f, 1000.0f);
  crMatrixMode(CR_MATRIX_WORLD);
  // The view and projection are both set before this call, and the position, axes, frustum and
  // view plane are read after it.
  crUpdateCamera();
  EXPECT_NEAR(crCameraPos.x, 0.0f, 1e-4f);
  EXPECT_NEAR(crCameraPos.y, 10.0f, 1e-4f);
  EXPECT_NEAR(crCameraPos.z, -50.0f, 1e-4f);
  Vec3 u, r, f;
  crGetCameraAxes(&u, &r, &f);
  EXPECT_NEAR(f.z, 1.0f, 1e-6f);
  crBuildFrustum(Frustum);
  // The eye is 50 in front of z = 0, where the half width is 50 and the half height 37.5. So x =
  // 40 is inside and x = 100 outside, while y = 100 and y = -80 both lie 90 from the axis. z = -60
  // is behind the eye, and z = 1000 is 1050 away, past the far plane.
  struct {
    Vec3 p;
    bool inside;
  } rows[] = {{{0, 10, 0}, true},     {{0, 10, -60}, false},  {{0, 10, 1000}, false},
              {{-100, 10, 0}, false}, {{100, 10, 0}, false},  {{0, 100, 0}, false},
              {{0, -80, 0}, false},   {{40, 10, 0}, true}};
  for (const auto& row : rows) {
    bool inside = true;
    for (const Plane& pl : Frustum) inside = inside && !crPointBehindPlane(&row.p, 0.0f, &pl);
    EXPECT_EQ(inside, row.inside) << row.p.x << "," << row.p.y << "," << row.p.z;
  }
  // The view plane spans the near plane: centre of the screen lies straight ahead.
  Vec3 corner, xs, ys;
  crGetViewPlane(&corner, &xs, &ys);
  EXPECT_NEAR(corner.x + 0.5f * xs.x + 0.5f * ys.x, 0.0f, 1e-5f);
  // The near plane is 1 ahead of the eye, hence -50 + 1 = -49.
  EXPECT_NEAR(corner.z + 0.5f * xs.z + 0.5f * ys.z, -49.0f, 1e-4f);
}

}  // namespace
