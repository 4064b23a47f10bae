#pragma once
// The rich-text markup of the chat and the news, laid out into runs without any window: the view
// measures with its font and paints the runs; tests and the fuzz harness measure with fixed widths.
//   CR is skipped, LF ends a line, "<<" is one "<", "<tokens;...>" a tag: "X;n", "Y;n" position,
//   "COLOR;bbggrr" colour (a Windows colour value), "/COLOR" white, "B" or "+" bold, "/B" or "-"
//   normal. A tag that the text ends inside of ends the drawing.
// A run that no longer fits is cut at its last space (the rest goes on the next line, indented by
// kContinuationIndent); a word without a space is drawn up to and including the character that
// overflowed, past the right edge.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace richtext {

constexpr int kWeightNormal = 400;
constexpr int kWeightBold = 700;
constexpr uint32_t kWhite = 0xFFFFFF;
constexpr int kContinuationIndent = 60;
// Positions of "X" and "Y" are held to this range, whatever the text says.
constexpr int kMaxPosition = 1 << 20;

class Measurer {
 public:
  virtual ~Measurer() = default;
  // Width and height of the text in the weight's font.
  virtual void measure(std::string_view text, int weight, int* width, int* height) = 0;
};

struct Run {
  int x = 0, y = 0, width = 0;
  uint32_t colour = kWhite;
  int weight = kWeightNormal;
  std::string text;
  bool operator==(const Run&) const = default;
};

struct Layout {
  std::vector<Run> runs;
  int totalHeight = 0;
};

Layout LayOut(std::string_view text, int clientWidth, Measurer& measurer, uint32_t colour = kWhite);

}  // namespace richtext
