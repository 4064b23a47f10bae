#pragma once
// The light that beams add to a picture: the pixels brighter than the same view drawn without
// beams, and how much they add there when the beams are bright and when they are dim.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "support/PngWriter.h"

namespace testsupport {

struct BeamLight {
  int pixels = 0;
  long bright = 0, dim = 0;
};

inline BeamLight MeasureBeamLight(const std::vector<uint32_t>& bright, const std::vector<uint32_t>& dim,
                                  const std::vector<uint32_t>& none) {
  const auto level = [](uint32_t p) { return int((p >> 16) & 0xFF) + int((p >> 8) & 0xFF) + int(p & 0xFF); };
  BeamLight out;
  for (size_t i = 0; i < bright.size() && i < dim.size() && i < none.size(); ++i) {
    const int b = level(bright[i]) - level(none[i]);
    if (b <= 0) continue;
    ++out.pixels;
    out.bright += b;
    out.dim += level(dim[i]) - level(none[i]);
  }
  return out;
}

// Writes stem + "_bright.png" and stem + "_dim.png" and checks that the beams light a good many
// pixels, and that dim beams still show but add less than half the light of bright ones.
inline void ExpectBeamPictures(const std::string& stem, int w, int h, const std::vector<uint32_t>& bright,
                               const std::vector<uint32_t>& dim, const std::vector<uint32_t>& none) {
  EXPECT_TRUE(WritePng(stem + "_bright.png", w, h, bright.data()));
  EXPECT_TRUE(WritePng(stem + "_dim.png", w, h, dim.data()));
  const BeamLight light = MeasureBeamLight(bright, dim, none);
  std::printf("%s: beam pixels %d, light added %ld bright, %ld dim\n", stem.c_str(), light.pixels, light.bright,
              light.dim);
  EXPECT_GT(light.pixels, 200);
  EXPECT_GT(light.dim, 0);
  EXPECT_LT(light.dim * 2, light.bright);
}

}  // namespace testsupport
