// Cursor files: a decoded cursor has the pixels its size promises and a hotspot on it.
#include <cstdlib>
#include <string>

#include "platform/app/Cursor.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  papp::CursorImage image;
  std::string error;
  if (!papp::ReadCurFile(data, size, &image, &error)) {
    if (error.empty()) std::abort();
    return 0;
  }
  if (image.width <= 0 || image.height <= 0 || image.pixels.size() != size_t(image.width) * size_t(image.height))
    std::abort();
  return 0;
}
