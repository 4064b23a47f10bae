#include "tools/mkdemo/TileGen.h"
#include "TgaWriter.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/fs/Fs.h"
#include "services/TgaImage.h"

namespace {

struct Image {
  const char* name;
  uint32_t colour;  // 0xAARRGGBB: the mean colour, and the pack index's extra value
  int pattern;      // 0 speckle, 1 road stripes, 2 cracks, 3 ripples, 4 shore fade
  int rotation;     // base rotation and mirror bits of the index line
};

struct Pack {
  const char* name;
  int columns;
  std::vector<Image> images;
};

uint32_t Hash(uint32_t x, uint32_t y, uint32_t seed) {
  uint32_t h = x * 374761393u + y * 668265263u + seed * 2246822519u;
  h = (h ^ (h >> 13)) * 1274126177u;
  return h ^ (h >> 16);
}

// Value noise of period p over the image, 0..1.
float Noise(int x, int y, int p, uint32_t seed) {
  int x0 = x / p, y0 = y / p;
  float fx = float(x % p) / float(p), fy = float(y % p) / float(p);
  auto v = [&](int i, int j) { return float(Hash(uint32_t(i), uint32_t(j), seed) & 1023) / 1023.0f; };
  float a = v(x0, y0) * (1 - fx) + v(x0 + 1, y0) * fx, b = v(x0, y0 + 1) * (1 - fx) + v(x0 + 1, y0 + 1) * fx;
  return a * (1 - fy) + b * fy;
}

int Clamp(float v) { return v < 0 ? 0 : v > 255 ? 255 : int(v); }

// ARGB of texel (x, y) of an image of size n.
uint32_t Texel(const Image& im, int x, int y, int n, bool snow, uint32_t seed) {
  float r = float((im.colour >> 16) & 255), g = float((im.colour >> 8) & 255), b = float(im.colour & 255);
  float a = 255;
  float k = 0.82f + 0.36f * (0.6f * Noise(x, y, 8, seed) + 0.4f * Noise(x, y, 3, seed + 1));
  switch (im.pattern) {
    case 1:  // a road: darker edges and a centre line
      if (x < n / 8 || x >= n - n / 8) k *= 0.7f;
      if (x >= n / 2 - 2 && x < n / 2 + 2 && (y / 8) % 2 == 0) r = g = b = 200;
      break;
    case 2:  // rock cracks
      if (Noise(x, y, 16, seed + 2) > 0.47f && Noise(x, y, 16, seed + 2) < 0.53f) k *= 0.55f;
      break;
    case 3:  // ripples of water in the swamp and on the ice
      k *= 0.9f + 0.1f * std::sin(float(x + y) * 0.35f);
      break;
    case 5:  // construction plates: seams and rivets
    case 6:  // a plate with a yellow and black band along its top edge
    case 7:  // a plate with the band along its top and left edges
    case 8:  // a plate with a dark rim along its top edge
      k = 0.95f + 0.05f * Noise(x, y, 4, seed);
      if (x % (n / 2) == 0 || y % (n / 2) == 0) k *= 0.7f;
      if ((im.pattern == 6 || im.pattern == 7) && y < n / 4) {
        const bool yellow = ((x + y) / 6) % 2 == 0;
        r = yellow ? 230.0f : 40.0f, g = yellow ? 190.0f : 40.0f, b = yellow ? 30.0f : 40.0f;
      }
      if (im.pattern == 7 && x < n / 4) {
        const bool yellow = ((x + y) / 6) % 2 == 0;
        r = yellow ? 230.0f : 40.0f, g = yellow ? 190.0f : 40.0f, b = yellow ? 30.0f : 40.0f;
      }
      if (im.pattern == 8 && y < n / 10) k *= 0.55f;
      break;
    case 4:  // shore: foam fading out from the water side
      a = 255.0f * (1.0f - float(y) / float(n - 1));
      k *= 0.9f + 0.2f * Noise(x, y, 4, seed + 3);
      break;
    default:
      break;
  }
  if (snow && im.pattern != 4) {
    // Snow lies on everything but the steepest rock.
    float cover = im.pattern == 2 ? 0.55f : 0.85f;
    r = r * (1 - cover) + 240 * cover;
    g = g * (1 - cover) + 242 * cover;
    b = b * (1 - cover) + 248 * cover;
  }
  return uint32_t(Clamp(a)) << 24 | uint32_t(Clamp(r * k)) << 16 | uint32_t(Clamp(g * k)) << 8 | uint32_t(Clamp(b * k));
}

bool WritePack(const std::string& dir, const Pack& p, bool snow, bool alpha) {
  const int size = 256, n = size / p.columns;
  std::string path = dir + "\\" + p.name + (snow ? "_s" : "") + ".tga";
  return mkdemo::WriteTga(path, size, size, alpha ? 32 : 24, [&](int x, int y) {
    // A pack is a square of columns x columns cells; cells past its images stay black.
    int i = (y / n) * p.columns + x / n;
    if (size_t(i) >= p.images.size()) return alpha ? 0u : 0xFF000000u;
    return Texel(p.images[size_t(i)], x % n, y % n, n, snow, uint32_t(i * 31 + 7));
  });
}

// The pack index: "[name]", "CxR;WxH", then per image "bits extra" and the name.
std::string IndexText(const std::vector<Pack>& packs) {
  std::string t;
  char line[128];
  for (const Pack& p : packs) {
    int rows = int(p.images.size()) / p.columns;
    std::snprintf(line, sizeof line, "[%s]\r\n%dx%d;%dx%d\r\n", p.name, p.columns, rows, 256 / p.columns, 256 / p.columns);
    t += line;
    for (const Image& im : p.images) {
      std::snprintf(line, sizeof line, "%d %08x\r\n%s\r\n", im.rotation, im.colour, im.name);
      t += line;
    }
  }
  return t;
}

int WriteSet(const std::string& dir, const std::vector<Pack>& packs, bool alpha, bool snowVariants) {
  int n = 0;
  for (const Pack& p : packs) {
    if (!WritePack(dir, p, false, alpha)) return -1;
    ++n;
    if (snowVariants) {
      if (!WritePack(dir, p, true, alpha)) return -1;
      ++n;
    }
  }
  std::string text = IndexText(packs), path = dir + "\\__vorlig_tiles__";
  if (!pfs::WriteFileAtomic(path.c_str(), text.data(), text.size())) {
    std::fprintf(stderr, "mkdemo: cannot write %s\n", path.c_str());
    return -1;
  }
  return n + 1;
}

}  // namespace

int GenerateTileSets() {
  for (const char* d : {"data\\tiles", "data\\tiles\\default", "data\\atiles", "data\\atiles\\default"})
    if (!pfs::MakeDir(d)) {
      std::fprintf(stderr, "mkdemo: cannot create %s\n", d);
      return -1;
    }
  // Two land packs of 2 x 2 images and one whole-texture pack; the road lies rotated in its pack.
  const std::vector<Pack> tiles = {
      {"pack_land", 2, {{"grass", kDemoGrassColour, 0, 0}, {"sand", 0xFFC8B882u, 0, 0}, {"rock", 0xFF78736Eu, 2, 0}, {"mud", 0xFF644B2Du, 0, 0}}},
      {"pack_ways", 2, {{"road", 0xFF5A5A5Au, 1, 1}, {"path", 0xFFA08255u, 0, 0}, {"swamp", 0xFF3C553Cu, 3, 0}, {"ice", 0xFFBEDCF0u, 3, 0}}},
      {"pack_snow", 1, {{"snow", 0xFFF0F0F5u, 0, 0}}},
      // The construction site: border corner and side, the inner edges and corners, the plate.
      {"pack_build", 4, {{"build_corner", 0xFF9A9C9Eu, 7, 0}, {"build_side", 0xFF9A9C9Eu, 6, 0},
                         {"build_sld", 0xFF9A9C9Eu, 8, 0}, {"build_sru", 0xFF9A9C9Eu, 8, 0},
                         {"build_sl", 0xFF9A9C9Eu, 8, 0}, {"build_su", 0xFF9A9C9Eu, 8, 0},
                         {"_1panel_0000", 0xFF9A9C9Eu, 5, 0}, {"_1panel_0001", 0xFF9A9C9Eu, 5, 0}}},
  };
  const std::vector<Pack> atiles = {
      {"pack_shore", 2, {{"shore", 0xA0D2C8A0u, 4, 0}, {"shore_b", 0xA0D2C8A0u, 4, 1}, {"shore_c", 0xA0D2C8A0u, 4, 2}, {"shore_d", 0xA0D2C8A0u, 4, 3}}},
  };
  int a = WriteSet("data\\tiles\\default", tiles, false, true);
  if (a < 0) return -1;
  int b = WriteSet("data\\atiles\\default", atiles, true, false);
  if (b < 0) return -1;
  return a + b;
}
