// Fonts: the first byte picks which of the demo font's two files the rest replaces (the metrics
// or the glyph image); some 64 glyphs spread over the font are then drawn from it.
#include <algorithm>
#include <cstdlib>

#include "FuzzSupport.h"
#include "render/CharCache.h"
#include "render/CrFont.h"
#include "render/CrTexture.h"

// The set-up outside the time limit of an input.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::OpenDemoOnDevice({"data\\layout\\fonts\\normal.inf", "data\\layout\\fonts\\normal.tga"});
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Input in{data, size};
  const bool image = in.Byte() & 1;
  fuzz::WriteFile(image ? "data/layout/fonts/normal.tga" : "data/layout/fonts/normal.inf", in.data, in.size);
  if (crFontCreate(3, "data\\layout\\fonts", "normal", 2, 256) == 0) {
    CharCache* font = crFontGet(3);
    if (!font) std::abort();
    const int step = std::max(1, font->glyph_count() / 64);
    for (int i = 0; i < font->glyph_count(); i += step) {
      TextureSlot page;
      float l, r, t, b;
      font->get_glyph(font->first_code() + i, &page, &l, &r, &t, &b);
    }
  }
  crFontFreeAll();
  crTFreeAll();
  fuzz::ClearDeviceLog();
  return 0;
}
