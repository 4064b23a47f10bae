// Map description files read from the disk: names, modes, island names normalised, the 8-name
// limit, and every broken file refused whole with the record left as it was.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "net/MapDescription.h"
#include "scenario/MissionLoader.h"
#include "scenario/MissionRes.h"
#include "services/FileLibrary.h"
#include "platform/fs/Fs.h"
#include "support/DemoDevice.h"
#include "support/LogCapture.h"
#include "support/TestSupport.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Appends one UTF-16 string as little-endian byte pairs, then a two-byte zero unless terminate is
// false, which lets a test build a name that never ends.
void PutString(Bytes* out, const std::u16string& s, bool terminate = true) {
  for (char16_t u : s) {
    out->push_back(uint8_t(u));
    out->push_back(uint8_t(u >> 8));
  }
  if (terminate) out->insert(out->end(), {0, 0});
}

// Lays out a whole description: map name, set name, modes, a reserved byte, the player count, then
// the island names. The count is written as given and not checked against isles, so a test can
// make a file that promises more names than it holds.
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
    // Each call overwrites the same file, so nothing of an earlier case is left on the disk.
    dir.WriteFile("data/map_desc/test.def", bytes);
    return ReadMapDescription("data\\map_desc\\test.def", out);
  }
};

TEST_F(MapDescriptionFiles, ReadsNamesModesAndNormalisedIslands) {
  MapDescription d;
  // A good read returns the number of players kept, so 0 is a success and only -1 means refused.
  ASSERT_EQ(Read(File(u"Twin Isles", u"demo", 0x03, 2, {u"nORTH cape", u"SOUTH"}), &d), 2);
  EXPECT_EQ(d.mapName, "Twin Isles");
  EXPECT_EQ(d.setName, "demo");
  EXPECT_EQ(d.modes, MapDescription::kModeNormal | MapDescription::kModeCombat);
  EXPECT_EQ(d.reserved, 0x5A);
  EXPECT_EQ(d.playerCount, 2);
  // Only the first letter of the whole name is raised: "cape" stays lower case after the space.
  EXPECT_STREQ(d.IslandName(0), "North cape");
  EXPECT_STREQ(d.IslandName(1), "South");
  EXPECT_EQ(d.IslandName(2), nullptr);

  // No players: no island names at all.
  ASSERT_EQ(Read(File(u"Empty", u"", 0x01, 0, {}), &d), 0);
  EXPECT_EQ(d.playerCount, 0);
  // The same record held two islands from the read above, so this also shows that a new read
  // leaves no old names behind.
  EXPECT_EQ(d.IslandName(0), nullptr);
  EXPECT_EQ(d.setName, "");

  // Units of the code page's upper half come back as its bytes; the 127-unit limit is inclusive.
  ASSERT_EQ(Read(File(u"\u20AC\u00E9" + std::u16string(125, u'x'), u"s", 0, 1, {u"\u00C9LAN"}), &d), 1);
  // The euro sign is byte 0x80 in Windows-1252 and the accented e is 0xE9; with 125 x's they make
  // exactly 127 units.
  EXPECT_EQ(d.mapName, "\x80\xE9" + std::string(125, 'x'));
  EXPECT_EQ(d.islandNames[0], "\xC9lan");
}

TEST_F(MapDescriptionFiles, MoreThanEightPlayersKeepEight) {
  std::vector<std::u16string> isles;
  for (char16_t c = u'a'; c < u'a' + 10; ++c) isles.push_back(std::u16string(1, c));
  MapDescription d;
  // The count byte says 10 and ten names follow, yet the result is 8: extra players are cut, not
  // treated as an error.
  ASSERT_EQ(Read(File(u"Big", u"set", 1, 10, isles), &d), 8);
  EXPECT_EQ(d.playerCount, 8);
  EXPECT_STREQ(d.IslandName(7), "H");
  EXPECT_EQ(d.IslandName(8), nullptr);
}

TEST_F(MapDescriptionFiles, BrokenFilesAreRefusedWhole) {
  // The cuts below rely on this layout: each name takes 3 * 2 + 2 = 8 bytes, so modes is at offset
  // 16, the reserved byte at 17, the count at 18, and the whole is 35 bytes.
  const Bytes good = File(u"Map", u"set", 1, 2, {u"one", u"two"});
  Bytes longName;
  PutString(&longName, std::u16string(128, u'n'));
  PutString(&longName, u"set");
  // Modes, reserved byte and a count of zero complete the file, so the name's length is its only
  // defect.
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
    // A marker that a refused read must leave in place.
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
  // Three bytes cannot hold a description; the search has to pass over this file and still reach
  // the match.
  dir.WriteFile("data/map_desc/a_broken.def", Bytes{1, 2, 3});
  dir.WriteFile("data/map_desc/b_other.def", File(u"Other", u"set", 1, 0, {}));
  dir.WriteFile("data/map_desc/c_twin.def", File(u"TWIN ISLES", u"demo", 2, 1, {u"west"}));
  // This name matches even in case, but the extension is not .def; picking it would show up as the
  // set "wrong".
  dir.WriteFile("data/map_desc/d_twin.txt", File(u"Twin Isles", u"wrong", 2, 0, {}));
  MapDescription d;
  ASSERT_TRUE(FindMapDescription("Twin Isles", &d));
  // The record carries the name as the file spells it, not as the caller asked for it.
  EXPECT_EQ(d.mapName, "TWIN ISLES");
  EXPECT_EQ(d.setName, "demo");
  EXPECT_STREQ(d.IslandName(0), "West");
  d.mapName = "kept";
  EXPECT_FALSE(FindMapDescription("Nowhere", &d));
  EXPECT_EQ(d.mapName, "kept");
}

// Every map the demo set offers (its descriptions loose beside the archive, as the game reads them)
// names a mission of the archive whose res file reads and whose isles' terrain is there, and that
// mission has a player file for every island the map lists.
TEST(DemoMapDescription, EveryMapNamesAMissionWhoseFilesAreThere) {
  // The program directory is shared by the whole process, so it is saved here and put back after
  // the loop.
  const std::string old = pfs::ProgramDir();
  pfs::SetProgramDir(testsupport::RunDir());
  ASSERT_TRUE(testsupport::MountDemoArchive());
  std::vector<std::string> maps;
  for (const std::string& file : pfs::Enumerate("data\\map_desc\\*.def", false)) {
    SCOPED_TRACE(file);
    MapDescription d;
    ASSERT_GE(ReadMapDescription(("data\\map_desc\\" + file).c_str(), &d), 2) << "a map two players can start";
    maps.push_back(d.mapName);
    char dir[512];
    MissionDirectoryOf(d.setName.c_str(), d.mapName.c_str(), dir, sizeof dir);
    EXPECT_EQ(MissingMissionFiles(dir), "") << dir;
    // The player of island k has its objects in one of the mission's isles.
    std::string res;
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(theFileLibrary().ReadWholeFile((std::string(dir) + "\\res").c_str(), &bytes));
    res.assign(bytes.begin(), bytes.end());
    for (int k = 0; k < d.playerCount; ++k) {
      bool found = false;
      // Goes through every add_isle line of the res text until one isle has the player file.
      for (size_t at = res.find("add_isle \""); at != std::string::npos; at = res.find("add_isle \"", at + 1)) {
        // The searched text is 10 characters long, so from is the first character after the
        // opening quote. For add_isle "north" at 0, from is 10 and to is 15, which gives north and
        // then north\player0.
        const size_t from = at + 10, to = res.find('"', from);
        found = found || theFileLibrary().FileExists((res.substr(from, to - from) + "\\player" + std::to_string(k)).c_str());
      }
      EXPECT_TRUE(found) << "no player file of island " << k << " (" << d.IslandName(k) << ")";
    }
  }
  theFileLibrary().UnmountAll();
  pfs::SetProgramDir(old);
  std::sort(maps.begin(), maps.end());
  // Comparing the full sorted list also catches an enumeration that found nothing, for which the
  // loop above would check nothing.
  EXPECT_EQ(maps, (std::vector<std::string>{"Demo Isles", "Eight Isles", "Skirmish"}));
}

}  // namespace
