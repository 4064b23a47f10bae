// The installed game's files that the New Game dialog reads: map descriptions and saved network
// games with their "savegame.ini".
#include <gtest/gtest.h>

#include <cctype>
#include <fstream>
#include <sstream>
#include <tuple>

#include "lobbyplugin/LobbyMapEntry.h"
#include "lobbyplugin/LobbySavedGames.h"
#include "net/GameServer.h"
#include "editor/EditorSaveDialog.h"
#include "scenario/MissionServices.h"
#include "scenario/SaveGameIni.h"
#include "support/TestSupport.h"

using namespace lobby;
using Bytes = std::vector<uint8_t>;

namespace {

// Tests the readers of the installed game's files: map descriptions and the savegame.ini of saved
// network games. A map description holds the map name and the set name as zero-ended 16-bit text,
// then three bytes, then island names up to the end of the file. The helpers assemble such files
// piece by piece, so that broken ones can stand beside those from MakeMapDescriptionFile. Most
// tests write into a temporary folder and read it back; the last one lets the game's own writer
// produce the file, for which it borrows and restores global state.
Bytes Units(const std::u16string& text, bool zero = true) {
  Bytes out;
  for (char16_t u : text) {
    // Each unit is stored low byte first: 0x0154 becomes 0x54, 0x01.
    out.push_back(uint8_t(u));
    out.push_back(uint8_t(u >> 8));
  }
  // Without the two zero bytes the text stops where the file does, which is how the cases make a
  // string that is cut off.
  if (zero) out.insert(out.end(), {0, 0});
  return out;
}

// Adds no lengths or padding between the parts, so each byte lands exactly where the case puts it.
Bytes Cat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

std::vector<std::string> Isles(int n) {
  std::vector<std::string> out;
  for (int i = 0; i < n; ++i) out.push_back("Isle " + std::to_string(i + 1));
  return out;
}

TEST(MapEntry, ReadsWhatTheWriterWritesAndRefusesBrokenFiles) {
  // A valid start for a two-player map; cases append island names to it.
  const Bytes head = Cat({Units(u"Twin"), Units(u"demo"), {3, 0, 2}});
  // The islands and the player count matter only in usable rows. The count comes from the third
  // byte and not from the names: nine islands report 9 players but keep 8 names, and a count of 2
  // may be followed by three names. A text may have 127 units but not 128. Only low bytes are
  // kept, so 0x0154 reads as 'T' (0x54), while 0x0100 would leave a zero inside the name and is
  // refused.
  struct Case {
    const char* what;
    Bytes file;
    bool usable;
    std::vector<std::string> isles;
    int maxPlayers;
  } cases[] = {
      {"no islands", MakeMapDescriptionFile("Empty Sea", "multi", 1, {}), true, {}, 0},
      {"one player", MakeMapDescriptionFile("Solo", "multi", 1, Isles(1)), true, Isles(1), 1},
      {"two", MakeMapDescriptionFile("Twin", "demo", 3, {"North", "South"}), true, {"North", "South"}, 2},
      {"eight", MakeMapDescriptionFile("Eight", "multi", 3, Isles(8)), true, Isles(8), 8},
      {"nine: eight kept", MakeMapDescriptionFile("Nine", "multi", 3, Isles(9)), true, Isles(8), 9},
      {"island names to the end, whatever the count", Cat({head, Units(u"a"), Units(u"b"), Units(u"c")}), true,
       {"a", "b", "c"}, 2},
      {"an island cut by the end is dropped", Cat({head, Units(u"North"), Units(u"Sou", false)}), true, {"North"}, 2},
      {"an odd last byte", Cat({head, Units(u"North"), {'S'}}), true, {"North"}, 2},
      {"units above 255 keep their low byte", Cat({Units(u"\u0154win"), Units(u"demo"), {3, 0, 2}, Units(u"\u01c9le")}),
       true, {"\xC9le"}, 2},
      {"127 units", Cat({Units(std::u16string(127, u'm')), Units(u"s"), {1, 0, 0}}), true, {}, 0},
      {"128 units in the name", Cat({Units(std::u16string(128, u'm')), Units(u"s"), {1, 0, 0}}), false, {}, 0},
      {"128 units in an island", Cat({head, Units(std::u16string(128, u'i'))}), false, {}, 0},
      {"cut inside the map name", Units(u"Twi", false), false, {}, 0},
      {"cut inside the set name", Cat({Units(u"Twin"), Units(u"de", false)}), false, {}, 0},
      {"cut inside the three bytes", Cat({Units(u"Twin"), Units(u"demo"), {3, 0}}), false, {}, 0},
      {"empty file", {}, false, {}, 0},
      {"empty map name", Cat({Units(u""), Units(u"demo"), {3, 0, 2}}), false, {}, 0},
      {"map name as a path", Cat({Units(u"..\\x"), Units(u"demo"), {3, 0, 2}}), false, {}, 0},
      {"a unit whose low byte is 0", Cat({Units(u"T\u0100n"), Units(u"demo"), {3, 0, 2}}), false, {}, 0},
      {"island with a line break", Cat({head, Units(u"a\r\nb")}), false, {}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    LobbyMapEntry e;
    // A refused file must leave the caller's entry as it was, which this marker makes visible.
    e.name = "untouched";
    std::string why;
    ASSERT_EQ(ReadMapEntry(c.file.data(), c.file.size(), &e, &why), c.usable) << why;
    if (!c.usable) {
      EXPECT_EQ(e.name, "untouched");
      EXPECT_FALSE(why.empty());
      // The entry still holds the marker here, so the checks below would have nothing to compare.
      continue;
    }
    EXPECT_EQ(e.islandNames, c.isles);
    EXPECT_EQ(e.maxPlayers(), c.maxPlayers);
  }
  LobbyMapEntry e;
  // The writer derives the third byte from the number of islands: one name here gives {3, 0, 1}.
  const Bytes twin = MakeMapDescriptionFile("Twin", "demo", 3, {"North"});
  ASSERT_TRUE(ReadMapEntry(twin.data(), twin.size(), &e));
  EXPECT_EQ(e.name, "Twin");
  EXPECT_EQ(e.mapSetName, "demo");
  EXPECT_EQ(e.bytes, (std::array<uint8_t, 3>{3, 0, 1}));
}

TEST(MapEntry, ScansTheFolderWithoutCaseAndSkipsWhatItCannotUse) {
  testsupport::TempProgramDir dir;
  // The folders and the extension are in mixed case and must still be found. Bravo is written
  // first, yet Alpha has to come first in the result.
  dir.WriteFile("Game/DATA/Map_Desc/b.DEF", MakeMapDescriptionFile("Bravo", "multi", 3, {"x", "y"}));
  dir.WriteFile("Game/DATA/Map_Desc/a.def", MakeMapDescriptionFile("Alpha", "multi", 3, {}));
  // Three bytes are too short for a description, so this file is skipped without ending the scan.
  dir.WriteFile("Game/DATA/Map_Desc/c_broken.def", Bytes{1, 2, 3});
  // The contents are valid; only the extension keeps this file out.
  dir.WriteFile("Game/DATA/Map_Desc/d.txt", MakeMapDescriptionFile("Delta", "multi", 3, {}));
  std::vector<std::string> names;
  for (const LobbyMapEntry& m : ReadMapEntries(dir.path() + "/Game")) names.push_back(m.name);
  EXPECT_EQ(names, (std::vector<std::string>{"Alpha", "Bravo"}));
  // A missing folder gives an empty list.
  EXPECT_TRUE(ReadMapEntries(dir.path() + "/Missing").empty());
}

TEST(MapEntry, TheDemoSetOffersItsMaps) {
  std::vector<std::string> names;
  for (const LobbyMapEntry& m : ReadMapEntries(testsupport::RunDir())) {
    names.push_back(m.name + "/" + std::to_string(m.islandNames.size()));
    // The lobby shows the names as the files hold them: written as the game shows them, a capital
    // first and small letters after it.
    for (const std::string& isle : m.islandNames) {
      std::string shown = isle;
      // The casts to unsigned char are needed because toupper and tolower are undefined for
      // negative values, which a plain char above 127 can have. Only the first character is
      // raised: "NORTH" would become "North" and so fail the comparison.
      for (size_t i = 0; i < shown.size(); ++i)
        shown[i] = char(i == 0 ? std::toupper(static_cast<unsigned char>(shown[i])) : std::tolower(static_cast<unsigned char>(shown[i])));
      EXPECT_EQ(isle, shown) << m.name;
    }
  }
  // The list is exact, so adding a map to the run folder or changing its number of islands means
  // changing this line.
  EXPECT_EQ(names, (std::vector<std::string>{"Demo Isles/4", "Eight Isles/8", "Skirmish/4"}));
}

TEST(SavedGames, FoldersAreListedByNameWithoutHiddenOnes) {
  testsupport::TempProgramDir dir;
  // Created out of order to show the sorting. The hidden ".svn" and "bad:name", with its colon,
  // must not be listed.
  for (const char* folder : {"war2", ".svn", "Alpha", "war1", "bad:name"})
    dir.WriteFile(std::string("save/network/") + folder + "/savegame.ini", "[KORVC]\n");
  dir.WriteFile("save/network/file.txt", "not a folder");
  EXPECT_EQ(ListSavedNetworkGames(dir.path()), (std::vector<std::string>{"Alpha", "war1", "war2"}));
  EXPECT_TRUE(ListSavedNetworkGames(dir.path() + "/missing").empty());
}

TEST(SavedGames, SettingsComeFromTheFileAndIslandsFromTheMapOfTheSameName) {
  testsupport::TempProgramDir dir;
  // Two names that differ only in case, with the wrong one first: a comparison that ignored case
  // would pick up the island "wrong".
  std::vector<LobbyMapEntry> maps(2);
  maps[0].name = "twin isles";
  maps[0].islandNames = {"wrong"};
  maps[1].name = "Twin Isles";
  maps[1].islandNames = {"North", "South"};
  // The numbers are the room's values, not the file's: combatMode=1 in the file is expected as 0,
  // and 0 or a missing key as 1.
  struct Case {
    const char* what;
    std::string ini;
    bool ok;
    int combatMode, techLevel, maxPlayers, turnTime, gameSpeed, unitLimit;
    std::vector<std::string> isles;
  } cases[] = {
      {"a Combat game", "[KORVC]\nsetName=demo\nmapName=Twin Isles\ncombatMode=1\ntechLevel=2\nmaxPlayers=3\n"
                        "gameSpeed=1\nunitLimit=-1\nturnTime=4\n",
       true, 0, 2, 3, 4, 1, -1, {"North", "South"}},
      {"a Normal game, missing values read 0", "[KORVC]\nmapName=Twin Isles\ncombatMode=0\n", true, 1, 0, 0, 0, 0, 0,
       {"North", "South"}},
      {"a map name that differs in case", "[KORVC]\nmapName=TWIN ISLES\n", true, 1, 0, 0, 0, 0, 0, {}},
      {"a map nobody has", "[KORVC]\nmapName=Nowhere\ncombatMode=1\n", true, 0, 0, 0, 0, 0, 0, {}},
      {"no map name", "[KORVC]\ncombatMode=1\n", false, 0, 0, 0, 0, 0, 0, {}},
      {"a map name as a path", "[KORVC]\nmapName=..\\..\\x\n", false, 0, 0, 0, 0, 0, 0, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Overwrites the same file for every row, so a row sees only its own text.
    dir.WriteFile("save/network/war1/savegame.ini", c.ini);
    LobbyRoomSettings s;
    // The name and the password are the host's own and must survive both a successful and a
    // refused read.
    s.gameName = "kept";
    s.password = "pw";
    ASSERT_EQ(ReadSavedNetworkGame(dir.path(), "war1", maps, &s), c.ok);
    EXPECT_EQ(s.gameName, "kept");
    EXPECT_EQ(s.password, "pw");
    if (!c.ok) {
      EXPECT_TRUE(s.savedGame.empty());
      continue;
    }
    EXPECT_EQ(s.savedGame, "war1");
    // Both lists must keep the same order of fields; compared as one, a failure prints all six
    // values together.
    EXPECT_EQ((std::vector<int>{s.combatMode, s.techLevel, s.maxPlayers, s.turnTime, s.gameSpeed, s.unitLimit}),
              (std::vector<int>{c.combatMode, c.techLevel, c.maxPlayers, c.turnTime, c.gameSpeed, c.unitLimit}));
    EXPECT_EQ(s.islandNames, c.isles);
  }
}

// The file as the game writes it for a network Combat game, and the fixture kept from it.
TEST(SavedGames, TheGamesFileOfACombatGameReadsAsCombat) {
  testsupport::TempProgramDir dir;
  // Creates the save/work folder, where the game's writer puts its file.
  dir.WriteFile("save/work/keep", "");
  GameServer& server = theGameServer();
  std::string& mission = theMissionLoader().currentMission;
  // make_tuple copies the values, so the mission name is kept even though `mission` refers to the
  // live string.
  const auto saved = std::make_tuple(server.NetworkGameActive, server.combatMode, mission);
  server.NetworkGameActive = 1;
  // The server's 2 has to arrive as the room's 0 after the trip through the file.
  server.combatMode = 2;
  mission = "Skirmish";
  const int written = WriteSaveGameIni();
  // Restored before the first ASSERT, because a failing ASSERT leaves the test at once and later
  // tests would see the changed globals.
  std::tie(server.NetworkGameActive, server.combatMode, mission) = saved;
  ASSERT_EQ(written, 0);
  const std::string fromGame = dir.ReadFile("save/work/savegame.ini");
  // This file has plain LF line ends, unlike netgame.ini with its CR LF.
  EXPECT_EQ(fromGame.find('\r'), std::string::npos);
  const std::string kept = testsupport::FixtureText("lobbyplugin/savegame.ini");
  // Reading the fresh file and the fixture alike shows that the fixture, which other tests rely
  // on, still agrees with what the game writes in mode and map.
  for (const std::string& file : {fromGame, kept}) {
    dir.WriteFile("save/network/war1/savegame.ini", file);
    LobbyRoomSettings s;
    ASSERT_TRUE(ReadSavedNetworkGame(dir.path(), "war1", {}, &s)) << file;
    EXPECT_EQ(s.combatMode, 0) << file;
    EXPECT_EQ(s.mapName, "Skirmish");
  }
}

}  // namespace
