/*
 * Builds and inverts transforms for row vectors, so each row of the upper 3x3 is where a basis
 * axis goes. The builders overwrite the matrix they are called on and return it for chaining. Both
 * inverses share Invert3x3, which fills a local array first, so out is written only after success
 * and may be the source matrix.
 */
#include "services/Matrix4.h"

#include <cmath>

namespace {
// Inverse of the upper-left 3x3 of s into dst[9] (row-major); false when the determinant is
// below minDet in magnitude.
bool Invert3x3(const float* s, float* dst, float minDet) {
  // These cofactors serve twice: expanded along s[0..2] they give the determinant, and transposed
  // they become the first column of the inverse.
  float c00 = s[5] * s[10] - s[6] * s[9];
  float c01 = s[6] * s[8] - s[4] * s[10];
  float c02 = s[4] * s[9] - s[5] * s[8];
  float det = s[0] * c00 + s[1] * c01 + s[2] * c02;
  // The negated test also refuses a NaN determinant.
  if (!(std::fabs(det) >= minDet)) return false;
  float inv = 1.0f / det;
  dst[0] = c00 * inv;
  dst[1] = (s[2] * s[9] - s[1] * s[10]) * inv;
  dst[2] = (s[1] * s[6] - s[2] * s[5]) * inv;
  dst[3] = c01 * inv;
  dst[4] = (s[0] * s[10] - s[2] * s[8]) * inv;
  dst[5] = (s[2] * s[4] - s[0] * s[6]) * inv;
  dst[6] = c02 * inv;
  dst[7] = (s[1] * s[8] - s[0] * s[9]) * inv;
  dst[8] = (s[0] * s[5] - s[1] * s[4]) * inv;
  return true;
}
}  // namespace

Matrix4* Matrix4::Clear() {
  for (float& v : m) v = 0.0f;
  return this;
}

Matrix4* Matrix4::SetIdentity() {
  Clear();
  m[0] = m[5] = m[10] = m[15] = 1.0f;
  return this;
}

Matrix4* Matrix4::Translation(float x, float y, float z) {
  SetIdentity();
  m[12] = x;
  m[13] = y;
  m[14] = z;
  return this;
}

Matrix4* Matrix4::Scaling(float x, float y, float z) {
  SetIdentity();
  m[0] = x;
  m[5] = y;
  m[10] = z;
  return this;
}

// Row 1 becomes (0, c, s), so a quarter turn takes +y to +z; RotationY takes +z to +x and
// RotationZ +x to +y.
Matrix4* Matrix4::RotationX(float a) {
  SetIdentity();
  float c = std::cos(a), s = std::sin(a);
  m[5] = c;
  m[6] = s;
  m[9] = -s;
  m[10] = c;
  return this;
}

Matrix4* Matrix4::RotationY(float a) {
  SetIdentity();
  float c = std::cos(a), s = std::sin(a);
  m[0] = c;
  m[2] = -s;
  m[8] = s;
  m[10] = c;
  return this;
}

Matrix4* Matrix4::RotationZ(float a) {
  SetIdentity();
  float c = std::cos(a), s = std::sin(a);
  m[0] = c;
  m[1] = s;
  m[4] = -s;
  m[5] = c;
  return this;
}

Matrix4* Matrix4::Perspective(float zNear, float zFar, float fov) {
  float c = std::cos(fov * 0.5f), s = std::sin(fov * 0.5f);
  // Depth comes out as q * (z - zNear) and w as s * z. With zNear 1 and zFar 2, q is 2s: z = 1
  // gives 0, z = 2 gives 2s / 2s = 1. zFar must differ from zNear.
  float q = s / (1.0f - zNear / zFar);
  Clear();
  m[0] = c;
  m[5] = c;
  m[10] = q;
  m[11] = s;
  m[14] = -zNear * q;
  return this;
}

Matrix4* Matrix4::LookAt(const Vec3* eye, const Vec3* target, const Vec3* up, float roll) {
  Vec3 f, r, u;
  f.Subtract(target, eye)->Normalize();
  // up must not be parallel to the view direction, or the cross product leaves no right axis.
  r.Cross(up, &f)->Normalize();
  u.Cross(&f, &r)->Normalize();
  // The axes go into columns, so a row vector times this matrix yields its dot products with
  // right, up and forward; row 3 then brings the eye to the origin.
  m[0] = r.x, m[1] = u.x, m[2] = f.x, m[3] = 0.0f;
  m[4] = r.y, m[5] = u.y, m[6] = f.y, m[7] = 0.0f;
  m[8] = r.z, m[9] = u.z, m[10] = f.z, m[11] = 0.0f;
  m[12] = -r.Dot(eye), m[13] = -u.Dot(eye), m[14] = -f.Dot(eye), m[15] = 1.0f;
  if (roll != 0.0f) {
    Matrix4 rz;
    rz.RotationZ(-roll);
    Multiply(this, &rz, this);  // this x RotationZ(-roll)
  }
  return this;
}

Matrix4* Matrix4::Multiply3x3(Matrix4* out, const Matrix4* a, const Matrix4* b) {
  // The product is gathered here because out may be a or b, and Clear would wipe an operand still
  // being read.
  float r[9];
  for (int row = 0; row < 3; ++row)
    for (int col = 0; col < 3; ++col)
      r[row * 3 + col] = b->m[row * 4] * a->m[col] + b->m[row * 4 + 1] * a->m[4 + col] +
                         b->m[row * 4 + 2] * a->m[8 + col];
  out->Clear();
  for (int row = 0; row < 3; ++row)
    for (int col = 0; col < 3; ++col) out->m[row * 4 + col] = r[row * 3 + col];
  return out;
}

int Matrix4::InverseAffine(const Matrix4* mat, Matrix4* out) {
  const float* s = mat->m;
  if (std::fabs(s[15] - 1.0f) > 0.001f) return -1;
  if (std::fabs(s[3]) > 0.001f || std::fabs(s[7]) > 0.001f || std::fabs(s[11]) > 0.001f) return -2;
  float inv[9];
  if (!Invert3x3(s, inv, 1e-30f)) return -3;
  // Copied because out may be mat: writing d[12] would destroy the x translation that d[13] and
  // d[14] still need.
  float tx = s[12], ty = s[13], tz = s[14];
  float* d = out->m;
  for (int row = 0; row < 3; ++row) {
    d[row * 4] = inv[row * 3];
    d[row * 4 + 1] = inv[row * 3 + 1];
    d[row * 4 + 2] = inv[row * 3 + 2];
    d[row * 4 + 3] = 0.0f;
  }
  // Undoes p' = p x A + t as p' x inv(A) - t x inv(A). Scale 2 with x translation 4 gives scale
  // 0.5 and -2: 1 goes to 6, and back to 1.
  d[12] = -(tx * inv[0] + ty * inv[3] + tz * inv[6]);
  d[13] = -(tx * inv[1] + ty * inv[4] + tz * inv[7]);
  d[14] = -(tx * inv[2] + ty * inv[5] + tz * inv[8]);
  d[15] = 1.0f;
  return 0;
}

int Matrix4::Inverse3x3(const Matrix4* mat, Matrix4* out) {
  float inv[9];
  // Stricter limit than InverseAffine: a uniform scale of 1e-7 has determinant 1e-21, refused here
  // but accepted there.
  if (!Invert3x3(mat->m, inv, 1e-20f)) return -1;
  out->Clear();
  for (int row = 0; row < 3; ++row)
    for (int col = 0; col < 3; ++col) out->m[row * 4 + col] = inv[row * 3 + col];
  return 0;
}
