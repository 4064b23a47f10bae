/*
 * Feeds constants text to the parser and checks the global variables it writes. Those globals
 * outlive a test, so the fixture restores the defaults before and after each one, and tests that
 * parse repeatedly reset in between. Log messages are read back through LogCapture, whose channel
 * files go below the temporary program directory.
 */
#include "services/GameConstants.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "LogCapture.h"
#include "services/CLogManager.h"
#include "support/TestSupport.h"

namespace {

// Packs red into bits 16 to 23, green into 8 to 15 and blue into 0 to 7, the layout of the colour
// constants: (255, 128, 0) is 0xFF8000.
int Rgb(int r, int g, int b) { return (r << 16) | (g << 8) | b; }

// Every variable's bits, to show that a line changed nothing else.
std::vector<uint32_t> Snapshot() {
  std::vector<uint32_t> out;
  const GameConstantEntry* t = GetGameConstantsTable();
  for (int i = 0; i < kGameConstantCount; ++i) {
    // Ints and floats are both read as raw 32-bit words, count of them per entry, so floats are
    // compared by their bits and array elements are covered too.
    const uint32_t* p = static_cast<const uint32_t*>(t[i].address);
    out.insert(out.end(), p, p + t[i].count);
  }
  return out;
}

void Parse(const std::string& text) { ParseGameConstants(text.data(), text.size()); }

class GameConstantsTest : public ::testing::Test {
 protected:
  void SetUp() override { ResetGameConstants(); }
  void TearDown() override { ResetGameConstants(); }
  testsupport::TempProgramDir dir_;
  // Declared after dir_ and therefore destroyed first, so the log channels are closed while their
  // directory still exists.
  LogCapture log_;
};

TEST_F(GameConstantsTest, TableHoldsEveryKeyInOrderWithItsDefault) {
  const GameConstantEntry* t = GetGameConstantsTable();
  EXPECT_STREQ(t[0].key, "EAI_IsActive");
  EXPECT_STREQ(t[13].key, "TubeCost_EWS_PerMeter");
  EXPECT_EQ(t[13].type, GC_Int3);
  EXPECT_STREQ(t[56].key, "SpecSteelWorks_UpgradeRatio");
  EXPECT_EQ(t[56].type, GC_Float3);
  EXPECT_STREQ(t[64].key, "Warning_WaterReserveLow");
  EXPECT_EQ(t[64].type, GC_Int2);
  EXPECT_STREQ(t[106].key, "Log_DisableGeneral");
  EXPECT_STREQ(t[137].key, "CurrentLanguageIndex");
  EXPECT_STREQ(t[147].key, "MultiplayerSpeedup_Research");
  std::set<std::string> keys;
  // A duplicate key would collapse in the set and leave it smaller than the table.
  for (int i = 0; i < kGameConstantCount; ++i) keys.insert(t[i].key);
  EXPECT_EQ(keys.size(), static_cast<size_t>(kGameConstantCount));

  EXPECT_EQ(MinimumTurnTime, 120);
  EXPECT_FLOAT_EQ(Windmill_SpeedChangeMin, 0.001f);
  EXPECT_EQ(Tooltip_NeededItemsColor, Rgb(112, 112, 208));
  EXPECT_EQ(GameMap_Color_High_Land, Rgb(224, 128, 0));
  EXPECT_EQ(TubeCost_EWS_PerMeter[0], 2);
  EXPECT_EQ(TubeCost_EWS_PerMeter[2], 1);
  EXPECT_FLOAT_EQ(SpecSteelWorks_UpgradeRatio[2], 3.25f);
  EXPECT_EQ(EconomyHQ_ReserveEnergy[3], 15000);
  EXPECT_EQ(Warning_EnergyReserveLow[1], 4400);
  EXPECT_EQ(SpawningPointsActive, 1);

  // Reset restores what a load overwrote.
  Parse("MinimumTurnTime 1\nEconomyHQ_ReserveSteel 1 2 3 4\nColor_SightRangeOver (1,2,3)\n");
  // Shows that the text was taken in, so the 5000 below really comes from the reset.
  EXPECT_EQ(EconomyHQ_ReserveSteel[1], 2);
  ResetGameConstants();
  EXPECT_EQ(MinimumTurnTime, 120);
  EXPECT_EQ(EconomyHQ_ReserveSteel[1], 5000);
  EXPECT_EQ(Color_SightRangeOver, Rgb(255, 0, 255));
  // Lookup ignores letter case but wants the whole key: the shorter Cam_Attack_Time, a mere
  // prefix, finds nothing.
  EXPECT_NE(FindGameConstant("cam_attack_time_TARGET"), nullptr);
  EXPECT_EQ(FindGameConstant("Cam_Attack_Time"), nullptr);
}

TEST_F(GameConstantsTest, LineSyntax) {
  struct Case {
    const char* text;
    std::function<bool()> check;
  };
  // A single number that is absent or unreadable stores 0 rather than keeping the default, and an
  // overflowing one stops at INT_MAX. A colour without its parenthesis reads as 0. In arrays,
  // commas and blanks both separate values, and elements past the last value given keep their
  // defaults, so 7 -3 leaves the third at 1. An unreadable element differs: 7 x 5 gives 7, 0, 0.
  const Case cases[] = {
      {"   MinimumTurnTime      90     ", [] { return MinimumTurnTime == 90; }},
      {"minimumturntime 90", [] { return MinimumTurnTime == 90; }},
      {"\t\x01MinimumTurnTime\t90", [] { return MinimumTurnTime == 90; }},
      {"# MinimumTurnTime 90", [] { return MinimumTurnTime == 120; }},
      {"#MinimumTurnTime 90", [] { return MinimumTurnTime == 120; }},
      {"  // MinimumTurnTime 90", [] { return MinimumTurnTime == 120; }},
      {"MinimumTurnTime 90 // ninety", [] { return MinimumTurnTime == 90; }},
      {"MinimumTurnTime", [] { return MinimumTurnTime == 0; }},
      {"MinimumTurnTime abc", [] { return MinimumTurnTime == 0; }},
      {"MinimumTurnTime -7xyz", [] { return MinimumTurnTime == -7; }},
      {"MinimumTurnTime 99999999999999", [] { return MinimumTurnTime == INT_MAX; }},
      {"Windmill_MaxSpeed 1.5e1", [] { return Windmill_MaxSpeed == 15.0f; }},
      {"Windmill_MaxSpeed -.25", [] { return Windmill_MaxSpeed == -0.25f; }},
      {"DefaultMessageColor (255,128,0)", [] { return DefaultMessageColor == Rgb(255, 128, 0); }},
      {"DefaultMessageColor ( 1 , 2 , 3 )", [] { return DefaultMessageColor == Rgb(1, 2, 3); }},
      {"DefaultMessageColor 255", [] { return DefaultMessageColor == 0; }},
      {"DefaultMessageColor (10)", [] { return DefaultMessageColor == Rgb(10, 0, 0); }},
      {"DefaultMessageColor (10,20)", [] { return DefaultMessageColor == Rgb(10, 20, 0); }},
      {"SpecSteelWorks_UpgradeRatio 1.5, 2.25 3",
       [] {
         return SpecSteelWorks_UpgradeRatio[0] == 1.5f && SpecSteelWorks_UpgradeRatio[1] == 2.25f &&
                SpecSteelWorks_UpgradeRatio[2] == 3.0f;
       }},
      {"Warning_WaterReserveLow 150", [] { return Warning_WaterReserveLow[0] == 150 && Warning_WaterReserveLow[1] == 300; }},
      {"EconomyHQ_ReserveWater\t,1,,2  ",
       [] {
         return EconomyHQ_ReserveWater[0] == 1 && EconomyHQ_ReserveWater[1] == 2 && EconomyHQ_ReserveWater[2] == 400 &&
                EconomyHQ_ReserveWater[3] == 800;
       }},
      {"EconomyHQ_ReserveWater 1 2 3 4 5 6", [] { return EconomyHQ_ReserveWater[3] == 4; }},
      {"TubeCost_EWS_PerMeter 7 -3", [] { return TubeCost_EWS_PerMeter[0] == 7 && TubeCost_EWS_PerMeter[1] == -3 && TubeCost_EWS_PerMeter[2] == 1; }},
      {"TubeCost_EWS_PerMeter 7 x 5", [] { return TubeCost_EWS_PerMeter[0] == 7 && TubeCost_EWS_PerMeter[1] == 0 && TubeCost_EWS_PerMeter[2] == 0; }},
  };
  for (const Case& c : cases) {
    // Without this, a value stored by one case could satisfy the check of a later one.
    ResetGameConstants();
    Parse(c.text);
    EXPECT_TRUE(c.check()) << c.text;
  }
}

TEST_F(GameConstantsTest, UnknownKeysAndCommentsChangeNothing) {
  std::vector<uint32_t> before = Snapshot();
  // MinimumTurnTimeX begins with a real key and still must not match it. Unknown keys are passed
  // over without a log line.
  Parse("UnknownKey 5\n# MinimumTurnTime 1\n// MaximumTurnTime 2\n\n   \n\r\nMinimumTurnTimeX 3\n");
  EXPECT_EQ(Snapshot(), before);
  EXPECT_EQ(log_.Text(), "");
}

TEST_F(GameConstantsTest, WindowsLineEndsReadTheSame) {
  const std::string lf = "MinimumTurnTime 90\nDefaultMessageColor (255,128,0)\nSpecSteelWorks_UpgradeRatio 1 2 3\n"
                         "Warning_WaterReserveLow 5\nWindmill_MaxSpeed 2.5\n";
  Parse(lf);
  std::vector<uint32_t> unix = Snapshot();
  // Without the reset, leftovers from the first parse would match even if the second one stored
  // nothing.
  ResetGameConstants();
  std::string crlf;
  for (char c : lf) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
  Parse(crlf);
  EXPECT_EQ(Snapshot(), unix);
  EXPECT_EQ(MinimumTurnTime, 90);
  EXPECT_EQ(DefaultMessageColor, Rgb(255, 128, 0));
}

TEST_F(GameConstantsTest, OverlongLinesKeysAndValuesAreRefusedWithALogLine) {
  std::string text;
  text += "MinimumTurnTime 5" + std::string(1100, ' ') + "\n";                 // line past 1023
  text += std::string(300, 'K') + " 5\n";                                     // key past 255
  text += "MaximumTurnTime 7" + std::string(300, ' ') + "x\n";                // value past 255
  text += "TurnTimePerUnit " + std::string(200, '3') + "\n";  // long but within limits
  text += "EAI_IsActive 1";                                                   // last line, no line end
  Parse(text);
  EXPECT_EQ(MinimumTurnTime, 120);
  EXPECT_EQ(MaximumTurnTime, 600);
  EXPECT_EQ(TurnTimePerUnit, INT_MAX);
  EXPECT_EQ(EAI_IsActive, 1);
  EXPECT_EQ(log_.Count("GameConstants.def line 1: longer than 1023 characters, ignored\n"), 1);
  EXPECT_EQ(log_.Count("GameConstants.def line 2: key longer than 255 characters, ignored\n"), 1);
  EXPECT_EQ(log_.Count("GameConstants.def line 3: value of MaximumTurnTime longer than 255 characters, ignored\n"), 1);

  // A line of exactly 1023 characters is still read.
  ResetGameConstants();
  // 1005 blanks and the 18 characters of the setting make 1023, the longest line still accepted.
  const std::string exact = std::string(1023 - 18, ' ') + "MinimumTurnTime 42";
  Parse(exact + "\n");
  EXPECT_EQ(MinimumTurnTime, 42);
}

TEST_F(GameConstantsTest, ReadLineAndTextEnds) {
  // Room for 7 characters and the NUL. The 11-character line is cut to 7 while length still
  // reports 11, which lets a caller notice the cut. The next call resumes after that line's end,
  // not in the part cut off.
  char line[8];
  size_t length = 0;
  const char text[] = "abc\nlonger line\n\nz";
  const char* end = text + sizeof text - 1;
  const char* p = ReadLine(line, sizeof line, text, end, &length);
  EXPECT_STREQ(line, "abc");
  p = ReadLine(line, sizeof line, p, end, &length);
  EXPECT_STREQ(line, "longer ");
  EXPECT_EQ(length, 11u);
  p = ReadLine(line, sizeof line, p, end, &length);
  EXPECT_STREQ(line, "");
  p = ReadLine(line, sizeof line, p, end, &length);
  EXPECT_STREQ(line, "z");
  EXPECT_EQ(ReadLine(line, sizeof line, p, end, &length), nullptr);

  // A NUL ends the text; the size bounds it even without one.
  const std::string withNul("MinimumTurnTime 1\n\0MaximumTurnTime 2\n", 38);
  // The string's explicit length of 38 carries the second setting past the NUL, so it is the NUL
  // that keeps MaximumTurnTime at 600.
  Parse(withNul);
  EXPECT_EQ(MinimumTurnTime, 1);
  EXPECT_EQ(MaximumTurnTime, 600);
  const char unterminated[] = {'E', 'A', 'I', '_', 'I', 's', 'A', 'c', 't', 'i', 'v', 'e', ' ', '3'};
  ParseGameConstants(unterminated, sizeof unterminated);
  EXPECT_EQ(EAI_IsActive, 3);
  ParseGameConstants(nullptr, 10);
}

TEST_F(GameConstantsTest, LogSettingsComeFromTheConstants) {
  // Three switches are set and their General neighbours are checked to stay 0, so a value copied
  // into one of those fields would show.
  Parse("Log_DisableEai 1\nTrace_DisableNet 1\nMemGuard_LogEnable 1\n");
  LogSettings s = GetLogSettingsFromConstants();
  EXPECT_EQ(s.Log_DisableEai, 1);
  EXPECT_EQ(s.Trace_DisableNet, 1);
  EXPECT_EQ(s.MemGuard_LogEnable, 1);
  EXPECT_EQ(s.Log_DisableGeneral, 0);
  EXPECT_EQ(s.Trace_DisableGeneral, 0);
}

}  // namespace
