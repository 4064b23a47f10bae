/*
 * Paints two 64 x 64 patterns, each saved to two paths, by passing a per-pixel function to the
 * shared TGA writer and counting successes.
 */
#include "TextureGen.h"
#include "TgaWriter.h"

#include <cstdio>
#include <cstdlib>

#include "platform/fs/Fs.h"
#include "services/TgaImage.h"

namespace {

template <class F>
bool Write(const char* path, int w, int h, int bits, F pixel) {
  return mkdemo::WriteTga(path, w, h, bits, pixel);
}

uint32_t Checker(int x, int y) {
  return ((x / 8 + y / 8) & 1) ? 0xFFE0E0E0u : 0xFF3050A0u;
}

uint32_t Gradient(int x, int y) {
  // 63 is the last index of a 64-texel side, so both ramps end at exactly 255: texel (63, 0) gives
  // 0x00FF8000.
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
  // Each true result adds 1, so 3 means one picture failed; WriteTga has already printed its path.
  if (n != 4) std::exit(1);
  return n;
}
