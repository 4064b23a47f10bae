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

}  // namespace mkdemo
