/*
 * Reads, creates and writes uncompressed TGA pictures held as one header and one pixel buffer.
 * Load checks the header, compares the file size with what the header asks for, and only then
 * allocates, reads the pixels and turns the rows top-down. Each failure after the open closes the
 * library handle before returning. The object owns pixels_ until Free, which Load, Create and the
 * destructor call, so pointers from Pixels or GetInfo end there.
 */
#include "services/TgaImage.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/fs/Fs.h"
#include "services/CLogManager.h"
#include "services/FileLibrary.h"

namespace {
// Little-endian: the bytes 0x80, 0x02 give 0x0280 = 640.
uint16_t Get16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
void Put16(uint8_t* p, uint16_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}

// The library may deliver less than asked per call; keep reading until done or nothing comes.
bool ReadFully(FileLibrary& lib, int handle, uint8_t* dst, size_t size) {
  while (size > 0) {
    int chunk = static_cast<int>(std::min<size_t>(size, 1u << 30));
    int got = lib.Read(handle, dst, chunk);
    if (got <= 0) return false;
    dst += got;
    size -= static_cast<size_t>(got);
  }
  return true;
}

size_t PixelBytesOf(const TgaHeader& h) {
  // Rows have no padding: 640x480 at 24 bits gives 640 * 480 * 3 = 921600. The cast keeps the
  // product out of int arithmetic.
  return static_cast<size_t>(h.width) * h.height * (h.bitsPerPixel / 8);
}
}  // namespace

// Fields are taken from fixed offsets byte by byte, so neither struct padding nor the machine's
// byte order matters.
void TgaHeader::Decode(const uint8_t* b) {
  idLength = b[0];
  colourMapType = b[1];
  imageType = b[2];
  std::memcpy(colourMapFields, b + 3, 5);
  xOrigin = Get16(b + 8);
  yOrigin = Get16(b + 10);
  width = Get16(b + 12);
  height = Get16(b + 14);
  bitsPerPixel = b[16];
  descriptor = b[17];
}

void TgaHeader::Encode(uint8_t* b) const {
  b[0] = idLength;
  b[1] = colourMapType;
  b[2] = imageType;
  std::memcpy(b + 3, colourMapFields, 5);
  Put16(b + 8, xOrigin);
  Put16(b + 10, yOrigin);
  Put16(b + 12, width);
  Put16(b + 14, height);
  b[16] = bitsPerPixel;
  b[17] = descriptor;
}

TgaImage::~TgaImage() { Free(); }

size_t TgaImage::PixelBytes() const { return loaded_ ? PixelBytesOf(header_) : 0; }

int TgaImage::Load(const char* path) {
  FileLibrary& lib = theFileLibrary();
  int handle = lib.Open(path, 0);
  if (handle == -1) return kCannotOpen;
  // Reached only once the file is open: a failed open leaves an earlier picture in place, a later
  // failure leaves the object empty.
  Free();

  uint8_t raw[TgaHeader::kSize];
  if (!ReadFully(lib, handle, raw, sizeof raw)) {
    lib.Close(handle);
    LogGeneral("TgaImage: header of %s cannot be read\n", path);
    return kShortRead;
  }
  TgaHeader h;
  h.Decode(raw);

  if (h.colourMapType != 0 || (h.imageType != 2 && h.imageType != 3) ||
      (h.bitsPerPixel != 8 && h.bitsPerPixel != 24 && h.bitsPerPixel != 32)) {
    lib.Close(handle);
    LogGeneral("TgaImage: %s is not an uncompressed 8/24/32-bit image (type %d, map %d, %d bits)\n", path,
               h.imageType, h.colourMapType, h.bitsPerPixel);
    return kUnsupported;
  }

  size_t bytes = PixelBytesOf(h);
  int fileSize = lib.GetSize(handle);
  // Checked before allocating, so a header that asks for more than the file holds costs no buffer.
  // A 2x2 picture at 24 bits with a 5-byte id needs 18 + 5 + 12 = 35 bytes.
  size_t needed = TgaHeader::kSize + h.idLength + bytes;
  if (fileSize < 0 || static_cast<size_t>(fileSize) < needed) {
    lib.Close(handle);
    LogGeneral("TgaImage: %s holds %d bytes, %dx%dx%d needs %zu\n", path, fileSize, h.width, h.height,
               h.bitsPerPixel, needed);
    return kShortRead;
  }
  if (h.idLength > 0 && lib.Seek(handle, h.idLength, 1) < 0) {
    lib.Close(handle);
    LogGeneral("TgaImage: cannot skip the id field of %s\n", path);
    return kShortRead;
  }

  uint8_t* pixels = new uint8_t[bytes > 0 ? bytes : 1];
  bool ok = ReadFully(lib, handle, pixels, bytes);
  lib.Close(handle);
  if (!ok) {
    delete[] pixels;
    LogGeneral("TgaImage: pixels of %s cannot be read\n", path);
    return kShortRead;
  }

  // Swaps rows from both ends inwards: of 5 rows, 0 and 4, then 1 and 3 change places and row 2
  // stays.
  if (!(h.descriptor & TgaHeader::kTopDown)) {
    const size_t row = static_cast<size_t>(h.width) * (h.bitsPerPixel / 8);
    std::vector<uint8_t> tmp(row);
    // A picture of width 0 has no bytes to move.
    for (int i = 0; row > 0 && i < h.height / 2; ++i) {
      uint8_t* a = pixels + row * static_cast<size_t>(i);
      uint8_t* b = pixels + row * static_cast<size_t>(h.height - 1 - i);
      std::memcpy(tmp.data(), a, row);
      std::memcpy(a, b, row);
      std::memcpy(b, tmp.data(), row);
    }
    // The flag must match the new row order, as Save writes this header out with the pixels.
    h.descriptor |= TgaHeader::kTopDown;
  }

  header_ = h;
  pixels_ = pixels;
  loaded_ = true;
  return kOk;
}

void TgaImage::FillInfo(const TgaHeader& h, uint8_t* pixels, TgaInfo* info) {
  info->imageType = h.imageType;
  info->attributeBits = h.descriptor & 0x0F;
  info->pixels = pixels;
  info->bitsPerPixel = h.bitsPerPixel;
  info->width = h.width;
  info->height = h.height;
}

int TgaImage::GetInfo(TgaInfo* info) const {
  if (!loaded_ || !info) return kNotLoaded;
  FillInfo(header_, pixels_, info);
  return kOk;
}

void TgaImage::Free() {
  delete[] pixels_;
  pixels_ = nullptr;
  loaded_ = false;
}

int TgaImage::Create(const TgaHeader& header) {
  // Free leaves header_ alone, so the image's own Header() may be passed in.
  Free();
  header_ = header;
  size_t bytes = PixelBytesOf(header_);
  pixels_ = new uint8_t[bytes > 0 ? bytes : 1]();
  loaded_ = true;
  return kOk;
}

int TgaImage::Save(const char* path) const {
  if (!loaded_) {
    LogGeneral("TgaImage: nothing to save to %s\n", path);
    return kNotLoaded;
  }
  size_t bytes = PixelBytesOf(header_);
  std::vector<uint8_t> out(TgaHeader::kSize + bytes);
  TgaHeader h = header_;
  // The id field is neither kept by Load nor written here, so a length left in the header would
  // make a reader skip pixel bytes.
  h.idLength = 0;
  h.Encode(out.data());
  if (bytes > 0) std::memcpy(out.data() + TgaHeader::kSize, pixels_, bytes);
  if (!pfs::WriteFileAtomic(path, out.data(), out.size())) {
    LogGeneral("TgaImage: cannot create %s\n", path);
    return kCannotCreate;
  }
  return kOk;
}

// Applies none of Load's format checks, so a file that Load refuses may still give 0 here. A null
// info just tests that the header can be read.
int TgaImage::QueryFile(const char* path, TgaInfo* info) {
  FileLibrary& lib = theFileLibrary();
  int handle = lib.Open(path, 0);
  if (handle == -1) return kCannotOpen;
  uint8_t raw[TgaHeader::kSize];
  bool ok = ReadFully(lib, handle, raw, sizeof raw);
  lib.Close(handle);
  if (!ok) return kShortRead;
  TgaHeader h;
  h.Decode(raw);
  if (info) FillInfo(h, nullptr, info);
  return kOk;
}
