/*
 * Converts rotations between quaternion, matrix, axis-angle and Euler form, and blends them. The
 * conversions expect unit quaternions, which Normalized provides.
 */
#include "services/Quat.h"

#include <cmath>

Quat* Quat::Normalized(Quat* out) const {
  float len = std::sqrt(Dot(this));
  if (len < 0.00001f) return out->Set(0.0f, 0.0f, 0.0f, 1.0f);
  return out->Set(x / len, y / len, z / len, w / len);
}

Quat* Quat::Slerp(const Quat* q, float t, Quat* out) const {
  float c = Dot(q);
  float a = std::fabs(c);
  float k0, k1;
  // Rounding can lift a above 1; the difference is then negative and the linear branch keeps acos
  // from seeing it.
  if (1.0f - a >= 0.00001f) {
    float theta = std::acos(a);
    float s = std::sin(theta);
    k0 = std::sin(theta - t * theta) / s;
    k1 = std::sin(t * theta) / s;
  } else {
    // Nearly the same rotation: sin theta is too small to divide by.
    k0 = 1.0f - t;
    k1 = t;
  }
  // q and -q are the same rotation, so flipping the weight takes the shorter arc.
  if (c < 0.0f) k1 = -k1;
  return out->Set(k0 * x + k1 * q->x, k0 * y + k1 * q->y, k0 * z + k1 * q->z, k0 * w + k1 * q->w);
}

Matrix4* Quat::ToMatrix(Matrix4* out) const {
  float* m = out->m;
  m[0] = 1.0f - 2.0f * (y * y + z * z);
  // Half-angle terms about z make this -sin(angle), where Matrix4::RotationZ has +sin: equal
  // angles turn opposite ways.
  m[1] = 2.0f * (x * y - z * w);
  m[2] = 2.0f * (x * z + y * w);
  m[3] = 0.0f;
  m[4] = 2.0f * (x * y + z * w);
  m[5] = 1.0f - 2.0f * (x * x + z * z);
  m[6] = 2.0f * (y * z - x * w);
  m[7] = 0.0f;
  m[8] = 2.0f * (x * z - y * w);
  m[9] = 2.0f * (y * z + x * w);
  m[10] = 1.0f - 2.0f * (x * x + y * y);
  m[11] = 0.0f;
  m[12] = m[13] = m[14] = 0.0f;
  m[15] = 1.0f;
  return out;
}

Quat* Quat::FromAxisAngle(const Vec3* axis, float angle) {
  float s = std::sin(angle * 0.5f);
  // The axis must have unit length for a unit result.
  return Set(axis->x * s, axis->y * s, axis->z * s, std::cos(angle * 0.5f));
}

void Quat::ToAxisAngle(Vec3* axis, float* angle) const {
  // Rounding can push w just past 1, where acos has no value.
  float cw = w > 1.0f ? 1.0f : (w < -1.0f ? -1.0f : w);
  float a = 2.0f * std::acos(cw);
  float s = std::sin(a * 0.5f);
  *angle = a;
  // The sine vanishes at angle 0 and also at w = -1, where the angle is a full turn.
  if (std::fabs(s) < 1e-6f)
    axis->Set(1.0f, 0.0f, 0.0f);
  else
    axis->Set(x / s, y / s, z / s);
}

Quat* Quat::FromEuler(const Vec3* angles) {
  float sx = std::sin(angles->x * 0.5f), cx = std::cos(angles->x * 0.5f);
  float sy = std::sin(angles->y * 0.5f), cy = std::cos(angles->y * 0.5f);
  float sz = std::sin(angles->z * 0.5f), cz = std::cos(angles->z * 0.5f);
  // angles->x turns about y, angles->y about z and angles->z about x. Through ToMatrix a point
  // takes the z turn first, then y, then x.
  return Set(cx * cy * sz - cz * sx * sy, sx * cy * cz + sy * cx * sz, sy * cx * cz - sx * cy * sz,
             sx * sy * sz + cx * cy * cz);
}

float Quat::GetYaw() const {
  // Row 0 of ToMatrix: where the point (1, 0, 0) goes.
  float rx = 1.0f - 2.0f * (y * y + z * z);
  float rz = 2.0f * (x * z + y * w);
  return std::atan2(rz, rx);
}
