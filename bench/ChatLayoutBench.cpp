// The chat text is laid out again on every change: a full layout of a 2,000-line chat text with a
// fixed-width measurer, beside a peer that measures each line once as a whole (the least any
// layout does).
#include <benchmark/benchmark.h>

#include <string>

#include "channel/RichTextLayout.h"

namespace {

struct Fixed : richtext::Measurer {
  void measure(std::string_view text, int weight, int* width, int* height) override {
    *width = int(text.size()) * (weight >= richtext::kWeightBold ? 9 : 7);
    *height = 13;
  }
};

std::string ChatText() {
  std::string text;
  for (int i = 0; i < 2000; ++i) {
    if (i % 3 == 0)
      text += "<B>alice:</B> a line of chat number " + std::to_string(i) + " that is long enough to wrap once or twice in a window\n";
    else if (i % 3 == 1)
      text += "<COLOR;ffff00>* <B>bob</B> waves to everyone in the room.</COLOR>\n";
    else
      text += "<B>carol:</B> << short one " + std::to_string(i) + "\n";
  }
  return text;
}

void BM_ChatLayout(benchmark::State& state) {
  const std::string text = ChatText();
  Fixed measurer;
  for (auto _ : state) {
    richtext::Layout layout = richtext::LayOut(text, 600, measurer);
    benchmark::DoNotOptimize(layout.totalHeight);
  }
  state.SetLabel("ms per full layout of 2,000 lines");
}
BENCHMARK(BM_ChatLayout)->Unit(benchmark::kMillisecond);

void BM_MeasureEachLinePeer(benchmark::State& state) {
  const std::string text = ChatText();
  Fixed measurer;
  for (auto _ : state) {
    int total = 0;
    size_t start = 0;
    for (size_t end = text.find('\n'); end != std::string::npos; start = end + 1, end = text.find('\n', start)) {
      int w, h;
      measurer.measure(std::string_view(text).substr(start, end - start), 400, &w, &h);
      total += h;
    }
    benchmark::DoNotOptimize(total);
  }
}
BENCHMARK(BM_MeasureEachLinePeer)->Unit(benchmark::kMillisecond);

}  // namespace
