#include "SlideshowGen.h"

#include <cmath>
#include <cstdio>
#include <string>

#include "platform/fs/Fs.h"
#include "platform/jpeg/JpegDib.h"

namespace {
constexpr int kWidth = 640, kHeight = 480;

void Put(std::vector<uint8_t>& rgb, int x, int y, int r, int g, int b) {
  uint8_t* p = &rgb[(size_t(y) * kWidth + size_t(x)) * 3];
  p[0] = uint8_t(r);
  p[1] = uint8_t(g);
  p[2] = uint8_t(b);
}
}  // namespace

std::vector<uint8_t> SlideshowPicture(int index) {
  std::vector<uint8_t> rgb(size_t(kWidth) * kHeight * 3);
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x) {
      if (index == 0) {
        // Dusk over the isles: a sky gradient, a sun and a dark sea with a ridge of hills.
        const float hill = 300.0f + 30.0f * std::sin(float(x) * 0.02f) + 15.0f * std::sin(float(x) * 0.051f);
        const float dx = float(x - 440), dy = float(y - 200);
        if (dx * dx + dy * dy < 50.0f * 50.0f)
          Put(rgb, x, y, 255, 220, 120);
        else if (float(y) > 360.0f)
          Put(rgb, x, y, 10, 30 + (y - 360) / 4, 70 + (y - 360) / 3);
        else if (float(y) > hill)
          Put(rgb, x, y, 30, 60, 30);
        else
          Put(rgb, x, y, 60 + y / 3, 40 + y / 5, 120 - y / 6);
      } else {
        // A steel plate: bands of grey with a red emblem.
        const int band = ((x / 80) + (y / 60)) % 2 ? 150 : 110;
        const float dx = float(x - 320), dy = float(y - 240);
        const float d = std::sqrt(dx * dx + dy * dy);
        if (d < 120.0f && d > 90.0f)
          Put(rgb, x, y, 200, 30, 30);
        else if (std::fabs(dx) < 15.0f && std::fabs(dy) < 90.0f)
          Put(rgb, x, y, 200, 30, 30);
        else
          Put(rgb, x, y, band, band + 5, band + 12);
      }
    }
  return rgb;
}

int GenerateSlideshow() {
  if (!pfs::MakeDir("data\\slideshow")) return -1;
  for (int i = 0; i < 2; ++i) {
    std::vector<uint8_t> jpeg;
    if (!pjpeg::WriteJpeg(SlideshowPicture(i).data(), kWidth, kHeight, 3, 90, 1, 72, 72, &jpeg)) {
      std::fprintf(stderr, "mkdemo: cannot encode slideshow picture %d\n", i + 1);
      return -1;
    }
    char path[64];
    std::snprintf(path, sizeof path, "data\\slideshow\\%02d.jpg", i + 1);
    if (!pfs::WriteFileAtomic(path, jpeg.data(), jpeg.size())) {
      std::fprintf(stderr, "mkdemo: cannot write %s\n", path);
      return -1;
    }
  }
  return 2;
}
