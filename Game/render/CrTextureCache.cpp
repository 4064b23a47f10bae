// crTGet and the texture file loaders.
#include "render/CrTextureCache.h"

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "render/CrDevice.h"
#include "render/FxtFile.h"
#include "services/CLogManager.h"
#include "services/StrDup.h"
#include "services/TgaImage.h"

using namespace d3d7;

namespace {

// Finds textures by directory and name in the slot table and loads them from disk when no slot
// holds them. The caller's directory is combined with four suffixes kept here; all four results
// are looked up in the table before one of them is tried on disk. Loading picks a file loader by
// extension, which turns the file into 32-bit ARGB texels, creates a slot and uploads them. The
// requested directory and name are then written into the slot's entry, and later lookups compare
// against that record.
struct Subdirs {
  std::string text[4] = {"", "common", "..\\common", "..\\..\\common"};
};

Subdirs& S() {
  static Subdirs s;
  return s;
}

bool CubeMapsSupported() {
  const D3DDeviceInfo* dev = crGetSelectedDevice();
  return dev && (dev->desc.triCaps.textureCaps & texcaps::CubeMap) != 0;
}

// Search and record both use this spelling, so they match: "data\textures" with "..\common"
// becomes "data\common". An empty suffix adds no backslash and a null dir counts as empty. The
// char buffer is there because crTNormalisePath edits in place.
std::string Normalised(const char* dir, const std::string& suffix) {
  std::string d = dir ? dir : "";
  if (!suffix.empty()) d += "\\" + suffix;
  std::vector<char> buf(d.begin(), d.end());
  buf.push_back('\0');
  crTNormalisePath(buf.data());
  return buf.data();
}

// No extension is added: a texture asked for as "test" is stored as "test" even when it came from
// test.tga.
std::string RecordedName(const char* name) {
  std::string n = name ? name : "";
  if (!n.empty() && n.back() == '.') n.pop_back();
  return n;
}

// Must run after the upload, so that a preload sends finished texels to video memory.
void Record(TextureSlot slot, const char* dir, const char* name) {
  TextureEntry* e = crTGetEntry(slot);
  if (!e) return;
  e->directory = dir ? dir : "";
  e->name = RecordedName(name);
  if (crTPreload && e->surface && crGetDevice()) crGetDevice()->PreLoad(e->surface);
}

// TGA pixels (rows from the top) to ARGB texels; 8-bit values are the alpha of white.
void ToTexels(const TgaImage& img, int width, int height, int outWidth, int outHeight,
              std::vector<uint32_t>* out) {
  const int bpp = img.Header().bitsPerPixel / 8;
  const uint8_t* px = img.Pixels();
  // Only the overlap of both sizes is copied; in a vector that was empty, texels beyond the source
  // stay zero.
  out->resize(size_t(outWidth) * size_t(outHeight));
  for (int y = 0; y < outHeight && y < height; ++y) {
    const uint8_t* row = px + size_t(y) * size_t(width) * size_t(bpp);
    uint32_t* o = out->data() + size_t(y) * size_t(outWidth);
    for (int x = 0; x < outWidth && x < width; ++x) {
      const uint8_t* p = row + size_t(x) * size_t(bpp);
      switch (bpp) {
        case 1: o[x] = uint32_t(p[0]) << 24 | 0xFFFFFFu; break;
        // The file stores blue, green, red: bytes 10 20 30 (hex) give 0xFF302010.
        case 3: o[x] = 0xFF000000u | uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0]; break;
        default: std::memcpy(&o[x], p, 4); break;
      }
    }
  }
}

// Other depths, such as 16, give -1, and the loaders then refuse the file before a slot is taken.
int KindOfDepth(int bits) {
  switch (bits) {
    case 8: return CR_TKIND_ALPHA;
    case 24: return CR_TKIND_OPAQUE;
    case 32: return CR_TKIND_RGBA;
    default: return -1;
  }
}

// Rounds down: 4 and 7 both give 2, while 0 and 1 give 0.
int FloorLog2(int v) {
  int n = 0;
  while (v > 1) {
    v >>= 1;
    ++n;
  }
  return n;
}

using Loader = TextureSlot (*)(const char* path, uint32_t group, TextureSlot slot);

}  // namespace

// Each pass cuts from the backslash before a component up to the end of the ".." after it, so the
// string shrinks until no pair is left. A component with no backslash before it stays:
// "data\..\common" and a leading "..\" are unchanged.
void crTNormalisePath(char* path) {
  for (;;) {
    char* at = path[0] ? std::strstr(path + 1, "\\..\\") : nullptr;
    if (!at) return;
    char* back = nullptr;
    for (char* p = at - 1; p >= path; --p) {
      if (*p == '\\') {
        back = p;
        break;
      }
    }
    if (!back) return;
    std::memmove(back, at + 3, std::strlen(at + 3) + 1);
  }
}

// Null stores an empty suffix, which makes that step search the caller's directory itself. Other
// indices are ignored, and longer text is cut to 255 characters.
void crTSetSubdir(const char* text, int index) {
  if (index < 0 || index > 3) return;
  std::string t = text ? text : "";
  if (t.size() > 255) t.resize(255);
  S().text[index] = t;
}

// Compares without regard to case and does not normalise dir, so callers must pass it in the
// recorded form. The lowest matching slot wins.
TextureSlot crTFind(const char* dir, const char* name) {
  const char* d = dir ? dir : "";
  const char* n = name ? name : "";
  for (int i = 0; i < CR_TEXTURE_SLOTS; ++i) {
    const TextureEntry* e = crTGetEntry(i);
    if (e && StrCmpNoCase(e->name.c_str(), n) == 0 && StrCmpNoCase(e->directory.c_str(), d) == 0)
      return i;
  }
  return -1;
}

// A texture already loaded from any of the four directories wins over a file in an earlier one,
// because loading starts only after all four lookups fail. A hit keeps the group it was created
// with.
TextureSlot crTGet(const char* dir, const char* name, uint32_t group) {
  if (!crGetDirectDraw()) return -1;
  for (const std::string& suffix : S().text) {
    TextureSlot slot = crTFind(Normalised(dir, suffix).c_str(), name);
    if (slot >= 0) return slot;
  }
  for (const std::string& suffix : S().text) {
    TextureSlot slot = crTLoad(Normalised(dir, suffix).c_str(), name, group, -1);
    if (slot >= 0) {
      LogGeneral("crTGet: loaded %s\\%s, index is %4d\n", dir, name, slot);
      return slot;
    }
  }
  LogGeneral("crTGet: failed to create %s\\%s\n", dir, name);
  return -1;
}

// A hit depends on directory and name alone; type and scale count only when the map has to be
// created.
TextureSlot crTGetBumpmap(const char* dir, const char* name, uint32_t group, int type,
                          float scale) {
  if (!crGetDirectDraw()) return -1;
  for (const std::string& suffix : S().text) {
    TextureSlot slot = crTFind(Normalised(dir, suffix).c_str(), name);
    if (slot >= 0) return slot;
  }
  for (const std::string& suffix : S().text) {
    TextureSlot slot =
        crTCreateBumpmap(Normalised(dir, suffix).c_str(), name, group, type, scale, -1);
    if (slot >= 0) {
      LogGeneral("crTGetBumpmap: loaded %s\\%s, index is %4d\n", dir, name, slot);
      return slot;
    }
  }
  LogGeneral("crTGetBumpmap: failed to create %s\\%s\n", dir, name);
  return -1;
}

// A name ending in a usable known extension is tried with that loader only. Otherwise the
// extensions are appended in the order .env, .tga, .fxt and the first success wins. Without cube
// map support, "sky.env" falls through to "sky.env.tga" and "sky.env.fxt".
TextureSlot crTLoad(const char* dir, const char* name, uint32_t group, TextureSlot slot) {
  if (!crGetDirectDraw()) return -1;
  std::string path = dir ? dir : "";
  if (name && name[0]) {
    path += "\\";
    path += name;
  }
  TextureSlot result = -1;
  bool final = false;
  if (path.size() > 5) {
    const char* ext = path.c_str() + path.size() - 4;
    if (StrCmpNoCase(ext, ".tga") == 0) {
      result = crTCreateTga(path.c_str(), group, slot);
      final = true;
    } else if (StrCmpNoCase(ext, ".fxt") == 0) {
      result = crTCreateFxt(path.c_str(), group, slot);
      final = true;
    } else if (StrCmpNoCase(ext, ".env") == 0 && CubeMapsSupported()) {
      result = crTCreateEnv(path.c_str(), group, slot);
      final = true;
    }
  }
  if (!final) {
    struct Probe {
      const char* ext;
      Loader load;
      bool wanted;
    } probes[] = {{".env", crTCreateEnv, CubeMapsSupported()},
                  {".tga", crTCreateTga, true},
                  {".fxt", crTCreateFxt, true}};
    for (const Probe& p : probes) {
      if (!p.wanted) continue;
      result = p.load((path + p.ext).c_str(), group, slot);
      if (result >= 0) break;
    }
  }
  if (result < 0) return -1;
  Record(result, dir, name);
  return result;
}

TextureSlot crTReload(TextureSlot slot, const char* dir, const char* name) {
  const TextureEntry* e = crTGetEntry(slot);
  if (!e) return -1;
  // Read before crTFree, since the entry no longer describes a texture afterwards. The old texture
  // is gone even if the load then fails.
  uint32_t group = e->group;
  crTFree(slot);
  return crTLoad(dir, name, group, slot);
}

TextureSlot crTCreateTga(const char* path, uint32_t group, TextureSlot slot) {
  LogGeneral("crTCreateTga: %s\n", path);
  TgaImage img;
  if (img.Load(path) != TgaImage::kOk) return -1;
  const int bits = img.Header().bitsPerPixel;
  const int kind = KindOfDepth(bits);
  if (kind < 0) return -1;
  int width = img.Header().width, height = img.Header().height;
  if (width <= 0 || height <= 0) return -1;

  int reduce = 0;
  if (const D3DDeviceInfo* dev = crGetSelectedDevice()) {
    const int maxW = int(dev->desc.maxTextureWidth), maxH = int(dev->desc.maxTextureHeight);
    if ((maxW > 0 && width > maxW) || (maxH > 0 && height > maxH)) {
      // The side needing more halvings decides: 4096 x 1024 with a limit of 1024 gives 2 and 0, so
      // the image is halved twice.
      int dw = maxW > 0 ? FloorLog2(width / maxW) : 0;
      int dh = maxH > 0 ? FloorLog2(height / maxH) : 0;
      reduce = dw > dh ? dw : dh;
    }
  }
  // crTUpload works with this global, so it is raised only for this one image. A return added
  // before the restore below would shrink later textures too.
  const int savedShift = crTSizeShift;
  // The larger of both reductions applies, not their sum: a shift of 1 with a needed 2 gives 2.
  if (reduce != 0 && !(crTSizeShift != -1 && crTSizeShift >= reduce)) crTSizeShift = reduce;
  const int shift = crTSizeShift > 0 ? crTSizeShift : 0;
  const int tw = width >> shift, th = height >> shift;
  TextureSlot result = -1;
  if (tw > 0 && th > 0) {
    result = crTCreate(tw, th, bits, group, kind, 0, 0, slot);
    if (result >= 0) {
      // The upload halves an image of exactly (tw, th) << shift texels.
      std::vector<uint32_t> texels;
      // With one halving, a width of 1025 gives tw 512, so 1024 texels a row are passed on and the
      // last column is dropped.
      ToTexels(img, width, height, tw << shift, th << shift, &texels);
      crTUpload(result, texels.data());
    }
  }
  crTSizeShift = savedShift;
  return result;
}

TextureSlot crTCreateFxt(const char* path, uint32_t group, TextureSlot slot) {
  uint32_t w = 0, h = 0;
  int kind = 0;
  std::vector<uint32_t> texels;
  if (Fxt1ReadFile(path, &w, &h, &texels, &kind) != 0) return -1;
  const int shift = crTSizeShift > 0 ? crTSizeShift : 0;
  const int tw = int(w) >> shift, th = int(h) >> shift;
  // A side halved down to nothing fails here, before a slot is taken.
  if (tw <= 0 || th <= 0) return -1;
  TextureSlot result = crTCreate(tw, th, 32, group, kind, 0, 0, slot);
  if (result < 0) return -1;
  if (shift > 0) {
    // Crop to whole multiples of the reduction so rows keep their stride.
    std::vector<uint32_t> cropped(size_t(tw << shift) * size_t(th << shift));
    for (int y = 0; y < (th << shift); ++y)
      std::memcpy(&cropped[size_t(y) * size_t(tw << shift)], &texels[size_t(y) * w],
                  size_t(tw << shift) * 4);
    texels.swap(cropped);
  }
  crTUpload(result, texels.data());
  return result;
}

TextureSlot crTCreateEnv(const char* path, uint32_t group, TextureSlot slot) {
  TgaImage img;
  if (img.Load(path) != TgaImage::kOk) return -1;
  const int bits = img.Header().bitsPerPixel;
  const int kind = KindOfDepth(bits);
  const int width = img.Header().width, height = img.Header().height;
  // The six faces lie one below the other in a single image, so a width of 128 needs a height of
  // 768.
  if (kind < 0 || width <= 0 || height != width * 6) return -1;
  TextureSlot result = crTCreate(width, height, bits, group, kind | CR_TKIND_CUBE, 0, 0, slot);
  if (result < 0) return -1;
  std::vector<uint32_t> texels;
  ToTexels(img, width, height, width, height, &texels);
  crTUpload(result, texels.data());
  return result;
}

// Always appends ".tga", so name comes without extension. The depth is checked before crTCreate,
// so a -2 leaves the table untouched.
TextureSlot crTCreateBumpmap(const char* dir, const char* name, uint32_t group, int type,
                             float scale, TextureSlot slot) {
  std::string path = std::string(dir ? dir : "") + "\\" + (name ? name : "") + ".tga";
  TgaImage img;
  if (img.Load(path.c_str()) != TgaImage::kOk) return -1;
  const int w = img.Header().width, h = img.Header().height, bits = img.Header().bitsPerPixel;
  const uint8_t* px = img.Pixels();
  std::vector<uint32_t> texels(size_t(w) * size_t(h));
  TextureSlot result;
  if (type == 1) {
    if (bits != 8) return -2;
    result = crTCreate(w, h, 32, group, CR_TKIND_OPAQUE, 0, 0, slot);
    if (result < 0) return -3;
    // The neighbours in order around the texel. Consecutive pairs must keep this turning
    // direction, as reversing it would flip the sign of the normal's z.
    static const int kAround[8][2] = {{0, -1}, {1, -1}, {1, 0}, {1, 1},
                                      {0, 1},  {-1, 1}, {-1, 0}, {-1, -1}};
    for (int y = 0; y < h; ++y) {
      for (int x = 0; x < w; ++x) {
        const float here = px[size_t(y) * size_t(w) + size_t(x)];
        float v[8][3];
        for (int i = 0; i < 8; ++i) {
          const int nx = x + kAround[i][0], ny = y + kAround[i][1];
          v[i][0] = float(kAround[i][0]);
          v[i][1] = float(kAround[i][1]);
          // A neighbour outside the image counts as level with this texel; the du/dv branch wraps
          // around instead.
          v[i][2] = (nx < 0 || ny < 0 || nx >= w || ny >= h)
                        ? 0.0f
                        : scale * (float(px[size_t(ny) * size_t(w) + size_t(nx)]) - here);
        }
        float n[3] = {0, 0, 0};
        // Sums the cross products of neighbouring offset vectors, which averages the eight
        // triangles around the texel, weighted by area.
        for (int i = 0; i < 8; ++i) {
          const float* a = v[i];
          const float* b = v[(i + 1) % 8];
          n[0] += a[1] * b[2] - a[2] * b[1];
          n[1] += a[2] * b[0] - a[0] * b[2];
          n[2] += a[0] * b[1] - a[1] * b[0];
        }
        const float len = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
        if (len > 0.0f) {
          for (float& c : n) c /= len;
        } else {
          n[0] = n[1] = 0.0f;
          n[2] = 1.0f;
        }
        // Maps -1..1 to 0..255. A flat area has the normal (0, 0, 1) and becomes 0x7F7FFF.
        auto q = [](float c) { return uint32_t(std::floor((c + 1.0f) / 2.0f * 255.0f)) & 0xFF; };
        texels[size_t(y) * size_t(w) + size_t(x)] = q(n[0]) << 16 | q(n[1]) << 8 | q(n[2]);
      }
    }
  } else if (type == 0) {
    if (bits != 24) return -2;
    result = crTCreate(w, h, 32, group, CR_TKIND_BUMP, 0, 0, slot);
    if (result < 0) return -3;
    // Wraps coordinates so that the map tiles; adding h or w first keeps -1 from giving a negative
    // remainder.
    auto at = [&](int x, int y) { return px + (size_t((y + h) % h) * size_t(w) + size_t((x + w) % w)) * 3; };
    for (int y = 0; y < h; ++y) {
      for (int x = 0; x < w; ++x) {
        // Slopes come from the red byte of the neighbours on both sides. With scale 1, 30 on the
        // right and 33 on the left give -3, stored as 0xFD; green goes unchanged into the low
        // byte.
        const int du = int(scale * float(int(at(x + 1, y)[2]) - int(at(x - 1, y)[2])));
        const int dv = int(scale * float(int(at(x, y + 1)[2]) - int(at(x, y - 1)[2])));
        texels[size_t(y) * size_t(w) + size_t(x)] =
            uint32_t(int8_t(du) & 0xFF) << 16 | uint32_t(int8_t(dv) & 0xFF) << 8 | at(x, y)[1];
      }
    }
  } else {
    return -1;
  }
  crTUpload(result, texels.data());
  // crTGetBumpmap does not go through crTLoad, so the entry is named here for later lookups to
  // find.
  Record(result, dir, name);
  return result;
}

// The first name goes through the extension probing, the second straight to the TGA loader.
void crTLoadTestTextures() {
  crTGet("data", "test", CR_TGROUP_PERMANENT);
  crTGet("data", "atest.tga", CR_TGROUP_PERMANENT);
}
