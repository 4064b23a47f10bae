// A web page comes from any server: any bytes (as the window's parser gets them, one character a
// byte) through the measure of its shape, with small bounds so that they are met, and cut in the
// middle as a first part is. No crash, no endless loop, and the measure stops soon after a bound.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "channel/PageShape.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::wstring text(data, data + size);
  for (const auto& [depth, work] : {std::pair<size_t, uint64_t>{16, 1u << 20}, {channel::kMaxPageDepth, channel::kMaxPageWork}}) {
    const channel::PageShape shape = channel::MeasurePage(text, depth, work, channel::kMaxPageLayout, work);
    if (!shape.tooDeep && shape.depth > depth) std::abort();
    if (!shape.tooCostly && shape.work > work) std::abort();
    if (!shape.tooLong && shape.comments > work) std::abort();
    if (shape.tooLong && shape.cut > size) std::abort();
    // Each level is a tag of the page or of a <pre> inside it.
    if (shape.depth > (size + 3) * (channel::kMaxPreNesting + 1) + 3 * channel::kMaxPreNesting) std::abort();
  }
  const std::wstring part = channel::FirstPart(text, size / 2);
  if (part.compare(0, size / 2, text, 0, size / 2) != 0 || part.size() < size / 2 + std::wstring(channel::kFirstPartEnd).size()) std::abort();
  return 0;
}
