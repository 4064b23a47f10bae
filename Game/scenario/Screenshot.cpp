#include "scenario/Screenshot.h"

#include <cstdio>

#include "platform/fs/Fs.h"
#include "render/Cr2D.h"
#include "render/CrDevice.h"
#include "services/CLogManager.h"
#include "services/TgaImage.h"

int SaveScreenshot(int frame) {
  char name[32];
  if (frame == -1) {
    int n = 0;
    for (; n < 1000; ++n) {
      std::snprintf(name, sizeof name, "sshot%04d.tga", n);
      if (!pfs::Exists(name)) break;
    }
    if (n == 1000) return -1;
  } else {
    std::snprintf(name, sizeof name, "frame%04d.tga", frame);
  }
  int width = 0, height = 0;
  crGetScreenSize(&width, &height);
  if (width <= 0 || height <= 0 || crLockScreen() != 0) {
    LogGeneral("SaveScreenshot: the screen cannot be read for %s\n", name);
    return -3;
  }
  TgaHeader h;
  h.imageType = 2;
  h.width = uint16_t(width);
  h.height = uint16_t(height);
  h.bitsPerPixel = 24;
  TgaImage img;
  img.Create(h);
  uint8_t* out = img.Pixels();
  // Bottom row first, blue, green, red.
  for (int y = height - 1; y >= 0; --y) {
    for (int x = 0; x < width; ++x) {
      uint8_t r, g, b;
      crGetScreenPixel(x, y, &r, &g, &b);
      *out++ = b;
      *out++ = g;
      *out++ = r;
    }
  }
  crUnlockScreen();
  // The writer replaces the file only once it is whole.
  return img.Save(name) == TgaImage::kOk ? 0 : -10;
}
