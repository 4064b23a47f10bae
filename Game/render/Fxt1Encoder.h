#pragma once
// FXT1 encoding: every mode proposes a block, the one with the least error after decoding wins.
// Texels are ARGB u32; channel c is read from bits 8c to 8c + 7, so channel 3 is the alpha.
#include <cstdint>
#include <functional>
#include <vector>

#include "render/Fxt1Codec.h"

// An image of ARGB u32 texels, rows from the top.
struct Fxt1Image {
  uint32_t width = 0;
  uint32_t height = 0;
  std::vector<uint32_t> pixels;
};

struct Fxt1EncodeStats {
  uint64_t blocks = 0;
  uint64_t perMode[kFxt1ModeCount] = {};
  double errorSum = 0;  // sum of the chosen errors x 1/128
};

struct Fxt1EncodeOptions {
  int onlyMode = -1;      // a Fxt1Mode to use exclusively, -1 any
  int skipMode = -1;      // a Fxt1Mode never to use, -1 none
  unsigned modeMask = 0xF;  // bit per Fxt1Mode
  Fxt1EncodeStats* stats = nullptr;
};

// Squared error over the 32 texels and four channels of a block against its source.
double Fxt1BlockError(const uint32_t w[4], const uint32_t texels[32]);

// Per-mode proposals for 32 texels in block order.
void Fxt1EncodeHi(const uint32_t texels[32], uint32_t w[4]);
void Fxt1EncodeMixed(const uint32_t texels[32], bool alphaFlag, uint32_t w[4]);
void Fxt1EncodeChroma(const uint32_t texels[32], uint32_t w[4]);
void Fxt1EncodeAlpha(const uint32_t texels[32], bool lerp, uint32_t w[4]);

// The best block for 32 texels in block order; returns its error and the chosen mode (-1 and
// a zero block when no mode is enabled).
double Fxt1EncodeBlock(const uint32_t texels[32], const Fxt1EncodeOptions& options, uint32_t w[4],
                       int* mode);

using Fxt1BlockSink = std::function<void(const uint8_t block[kFxt1BlockBytes])>;

// Encodes the whole blocks of an image (floor(width / 8) x floor(height / 4)) in file order and
// hands each to the sink. Returns width x height.
uint64_t Fxt1EncodeImage(const Fxt1Image& image, const Fxt1BlockSink& sink,
                         const Fxt1EncodeOptions& options = Fxt1EncodeOptions());
