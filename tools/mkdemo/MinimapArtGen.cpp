// The map window's detail texture: a tileable grain of small hashed noise over soft diagonal
// ripples, all within a narrow band around mid grey.
#include "MinimapArtGen.h"
#include "TgaWriter.h"

#include <cmath>
#include <cstdint>

#include "platform/fs/Fs.h"

namespace {

constexpr int kSide = 64;

// A fixed hash instead of a generator: the file is the same on every build.
int Grain(int x, int y) {
  uint32_t h = static_cast<uint32_t>(x) * 73856093u ^ static_cast<uint32_t>(y) * 19349663u;
  h ^= h >> 13;
  h *= 0x5bd1e995u;
  h ^= h >> 15;
  return static_cast<int>(h % 13u) - 6;
}

uint32_t DetailPixel(int x, int y) {
  constexpr float kTwoPi = 6.28318530718f;
  // Whole periods across the tile, so that the repeats meet without a seam.
  const float ripple = 9.0f * std::sin(kTwoPi * static_cast<float>(x + 2 * y) / 32.0f);
  const int v = 128 + static_cast<int>(ripple) + Grain(x, y);
  const uint32_t g = static_cast<uint32_t>(v < 0 ? 0 : v > 255 ? 255 : v);
  return 0xff000000u | g << 16 | g << 8 | g;
}

}  // namespace

int GenerateMinimapArt() {
  if (!pfs::MakeDir("data\\layout")) return -1;
  if (!mkdemo::WriteTga("data\\layout\\gm_detail.tga", kSide, kSide, 24, DetailPixel)) return -1;
  return 1;
}
