#pragma once
// Windows cursor files as the demo set holds them: one image of the icon directory, a 32-bit DIB
// with its AND mask, or a 1-bit one with a two-colour palette. Header-only, so that tests build
// their fixtures with the same writer.
#include <cstdint>
#include <vector>

namespace mkdemo {

inline void PutU16(std::vector<uint8_t>& b, uint32_t v) {
  b.push_back(uint8_t(v));
  b.push_back(uint8_t(v >> 8));
}
inline void PutU32(std::vector<uint8_t>& b, uint32_t v) {
  PutU16(b, v & 0xffff);
  PutU16(b, v >> 16);
}

// pixel(x, y) -> 0xAARRGGBB, rows top-down; alpha 0 is transparent. bits 1 keeps pixels whose
// alpha is not 0 and paints them white where the red channel is set, else black.
template <class F>
std::vector<uint8_t> CurFileBytes(int w, int h, int hotX, int hotY, int bits, F pixel) {
  const size_t xorStride = bits == 32 ? size_t(w) * 4 : size_t((w + 31) / 32) * 4;
  const size_t andStride = size_t((w + 31) / 32) * 4;
  std::vector<uint8_t> dib;
  PutU32(dib, 40);
  PutU32(dib, uint32_t(w));
  PutU32(dib, uint32_t(h * 2));
  PutU16(dib, 1);
  PutU16(dib, uint32_t(bits));
  for (int i = 0; i < 6; ++i) PutU32(dib, 0);  // compression .. important colours
  if (bits == 1) {
    PutU32(dib, 0x000000);
    PutU32(dib, 0xffffff);
  }
  const size_t xorAt = dib.size();
  dib.resize(xorAt + xorStride * size_t(h) + andStride * size_t(h), 0);
  const size_t andAt = xorAt + xorStride * size_t(h);
  for (int y = 0; y < h; ++y) {
    const size_t row = size_t(h - 1 - y);  // bottom-up
    for (int x = 0; x < w; ++x) {
      const uint32_t c = pixel(x, y);
      uint8_t* xr = &dib[xorAt + row * xorStride];
      if (bits == 32) {
        for (int k = 0; k < 4; ++k) xr[x * 4 + k] = uint8_t(c >> (8 * k));
      } else if ((c >> 24) && (c & 0xff0000)) {
        xr[x / 8] |= uint8_t(0x80 >> (x % 8));
      }
      if (!(c >> 24)) dib[andAt + row * andStride + size_t(x / 8)] |= uint8_t(0x80 >> (x % 8));
    }
  }
  std::vector<uint8_t> file;
  PutU16(file, 0);
  PutU16(file, 2);
  PutU16(file, 1);
  file.push_back(uint8_t(w & 0xff));
  file.push_back(uint8_t(h & 0xff));
  file.push_back(0);
  file.push_back(0);
  PutU16(file, uint32_t(hotX));
  PutU16(file, uint32_t(hotY));
  PutU32(file, uint32_t(dib.size()));
  PutU32(file, 22);
  file.insert(file.end(), dib.begin(), dib.end());
  return file;
}

}  // namespace mkdemo
