// The stated size of a web page's picture, read before anything decodes it: the kinds that the HTML
// window decodes, cut short, and sizes above the bounds.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "channel/PictureSize.h"

using channel::PictureSize;

namespace {
std::string Be32(uint32_t v) { return {char(v >> 24), char(v >> 16), char(v >> 8), char(v)}; }
std::string Le16(uint32_t v) { return {char(v), char(v >> 8)}; }
std::string Le32(uint32_t v) { return Le16(v) + Le16(v >> 16); }

std::string Png(uint32_t w, uint32_t h) {
  return std::string("\x89PNG\r\n\x1a\n", 8) + Be32(13) + "IHDR" + Be32(w) + Be32(h) + std::string("\x08\x06\0\0\0", 5) + Be32(0);
}
std::string Bmp(int32_t w, int32_t h) { return "BM" + std::string(12, '\0') + Le32(40) + Le32(uint32_t(w)) + Le32(uint32_t(h)) + std::string(28, '\0'); }
// A GIF with a screen and frames of the given sizes (each frame's data one empty run).
std::string Gif(uint32_t w, uint32_t h, const std::vector<std::pair<uint32_t, uint32_t>>& frames, bool trailer = true) {
  std::string g = "GIF89a" + Le16(w) + Le16(h) + std::string("\x80\0\0", 3) + std::string(6, '\0');
  g += std::string("\x21\xF9\x04\0\0\0\0\0", 8);
  for (const auto& [fw, fh] : frames) g += "\x2C" + Le16(0) + Le16(0) + Le16(fw) + Le16(fh) + std::string("\0\x02\x02\x44\x01\0", 6);
  return trailer ? g + "\x3B" : g;
}
}  // namespace

TEST(PictureSize, StatedSizesAndBounds) {
  struct Case {
    const char* what;
    std::string bytes;
    bool ok;
    uint64_t pixels;
  } cases[] = {
      {"a PNG", Png(300, 200), true, 60000},
      {"a PNG at the bound", Png(2048, 2048), true, 2048 * 2048},
      {"a PNG of 16,000 x 16,000", Png(16000, 16000), false, 0},
      {"a PNG wide past the side", Png(5000, 10), false, 0},
      {"a PNG of 4096 x 1025 (past the pixels)", Png(4096, 1025), false, 0},
      {"a PNG of no pixels", Png(0, 10), false, 0},
      {"a PNG cut short", Png(300, 200).substr(0, 20), false, 0},
      {"a BMP", Bmp(64, 32), true, 2048},
      {"a BMP from the top", Bmp(64, -32), true, 2048},
      {"a BMP of 16,000 x 16,000", Bmp(16000, 16000), false, 0},
      {"a BMP of a negative width", Bmp(-5, 5), false, 0},
      {"a GIF of two frames", Gif(10, 10, {{10, 10}, {5, 5}}), true, 100 + 100 + 25},
      {"a GIF whose frame states 16,000 x 16,000", Gif(10, 10, {{16000, 16000}}), false, 0},
      {"a GIF whose frames together are past the bound", Gif(2048, 2048, {{2048, 1024}, {2048, 1024}}), false, 0},
      {"a GIF of 1,001 frames", Gif(2, 2, std::vector<std::pair<uint32_t, uint32_t>>(1001, {1, 1})), false, 0},
      {"a GIF without its end", Gif(10, 10, {{10, 10}}, false), false, 0},
      {"a JPEG (the window does not decode it)", std::string("\xFF\xD8\xFF\xE0", 4), false, 0},
      {"nothing", "", false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    PictureSize size;
    std::string why;
    EXPECT_EQ(channel::ReadPictureSize(c.bytes, &size, &why), c.ok) << why;
    EXPECT_EQ(why.empty(), c.ok) << why;
    if (c.ok) {
      EXPECT_EQ(size.pixels, c.pixels);
    }
  }
}

// Frame delays of 0 and 10 ms would have the window redraw the picture all the time: they become
// 100 ms, as in browsers; longer ones stay. The bytes stay a GIF of the same size.
TEST(PictureSize, AGifsShortestDelaysAreHeldAtAMinimum) {
  const auto control = [](uint32_t delay) { return std::string("\x21\xF9\x04\x04", 4) + Le16(delay) + std::string("\0\0", 2); };
  const std::string frame = "\x2C" + Le16(0) + Le16(0) + Le16(2) + Le16(2) + std::string("\0\x02\x02\x44\x01\0", 6);
  std::string gif = "GIF89a" + Le16(2) + Le16(2) + std::string("\x80\0\0", 3) + std::string(6, '\0');
  // A comment first, whose bytes look like a control block.
  gif += std::string("\x21\xFE\x08", 3) + control(0) + std::string("\0", 1);
  const uint32_t delays[] = {0, 1, 2, 50};
  std::vector<size_t> at;
  for (uint32_t d : delays) {
    at.push_back(gif.size() + 4);
    gif += control(d) + frame;
  }
  gif += "\x3B";
  std::string held = gif;
  channel::HoldGifDelays(&held);
  ASSERT_EQ(held.size(), gif.size());
  const uint32_t expected[] = {channel::kMinGifDelayCs, channel::kMinGifDelayCs, 2, 50};
  for (size_t i = 0; i < at.size(); ++i)
    EXPECT_EQ(uint32_t(uint8_t(held[at[i]])) | uint32_t(uint8_t(held[at[i] + 1])) << 8, expected[i]) << i;
  EXPECT_EQ(held.substr(0, at[0] - 4), gif.substr(0, at[0] - 4));  // the comment as it was
  PictureSize size;
  std::string why;
  EXPECT_TRUE(channel::ReadPictureSize(held, &size, &why)) << why;
  EXPECT_EQ(size.frames, 4u);
  // Cut short anywhere: nothing is written past the end.
  for (size_t n = 0; n < gif.size(); ++n) {
    std::string cut = gif.substr(0, n);
    channel::HoldGifDelays(&cut);
    EXPECT_EQ(cut.size(), n);
  }
}
