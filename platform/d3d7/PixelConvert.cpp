/*
 * Turns raw pixels of a mask-described format into 32-bit ARGB and back, one channel at a time:
 * ReadRaw then UnpackArgb on the way in, PackArgb then WriteRaw on the way out.
 */
#include "platform/d3d7/PixelConvert.h"

#include <cstring>

namespace d3d7 {

namespace {
int LowBit(uint32_t mask) { return mask ? __builtin_ctz(mask) : 0; }
int Bits(uint32_t mask) { return __builtin_popcount(mask); }

uint32_t Widen(uint32_t raw, uint32_t mask) {
  if (!mask) return 0;
  uint32_t v = (raw & mask) >> LowBit(mask);
  int n = Bits(mask);
  if (n >= 8) return v >> (n - 8);
  uint32_t out = 0;
  // Repeats the channel's bits down the byte so that full scale stays full: a 5-bit 31 gives 31 <<
  // 3 | 31 >> 2, that is 248 | 7 = 255.
  for (int shift = 8 - n; shift > -n; shift -= n) out |= shift >= 0 ? v << shift : v >> -shift;
  return out & 0xFF;
}

uint32_t Narrow(uint32_t byte, uint32_t mask) {
  if (!mask) return 0;
  int n = Bits(mask);
  uint32_t v = n >= 8 ? byte << (n - 8) : byte >> (8 - n);
  return (v << LowBit(mask)) & mask;
}
}  // namespace

uint32_t UnpackArgb(const PixelFormat& f, uint32_t raw) {
  uint32_t a = f.aMask ? Widen(raw, f.aMask) : 0xFF;
  return a << 24 | Widen(raw, f.rMask) << 16 | Widen(raw, f.gMask) << 8 | Widen(raw, f.bMask);
}

uint32_t PackArgb(const PixelFormat& f, uint32_t argb) {
  return Narrow(argb >> 24, f.aMask) | Narrow((argb >> 16) & 0xFF, f.rMask) |
         Narrow((argb >> 8) & 0xFF, f.gMask) | Narrow(argb & 0xFF, f.bMask);
}

uint32_t ReadRaw(const uint8_t* p, uint32_t bytes) {
  uint32_t v = 0;
  std::memcpy(&v, p, bytes);
  return v;
}

void WriteRaw(uint8_t* p, uint32_t bytes, uint32_t value) { std::memcpy(p, &value, bytes); }

}  // namespace d3d7
