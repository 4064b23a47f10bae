// The writing half of the image library and its two tool-style file functions.
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/fs/Fs.h"
#include "render/ImageFile.h"

namespace {

int Fail(const char* text) {
  ImageSetError(text);
  return 0;
}

// The attribute makes the compiler check the variadic arguments against the format string.
bool Print(ImageStream* f, const char* format, ...) __attribute__((format(printf, 2, 3)));
bool Print(ImageStream* f, const char* format, ...) {
  char text[256];
  va_list args;
  va_start(args, format);
  const int n = std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  // vsnprintf cuts a text of 256 characters or more, so that counts as a failure and nothing
  // reaches the stream.
  return n >= 0 && static_cast<size_t>(n) < sizeof text && f->Write(text, static_cast<size_t>(n));
}

// rowLength counts texels of 4 bytes, not bytes. Widening y first keeps the product from wrapping
// at 32 bits where size_t is wider.
const uint8_t* Row(const uint8_t* data, uint32_t y, uint32_t rowLength) {
  return data + static_cast<size_t>(y) * rowLength * 4;
}

// The texels are always packed 5-6-5, so the header states those counts: a record carrying
// other counts (or none, from another format) would otherwise give a file that reads back wrong.
int WriteSbi(ImageStream* f, const ImageInfo* info, const uint8_t* data, uint32_t rowLength) {
  // The rows of data lie top first; field1 only picks their order in the file, and the Y+ or Y- in
  // the header tells a reader which was used.
  const bool topFirst = info->field1 != 0;
  if (!Print(f, "P9\nY%c\n%u %u\nR %d G %d B %d\n", topFirst ? '+' : '-', info->width,
             info->height, 5, 6, 5))
    return Fail("Couldn't write SBI info.");
  ImageSetError("No Error.");
  std::vector<uint8_t> out(static_cast<size_t>(info->width) * 2);
  for (uint32_t r = 0; r < info->height; ++r) {
    // With a height of 3 and bottom-first order, r = 0, 1, 2 takes rows 2, 1, 0.
    const uint8_t* px = Row(data, topFirst ? r : info->height - 1 - r, rowLength);
    for (uint32_t x = 0; x < info->width; ++x, px += 4) {
      // The texel bytes lie blue, green, red, and the fourth is dropped. Blue 255, green 128 and
      // red 64 give 0x441F, stored low byte first as 1F 44.
      const uint32_t v = ((px[2] >> 3) << 11) | ((px[1] >> 2) << 5) | (px[0] >> 3);
      out[2 * x] = static_cast<uint8_t>(v);
      out[2 * x + 1] = static_cast<uint8_t>(v >> 8);
    }
    if (!f->Write(out.data(), out.size())) return Fail("Image write error.");
  }
  ImageSetError("No error.");
  return 1;
}

// PPM wants the top row first and red, green, blue triples, so the rows keep their order while
// each texel is swapped and loses its fourth byte.
int WritePpm(ImageStream* f, const ImageInfo* info, const uint8_t* data) {
  if (!Print(f, "P6\n# PPM Comment\n%u %u\n255\n", info->width, info->height))
    return Fail("Couldn't write P6 info.");
  ImageSetError("No error.");
  std::vector<uint8_t> out(static_cast<size_t>(info->width) * 3);
  for (uint32_t y = 0; y < info->height; ++y) {
    const uint8_t* px = Row(data, y, info->width);
    for (uint32_t x = 0; x < info->width; ++x, px += 4) {
      out[3 * x] = px[2];
      out[3 * x + 1] = px[1];
      out[3 * x + 2] = px[0];
    }
    if (!f->Write(out.data(), out.size())) return Fail("Image write error.");
  }
  return 1;
}

// Texels go out unconverted, since 32-bit TGA stores them in the same blue, green, red, alpha
// order.
int WriteTga(ImageStream* f, const ImageInfo* info, const uint8_t* data) {
  // The header holds 16-bit sides; larger ones would be written cut.
  if (info->width > 0xFFFF || info->height > 0xFFFF) return Fail("Couldn't write tga info.");
  const bool topFirst = info->field1 != 0;
  uint8_t h[18] = {};
  // Type 2 is uncompressed true colour. The sides follow low byte first: a width of 640 becomes
  // 0x80, 0x02.
  h[2] = 2;
  h[12] = static_cast<uint8_t>(info->width);
  h[13] = static_cast<uint8_t>(info->width >> 8);
  h[14] = static_cast<uint8_t>(info->height);
  h[15] = static_cast<uint8_t>(info->height >> 8);
  h[16] = 32;
  // Bit 5 of the descriptor means top row first. It must agree with the row order of the loop
  // below, or the image reads back upside down.
  h[17] = topFirst ? 32 : 0;
  if (!f->Write(h, sizeof h)) return Fail("TGA Header stream write error.");
  for (uint32_t r = 0; r < info->height; ++r) {
    if (!f->Write(Row(data, topFirst ? r : info->height - 1 - r, info->width),
                  static_cast<size_t>(info->width) * 4))
      return Fail("TGA stream write error.");
  }
  return 1;
}

// Copies the four fields but swaps in the type to be written, so the name printed is that of the
// output format and not of the source image.
const char* TypeName(int type, const ImageInfo* info) {
  ImageInfo named;
  named.type = type;
  named.field1 = info->field1;
  named.field2 = info->field2;
  named.field3 = info->field3;
  named.field4 = info->field4;
  return ImageTypeName(&named);
}

}  // namespace

// The format comes from type, not from info->type, so an image can change format on its way out.
// Rows are taken as packed, with no gap after the width.
int ImageWrite(ImageStream* file, const ImageInfo* info, int type, const uint8_t* data) {
  if (!file) return Fail("Bad file handle.");
  if (!data) return Fail("Bad data pointer.");
  switch (type) {
    case kImageSbi: return WriteSbi(file, info, data, info->width);
    case kImagePpm: return WritePpm(file, info, data);
    case kImageTga: return WriteTga(file, info, data);
    case kImageRgt: return Fail("RGT writes unimplemented.");
    default: return Fail("Can't write unknown format.");
  }
}

int ImageWriteStrided(ImageStream* file, const ImageInfo* info, const uint8_t* data,
                      uint32_t rowLength) {
  if (!file) return Fail("Bad file handle.");
  if (!data) return Fail("Bad data pointer.");
  if (rowLength < info->width) return Fail("Output buffer is too small.");
  switch (info->type) {
    case kImageSbi: return WriteSbi(file, info, data, rowLength);
    case kImagePpm: return Fail("P6 writes unimplemented.");
    case kImageRgt: return Fail("RGT writes unimplemented.");
    case kImageTga: return Fail("TGA32 writes unimplemented.");
    default: return Fail("Can't write unknown format.");
  }
}

// Returns only on success: the process ends with code 2 when the file or its info can't be read
// and 4 when the texels can't.
void ImageLoadFile(const char* path, ImageInfo* info) {
  std::vector<uint8_t> bytes;
  if (!pfs::ReadFile(path, &bytes)) {
    std::printf("Error: can't open input file %s\n", path);
    std::exit(2);
  }
  // The stream only points into bytes, and both reads share its position, so the data read goes on
  // where the info read stopped.
  ImageStream in(bytes.data(), bytes.size());
  if (!ImageReadInfo(&in, info)) {
    std::printf("Error: reading info for %s, %s\n", path, ImageLastError());
    std::exit(2);
  }
  std::printf("Loading %s image file ", ImageTypeName(info));
  std::printf("%s (%ux%u) ...", path, info->width, info->height);
  if (!ImageReadData(&in, info)) {
    std::printf("\nError: reading data for %s, %s\n", path, ImageLastError());
    std::exit(4);
  }
  std::printf(" done.\n");
}

// A path that can't be resolved ends the process with code 2, but a failed write returns 0, so
// callers still have to check the result.
int ImageStoreFile(const char* path, const ImageInfo* info, int type, const uint8_t* data) {
  std::string host;
  if (!pfs::ResolveForCreate(path, &host)) {
    std::printf("Error: can't open output file %s\n", path);
    std::exit(2);
  }
  std::printf("Storing %s image file %s (%ux%u) ...", TypeName(type, info), path, info->width,
              info->height);
  // Written whole in memory, then put in place by a rename: a failed write leaves no half file.
  std::vector<uint8_t> bytes;
  ImageStream out(&bytes);
  int ok = ImageWrite(&out, info, type, data);
  if (ok && !pfs::WriteFileAtomic(path, bytes.data(), bytes.size())) ok = Fail("Image write error.");
  std::printf(ok ? " done.\n" : " aborted.\n");
  return ok;
}
