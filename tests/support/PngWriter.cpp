/*
 * Converts between u32 ARGB pixels and PNG files through libpng. Writing encodes the whole picture
 * into a byte vector through the Append callback and hands it to WriteHostFileAtomic only when
 * that succeeds; reading uses libpng's simplified API, which converts what the file holds to the
 * same pixel layout.
 */
#include "support/PngWriter.h"

#include <png.h>

#include <vector>

#include "platform/fs/Fs.h"

namespace testsupport {

namespace {
void Append(png_structp png, png_bytep data, png_size_t size) {
  auto* out = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
  out->insert(out->end(), data, data + size);
}

bool Encode(std::vector<uint8_t>* out, uint32_t width, uint32_t height, const uint32_t* pixels) {
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  if (!png) return false;
  png_infop info = png_create_info_struct(png);
  if (!info) {
    png_destroy_write_struct(&png, nullptr);
    return false;
  }
  std::vector<uint8_t> row(size_t(width) * 4);
  // libpng reports an error by jumping back here, where setjmp then returns non-zero. The row
  // buffer is made before this point, so it is still destroyed on that path.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return false;
  }
  png_set_write_fn(png, out, Append, nullptr);
  png_set_IHDR(png, info, width, height, 8, PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  for (uint32_t y = 0; y < height; ++y) {
    for (uint32_t x = 0; x < width; ++x) {
      uint32_t p = pixels[size_t(y) * width + x];
      // 0x80FF4020 becomes the bytes FF 40 20 80: red, green, blue, then alpha.
      row[x * 4 + 0] = uint8_t(p >> 16);
      row[x * 4 + 1] = uint8_t(p >> 8);
      row[x * 4 + 2] = uint8_t(p);
      row[x * 4 + 3] = uint8_t(p >> 24);
    }
    png_write_row(png, row.data());
  }
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return true;
}
}  // namespace

bool WritePng(const std::string& path, uint32_t width, uint32_t height, const uint32_t* pixels) {
  std::vector<uint8_t> file;
  return Encode(&file, width, height, pixels) && pfs::WriteHostFileAtomic(path, file.data(), file.size());
}

bool ReadPng(const std::string& path, uint32_t* width, uint32_t* height, std::vector<uint32_t>* pixels) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path.c_str())) return false;
  image.format = PNG_FORMAT_BGRA;  // u32 ARGB in memory on a little-endian machine
  // The cast widens the product to size_t. Rows are packed without padding, which the row stride
  // of 0 below tells libpng.
  pixels->assign(size_t(image.width) * image.height, 0);
  if (!png_image_finish_read(&image, nullptr, pixels->data(), 0, nullptr)) {
    png_image_free(&image);
    return false;
  }
  *width = image.width;
  *height = image.height;
  return true;
}

}  // namespace testsupport
