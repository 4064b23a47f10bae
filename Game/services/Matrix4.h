#pragma once
// 4x4 float matrix, row-major (m[0..3] is row 0). Points are row vectors multiplied on the left,
// p' = p x M, so the translation sits in row 3 (m[12], m[13], m[14]).
#include "services/Vec3.h"

struct Matrix4 {
  float m[16];

  Matrix4* Clear();
  Matrix4* SetIdentity();
  // Translation, scaling and the rotations each start from the identity.
  Matrix4* Translation(float x, float y, float z);
  Matrix4* Scaling(float x, float y, float z);
  Matrix4* RotationX(float a);
  Matrix4* RotationY(float a);
  Matrix4* RotationZ(float a);
  // Square projection that keeps w = sin(fov / 2) x z, Direct3D style (depth 0..1 after divide).
  Matrix4* Perspective(float zNear, float zFar, float fov);
  // View matrix looking from eye to target; a non-zero roll turns it about the view axis.
  Matrix4* LookAt(const Vec3* eye, const Vec3* target, const Vec3* up, float roll);

  // out = b x a: a point goes through b first, then a. out may be a or b.
  static Matrix4* Multiply(Matrix4* out, const Matrix4* a, const Matrix4* b) {
    float r[16];
    for (int row = 0; row < 4; ++row) {
      const float* br = &b->m[row * 4];
      for (int col = 0; col < 4; ++col)
        r[row * 4 + col] = br[0] * a->m[col] + br[1] * a->m[4 + col] + br[2] * a->m[8 + col] +
                           br[3] * a->m[12 + col];
    }
    for (int i = 0; i < 16; ++i) out->m[i] = r[i];
    return out;
  }
  // The same on the upper-left 3x3; every other element of out is 0 (m15 included).
  static Matrix4* Multiply3x3(Matrix4* out, const Matrix4* a, const Matrix4* b);

  // out = p x upper 3x3 + row 3. out may be p.
  static Vec3* TransformPoint(const Matrix4* mat, const Vec3* p, Vec3* out) {
    const float* q = mat->m;
    float px = p->x, py = p->y, pz = p->z;
    return out->Set(px * q[0] + py * q[4] + pz * q[8] + q[12], px * q[1] + py * q[5] + pz * q[9] + q[13],
                    px * q[2] + py * q[6] + pz * q[10] + q[14]);
  }

  // 0 on success; -1 when m15 is not 1, -2 when the last column is not (0, 0, 0); -3 when the
  // 3x3 part is singular. out is untouched on failure.
  static int InverseAffine(const Matrix4* mat, Matrix4* out);
  // 0 on success, -1 when the 3x3 part is singular (out untouched). Only the upper 3x3 of out is
  // filled; every other element, m15 included, becomes 0.
  static int Inverse3x3(const Matrix4* mat, Matrix4* out);
};

static_assert(sizeof(Matrix4) == 64);
