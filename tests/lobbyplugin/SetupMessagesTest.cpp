// The setup protocol's wire form and rules, without sockets.
#include <gtest/gtest.h>

#include "LobbyTestSupport.h"
#include "lobbyplugin/LobbyRoomText.h"
#include "lobbyplugin/LobbySetupMessages.h"
#include "support/CorruptInput.h"

using namespace lobby;
using Tessera::FileError;
using Tessera::InStream;
using Tessera::OutStream;

namespace {

TEST(SetupMessages, RecordsGoInWireOrder) {
  OutStream out;
  // The field values differ, so two swapped fields would show: the island's 5 goes out before the
  // team's 1, the reverse of their order here. Numbers go low byte first, 0x01020304 as 4, 3, 2,
  // 1, and a text follows its length in four bytes, so "ab" starts with 2, 0, 0, 0.
  WritePlayer(out, LobbyPlayer{.name = "ab", .id = 0x01020304, .address = "1.2.3.4", .team = 1, .island = 5});
  const std::vector<uint8_t> want = {2, 0, 0, 0, 'a', 'b', 4, 3, 2, 1, 7, 0, 0, 0, '1', '.', '2', '.',
                                     '3', '.', '4', 5, 0, 0, 0, 1, 0, 0, 0};  // name, id, address, island, team
  EXPECT_EQ(out.bytes(), want);
}

TEST(SetupMessages, RulesOfNamesTextsAndAddresses) {
  // A single dot inside a name passes. So does a byte above 0x7F such as \xC9, although it is
  // negative where char is signed and a plain "less than space" test would refuse it.
  for (const char* good : {"Skirmish", "alice's Game", "Twin Isles 2", "a.b", "\xC9le"}) EXPECT_TRUE(IsSafeName(good)) << good;
  for (const char* bad : {"", ".", "..", "a..b", "a/b", "a\\b", "c:x", "a\rb", "a\nb", "a\tb", "a\x7f"})
    EXPECT_FALSE(IsSafeName(bad)) << bad;
  for (const char* good : {"0.0.0.0", "127.0.0.1", "255.255.255.255", "10.1.22.3"})
    EXPECT_TRUE(IsDottedAddress(good)) << good;
  for (const char* bad : {"", "1.2.3", "1.2.3.4.", "1.2.3.4.5", "256.1.1.1", "1..2.3", "1.2.3.x", " 1.2.3.4",
                          "1.2.3.4 ", "1234.1.1.1", "localhost"})
    EXPECT_FALSE(IsDottedAddress(bad)) << bad;
  LobbyRoomSettings s = lobbytest::SkirmishRoom();
  EXPECT_TRUE(CheckSettings(s));
  s.mapSetName.clear();  // a map without a set, a new game
  EXPECT_TRUE(CheckSettings(s));
  // The settings passed just before, so only the line feed in this one island name can cause the
  // refusal.
  s.islandNames.push_back("x\n");
  EXPECT_FALSE(CheckSettings(s));
}

TEST(SetupMessages, DisplayNamesAndAnnouncement) {
  LobbyRoomSettings s = lobbytest::SkirmishRoom();
  // Without a saved game the brackets stay empty. The password shows only as YES or NO, so the
  // announcement does not give it away.
  EXPECT_EQ(AnnouncementText(s),
            "Name: alice's Game\nMap: Skirmish ()\nCombat Mode: Combat\nTech Level: Level 2\nTurn Time: 10\n"
            "Game Speed: Fast\nUnit Limit: 60\nPassword: NO");
  s.savedGame = "war1";
  s.unitLimit = -1;
  s.password = "pw";
  s.combatMode = 1;
  s.techLevel = 0;
  s.gameSpeed = 2;
  EXPECT_EQ(AnnouncementText(s),
            "Name: alice's Game\nMap: Skirmish (war1)\nCombat Mode: Normal\nTech Level: Basic\nTurn Time: 10\n"
            "Game Speed: Very Fast\nUnit Limit: Unlimited\nPassword: YES");
  // Numbers outside the lists show "?".
  EXPECT_STREQ(TeamName(2), "?");
  EXPECT_STREQ(TeamName(-1), "?");
  EXPECT_STREQ(TeamName(1), "Red");
  // Islands count from 0 through North, South, East and West: 3 is the last, 4 is one past the
  // end.
  EXPECT_EQ(IslandName(s, 3), "West");
  EXPECT_EQ(IslandName(s, 4), "?");
  EXPECT_EQ(IslandName(s, -1), "?");
  EXPECT_STREQ(TechLevelName(3), "?");
  EXPECT_EQ(UnitLimitText(0), "Unlimited");
}

// Where the game would refuse the start, the room says why first: a team without a player (a team
// other than 1 counts as Blue, as the game reads it), two players on one island of a new game.
TEST(SetupMessages, StartRefusalSaysWhatTheGameWouldRefuse) {
  const LobbyRoomSettings fresh = lobbytest::SkirmishRoom();  // islands North, South, East, West
  LobbyRoomSettings continued = fresh;
  continued.savedGame = "war1";
  // Every player gets the same id and address, so a refusal can depend on name, team and island
  // alone.
  const auto P = [](const char* name, int team, int island) { return LobbyPlayer{name, 1, "127.0.0.1", team, island}; };
  const std::string noRed = "Nobody plays in the Red team: each team needs a player to start.";
  const std::string noBlue = "Nobody plays in the Blue team: each team needs a player to start.";
  // The settings are references, so fresh and continued have to outlive the table. An empty
  // refusal means the room may start. Island 7 chosen twice gives none, because the room names
  // only four islands; island 2 chosen twice is found although bob stands between alice and carol.
  const struct {
    const char* what;
    const LobbyRoomSettings& settings;
    std::vector<LobbyPlayer> players;
    std::string refusal;
  } cases[] = {
      {"both blue", fresh, {P("alice", 0, 0), P("bob", 0, 1)}, noRed},
      {"both red", fresh, {P("alice", 1, 0), P("bob", 1, 1)}, noBlue},
      {"a team outside the list is blue", fresh, {P("alice", 2, 0), P("bob", 0, 1)}, noRed},
      {"one each, one island each", fresh, {P("alice", 0, 0), P("bob", 1, 1)}, ""},
      {"the same island", fresh, {P("alice", 0, 2), P("bob", 1, 1), P("carol", 1, 2)},
       "alice and carol have chosen the same island, East: each player needs an island of his own."},
      {"the same island of a continued game", continued, {P("alice", 0, 0), P("bob", 1, 0)}, ""},
      {"a continued game still wants both teams", continued, {P("alice", 0, 0), P("bob", 0, 1)}, noRed},
      {"islands outside the list are the game's to judge", fresh, {P("alice", 0, 7), P("bob", 1, 7)}, ""},
  };
  for (const auto& c : cases) EXPECT_EQ(StartRefusal(c.settings, c.players), c.refusal) << c.what;
}

// The messages of a room, as its server and clients write them.
std::vector<std::pair<uint8_t, std::vector<uint8_t>>> RecordedMessages() {
  std::vector<std::pair<uint8_t, std::vector<uint8_t>>> out;
  // The id is kept beside the bytes, not in them, so the readers below get the message body alone.
  auto add = [&](uint8_t id, auto write) {
    OutStream s;
    write(s);
    out.emplace_back(id, s.bytes());
  };
  // Request and reply share the id kLogin, so the id does not tell the test below which of the two
  // it holds.
  add(kLogin, [](OutStream& s) { WriteLoginRequest(s, LobbyLoginRequest{3, "pw", LobbyPlayer{"bob", 200, "127.0.0.2", 0, 0}}); });
  add(kLogin, [](OutStream& s) { WriteLoginReply(s, LobbyLoginReply{3, true, lobbytest::SkirmishRoom()}); });
  add(kPlayerList, [](OutStream& s) {
    WritePlayerList(s, {LobbyPlayer{"alice", 100, "127.0.0.1", 0, 1}, LobbyPlayer{"bob", 200, "127.0.0.2", 3, 0}});
  });
  return out;
}

// Every damaged copy gives a FileError or a message within the caps and the rules.
TEST(SetupMessages, CorruptMessagesAreRefusedOrWithinTheRules) {
  for (const auto& [id, good] : RecordedMessages()) {
    testsupport::CorruptPlan plan;
    plan.randomCopies = 400;
    int accepted = 0;
    testsupport::ForEachCorruption(good, plan, [&](const std::vector<uint8_t>& bytes, const std::string& what) {
      SCOPED_TRACE(what);
      try {
        // Each reader has its own stream, since reading moves it on, and its own try, so that an
        // error in the first does not skip the second. Every copy goes through the request reader,
        // whatever its id. The result is dropped: returning or throwing a FileError both pass
        // here.
        InStream a(bytes.data(), bytes.size());
        ReadLoginRequest(a);
      } catch (const FileError&) {
      }
      try {
        InStream b(bytes.data(), bytes.size());
        // Both login records go to the reply reader, so the request's bytes also test it with a
        // body laid out for another message.
        if (id == kPlayerList) {
          const auto list = ReadPlayerList(b);
          // A failed ASSERT returns from this lambda only, before the copy is counted.
          ASSERT_LE(list.size(), kMaxPlayers);
          for (const auto& p : list) ASSERT_TRUE(CheckPlayer(p));
        } else {
          const LobbyLoginReply reply = ReadLoginReply(b);
          // The settings count only in an accepted reply, so a refusal's are not checked.
          if (reply.accepted) {
            ASSERT_TRUE(CheckSettings(reply.settings));
          }
        }
        ++accepted;
      } catch (const FileError&) {
      }
    });
    // If every copy were refused, the checks on the results would never run and the test would
    // pass without having tested them.
    EXPECT_GT(accepted, 0);  // some damage (a changed number) still reads
  }
}

}  // namespace
