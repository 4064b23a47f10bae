#pragma once
// Plain 3D vector. Operations write into this record and return it, so calls chain on pointers
// the way the rest of the 3D code passes them. The default constructor initialises nothing.
#include <cmath>

struct Vec3 {
  float x, y, z;

  Vec3* Set(float ax, float ay, float az) {
    x = ax;
    y = ay;
    z = az;
    return this;
  }
  Vec3* Add(const Vec3* a, const Vec3* b) { return Set(a->x + b->x, a->y + b->y, a->z + b->z); }
  Vec3* AddAssign(const Vec3* b) { return Set(x + b->x, y + b->y, z + b->z); }
  Vec3* Subtract(const Vec3* a, const Vec3* b) { return Set(a->x - b->x, a->y - b->y, a->z - b->z); }
  Vec3* Negate(const Vec3* a) { return Set(-a->x, -a->y, -a->z); }
  Vec3* Scale(const Vec3* a, float s) { return Set(a->x * s, a->y * s, a->z * s); }
  Vec3* Divide(const Vec3* a, float s) { return Set(a->x / s, a->y / s, a->z / s); }
  Vec3* Lerp(const Vec3* a, const Vec3* b, float t) {
    return Set(a->x + t * (b->x - a->x), a->y + t * (b->y - a->y), a->z + t * (b->z - a->z));
  }
  // this = a x b; a or b may be this.
  Vec3* Cross(const Vec3* a, const Vec3* b) {
    return Set(a->y * b->z - a->z * b->y, a->z * b->x - a->x * b->z, a->x * b->y - a->y * b->x);
  }

  float Dot(const Vec3* b) const { return x * b->x + y * b->y + z * b->z; }
  float LengthSquared() const { return x * x + y * y + z * z; }
  float Length() const { return std::sqrt(LengthSquared()); }

  // In place. The zero vector has no direction and stays zero rather than turning into NaNs.
  Vec3* Normalize() {
    float len = Length();
    if (len > 0.0f) {
      x /= len;
      y /= len;
      z /= len;
    }
    return this;
  }

  // a . (b x c): the determinant of the rows a, b, c.
  static float TripleProduct(const Vec3* a, const Vec3* b, const Vec3* c) {
    return a->x * (b->y * c->z - b->z * c->y) + a->y * (b->z * c->x - b->x * c->z) +
           a->z * (b->x * c->y - b->y * c->x);
  }

  // (x, y, z) with x a + y b + z c = d. When a, b, c are coplanar there is no unique answer and
  // the result is the zero vector.
  Vec3* SolveCramer(const Vec3* a, const Vec3* b, const Vec3* c, const Vec3* d) {
    float det = TripleProduct(a, b, c);
    if (det == 0.0f) return Set(0.0f, 0.0f, 0.0f);
    float rx = TripleProduct(d, b, c) / det;
    float ry = TripleProduct(a, d, c) / det;
    float rz = TripleProduct(a, b, d) / det;
    return Set(rx, ry, rz);
  }
};

static_assert(sizeof(Vec3) == 12);
