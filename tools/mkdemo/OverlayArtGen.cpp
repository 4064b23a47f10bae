#include "OverlayArtGen.h"
#include "TgaWriter.h"

#include <cmath>
#include <string>

#include "platform/fs/Fs.h"

namespace {

std::string TexturePath(const char* name) { return std::string("data\\textures\\") + name + ".tga"; }

// White at the given coverage (0..1) as alpha; the overlays take their colour from the vertices.
uint32_t White(float cover) {
  const float a = std::fmin(1.0f, std::fmax(0.0f, cover));
  return uint32_t(a * 255.0f + 0.5f) << 24 | 0xFFFFFFu;
}
// Coverage of a band of the given half width around a distance, with a soft pixel-wide rim.
float Band(float d, float centre, float half, float rim) { return (half + rim - std::fabs(d - centre)) / rim; }

// The object panels' info icons: glyph n on a 16 x 16 cell, x and y 0..15.
bool InfoGlyph(int n, int x, int y) {
  const float fx = float(x) - 7.5f, fy = float(y) - 7.5f, d = std::sqrt(fx * fx + fy * fy);
  const bool inner = x >= 2 && x <= 13 && y >= 2 && y <= 13;
  switch (n) {
    case 0: return inner && (std::fabs(fx) < 2.0f || std::fabs(fy) < 2.0f);               // health: a cross
    case 1: return y >= 3 && y <= 12 && std::fabs(fx) <= float(y - 3) * 0.55f;            // moves: a triangle
    case 2: return std::fabs(d - 4.5f) < 1.3f;                                             // a ring
    case 3: return inner && (x <= 3 || x >= 12 || y <= 3 || y >= 12);                      // cargo: a box
    case 4: return d < 4.5f;                                                               // a disc
    case 5: return inner && (std::fabs(fx - fy) < 1.6f || std::fabs(fx + fy) < 1.6f);      // experience: a cross
    case 6: return inner && (y == 3 || y == 4 || y == 7 || y == 8 || y == 11 || y == 12);  // three bars
    case 7: return std::fabs(fx) + std::fabs(fy) < 5.5f;                                    // a diamond
    default: return false;
  }
}

}  // namespace

int GenerateOverlayArt() {
  if (!pfs::MakeDir("data\\textures")) return -1;
  mkdemo::Pictures o;

  // The selection ring, laid flat under a selected unit. The panels take the cells of the lower
  // half as their 8 x 8 info icons (column n / 4, row n mod 4), so the ring leaves the quarter
  // that holds icons 0 to 7 to them.
  o.Write(TexturePath("selection"), 128, 128, 32, [](int x, int y) {
    if (x < 32 && y >= 64) {
      const int cell = (x / 16) * 4 + (y - 64) / 16;
      return InfoGlyph(cell, x % 16, (y - 64) % 16) ? 0xFFFFFFFFu : 0u;
    }
    const float u = (float(x) + 0.5f) / 64.0f - 1.0f, v = (float(y) + 0.5f) / 64.0f - 1.0f;
    const float d = std::sqrt(u * u + v * v);
    // The ring keeps to the edge: the quad is the unit's footprint, and the body stands over its middle.
    float cover = Band(d, 0.9f, 0.065f, 0.03f);
    // Four short ticks inwards at the compass points.
    if ((std::fabs(u) < 0.04f || std::fabs(v) < 0.04f) && d > 0.72f && d < 0.92f) cover = 1.0f;
    return White(cover);
  });

  // User paths. A point's quad turns with its outgoing segment, which runs along +u; a dash's
  // turns a quarter less, so the dash points to the top of the picture, the way to the next point.
  auto radial = [](float u, float v) { return std::sqrt(u * u + v * v); };
  // A point on a loading building: a ring round a square.
  o.Square(TexturePath("userpath0"), 64, [&](float u, float v) {
    const float d = radial(u, v);
    const float square = (std::fabs(u) < 0.32f && std::fabs(v) < 0.32f) ? 1.0f : 0.0f;
    return White(std::fmax(square, Band(d, 0.78f, 0.1f, 0.04f)));
  });
  // A point on open ground: a ring with a dot, and a notch towards the next point.
  o.Square(TexturePath("userpath1"), 64, [&](float u, float v) {
    const float d = radial(u, v);
    float cover = std::fmax(Band(d, 0.7f, 0.09f, 0.04f), (0.24f - d) / 0.04f);
    if (u > 0.74f && u < 0.98f && std::fabs(v) < (0.98f - u) * 0.9f) cover = 1.0f;
    return White(cover);
  });
  // A dash: a solid arrow head, notched at its back, bold enough to read at a few pixels.
  o.Square(TexturePath("userpath2"), 32, [](float u, float v) {
    const bool head = v > -0.8f && v < 0.7f && std::fabs(u) < (v + 0.8f) * 0.55f;
    const bool notch = v > 0.2f && std::fabs(u) < (v - 0.2f) * 1.1f;
    return White(head && !notch ? 1.0f : 0.0f);
  });
  // The return mark: a U-turn whose arrow points back, against the path.
  o.Square(TexturePath("turnpoint"), 64, [&](float u, float v) {
    float cover = 0.0f;
    if (u > 0.15f) cover = Band(radial(u - 0.15f, v), 0.5f, 0.1f, 0.05f);
    if (u > -0.45f && u <= 0.15f) cover = std::fmax(cover, Band(std::fabs(v), 0.5f, 0.1f, 0.05f));
    // The head on the upper leg.
    if (u <= -0.45f && u > -0.85f && std::fabs(v + 0.5f) < (u + 0.85f) * 0.75f) cover = 1.0f;
    return White(cover);
  });
  // The ground spot under an aircraft: a ring and a cross hair.
  o.Square(TexturePath("air_place"), 32, [&](float u, float v) {
    const float d = radial(u, v);
    float cover = Band(d, 0.78f, 0.08f, 0.08f);
    if (d < 0.55f && (std::fabs(u) < 0.08f || std::fabs(v) < 0.08f)) cover = 1.0f;
    return White(cover);
  });
  // Steepness, a 2 x 2 atlas: class 1 top left, 2 top right, 3 bottom left, 4 bottom right, from
  // a faint green to a strong red, each quarter framed so the tiles read apart.
  static const uint32_t kClass[4] = {0x6040FF40u, 0x70FFFF40u, 0x80FFA020u, 0x98FF3020u};
  o.Write(TexturePath("steepness"), 64, 64, 32, [](int x, int y) {
    const uint32_t c = kClass[(x >= 32 ? 1 : 0) + (y >= 32 ? 2 : 0)];
    const int qx = x % 32, qy = y % 32;
    const bool frame = qx < 2 || qy < 2 || qx >= 30 || qy >= 30;
    return frame ? (c | 0xE0000000u) : c;
  });
  return o.Result("the overlay art");
}
