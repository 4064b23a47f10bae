/*
 * Checks the vector, quaternion, matrix, plane, box and packed-normal maths against values worked
 * out by hand, and so pins down its conventions. Points are row vectors with the translation in
 * m[12] to m[14], and Multiply(out, a, b) forms b x a. Many operations write to an output object
 * and return its address, which is why calls can be nested inside the Expect helpers. Several
 * tests also pass an operand as the output, or give degenerate input that must produce a fixed
 * fallback or leave the output alone.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "services/Aabb.h"
#include "services/Matrix4.h"
#include "services/PackedNormal.h"
#include "services/Plane.h"
#include "services/Quat.h"
#include "services/Vec3.h"

namespace {
constexpr float kPi = std::numbers::pi_v<float>;
constexpr float kEps = 1e-5f;

void ExpectVec(const Vec3& v, float x, float y, float z, float eps = kEps) {
  EXPECT_NEAR(v.x, x, eps);
  EXPECT_NEAR(v.y, y, eps);
  EXPECT_NEAR(v.z, z, eps);
}
void ExpectQuat(const Quat& q, const Quat& e, float eps = kEps) {
  EXPECT_NEAR(q.x, e.x, eps);
  EXPECT_NEAR(q.y, e.y, eps);
  EXPECT_NEAR(q.z, e.z, eps);
  EXPECT_NEAR(q.w, e.w, eps);
}
void ExpectMatrix(const Matrix4& m, const Matrix4& e, float eps = kEps) {
  for (int i = 0; i < 16; ++i) EXPECT_NEAR(m.m[i], e.m[i], eps) << "element " << i;
}
// FromAxisAngle fills q and returns its address; the dereference copies the value out before q
// goes away.
Quat AxisAngle(float x, float y, float z, float a) {
  Vec3 axis{x, y, z};
  Quat q;
  return *q.FromAxisAngle(&axis, a);
}
// Full row vector (x, y, z, 1) x m, for the projective column.
void Transform4(const Matrix4& m, float x, float y, float z, float out[4]) {
  for (int c = 0; c < 4; ++c) out[c] = x * m.m[c] + y * m.m[4 + c] + z * m.m[8 + c] + m.m[12 + c];
}
}  // namespace

TEST(Maths, QuatProductOrder) {
  const Quat i{1, 0, 0, 0}, j{0, 1, 0, 0}, k{0, 0, 1, 0}, one{0, 0, 0, 1};
  const Quat q{0.1f, -0.2f, 0.3f, 0.9f};
  // i x j = k but j x i = -k, so swapped operands would show. In the last row the vector parts
  // cancel and 0.01 + 0.04 + 0.09 + 0.81 = 0.95 is left in w.
  struct Case { Quat a, b, expected; } cases[] = {
      {i, j, k}, {j, i, {0, 0, -1, 0}}, {j, k, i}, {k, i, j}, {i, i, {0, 0, 0, -1}},
      {one, q, q}, {q, one, q},
      {q, {-0.1f, 0.2f, -0.3f, 0.9f}, {0, 0, 0, 0.95f}},  // q x conjugate = |q|^2
  };
  for (const Case& c : cases) {
    Quat out;
    ExpectQuat(*c.a.Multiply(&c.b, &out), c.expected);
  }
  // The product may be written over either operand.
  Quat a = i;
  // This works if both operands are read before the result is stored; writing x early would spoil
  // the terms that follow.
  a.Multiply(&j, &a);
  ExpectQuat(a, k);
  Quat b = j;
  i.Multiply(&b, &b);
  ExpectQuat(b, k);
  Quat conj;
  ExpectQuat(*q.Conjugate(&conj), {-0.1f, 0.2f, -0.3f, 0.9f});
}

TEST(Maths, QuatMatricesComposeLikeMatrixMultiply) {
  // ToMatrix(p x q) moves a point by p's matrix, then q's: Multiply(out, Mq, Mp).
  Quat p = AxisAngle(0, 1, 0, 0.7f), q = AxisAngle(1, 0, 0, -1.1f), pq;
  p.Multiply(&q, &pq);
  Matrix4 mp, mq, mpq, product;
  p.ToMatrix(&mp);
  q.ToMatrix(&mq);
  pq.ToMatrix(&mpq);
  ExpectMatrix(*Matrix4::Multiply(&product, &mq, &mp), mpq);

  // The sun direction at angle a about z: (1, 0, 0) becomes (cos a, -sin a, 0).
  for (float ang : {0.0f, 0.5f * kPi, 1.3f, kPi}) {
    // A quaternion turns the opposite way to the matrix builder: at 90 degrees about z this gives
    // (0, -1, 0), while RotationZ takes the same point to (0, 1, 0).
    Matrix4 m;
    AxisAngle(0, 0, 1, ang).ToMatrix(&m);
    Vec3 x{1, 0, 0}, out;
    ExpectVec(*Matrix4::TransformPoint(&m, &x, &out), std::cos(ang), -std::sin(ang), 0);
  }
}

TEST(Maths, QuatSlerp) {
  const Quat one{0, 0, 0, 1};
  const Quat z90 = AxisAngle(0, 0, 1, 0.5f * kPi);
  const Quat z45 = AxisAngle(0, 0, 1, 0.25f * kPi);
  const Quat q0 = AxisAngle(0.6f, 0.8f, 0, 0.9f);
  const Quat negQ0{-q0.x, -q0.y, -q0.z, -q0.w};
  const Quat near{q0.x + 2e-6f, q0.y, q0.z, q0.w};  // |dot| within 0.00001 of 1: linear
  // A quaternion and its negative are the same rotation, so a target on the far side is taken with
  // its sign flipped. From q0 to -q0 the result is q0 even at t = 1, where its sign differs from
  // that of the target passed in.
  struct Case { Quat from, to; float t; Quat expected; } cases[] = {
      {one, z90, 0.0f, one},
      {one, z90, 1.0f, z90},
      {one, z90, 0.5f, z45},
      {one, {-z90.x, -z90.y, -z90.z, -z90.w}, 0.5f, z45},  // same rotation, other sign: shorter arc
      {q0, negQ0, 0.0f, q0},
      {q0, negQ0, 0.3f, q0},
      {q0, negQ0, 1.0f, q0},
      {q0, near, 0.5f,
       {0.5f * q0.x + 0.5f * near.x, q0.y, q0.z, q0.w}},
      {q0, {-near.x, -near.y, -near.z, -near.w}, 0.5f,
       {0.5f * q0.x + 0.5f * near.x, q0.y, q0.z, q0.w}},
  };
  for (const Case& c : cases) {
    Quat out;
    ExpectQuat(*c.from.Slerp(&c.to, c.t, &out), c.expected);
  }
  // Linear fallback is not renormalised: (1 - t) q0 + t q exactly.
  Quat a{0, 0, 0, 1}, b{0, 0, 0, 1}, out;
  a.Slerp(&b, 0.25f, &out);
  EXPECT_FLOAT_EQ(out.w, 1.0f);
  Quat aliased = one;
  aliased.Slerp(&z90, 0.5f, &aliased);
  ExpectQuat(aliased, z45);
}

TEST(Maths, QuatNormalizedAndAxisAngle) {
  // Lengths of 0 and 0.000005 give the identity instead of a division by almost nothing. Otherwise
  // signs are kept: (0, 3, 0, -4) has length 5 and still has a negative w afterwards.
  struct Case { Quat in, expected; } cases[] = {
      {{0, 0, 0, 0}, {0, 0, 0, 1}},
      {{0.000005f, 0, 0, 0}, {0, 0, 0, 1}},
      {{0, 0, 0, 2}, {0, 0, 0, 1}},
      {{0, 3, 0, -4}, {0, 0.6f, 0, -0.8f}},
  };
  for (const Case& c : cases) {
    Quat out;
    ExpectQuat(*c.in.Normalized(&out), c.expected);
  }

  Vec3 axis;
  float angle = -1;
  // The identity has no axis of its own, so x is reported for it.
  Quat{0, 0, 0, 1}.ToAxisAngle(&axis, &angle);
  EXPECT_EQ(angle, 0.0f);
  ExpectVec(axis, 1, 0, 0);
  AxisAngle(0, 0.6f, 0.8f, 1.2f).ToAxisAngle(&axis, &angle);
  EXPECT_NEAR(angle, 1.2f, kEps);
  ExpectVec(axis, 0, 0.6f, 0.8f);
  Quat{0, 0, 0, 1.0000001f}.ToAxisAngle(&axis, &angle);  // rounding past 1 is no NaN
  EXPECT_EQ(angle, 0.0f);

  Quat s;
  // axis still holds (1, 0, 0) from the call above. It is multiplied by 2 and w is stored as
  // given, with no normalising.
  ExpectQuat(*s.SetScaledAxis(&axis, 2.0f, 0.5f), {2, 0, 0, 0.5f});
}

TEST(Maths, QuatEulerAndYaw) {
  // Each angle alone: ax turns about y, ay about z, az about x.
  struct Case { Vec3 angles; Quat expected; } cases[] = {
      {{0, 0, 0}, {0, 0, 0, 1}},
      {{0.8f, 0, 0}, AxisAngle(0, 1, 0, 0.8f)},
      {{0, 0.8f, 0}, AxisAngle(0, 0, 1, 0.8f)},
      {{0, 0, 0.8f}, AxisAngle(1, 0, 0, 0.8f)},
  };
  for (const Case& c : cases) {
    Quat q;
    ExpectQuat(*q.FromEuler(&c.angles), c.expected);
  }
  for (float yaw : {0.0f, 0.4f, 2.5f, -1.0f, -3.0f}) EXPECT_NEAR(AxisAngle(0, 1, 0, yaw).GetYaw(), yaw, kEps);
  // Pitch then yaw (pitch x yaw) keeps the heading of the yaw.
  Quat pitched, pitch = AxisAngle(0, 0, 1, 0.3f), yaw = AxisAngle(0, 1, 0, 1.0f);
  pitch.Multiply(&yaw, &pitched);
  EXPECT_NEAR(pitched.GetYaw(), 1.0f, kEps);
}

TEST(Maths, MatrixMultiplyOrderAndBuilders) {
  Matrix4 t, s, out;
  t.Translation(1, 0, 0);
  s.Scaling(2, 2, 2);
  Vec3 p{1, 1, 1}, r;
  // Multiply(out, a, b) = b x a: b acts first.
  Matrix4::TransformPoint(Matrix4::Multiply(&out, &t, &s), &p, &r);
  // Scaling first takes (1, 1, 1) to (2, 2, 2), then the move adds 1 to x. The other order below
  // moves to (2, 1, 1) and doubles that to (4, 2, 2).
  ExpectVec(r, 3, 2, 2);
  Matrix4::TransformPoint(Matrix4::Multiply(&out, &s, &t), &p, &r);
  ExpectVec(r, 4, 2, 2);
  Matrix4 alias = t;
  Matrix4::Multiply(&alias, &alias, &s);
  ExpectMatrix(alias, *Matrix4::Multiply(&out, &t, &s));

  Matrix4 rx, ry, rz;
  rx.RotationX(0.5f * kPi);
  ry.RotationY(0.5f * kPi);
  rz.RotationZ(0.5f * kPi);
  // A quarter turn carries y to z, z to x and x to y, which fixes the turning direction of the
  // three builders.
  struct Case { const Matrix4* m; Vec3 p; Vec3 expected; } cases[] = {
      {&rx, {0, 1, 0}, {0, 0, 1}},
      {&ry, {0, 0, 1}, {1, 0, 0}},
      {&rz, {1, 0, 0}, {0, 1, 0}},
      {&t, {5, 6, 7}, {6, 6, 7}},
  };
  for (const Case& c : cases) {
    Vec3 o;
    ExpectVec(*Matrix4::TransformPoint(c.m, &c.p, &o), c.expected.x, c.expected.y, c.expected.z);
  }

  // Multiply3x3 drops the translation and zeroes the rest, m15 included.
  Matrix4 m3;
  Matrix4::Multiply3x3(&m3, &t, &s);
  Matrix4 expected;
  expected.Clear();
  expected.m[0] = expected.m[5] = expected.m[10] = 2;
  ExpectMatrix(m3, expected);
}

TEST(Maths, Perspective) {
  const float n = 1, f = 101, fov = 0.5f * kPi;
  Matrix4 m;
  m.Perspective(n, f, fov);
  // The usual cotangent form multiplied through by sin(fov / 2): x and y are scaled by the cosine
  // and w is z times the sine, so dividing by w restores the cotangent. Depth is q * (z - n) / (s
  // * z). With n = 1 and f = 101, q is 1.01 s, and z = 101 gives 1.01 * 100 / 101 = 1.
  const float c = std::cos(fov / 2), s = std::sin(fov / 2), q = s / (1 - n / f);
  Matrix4 expected;
  expected.Clear();
  expected.m[0] = expected.m[5] = c;
  expected.m[10] = q;
  expected.m[11] = s;
  expected.m[14] = -n * q;
  ExpectMatrix(m, expected);
  // Depth runs 0..1 from the near to the far plane; 90 degrees maps x = z to the edge.
  float v[4];
  Transform4(m, 0, 0, n, v);
  EXPECT_NEAR(v[2] / v[3], 0.0f, kEps);
  Transform4(m, 0, 0, f, v);
  EXPECT_NEAR(v[2] / v[3], 1.0f, kEps);
  Transform4(m, 10, -10, 10, v);
  EXPECT_NEAR(v[0] / v[3], 1.0f, kEps);
  EXPECT_NEAR(v[1] / v[3], -1.0f, kEps);
}

TEST(Maths, LookAt) {
  Vec3 eye{0, 0, -10}, target{0, 0, 0}, up{0, 1, 0}, p, out;
  Matrix4 m, expected;
  m.LookAt(&eye, &target, &up, 0);
  // Looking along +z the axes already agree, so the view is a plain move by +10.
  ExpectMatrix(m, *expected.Translation(0, 0, 10));

  // Looking down +x from (5, 2, 0): the target lies straight ahead on the view z axis.
  eye.Set(5, 2, 0);
  target.Set(15, 2, 0);
  m.LookAt(&eye, &target, &up, 0);
  ExpectVec(*Matrix4::TransformPoint(&m, &target, &out), 0, 0, 10);
  p.Set(5, 3, 0);
  ExpectVec(*Matrix4::TransformPoint(&m, &p, &out), 0, 1, 0);
  p.Set(5, 2, -1);  // right of the view (up x forward = -z)
  ExpectVec(*Matrix4::TransformPoint(&m, &p, &out), 1, 0, 0);

  // Roll is applied after the view: result = view x RotationZ(-roll).
  Matrix4 rolled, rz;
  rolled.LookAt(&eye, &target, &up, 0.5f * kPi);
  rz.RotationZ(-0.5f * kPi);
  // In the unrolled view p is at (1, 0, 0); turning that by -90 degrees about z gives the (0, -1,
  // 0) checked next.
  ExpectMatrix(rolled, *Matrix4::Multiply(&expected, &rz, &m));
  ExpectVec(*Matrix4::TransformPoint(&rolled, &p, &out), 0, -1, 0);
}

TEST(Maths, InverseCodes) {
  Matrix4 a, b, c, m, inv, check, identity;
  identity.SetIdentity();
  a.RotationY(0.7f);
  b.Scaling(2, 3, 0.5f);
  c.Translation(4, -5, 6);
  // Composed as scale, then rotate, then translate, since the last argument acts first. The
  // unequal scales keep the 3x3 part from being a pure rotation, so its transpose would not pass
  // as an inverse.
  Matrix4::Multiply(&m, &a, &b);
  Matrix4::Multiply(&m, &c, &m);
  ASSERT_EQ(Matrix4::InverseAffine(&m, &inv), 0);
  ExpectMatrix(*Matrix4::Multiply(&check, &m, &inv), identity);

  // Filled with 42 so that a refused inverse can be seen to leave its output untouched.
  Matrix4 sentinel;
  for (float& v : sentinel.m) v = 42;
  // -1 stands for m15 too far from 1, -2 for a non-zero entry in the rest of the last column, -3
  // for a singular 3x3. The accepted 1.0005 is not carried over: the result has exactly 1 there.
  struct Case { int element; float value; int code; } cases[] = {
      {15, 2.0f, -1},    {15, 1.0005f, 0},  // m15 within 0.001 of 1 passes
      {3, 0.01f, -2},    {7, -0.01f, -2}, {11, 0.01f, -2},
      {0, 0.0f, -3},  // singular 3x3 (first row zero)
  };
  for (const Case& cs : cases) {
    Matrix4 bad = m;
    if (cs.element == 0)
      bad.m[0] = bad.m[1] = bad.m[2] = 0;
    else
      bad.m[cs.element] = cs.value;
    Matrix4 out = sentinel;
    EXPECT_EQ(Matrix4::InverseAffine(&bad, &out), cs.code) << "element " << cs.element;
    if (cs.code != 0) ExpectMatrix(out, sentinel);
    else EXPECT_EQ(out.m[15], 1.0f);
  }

  // Inverse3x3 fills only the 3x3 and zeroes the rest, m15 included.
  Matrix4 out = sentinel;
  ASSERT_EQ(Matrix4::Inverse3x3(&m, &out), 0);
  EXPECT_EQ(out.m[3], 0.0f);
  EXPECT_EQ(out.m[12], 0.0f);
  EXPECT_EQ(out.m[15], 0.0f);
  Matrix4 i3;
  Matrix4::Multiply3x3(&i3, &m, &out);
  identity.m[15] = 0;
  ExpectMatrix(i3, identity);
  Matrix4 tiny;
  tiny.Scaling(1e-7f, 1e-7f, 1e-7f);  // determinant 1e-21
  out = sentinel;
  // A singular matrix is -1 here but -3 from InverseAffine, so the two sets of codes cannot be
  // read alike.
  EXPECT_EQ(Matrix4::Inverse3x3(&tiny, &out), -1);
  ExpectMatrix(out, sentinel);
}

TEST(Maths, PlaneOperations) {
  Plane ground;
  Vec3 origin{0, 0, 0}, up{0, 1, 0};
  ground.FromPointNormal(&origin, &up);
  // t counts in lengths of the direction and may be negative. Third row: (1, 4, 2) + 2 * (1, -2,
  // 0) = (3, 0, 2). The 9s and the -7 are what the loop stores beforehand, and the parallel ray
  // must leave them.
  struct Case { Vec3 o, dir; int hit; float t; Vec3 point; } cases[] = {
      {{0, 5, 0}, {0, -1, 0}, 1, 5, {0, 0, 0}},
      {{0, 5, 0}, {0, 1, 0}, 1, -5, {0, 0, 0}},  // behind the origin: the whole line counts
      {{1, 4, 2}, {1, -2, 0}, 1, 2, {3, 0, 2}},
      {{0, 5, 0}, {1, 0, 0}, 0, -7, {9, 9, 9}},  // parallel: nothing written
  };
  for (const Case& c : cases) {
    Vec3 point{9, 9, 9};
    float t = -7;
    EXPECT_EQ(ground.IntersectRay(&c.o, &c.dir, &point, &t), c.hit);
    EXPECT_NEAR(t, c.t, kEps);
    ExpectVec(point, c.point.x, c.point.y, c.point.z);
  }

  // Three points at height 2 give the normal (0, 1, 0) and d = -2, so normal . p + d is 0 on the
  // plane. A point on it counts as in front; one 0.000005 below fails the strict test and passes
  // the tolerant one.
  Vec3 p0{0, 2, 0}, p1{1, 2, 0}, p2{0, 2, 1}, above{7, 5, 7}, below{0, 2 - 0.000005f, 0};
  Plane pl;
  pl.FromPoints(&p0, &p1, &p2);
  EXPECT_NEAR(pl.ny, 1, kEps);
  EXPECT_NEAR(pl.d, -2, kEps);
  EXPECT_NEAR(pl.Distance(&above), 3, kEps);
  EXPECT_TRUE(pl.IsInFront(&p1));
  EXPECT_FALSE(pl.IsInFront(&below));
  EXPECT_TRUE(pl.IsInFrontTolerant(&below));

  Vec3 q1{1, 1, 1}, q2{2, 2, 2};
  pl.FromPoints(&origin, &q1, &q2);  // collinear: zero normal, no NaNs
  EXPECT_EQ(pl.nx, 0.0f);
  EXPECT_EQ(pl.d, 0.0f);
  EXPECT_EQ(pl.NormalizedDistance(&above), 0.0f);
  pl.Set(0, 2, 0, 0);
  EXPECT_NEAR(pl.NormalizedDistance(&above), 2.5f, kEps);  // 10 / |n|^2
}

TEST(Maths, Vec3Operations) {
  Vec3 a{1, 2, 3}, b{4, 5, 6}, c{0, 0, 1}, out;
  ExpectVec(*out.Lerp(&a, &b, 0.5f), 2.5f, 3.5f, 4.5f);
  ExpectVec(*out.Cross(&a, &b), -3, 6, -3);
  EXPECT_NEAR(Vec3::TripleProduct(&a, &b, &c), -3, kEps);
  Vec3 zero{0, 0, 0};
  ExpectVec(*zero.Normalize(), 0, 0, 0);
  Vec3 v{3, 0, 4};
  ExpectVec(*v.Normalize(), 0.6f, 0, 0.8f);

  // x a + y b + z c = d
  Vec3 d, x{2, 0, 0}, y{1, 1, 0}, z{0, 1, 3};
  Vec3 s1, s2, s3, tmp;
  // d is built from the known answer: 1.5 x - 2 y + 0.25 z = (1, -1.75, 0.75). The nested results
  // need separate vectors, because an outer Add reads them after the inner calls have written.
  d.Add(s1.Scale(&x, 1.5f), s2.Add(s3.Scale(&y, -2), tmp.Scale(&z, 0.25f)));
  ExpectVec(*out.SolveCramer(&x, &y, &z, &d), 1.5f, -2, 0.25f);
  // This is x + y, so the three vectors lie in one plane and the determinant is 0; the answer is
  // then the zero vector.
  Vec3 coplanar{3, 1, 0};
  ExpectVec(*out.SolveCramer(&x, &y, &coplanar, &d), 0, 0, 0);
}

TEST(Maths, AabbRayEntryDistance) {
  Aabb box;
  Vec3 centre{0, 0, 0};
  box.SetCube(&centre, 1);
  // The cube spans -1 to 1, and a miss stores 1e10. In the last row (3, 0.5, 0) + 2 * (-1, 0, 0.5)
  // = (1, 0.5, 1), which lies on an edge and counts as a hit.
  struct Case { Vec3 o, dir; bool hit; float t; } cases[] = {
      {{-5, 0, 0}, {1, 0, 0}, true, 4},
      {{-5, 0, 0}, {2, 0, 0}, true, 2},       // in units of the direction's length
      {{-5, 0, 0}, {-1, 0, 0}, false, 1e10f},  // in front of a face, pointing away
      {{0, 0, 0}, {0, 0, 1}, true, 1},         // inside: the exit face
      {{-1, 0, 0}, {1, 0, 0}, true, 2},        // on the entry face: t = 0 does not count
      {{-5, 3, 0}, {1, 0, 0}, false, 1e10f},   // passes above
      {{-5, 1, 1}, {1, 0, 0}, true, 4},        // along an edge: bounds included
      {{-3, -3, -3}, {1, 1, 1}, true, 2},
      {{0, 5, 0}, {0.000001f, 0, 0.000001f}, false, 1e10f},  // no usable direction
      {{3, 0.5f, 0}, {-1, 0, 0.5f}, true, 2},
  };
  for (const Case& c : cases) {
    float t = -1;
    EXPECT_EQ(box.RayEntryDistance(&c.o, &c.dir, &t), c.hit);
    // The tolerance grows with the expected value, since at 1e10 a fixed 0.00001 is far below
    // float resolution.
    EXPECT_NEAR(t, c.t, c.t * kEps);
  }
}

namespace {
Aabb Box(float x0, float y0, float z0, float x1, float y1, float z1) {
  Aabb b;
  b.Extend(x0, y0, z0)->Extend(x1, y1, z1);
  return b;
}
// The bounds of an invalid box are not compared, so the tables can give {} for it.
void ExpectBox(const Aabb& b, int valid, const Aabb& e) {
  EXPECT_EQ(b.valid, valid);
  if (!valid) return;
  ExpectVec(b.min, e.min.x, e.min.y, e.min.z);
  ExpectVec(b.max, e.max.x, e.max.y, e.max.z);
}
}  // namespace

TEST(Maths, AabbSplits) {
  const Aabb box = Box(0, 0, 0, 10, 2, 3);
  // A split exactly on the min face leaves a low part of no thickness and the whole box as the
  // high part. With the value outside the box, the side that gets nothing is marked invalid.
  struct Case {
    int axis;
    float v;
    int lowValid;
    Aabb low;
    int highValid;
    Aabb high;
  } cases[] = {
      {0, 4, 1, Box(0, 0, 0, 4, 2, 3), 1, Box(4, 0, 0, 10, 2, 3)},
      {0, -1, 0, {}, 1, box},  // below min x: no low part, high is the whole box
      {0, 11, 1, box, 0, {}},
      {0, 0, 1, Box(0, 0, 0, 0, 2, 3), 1, box},  // a flat slab still counts
      {1, 0.5f, 1, Box(0, 0, 0, 10, 0.5f, 3), 1, Box(0, 0.5f, 0, 10, 2, 3)},
      {2, 3.5f, 1, box, 0, {}},
      {2, 1, 1, Box(0, 0, 0, 10, 2, 1), 1, Box(0, 0, 1, 10, 2, 3)},
  };
  for (const Case& c : cases) {
    Aabb low, high;
    if (c.axis == 0) box.SplitX(c.v, &low, &high);
    if (c.axis == 1) box.SplitY(c.v, &low, &high);
    if (c.axis == 2) box.SplitZ(c.v, &low, &high);
    ExpectBox(low, c.lowValid, c.low);
    ExpectBox(high, c.highValid, c.high);
  }
  // The box may split into itself.
  Aabb self = box, other;
  // Storing the low part over the source must not disturb the high part, which still needs the old
  // max x of 10.
  self.SplitX(4, &self, &other);
  ExpectBox(self, 1, Box(0, 0, 0, 4, 2, 3));
  ExpectBox(other, 1, Box(4, 0, 0, 10, 2, 3));
}

TEST(Maths, AabbBoxOperations) {
  Aabb empty;
  // A fresh box is marked valid though it holds no point: min starts at 1e20 and max at -1e20, so
  // the first point replaces both. Merging an empty box into another changes nothing for the same
  // reason.
  EXPECT_EQ(empty.valid, 1);
  EXPECT_EQ(empty.min.x, 1e20f);
  EXPECT_EQ(empty.max.z, -1e20f);
  Vec3 p{1, -2, 3};
  Aabb one;
  one.ExtendByPoint(&p);
  ExpectBox(one, 1, Box(1, -2, 3, 1, -2, 3));

  // Extending by an empty box adds nothing.
  Aabb a = Box(0, 0, 0, 2, 2, 2);
  a.ExtendByBox(&empty);
  ExpectBox(a, 1, Box(0, 0, 0, 2, 2, 2));
  Aabb far = Box(5, -1, 1, 6, 1, 1);
  a.ExtendByBox(&far);
  ExpectBox(a, 1, Box(0, -1, 0, 6, 2, 2));

  const Aabb base = Box(0, 0, 0, 2, 2, 2);
  // Overlaps includes shared faces, but Intersection wants real thickness: boxes meeting at x = 2
  // overlap and still give no common box.
  struct Case { Aabb other; bool overlaps; int valid; Aabb common; } cases[] = {
      {Box(1, 1, 1, 3, 3, 3), true, 1, Box(1, 1, 1, 2, 2, 2)},
      {Box(2, 0, 0, 4, 2, 2), true, 0, {}},  // touching: overlaps, but no common box
      {Box(0.5f, 0.5f, -1, 1, 1, 5), true, 1, Box(0.5f, 0.5f, 0, 1, 1, 2)},
      {Box(3, 0, 0, 4, 2, 2), false, 0, {}},
      {Box(0, 0, 2.5f, 2, 2, 3), false, 0, {}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(base.Overlaps(&c.other), c.overlaps);
    EXPECT_EQ(c.other.Overlaps(&base), c.overlaps);
    Aabb out;
    ExpectBox(*base.Intersection(&c.other, &out), c.valid, c.common);
  }

  Vec3 inside{2, 0, 1}, outside{2.001f, 0, 1};
  EXPECT_TRUE(base.Contains(&inside));
  EXPECT_FALSE(base.IsOutside(&inside));
  EXPECT_TRUE(base.IsOutside(&outside));

  Vec3 corner{9, 9, 9};
  // Bit 0 of the index picks min x, bit 1 min y and bit 2 min z, with max otherwise, so 4 gives
  // (2, 2, 0). corner is shared by the whole loop, so the rows for 8 and -1 must follow the one
  // for 7.
  struct CornerCase { int i; Vec3 expected; } corners[] = {
      {0, {2, 2, 2}}, {1, {0, 2, 2}}, {2, {2, 0, 2}}, {4, {2, 2, 0}}, {7, {0, 0, 0}},
      {8, {0, 0, 0}}, {-1, {0, 0, 0}},  // out of range: the last corner stays
  };
  for (const CornerCase& c : corners)
    ExpectVec(*base.GetCorner(c.i, &corner), c.expected.x, c.expected.y, c.expected.z);

  Aabb scaled = Box(0, 0, 0, 2, 4, 6);
  Vec3 s{2, 0.5f, 1};
  // The centre (1, 2, 3) stays. Half sizes (1, 2, 3) become (2, 1, 3), hence x from -1 to 3 and y
  // from 1 to 3.
  ExpectBox(*scaled.ScaleAboutCentre(&s), 1, Box(-1, 1, 0, 3, 3, 6));
  Vec3 c{1, 2, 3};
  Aabb cube;
  ExpectBox(*cube.SetCube(&c, 0.5f), 1, Box(0.5f, 1.5f, 2.5f, 1.5f, 2.5f, 3.5f));
}

TEST(Maths, PackedNormal) {
  // A component takes 8 bits, a sign over a 7-bit magnitude, with x in bits 16 to 23, y in 8 to 15
  // and z in 0 to 7. The expected magnitudes are |v| * 127 + 0.45, cut to an integer and held at
  // 127: 0.8 gives 102.05, so 102, and 0.6 gives 76.65, so 76. A NaN component packs as 0.
  struct Case { Vec3 v; int32_t packed; Vec3 unpacked; } cases[] = {
      {{0, 0, -1}, 0xFF, {0, 0, -1}},
      {{0.5f, 0, 0}, 63 << 16, {63 / 127.0f, 0, 0}},  // 63.95 truncates to 63
      {{1, 0, 0}, 0x7F0000, {1, 0, 0}},
      {{-1, 0, 0}, 0xFF0000, {-1, 0, 0}},
      {{0, 2, 0}, 0x7F00, {0, 1, 0}},                   // clamped
      {{0, -3, 0}, 0xFF00, {0, -1, 0}},
      {{-0.001f, 0, 0}, 0x800000, {0, 0, 0}},           // magnitude 0 keeps its sign bit
      {{0.004f, 0.005f, 0}, 1 << 8, {0, 1 / 127.0f, 0}},  // 0.958 -> 0, 1.085 -> 1
      {{0.6f, -0.8f, 0}, (76 << 16) | 0x8000 | (102 << 8), {76 / 127.0f, -102 / 127.0f, 0}},
      {{NAN, 0, 1}, 0x7F, {0, 0, 1}},
  };
  for (const Case& c : cases) {
    int32_t packed = PackedNormal::Pack(&c.v);
    EXPECT_EQ(packed, c.packed);
    Vec3 out;
    ExpectVec(*PackedNormal::Unpack(packed, &out), c.unpacked.x, c.unpacked.y, c.unpacked.z, 1e-6f);
  }
  EXPECT_FLOAT_EQ(PackedNormal::kUnit * 127, 1.0f);

  Vec3 x{1, 0, 0}, nx{-1, 0, 0}, y{0, 1, 0}, all{1, 1, 1}, mixed{1, -1, 1}, half{0.5f, 0.5f, 0};
  // Dot gives twice the sum of the integer products: x with itself is 2 * 127 * 127 = 32258. As
  // 0.5 is stored as 63, half against (1, 1, 1) gives 2 * 2 * 63 * 127 = 32004.
  struct DotCase { Vec3 a, b; int dot; } dots[] = {
      {x, x, 2 * 127 * 127},
      {x, nx, -2 * 127 * 127},
      {x, y, 0},
      {all, all, PackedNormal::kMaxDot},
      {mixed, all, 2 * 127 * 127},
      {mixed, mixed, PackedNormal::kMaxDot},
      {half, all, 2 * (63 * 127 + 63 * 127)},
  };
  for (const DotCase& d : dots) {
    int32_t a = PackedNormal::Pack(&d.a), b = PackedNormal::Pack(&d.b);
    EXPECT_EQ(PackedNormal::Dot(a, b), d.dot);
    EXPECT_EQ(PackedNormal::Dot(b, a), d.dot);
  }
}
