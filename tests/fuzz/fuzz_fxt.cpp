// FXT1 texture files: the decoder, the raw block reader and the texture loader on the device.
#include <algorithm>
#include <cstdlib>
#include <vector>

#include "FuzzSupport.h"
#include "render/CrTexture.h"
#include "render/CrTextureCache.h"
#include "render/FxtFile.h"

// The set-up outside the time limit of an input.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  if (!fuzz::OpenRecordingDevice()) std::abort();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  uint32_t w = 0, h = 0;
  int kind = 0;
  std::vector<uint32_t> pixels;
  if (Fxt1DecodeCxet(data, size, &w, &h, &pixels, &kind) == 0) {
    if (pixels.size() != size_t(w) * h) std::abort();
  } else if (!pixels.empty()) {
    std::abort();
  }
  if (FxtImage* image = FxtImage::parse(data, size)) {
    uint32_t texels[32];
    for (uint32_t y = 0; y < std::min<uint32_t>(image->height + 4, 64); y += 4)
      for (uint32_t x = 0; x < std::min<uint32_t>(image->width + 8, 64); x += 8) FxtImage::decode_block_at(image, x, y, texels);
    FxtImage::free(image);
  }
  fuzz::WriteFile("b.fxt", data, size);
  const TextureSlot s = crTCreateFxt("b.fxt", 1, -1);
  if (s >= 0) crTFree(s);
  fuzz::ClearDeviceLog();
  return 0;
}
