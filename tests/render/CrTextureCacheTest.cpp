// crTGet: directories, caching, extension probing and the loaders, on the recording fake.
#include <cstring>
#include <vector>

#include "CrFakeFixture.h"
#include "platform/fs/Fs.h"
#include "render/CrTextureCache.h"
#include "render/FxtFile.h"
#include "services/LogCapture.h"
#include "services/TgaImage.h"

using namespace d3d7;
using crtest::CrFake;

namespace {

// A TGA of one colour (grey value for 8 bits).
void WriteTga(const char* path, int w, int h, int bits, uint32_t argb = 0xFF808080u) {
  TgaHeader hd;
  // In the TGA format type 3 is uncompressed grey and type 2 is uncompressed true colour.
  hd.imageType = bits == 8 ? 3 : 2;
  hd.width = uint16_t(w);
  hd.height = uint16_t(h);
  hd.bitsPerPixel = uint8_t(bits);
  hd.descriptor = TgaHeader::kTopDown;
  TgaImage img;
  img.Create(hd);
  // Copies the low bytes of argb into each pixel. On a little-endian machine 24 bits take blue,
  // green and red, and 8 bits take the lowest byte, so 0x40 becomes a grey of 0x40.
  for (size_t i = 0; i < size_t(w) * size_t(h); ++i)
    std::memcpy(img.Pixels() + i * size_t(bits / 8), &argb, size_t(bits / 8));
  ASSERT_EQ(img.Save(path), TgaImage::kOk);
}

struct TextureFiles : CrFake {
  LogCapture log;
  void SetUp() override {
    ASSERT_EQ(Open(), 0);
    // Parents stand before their children, so a directory is made only after the one that holds
    // it.
    for (const char* d : {"data", "data\\units", "data\\units\\tank", "data\\units\\common",
                          "data\\fx"})
      pfs::MakeDir(d);
  }
  // Counts since the recording was last cleared, so a test compares it with an earlier count.
  int Creates() { return int(fake.Count("DirectDraw::CreateSurface")); }
};

// The file exists only in the common directory beside the requested one. The entry records the
// directory where it was found, while the log line names the path that was asked for.
TEST_F(TextureFiles, CommonDirectoryFallbackAndCache) {
  WriteTga("data\\units\\common\\hull.tga", 8, 8, 24);
  const int before = Creates();
  TextureSlot slot = crTGet("data\\units\\tank", "hull.tga", 1);
  ASSERT_GE(slot, 0);
  EXPECT_EQ(crTGetEntry(slot)->directory, "data\\units\\common");
  EXPECT_EQ(crTGetEntry(slot)->name, "hull.tga");
  EXPECT_EQ(log.Count("crTGet: loaded data\\units\\tank\\hull.tga, index is    0\n"), 1);
  // Names are compared without regard to case, so this request hits the cache. The next line
  // proves it: one surface was created for both requests.
  EXPECT_EQ(crTGet("data\\units\\tank", "HULL.TGA", 1), slot);
  EXPECT_EQ(Creates(), before + 1);
  EXPECT_EQ(crTFind("DATA\\UNITS\\COMMON", "hull.tga"), slot);

  EXPECT_EQ(crTGet("data\\units\\tank", "missing", 1), -1);
  EXPECT_EQ(log.Count("crTGet: failed to create data\\units\\tank\\missing\n"), 1);
}

// The TGA is 8 texels wide and the FXT1 file 16, so the width of the entry tells which of the two
// was opened.
TEST_F(TextureFiles, ExtensionProbingAndRecordedNames) {
  WriteTga("data\\fx\\spark.tga", 8, 8, 32);
  std::vector<uint32_t> px(16 * 16, 0xFFFFFFFFu);
  ASSERT_EQ(Fxt1WriteFile("data\\fx\\spark.fxt", 16, 16, px.data()), 0);
  ASSERT_EQ(Fxt1WriteFile("data\\fx\\smoke.fxt", 16, 16, px.data()), 0);

  TextureSlot plain = crTGet("data\\fx", "spark", 1);
  ASSERT_GE(plain, 0);
  EXPECT_EQ(crTGetEntry(plain)->width, 8);  // the TGA before the FXT1 file
  // The cache compares the name as it was requested. "spark" and "spark.tga" lead to the same file
  // but are different names, so they get two slots.
  TextureSlot named = crTGet("data\\fx", "spark.tga", 1);
  EXPECT_GE(named, 0);
  EXPECT_NE(named, plain);  // recorded names differ

  TextureSlot fxt = crTGet("data\\fx", "smoke", 1);
  ASSERT_GE(fxt, 0);
  EXPECT_EQ(crTGetEntry(fxt)->width, 16);
  EXPECT_EQ(crTGet("data\\fx", "smoke.fxt", 1) >= 0, true);

  // With an extension the loader's answer is final.
  EXPECT_EQ(crTLoad("data\\fx", "smoke.tga", 1, -1), -1);
  // Cube maps: this device has none, so ".env" is not a known extension and gets probed.
  EXPECT_EQ(crTLoad("data\\fx", "sky.env", 1, -1), -1);
}

TEST_F(TextureFiles, DepthsReductionAndCubes) {
  crTDepth = 32;
  WriteTga("data\\fx\\a8.tga", 8, 8, 8, 0x40);
  TextureSlot a8 = crTGet("data\\fx", "a8.tga", 1);
  ASSERT_GE(a8, 0);
  // A source of 8 bits per pixel ends up as an alpha texture, though the caller did not ask for
  // one.
  EXPECT_EQ(crTGetEntry(a8)->kind, CR_TKIND_ALPHA);
  crTDepth = -1;

  // TGA images of 16 bits are not loaded.
  TgaHeader hd;
  hd.imageType = 2;
  hd.width = hd.height = 4;
  hd.bitsPerPixel = 16;
  TgaImage img;
  img.Create(hd);
  img.Save("data\\fx\\hi.tga");
  EXPECT_EQ(crTGet("data\\fx", "hi.tga", 1), -1);

  // Larger than the device allows: halved until it fits.
  crShutdown();
  // The limits are read when the device is enumerated, so they are changed while it is closed. The
  // saved device list has to go as well, or the next Open could keep using the old limits.
  fake.devices[0].desc.maxTextureWidth = 64;
  fake.devices[0].desc.maxTextureHeight = 64;
  std::remove((dir.path() + "/cr_cache.bin").c_str());
  ASSERT_EQ(Open(), 0);
  WriteTga("data\\fx\\big.tga", 256, 128, 24);
  TextureSlot big = crTGet("data\\fx", "big.tga", 1);
  ASSERT_GE(big, 0);
  // The image goes from 256 x 128 over 128 x 64 to 64 x 32. At the second size the height already
  // fits, but the width still forces another step, and both sides are halved together.
  EXPECT_EQ(crTGetEntry(big)->width, 64);
  EXPECT_EQ(crTGetEntry(big)->height, 32);
  EXPECT_EQ(crTSizeShift, -1);  // restored

  WriteTga("data\\fx\\cube.tga", 64, 300, 24);
  EXPECT_EQ(crTCreateEnv("data\\fx\\cube.tga", 1, -1), -1);
}

TEST_F(TextureFiles, ReloadKeepsTheSlotAndGroup) {
  WriteTga("data\\fx\\a.tga", 8, 8, 24);
  WriteTga("data\\fx\\b.tga", 4, 4, 24);
  TextureSlot slot = crTGet("data\\fx", "a.tga", 0x80000000u);
  ASSERT_GE(slot, 0);
  // The new file replaces the size and the picture, while the slot number and the group stay, so
  // holders of the slot need no update. An empty slot such as 1000 gives -1.
  EXPECT_EQ(crTReload(slot, "data\\fx", "b.tga"), slot);
  EXPECT_EQ(crTGetEntry(slot)->width, 4);
  EXPECT_EQ(crTGetEntry(slot)->group, 0x80000000u);
  EXPECT_EQ(crTReload(1000, "data\\fx", "b.tga"), -1);
}

TEST_F(TextureFiles, NormalMapOfAFlatImageAndWrongDepths) {
  WriteTga("data\\fx\\flat.tga", 4, 4, 8, 0x80);
  WriteTga("data\\fx\\rgb.tga", 4, 4, 24);
  // A flat image has no slope, so its normal points straight up. The component 0 is stored as 0x7F
  // and 1 as 0xFF, with z in the blue byte.
  TextureSlot n = crTGetBumpmap("data\\fx", "flat", 1, 1, 1.0f);
  ASSERT_GE(n, 0);
  Surface* s = crTGetSurface(n);
  SurfaceDesc d;
  ASSERT_EQ(s->Lock(nullptr, &d, lock::ReadOnly), kOk);
  uint32_t texel;
  std::memcpy(&texel, d.surface, 4);
  s->Unlock(nullptr);
  EXPECT_EQ(texel & 0xFFFFFFu, 0x7F7FFFu);  // (0, 0, 1)
  // The mode is the argument before the scale. Mode 1 takes the 8-bit image and refuses the 24-bit
  // one, mode 0 does the reverse, and both mismatches give -2. A mode that is not known gives -1.
  EXPECT_EQ(crTCreateBumpmap("data\\fx", "rgb", 1, 1, 1.0f, -1), -2);
  EXPECT_EQ(crTCreateBumpmap("data\\fx", "flat", 1, 0, 1.0f, -1), -2);
  EXPECT_EQ(crTCreateBumpmap("data\\fx", "rgb", 1, 0, 1.0f, -1), -3);  // no du/dv format
  EXPECT_EQ(crTCreateBumpmap("data\\fx", "flat", 1, 7, 1.0f, -1), -1);
}

TEST(TexturePaths, Normalising) {
  struct {
    const char* in;
    const char* out;
  } cases[] = {
      {"data\\textures\\..\\common", "data\\common"},
      {"data\\units\\tank\\..\\..\\common", "data\\common"},
      {"data\\..\\common", "data\\..\\common"},
      {"\\..\\x", "\\..\\x"},
      {"data\\units", "data\\units"},
      {"", ""},
  };
  for (const auto& c : cases) {
    // The path is changed in place, so each case is copied out of its literal first. The buffer
    // limits a case to 63 characters.
    char buf[64];
    std::strcpy(buf, c.in);
    crTNormalisePath(buf);
    EXPECT_STREQ(buf, c.out) << c.in;
  }
}

// No fixture opens a device here, so both calls have to notice that and return -1 by themselves.
TEST(TextureCache, NothingWithoutADirectDrawObject) {
  EXPECT_EQ(crTGet("data", "test", 1), -1);
  EXPECT_EQ(crTLoad("data", "test", 1, -1), -1);
}

}  // namespace
