// The New Game dialog's rules without its windows: the Number of Players choices, the game name,
// and the room settings of a new and of a continued game.
#include <gtest/gtest.h>

#include "lobbyplugin/LobbyNewGameRules.h"
#include "support/TestSupport.h"

using namespace lobby;

namespace {

// Exercises the dialog's rules on plain values: the list contents, the check of a game name, and
// MakeRoomSettings, which turns the dialog's choices into room settings. Several choices are
// positions in lists rather than values, so the expected numbers come from looking those positions
// up. In the second test one valid set of choices is the base that later cases copy and alter. Its
// expected settings are built up in step, so the order of the blocks matters.
LobbyMapEntry Map(const std::string& name, const std::string& set, int maxPlayers, std::vector<std::string> isles) {
  LobbyMapEntry m;
  m.name = name;
  m.mapSetName = set;
  // The third byte is the number that maxPlayers() returns.
  m.bytes = {3, 0, uint8_t(maxPlayers)};
  m.islandNames = std::move(isles);
  return m;
}

TEST(NewGameRules, PlayerChoicesAndGameNames) {
  // The choices run from 2 up to the map's maximum, so a maximum of 0 or 1 leaves the list empty.
  EXPECT_EQ(PlayerCountChoices(0), std::vector<int32_t>());
  EXPECT_EQ(PlayerCountChoices(1), std::vector<int32_t>());
  EXPECT_EQ(PlayerCountChoices(2), std::vector<int32_t>({2}));
  EXPECT_EQ(PlayerCountChoices(5), std::vector<int32_t>({2, 3, 4, 5}));

  // Separators, colons, control characters (0x7f included) and two dots in a row are refused, even
  // inside a name such as "x..y"; spaces, apostrophes and exclamation marks are allowed.
  struct Case {
    const char* name;
    bool valid;
  } names[] = {{"alice's Game", true}, {"", false},       {"two\nlines", false}, {"tab\tbed", false},
               {"a/b", false},         {"a\\b", false},  {"c:", false},         {"..", false},
               {"x..y", false},        {"Big Fight!", true}, {"\x7f", false}};
  for (const Case& c : names) EXPECT_EQ(IsValidGameName(c.name), c.valid) << c.name;

  // The lists' item data.
  EXPECT_EQ(TurnTimeItems().size(), 20u);
  // Positions count from 0, so position 1 holds 2 and position 19 holds 20.
  EXPECT_EQ(TurnTimeItems()[1].number, 2);
  EXPECT_EQ(TurnTimeItems().back().number, 20);
  EXPECT_EQ(UnitLimitItems().front().number, -1);
  EXPECT_EQ(UnitLimitItems().back().number, 150);
}

TEST(NewGameRules, SettingsOfNewAndContinuedGames) {
  testsupport::TempProgramDir game;
  game.WriteFile("save/network/war1/savegame.ini", testsupport::FixtureText("lobbyplugin/savegame.ini"));
  // A readable file whose map is not in the list below; the "bad" one names a path as its map and
  // must be refused.
  game.WriteFile("save/network/lost/savegame.ini", "[KORVC]\nmapName=Nowhere\nsetName=multi\ncombatMode=0\n");
  game.WriteFile("save/network/bad/savegame.ini", "[KORVC]\nmapName=../up\n");
  const std::vector<LobbyMapEntry> maps = {Map("Twin", "demo", 2, {"North", "South"}),
                                           Map("Skirmish", "multi", 4, {"A", "B", "C", "D"}), Map("Solo", "multi", 1, {"S"})};
  // The savedGame choice is a position in this list: 0 is "bad", 1 is "lost", 2 is "war1".
  const std::vector<std::string> saved = {"bad", "lost", "war1"};

  NewGameChoices c;
  c.gameName = "alice's Game";
  c.password = "pw";
  c.map = 1;
  c.combatMode = 0;
  c.techLevel = 2;
  c.gameSpeed = 1;
  c.unitLimit = 2;  // "60"
  // Skirmish allows 4 players, so the choices are 2, 3 and 4, and position 1 is 3.
  c.players = 1;    // "3"
  c.turnTime = 4;   // "5"
  LobbyRoomSettings s;
  ASSERT_EQ(MakeRoomSettings(game.path(), maps, saved, c, &s), NewGameRefusal::None);
  LobbyRoomSettings want;
  want.gameName = "alice's Game";
  want.password = "pw";
  want.mapName = "Skirmish";
  want.mapSetName = "multi";
  want.islandNames = {"A", "B", "C", "D"};
  want.combatMode = 0;
  want.techLevel = 2;
  want.gameSpeed = 1;
  want.unitLimit = 60;
  want.maxPlayers = 3;
  want.turnTime = 5;
  EXPECT_EQ(s, want);

  // A one-player map has no choice of players: the room takes its maximum.
  NewGameChoices solo = c;
  solo.map = 2;
  // Nothing is selected, because the list for a maximum of 1 is empty.
  solo.players = -1;
  ASSERT_EQ(MakeRoomSettings(game.path(), maps, saved, solo, &s), NewGameRefusal::None);
  EXPECT_EQ(s.maxPlayers, 1);

  // A continued Combat game: everything but name and password from its savegame.ini, the islands of
  // its map.
  NewGameChoices continued = c;
  continued.savedGame = 2;
  // Points at Twin on purpose: the expected map stays Skirmish with islands A to D, so the saved
  // game's map must win over the chosen one.
  continued.map = 0;
  ASSERT_EQ(MakeRoomSettings(game.path(), maps, saved, continued, &s), NewGameRefusal::None);
  want.combatMode = 0;  // the file's 1 is a Combat game
  want.techLevel = 1;
  want.maxPlayers = 3;
  want.gameSpeed = 2;
  want.unitLimit = 80;
  want.turnTime = 6;
  want.savedGame = "war1";
  EXPECT_EQ(s, want);

  // Its map is not installed: no island names.
  continued.savedGame = 1;
  ASSERT_EQ(MakeRoomSettings(game.path(), maps, saved, continued, &s), NewGameRefusal::None);
  EXPECT_EQ(s.mapName, "Nowhere");
  EXPECT_TRUE(s.islandNames.empty());
  // The file's combatMode=0 becomes 1 in the room, the reverse of the 1 that becomes 0 for war1.
  EXPECT_EQ(s.combatMode, 1);

  // Map 3 and saved game 3 are each one past the end of a list of three; saved game 0 is "bad".
  struct Refused {
    const char* what;
    NewGameChoices choices;
    NewGameRefusal refusal;
  } refused[] = {
      {"empty name", [&] { auto x = c; x.gameName = ""; return x; }(), NewGameRefusal::Name},
      {"a line break", [&] { auto x = c; x.gameName = "a\r\nGameID=7"; return x; }(), NewGameRefusal::Name},
      {"a control character in the password", [&] { auto x = c; x.password = "p\nw"; return x; }(), NewGameRefusal::Password},
      {"no map", [&] { auto x = c; x.map = 3; return x; }(), NewGameRefusal::Map},
      {"a saved game that names a path", [&] { auto x = c; x.savedGame = 0; return x; }(), NewGameRefusal::SavedGame},
      {"a saved game past the list", [&] { auto x = c; x.savedGame = 3; return x; }(), NewGameRefusal::SavedGame},
  };
  for (const Refused& r : refused) {
    // Starts as a filled-in value, so the comparison below shows that a refusal writes nothing to
    // the output.
    LobbyRoomSettings untouched = want;
    EXPECT_EQ(MakeRoomSettings(game.path(), maps, saved, r.choices, &untouched), r.refusal) << r.what;
    EXPECT_EQ(untouched, want) << r.what;
  }
}

}  // namespace
