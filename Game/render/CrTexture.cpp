// The texture table, format choice, creation, upload and freeing.
#include "render/CrTexture.h"

#include <bit>
#include <cstring>
#include <vector>

#include "render/CrDevice.h"
#include "services/CLogManager.h"

using namespace d3d7;

// When not -1, replaces the depth asked for in crTCreate, except that a request for 24 bits stands
// when this is 32.
int crTDepth = -1;
bool crDetailTextureCaps = false;
// Above 0, crTUpload expects flat images larger by this power of two and halves them down: with 1,
// a 64 x 64 texture takes a 128 x 128 image.
int crTSizeShift = -1;
// Limits the mip chain when positive; 0 and below mean no limit.
int crTMaxMipLevels = -1;
int crTPreload = 0;

namespace {

struct Table {
  TextureEntry* entries[CR_TEXTURE_SLOTS] = {};
  std::vector<TextureFormat> formats;
  CrTextureStats stats = {0, 0, 0, 0};
};

Table& T() {
  static Table t;
  return t;
}

int Bits(uint32_t mask) { return std::popcount(mask); }

bool FitsKind(const PixelFormat& p, int kind) {
  switch (kind) {
    case CR_TKIND_OPAQUE: return (p.flags & pf::Rgb) && !(p.flags & pf::AlphaPixels);
    case CR_TKIND_ALPHA: return (p.flags & pf::AlphaPixels) != 0;
    case CR_TKIND_RGBA: return (p.flags & pf::Rgb) && (p.flags & pf::AlphaPixels);
    case CR_TKIND_BUMP: return (p.flags & pf::BumpDuDv) != 0;
    case CR_TKIND_TARGET: return (p.flags & pf::Rgb) != 0;
    default: return false;
  }
}

// The running-best cascade: each channel in turn, compared with the best of the moment, may
// make the candidate the best.
void Cascade(const TextureFormat* c, const TextureFormat** best, const uint32_t masks[4],
             int channels) {
  // A single channel with more bits is enough, even if others have fewer: 4-6-4 replaces 5-5-5
  // through green. Once the candidate is the best, the remaining channels compare it with itself
  // and change nothing.
  for (int i = 0; i < channels; ++i) {
    const PixelFormat& b = (*best)->format;
    const uint32_t bm[4] = {b.rMask, b.gMask, b.bMask, b.aMask};
    if (Bits(masks[i]) > Bits(bm[i])) *best = c;
  }
}

// Picks a device format of at most bpp / 8 bytes per texel. A preferred layout is returned as soon
// as it is met, so the device's order decides between two of them; otherwise the bit counts
// decide. Returns null when nothing fits. The result points into the format list, so it must be
// copied before that list changes.
const TextureFormat* ChooseFormat(int bpp, int kind) {
  static const TextureFormat kNone = {};
  const TextureFormat* best = &kNone;
  for (const TextureFormat& f : T().formats) {
    if (f.bytesPerPixel > bpp / 8 || !FitsKind(f.format, kind)) continue;
    const PixelFormat& p = f.format;
    const int r = Bits(p.rMask), g = Bits(p.gMask), b = Bits(p.bMask), a = Bits(p.aMask);
    const uint32_t masks[4] = {p.rMask, p.gMask, p.bMask, p.aMask};
    switch (kind) {
      case CR_TKIND_OPAQUE:
        if ((r == 8 && g == 8 && b == 8) || (r == 5 && g == 6 && b == 5)) return &f;
        Cascade(&f, &best, masks, 3);
        break;
      case CR_TKIND_ALPHA:
        if (a > Bits(best->format.aMask)) best = &f;
        break;
      case CR_TKIND_RGBA:
        if ((r == 8 && g == 8 && b == 8 && a == 8) || (r == 4 && g == 4 && b == 4 && a == 4))
          return &f;
        Cascade(&f, &best, masks, 4);
        break;
      case CR_TKIND_BUMP:
        Cascade(&f, &best, masks, 2);
        break;
      default:
        Cascade(&f, &best, masks, 3);
        break;
    }
  }
  return best == &kNone ? nullptr : best;
}

// Counts halvings of the shorter side, so the last level has a shorter side of 2, not 1: 64 x 16
// gives four levels, down to 8 x 2. The result is at least 1.
int LevelCount(int width, int height) {
  int side = width < height ? width : height, n = 0;
  while (side > 1) {
    side >>= 1;
    ++n;
  }
  if (n < 1) n = 1;
  if (crTMaxMipLevels > 0 && crTMaxMipLevels < n) n = crTMaxMipLevels;
  return n;
}

int ShiftChannel(uint32_t value, int shift) {
  return int(shift >= 0 ? value << shift : value >> -shift);
}

// Reverses crTPackTexel for one channel and returns it in 0 to 255. Full red in a 0xF800 mask
// comes back as 0xF8, since the lost low bits stay 0.
uint32_t Unpack(uint32_t texel, uint32_t mask, int shift) {
  uint32_t v = texel & mask;
  return (shift >= 0 ? v >> shift : v << -shift) & 0xFF;
}

// Copies byte by byte because a 3-byte texel is not aligned; the bytes not read stay 0.
uint32_t LoadTexel(const uint8_t* at, int bytes) {
  uint32_t v = 0;
  std::memcpy(&v, at, size_t(bytes));
  return v;
}

// Halves an image with a 2 x 2 box filter; bump texels average as signed bytes.
void Halve(const uint32_t* src, int width, int height, bool signedChannels,
           std::vector<uint32_t>* out) {
  // An odd last row or column is dropped. The output must be a different buffer from the source,
  // since it is resized and filled while the source is read.
  const int w = width / 2, h = height / 2;
  out->resize(size_t(w) * size_t(h));
  for (int y = 0; y < h; ++y) {
    const uint32_t* r0 = src + size_t(2 * y) * size_t(width);
    const uint32_t* r1 = r0 + width;
    for (int x = 0; x < w; ++x) {
      const uint32_t q[4] = {r0[2 * x], r0[2 * x + 1], r1[2 * x], r1[2 * x + 1]};
      uint32_t texel = 0;
      for (int c = 0; c < 32; c += 8) {
        int sum = 0;
        for (uint32_t t : q) {
          int v = int((t >> c) & 0xFF);
          // Bytes 0xFF, 0xFF, 1 and 1 are -1, -1, 1 and 1 here and average to 0; read as unsigned
          // they would give 128.
          if (signedChannels && v >= 128) v -= 256;
          sum += v;
        }
        // Rounds down, also for negative sums.
        int avg = sum >= 0 ? sum / 4 : -((-sum + 3) / 4);
        // A sum of -5 gives -((5 + 3) / 4) = -2, stored as 0xFE; plain division would give -1.
        texel |= uint32_t(avg & 0xFF) << c;
      }
      (*out)[size_t(y) * size_t(w) + size_t(x)] = texel;
    }
  }
}

// Builds each mip level from the one above it on the surface itself.
int MipFromSurface(TextureEntry* e) {
  const TextureFormat& f = e->format;
  Surface* upper = e->surface;
  // An own reference on the top level lets the loop release each level in the same way as it moves
  // down.
  upper->AddRef();
  int code = 0;
  for (;;) {
    SurfaceCaps want;
    want.caps2 = caps2::MipMapSubLevel;
    Surface* lower = nullptr;
    // No further level is the normal end of the chain, and code stays 0.
    if (Failed(upper->GetAttachedSurface(want, &lower)) || !lower) break;
    SurfaceDesc ud, ld;
    if (Failed(upper->Lock(nullptr, &ud, lock::ReadOnly | lock::NoSysLock))) {
      lower->Release();
      code = -2;
      break;
    }
    if (Failed(lower->Lock(nullptr, &ld, lock::WriteOnly | lock::NoSysLock))) {
      upper->Unlock(nullptr);
      lower->Release();
      code = -3;
      break;
    }
    const uint32_t masks[4] = {f.format.rMask, f.format.gMask, f.format.bMask, f.format.aMask};
    const int shifts[4] = {f.redShift, f.greenShift, f.blueShift, f.alphaShift};
    const int bpp = f.bytesPerPixel;
    // The second condition keeps the 2 x 2 block inside the upper level when its size is odd or
    // already 1.
    for (uint32_t y = 0; y < ld.height && 2 * y + 1 < ud.height; ++y) {
      const uint8_t* u0 = static_cast<const uint8_t*>(ud.surface) + size_t(2 * y) * ud.pitch;
      const uint8_t* u1 = u0 + ud.pitch;
      uint8_t* out = static_cast<uint8_t*>(ld.surface) + size_t(y) * ld.pitch;
      for (uint32_t x = 0; x < ld.width && 2 * x + 1 < ud.width; ++x) {
        const uint32_t q[4] = {LoadTexel(u0 + 2 * x * bpp, bpp), LoadTexel(u0 + (2 * x + 1) * bpp, bpp),
                               LoadTexel(u1 + 2 * x * bpp, bpp), LoadTexel(u1 + (2 * x + 1) * bpp, bpp)};
        uint32_t ch[4];
        for (int c = 0; c < 4; ++c) {
          uint32_t sum = 0;
          for (uint32_t t : q) sum += Unpack(t, masks[c], shifts[c]);
          // Averages in 8 bits and lets the packing cut the result: red 0xF8, 0xF8, 0 and 0 give
          // 0x7C, which a 5-bit channel stores as 0x78.
          ch[c] = sum >> 2;
        }
        crTStoreTexel(out + x * bpp, bpp, crTPackTexel(f, ch[0], ch[1], ch[2], ch[3]));
      }
    }
    // Both levels are unlocked before either result is judged, so a failure on one does not leave
    // the other locked.
    bool unlockUpper = !Failed(upper->Unlock(nullptr));
    bool unlockLower = !Failed(lower->Unlock(nullptr));
    upper->Release();
    // The reference from GetAttachedSurface moves on with the pointer; the release after the loop
    // drops the last one.
    upper = lower;
    if (!unlockUpper || !unlockLower) {
      code = unlockUpper ? -6 : -5;
      break;
    }
  }
  upper->Release();
  return code;
}

bool Used(TextureSlot slot) {
  return slot >= 0 && slot < CR_TEXTURE_SLOTS && T().entries[slot] != nullptr;
}

}  // namespace

// Gives the left shift that puts the top bit of an 8-bit value on the top bit of the mask: 0xF800
// gives 16 - 8 = 8, 0x1F gives 5 - 8 = -3, a right shift. An empty mask gives 0, and the masking
// in crTPackTexel then removes the channel.
int crTChannelShift(uint32_t mask) {
  if (mask == 0) return 0;
  return (32 - std::countl_zero(mask)) - 8;
}

// Expects channels of 0 to 255 and cuts the low bits that do not fit. In a 5-6-5 format, 255, 128,
// 0 becomes 0xF800 | 0x0400 = 0xFC00.
uint32_t crTPackTexel(const TextureFormat& f, uint32_t r, uint32_t g, uint32_t b, uint32_t a) {
  const PixelFormat& p = f.format;
  return (uint32_t(ShiftChannel(r, f.redShift)) & p.rMask) |
         (uint32_t(ShiftChannel(g, f.greenShift)) & p.gMask) |
         (uint32_t(ShiftChannel(b, f.blueShift)) & p.bMask) |
         (uint32_t(ShiftChannel(a, f.alphaShift)) & p.aMask);
}

void crTStoreTexel(uint8_t* at, int bytesPerPixel, uint32_t texel) {
  switch (bytesPerPixel) {
    case 1: at[0] = uint8_t(texel); break;
    case 2: std::memcpy(at, &texel, 2); break;
    case 3:
      // Written in two pieces, as a 4-byte copy would overwrite the first byte of the next texel
      // or run past the row.
      std::memcpy(at, &texel, 2);
      at[2] = uint8_t(texel >> 16);
      break;
    case 4: std::memcpy(at, &texel, 4); break;
    default: break;
  }
}

// Releases every texture still in the table before it rebuilds the format list, so slot numbers
// held by callers are empty afterwards. The peak statistics survive. With no selected device the
// list stays empty and crTCreate fails.
void crTInitFormats() {
  for (TextureEntry*& e : T().entries) {
    if (!e) continue;
    if (e->surface) e->surface->Release();
    delete e;
    e = nullptr;
  }
  T().stats.memory = 0;
  T().stats.count = 0;
  T().formats.clear();
  const D3DDeviceInfo* dev = crGetSelectedDevice();
  if (!dev) return;
  for (const PixelFormatInfo* p = dev->textureFormats; p; p = p->next) {
    TextureFormat f;
    f.bytesPerPixel = int(p->format.bitCount / 8);
    f.redShift = crTChannelShift(p->format.rMask);
    f.greenShift = crTChannelShift(p->format.gMask);
    f.blueShift = crTChannelShift(p->format.bMask);
    f.alphaShift = crTChannelShift(p->format.aMask);
    f.format = p->format;
    T().formats.push_back(f);
  }
}

int crTGetFormatCount() { return int(T().formats.size()); }

// The pointer holds until the list is cleared by crTInitFormats or crTFreeAll.
const TextureFormat* crTGetFormat(int index) {
  if (index < 0 || index >= crTGetFormatCount()) return nullptr;
  return &T().formats[size_t(index)];
}

TextureSlot crTCreate(int width, int height, int bpp, uint32_t group, int kind, uint32_t stage,
                      int dynamic, TextureSlot slot) {
  Table& t = T();
  const bool cube = (kind & CR_TKIND_CUBE) != 0;
  // A cube image stacks its six faces vertically, so 64 x 384 means faces of 64 x 64.
  if (cube) height /= 6;
  if (width <= 0 || height <= 0) return -1;
  // The requested slot is taken only when it is valid and free; otherwise the first free one is
  // used, so callers must keep the returned number.
  if (slot < 0 || slot >= CR_TEXTURE_SLOTS || t.entries[slot]) {
    slot = -1;
    for (int i = 0; i < CR_TEXTURE_SLOTS; ++i) {
      if (!t.entries[i]) {
        slot = i;
        break;
      }
    }
    if (slot < 0) return -1;
  }
  if (crTDepth != -1 && !(bpp == 24 && crTDepth == 32)) bpp = crTDepth;
  const int base = kind & 0xFF;
  if (base >= 5) return -1;
  const TextureFormat* format = ChooseFormat(bpp, base);
  DirectDraw* dd = crGetDirectDraw();
  if (!format || !dd) return -1;

  const int levels = LevelCount(width, height);
  SurfaceDesc desc;
  desc.pixelFormat = format->format;
  desc.width = uint32_t(width);
  desc.height = uint32_t(height);
  desc.mipMapCount = uint32_t(levels);
  desc.textureStage = stage;
  if (cube) {
    desc.flags = sd::Caps | sd::Height | sd::Width | sd::PixelFormat;
    desc.caps.caps = caps::Texture | caps::Complex | caps::MipMap;
    desc.caps.caps2 = caps2::CubeMap | caps2::CubeMapAllFaces;
  } else if (base == CR_TKIND_TARGET) {
    desc.flags = sd::Caps | sd::Height | sd::Width | sd::PixelFormat | sd::TextureStage;
    desc.caps.caps = caps::Texture | caps::Device3D;
    desc.mipMapCount = 0;
  } else {
    desc.flags = sd::Caps | sd::Height | sd::Width | sd::PixelFormat | sd::MipMapCount |
                 sd::TextureStage;
    desc.caps.caps = caps::Texture | caps::Complex | caps::MipMap;
    // Lets Direct3D move the texture between system and video memory by itself.
    desc.caps.caps2 = caps2::TextureManage;
  }
  desc.caps.caps2 |= dynamic ? caps2::HintDynamic : caps2::HintStatic;
  Surface* surface = nullptr;
  // The table and statistics are still untouched here, so a failed creation needs no undoing.
  if (Failed(dd->CreateSurface(desc, &surface)) || !surface) return -1;

  auto* e = new TextureEntry();
  e->format = *format;
  e->width = width;
  e->height = height;
  e->kind = base | (cube ? CR_TKIND_CUBE : 0);
  e->group = group;
  e->stage = stage;
  e->surface = surface;
  e->lockedPixels = nullptr;
  e->pitch = 0;
  e->mipCount = base == CR_TKIND_TARGET ? 1 : levels;
  int memory = 0;
  // An estimate from the level sizes, without the driver's padding. A 64 x 64 texture of 2 bytes
  // per texel has six levels: 8192 + 2048 + 512 + 128 + 32 + 8 = 10920 bytes.
  for (int i = 0, w = width, h = height; i < levels; ++i) {
    memory += w * h * format->bytesPerPixel;
    w = w > 1 ? w / 2 : 1;
    h = h > 1 ? h / 2 : 1;
  }
  e->memory = cube ? memory * 6 : memory;
  t.entries[slot] = e;
  // crTFree subtracts the same stored figure, so e->memory must not change while the entry lives.
  t.stats.memory += e->memory;
  t.stats.count += 1;
  if (t.stats.memory > t.stats.highestMemory) t.stats.highestMemory = t.stats.memory;
  if (t.stats.count > t.stats.highestCount) t.stats.highestCount = t.stats.count;
  return slot;
}

// Writes one level from 0xAARRGGBB texels packed without gaps. The image must hold as many texels
// as the level itself has, since the loops take their size from the locked surface. A missing
// level returns 0, a missing face -21, a failed lock -3.
int crTWriteLevel(TextureSlot slot, const uint32_t* image, int level, int face) {
  if (!Used(slot)) return -1;
  TextureEntry* e = T().entries[slot];
  Surface* s = e->surface;
  s->AddRef();
  // Bit 0x10000 says that the low three bits name a cube face. Face 0 is the surface itself, so it
  // needs no lookup; the others are attached to it.
  if (face & 0x10000) {
    const int index = face & 7;
    if (index > 5) {
      s->Release();
      return -21;
    }
    if (index > 0) {
      SurfaceCaps want;
      want.caps2 = caps2::CubeMapPositiveX << index;
      Surface* f = nullptr;
      if (Failed(s->GetAttachedSurface(want, &f)) || !f) {
        s->Release();
        return -21;
      }
      s->Release();
      s = f;
    }
  }
  for (int i = 0; i < level; ++i) {
    SurfaceCaps want;
    want.caps2 = caps2::MipMapSubLevel;
    Surface* next = nullptr;
    HResult hr = s->GetAttachedSurface(want, &next);
    // Each step gives up the level above once the next has been fetched, so one reference is held
    // at a time.
    s->Release();
    if (Failed(hr) || !next) return 0;  // no such level: nothing to write
    s = next;
  }
  SurfaceDesc d;
  if (Failed(s->Lock(nullptr, &d, lock::WriteOnly | lock::NoSysLock))) {
    s->Release();
    return -3;
  }
  const TextureFormat& f = e->format;
  const PixelFormat& p = f.format;
  const int bpp = f.bytesPerPixel;
  const int w = int(d.width), h = int(d.height);
  for (int y = 0; y < h; ++y) {
    uint8_t* out = static_cast<uint8_t*>(d.surface) + size_t(y) * size_t(d.pitch);
    const uint32_t* in = image + size_t(y) * size_t(w);
    for (int x = 0; x < w; ++x) {
      const uint32_t c = in[x];
      // Red starts at bit 16 of the source, so one combined shift moves it into place: for 5-6-5,
      // 8 - 16 = -8 takes 0x00FF0000 to 0xFF00, and the mask leaves 0xF800.
      const uint32_t texel = (uint32_t(ShiftChannel(c, f.redShift - 16)) & p.rMask) |
                             (uint32_t(ShiftChannel(c, f.greenShift - 8)) & p.gMask) |
                             (uint32_t(ShiftChannel(c, f.blueShift)) & p.bMask) |
                             (uint32_t(ShiftChannel(c, f.alphaShift - 24)) & p.aMask);
      crTStoreTexel(out + size_t(x) * size_t(bpp), bpp, texel);
    }
  }
  s->Unlock(nullptr);
  s->Release();
  return 0;
}

// With an image, level 0 is written from it and each further level from a halved copy. With null,
// the lower levels are rebuilt from what the surface already holds at the top.
int crTUpload(TextureSlot slot, const uint32_t* image) {
  if (!Used(slot)) return -1;
  TextureEntry* e = T().entries[slot];
  if (!image) return MipFromSurface(e);
  const bool cube = (e->kind & CR_TKIND_CUBE) != 0;
  const bool bump = (e->kind & 0xFF) == CR_TKIND_BUMP;
  int w = e->width, h = e->height;
  std::vector<uint32_t> a, b;
  const uint32_t* level = image;
  if (!cube && crTSizeShift > 0) {
    int sw = w << crTSizeShift, sh = h << crTSizeShift;
    for (int i = 0; i < crTSizeShift; ++i) {
      Halve(level, sw, sh, bump, &a);
      // After the swap the current image lies in b and the next Halve fills a, so source and
      // target stay apart.
      a.swap(b);
      level = b.data();
      sw /= 2;
      sh /= 2;
    }
  }
  if (cube) {
    // Each face is halved on its own, so the stack stays six squares.
    std::vector<uint32_t> faces(level, level + size_t(w) * size_t(h) * 6);
    // w and h shrink together with lv, so the image size keeps step with the level being written.
    for (int lv = 0; w > 1 && h > 1 && lv < e->mipCount; ++lv) {
      for (int i = 0; i < 6; ++i)
        if (crTWriteLevel(slot, faces.data() + size_t(i) * size_t(w) * size_t(h), lv,
                          0x10000 | i) != 0)
          return 0;
      std::vector<uint32_t> next;
      for (int i = 0; i < 6; ++i) {
        Halve(faces.data() + size_t(i) * size_t(w) * size_t(h), w, h, bump, &a);
        next.insert(next.end(), a.begin(), a.end());
      }
      faces.swap(next);
      w /= 2;
      h /= 2;
    }
    return 0;
  }
  for (int lv = 0; w > 1 && h > 1 && lv < e->mipCount; ++lv) {
    int code = crTWriteLevel(slot, level, lv, 0);
    if (code != 0) return code;
    // Nothing would use another halving after the last level.
    if (lv + 1 >= e->mipCount) break;
    Halve(level, w, h, bump, &a);
    a.swap(b);
    level = b.data();
    w /= 2;
    h /= 2;
  }
  return 0;
}

// Needs a preceding crTLock and writes to the top level alone; after crTUnlock, crTUpload with a
// null image brings the lower levels up to date. Channels keep their low 8 bits, so 256 becomes 0.
int crTPutPixel(TextureSlot slot, int x, int y, int r, int g, int b, int a) {
  if (slot < 0 || slot >= CR_TEXTURE_SLOTS) return -1;
  TextureEntry* e = T().entries[slot];
  if (!e) return -2;
  if (!e->lockedPixels) return -3;
  // Writers poke from their own loops; a point outside the texture is dropped.
  if (x < 0 || y < 0 || x >= e->width || y >= e->height) return -4;
  const TextureFormat& f = e->format;
  crTStoreTexel(e->lockedPixels + size_t(y) * size_t(e->pitch) + size_t(x) * size_t(f.bytesPerPixel),
                f.bytesPerPixel, crTPackTexel(f, uint32_t(r) & 0xFF, uint32_t(g) & 0xFF,
                                              uint32_t(b) & 0xFF, uint32_t(a) & 0xFF));
  return 0;
}

int crTLock(TextureSlot slot) {
  if (slot < 0 || slot >= CR_TEXTURE_SLOTS) return -1;
  TextureEntry* e = T().entries[slot];
  if (!e || !e->surface) return -2;
  // Locks are not counted: a second call succeeds without locking again, and a single crTUnlock
  // ends them both.
  if (e->lockedPixels) return 0;
  SurfaceDesc d;
  if (Failed(e->surface->Lock(nullptr, &d, lock::WriteOnly | lock::Wait)) || !d.surface) return -3;
  e->lockedPixels = static_cast<uint8_t*>(d.surface);
  e->pitch = static_cast<int>(d.pitch);
  return 0;
}

int crTUnlock(TextureSlot slot) {
  if (slot < 0 || slot >= CR_TEXTURE_SLOTS) return -1;
  TextureEntry* e = T().entries[slot];
  if (!e || !e->surface) return -2;
  if (!e->lockedPixels) return -3;
  e->surface->Unlock(nullptr);
  // A null pointer is the mark for unlocked that crTPutPixel and crTLock test.
  e->lockedPixels = nullptr;
  return 0;
}

int crTFree(TextureSlot slot) {
  if (!Used(slot)) return -1;
  Table& t = T();
  TextureEntry* e = t.entries[slot];
  if (e->surface) e->surface->Release();
  // The current figures go down while the peaks stay for the report in crTFreeAll.
  t.stats.memory -= e->memory;
  t.stats.count -= 1;
  delete e;
  t.entries[slot] = nullptr;
  return 0;
}

// Frees each texture that shares at least one bit with the mask, so 0x3 takes groups 0x1 and 0x2.
// A group of 0 matches no mask. Returns how many were freed.
int crTFreeGroup(uint32_t mask) {
  int freed = 0;
  for (int i = 0; i < CR_TEXTURE_SLOTS; ++i) {
    const TextureEntry* e = T().entries[i];
    if (e && (e->group & mask) && crTFree(i) == 0) ++freed;
  }
  return freed;
}

void crTFreeAll() {
  crTFreeGroup(0xFFFFFFFFu);
  // A texture made with no group bits would otherwise outlive its device.
  for (int i = 0; i < CR_TEXTURE_SLOTS; ++i) crTFree(i);
  T().formats.clear();
  const CrTextureStats& s = T().stats;
  LogGeneral("------- CR Texture statistics --------\n");
  // Rounds up to whole kilobytes: 2049 bytes are reported as 3.
  LogGeneral("Max. texture memory used: %d kB\n", (s.highestMemory + 1023) / 1024);
  LogGeneral("Max. texture count used:  %d\n", s.highestCount);
  LogGeneral("--------------------------------------\n");
}

TextureEntry* crTGetEntry(TextureSlot slot) { return Used(slot) ? T().entries[slot] : nullptr; }

Surface* crTGetSurface(TextureSlot slot) {
  const TextureEntry* e = crTGetEntry(slot);
  return e ? e->surface : nullptr;
}

// Puts a surface made elsewhere into a slot, replacing what was there; null just empties the slot.
// The old entry is released first, so the caller must hold a reference of its own in case it is
// the same surface.
void crTSetSurface(TextureSlot slot, Surface* surface) {
  if (slot < 0 || slot >= CR_TEXTURE_SLOTS) return;
  if (Used(slot)) crTFree(slot);
  if (!surface) return;
  auto* e = new TextureEntry();
  e->format = {};
  surface->GetPixelFormat(&e->format.format);
  SurfaceDesc d;
  surface->GetSurfaceDesc(&d);
  e->width = int(d.width);
  e->height = int(d.height);
  e->kind = 0;
  e->group = CR_TGROUP_PERMANENT;
  e->stage = 0;
  // Counted as a texture but not as texture memory.
  e->memory = 0;
  e->surface = surface;
  e->lockedPixels = nullptr;
  e->pitch = 0;
  e->mipCount = 1;
  // The entry's own reference, given back by the Release in crTFree; the caller still has to
  // release its own.
  surface->AddRef();
  T().entries[slot] = e;
  T().stats.count += 1;
}

CrTextureStats crTGetStats() { return T().stats; }
