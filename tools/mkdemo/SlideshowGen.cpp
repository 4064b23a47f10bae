/*
 * Draws three pictures by formula, encodes them as JPEG and writes them as numbered files.
 * SlideshowPicture returns three channels per pixel for each index, and GenerateSlideshow packs
 * the grey one down to a single channel before encoding. The index chooses both the size in
 * kSlidePictures and the drawing, so the two must stay in step.
 */
#include "SlideshowGen.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/fs/Fs.h"
#include "platform/jpeg/JpegDib.h"

namespace {
// The casts do not clamp, so the drawing formulas must themselves stay within 0 to 255.
void Put(std::vector<uint8_t>& rgb, int width, int x, int y, int r, int g, int b) {
  uint8_t* p = &rgb[(size_t(y) * width + size_t(x)) * 3];
  p[0] = uint8_t(r);
  p[1] = uint8_t(g);
  p[2] = uint8_t(b);
}
}  // namespace

const SlidePictureSize kSlidePictures[3] = {{640, 480, false}, {1024, 768, false}, {320, 240, true}};

// The index must be 0, 1 or 2, as it reads the size table unchecked.
std::vector<uint8_t> SlideshowPicture(int index) {
  const int kWidth = kSlidePictures[index].width, kHeight = kSlidePictures[index].height;
  std::vector<uint8_t> rgb(size_t(kWidth) * kHeight * 3);
  auto Put = [&](std::vector<uint8_t>& out, int x, int y, int r, int g, int b) { ::Put(out, kWidth, x, y, r, g, b); };
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x) {
      if (index == 0) {
        // Dusk over the isles: a sky gradient, a sun and a dark sea with a ridge of hills.
        const float hill = 300.0f + 30.0f * std::sin(float(x) * 0.02f) + 15.0f * std::sin(float(x) * 0.051f);
        const float dx = float(x - 440), dy = float(y - 200);
        // The order of the tests is the order of depth: the sun covers all else, then the sea
        // hides the hills, and the sky takes what is left.
        if (dx * dx + dy * dy < 50.0f * 50.0f)
          Put(rgb, x, y, 255, 220, 120);
        else if (float(y) > 360.0f)
          Put(rgb, x, y, 10, 30 + (y - 360) / 4, 70 + (y - 360) / 3);
        else if (float(y) > hill)
          Put(rgb, x, y, 30, 60, 30);
        else
          Put(rgb, x, y, 60 + y / 3, 40 + y / 5, 120 - y / 6);
      } else if (index == 1) {
        // A steel plate: bands of grey with a red emblem in the middle.
        const int band = ((x / 80) + (y / 60)) % 2 ? 150 : 110;
        const float dx = float(x - kWidth / 2), dy = float(y - kHeight / 2);
        const float d = std::sqrt(dx * dx + dy * dy);
        // The emblem is a ring between 90 and 120 pixels from the centre, with an upright bar
        // inside it.
        if (d < 120.0f && d > 90.0f)
          Put(rgb, x, y, 200, 30, 30);
        else if (std::fabs(dx) < 15.0f && std::fabs(dy) < 90.0f)
          Put(rgb, x, y, 200, 30, 30);
        else
          Put(rgb, x, y, band, band + 5, band + 12);
      } else {
        // A charcoal sketch of a tower (written as grey): a dark ground, a light sky, the tower
        // a dark block in the middle.
        const int sky = 200 - y / 4;
        if (std::abs(x - kWidth / 2) < 20 && y > 60)
          Put(rgb, x, y, 40, 40, 40);
        else if (y > 180)
          Put(rgb, x, y, 70, 70, 70);
        else
          Put(rgb, x, y, sky, sky, sky);
      }
    }
  return rgb;
}

int GenerateSlideshow() {
  if (!pfs::MakeDir("data\\slideshow")) return -1;
  for (int i = 0; i < 3; ++i) {
    const SlidePictureSize& size = kSlidePictures[i];
    std::vector<uint8_t> pixels = SlideshowPicture(i);
    // Packs in place from the front: pixel p is read from p * 3, which is never behind the write
    // position, so no unread value is lost. The encoder then uses only the first width * height
    // bytes.
    if (size.grey)
      for (size_t p = 0; p < size_t(size.width) * size.height; ++p) pixels[p] = pixels[p * 3];
    std::vector<uint8_t> jpeg;
    if (!pjpeg::WriteJpeg(pixels.data(), size.width, size.height, size.grey ? 1 : 3, 90, 1, 72, 72, &jpeg)) {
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
  return 3;
}
