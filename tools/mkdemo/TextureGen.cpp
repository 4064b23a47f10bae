#include "TextureGen.h"

#include <cstdio>
#include <cstdlib>

#include "platform/fs/Fs.h"
#include "services/TgaImage.h"

namespace {

// pixel(x, y) -> ARGB; written as a 24- or 32-bit TGA with rows top-down.
template <class F>
bool Write(const char* path, int w, int h, int bits, F pixel) {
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
  if (img.Save(path) != TgaImage::kOk) {
    std::fprintf(stderr, "mkdemo: cannot write %s\n", path);
    return false;
  }
  return true;
}

uint32_t Checker(int x, int y) {
  return ((x / 8 + y / 8) & 1) ? 0xFFE0E0E0u : 0xFF3050A0u;
}

uint32_t Gradient(int x, int y) {
  uint32_t a = uint32_t(y * 255 / 63), r = uint32_t(x * 255 / 63);
  return a << 24 | r << 16 | 0x80u << 8 | (255 - r);
}

}  // namespace

int GenerateTextures() {
  if (!pfs::MakeDir("data\\textures") || !pfs::MakeDir("data\\textures\\demo")) {
    std::fprintf(stderr, "mkdemo: cannot create data\\textures\\demo\n");
    std::exit(1);
  }
  int n = 0;
  n += Write("data\\test.tga", 64, 64, 24, Checker);
  n += Write("data\\atest.tga", 64, 64, 32, Gradient);
  n += Write("data\\textures\\demo\\checker.tga", 64, 64, 24, Checker);
  n += Write("data\\textures\\demo\\gradient.tga", 64, 64, 32, Gradient);
  if (n != 4) std::exit(1);
  return n;
}
