// The image library's six formats: what reads writes out as TGA and reads back the same.
#include <cstdlib>
#include <cstring>
#include <vector>

#include "render/ImageFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  ImageInfo info;
  ImageStream in(data, size);
  if (!ImageReadInfo(&in, &info) || !ImageReadData(&in, &info)) return 0;
  if (!info.data || info.size != info.width * info.height * 4) std::abort();
  std::vector<uint8_t> out;
  ImageStream sink(&out);
  if (!ImageWrite(&sink, &info, kImageTga, info.data)) return 0;
  ImageInfo back;
  ImageStream again(out.data(), out.size());
  if (!ImageReadInfo(&again, &back) || !ImageReadData(&again, &back)) std::abort();
  if (back.width != info.width || back.height != info.height || std::memcmp(back.data, info.data, info.size) != 0)
    std::abort();
  return 0;
}
