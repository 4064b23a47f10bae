/*
 * Checks reading, writing and conversion of CXET texture files, which hold a 16-byte header
 * followed by FXT1 blocks. Damaged files are built in memory and passed to the decoder, while the
 * round trips go through the file library in a temporary program directory. The same files are
 * then opened as a raw block image, and TGA pictures are converted into them. The cases settle
 * return codes, what the outputs hold after a failure, and the alpha kind derived from the pixels.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "platform/fs/Fs.h"
#include "render/FxtFile.h"
#include "support/TestSupport.h"

namespace {

// The magic takes the first four bytes, followed by flags, width and height as one word each. The
// header comes without blocks, so callers append as many as the case needs.
std::vector<uint8_t> Header(const char* magic, uint32_t flags, uint32_t w, uint32_t h) {
  std::vector<uint8_t> f(16);
  std::memcpy(f.data(), magic, 4);
  Fxt1StoreWord(f.data() + 4, flags);
  Fxt1StoreWord(f.data() + 8, w);
  Fxt1StoreWord(f.data() + 12, h);
  return f;
}

// A CHROMA block of one colour: red.
void AppendRedBlock(std::vector<uint8_t>* f) {
  uint8_t b[16] = {};
  Fxt1StoreWord(b + 8, 31u << 10);       // colour 0 red, all indices 0
  Fxt1StoreWord(b + 12, 0x40000000u);    // CHROMA
  f->insert(f->end(), b, b + 16);
}

TEST(FxtFile, PartialBlocksAreZeroAndShortFilesBad) {
  // 12 x 6 holds one whole block (columns 0-7, rows 0-3); the rest is zero, not left over.
  std::vector<uint8_t> f = Header("CXET", 2, 12, 6);
  AppendRedBlock(&f);
  uint32_t w = 0, h = 0;
  int kind = -1;
  // Starts with the wrong size and junk values, so the decoder must both resize the vector and
  // clear the texels that no block covers.
  std::vector<uint32_t> px(5, 0xDEADBEEF);
  ASSERT_EQ(Fxt1DecodeCxet(f.data(), f.size(), &w, &h, &px, &kind), 0);
  EXPECT_EQ(w, 12u);
  EXPECT_EQ(h, 6u);
  EXPECT_EQ(kind, 0);
  ASSERT_EQ(px.size(), 72u);
  for (uint32_t y = 0; y < 6; ++y)
    for (uint32_t x = 0; x < 12; ++x)
      EXPECT_EQ(px[y * 12 + x], x < 8 && y < 4 ? 0xFFFF0000u : 0u) << x << "," << y;

  struct Case {
    const char* what;
    std::vector<uint8_t> data;
    int rc;
  };
  // 16 x 8 is two blocks across and two down, 64 bytes in all, and only 32 are supplied.
  std::vector<uint8_t> shortBlocks = Header("CXET", 0, 16, 8);  // needs 4 blocks
  AppendRedBlock(&shortBlocks);
  AppendRedBlock(&shortBlocks);
  std::vector<uint8_t> cut = f;
  cut.pop_back();
  // The two huge cases have a side shorter than a block, so they need no block data and the length
  // check alone would let them through. Their texel counts are what has to be refused: 7 *
  // 0xFFFFFFFF, for one, does not fit in 32 bits.
  const Case cases[] = {
      {"empty", {}, -1},
      {"half header", std::vector<uint8_t>(f.begin(), f.begin() + 10), -1},
      {"one byte short", cut, -1},
      {"two of four blocks", shortBlocks, -1},
      {"wrong magic", Header("CXEU", 0, 8, 4), -2},
      {"huge sides, no blocks", Header("CXET", 0, 0x7FFFFFFF, 3), -1},
      {"huge height", Header("CXET", 0, 7, 0xFFFFFFFF), -1},
  };
  for (const Case& c : cases) {
    // Refilled for each case, to show that a failure empties the vector rather than leaving old
    // pixels in it.
    px.assign(3, 1);
    EXPECT_EQ(Fxt1DecodeCxet(c.data.data(), c.data.size(), &w, &h, &px, &kind), c.rc) << c.what;
    EXPECT_TRUE(px.empty()) << c.what;
  }
  // Narrow images with no whole block are fine.
  std::vector<uint8_t> thin = Header("CXET", 1, 7, 100);
  // At 7 wide no block fits, so the bare header is a complete file and all 700 texels are decoded
  // from nothing.
  ASSERT_EQ(Fxt1DecodeCxet(thin.data(), thin.size(), &w, &h, &px, &kind), 0);
  EXPECT_EQ(px.size(), 700u);
}

TEST(FxtFile, WriteReadFlagsAndAlphaKinds) {
  testsupport::TempProgramDir dir;
  // Fxt1WriteFile does not create directories, as the write to nodir shows below, so this one must
  // exist first.
  pfs::MakeDir("tex");
  // All white with varying alpha: flags 1, alpha kind 1.
  std::vector<uint32_t> white(16 * 8);
  for (size_t i = 0; i < white.size(); ++i) white[i] = (uint32_t(i * 2) << 24) | 0xFFFFFF;
  ASSERT_EQ(Fxt1WriteFile("tex\\white.fxt", 16, 8, white.data()), 0);
  // Opaque colours: flags 2, kind 0.
  std::vector<uint32_t> col(16 * 8);
  // Red climbs from 0 to 240 in steps of 16 across each row, with blue fixed at 0x40.
  for (size_t i = 0; i < col.size(); ++i) col[i] = 0xFF000000u | uint32_t(i % 16 * 16) << 16 | 0x40;
  ASSERT_EQ(Fxt1WriteFile("TEX\\Col.FXT", 16, 8, col.data()), 0);

  std::vector<uint8_t> raw;
  ASSERT_TRUE(pfs::ReadFile("tex\\white.fxt", &raw));
  // 16 x 8 texels make four blocks of 16 bytes after the header.
  ASSERT_EQ(raw.size(), 16u + 4 * 16);
  EXPECT_EQ(std::memcmp(raw.data(), "CXET", 4), 0);
  EXPECT_EQ(Fxt1LoadWord(raw.data() + 4), 1u);
  EXPECT_EQ(Fxt1LoadWord(raw.data() + 8), 16u);
  EXPECT_EQ(Fxt1LoadWord(raw.data() + 12), 8u);

  uint32_t w, h;
  int kind;
  std::vector<uint32_t> px;
  ASSERT_EQ(Fxt1ReadFile("tex\\white.fxt", &w, &h, &px, &kind), 0);
  EXPECT_EQ(kind, 1);
  EXPECT_EQ(px[0] & 0xFFFFFF, 0xFFFFFFu);
  // The file was written as Col.FXT in TEX: lookups ignore case.
  ASSERT_EQ(Fxt1ReadFile("tex\\col.fxt", &w, &h, &px, &kind), 0);
  EXPECT_EQ(kind, 0);
  for (size_t i = 0; i < px.size(); ++i) {
    EXPECT_EQ(px[i] >> 24, 255u);
    // Eight reds per block row have to share a few levels, so the colours come back close but not
    // equal.
    EXPECT_NEAR(int((px[i] >> 16) & 255), int((col[i] >> 16) & 255), 12) << i;
  }
  EXPECT_EQ(Fxt1ReadFile("tex\\missing.fxt", &w, &h, &px, &kind), -1);
  EXPECT_EQ(Fxt1WriteFile("nodir\\x.fxt", 16, 8, col.data()), -1);
  EXPECT_FALSE(pfs::Exists("nodir"));

  // The raw image: blocks kept, decoded one at a time in the byte-swapped texel layout.
  FxtImage* img = FxtImage::load("tex", "col");
  ASSERT_NE(img, nullptr);
  EXPECT_EQ(img->blocks.size(), 4u * 4);
  uint32_t texels[32];
  // Any texel coordinate inside a block selects it: 9 / 8 = 1 and 5 / 4 = 1. Its texel 0 is image
  // texel (8, 4) and its texel 31 is (15, 7).
  ASSERT_EQ(FxtImage::decode_block_at(img, 9, 5, texels), 0);  // block (1, 1)
  EXPECT_EQ(__builtin_bswap32(texels[0]), px[4 * 16 + 8]);
  EXPECT_EQ(__builtin_bswap32(texels[31]), px[7 * 16 + 15]);
  // Column 16 is just outside the image. The call fails and also clears the output, so texels of
  // the previous block cannot be mistaken for a result.
  EXPECT_EQ(FxtImage::decode_block_at(img, 16, 0, texels), -1);
  EXPECT_EQ(texels[0], 0u);
  EXPECT_EQ(FxtImage::free(img), 0);
  EXPECT_EQ(FxtImage::free(nullptr), -1);
  img = FxtImage::load("tex\\white.fxt", nullptr);
  ASSERT_NE(img, nullptr);
  FxtImage::free(img);
  EXPECT_EQ(FxtImage::load("tex", "none"), nullptr);
  // Missing a single byte of the last block is enough for load to return null.
  dir.WriteFile("tex/cut.fxt", std::vector<uint8_t>(raw.begin(), raw.end() - 1));
  EXPECT_EQ(FxtImage::load("tex", "cut"), nullptr);
}

TEST(FxtFile, TgaPixelConversion) {
  std::vector<uint32_t> argb;
  const uint8_t grey[2] = {0, 200};
  // The 8-bit value becomes alpha over white, so 200 gives 0xC8FFFFFF. 24-bit texels become opaque
  // and 32-bit ones keep their alpha.
  ASSERT_TRUE(TgaPixelsToArgb(8, 2, 1, grey, 2, &argb));
  EXPECT_EQ(argb[0], 0x00FFFFFFu);
  EXPECT_EQ(argb[1], 0xC8FFFFFFu);
  const uint8_t bgr[3] = {1, 2, 3};
  ASSERT_TRUE(TgaPixelsToArgb(24, 1, 1, bgr, 3, &argb));
  EXPECT_EQ(argb[0], 0xFF030201u);
  const uint8_t bgra[4] = {1, 2, 3, 4};
  ASSERT_TRUE(TgaPixelsToArgb(32, 1, 1, bgra, 4, &argb));
  EXPECT_EQ(argb[0], 0x04030201u);
  EXPECT_FALSE(TgaPixelsToArgb(16, 1, 1, bgra, 4, &argb));
  // Two texels of 32 bits need 8 bytes and only 4 are given.
  EXPECT_FALSE(TgaPixelsToArgb(32, 2, 1, bgra, 4, &argb));
}

TEST(FxtFile, TgaToCxetThroughTheFileLibrary) {
  testsupport::TempProgramDir dir;
  // 8 x 4 grey TGA stored bottom-up: the top row (last in the file) is transparent.
  std::vector<uint8_t> tga(18, 0);
  // An uncompressed grey image: width in byte 12, height in byte 14, bits per texel in byte 16.
  // Byte 17 stays 0, which means bottom row first.
  tga[2] = 3;
  tga[12] = 8;
  tga[14] = 4;
  tga[16] = 8;
  for (int row = 0; row < 4; ++row) tga.insert(tga.end(), 8, row == 3 ? 0 : 255);
  dir.WriteFile("art/mask.tga", tga);
  ASSERT_EQ(TgaToCxet("art\\mask.tga", "art\\mask.fxt"), 0);
  uint32_t w, h;
  int kind;
  std::vector<uint32_t> px;
  ASSERT_EQ(Fxt1ReadFile("art\\mask.fxt", &w, &h, &px, &kind), 0);
  EXPECT_EQ(kind, 1);  // white with alpha
  // The texture is stored top row first, so the transparent row, last in the TGA, is now at the
  // start.
  EXPECT_EQ(px[0] >> 24, 0u);
  EXPECT_EQ(px[3 * 8 + 7], 0xFFFFFFFFu);
  EXPECT_EQ(TgaToCxet("art\\none.tga", "art\\none.fxt"), -1);
  EXPECT_FALSE(pfs::Exists("art\\none.fxt"));
  // 16 bits per texel is a depth the conversion refuses.
  tga[16] = 16;
  dir.WriteFile("art/deep.tga", tga);
  EXPECT_EQ(TgaToCxet("art\\deep.tga", "art\\deep.fxt"), -1);
}

}  // namespace
