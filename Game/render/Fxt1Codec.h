#pragma once
// FXT1 block decoding. A block is 8 x 4 texels in 16 bytes, held as four little-endian words.
// Texel t of a block ("block order") lies in column (t & 3) + (t & 16 ? 4 : 0) and row
// (t >> 2) & 3: texels 0-15 are the left 4 x 4 half, 16-31 the right one.
#include <cstddef>
#include <cstdint>

constexpr int kFxt1BlockWidth = 8;
constexpr int kFxt1BlockHeight = 4;
constexpr int kFxt1BlockTexels = 32;
constexpr int kFxt1BlockBytes = 16;

// Modes in the order the encoder tries them.
enum Fxt1Mode { kFxt1Mixed = 0, kFxt1Hi = 1, kFxt1Chroma = 2, kFxt1Alpha = 3, kFxt1ModeCount = 4 };

inline int Fxt1TexelColumn(int t) { return (t & 3) + ((t & 16) ? 4 : 0); }
inline int Fxt1TexelRow(int t) { return (t >> 2) & 3; }

uint32_t Fxt1LoadWord(const uint8_t* p);
void Fxt1StoreWord(uint8_t* p, uint32_t w);

// The mode from the top bits of word 3.
int Fxt1BlockMode(uint32_t w3);

// 5- and 6-bit components widened to 8 bits by repeating their top bits.
inline uint32_t Fxt1Widen5(uint32_t c) { return ((c & 31) << 3) | ((c & 31) >> 2); }
inline uint32_t Fxt1Widen6(uint32_t c) { return ((c & 63) << 2) | ((c & 63) >> 4); }

// Per-mode decoders: 32 ARGB texels (alpha in bits 24-31, blue in 0-7) in block order.
void Fxt1DecodeHi(const uint32_t w[4], uint32_t out[32]);
void Fxt1DecodeChroma(const uint32_t w[4], uint32_t out[32]);
void Fxt1DecodeMixed(const uint32_t w[4], uint32_t out[32]);
void Fxt1DecodeAlpha(const uint32_t w[4], uint32_t out[32]);
// Dispatches on the mode bits.
void Fxt1DecodeArgb(const uint32_t w[4], uint32_t out[32]);

// Decodes one block into an ARGB image of the given width at column x, row y; the caller makes
// sure the whole block lies inside the image.
void Fxt1DecodeBlock(uint32_t imageWidth, uint32_t x, uint32_t y, uint32_t* pixels, uint32_t w0,
                     uint32_t w1, uint32_t w2, uint32_t w3);

// The raw-image flavour: texels with blue in bits 24-31, green 16-23, red 8-15, alpha 0-7.
void Fxt1DecodeBlockTexels(const uint32_t block[4], uint32_t out[32]);

// Alpha kind for the texture cache from the file flags (bit 0 some alpha, bit 1 some colour):
// 0 colour only, 1 alpha only, 2 colour with alpha.
int Fxt1AlphaKind(uint32_t flags);
