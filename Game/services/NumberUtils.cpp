#include "services/NumberUtils.h"

#include <climits>
#include <cmath>
#include <cstdint>

namespace {
// In float arithmetic x + (1 - 2^-23) rounds up to x + 1 for x >= 2, so the sum is taken in double.
constexpr double kAlmostOne = 1.0 - 1.0 / 8388608.0;
}  // namespace

int TruncToRange(double v, int lo, int hi) {
  if (!(v == v)) return lo > 0 ? lo : hi < 0 ? hi : 0;
  if (v <= static_cast<double>(lo)) return lo;
  if (v >= static_cast<double>(hi)) return hi;
  return static_cast<int>(v);
}

int TruncToInt(double v) { return TruncToRange(v, INT_MIN, INT_MAX); }

int TruncWrap(double v) {
  // Below 2^63 the 64-bit truncation is exact and keeps the low 32 bits the remainder would give;
  // the remainder is only needed beyond (angles and table indices never get there).
  if (std::fabs(v) < 9.2e18) return static_cast<int>(static_cast<uint32_t>(static_cast<int64_t>(v)));
  if (!std::isfinite(v)) return 0;
  // Exact: the remainder of an integer-valued double by 2^32 is below 2^32 in magnitude.
  const double low = std::fmod(std::trunc(v), 4294967296.0);
  return static_cast<int>(static_cast<uint32_t>(static_cast<int64_t>(low)));
}

uint32_t NextPowerOfTwo(uint32_t n) {
  if (n > 0x80000000u) return 0;
  uint32_t p = 1;
  while (p < n) p <<= 1;
  return p;
}

int FloorTrunc(float x) {
  return x >= 0.0f ? TruncToInt(x) : TruncToInt(static_cast<double>(x) - kAlmostOne);
}

int CeilTrunc(float x) {
  return x >= 0.0f ? TruncToInt(static_cast<double>(x) + kAlmostOne) : TruncToInt(x);
}

uint32_t ReverseBits32(uint32_t v) {
  v = ((v >> 1) & 0x55555555u) | ((v & 0x55555555u) << 1);
  v = ((v >> 2) & 0x33333333u) | ((v & 0x33333333u) << 2);
  v = ((v >> 4) & 0x0F0F0F0Fu) | ((v & 0x0F0F0F0Fu) << 4);
  v = ((v >> 8) & 0x00FF00FFu) | ((v & 0x00FF00FFu) << 8);
  return (v >> 16) | (v << 16);
}

uint32_t PackUnitVector24(float x, float y, float z) {
  auto byte = [](float c) { return static_cast<uint32_t>(TruncToInt(static_cast<double>(c) * 127.0)) & 0xFFu; };
  return (byte(x) << 16) | (byte(y) << 8) | byte(z);
}

uint32_t ScaleColour(uint32_t rgb, uint32_t b) {
  uint32_t out = 0;
  for (int shift = 0; shift <= 16; shift += 8) {
    uint32_t c = ((((rgb >> shift) & 0xFFu) * b) >> 8) & 0xFFu;
    out |= c << shift;
  }
  return out;
}

uint32_t AddColoursSaturated(uint32_t a, uint32_t b) {
  uint32_t out = 0;
  for (int shift = 0; shift <= 16; shift += 8) {
    uint32_t c = ((a >> shift) & 0xFFu) + ((b >> shift) & 0xFFu);
    out |= (c > 255u ? 255u : c) << shift;
  }
  return out;
}
