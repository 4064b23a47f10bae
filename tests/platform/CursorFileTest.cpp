// Cursor files: the images of good files, and broken ones refused with a reason and no crash.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/app/Cursor.h"
#include "support/CorruptInput.h"
#include "tools/mkdemo/CurFile.h"

namespace {

using Bytes = std::vector<uint8_t>;

// 8 x 4: an opaque red left half, a transparent right half, a green pixel at (1, 0).
uint32_t Pixel(int x, int y) {
  if (x == 1 && y == 0) return 0xff00ff00u;
  return x < 4 ? 0xffff0000u : 0u;
}

TEST(CursorFile, GoodFilesGiveTheirImageAndHotspot) {
  papp::CursorImage img;
  std::string error;
  const Bytes colour = mkdemo::CurFileBytes(8, 4, 3, 2, 32, Pixel);
  ASSERT_TRUE(papp::ReadCurFile(colour.data(), colour.size(), &img, &error)) << error;
  EXPECT_EQ(img.width, 8);
  EXPECT_EQ(img.height, 4);
  EXPECT_EQ(img.hotX, 3);
  EXPECT_EQ(img.hotY, 2);
  EXPECT_EQ(img.pixels[1], 0xff00ff00u);  // rows come out top-down
  EXPECT_EQ(img.pixels[3 * 8], 0xffff0000u);
  EXPECT_EQ(img.pixels[3 * 8 + 7], 0u);

  // Old 32-bit files leave every alpha at 0: the mask decides.
  Bytes noAlpha = mkdemo::CurFileBytes(8, 4, 0, 0, 32, Pixel);
  for (size_t i = 22 + 40; i < 22 + 40 + 8 * 4 * 4; i += 4) noAlpha[i + 3] = 0;
  ASSERT_TRUE(papp::ReadCurFile(noAlpha.data(), noAlpha.size(), &img, &error)) << error;
  EXPECT_EQ(img.pixels[0], 0xffff0000u);
  EXPECT_EQ(img.pixels[7], 0u);

  const Bytes mono = mkdemo::CurFileBytes(8, 4, 9, 9, 1, Pixel);
  ASSERT_TRUE(papp::ReadCurFile(mono.data(), mono.size(), &img, &error)) << error;
  EXPECT_EQ(img.pixels[0], 0xffffffffu);  // palette entry 1
  EXPECT_EQ(img.pixels[1], 0xff000000u);  // palette entry 0
  EXPECT_EQ(img.pixels[7], 0u);           // masked
  EXPECT_EQ(img.hotX, 7);                 // a hotspot outside the image is pulled in
}

TEST(CursorFile, BrokenFilesAreRefused) {
  const Bytes good = mkdemo::CurFileBytes(8, 4, 0, 0, 32, Pixel);
  auto with = [&](size_t at, std::initializer_list<uint8_t> bytes) {
    Bytes b = good;
    for (uint8_t v : bytes) b[at++] = v;
    return b;
  };
  struct {
    const char* what;
    Bytes bytes;
  } cases[] = {
      {"empty", {}},
      {"icon, not cursor", with(2, {1})},
      {"no images", with(4, {0})},
      {"directory cut short", Bytes(good.begin(), good.begin() + 12)},
      {"image past the end", with(18, {0xff, 0xff, 0, 0})},
      {"size past the end", with(14, {0xff, 0xff, 0xff, 0xff})},
      {"odd doubled height", with(22 + 8, {7})},
      {"zero width", with(22 + 4, {0})},
      {"huge width", with(22 + 4, {0, 0x10})},
      {"8 bits", with(22 + 14, {8})},
      {"compressed", with(22 + 16, {1})},
      {"header size past the image", with(22, {0xff, 0xff})},
      {"pixels cut short", Bytes(good.begin(), good.begin() + 22 + 40 + 20)},
      {"broken PNG", [] {
         Bytes b = mkdemo::CurFileBytes(8, 4, 0, 0, 32, Pixel);
         const uint8_t sig[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
         std::copy(sig, sig + 8, b.begin() + 22);
         return b;
       }()},
  };
  for (const auto& c : cases) {
    papp::CursorImage img;
    std::string error;
    const Bytes& b = c.bytes;
    EXPECT_FALSE(papp::ReadCurFile(b.data(), b.size(), &img, &error)) << c.what;
    EXPECT_FALSE(error.empty()) << c.what;
    EXPECT_TRUE(img.pixels.empty()) << c.what;
    EXPECT_EQ(papp::CreateCursorFromCur(b.data(), b.size()), nullptr) << c.what;
  }

  // Everything else a damaged copy may hold: read or refused, never a fault (run under SAN=1).
  testsupport::CorruptPlan plan;
  plan.boundaries = {6, 22, 22 + 40, good.size() - 4};
  plan.fields = {{0, 22 + 40}};
  testsupport::ForEachCorruption(good, plan, [](const Bytes& bytes, const std::string& what) {
    papp::CursorImage img;
    std::string error;
    if (papp::ReadCurFile(bytes.data(), bytes.size(), &img, &error)) {
      EXPECT_EQ(img.pixels.size(), size_t(img.width) * size_t(img.height)) << what;
    } else {
      EXPECT_FALSE(error.empty()) << what;
    }
  });
}

}  // namespace
