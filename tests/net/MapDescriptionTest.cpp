// Map description files read from the disk: names, modes, island names normalised, the 8-name
// limit, and every broken file refused whole with the record left as it was.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "net/MapDescription.h"
#include "platform/fs/Fs.h"
#include "support/LogCapture.h"
#include "support/TestSupport.h"

namespace {

using Bytes = std::vector<uint8_t>;

void PutString(Bytes* out, const std::u16string& s, bool terminate = true) {
  for (char16_t u : s) {
    out->push_back(uint8_t(u));
    out->push_back(uint8_t(u >> 8));
  }
  if (terminate) out->insert(out->end(), {0, 0});
}

Bytes File(const std::u16string& map, const std::u16string& set, uint8_t modes, uint8_t count,
           const std::vector<std::u16string>& isles) {
  Bytes out;
  PutString(&out, map);
  PutString(&out, set);
  out.insert(out.end(), {modes, 0x5A, count});
  for (const auto& isle : isles) PutString(&out, isle);
  return out;
}

struct MapDescriptionFiles : ::testing::Test {
  testsupport::TempProgramDir dir;
  int Read(const Bytes& bytes, MapDescription* out) {
    dir.WriteFile("data/map_desc/test.def", bytes);
    return ReadMapDescription("data\\map_desc\\test.def", out);
  }
};

TEST_F(MapDescriptionFiles, ReadsNamesModesAndNormalisedIslands) {
  MapDescription d;
  ASSERT_EQ(Read(File(u"Twin Isles", u"demo", 0x03, 2, {u"nORTH cape", u"SOUTH"}), &d), 2);
  EXPECT_EQ(d.mapName, "Twin Isles");
  EXPECT_EQ(d.setName, "demo");
  EXPECT_EQ(d.modes, MapDescription::kModeNormal | MapDescription::kModeCombat);
  EXPECT_EQ(d.reserved, 0x5A);
  EXPECT_EQ(d.playerCount, 2);
  EXPECT_STREQ(d.IslandName(0), "North cape");
  EXPECT_STREQ(d.IslandName(1), "South");
  EXPECT_EQ(d.IslandName(2), nullptr);

  // No players: no island names at all.
  ASSERT_EQ(Read(File(u"Empty", u"", 0x01, 0, {}), &d), 0);
  EXPECT_EQ(d.playerCount, 0);
  EXPECT_EQ(d.IslandName(0), nullptr);
  EXPECT_EQ(d.setName, "");

  // Units of the code page's upper half come back as its bytes; the 127-unit limit is inclusive.
  ASSERT_EQ(Read(File(u"\u20AC\u00E9" + std::u16string(125, u'x'), u"s", 0, 1, {u"\u00C9LAN"}), &d), 1);
  EXPECT_EQ(d.mapName, "\x80\xE9" + std::string(125, 'x'));
  EXPECT_EQ(d.islandNames[0], "\xC9lan");
}

TEST_F(MapDescriptionFiles, MoreThanEightPlayersKeepEight) {
  std::vector<std::u16string> isles;
  for (char16_t c = u'a'; c < u'a' + 10; ++c) isles.push_back(std::u16string(1, c));
  MapDescription d;
  ASSERT_EQ(Read(File(u"Big", u"set", 1, 10, isles), &d), 8);
  EXPECT_EQ(d.playerCount, 8);
  EXPECT_STREQ(d.IslandName(7), "H");
  EXPECT_EQ(d.IslandName(8), nullptr);
}

TEST_F(MapDescriptionFiles, BrokenFilesAreRefusedWhole) {
  const Bytes good = File(u"Map", u"set", 1, 2, {u"one", u"two"});
  Bytes longName;
  PutString(&longName, std::u16string(128, u'n'));
  PutString(&longName, u"set");
  longName.insert(longName.end(), {1, 0, 0});
  Bytes unterminated;
  PutString(&unterminated, std::u16string(300, u'n'), false);
  struct Case {
    const char* what;
    Bytes bytes;
  };
  const Case cases[] = {
      {"empty", {}},
      {"ends inside the map name", Bytes(good.begin(), good.begin() + 5)},
      {"ends before the count", Bytes(good.begin(), good.begin() + 18)},
      {"ends inside the island names", Bytes(good.begin(), good.end() - 3)},
      {"fewer island names than players", File(u"Map", u"set", 1, 3, {u"one", u"two"})},
      {"a name of 128 units", longName},
      {"no terminator", unterminated},
      {"a unit the code page lacks", File(u"Map\u4E00", u"set", 1, 0, {})},
      {"a control character", File(u"Map", u"s\u0001t", 1, 0, {})},
  };
  for (const Case& c : cases) {
    MapDescription d;
    d.mapName = "kept";
    testsupport::LogCapture log;
    EXPECT_EQ(Read(c.bytes, &d), -1) << c.what;
    EXPECT_EQ(d.mapName, "kept") << c.what;
    EXPECT_NE(log.text.find("ReadMapDescription: data\\map_desc\\test.def"), std::string::npos) << c.what;
  }
  MapDescription d;
  EXPECT_EQ(ReadMapDescription("data\\map_desc\\missing.def", &d), -1);
  EXPECT_EQ(ReadMapDescription("..\\..\\etc\\passwd", &d), -1);
}

TEST_F(MapDescriptionFiles, FindMatchesTheMapNameWithoutCase) {
  dir.WriteFile("data/map_desc/a_broken.def", Bytes{1, 2, 3});
  dir.WriteFile("data/map_desc/b_other.def", File(u"Other", u"set", 1, 0, {}));
  dir.WriteFile("data/map_desc/c_twin.def", File(u"TWIN ISLES", u"demo", 2, 1, {u"west"}));
  dir.WriteFile("data/map_desc/d_twin.txt", File(u"Twin Isles", u"wrong", 2, 0, {}));
  MapDescription d;
  ASSERT_TRUE(FindMapDescription("Twin Isles", &d));
  EXPECT_EQ(d.mapName, "TWIN ISLES");
  EXPECT_EQ(d.setName, "demo");
  EXPECT_STREQ(d.IslandName(0), "West");
  d.mapName = "kept";
  EXPECT_FALSE(FindMapDescription("Nowhere", &d));
  EXPECT_EQ(d.mapName, "kept");
}

// The demo set carries m1's description loose beside the archive, as the game reads it.
TEST(DemoMapDescription, TheDemoMissionIsListed) {
  const std::string old = pfs::ProgramDir();
  pfs::SetProgramDir(testsupport::RunDir());
  MapDescription d;
  const bool found = FindMapDescription("M1", &d);
  pfs::SetProgramDir(old);
  ASSERT_TRUE(found);
  EXPECT_EQ(d.mapName, "m1");
  EXPECT_EQ(d.setName, "demo");
  EXPECT_EQ(d.modes, MapDescription::kModeNormal);
  ASSERT_EQ(d.playerCount, 1);
  EXPECT_STREQ(d.IslandName(0), "Demo");
}

}  // namespace
