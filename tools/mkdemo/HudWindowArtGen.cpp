// Art of the weather window and the compass: plain shapes in colours that stand apart, so that a
// picture shows which piece went where.
#include "HudWindowArtGen.h"
#include "TgaWriter.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>

#include "platform/fs/Fs.h"

namespace {

// Left half: the edge, dark outside (u 0) to bright inside (u 0.5), a notch every 16 texels
// along; top-right quarter: the corner, its outer point at (0.5, 0); the rest unused.
uint32_t GamemapPixel(int x, int y) {
  if (x < 32) {
    const uint32_t c = static_cast<uint32_t>(60 + 5 * x);
    if (y % 16 == 0) return 0xff202020;
    return 0xff000000u | c << 16 | (c * 3 / 4) << 8 | c / 3;
  }
  if (y < 32) {
    const int d = std::max(x - 32, y);
    return d < 4 ? 0xff603010 : 0xffd0a040;
  }
  return 0xff000000;
}

uint32_t ForecastTilePixel(int x, int y) {
  return (x % 32 == 0 || y % 32 == 0) ? 0xff305468 : kDemoForecastTile;
}

// The 2 x 2 kinds: sunny bottom-left, cloudy bottom-right, rainy top-left, snowy top-right, each a
// disc in its colour on black (the window adds the icons onto its background).
uint32_t ForecastIconPixel(int x, int y) {
  const int col = x / 64, row = y / 64;
  const int kind = row == 1 ? col : 2 + col;
  const int dx = x % 64 - 32, dy = y % 64 - 32;
  return dx * dx + dy * dy < 24 * 24 ? kDemoKindColour[kind] : 0xff000000;
}

// The radar's frame: opaque around the radar square (13..116, 18..121), clear inside, with the
// fold tab at (2..16, 112..124).
uint32_t CompassPixel(int x, int y) {
  if (x > 2 && x < 16 && y > 112 && y < 124) return kDemoCompassTab;
  if (x >= 13 && x < 116 && y >= 18 && y < 121) return 0x00000000;
  return (x + y) % 8 == 0 ? 0xff708090 : kDemoCompassFrame;
}

// The rose: a thin cross with a north arrow, clear elsewhere; the German rose's arrow is
// lighter, so that the two can be told apart.
uint32_t RosePixel(int x, int y, uint32_t arrow) {
  const int dx = x - 64, dy = y - 64;
  if (dy < 0 && dy > -56 && std::abs(dx) * 56 < (56 + dy) * 8) return arrow;
  if ((std::abs(dx) <= 1 && std::abs(dy) < 60) || (std::abs(dy) <= 1 && std::abs(dx) < 60)) return 0xc0ffffff;
  return 0x00000000;
}

}  // namespace

int GenerateHudWindowArt() {
  const std::string skin = "data\\layout\\skins\\keswin";
  if (!pfs::MakeDir(skin.c_str())) return -1;
  if (!mkdemo::WriteTga(skin + "\\gamemap.tga", 64, 64, 24, GamemapPixel)) return -1;
  if (!mkdemo::WriteTga(skin + "\\forecast1.tga", 64, 64, 24, ForecastTilePixel)) return -1;
  if (!mkdemo::WriteTga(skin + "\\forecast2.tga", 128, 128, 24, ForecastIconPixel)) return -1;
  if (!mkdemo::WriteTga(skin + "\\compass.tga", 128, 128, 32, CompassPixel)) return -1;
  if (!mkdemo::WriteTga(skin + "\\compass2_eng.tga", 128, 128, 32,
                        [](int x, int y) { return RosePixel(x, y, 0xffe02020); }))
    return -1;
  if (!mkdemo::WriteTga(skin + "\\compass2_ger.tga", 128, 128, 32,
                        [](int x, int y) { return RosePixel(x, y, 0xffff8080); }))
    return -1;
  return 6;
}
