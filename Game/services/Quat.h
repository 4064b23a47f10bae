#pragma once
// Rotation quaternion; w is the scalar part and (0, 0, 0, 1) the identity. Operations that make a
// new quaternion write it into out and return out; out may alias this or the operand.
#include "services/Matrix4.h"
#include "services/Vec3.h"

struct Quat {
  float x, y, z, w;

  Quat* Set(float ax, float ay, float az, float aw) {
    x = ax;
    y = ay;
    z = az;
    w = aw;
    return this;
  }

  // out = this x q (Hamilton product, this on the left). With row vectors, ToMatrix(p x q) turns
  // a point by p first, then by q.
  Quat* Multiply(const Quat* q, Quat* out) const {
    return out->Set(w * q->x + x * q->w + y * q->z - z * q->y, w * q->y + y * q->w + z * q->x - x * q->z,
                    w * q->z + z * q->w + x * q->y - y * q->x, w * q->w - x * q->x - y * q->y - z * q->z);
  }
  Quat* Conjugate(Quat* out) const { return out->Set(-x, -y, -z, w); }
  float Dot(const Quat* q) const { return x * q->x + y * q->y + z * q->z + w * q->w; }

  // This divided by its length; the identity when the length is below 0.00001.
  Quat* Normalized(Quat* out) const;
  // From this (t = 0) to q (t = 1) on the shorter arc; not renormalised.
  Quat* Slerp(const Quat* q, float t, Quat* out) const;
  Matrix4* ToMatrix(Matrix4* out) const;

  Quat* FromAxisAngle(const Vec3* axis, float angle);
  Quat* SetScaledAxis(const Vec3* v, float s, float aw) { return Set(v->x * s, v->y * s, v->z * s, aw); }
  // The identity (or any angle 0) has no axis: it reports the x axis.
  void ToAxisAngle(Vec3* axis, float* angle) const;
  Quat* FromEuler(const Vec3* angles);
  // Heading of the rotated x axis, atan2(z, x).
  float GetYaw() const;
};

static_assert(sizeof(Quat) == 16);
