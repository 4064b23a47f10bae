// Slideshow pictures: the input as a JPEG file in memory, checked against the slideshow's caps,
// then sized and decoded into a DIB as the slideshow does it.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/jpeg/JpegDib.h"
#include "screens/ExitSlideshow.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  static const bool quiet = [] {
    pjpeg::SetLogSink([](const char*) {});
    return true;
  }();
  (void)quiet;
  if (int64_t(size) > kSlideMaxFileBytes) return 0;
  uint32_t width = 0, height = 0;
  if (!JpegGetPictureSize(data, uint32_t(size), &width, &height)) return 0;
  if (!SlidePictureSizeAllowed(width, height)) return 0;
  uint32_t header = 0, total = 0;
  if (!JpegGetDibSize(data, uint32_t(size), &header, &total)) return 0;
  // Within the caps a picture may still need hundreds of MiB; the fuzzer's memory limit is lower.
  if (total < header || total - header > (64u << 20)) return 0;
  std::vector<uint8_t> pixels(total - header);
  BITMAPINFO info;
  JpegDecodeToDib(data, uint32_t(size), &info, pixels.data());
  return 0;
}
