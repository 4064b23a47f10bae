// Slideshow pictures: the input as a JPEG file in memory, sized and decoded into a DIB as the
// slideshow does it.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/jpeg/JpegDib.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  static const bool quiet = [] {
    pjpeg::SetLogSink([](const char*) {});
    return true;
  }();
  (void)quiet;
  if (size > UINT32_MAX) return 0;
  uint32_t header = 0, total = 0;
  if (!JpegGetDibSize(data, uint32_t(size), &header, &total)) return 0;
  if (total < header || total - header > (64u << 20)) return 0;  // the caller could not get that much
  std::vector<uint8_t> pixels(total - header);
  BITMAPINFO info;
  JpegDecodeToDib(data, uint32_t(size), &info, pixels.data());
  return 0;
}
