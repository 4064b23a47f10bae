// Message lines: hold and fade, fixed slots with gaps, scrolling, colours. Drawing runs without a
// device; it only advances the lines' state here.
#include <gtest/gtest.h>

#include "core/RunFrame.h"
#include "gui/MessageLines.h"

namespace {

struct Lines : ::testing::Test {
  void SetUp() override { theFrameClock().gameTime = 0.0f; }
  void TearDown() override { theFrameClock().gameTime = 0.0f; }
  void AddAt(MessageLines& m, float t, const char* text, float hold = -1.0f) {
    theFrameClock().gameTime = t;
    m.AddLine(text, hold, -1.0f, -1, false, false);
  }
};

TEST_F(Lines, DefaultsHoldTwoSecondsThenFadeOverTwo) {
  MessageLines m(12, 16, 16);
  AddAt(m, 10.0f, "hello");
  struct {
    float now;
    uint32_t alpha;
    bool expired;
  } cases[] = {
      {10.0f, 255, false}, {12.0f, 255, false},  // held up to and including 2 s
      {13.0f, 127, false},                       // half way through the fade, truncated
      {13.5f, 63, false},  {14.0f, 0, false},    // the fade's last instant
      {14.01f, 0, true},                         // expired
  };
  for (const auto& c : cases) {
    bool expired = false;
    const uint32_t argb = m.ShownColour(0, c.now, &expired);
    EXPECT_EQ(argb >> 24, c.alpha) << c.now;
    EXPECT_EQ(argb & 0xffffff, 0xffffffu) << c.now;
    EXPECT_EQ(expired, c.expired) << c.now;
  }

  // Expired: still there for the frame that finds it, gone on the next.
  m.Draw(14.5f);
  EXPECT_TRUE(m.Line(0).hasText);
  m.Draw(14.6f);
  EXPECT_FALSE(m.Line(0).hasText);

  // With fading off a line stays at the held alpha.
  m.fading = false;
  AddAt(m, 0.0f, "stays");
  EXPECT_EQ(m.ShownColour(0, 1000.0f) >> 24, 255u);
  m.Draw(1000.0f);
  EXPECT_TRUE(m.Line(0).hasText);
}

TEST_F(Lines, ExpiredSlotStaysAGapAndNewLinesGoBelowTheLast) {
  MessageLines m(12, 16, 16);
  AddAt(m, 0.0f, "a", 10.0f);
  AddAt(m, 0.0f, "b", 0.5f);
  AddAt(m, 0.0f, "c", 10.0f);
  m.Draw(3.0f);  // b expires
  m.Draw(3.1f);  // and is emptied
  AddAt(m, 3.1f, "d");
  EXPECT_TRUE(m.Line(0).hasText);
  EXPECT_FALSE(m.Line(1).hasText);
  EXPECT_EQ(m.Line(2).text, "c");
  EXPECT_EQ(m.Line(3).text, "d");
  EXPECT_EQ(m.Line(3).startTime, 3.1f);
}

TEST_F(Lines, FullInstanceAndForceScrollPushTheTopLineOut) {
  MessageLines m(12, 16, 16);
  for (int i = 0; i < 12; ++i) AddAt(m, 0.0f, std::to_string(i).c_str());
  AddAt(m, 0.0f, "12");
  EXPECT_EQ(m.Line(0).text, "1");
  EXPECT_EQ(m.Line(10).text, "11");
  EXPECT_EQ(m.Line(11).text, "12");
  EXPECT_EQ(m.Lines().size(), 12u);

  MessageLines f(4, 0, 0);
  f.AddLine("x", -1.0f, -1.0f, -1, false, false);
  f.AddLine("y", -1.0f, -1.0f, -1, false, false);
  f.AddLine("z", -1.0f, -1.0f, -1, false, true);  // free slots remain, still scrolls
  EXPECT_EQ(f.Line(0).text, "y");
  EXPECT_FALSE(f.Line(1).hasText);
  EXPECT_FALSE(f.Line(2).hasText);
  EXPECT_EQ(f.Line(3).text, "z");

  f.AddLine(nullptr, -1.0f, -1.0f, -1, false, true);  // ignored, no scroll
  EXPECT_EQ(f.Line(0).text, "y");
}

TEST_F(Lines, ColourKeepsTheLow24BitsAndTimesTheirDefaults) {
  MessageLines m(12, 16, 16);
  m.defaultHold = 5.0f;
  m.AddLine("red", -1.0f, 1.0f, static_cast<int>(0xffff0000u), true, false);
  m.AddLine("grey", 3.0f, -1.0f, 0x808080, false, false);
  EXPECT_EQ(m.Line(0).colour, 0xff0000u);
  EXPECT_EQ(m.Line(0).flags, MessageLines::kFont0);
  EXPECT_EQ(m.Line(0).holdTime, 5.0f);
  EXPECT_EQ(m.Line(0).fadeTime, 1.0f);
  EXPECT_EQ(m.ShownColour(0, 5.5f), 0x7fff0000u);  // the computed alpha, not the given one
  EXPECT_EQ(m.Line(1).holdTime, 3.0f);
  EXPECT_EQ(m.Line(1).fadeTime, 2.0f);
  EXPECT_EQ(m.Line(1).flags, 0u);
}

}  // namespace
