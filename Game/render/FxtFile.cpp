/*
 * Reads and writes CXET files: a small header with flags, width and height, followed by FXT1
 * blocks in row order. One path decodes straight to ARGB pixels, while FxtImage keeps the
 * compressed words and unpacks single blocks on request. In the other direction, TGA pixels are
 * converted to ARGB, scanned for the header flags, encoded and written out. Sizes are checked
 * against the data before blocks are read.
 */
#include "render/FxtFile.h"

#include <cstring>
#include <string>

#include "platform/fs/Fs.h"
#include "services/CLogManager.h"
#include "services/TgaImage.h"

namespace {

struct CxetHeader {
  uint32_t flags, width, height;
};

// The header fields, or false when the data is too short for them.
bool ReadHeader(const uint8_t* data, size_t size, CxetHeader* h) {
  // Callers subtract the header size from size after this succeeds, so the check also keeps that
  // subtraction from wrapping.
  if (size < static_cast<size_t>(kCxetHeaderSize)) return false;
  h->flags = Fxt1LoadWord(data + 4);
  h->width = Fxt1LoadWord(data + 8);
  h->height = Fxt1LoadWord(data + 12);
  return true;
}

// Counts whole blocks only: 20 x 10 gives 2 x 2 = 4, and a side shorter than a block gives 0.
size_t BlockCount(uint32_t width, uint32_t height) {
  return static_cast<size_t>(width / kFxt1BlockWidth) * (height / kFxt1BlockHeight);
}

}  // namespace

int Fxt1ReadBlocks(Fxt1Image* image, const uint8_t* data, size_t size) {
  // The caller sets width and height beforehand; they decide how many blocks are expected.
  const size_t blocks = BlockCount(image->width, image->height);
  // Dividing the size, rather than multiplying the block count, cannot overflow. Surplus bytes are
  // accepted.
  if (size / kFxt1BlockBytes < blocks) {
    image->pixels.clear();
    return -1;
  }
  // Pixels outside the whole blocks keep this zero, transparent black.
  image->pixels.assign(static_cast<size_t>(image->width) * image->height, 0);
  const uint8_t* p = data;
  // Both loops stop before a partial block, so they visit exactly BlockCount blocks: with height
  // 10, y takes 0 and 4.
  for (uint32_t y = 0; y + 3 < image->height; y += kFxt1BlockHeight) {
    for (uint32_t x = 0; x + 7 < image->width; x += kFxt1BlockWidth, p += kFxt1BlockBytes)
      Fxt1DecodeBlock(image->width, x, y, image->pixels.data(), Fxt1LoadWord(p),
                      Fxt1LoadWord(p + 4), Fxt1LoadWord(p + 8), Fxt1LoadWord(p + 12));
  }
  return 0;
}

int Fxt1DecodeCxet(const uint8_t* data, size_t size, uint32_t* width, uint32_t* height,
                   std::vector<uint32_t>* pixels, int* alphaKind) {
  // Emptied first, so a failed call leaves no old pixels behind. The other outputs are written
  // only on success. A wrong tag returns -2, other failures -1.
  pixels->clear();
  CxetHeader h;
  if (!ReadHeader(data, size, &h)) {
    LogGeneral("Fxt1: file of %zu bytes is shorter than its header\n", size);
    return -1;
  }
  if (std::memcmp(data, "CXET", 4) != 0) {
    LogGeneral("Fxt1: not a CXET file\n");
    return -2;
  }
  // Must precede Fxt1ReadBlocks, which allocates width x height pixels from these header values.
  if (h.width > kCxetMaxSide || h.height > kCxetMaxSide) {
    LogGeneral("Fxt1: size %ux%u exceeds %u\n", h.width, h.height, kCxetMaxSide);
    return -1;
  }
  Fxt1Image image;
  image.width = h.width;
  image.height = h.height;
  if (Fxt1ReadBlocks(&image, data + kCxetHeaderSize, size - kCxetHeaderSize) != 0) {
    LogGeneral("Fxt1: %ux%u needs %zu blocks, the file holds %zu\n", h.width, h.height,
               BlockCount(h.width, h.height), (size - kCxetHeaderSize) / kFxt1BlockBytes);
    return -1;
  }
  *width = h.width;
  *height = h.height;
  *alphaKind = Fxt1AlphaKind(h.flags);
  pixels->swap(image.pixels);
  return 0;
}

int Fxt1ReadFile(const char* path, uint32_t* width, uint32_t* height,
                 std::vector<uint32_t>* pixels, int* alphaKind) {
  pixels->clear();
  std::vector<uint8_t> file;
  if (!pfs::ReadFile(path, &file)) {
    LogGeneral("Fxt1ReadFile: cannot open %s\n", path);
    return -1;
  }
  int rc = Fxt1DecodeCxet(file.data(), file.size(), width, height, pixels, alphaKind);
  if (rc != 0) LogGeneral("Fxt1ReadFile: %s is bad (%d)\n", path, rc);
  return rc;
}

uint32_t Fxt1ScanFlags(const uint32_t* pixels, size_t count) {
  uint32_t flags = 0;
  for (size_t i = 0; i < count; ++i) {
    // One texel is enough to set a flag. White texels with varying alpha set only the alpha flag,
    // which Fxt1AlphaKind turns into alpha only.
    if ((pixels[i] >> 24) != 255) flags |= kCxetFlagAlpha;
    if ((pixels[i] & 0xFFFFFF) != 0xFFFFFF) flags |= kCxetFlagColour;
  }
  return flags;
}

void Fxt1EncodeCxet(uint32_t width, uint32_t height, const uint32_t* pixels,
                    std::vector<uint8_t>* file, const Fxt1EncodeOptions& options) {
  const size_t count = static_cast<size_t>(width) * height;
  // Replaces whatever the vector held; the blocks are appended behind this header.
  file->assign(kCxetHeaderSize, 0);
  std::memcpy(file->data(), "CXET", 4);
  Fxt1StoreWord(file->data() + 4, Fxt1ScanFlags(pixels, count));
  Fxt1StoreWord(file->data() + 8, width);
  Fxt1StoreWord(file->data() + 12, height);
  file->reserve(kCxetHeaderSize + BlockCount(width, height) * kFxt1BlockBytes);
  Fxt1Image image;
  image.width = width;
  image.height = height;
  image.pixels.assign(pixels, pixels + count);
  // The sink receives blocks left to right and top to bottom, the order in which Fxt1ReadBlocks
  // consumes them.
  Fxt1EncodeImage(
      image, [file](const uint8_t* block) { file->insert(file->end(), block, block + kFxt1BlockBytes); },
      options);
}

int Fxt1WriteFile(const char* path, uint32_t width, uint32_t height, const uint32_t* pixels) {
  std::vector<uint8_t> file;
  Fxt1EncodeCxet(width, height, pixels, &file);
  if (!pfs::WriteFileAtomic(path, file.data(), file.size())) {
    LogGeneral("Fxt1WriteFile: cannot create %s\n", path);
    return -1;
  }
  return 0;
}

bool TgaPixelsToArgb(int bitsPerPixel, uint32_t width, uint32_t height, const uint8_t* data,
                     size_t size, std::vector<uint32_t>* argb) {
  argb->clear();
  if (bitsPerPixel != 8 && bitsPerPixel != 24 && bitsPerPixel != 32) return false;
  const size_t count = static_cast<size_t>(width) * height;
  const size_t bpp = static_cast<size_t>(bitsPerPixel) / 8;
  // Refuses data shorter than the picture before the loop reads it. argb is already empty at this
  // point, as after an unsupported depth.
  if (size / bpp < count) return false;
  argb->resize(count);
  for (size_t i = 0; i < count; ++i) {
    const uint8_t* p = data + i * bpp;
    uint32_t v;
    // One byte per pixel is taken as alpha over white: 0x40 becomes 0x40FFFFFF. Three bytes are
    // blue, green, red and get full alpha.
    if (bpp == 1)
      v = (static_cast<uint32_t>(p[0]) << 24) | 0xFFFFFF;
    else if (bpp == 3)
      v = 0xFF000000u | (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[1]) << 8) | p[0];
    else
      v = Fxt1LoadWord(p);  // B, G, R, A in memory is ARGB little-endian
    (*argb)[i] = v;
  }
  return true;
}

int TgaToCxet(const char* tgaPath, const char* texturePath) {
  TgaImage tga;
  TgaInfo info;
  if (tga.Load(tgaPath) != 0 || tga.GetInfo(&info) != 0 || !info.pixels) {
    LogGeneral("TgaToCxet: cannot load %s\n", tgaPath);
    return -1;
  }
  std::vector<uint32_t> argb;
  // Pixel data too short for the picture ends here as well as an unsupported depth.
  if (!TgaPixelsToArgb(info.bitsPerPixel, info.width, info.height, info.pixels, tga.PixelBytes(),
                       &argb)) {
    LogGeneral("TgaToCxet: %s has %d bits per pixel\n", tgaPath, info.bitsPerPixel);
    return -1;
  }
  return Fxt1WriteFile(texturePath, info.width, info.height, argb.data());
}

// Returns a new image that the caller releases with FxtImage::free, or null when the header is cut
// short, a side is too large or blocks are lacking. The blocks stay compressed, four words each.
FxtImage* FxtImage::parse(const uint8_t* data, size_t size) {
  CxetHeader h;
  if (!ReadHeader(data, size, &h)) return nullptr;
  if (h.width > kCxetMaxSide || h.height > kCxetMaxSide) return nullptr;
  const size_t blocks = BlockCount(h.width, h.height);
  if ((size - kCxetHeaderSize) / kFxt1BlockBytes < blocks) return nullptr;
  FxtImage* image = new FxtImage;
  image->width = h.width;
  image->height = h.height;
  image->blocks.resize(blocks * 4);
  for (size_t i = 0; i < blocks * 4; ++i)
    image->blocks[i] = Fxt1LoadWord(data + kCxetHeaderSize + 4 * i);
  return image;
}

FxtImage* FxtImage::load(const char* dir, const char* name) {
  // Without a name, dir is the complete path; with one, "a" and "b" give "a\b.fxt". A file that
  // cannot be read returns null without a log line, a malformed one is logged.
  std::string path = dir ? dir : "";
  if (name) path = path + "\\" + name + ".fxt";
  std::vector<uint8_t> file;
  if (!pfs::ReadFile(path.c_str(), &file)) return nullptr;
  FxtImage* image = parse(file.data(), file.size());
  if (!image) LogGeneral("FxtImage: %s is bad\n", path.c_str());
  return image;
}

int FxtImage::free(FxtImage* image) {
  if (!image) return -1;
  delete image;
  return 0;
}

int FxtImage::decode_block_at(const FxtImage* image, uint32_t x, uint32_t y, uint32_t out[32]) {
  // Cleared before the checks, so a failed call still leaves defined texels.
  std::memset(out, 0, 32 * sizeof(uint32_t));
  if (!image) return -1;
  const uint32_t bw = image->width / kFxt1BlockWidth;
  const uint32_t bx = x / kFxt1BlockWidth, by = y / kFxt1BlockHeight;
  // x and y are pixel positions. In a 20-pixel-wide image x = 17 gives column 2 of 2 whole blocks,
  // so the partial edge returns -1.
  if (bx >= bw || by >= image->height / kFxt1BlockHeight) return -1;
  const size_t b = static_cast<size_t>(by) * bw + bx;
  Fxt1DecodeBlockTexels(image->blocks.data() + 4 * b, out);
  return 0;
}
