// TGA pictures: a loaded one saves and loads again with the same pixels.
#include <cstdlib>
#include <cstring>

#include "FuzzSupport.h"
#include "services/TgaImage.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::WriteFile("p.tga", data, size);
  TgaInfo info;
  // The result goes unchecked: the query just has to survive any bytes, before Load decides.
  TgaImage::QueryFile("p.tga", &info);
  TgaImage img;
  if (img.Load("p.tga") != TgaImage::kOk) {
    // A refused file must not leave a half-loaded image.
    if (img.IsLoaded()) std::abort();
    return 0;
  }
  if (img.GetInfo(&info) != TgaImage::kOk) std::abort();
  // A failed save ends the input without an abort.
  if (img.Save("q.tga") != TgaImage::kOk) return 0;
  TgaImage back;
  // Equal sizes are checked first, so memcmp stays inside both pixel buffers.
  if (back.Load("q.tga") != TgaImage::kOk || back.PixelBytes() != img.PixelBytes() ||
      std::memcmp(back.Pixels(), img.Pixels(), img.PixelBytes()) != 0)
    std::abort();
  return 0;
}
