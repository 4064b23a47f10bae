// The texture table on the recording fake: format choice, creation, upload, pixels, freeing.
#include <cstring>
#include <filesystem>
#include <vector>

#include "CrFakeFixture.h"
#include "render/CrTexture.h"
#include "services/LogCapture.h"

using namespace d3d7;
using crtest::CrFake;

namespace {

// The three settings reset in TearDown are globals of the renderer. A test that stops at a failed
// ASSERT would otherwise hand its values to the next one.
struct Textures : CrFake {
  LogCapture log;
  void TearDown() override {
    crTDepth = -1;
    crTSizeShift = -1;
    crTMaxMipLevels = -1;
    CrFake::TearDown();
  }
  // The device lists the formats in the given order (enumeration prepends, so they go in
  // reverse).
  void Formats(std::vector<PixelFormat> list) {
    // The list is read when the device is enumerated, so this must be called before Open.
    fake.textureFormats.assign(list.rbegin(), list.rend());
    std::filesystem::remove(dir.path() + "/cr_cache.bin");  // enumerate again
  }
  // Reads texel (x, y) of a level.
  uint32_t Texel(TextureSlot slot, int level, int x, int y) {
    Surface* s = crTGetSurface(slot);
    // Every step of the walk releases the surface it leaves. The extra reference makes that right
    // for level 0 too, whose own reference belongs to the texture table.
    s->AddRef();
    for (int i = 0; i < level; ++i) {
      SurfaceCaps want;
      want.caps2 = caps2::MipMapSubLevel;
      Surface* next = nullptr;
      s->GetAttachedSurface(want, &next);
      s->Release();
      s = next;
      // The result of a level that does not exist. It has more than 16 bits, so it cannot be
      // mistaken for a packed 16-bit texel.
      if (!s) return 0xDEADBEEF;
    }
    SurfaceDesc d;
    s->Lock(nullptr, &d, lock::ReadOnly);
    const int bpp = int(d.pixelFormat.bitCount / 8);
    // A 16-bit texel fills the two low bytes, so the rest must start at zero for the comparison.
    uint32_t v = 0;
    std::memcpy(&v, static_cast<uint8_t*>(d.surface) + y * d.pitch + x * bpp, size_t(bpp));
    s->Unlock(nullptr);
    s->Release();
    return v;
  }
};

// Compares what decides the layout of a texel and ignores the other fields of the format.
bool SameMasks(const PixelFormat& a, const PixelFormat& b) {
  return a.rMask == b.rMask && a.gMask == b.gMask && a.bMask == b.bMask && a.aMask == b.aMask &&
         a.bitCount == b.bitCount;
}

PixelFormat X4R4G4B4() { return standard::RgbFormat(16, 0xF00, 0xF0, 0xF, 0); }
PixelFormat R3G3B2() { return standard::RgbFormat(8, 0xE0, 0x1C, 0x3, 0); }

// Each row lists the formats of a device and the one that must be chosen. Alpha kind 1 compares
// the alpha bits: of 1, 4 and 8 it takes 8. Opaque kind 0 compares the colour channels, so 4-4-4
// beats 3-3-2. A kind without a fitting format fails instead of taking a poorer one.
TEST_F(Textures, FormatChoiceByKindAndDepth) {
  struct Case {
    const char* what;
    std::vector<PixelFormat> list;
    int bpp, kind, depth;
    int expected;  // index into list, -1 none
  } cases[] = {
      {"opaque 32-bit", {standard::X8R8G8B8(), standard::R5G6B5()}, 32, 0, -1, 0},
      {"opaque with depth 16", {standard::X8R8G8B8(), standard::R5G6B5()}, 32, 0, 16, 1},
      {"24-bit source keeps 24 under depth 32", {standard::X8R8G8B8(), standard::R5G6B5()}, 24, 0, 32, 1},
      {"alpha kinds prefer the first exact match", {standard::A4R4G4B4(), standard::A8R8G8B8()}, 32, 2, -1, 0},
      {"any alpha takes the most alpha bits", {standard::A1R5G5B5(), standard::A4R4G4B4(), standard::A8R8G8B8()}, 32, 1, -1, 2},
      {"opaque cascade over red, green, blue", {R3G3B2(), X4R4G4B4()}, 32, 0, -1, 1},
      {"no alpha format for an alpha kind", {standard::X8R8G8B8()}, 32, 2, -1, -1},
      {"no bump format", {standard::X8R8G8B8(), standard::A8R8G8B8()}, 32, 3, -1, -1},
      {"a kind of 5 or more", {standard::X8R8G8B8()}, 32, 5, -1, -1},
      {"render target", {standard::A8R8G8B8(), standard::X8R8G8B8()}, 32, 4, -1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The choice depends on the list of the open device, so each case opens it afresh and shuts it
    // down at the end.
    Formats(c.list);
    ASSERT_EQ(Open(), 0);
    crTDepth = c.depth;
    TextureSlot slot = crTCreate(16, 16, c.bpp, 1, c.kind, 0, 0, -1);
    if (c.expected < 0) {
      EXPECT_EQ(slot, -1);
    } else {
      ASSERT_GE(slot, 0);
      // Compares the masks and not a table index, so the check does not depend on the order in
      // which the device was enumerated.
      EXPECT_TRUE(SameMasks(crTGetEntry(slot)->format.format, c.list[size_t(c.expected)]));
    }
    crTDepth = -1;
    crShutdown();
  }
}

TEST_F(Textures, ChannelShiftsOfTheFormatTable) {
  Formats({standard::R5G6B5(), standard::A8R8G8B8()});
  ASSERT_EQ(Open(), 0);
  ASSERT_EQ(crTGetFormatCount(), 2);
  const TextureFormat* f = crTGetFormat(0);
  EXPECT_EQ(f->bytesPerPixel, 2);
  // A shift moves the top bit of an 8-bit channel, bit 7, to the top bit of its mask. Red ends at
  // bit 15, giving 8, and green at bit 10, giving 3. Blue ends at bit 4, giving -3, which means a
  // shift to the right. A missing alpha channel gives 0.
  EXPECT_EQ(f->redShift, 8);
  EXPECT_EQ(f->greenShift, 3);
  EXPECT_EQ(f->blueShift, -3);
  EXPECT_EQ(f->alphaShift, 0);
  EXPECT_EQ(crTGetFormat(1)->alphaShift, 24);
}

TEST_F(Textures, MipLevelsSlotsAndMemory) {
  ASSERT_EQ(Open(), 0);
  // For 256 x 64 the chain stops at 8 x 2, before the short side reaches 1, which makes 6 levels.
  // Memory adds up all of them at 4 bytes per texel: 4 x 21840 = 87360. A limit of 1 leaves just
  // the base level.
  struct {
    int w, h, maxMips;
    uint32_t levels;
    int memory;
  } cases[] = {{1, 1, -1, 1, 4}, {256, 64, -1, 6, 4 * (256 * 64 + 128 * 32 + 64 * 16 + 32 * 8 + 16 * 4 + 8 * 2)},
               {512, 512, 1, 1, 4 * 512 * 512}};
  for (const auto& c : cases) {
    crTMaxMipLevels = c.maxMips;
    TextureSlot slot = crTCreate(c.w, c.h, 32, 1, 0, 0, 0, -1);
    ASSERT_GE(slot, 0);
    EXPECT_EQ(fake.Last("DirectDraw::CreateSurface") ? crTGetEntry(slot)->mipCount : 0, int(c.levels));
    EXPECT_EQ(crTGetEntry(slot)->memory, c.memory);
    crTFree(slot);
  }
  crTMaxMipLevels = -1;

  // The last argument asks for a slot, and -1 leaves the choice to the table.
  TextureSlot a = crTCreate(8, 8, 32, 1, 0, 0, 0, 7);
  EXPECT_EQ(a, 7);
  EXPECT_EQ(crTCreate(8, 8, 32, 1, 0, 0, 0, 7), 0);  // taken: the first free slot
  EXPECT_EQ(crTCreate(8, 8, 32, 1, 0, 0, 0, -1), 1);
  CrTextureStats s = crTGetStats();
  EXPECT_EQ(s.count, 3);
  EXPECT_GE(s.highestCount, 3);
  EXPECT_EQ(crTFree(7), 0);
  EXPECT_EQ(crTFree(7), -1);
  EXPECT_EQ(crTFree(2048), -1);
  EXPECT_EQ(crTGetStats().count, 2);
  EXPECT_EQ(crTGetStats().highestCount, s.highestCount);  // never goes down

  fake.FailNext("DirectDraw::CreateSurface");
  // A failed creation must leave nothing behind: slot 9 stays empty and the count stays at 2.
  EXPECT_EQ(crTCreate(8, 8, 32, 1, 0, 0, 0, 9), -1);
  EXPECT_EQ(crTGetEntry(9), nullptr);
  EXPECT_EQ(crTGetStats().count, 2);
}

TEST_F(Textures, UploadPacksEachLevelWithABoxFilter) {
  Formats({standard::R5G6B5(), standard::A8R8G8B8()});
  ASSERT_EQ(Open(), 0);
  // 4 x 4: the left half red, the right half blue with one green texel.
  std::vector<uint32_t> img(16);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x) img[size_t(y * 4 + x)] = x < 2 ? 0xFFFF0000u : 0xFF0000FFu;
  // Texel (3, 0), the top right corner. It makes the filter for level 1 mix two colours in one
  // block.
  img[3] = 0xFF00FF00u;
  TextureSlot opaque = crTCreate(4, 4, 32, 1, 0, 0, 0, -1);
  ASSERT_EQ(crTUpload(opaque, img.data()), 0);
  EXPECT_EQ(Texel(opaque, 0, 0, 0), 0xF800u);
  EXPECT_EQ(Texel(opaque, 0, 3, 0), 0x07E0u);
  EXPECT_EQ(Texel(opaque, 0, 3, 3), 0x001Fu);
  // Level 1 texel (1, 0): green 255 / 4 = 63 -> 63 >> 2 = 15; blue 3 x 255 / 4 = 191 -> 23.
  EXPECT_EQ(Texel(opaque, 1, 1, 0), (15u << 5) | 23u);

  // A texture with alpha gets the 32-bit format here, so the texels come back unchanged and the
  // packing of the opaque case does not blur the check.
  TextureSlot alpha = crTCreate(2, 2, 32, 1, 2, 0, 0, -1);
  const uint32_t four[4] = {0x80102030u, 0x80102030u, 0x00000000u, 0xFF000000u};
  ASSERT_EQ(crTUpload(alpha, four), 0);
  EXPECT_EQ(Texel(alpha, 0, 0, 0), 0x80102030u);
  EXPECT_EQ(crTUpload(2047, four), -1);

  // A reduced upload: the image is twice the texture and is halved first.
  crTSizeShift = 1;
  TextureSlot half = crTCreate(2, 2, 32, 1, 2, 0, 0, -1);
  // The upload reads the source at its full size, so a 2 x 2 texture needs 4 x 4 texels here. They
  // are all equal, so halving leaves the value as it was.
  std::vector<uint32_t> big(16, 0xFF204060u);
  ASSERT_EQ(crTUpload(half, big.data()), 0);
  EXPECT_EQ(Texel(half, 0, 1, 1), 0xFF204060u);
  crTSizeShift = -1;

  fake.FailNext("Surface::Lock");
  EXPECT_EQ(crTWriteLevel(opaque, img.data(), 0, 0), -3);
  EXPECT_EQ(crTWriteLevel(opaque, img.data(), 5, 0), 0);  // no such level: nothing written
}

TEST_F(Textures, MipLevelsFromTheSurfaceItself) {
  ASSERT_EQ(Open(), 0);
  TextureSlot slot = crTCreate(4, 4, 32, 1, 2, 0, 0, -1);
  std::vector<uint32_t> img(16, 0x40804020u);
  img[0] = 0xFFFFFFFFu;
  // Fills level 0 only. The upload without an image then reads that level back from the surface
  // and builds the smaller ones from it.
  ASSERT_EQ(crTWriteLevel(slot, img.data(), 0, 0), 0);
  ASSERT_EQ(crTUpload(slot, nullptr), 0);
  // Per channel (0xFF + 3 x v) >> 2: alpha and green 0x6F, red 0x9F, blue 0x57.
  EXPECT_EQ(Texel(slot, 1, 0, 0), 0x6F9F6F57u);
  fake.FailNext("Surface::Lock");
  // Reading the surface back comes first in this mode, and its failed lock has a code of its own,
  // not the -3 of crTWriteLevel.
  EXPECT_EQ(crTUpload(slot, nullptr), -2);
}

TEST_F(Textures, PutPixelCodesAndRange) {
  Formats({standard::R5G6B5()});
  ASSERT_EQ(Open(), 0);
  TextureSlot slot = crTCreate(4, 4, 32, 1, 0, 0, 0, -1);
  // The codes follow the order of the checks: -1 for a slot out of range, -2 for an empty slot, -3
  // for a texture that is not locked and -4 for a position outside it.
  EXPECT_EQ(crTPutPixel(-1, 0, 0, 0, 0, 0, 0), -1);
  EXPECT_EQ(crTPutPixel(2048, 0, 0, 0, 0, 0, 0), -1);
  EXPECT_EQ(crTPutPixel(100, 0, 0, 0, 0, 0, 0), -2);
  EXPECT_EQ(crTPutPixel(slot, 0, 0, 0, 0, 0, 0), -3);
  TextureEntry* e = crTGetEntry(slot);
  SurfaceDesc d;
  ASSERT_EQ(e->surface->Lock(nullptr, &d, lock::WriteOnly), kOk);
  // crTPutPixel writes through the pointer and pitch in the entry and does not lock by itself. The
  // test locks the surface and fills in both.
  e->lockedPixels = static_cast<uint8_t*>(d.surface);
  e->pitch = d.pitch;
  // The channels are red, green, blue, alpha. Red 255 packs to 0xF800 and blue 255 to 0x001F,
  // together 0xF81F.
  EXPECT_EQ(crTPutPixel(slot, 1, 2, 255, 0, 255, 0), 0);
  for (auto [x, y] : {std::pair{4, 0}, {0, 4}, {-1, 0}, {0, -1}, {100000, 100000}})
    EXPECT_EQ(crTPutPixel(slot, x, y, 255, 255, 255, 255), -4) << x << "," << y;
  uint16_t v;
  // Texel (1, 2) lies two rows down and one texel of 2 bytes to the right.
  std::memcpy(&v, static_cast<uint8_t*>(d.surface) + 2 * d.pitch + 2, 2);
  e->surface->Unlock(nullptr);
  // The pointer is dead after the unlock, and a null one makes crTPutPixel refuse the texture
  // again.
  e->lockedPixels = nullptr;
  EXPECT_EQ(v, 0xF81Fu);
}

// A group is a set of bits, and a texture is freed when it shares a bit with the request. Group 1
// therefore takes a and b, whose group is 0x80000001, and leaves c and d, which carry just the top
// bit.
TEST_F(Textures, FreeByGroupAndStatisticsAtTheEnd) {
  ASSERT_EQ(Open(), 0);
  TextureSlot a = crTCreate(8, 8, 32, 1, 0, 0, 0, -1);
  TextureSlot b = crTCreate(8, 8, 32, 0x80000001u, 0, 0, 0, -1);
  TextureSlot c = crTCreate(8, 8, 32, 0x80000000u, 0, 0, 0, -1);
  TextureSlot d = crTCreate(1024, 1024, 32, 0x80000000u, 0, 0, 0, -1);
  EXPECT_EQ(crTFreeGroup(1), 2);
  EXPECT_EQ(crTGetEntry(a), nullptr);
  EXPECT_EQ(crTGetEntry(b), nullptr);
  EXPECT_NE(crTGetEntry(c), nullptr);
  // Taken while the large texture d is still there, so that the peak is known before everything is
  // freed.
  const int highest = crTGetStats().highestMemory;
  EXPECT_EQ(crTFreeGroup(0x80000000u), 2);
  EXPECT_EQ(crTGetEntry(d), nullptr);
  log.Reset();
  crTFreeAll();
  EXPECT_EQ(log.Count("------- CR Texture statistics --------\n"), 1);
  // The report gives the peak, though no texture is left by now. Kilobytes are rounded up, so 1025
  // bytes would print as 2.
  EXPECT_EQ(log.Count("Max. texture memory used: " + std::to_string((highest + 1023) / 1024) + " kB\n"), 1);
  EXPECT_EQ(log.Count("Max. texture count used:  " + std::to_string(crTGetStats().highestCount) + "\n"), 1);
}

}  // namespace
