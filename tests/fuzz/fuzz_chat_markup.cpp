// Chat and news texts come from a server: any bytes through the markup reader and the line layout
// with a fixed-width measurer, at a wide and a narrow window. No crash, no endless loop, and never
// more runs than bytes.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "channel/RichTextLayout.h"

namespace {

struct Fixed : richtext::Measurer {
  void measure(std::string_view text, int weight, int* width, int* height) override {
    *width = int(text.size()) * (weight >= richtext::kWeightBold ? 9 : 7);
    *height = weight >= richtext::kWeightBold ? 15 : 13;
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  Fixed measurer;
  for (int width : {640, 50}) {
    const richtext::Layout layout = richtext::LayOut(text, width, measurer);
    if (layout.runs.size() > size) std::abort();
    for (const richtext::Run& run : layout.runs)
      if (run.text.empty() || run.colour > 0xFFFFFF) std::abort();
  }
  return 0;
}
