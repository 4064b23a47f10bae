/*
 * Packs each component as a sign bit and a 7-bit magnitude, and unpacks it by scaling back.
 */
#include "services/PackedNormal.h"

namespace {
int32_t PackComponent(float c, int shift) {
  // A NaN from broken model data packs as 0 instead of an undefined float-to-int conversion.
  if (!(c == c)) c = 0.0f;
  if (c > 1.0f) c = 1.0f;
  if (c < -1.0f) c = -1.0f;
  float mag = c < 0.0f ? -c : c;
  // Adding 0.45 rounds to nearest except just above a half: 0.5 gives 63.95, so 63, while 1 gives
  // 127.45 and stays within seven bits.
  int32_t m = static_cast<int32_t>(mag * 127.0f + 0.45f);
  return (m << shift) | (c < 0.0f ? (0x80 << shift) : 0);
}

float UnpackComponent(int32_t p, int shift) {
  float v = static_cast<float>((p >> shift) & 0x7F) * PackedNormal::kUnit;
  return ((p >> shift) & 0x80) ? -v : v;
}
}  // namespace

int32_t PackedNormal::Pack(const Vec3* v) {
  return PackComponent(v->x, 16) | PackComponent(v->y, 8) | PackComponent(v->z, 0);
}

Vec3* PackedNormal::Unpack(int32_t p, Vec3* out) {
  return out->Set(UnpackComponent(p, 16), UnpackComponent(p, 8), UnpackComponent(p, 0));
}
