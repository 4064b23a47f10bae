// Constants and texts read through the file library (loose files in a temporary program folder).
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "ArchiveFixture.h"

#include "LogCapture.h"
#include "services/FileLibrary.h"
#include "services/GameConstants.h"
#include "services/TextDatabase.h"
#include "support/TestSupport.h"

namespace {

// The constants, the text database and the file library are process-wide, so what one test loads
// would reach the next. SetUp restores the default constants before each test. TearDown also
// empties the database and unmounts archives, and it runs before dir_ is destroyed, so no mounted
// archive outlives its folder.
class LibraryFilesTest : public ::testing::Test {
 protected:
  void SetUp() override { ResetGameConstants(); }
  void TearDown() override {
    ResetGameConstants();
    theTextDatabase().Clear();
    theFileLibrary().UnmountAll();
  }
  testsupport::TempProgramDir dir_;
  LogCapture log_;
};

TEST_F(LibraryFilesTest, GameConstantsFromTheFile) {
  LoadGameConstants();  // no file: defaults, nothing logged
  EXPECT_EQ(MinimumTurnTime, 120);
  dir_.WriteFile("data/game/GameConstants.def", "");
  LoadGameConstants();
  EXPECT_EQ(MinimumTurnTime, 120);
  EXPECT_EQ(log_.Text(), "");

  dir_.WriteFile("data/game/GameConstants.def", "MinimumTurnTime 90\r\nEconomyHQ_ReserveWater 1 2\r\n");
  LoadGameConstants();
  EXPECT_EQ(MinimumTurnTime, 90);
  // The line gives two values for a longer array: elements 0 and 1 are overwritten, while element
  // 3 keeps its default of 800.
  EXPECT_EQ(EconomyHQ_ReserveWater[1], 2);
  EXPECT_EQ(EconomyHQ_ReserveWater[3], 800);

  // Past the size limit the file is refused whole.
  ResetGameConstants();
  // The valid setting stands first, so a reader that merely cut the text at the limit would still
  // set 5. The reset just before makes 120 mean that nothing was applied.
  std::string huge = "MinimumTurnTime 5\n" + std::string(kGameConstantsMaxFileSize, '#');
  dir_.WriteFile("data/game/GameConstants.def", huge);
  LoadGameConstants();
  EXPECT_EQ(MinimumTurnTime, 120);
  EXPECT_EQ(log_.Count("Cannot read \"data\\game\\GameConstants.def\""), 1);
}

TEST_F(LibraryFilesTest, LanguageFilesThenPatchFilesWithoutCredits) {
  dir_.WriteFile("data/texts/game.eng", "#a#\nEnglish A\n#b#\nEnglish B\n");
  dir_.WriteFile("data/texts/more.eng", "#c#\nEnglish C\n");
  dir_.WriteFile("data/texts/credits.eng", "#credits#\nNames\n");
  dir_.WriteFile("data/texts/game.ger", "#a#\nDeutsch A\n");
  dir_.WriteFile("data/texts/fix.xxx", "#b#\nPatched B\n");
  TextDatabase& db = theTextDatabase();
  db.SetText("stale", "x");
  // The result counts files, not texts: game.eng, more.eng and fix.xxx give 3, and credits.eng is
  // left out.
  EXPECT_EQ(LoadLanguageTexts(0), 3);
  EXPECT_FALSE(db.HasKey("stale"));
  EXPECT_FALSE(db.HasKey("credits"));
  EXPECT_STREQ(db.GetText("a"), "English A");
  EXPECT_STREQ(db.GetText("b"), "Patched B");
  // A patch replaces the text under its existing key, so "b" keeps its index next to "a" while its
  // source name changes to the patch file.
  EXPECT_EQ(db.GetIndex("b"), db.GetIndex("a") + 1);
  EXPECT_STREQ(db.GetSourceName("b"), "data\\texts\\fix.xxx");

  // The .xxx patch applies to this language too, so game.ger and fix.xxx give 2. "c" is gone
  // because the texts of the previous language are dropped first.
  EXPECT_EQ(LoadLanguageTexts(1), 2);
  EXPECT_STREQ(db.GetText("a"), "Deutsch A");
  EXPECT_FALSE(db.HasKey("c"));

  // An unknown index falls back to the texts of language 0 and logs one message.
  EXPECT_EQ(LoadLanguageTexts(99), 3);
  EXPECT_STREQ(db.GetText("a"), "English A");
  EXPECT_EQ(log_.Count("Language index 99 unknown"), 1);

  EXPECT_EQ(db.LoadTextFile("data\\texts\\none.eng"), 0);
  EXPECT_EQ(db.LoadTextFile("data\\texts\\game.eng"), 1);
}

std::vector<uint8_t> DemoSource(const std::string& rel) {
  std::string root = testsupport::FixturePath("");
  // Each pass removes the last folder of the path, so "/r/tests/fixtures/" becomes "/r/tests/" and
  // then "/r/". The search starts at size() - 2 to step over a trailing slash.
  for (int up = 0; up < 2; ++up) root.erase(root.find_last_of('/', root.size() - 2) + 1);
  std::ifstream in(root + "data-src/" + rel, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  const std::string s = ss.str();
  return std::vector<uint8_t>(s.begin(), s.end());
}

// The demo files packed as the game finds them, LZSS-coded, and read back through the archive.
TEST_F(LibraryFilesTest, DemoDataFromAnArchive) {
  const std::vector<archivefixture::File> files = {
      {"data\\game", "GameConstants.def", 2, DemoSource("data/game/GameConstants.def")},
      {"data\\texts", "game.eng", 2, DemoSource("data/texts/game.eng")},
      {"data\\texts", "patch.xxx", 2, DemoSource("data/texts/patch.xxx")},
      {"data\\texts", "credits.eng", 2, DemoSource("data/texts/credits.eng")},
  };
  // DemoSource returns an empty vector for a file it cannot open, so a missing source stops the
  // test here.
  for (const auto& f : files) ASSERT_FALSE(f.data.empty()) << f.name;
  dir_.WriteFile("data/system.fs", archivefixture::Make(files).bytes);
  ASSERT_EQ(theFileLibrary().Mount("data\\system.fs", 0), 1);
  ASSERT_TRUE(theFileLibrary().IsArchived("data\\game\\GameConstants.def"));

  // 120 is also the default, so the values are spoiled first; a load that changed nothing would
  // leave 1, 0 and 0.
  MinimumTurnTime = 1;
  Tooltip_NeededItemsColor = 0;
  SpecSteelWorks_UpgradeRatio[1] = 0;
  LoadGameConstants();
  EXPECT_EQ(MinimumTurnTime, 120);
  EXPECT_EQ(Tooltip_NeededItemsColor, (112 << 16) | (112 << 8) | 208);
  EXPECT_FLOAT_EQ(SpecSteelWorks_UpgradeRatio[1], 2.5f);

  EXPECT_EQ(LoadLanguageTexts(0), 2);
  TextDatabase& db = theTextDatabase();
  EXPECT_STREQ(db.GetText("war_unitkilled"), "{FF4040}Unit destroyed!{}");
  EXPECT_STREQ(db.GetText("i_ld_world"), "Loading world...");
  EXPECT_FALSE(db.HasKey("credits_title"));
  EXPECT_EQ(log_.Text(), "");
}

}  // namespace
