/*
 * Checks loading, querying and saving of uncompressed TGA pictures against files built byte by
 * byte in a temporary directory. MakeTga() gives pixel bytes values that follow from their
 * position, so a misplaced row or channel shows up as a wrong number. Loaded pixels are expected
 * top row first whatever the file's order. After a failed load the image must be empty, even if it
 * held a picture before.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/fs/Fs.h"
#include "services/TgaImage.h"
#include "support/TestSupport.h"

using testsupport::TempProgramDir;

namespace {
// A TGA file: header, optional id field, pixels whose byte k of pixel p is p * 16 + k.
std::vector<uint8_t> MakeTga(int type, int bpp, int w, int h, bool topDown, int idLength = 0,
                             int mapType = 0) {
  // The header is 18 bytes, and fields not set below stay zero. A nonzero mapType sets just the
  // flag; no map data is written.
  std::vector<uint8_t> f(18, 0);
  f[0] = static_cast<uint8_t>(idLength);
  f[1] = static_cast<uint8_t>(mapType);
  f[2] = static_cast<uint8_t>(type);
  // Width and height are stored low byte first, so 65535 becomes 0xFF, 0xFF.
  f[12] = static_cast<uint8_t>(w);
  f[13] = static_cast<uint8_t>(w >> 8);
  f[14] = static_cast<uint8_t>(h);
  f[15] = static_cast<uint8_t>(h >> 8);
  f[16] = static_cast<uint8_t>(bpp);
  // Bit 0x20 marks top-down rows, and the low bits hold the attribute bit count, 8 for 32-bit
  // pixels.
  f[17] = static_cast<uint8_t>((topDown ? 0x20 : 0) | (bpp == 32 ? 8 : 0));
  for (int i = 0; i < idLength; ++i) f.push_back(0xEE);
  // Values stay distinct up to 16 pixels and wrap beyond that. A depth of 4 writes no pixel bytes,
  // as 4 / 8 is 0.
  for (int p = 0; p < w * h; ++p)
    for (int k = 0; k < bpp / 8; ++k) f.push_back(static_cast<uint8_t>(p * 16 + k));
  return f;
}

// The loaded flag, the pixel pointer and GetInfo() must agree that no picture is held.
void ExpectUnloaded(const TgaImage& img) {
  TgaInfo info;
  EXPECT_FALSE(img.IsLoaded());
  EXPECT_EQ(img.Pixels(), nullptr);
  EXPECT_EQ(img.GetInfo(&info), TgaImage::kNotLoaded);
}
}  // namespace

TEST(TgaImage, LoadsDepthsAndFlipsBottomUpRows) {
  TempProgramDir dir;
  for (int bpp : {8, 24, 32}) {
    for (bool topDown : {false, true}) {
      SCOPED_TRACE(std::to_string(bpp) + (topDown ? " top-down" : " bottom-up"));
      const int w = 2, h = 3, bytes = bpp / 8;
      // The 3-byte id field must be skipped, or its 0xEE filler would shift the pixels. The path
      // loaded below differs in case and separator from the one written here.
      dir.WriteFile("data/t.tga", MakeTga(bpp == 8 ? 3 : 2, bpp, w, h, topDown, 3));
      TgaImage img;
      ASSERT_EQ(img.Load("Data\\T.tga"), TgaImage::kOk);
      TgaInfo info;
      ASSERT_EQ(img.GetInfo(&info), TgaImage::kOk);
      EXPECT_EQ(info.width, w);
      EXPECT_EQ(info.height, h);
      EXPECT_EQ(info.bitsPerPixel, bpp);
      EXPECT_EQ(info.attributeBits, bpp == 32 ? 8 : 0);
      // The flag describes the pixels in memory, so it is set even when the file was bottom-up.
      EXPECT_TRUE(img.Header().descriptor & TgaHeader::kTopDown);
      ASSERT_NE(info.pixels, nullptr);
      EXPECT_EQ(img.PixelBytes(), static_cast<size_t>(w * h * bytes));
      for (int row = 0; row < h; ++row) {
        // With h = 3, row 0 of a bottom-up file comes from file row 2, whose first pixel is number
        // 4, so its first byte is 64.
        int fileRow = topDown ? row : h - 1 - row;
        for (int x = 0; x < w; ++x)
          for (int k = 0; k < bytes; ++k)
            EXPECT_EQ(info.pixels[(row * w + x) * bytes + k], (fileRow * w + x) * 16 + k)
                << "row " << row << " x " << x;
      }
    }
  }
}

TEST(TgaImage, EmptyBottomUpPictureLoadsTopDown) {
  TempProgramDir dir;
  // Width 0 leaves no pixel bytes to read or flip, yet the load succeeds and the row order flag is
  // still set.
  dir.WriteFile("data/empty.tga", MakeTga(2, 24, 0, 5, false));
  TgaImage img;
  ASSERT_EQ(img.Load("data\\empty.tga"), TgaImage::kOk);
  EXPECT_EQ(img.PixelBytes(), 0u);
  EXPECT_TRUE(img.Header().descriptor & TgaHeader::kTopDown);
}

TEST(TgaImage, RefusedFilesAreNotLoaded) {
  TempProgramDir dir;
  std::vector<uint8_t> shortPixels = MakeTga(2, 24, 4, 4, true);
  // One byte is missing from the 4 * 4 * 3 = 48 that the header promises.
  shortPixels.pop_back();
  std::vector<uint8_t> shortId = MakeTga(3, 8, 1, 1, true, 200);
  // The header announces 200 id bytes, but just 10 follow it.
  shortId.resize(18 + 10);
  std::vector<uint8_t> rle = MakeTga(10, 24, 2, 2, true);
  const struct {
    const char* name;
    std::vector<uint8_t> bytes;
    int want;
  } cases[] = {
      {"rle", rle, TgaImage::kUnsupported},
      {"colour map", MakeTga(1, 8, 2, 2, true, 0, 1), TgaImage::kUnsupported},
      {"true colour with map", MakeTga(2, 24, 2, 2, true, 0, 1), TgaImage::kUnsupported},
      {"16 bits", MakeTga(2, 16, 2, 2, true), TgaImage::kUnsupported},
      {"4 bits", MakeTga(3, 4, 2, 2, true), TgaImage::kUnsupported},
      {"short header", std::vector<uint8_t>(10, 0), TgaImage::kShortRead},
      {"empty", {}, TgaImage::kShortRead},
      {"short pixels", shortPixels, TgaImage::kShortRead},
      {"short id field", shortId, TgaImage::kShortRead},
      // Claims 65535 x 65535 x 4 bytes with 18 + 12 in the file: refused before any allocation.
      {"huge claim", [] {
         // The claimed size, 17179344900 bytes, does not fit in 32 bits.
         auto f = MakeTga(2, 32, 1, 3, true);
         f[12] = f[13] = f[14] = f[15] = 0xFF;
         return f;
       }(),
       TgaImage::kShortRead},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    dir.WriteFile("data/good.tga", MakeTga(3, 8, 2, 2, true));
    dir.WriteFile("data/bad.tga", c.bytes);
    TgaImage img;
    // Loading a good picture first proves that the failed load clears it, rather than the image
    // having been empty all along.
    ASSERT_EQ(img.Load("data\\good.tga"), TgaImage::kOk);
    EXPECT_EQ(img.Load("data\\bad.tga"), c.want);
    ExpectUnloaded(img);  // the earlier image is gone, nothing half-loaded is left
  }
  TgaImage img;
  EXPECT_EQ(img.Load("data\\missing.tga"), TgaImage::kCannotOpen);
  ExpectUnloaded(img);
}

TEST(TgaImage, QueryFileReadsOnlyTheHeader) {
  TempProgramDir dir;
  dir.WriteFile("data/q.tga", MakeTga(2, 32, 5, 7, false));
  TgaInfo info;
  // A non-null start value shows that QueryFile() itself sets the pointer to null.
  info.pixels = reinterpret_cast<uint8_t*>(&info);
  ASSERT_EQ(TgaImage::QueryFile("data\\q.tga", &info), TgaImage::kOk);
  EXPECT_EQ(info.pixels, nullptr);
  EXPECT_EQ(info.imageType, 2);
  EXPECT_EQ(info.width, 5);
  EXPECT_EQ(info.height, 7);
  EXPECT_EQ(info.bitsPerPixel, 32);
  EXPECT_EQ(TgaImage::QueryFile("data\\none.tga", &info), TgaImage::kCannotOpen);
  // One byte less than a full header.
  dir.WriteFile("data/s.tga", std::vector<uint8_t>(17, 0));
  EXPECT_EQ(TgaImage::QueryFile("data\\s.tga", &info), TgaImage::kShortRead);
}

TEST(TgaImage, SaveThenLoadRoundTrip) {
  TempProgramDir dir;
  // The directory has to exist before saving; the save into nodir further down fails with
  // kCannotCreate.
  ASSERT_TRUE(pfs::MakeDir("save"));
  TgaImage none;
  EXPECT_EQ(none.Save("save\\none.tga"), TgaImage::kNotLoaded);
  EXPECT_FALSE(pfs::Exists("save\\none.tga"));

  TgaHeader h;
  h.imageType = 2;
  h.width = 3;
  h.height = 2;
  h.bitsPerPixel = 24;
  h.descriptor = TgaHeader::kTopDown;
  h.idLength = 9;  // not written: the file has no id field
  TgaImage img;
  ASSERT_EQ(img.Create(h), TgaImage::kOk);
  // Create() sizes the buffer from the header, 3 * 2 * 3 = 18 bytes, and the check on the last
  // byte expects it zeroed.
  ASSERT_EQ(img.PixelBytes(), 18u);
  EXPECT_EQ(img.Pixels()[17], 0);
  for (int i = 0; i < 18; ++i) img.Pixels()[i] = static_cast<uint8_t>(i * 7);

  // Save() must replace an existing file, here also named in different case, and leave no .tmp
  // file behind.
  dir.WriteFile("save/shot.tga", "an older file");
  ASSERT_EQ(img.Save("Save\\SHOT.tga"), TgaImage::kOk);
  EXPECT_FALSE(pfs::Exists("save\\shot.tga.tmp"));
  // 18 header bytes plus 18 pixel bytes. Writing the 9 id bytes as well would give 45.
  EXPECT_EQ(pfs::FileSize("save\\shot.tga"), 18 + 18);
  EXPECT_EQ(img.Save("nodir\\shot.tga"), TgaImage::kCannotCreate);

  TgaImage back;
  ASSERT_EQ(back.Load("save\\shot.tga"), TgaImage::kOk);
  // The saved header must say 0 too, or a reader would skip 9 pixel bytes as an id field.
  EXPECT_EQ(back.Header().idLength, 0);
  EXPECT_EQ(back.Header().width, 3);
  EXPECT_EQ(back.Header().height, 2);
  ASSERT_EQ(back.PixelBytes(), 18u);
  EXPECT_EQ(std::memcmp(back.Pixels(), img.Pixels(), 18), 0);
  // Free() must bring a loaded image back to the same state as a failed load.
  back.Free();
  ExpectUnloaded(back);
}
