/*
 * Draws small one-colour symbols by formula and saves each as a BMP in the channel directory. A
 * table gives number, colour and shape; a point test decides which pixels belong to the shape, and
 * the BMP builder calls it for a pixel and its four neighbours to find the darker rim. The first
 * failed write ends the run with -1, leaving the icons already written in place.
 */
#include "ChannelIconGen.h"

#include <cstdint>
#include <cstdlib>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/fs/Fs.h"

namespace {

constexpr int kSize = 16;

struct Icon {
  int number;
  uint8_t r, g, b;
  int shape;  // 0 disc, 1 diamond, 2 square, 3 crescent, 4 up, 5 down, 6 dot
};

bool Inside(int shape, int x, int y) {
  // The centre of 16 pixels lies between 7 and 8, so doubling keeps it whole: x 0 to 15 gives dx
  // -15 to 15, odd values only. Limits are doubled too: 13 is a radius of 6.5 pixels, and the
  // dot's 3 leaves just the middle 2 x 2 pixels.
  const int dx = 2 * x - (kSize - 1), dy = 2 * y - (kSize - 1);  // doubled, from the centre
  switch (shape) {
    case 1: return std::abs(dx) + std::abs(dy) <= kSize - 2;
    case 2: return std::abs(dx) <= kSize - 5 && std::abs(dy) <= kSize - 5;
    case 3: return dx * dx + dy * dy <= 13 * 13 && (dx - 6) * (dx - 6) + (dy + 4) * (dy + 4) > 9 * 9;
    case 4: return dy >= -9 && dy <= 7 && std::abs(dx) <= (dy + 9) / 2;  // a triangle pointing up
    case 5: return dy >= -7 && dy <= 9 && std::abs(dx) <= (9 - dy) / 2;  // pointing down
    case 6: return dx * dx + dy * dy <= 3 * 3;
    default: return dx * dx + dy * dy <= 13 * 13;
  }
}

// A 24-bit bottom-up BMP; black is the background.
std::vector<uint8_t> Bmp(const Icon& icon) {
  // 54 is the 14-byte file header plus the 40-byte info header. A row takes 48 bytes, already a
  // multiple of 4, so no padding is needed; another kSize may need it.
  const uint32_t pixels = kSize * kSize * 3, size = 54 + pixels;
  std::vector<uint8_t> out(size, 0);
  auto u32 = [&](size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) out[at + size_t(i)] = uint8_t(v >> (8 * i));
  };
  out[0] = 'B';
  out[1] = 'M';
  u32(2, size);
  u32(10, 54);
  u32(14, 40);
  u32(18, kSize);
  u32(22, kSize);
  out[26] = 1;
  out[28] = 24;
  u32(34, pixels);
  for (int y = 0; y < kSize; ++y)
    for (int x = 0; x < kSize; ++x) {
      if (!Inside(icon.shape, x, y)) continue;
      // Neighbours off the image, such as x = -1, are safe to test because Inside only computes
      // and reads no pixels.
      const bool rim = !Inside(icon.shape, x - 1, y) || !Inside(icon.shape, x + 1, y) || !Inside(icon.shape, x, y - 1) ||
                       !Inside(icon.shape, x, y + 1);
      uint8_t* p = &out[54 + size_t((kSize - 1 - y) * kSize + x) * 3];
      // BMP stores blue, green, red.
      p[0] = rim ? icon.b / 2 : icon.b;
      p[1] = rim ? icon.g / 2 : icon.g;
      p[2] = rim ? icon.r / 2 : icon.r;
    }
  return out;
}

}  // namespace

int GenerateChannelIcons() {
  if (!pfs::MakeDir("channel")) return -1;
  const Icon icons[] = {
      {136, 0xC0, 0xC0, 0xC0, 0},  // anyone
      {137, 0xE0, 0x30, 0x30, 1},  // operator
      {138, 0x40, 0xD0, 0x40, 0},  // friend
      {139, 0xF0, 0xA0, 0x20, 2},  // staff
      {140, 0x40, 0x80, 0xF0, 0},  // registered
      {141, 0xF0, 0xE0, 0x40, 3},  // away (overlay)
      {143, 0x30, 0xB0, 0xB0, 2},  // a game of the game list
      {146, 0x60, 0x60, 0x60, 4},  // the game list's sort column, ascending
      {147, 0x60, 0x60, 0x60, 5},  // descending
      {148, 0x90, 0x90, 0x90, 6},  // another column
  };
  int written = 0;
  for (const Icon& icon : icons) {
    const std::vector<uint8_t> bytes = Bmp(icon);
    const std::string path = "channel\\icon" + std::to_string(icon.number) + ".bmp";
    if (!pfs::WriteFileAtomic(path.c_str(), bytes.data(), bytes.size())) {
      std::fprintf(stderr, "mkdemo: cannot write %s\n", path.c_str());
      return -1;
    }
    ++written;
  }
  return written;
}
