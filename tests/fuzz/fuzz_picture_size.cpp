// A page's pictures come from any server: any bytes through the reader of their stated size. No
// crash, and what it lets through is within the bounds.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "channel/PictureSize.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  channel::PictureSize picture;
  std::string why;
  if (channel::ReadPictureSize(std::string_view(reinterpret_cast<const char*>(data), size), &picture, &why)) {
    if (picture.width > channel::kMaxPictureSide || picture.height > channel::kMaxPictureSide) std::abort();
    if (picture.pixels > channel::kMaxPicturePixels || picture.frames > channel::kMaxPictureFrames) std::abort();
    if (!why.empty()) std::abort();
    // The delays of a GIF that passed are held in place: the bytes keep their size.
    std::string bytes(reinterpret_cast<const char*>(data), size);
    channel::HoldGifDelays(&bytes);
    if (bytes.size() != size) std::abort();
  } else if (why.empty()) {
    std::abort();
  }
  return 0;
}
