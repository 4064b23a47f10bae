// The slideshow's JPEG glue on pictures made here with libjpeg-turbo: the DIB's header, palette,
// row layout and density, the failures with their codes, and damaged copies that must fail cleanly.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <vector>

#include "platform/jpeg/JpegDib.h"
#include "support/CorruptInput.h"
#include "support/PngWriter.h"
#include "support/TestSupport.h"

namespace {

// Top half red, bottom half blue (or a grey ramp down the picture for one component).
std::vector<uint8_t> Jpeg(int width, int height, int components, int unit = 0, int xd = 1, int yd = 1) {
  std::vector<uint8_t> pixels(size_t(width) * height * components);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      uint8_t* p = &pixels[(size_t(y) * width + x) * components];
      if (components == 1)
        p[0] = uint8_t(y * 255 / std::max(1, height - 1));
      else if (y < height / 2)
        p[0] = 255, p[1] = 0, p[2] = 0;
      else
        p[0] = 0, p[1] = 0, p[2] = 255;
    }
  std::vector<uint8_t> out;
  EXPECT_TRUE(pjpeg::WriteJpeg(pixels.data(), width, height, components, 95, unit, xd, yd, &out));
  return out;
}

struct Dib {
  BITMAPINFO info;
  std::vector<uint8_t> pixels;
  uint32_t headerSize = 0, totalSize = 0;
};

bool Decode(const std::vector<uint8_t>& jpeg, Dib* dib) {
  if (!JpegGetDibSize(jpeg.data(), uint32_t(jpeg.size()), &dib->headerSize, &dib->totalSize)) return false;
  dib->pixels.assign(dib->totalSize - dib->headerSize, 0xCD);
  std::memset(&dib->info, 0xCD, sizeof dib->info);
  return JpegDecodeToDib(jpeg.data(), uint32_t(jpeg.size()), &dib->info, dib->pixels.data()) == 1;
}

bool Near(int a, int b) { return std::abs(a - b) <= 8; }

TEST(JpegDib, HeaderPaletteAndRows) {
  struct Case {
    const char* what;
    int width, height, components;
    uint32_t headerSize, stride;
    uint16_t bits;
  };
  const Case cases[] = {
      {"grey", 16, 8, 1, 1064, 16, 8},
      {"colour 33 wide", 33, 16, 3, 40, 100, 24},
      {"colour 4 wide", 4, 4, 3, 40, 12, 24},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Dib dib;
    ASSERT_TRUE(Decode(Jpeg(c.width, c.height, c.components), &dib));
    EXPECT_EQ(dib.headerSize, c.headerSize);
    EXPECT_EQ(dib.totalSize, c.stride * uint32_t(c.height) + c.headerSize);
    const BITMAPINFOHEADER& h = dib.info.bmiHeader;
    EXPECT_EQ(h.biSize, 40u);
    EXPECT_EQ(h.biWidth, c.width);
    EXPECT_EQ(h.biHeight, c.height);
    EXPECT_EQ(h.biPlanes, 1);
    EXPECT_EQ(h.biBitCount, c.bits);
    EXPECT_EQ(h.biCompression, 0u);
    EXPECT_EQ(h.biClrUsed, c.bits == 8 ? 256u : 0u);
    if (c.bits == 8) {
      for (int i : {0, 1, 128, 255}) {
        const RGBQUAD& q = dib.info.bmiColors[i];
        EXPECT_TRUE(q.rgbBlue == i && q.rgbGreen == i && q.rgbRed == i && q.rgbReserved == 0) << i;
      }
      // The grey ramp runs dark at the top: the buffer's last row is the picture's first.
      EXPECT_LT(dib.pixels[size_t(c.height - 1) * c.stride], 40);
      EXPECT_GT(dib.pixels[0], 215);
    } else {
      // Bottom-up and BGR: the buffer starts with the blue bottom half, ends with the red top.
      const uint8_t* bottom = &dib.pixels[size_t(1) * c.stride + 3];
      const uint8_t* top = &dib.pixels[size_t(c.height - 2) * c.stride + 3];
      EXPECT_TRUE(Near(bottom[0], 255) && Near(bottom[1], 0) && Near(bottom[2], 0))
          << int(bottom[0]) << " " << int(bottom[1]) << " " << int(bottom[2]);
      EXPECT_TRUE(Near(top[0], 0) && Near(top[1], 0) && Near(top[2], 255))
          << int(top[0]) << " " << int(top[1]) << " " << int(top[2]);
    }
  }
}

TEST(JpegDib, DensityBecomesPixelsPerMetreOnlyPerCentimetre) {
  struct Case {
    int unit, x, y;
    int32_t ppmX, ppmY;
  } const cases[] = {{1, 72, 72, 0, 0}, {2, 28, 30, 2800, 3000}, {0, 1, 1, 0, 0}};
  for (const Case& c : cases) {
    Dib dib;
    ASSERT_TRUE(Decode(Jpeg(8, 8, 3, c.unit, c.x, c.y), &dib)) << c.unit;
    EXPECT_EQ(dib.info.bmiHeader.biXPelsPerMeter, c.ppmX) << c.unit;
    EXPECT_EQ(dib.info.bmiHeader.biYPelsPerMeter, c.ppmY) << c.unit;
  }
}

TEST(JpegDib, EmptyInputAndNonJpegFailWithTheirCodes) {
  uint32_t header = 0, total = 0;
  const uint8_t none = 0;
  EXPECT_EQ(JpegGetDibSize(&none, 0, &header, &total), 0);
  EXPECT_EQ(JpegLastError(), 42);
  BITMAPINFO info;
  uint8_t pixels[16];
  EXPECT_EQ(JpegDecodeToDib(&none, 0, &info, pixels), 0);
  EXPECT_EQ(JpegLastError(), 42);
  const char text[] = "not a picture at all";
  EXPECT_EQ(JpegGetDibSize(text, sizeof text, &header, &total), 0);
  EXPECT_NE(JpegLastError(), 0);
  // A good picture afterwards clears the code.
  const std::vector<uint8_t> good = Jpeg(8, 8, 3);
  EXPECT_EQ(JpegGetDibSize(good.data(), uint32_t(good.size()), &header, &total), 1);
  EXPECT_EQ(JpegLastError(), 0);
}

TEST(JpegDib, CutOffPictureDecodesToTheEndOfItsData) {
  std::vector<uint8_t> jpeg = Jpeg(64, 64, 3);
  // Halfway through the entropy-coded data after the scan header.
  size_t sos = 0;
  for (size_t i = 0; i + 1 < jpeg.size(); ++i)
    if (jpeg[i] == 0xFF && jpeg[i + 1] == 0xDA) sos = i;
  ASSERT_NE(sos, 0u);
  jpeg.resize(sos + (jpeg.size() - sos) / 2);
  Dib dib;
  ASSERT_TRUE(Decode(jpeg, &dib));
  EXPECT_EQ(dib.info.bmiHeader.biHeight, 64);
  // The top rows (the end of the buffer) came from the data: red, as BGR.
  const uint8_t* top = &dib.pixels[size_t(62) * 192 + 30];
  EXPECT_TRUE(Near(top[0], 0) && Near(top[2], 255)) << int(top[0]) << " " << int(top[2]);
}

TEST(JpegDib, DibThatDoesNotFit32BitsFails) {
  // The frame header's height and width (SOF0: marker, length, precision, height, width).
  std::vector<uint8_t> jpeg = Jpeg(16, 16, 3);
  size_t sof = 0;
  for (size_t i = 0; i + 1 < jpeg.size(); ++i)
    if (jpeg[i] == 0xFF && jpeg[i + 1] == 0xC0) {
      sof = i;
      break;
    }
  ASSERT_NE(sof, 0u);
  for (size_t at : {sof + 5, sof + 7}) {
    jpeg[at] = 0xFF;  // 65500 = 0xFFDC
    jpeg[at + 1] = 0xDC;
  }
  uint32_t header = 0, total = 0;
  EXPECT_EQ(JpegGetDibSize(jpeg.data(), uint32_t(jpeg.size()), &header, &total), 0);
  EXPECT_NE(JpegLastError(), 0);
}

TEST(JpegDib, DamagedCopiesFailCleanly) {
  const std::vector<uint8_t> good = Jpeg(48, 32, 3, 2, 28, 28);
  testsupport::CorruptPlan plan;
  plan.randomCopies = 200;
  plan.boundaries = {2, 20, good.size() / 2};
  int decoded = 0, failed = 0;
  testsupport::ForEachCorruption(good, plan, [&](const std::vector<uint8_t>& bad, const std::string& what) {
    SCOPED_TRACE(what);
    uint32_t header = 0, total = 0;
    if (!JpegGetDibSize(bad.data(), uint32_t(bad.size()), &header, &total)) {
      ++failed;
      return;
    }
    ASSERT_GE(total, header);
    if (total - header > (64u << 20)) return;  // a forged size: the caller would not get the memory
    std::vector<uint8_t> pixels(total - header);
    BITMAPINFO info;
    JpegDecodeToDib(bad.data(), uint32_t(bad.size()), &info, pixels.data()) ? ++decoded : ++failed;
  });
  EXPECT_GT(decoded, 0);
  EXPECT_GT(failed, 0);
}

// The demo's slideshow pictures as a person sees them, from the run directory's loose files: three
// sizes, the third greyscale.
TEST(JpegDib, DemoSlideshowPicturesAsPng) {
  const std::filesystem::path dir = std::filesystem::path(testsupport::RunDir()) / "data" / "slideshow";
  if (!std::filesystem::exists(dir / "01.jpg")) GTEST_SKIP() << "no demo data (make data)";
  std::filesystem::create_directories(testsupport::TestOutputRoot() + "/slideshow");
  auto load = [&](const std::string& name) {
    std::vector<uint8_t> bytes;
    FILE* f = std::fopen((dir / (name + ".jpg")).c_str(), "rb");
    EXPECT_TRUE(f) << name;
    if (!f) return bytes;
    uint8_t buf[65536];
    for (size_t n; (n = std::fread(buf, 1, sizeof buf, f)) > 0;) bytes.insert(bytes.end(), buf, buf + n);
    std::fclose(f);
    return bytes;
  };
  // A known pixel of each: the sun, the emblem's bar, the tower.
  struct Row {
    const char* name;
    int width, height, bits, x, y, r, g, b;
  } rows[] = {{"01", 640, 480, 24, 440, 200, 255, 220, 120},
              {"02", 1024, 768, 24, 512, 384, 200, 30, 30},
              {"03", 320, 240, 8, 160, 120, 40, 40, 40}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    const std::vector<uint8_t> jpeg = load(r.name);
    Dib dib;
    ASSERT_TRUE(Decode(jpeg, &dib));
    const BITMAPINFOHEADER& h = dib.info.bmiHeader;
    ASSERT_EQ(h.biWidth, r.width);
    ASSERT_EQ(h.biHeight, r.height);
    ASSERT_EQ(h.biBitCount, r.bits);
    const int bytes = r.bits / 8;
    const size_t stride = (size_t(r.width) * bytes + 3) & ~size_t(3);
    std::vector<uint32_t> argb(size_t(r.width) * r.height);
    for (int y = 0; y < r.height; ++y)
      for (int x = 0; x < r.width; ++x) {
        const uint8_t* p = &dib.pixels[size_t(r.height - 1 - y) * stride + size_t(x) * bytes];
        const uint32_t c = bytes == 1 ? uint32_t(dib.info.bmiColors[p[0]].rgbRed) * 0x010101u
                                      : uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0];
        argb[size_t(y) * r.width + x] = 0xFF000000u | c;
      }
    const uint32_t known = argb[size_t(r.y) * r.width + r.x];
    EXPECT_TRUE(Near(int(known >> 16 & 0xFF), r.r) && Near(int(known >> 8 & 0xFF), r.g) && Near(int(known & 0xFF), r.b))
        << std::hex << known;
    ASSERT_TRUE(testsupport::WritePng(testsupport::TestOutputRoot() + "/slideshow/" + r.name + ".png",
                                      uint32_t(r.width), uint32_t(r.height), argb.data()));
  }
  // Every file the slideshow would show is a picture: an Exit writes no decoding error.
  for (const auto& e : std::filesystem::directory_iterator(dir)) {
    const std::string stem = e.path().stem().string();
    if (e.path().extension() != ".jpg" || stem.empty() || stem[0] == '.') continue;
    const std::vector<uint8_t> jpeg = load(stem);
    uint32_t header = 0, total = 0;
    EXPECT_EQ(JpegGetDibSize(jpeg.data(), uint32_t(jpeg.size()), &header, &total), 1) << e.path().filename();
  }
}

}  // namespace
