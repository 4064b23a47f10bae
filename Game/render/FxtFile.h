#pragma once
// Texture files of FXT1 blocks ("CXET"): a 16-byte header (magic, flags, width, height, all
// little-endian) and floor(width / 8) x floor(height / 4) blocks, rows of blocks from the top.
// Texture files are read from disk, never from the archive.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "render/Fxt1Encoder.h"

constexpr int kCxetHeaderSize = 16;
// Larger sides are refused: no texture is that big, and a broken header must not drive the
// allocation.
constexpr uint32_t kCxetMaxSide = 16384;

// Header flags.
constexpr uint32_t kCxetFlagAlpha = 1;   // some texel has alpha below 255
constexpr uint32_t kCxetFlagColour = 2;  // some texel is not white

// Decodes the blocks that follow a header into image->pixels (width x height ARGB, rows and
// columns beyond the last whole block zero). data/size cover the blocks only. 0, or -1 when the
// data is shorter than the blocks.
int Fxt1ReadBlocks(Fxt1Image* image, const uint8_t* data, size_t size);

// The texture loader's entry point: a whole "CXET" file in memory to ARGB rows from the top.
// 0 success; -1 bad (short, oversized); -2 the magic is not "CXET". On failure pixels is empty.
int Fxt1DecodeCxet(const uint8_t* data, size_t size, uint32_t* width, uint32_t* height,
                   std::vector<uint32_t>* pixels, int* alphaKind);

// As Fxt1DecodeCxet for a disk file (a game path); -1 also when it cannot be opened.
int Fxt1ReadFile(const char* path, uint32_t* width, uint32_t* height,
                 std::vector<uint32_t>* pixels, int* alphaKind);

// The flags of an ARGB image: bit 0 when some alpha is not 255, bit 1 when some red, green or
// blue is not 255.
uint32_t Fxt1ScanFlags(const uint32_t* pixels, size_t count);

// A whole "CXET" file for an ARGB image (width x height texels, rows from the top).
void Fxt1EncodeCxet(uint32_t width, uint32_t height, const uint32_t* pixels,
                    std::vector<uint8_t>* file, const Fxt1EncodeOptions& options = Fxt1EncodeOptions());

// Writes a texture file (a temp file renamed into place). 0, or -1 when it cannot be created.
int Fxt1WriteFile(const char* path, uint32_t width, uint32_t height, const uint32_t* pixels);

// TGA pixels (rows from the top, 8, 24 or 32 bits per pixel) to ARGB: grey becomes the alpha of
// white, 24-bit pixels are opaque. False for other depths or a short buffer.
bool TgaPixelsToArgb(int bitsPerPixel, uint32_t width, uint32_t height, const uint8_t* data,
                     size_t size, std::vector<uint32_t>* argb);

// Loads a TGA (through the file library) and writes it as a texture file. 0, or -1 when the TGA
// cannot be loaded or the file not written.
int TgaToCxet(const char* tgaPath, const char* texturePath);

// A raw FXT1 image: the blocks as read, undecoded. The header's magic and flags are not examined.
class FxtImage {
 public:
  uint32_t width = 0;
  uint32_t height = 0;
  std::vector<uint32_t> blocks;  // four words per block

  // Reads dir + "\\" + name + ".fxt", or dir itself when name is null. Null when the file cannot
  // be opened or is shorter than its header announces.
  static FxtImage* load(const char* dir, const char* name);
  static FxtImage* parse(const uint8_t* data, size_t size);
  // -1 for null, else 0.
  static int free(FxtImage* image);
  // The 32 texels (blue in bits 24-31 ... alpha in 0-7) of the block holding texel (x, y), in
  // block order. -1 (and zero texels) when (x, y) lies outside the stored blocks.
  static int decode_block_at(const FxtImage* image, uint32_t x, uint32_t y, uint32_t out[32]);
};
