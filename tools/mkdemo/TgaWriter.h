#pragma once
// The generators' pictures: pixel(x, y) -> 0xAARRGGBB, written as a 24- or 32-bit TGA with rows
// top-down through the game's own TGA writer.
#include <cstdint>
#include <cstdio>
#include <string>

#include "services/TgaImage.h"

namespace mkdemo {

template <class F>
bool WriteTga(const std::string& path, int w, int h, int bits, F pixel) {
  // The pixels are written as 3 or 4 bytes; any other depth would overrun the image.
  if (bits != 24 && bits != 32) {
    std::fprintf(stderr, "mkdemo: %s: %d bits per pixel not written\n", path.c_str(), bits);
    return false;
  }
  TgaHeader hd;
  hd.imageType = 2;
  hd.width = uint16_t(w);
  hd.height = uint16_t(h);
  hd.bitsPerPixel = uint8_t(bits);
  hd.descriptor = TgaHeader::kTopDown | (bits == 32 ? 8 : 0);
  TgaImage img;
  img.Create(hd);
  uint8_t* p = img.Pixels();
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      uint32_t c = pixel(x, y);
      *p++ = uint8_t(c);
      *p++ = uint8_t(c >> 8);
      *p++ = uint8_t(c >> 16);
      if (bits == 32) *p++ = uint8_t(c >> 24);
    }
  if (img.Save(path.c_str()) != TgaImage::kOk) {
    std::fprintf(stderr, "mkdemo: cannot write %s\n", path.c_str());
    return false;
  }
  return true;
}

// The pictures one generator writes: how many, and whether any failed.
struct Pictures {
  int files = 0;
  bool failed = false;
  template <class F>
  void Write(const std::string& path, int w, int h, int bits, F pixel) {
    if (WriteTga(path, w, h, bits, pixel))
      ++files;
    else
      failed = true;
  }
  // An n x n 32-bit picture; pixel(u, v) with u to the right and v downwards, both -1..1 at the
  // pixels' middles.
  template <class F>
  void Square(const std::string& path, int n, F pixel) {
    Write(path, n, n, 32, [&](int x, int y) {
      return pixel((float(x) + 0.5f) / float(n) * 2.0f - 1.0f, (float(y) + 0.5f) / float(n) * 2.0f - 1.0f);
    });
  }
  // The count, or -1 with a line on stderr when a picture failed.
  int Result(const char* what) const {
    if (!failed) return files;
    std::fprintf(stderr, "mkdemo: writing %s failed\n", what);
    return -1;
  }
};

}  // namespace mkdemo
