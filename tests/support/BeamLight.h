#pragma once
// The light that beams add to a picture: the pixels brighter than the same view drawn without
// beams, and how much they add there when the beams are bright and when they are dim.
#include <cstddef>
#include <cstdint>
#include <vector>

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

}  // namespace testsupport
