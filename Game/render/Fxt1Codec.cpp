/*
 * Unpacks 128-bit FXT1 blocks into 32 texels. The top bits of word 3 select one of four layouts,
 * and each layout's decoder reads its colours and per-texel indices through the same bit reader,
 * then turns an index into a stored or blended colour. Texels come out in block order; the outer
 * functions either place them in an image or swap their bytes. Nothing is kept between calls.
 */
#include "render/Fxt1Codec.h"

namespace {

// n bits starting at bit pos of the 128-bit block; fields may straddle two words.
uint32_t Bits(const uint32_t w[4], int pos, int n) {
  // A 64-bit window joins the word with its successor: 5 bits at position 94 take two bits from
  // word 2 and three from word 3. Word 3 has no successor, so a field must end by bit 127.
  uint64_t v = w[pos >> 5];
  if ((pos >> 5) < 3) v |= static_cast<uint64_t>(w[(pos >> 5) + 1]) << 32;
  return static_cast<uint32_t>(v >> (pos & 31)) & ((1u << n) - 1);
}

uint32_t Argb(uint32_t a, uint32_t r, uint32_t g, uint32_t b) {
  return (a << 24) | (r << 16) | (g << 8) | b;
}

// A 15-bit colour: blue in bits 0-4, green 5-9, red 10-14.
struct Rgb {
  uint32_t r, g, b;
};
Rgb Colour15(const uint32_t w[4], int pos) {
  return {Fxt1Widen5(Bits(w, pos + 10, 5)), Fxt1Widen5(Bits(w, pos + 5, 5)),
          Fxt1Widen5(Bits(w, pos, 5))};
}

// The added 2 or 1 rounds the division: Lerp6(0, 255, 3) = 767 / 6 = 127 and Lerp3(0, 255, 1) =
// 256 / 3 = 85.
uint32_t Lerp6(uint32_t a, uint32_t b, uint32_t i) { return ((6 - i) * a + i * b + 2) / 6; }
uint32_t Lerp3(uint32_t a, uint32_t b, uint32_t i) { return ((3 - i) * a + i * b + 1) / 3; }

}  // namespace

uint32_t Fxt1LoadWord(const uint8_t* p) {
  // Assembled byte by byte, so neither the alignment of p nor the byte order of the host matters.
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
         (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

void Fxt1StoreWord(uint8_t* p, uint32_t w) {
  p[0] = static_cast<uint8_t>(w);
  p[1] = static_cast<uint8_t>(w >> 8);
  p[2] = static_cast<uint8_t>(w >> 16);
  p[3] = static_cast<uint8_t>(w >> 24);
}

int Fxt1BlockMode(uint32_t w3) {
  // The tests must run in this order, because a mixed block keeps green low bits in bits 125 and
  // 126, and in a hi block bit 125 is the top red bit of the second colour.
  if (w3 & 0x80000000u) return kFxt1Mixed;
  if (!(w3 & 0x40000000u)) return kFxt1Hi;
  return (w3 & 0x20000000u) ? kFxt1Alpha : kFxt1Chroma;
}

void Fxt1DecodeHi(const uint32_t w[4], uint32_t out[32]) {
  const Rgb c0 = Colour15(w, 96), c1 = Colour15(w, 111);
  for (int t = 0; t < 32; ++t) {
    // Indices 0 to 6 are blend steps between the two colours; 7 is transparent black.
    uint32_t i = Bits(w, 3 * t, 3);
    out[t] = i == 7 ? 0
                    : Argb(255, Lerp6(c0.r, c1.r, i), Lerp6(c0.g, c1.g, i), Lerp6(c0.b, c1.b, i));
  }
}

void Fxt1DecodeChroma(const uint32_t w[4], uint32_t out[32]) {
  uint32_t colours[4];
  for (int k = 0; k < 4; ++k) {
    Rgb c = Colour15(w, 64 + 15 * k);
    colours[k] = Argb(255, c.r, c.g, c.b);
  }
  for (int t = 0; t < 32; ++t) out[t] = colours[Bits(w, 2 * t, 2)];
}

void Fxt1DecodeMixed(const uint32_t w[4], uint32_t out[32]) {
  const bool alphaFlag = Bits(w, 124, 1) != 0;
  for (int half = 0; half < 2; ++half) {
    const int base = half ? 94 : 64;
    const uint32_t glsb = Bits(w, half ? 126 : 125, 1);
    // The high index bit of the half's first texel stands in for colour 0's green low bit.
    const uint32_t selb = Bits(w, half ? 33 : 1, 1);
    const uint32_t r0 = Fxt1Widen5(Bits(w, base + 10, 5)), b0 = Fxt1Widen5(Bits(w, base, 5));
    const uint32_t r1 = Fxt1Widen5(Bits(w, base + 25, 5)), b1 = Fxt1Widen5(Bits(w, base + 15, 5));
    const uint32_t g0raw = Bits(w, base + 5, 5), g1raw = Bits(w, base + 20, 5);
    const uint32_t g1 = Fxt1Widen6((g1raw << 1) | glsb);
    for (int k = 0; k < 16; ++k) {
      const int t = half * 16 + k;
      const uint32_t i = Bits(w, 2 * t, 2);
      if (alphaFlag) {
        const uint32_t g0 = Fxt1Widen5(g0raw);
        switch (i) {
          case 0: out[t] = Argb(255, r0, g0, b0); break;
          case 1: out[t] = Argb(255, (r0 + r1) / 2, (g0 + g1) / 2, (b0 + b1) / 2); break;
          case 2: out[t] = Argb(255, r1, g1, b1); break;
          default: out[t] = 0; break;
        }
      } else {
        // With a stored low bit of 1 and a first index of 2, whose high bit is 1, colour 0 gets
        // the green low bit 0.
        const uint32_t g0 = Fxt1Widen6((g0raw << 1) | (glsb ^ selb));
        out[t] = Argb(255, Lerp3(r0, r1, i), Lerp3(g0, g1, i), Lerp3(b0, b1, i));
      }
    }
  }
}

void Fxt1DecodeAlpha(const uint32_t w[4], uint32_t out[32]) {
  Rgb c[3];
  uint32_t a[3];
  for (int k = 0; k < 3; ++k) {
    c[k] = Colour15(w, 64 + 15 * k);
    a[k] = Fxt1Widen5(Bits(w, 109 + 5 * k, 5));
  }
  const bool lerp = Bits(w, 124, 1) != 0;
  for (int t = 0; t < 32; ++t) {
    // Without interpolation the index picks one of three colours with its own alpha, and 3 means
    // transparent black.
    const uint32_t i = Bits(w, 2 * t, 2);
    if (lerp) {
      // Left half runs from colour 0 to colour 1, the right half from colour 2 to colour 1.
      const int e = (t & 16) ? 2 : 0;
      out[t] = Argb(Lerp3(a[e], a[1], i), Lerp3(c[e].r, c[1].r, i), Lerp3(c[e].g, c[1].g, i),
                    Lerp3(c[e].b, c[1].b, i));
    } else {
      out[t] = i == 3 ? 0 : Argb(a[i], c[i].r, c[i].g, c[i].b);
    }
  }
}

void Fxt1DecodeArgb(const uint32_t w[4], uint32_t out[32]) {
  switch (Fxt1BlockMode(w[3])) {
    case kFxt1Mixed: Fxt1DecodeMixed(w, out); break;
    case kFxt1Hi: Fxt1DecodeHi(w, out); break;
    case kFxt1Alpha: Fxt1DecodeAlpha(w, out); break;
    default: Fxt1DecodeChroma(w, out); break;
  }
}

void Fxt1DecodeBlock(uint32_t imageWidth, uint32_t x, uint32_t y, uint32_t* pixels, uint32_t w0,
                     uint32_t w1, uint32_t w2, uint32_t w3) {
  const uint32_t w[4] = {w0, w1, w2, w3};
  uint32_t texels[32];
  Fxt1DecodeArgb(w, texels);
  for (int t = 0; t < 32; ++t)
    pixels[static_cast<size_t>(y + Fxt1TexelRow(t)) * imageWidth + x + Fxt1TexelColumn(t)] =
        texels[t];
}

void Fxt1DecodeBlockTexels(const uint32_t block[4], uint32_t out[32]) {
  Fxt1DecodeArgb(block, out);
  // Reverses the channel order: 0xFF102030 becomes 0x302010FF.
  for (int t = 0; t < 32; ++t) out[t] = __builtin_bswap32(out[t]);
}

int Fxt1AlphaKind(uint32_t flags) {
  // Flags 0, as for a fully opaque white image, fall in with 3 and count as colour with alpha.
  switch (flags & 3) {
    case 2: return 0;
    case 1: return 1;
    default: return 2;
  }
}
