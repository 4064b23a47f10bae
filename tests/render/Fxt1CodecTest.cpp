/*
 * Checks the FXT1 block decoder and encoder. The decoder tests assemble 128-bit blocks field by
 * field and compare the 32 decoded texels with colours worked out by hand for each mode. The
 * encoder tests go the other way: they compress pictures or single blocks, decode the result and
 * bound the error, or check which mode was chosen. Throughout, texels 0 to 15 are the left 4 x 4
 * half of a block and 16 to 31 the right half, each row by row.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "render/Fxt1Codec.h"
#include "platform/fs/Fs.h"
#include "render/Fxt1Encoder.h"
#include "render/ImageFile.h"
#include "support/TestSupport.h"

namespace {

// Writes the low n bits of v, lowest first, at bit pos of the four words taken as one 128-bit
// string. A field may cross a word border: the 3-bit index of texel 10 takes bits 30 to 32. Bits
// are only ever set, so the words must start at zero, and a second write to a field merges with
// the first.
void Put(uint32_t w[4], int pos, int n, uint32_t v) {
  for (int k = 0; k < n; ++k, ++pos)
    if ((v >> k) & 1) w[pos >> 5] |= 1u << (pos & 31);
}

// The channels are not masked, so a value above 255 would spill into its neighbour.
uint32_t Argb(uint32_t a, uint32_t r, uint32_t g, uint32_t b) {
  return (a << 24) | (r << 16) | (g << 8) | b;
}

// A 15-bit colour field: blue, green, red of 5 bits each.
void PutColour(uint32_t w[4], int pos, uint32_t r, uint32_t g, uint32_t b) {
  Put(w, pos, 5, b);
  Put(w, pos + 5, 5, g);
  Put(w, pos + 10, 5, r);
}

TEST(Fxt1Decode, ModeBitsAndAlphaKinds) {
  // The top three bits of the last word choose the mode: 1xx is MIXED, 00x HI, 010 CHROMA and 011
  // ALPHA. HI ignores the lowest of them because its second colour reaches up into that bit.
  EXPECT_EQ(Fxt1BlockMode(0x80000000u), kFxt1Mixed);
  EXPECT_EQ(Fxt1BlockMode(0xE0000000u), kFxt1Mixed);
  EXPECT_EQ(Fxt1BlockMode(0x00000000u), kFxt1Hi);
  EXPECT_EQ(Fxt1BlockMode(0x20000000u), kFxt1Hi);
  EXPECT_EQ(Fxt1BlockMode(0x40000000u), kFxt1Chroma);
  EXPECT_EQ(Fxt1BlockMode(0x60000000u), kFxt1Alpha);
  // (bit 0, bit 1) -> kind: (0,1) 0, (1,0) 1, (1,1) 2, (0,0) 2; higher bits do not matter.
  const struct { uint32_t flags; int kind; } table[] = {{2, 0}, {1, 1}, {3, 2}, {0, 2}, {6, 0}};
  for (const auto& c : table) EXPECT_EQ(Fxt1AlphaKind(c.flags), c.kind) << c.flags;
  EXPECT_EQ(Fxt1Widen5(31), 255u);
  // Widening repeats the top bits at the bottom: 16 gives 128 + 4 = 132, and the 6-bit 33 gives
  // 132 + 2 = 134.
  EXPECT_EQ(Fxt1Widen5(16), 132u);
  EXPECT_EQ(Fxt1Widen6(33), 134u);
}

TEST(Fxt1Decode, HiSevenLevelsAndTransparentIndex) {
  uint32_t w[4] = {};
  // The 32 indices of 3 bits fill bits 0 to 95, and the two colours follow at 96 and 111. Bits 126
  // and 127 stay 0, which selects HI.
  for (int t = 0; t < 32; ++t) Put(w, 3 * t, 3, t % 8);
  PutColour(w, 96, 31, 0, 0);   // colour 0 red
  PutColour(w, 111, 0, 16, 31);  // colour 1 blue-green
  uint32_t out[32];
  Fxt1DecodeArgb(w, out);
  for (int t = 0; t < 32; ++t) {
    const uint32_t i = t % 8;
    if (i == 7) {
      EXPECT_EQ(out[t], 0u) << t;
      continue;
    }
    // Each level is a rounded sixth of the way from colour 0 to colour 1. For i = 1, red is (5 *
    // 255 + 2) / 6 = 212, green (132 + 2) / 6 = 22 and blue (255 + 2) / 6 = 42.
    EXPECT_EQ(out[t], Argb(255, ((6 - i) * 255 + 2) / 6, (i * 132 + 2) / 6, (i * 255 + 2) / 6)) << t;
  }
  // Every texel on index 7: transparent black throughout.
  uint32_t clear[4] = {};
  for (int t = 0; t < 32; ++t) Put(clear, 3 * t, 3, 7);
  // Colour 0 is white, so a texel that was blended instead of cleared would show up.
  PutColour(clear, 96, 31, 31, 31);
  Fxt1DecodeArgb(clear, out);
  for (int t = 0; t < 32; ++t) EXPECT_EQ(out[t], 0u);
}

TEST(Fxt1Decode, ChromaFourOpaqueColours) {
  uint32_t w[4] = {};
  // Going up in steps of 3 makes the indices run 0, 3, 2, 1, so all four colours are used in each
  // row of a half.
  for (int t = 0; t < 32; ++t) Put(w, 2 * t, 2, (t * 3) % 4);
  const uint32_t rgb[4][3] = {{31, 0, 0}, {0, 31, 0}, {0, 0, 31}, {1, 2, 3}};
  for (int k = 0; k < 4; ++k) PutColour(w, 64 + 15 * k, rgb[k][0], rgb[k][1], rgb[k][2]);
  // The value 2 sets bit 126 alone, which gives the mode bits 010 for CHROMA.
  Put(w, 125, 3, 2);
  uint32_t out[32];
  Fxt1DecodeArgb(w, out);
  for (int t = 0; t < 32; ++t) {
    const uint32_t* c = rgb[(t * 3) % 4];
    EXPECT_EQ(out[t], Argb(255, Fxt1Widen5(c[0]), Fxt1Widen5(c[1]), Fxt1Widen5(c[2]))) << t;
  }
}

// Each half has its own pair of colours, at bits 64 and 79 for the left and 94 and 109 for the
// right. Green gets a sixth bit: for colour 1 it is the half's glsb, for colour 0 the glsb
// combined by XOR with the high index bit of the half's first texel.
TEST(Fxt1Decode, MixedGreenBitsAndBothHalves) {
  uint32_t w[4] = {};
  // Left half: index 2 at texel 0 (high index bit 1), the rest 0 and 3 alternating.
  for (int t = 0; t < 16; ++t) Put(w, 2 * t, 2, t == 0 ? 2 : (t % 2 ? 3 : 0));
  for (int t = 16; t < 32; ++t) Put(w, 2 * t, 2, t == 16 ? 0 : 3);
  PutColour(w, 64, 0, 10, 0);
  PutColour(w, 79, 31, 20, 0);
  PutColour(w, 94, 0, 10, 31);
  PutColour(w, 109, 0, 20, 0);
  Put(w, 125, 1, 1);  // left glsb
  // Bit 127 selects MIXED. Bit 126, the right half's glsb, stays 0.
  Put(w, 127, 1, 1);
  uint32_t out[32];
  Fxt1DecodeArgb(w, out);
  // Left: colour 1 green is (20 << 1 | 1); colour 0 green takes glsb ^ selb = 1 ^ 1 = 0.
  const uint32_t gL0 = Fxt1Widen6(20), gL1 = Fxt1Widen6(41);
  EXPECT_EQ(out[1], Argb(255, 255, gL1, 0));
  EXPECT_EQ(out[2], Argb(255, 0, gL0, 0));
  // Index 2 lies two thirds of the way to colour 1. The greens widen to 81 and 166, so the result
  // is (81 + 332 + 1) / 3 = 138.
  EXPECT_EQ(out[0], Argb(255, (255 * 2 + 1) / 3, (gL0 + 2 * gL1 + 1) / 3, 0));
  // Right: glsb 0, selb 0.
  EXPECT_EQ(out[16], Argb(255, 0, Fxt1Widen6(20), 255));
  EXPECT_EQ(out[17], Argb(255, 0, Fxt1Widen6(40), 0));

  // With the alpha flag: three levels and index 3 transparent; colour 0 keeps its 5-bit green.
  uint32_t a[4] = {};
  for (int t = 0; t < 32; ++t) Put(a, 2 * t, 2, t % 4);
  PutColour(a, 64, 31, 10, 0);
  PutColour(a, 79, 0, 20, 31);
  // Bit 124 is the alpha flag.
  Put(a, 124, 1, 1);
  Put(a, 125, 1, 1);
  Put(a, 127, 1, 1);
  Fxt1DecodeArgb(a, out);
  const uint32_t g0 = Fxt1Widen5(10), g1 = Fxt1Widen6(41);
  EXPECT_EQ(out[0], Argb(255, 255, g0, 0));
  // The middle level is a plain average rounded down: 255 / 2 = 127 for red and blue, and (82 +
  // 166) / 2 = 124 for green.
  EXPECT_EQ(out[1], Argb(255, 127, (g0 + g1) / 2, 127));
  EXPECT_EQ(out[2], Argb(255, 0, g1, 255));
  EXPECT_EQ(out[3], 0u);
}

TEST(Fxt1Decode, AlphaDirectAndInterpolated) {
  // Three colours sit at bits 64, 79 and 94, their 5-bit alphas at 109, 114 and 119. With bit 124
  // clear an index picks one of the three entries directly, and index 3 is transparent black.
  uint32_t w[4] = {};
  for (int t = 0; t < 32; ++t) Put(w, 2 * t, 2, t % 4);
  PutColour(w, 64, 31, 0, 0);
  PutColour(w, 79, 0, 31, 0);
  PutColour(w, 94, 0, 0, 31);
  Put(w, 109, 5, 31);
  Put(w, 114, 5, 16);
  Put(w, 119, 5, 0);
  Put(w, 125, 3, 3);
  uint32_t out[32];
  Fxt1DecodeArgb(w, out);
  EXPECT_EQ(out[0], Argb(255, 255, 0, 0));
  EXPECT_EQ(out[1], Argb(132, 0, 255, 0));
  EXPECT_EQ(out[2], Argb(0, 0, 0, 255));
  EXPECT_EQ(out[3], 0u);

  // Put only sets bits, so the finished block can be switched over in place.
  Put(w, 124, 1, 1);  // interpolation: left 0 -> 1, right 2 -> 1
  Fxt1DecodeArgb(w, out);
  EXPECT_EQ(out[0], Argb(255, 255, 0, 0));
  // Index 1 is one third of the way from entry 0 to entry 1, alpha included: (2 * 255 + 132 + 1) /
  // 3 = 214.
  EXPECT_EQ(out[1], Argb((2 * 255 + 132 + 1) / 3, (2 * 255 + 1) / 3, (255 + 1) / 3, 0));
  EXPECT_EQ(out[3], Argb(132, 0, 255, 0));
  EXPECT_EQ(out[16], Argb(0, 0, 0, 255));
  // The right half starts from entry 2, so index 2 takes one third of blue and two thirds of
  // green, with alpha (2 * 132 + 1) / 3 = 88.
  EXPECT_EQ(out[18], Argb((2 * 132 + 1) / 3, 0, (2 * 255 + 1) / 3, (255 + 1) / 3));
  EXPECT_EQ(out[19], Argb(132, 0, 255, 0));
}

TEST(Fxt1Decode, BlockPlacementAndRawTexelOrder) {
  uint32_t w[4] = {};
  for (int t = 0; t < 32; ++t) Put(w, 2 * t, 2, t < 16 ? 0 : 1);
  PutColour(w, 64, 31, 0, 0);
  PutColour(w, 79, 0, 0, 31);
  Put(w, 125, 3, 2);
  // The fill value marks texels the decoder must not touch. The block goes to column 8, row 4 of
  // an image 16 wide.
  std::vector<uint32_t> img(16 * 8, 0x12345678);
  Fxt1DecodeBlock(16, 8, 4, img.data(), w[0], w[1], w[2], w[3]);
  EXPECT_EQ(img[4 * 16 + 8], 0xFFFF0000u);   // left half
  EXPECT_EQ(img[7 * 16 + 11], 0xFFFF0000u);
  EXPECT_EQ(img[4 * 16 + 12], 0xFF0000FFu);  // right half
  EXPECT_EQ(img[7 * 16 + 15], 0xFF0000FFu);
  EXPECT_EQ(img[3 * 16 + 8], 0x12345678u);   // outside untouched
  EXPECT_EQ(img[4 * 16 + 7], 0x12345678u);
  uint32_t raw[32];
  Fxt1DecodeBlockTexels(w, raw);
  // Opaque red 0xFFFF0000 becomes 0x0000FFFF with its bytes reversed. Opaque blue reads the same
  // both ways, so the check of texel 0 is the one that proves the order.
  EXPECT_EQ(raw[0], 0x0000FFFFu);   // blue 24-31, green 16-23, red 8-15, alpha 0-7
  EXPECT_EQ(raw[16], 0xFF0000FFu);
}

// Small deterministic generator for test pictures.
uint32_t Hash(uint32_t x) {
  x ^= x >> 16;
  x *= 0x7feb352dU;
  x ^= x >> 15;
  x *= 0x846ca68bU;
  return x ^ (x >> 16);
}

// Pictures for a person to compare: the source and its FXT1 round trip.
void SaveTga(const char* name, uint32_t w, uint32_t h, const std::vector<uint32_t>& px) {
  // Little-endian ARGB words lie in memory as blue, green, red, alpha, the order of TGA texels, so
  // the pixels go out without conversion. The results of writing are not checked, so a failed save
  // does not fail a test.
  ImageInfo info;
  info.width = w;
  info.height = h;
  info.field1 = 1;
  std::vector<uint8_t> file;
  ImageStream out(&file);
  ImageWrite(&out, &info, kImageTga, reinterpret_cast<const uint8_t*>(px.data()));
  pfs::WriteHostFileAtomic(testsupport::TestOutputDir("render") + "/" + name, file.data(), file.size());
}

// The error covers alpha as well as the colours. Both pictures are indexed with a's row length, so
// b must have the same width.
double Rmse(const Fxt1Image& a, const std::vector<uint32_t>& b, uint32_t w, uint32_t h) {
  double sum = 0;
  for (uint32_t y = 0; y < h; ++y)
    for (uint32_t x = 0; x < w; ++x)
      for (int c = 0; c < 4; ++c) {
        double d = double((a.pixels[y * a.width + x] >> (8 * c)) & 255) -
                   double((b[y * a.width + x] >> (8 * c)) & 255);
        sum += d * d;
      }
  return std::sqrt(sum / (w * h * 4.0));
}

// The encoder hands over bare blocks without their position, so the callback counts it: left to
// right, then four rows down. At width 64 the step after column 56 gives 64, and 64 + 7 >= 64
// starts the next row. The same test skips a partial block at the right edge.
std::vector<uint32_t> EncodeDecode(const Fxt1Image& img, Fxt1EncodeStats* stats) {
  std::vector<uint32_t> out(img.pixels.size(), 0);
  uint32_t bx = 0, by = 0;
  Fxt1EncodeOptions opt;
  opt.stats = stats;
  uint64_t n = Fxt1EncodeImage(
      img,
      [&](const uint8_t* b) {
        Fxt1DecodeBlock(img.width, bx, by, out.data(), Fxt1LoadWord(b), Fxt1LoadWord(b + 4),
                        Fxt1LoadWord(b + 8), Fxt1LoadWord(b + 12));
        bx += 8;
        if (bx + 7 >= img.width) {
          bx = 0;
          by += 4;
        }
      },
      opt);
  EXPECT_EQ(n, uint64_t(img.width) * img.height);
  return out;
}

TEST(Fxt1Encode, GradientAndPhotoLikeErrorBounds) {
  Fxt1Image grad;
  grad.width = 64;
  grad.height = 32;
  for (uint32_t y = 0; y < 32; ++y)
    for (uint32_t x = 0; x < 64; ++x)
      grad.pixels.push_back(Argb(255, x * 4, y * 8, 255 - x * 2));
  Fxt1EncodeStats gs;
  EXPECT_LT(Rmse(grad, EncodeDecode(grad, &gs), 64, 32), 4.0);
  EXPECT_EQ(gs.blocks, 64u);

  // Smooth shapes, hard edges, noise and a cut-out region with alpha 0.
  Fxt1Image photo;
  photo.width = photo.height = 64;
  for (uint32_t y = 0; y < 64; ++y)
    for (uint32_t x = 0; x < 64; ++x) {
      double fx = x / 64.0, fy = y / 64.0;
      int n = int(Hash(y * 64 + x) & 15) - 8;
      int r = int(128 + 100 * std::sin(fx * 6.0) * std::cos(fy * 4.0)) + n;
      int g = ((x / 8 + y / 8) % 2 ? 200 : 60) + n;
      int b = int(255 * fy) + n;
      // The differences are unsigned and wrap for x < 40 or y < 20, but their squares still come
      // out right modulo 2^32. The cut-out is a disc of radius 8 around (40, 20).
      uint32_t a = (x - 40) * (x - 40) + (y - 20) * (y - 20) < 64 ? 0 : 255;
      // Noise from -8 to 7 can push a channel outside 0 to 255, which would corrupt the
      // neighbouring channels in Argb.
      auto cl = [](int v) { return uint32_t(v < 0 ? 0 : v > 255 ? 255 : v); };
      photo.pixels.push_back(a ? Argb(255, cl(r), cl(g), cl(b)) : 0);
    }
  Fxt1EncodeStats ps;
  std::vector<uint32_t> dec = EncodeDecode(photo, &ps);
  SaveTga("fxt1-source.tga", 64, 64, photo.pixels);
  SaveTga("fxt1-decoded.tga", 64, 64, dec);
  EXPECT_LT(Rmse(photo, dec, 64, 64), 10.0);
  EXPECT_EQ(ps.blocks, 128u);
  EXPECT_GT(ps.errorSum, 0.0);
  EXPECT_EQ(dec[20 * 64 + 40], 0u);  // the cut-out stays transparent
  uint64_t sum = 0;
  // Each block is counted under exactly one mode, so the counts add up to 64 * 64 / 32 = 128.
  for (uint64_t m : ps.perMode) sum += m;
  EXPECT_EQ(sum, 128u);
}

TEST(Fxt1Encode, ModeOrderRestrictionsAndTransparency) {
  uint32_t flat[32];
  for (uint32_t& t : flat) t = 0xFFFF0000u;  // exact in MIXED, HI and CHROMA
  uint32_t w[4];
  int mode;
  EXPECT_EQ(Fxt1EncodeBlock(flat, Fxt1EncodeOptions(), w, &mode), 0.0);
  EXPECT_EQ(mode, kFxt1Mixed);      // equal errors: the earliest mode wins
  // Bit 28 of the last word is bit 124 of the block, the alpha flag.
  EXPECT_TRUE(w[3] & (1u << 28));   // and the flagged variant of it
  Fxt1EncodeOptions skip;
  skip.skipMode = kFxt1Mixed;
  Fxt1EncodeBlock(flat, skip, w, &mode);
  EXPECT_EQ(mode, kFxt1Hi);
  for (int m = 0; m < kFxt1ModeCount; ++m) {
    Fxt1EncodeOptions only;
    only.onlyMode = m;
    Fxt1EncodeBlock(flat, only, w, &mode);
    EXPECT_EQ(mode, m);
    EXPECT_EQ(Fxt1BlockMode(w[3]), m);
  }
  Fxt1EncodeOptions none;
  // With no mode allowed the encoder still defines its results: mode -1 and a block of zeros.
  none.modeMask = 0;
  Fxt1EncodeBlock(flat, none, w, &mode);
  EXPECT_EQ(mode, -1);
  EXPECT_EQ(w[0] | w[1] | w[2] | w[3], 0u);

  // Half the texels cut out, half varying alpha: each mode keeps the cut-out transparent.
  uint32_t mixed[32];
  // Even texels are opaque with blue rising from 0 to 240, and odd ones are zero in all channels.
  for (int t = 0; t < 32; ++t) mixed[t] = t % 2 ? 0 : Argb(255, 200, 100, t * 8);
  // CHROMA is left out because all four of its colours are opaque.
  for (int m : {kFxt1Hi, kFxt1Mixed, kFxt1Alpha}) {
    Fxt1EncodeOptions only;
    only.onlyMode = m;
    Fxt1EncodeBlock(mixed, only, w, &mode);
    uint32_t out[32];
    Fxt1DecodeArgb(w, out);
    for (int t = 1; t < 32; t += 2) EXPECT_EQ(out[t] >> 24, 0u) << "mode " << m << " texel " << t;
  }
  uint32_t soft[32];
  // White with 32 different alphas: only ALPHA mode can store partial transparency, so it must
  // win.
  for (int t = 0; t < 32; ++t) soft[t] = Argb(t * 8, 255, 255, 255);
  Fxt1EncodeBlock(soft, Fxt1EncodeOptions(), w, &mode);
  EXPECT_EQ(mode, kFxt1Alpha);
  EXPECT_LT(Fxt1BlockError(w, soft), 32 * 150.0);  // 4 levels per half over 5-bit alpha
}

}  // namespace
