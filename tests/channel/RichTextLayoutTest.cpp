/*
 * Checks how marked-up text becomes runs with a position, width, colour and weight, against a
 * measurer whose figures can be worked out by hand. Each test passes text and a window width
 * through Lay, which hands them to LayOut with a Fixed, and then compares the runs. The table
 * takes the markup, line ends and wrapping rule by rule and compares the total height too. The
 * second test feeds oversized numbers, a very long tag and a window narrower than the indent.
 */
#include <gtest/gtest.h>

#include "channel/RichTextLayout.h"

using richtext::Layout;
using TextRun = richtext::Run;

namespace {

// Every character 8 wide (10 in bold); lines 12 high (14 in bold).
struct Fixed : richtext::Measurer {
  // The width goes by the bytes of the text: "bold" measures 4 * 10 = 40 at weight 700 and 4 * 8 =
  // 32 at 400.
  void measure(std::string_view text, int weight, int* width, int* height) override {
    const bool bold = weight >= richtext::kWeightBold;
    *width = int(text.size()) * (bold ? 10 : 8);
    *height = bold ? 14 : 12;
  }
};

Layout Lay(const std::string& text, int width = 200) {
  Fixed m;
  return richtext::LayOut(text, width, m);
}

}  // namespace

TEST(RichTextLayout, MarkupGivesRunsWithPositionsColoursAndWeights) {
  // The height counts ended lines, each as high as its tallest run: regular and bold text on one
  // line give 14. Without a space to cut at, the character that crosses the edge stays: at width
  // 80, eleven characters (88) stay and the twelfth moves down.
  struct Case {
    const char* name;
    std::string text;
    int width;
    std::vector<TextRun> runs;
    int height;
  } cases[] = {
      {"two '<' are one", "a<<b\n", 200, {{0, 0, 24, 0xFFFFFF, 400, "a<b"}}, 12},
      {"bold between B and /B",
       "x<B>bold</B>y\n",
       200,
       {{0, 0, 8, 0xFFFFFF, 400, "x"}, {8, 0, 40, 0xFFFFFF, 700, "bold"}, {48, 0, 8, 0xFFFFFF, 400, "y"}},
       14},
      {"+ and - without case, trimmed", "< + >a< - ;junk>b\n", 200,
       {{0, 0, 10, 0xFFFFFF, 700, "a"}, {10, 0, 8, 0xFFFFFF, 400, "b"}}, 14},
      {"COLOR;ff0000 is blue, /COLOR white", "<color; ff0000>a</COLOR>b\n", 200,
       {{0, 0, 8, 0xFF0000, 400, "a"}, {8, 0, 8, 0xFFFFFF, 400, "b"}}, 12},
      {"X and Y place the text", "<X;30;Y;50>a\n", 200, {{30, 50, 8, 0xFFFFFF, 400, "a"}}, 12},
      {"CR skipped, LF a line", "a\r\nb\n", 200, {{0, 0, 8, 0xFFFFFF, 400, "a"}, {0, 12, 8, 0xFFFFFF, 400, "b"}}, 24},
      // 12 characters fit in 100: the 13th cuts at the last space, the rest goes on indented by 60.
      {"wrap at the last space", "aaaa bbbb ccc\n", 100,
       {{0, 0, 72, 0xFFFFFF, 400, "aaaa bbbb"}, {60, 12, 32, 0xFFFFFF, 400, " ccc"}}, 24},
      {"a word wider than the window", "abcdefghijkl\n", 80,
       {{0, 0, 88, 0xFFFFFF, 400, "abcdefghijk"}, {60, 12, 8, 0xFFFFFF, 400, "l"}}, 24},
      {"a leading space is no cut", " bcdefghijkl\n", 80,
       {{0, 0, 88, 0xFFFFFF, 400, " bcdefghijk"}, {60, 12, 8, 0xFFFFFF, 400, "l"}}, 24},
      {"a tag that the text ends inside of ends the drawing", "ab<B\ncd\n", 200, {{0, 0, 16, 0xFFFFFF, 400, "ab"}}, 0},
      {"no line end adds no height", "ab", 200, {{0, 0, 16, 0xFFFFFF, 400, "ab"}}, 0},
      {"unknown tokens and a COLOR without its token", "<Q;COLOR>a\n", 200, {{0, 0, 8, 0xFFFFFF, 400, "a"}}, 12},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Layout l = Lay(c.text, c.width);
    // A wrong count must stop the test here, since the loop below indexes both lists with the same
    // i.
    ASSERT_EQ(l.runs.size(), c.runs.size());
    for (size_t i = 0; i < l.runs.size(); ++i) {
      SCOPED_TRACE(i);
      EXPECT_EQ(l.runs[i].text, c.runs[i].text);
      EXPECT_EQ(l.runs[i].x, c.runs[i].x);
      EXPECT_EQ(l.runs[i].y, c.runs[i].y);
      EXPECT_EQ(l.runs[i].width, c.runs[i].width);
      EXPECT_EQ(l.runs[i].colour, c.runs[i].colour);
      EXPECT_EQ(l.runs[i].weight, c.runs[i].weight);
    }
    EXPECT_EQ(l.totalHeight, c.height);
  }
}

TEST(RichTextLayout, HostileNumbersAndTagsStayBounded) {
  const Layout far = Lay("<X;99999999999999999999;Y;-99999999999999999999>a\n");
  ASSERT_EQ(far.runs.size(), 1u);
  EXPECT_EQ(far.runs[0].x, richtext::kMaxPosition);
  EXPECT_EQ(far.runs[0].y, -richtext::kMaxPosition);
  EXPECT_EQ(Lay("<COLOR;fffffffffffffffffff>a\n").runs[0].colour, 0xFFFFFFu);
  std::string many = "<";
  // The weight changes 40000 times inside one tag, and the final B decides: the only run is bold.
  for (int i = 0; i < 20000; ++i) many += "B;-;";
  many += "B>a\n";
  const Layout l = Lay(many);
  ASSERT_EQ(l.runs.size(), 1u);
  EXPECT_EQ(l.runs[0].weight, 700);
  // A window narrower than the indent still ends, one character a line.
  EXPECT_EQ(Lay("abcd", 4).runs.size(), 4u);
}
