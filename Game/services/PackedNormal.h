#pragma once
// Unit vector in 24 bits of an int: bits 16-22 |x| and bit 23 its sign, bits 8-14 |y| and bit 15,
// bits 0-6 |z| and bit 7. A magnitude m stands for m / 127.
#include <cstdint>

#include "services/Vec3.h"

struct PackedNormal {
  static constexpr float kUnit = 0.007874016f;  // 1 / 127
  static constexpr int kMaxDot = 2 * 3 * 127 * 127;

  static int32_t Pack(const Vec3* v);
  static Vec3* Unpack(int32_t p, Vec3* out);
  // 2 x the dot product of the integer magnitudes with their signs; at most kMaxDot.
  static int Dot(int32_t a, int32_t b) {
    auto term = [](int32_t pa, int32_t pb, int shift) {
      int prod = ((pa >> shift) & 0x7F) * ((pb >> shift) & 0x7F);
      return (((pa ^ pb) >> (shift + 7)) & 1) ? -prod : prod;
    };
    return 2 * (term(a, b, 16) + term(a, b, 8) + term(a, b, 0));
  }
};
