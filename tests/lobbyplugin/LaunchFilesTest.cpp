// What the launch of a room uses: the installed game from the registry and the netgame.ini that
// starts it.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "LobbyTestSupport.h"
#include "lobbyplugin/LobbyGameInstall.h"
#include "lobbyplugin/LobbyNetGameIni.h"
#include "lobbyplugin/LobbySavedGames.h"
#include "platform/fs/Fs.h"
#include "platform/registry/Registry.h"
#include "support/TestSupport.h"

using namespace lobby;

namespace {

// Checks what a room's launch needs: the netgame.ini text and the lookup of the installed game.
// The NetGameIni tests build an input from a room, a few fixed players and a local user, hand it
// to FormatNetGameIni or WriteNetGameIni, and compare the result with golden files or fragments.
// The GameInstall test redirects the registry layer into a temporary folder, fills up to three
// edition keys and asks FindGameInstall which one it takes. The registry directory and the forced
// write failure outlive a single call, so the tests that set them also reset them.
std::string Fixture(const char* name) { return testsupport::FixtureText(std::string("lobbyplugin/") + name); }

// The second value is the user id that Input's `user` is matched against: 100 picks alice, 200
// picks bob, and 999 matches nobody.
const LobbyPlayer kAlice{"alice", 100, "127.0.0.1", 0, 0};
const LobbyPlayer kBob{"bob", 200, "127.0.0.2", 1, 3};
const LobbyPlayer kCarol{"carol", 300, "127.0.0.3", 0, 1};

// SkirmishRoom's turn time of 10 becomes 0 and its unit limit of 60 becomes -1. The host and guest
// golden files are compared with this room, so a change here needs new golden files.
LobbyRoomSettings ThreePlayerRoom() {
  LobbyRoomSettings s = lobbytest::SkirmishRoom();
  s.turnTime = 0;
  s.unitLimit = -1;
  return s;
}

// "someone" is the fallback name: it reaches the text only when `user` is not the id of a listed
// player.
NetGameIniInput Input(const LobbyRoomSettings& s, std::vector<LobbyPlayer> players, int32_t user, bool host) {
  return NetGameIniInput{s, std::move(players), user, "someone", host};
}

// The host and guest texts come from the same room and players; only the local user and the host
// flag differ between the two calls.
TEST(NetGameIni, MatchesTheGoldenFiles) {
  std::string text;
  ASSERT_TRUE(FormatNetGameIni(Input(ThreePlayerRoom(), {kAlice, kBob, kCarol}, 100, true), &text));
  EXPECT_EQ(text, Fixture("netgame-host.ini"));
  ASSERT_TRUE(FormatNetGameIni(Input(ThreePlayerRoom(), {kAlice, kBob, kCarol}, 200, false), &text));
  EXPECT_EQ(text, Fixture("netgame-guest.ini"));

  // A continued game, its settings from the saved game's savegame.ini: the saved game's name is what
  // the game loads.
  testsupport::TempProgramDir dir;
  dir.WriteFile("save/network/war1/savegame.ini", Fixture("savegame.ini"));
  LobbyRoomSettings s;
  // Set before the read because ReadSavedNetworkGame fills in the saved settings but leaves the
  // game name as it finds it.
  s.gameName = "alice's Game";
  ASSERT_TRUE(ReadSavedNetworkGame(dir.path(), "war1", {}, &s));
  LobbyPlayer bob = kBob;
  bob.island = 2;
  ASSERT_TRUE(FormatNetGameIni(Input(s, {kAlice, bob}, 200, false), &text));
  EXPECT_EQ(text, Fixture("netgame-continued.ini"));
}

TEST(NetGameIni, LocalPlayerIsTheLastEntryOfTheUserOrTheUserAlone) {
  // A second entry with bob's id 200 but other values. The later entry must win, so team 0 and
  // island 2 are expected.
  LobbyPlayer again = kBob;
  again.team = 0;
  again.island = 2;
  std::string text;
  ASSERT_TRUE(FormatNetGameIni(Input(ThreePlayerRoom(), {kAlice, kBob, again}, 200, false), &text));
  // One search over adjacent keys checks their order and the CR LF line ends as well as the
  // values.
  EXPECT_NE(text.find("LocalPlayerNickname=bob\r\nLocalPlayerCreator=false\r\nLocalPlayerTeamID=0\r\n"
                      "LocalPlayerIslandID=2\r\n"),
            std::string::npos);
  // Nobody of the list: the user's name, team 0, island 0.
  ASSERT_TRUE(FormatNetGameIni(Input(ThreePlayerRoom(), {kAlice, kBob}, 999, false), &text));
  // The count covers the listed players only; the local user 999 does not raise it to 3.
  EXPECT_NE(text.find("NumberOfPlayers=2\r\n"), std::string::npos);
  EXPECT_NE(text.find("LocalPlayerNickname=someone\r\nLocalPlayerCreator=false\r\nLocalPlayerTeamID=0\r\n"
                      "LocalPlayerIslandID=0\r\n"),
            std::string::npos);
  EXPECT_EQ(text.find('['), std::string::npos);  // no section
}

// Every case starts from an input that the test above shows to be accepted and changes one field,
// so a refusal can only come from that field.
TEST(NetGameIni, RefusesTextsThatWouldAddKeysOrPaths) {
  struct Case {
    const char* what;
    std::function<void(NetGameIniInput&)> change;
  } cases[] = {
      {"CR LF in the game name", [](NetGameIniInput& in) { in.settings.gameName = "g\r\nLocalPlayerCreator=true"; }},
      {"a path as the map", [](NetGameIniInput& in) { in.settings.mapName = "..\\..\\windows"; }},
      {"a path as the saved game", [](NetGameIniInput& in) { in.settings.savedGame = "a/b"; }},
      {"CR LF in a player's name", [](NetGameIniInput& in) { in.players[1].name = "bob\r\nPlayerIP0=1.2.3.4"; }},
      {"a bad address", [](NetGameIniInput& in) { in.players[1].address = "127.0.0.2\r\n"; }},
      {"LF in the user name", [](NetGameIniInput& in) { in.localUserName = "x\ny"; }},
      {"combat mode 2", [](NetGameIniInput& in) { in.settings.combatMode = 2; }},
      {"tech level -1", [](NetGameIniInput& in) { in.settings.techLevel = -1; }},
  };
  // One folder serves all the cases, since none of them may leave a file in it.
  testsupport::TempProgramDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Built anew for each case, so that one case's change does not carry over into the next.
    NetGameIniInput in = Input(ThreePlayerRoom(), {kAlice, kBob}, 999, false);
    c.change(in);
    // The marker text shows that a refused format leaves the caller's string alone instead of
    // clearing it or filling it halfway.
    std::string text = "untouched", why;
    EXPECT_FALSE(FormatNetGameIni(in, &text, &why));
    EXPECT_EQ(text, "untouched");
    EXPECT_FALSE(WriteNetGameIni(dir.path(), in, &why));
    // A negative size means there is no such file: the refusal has to come before anything is
    // created.
    EXPECT_FALSE(pfs::HostFileSize(dir.path() + "/netgame.ini") >= 0);
  }
}

TEST(NetGameIni, AFailedWriteLeavesTheOldFile) {
  testsupport::TempProgramDir dir;
  const NetGameIniInput in = Input(ThreePlayerRoom(), {kAlice, kBob, kCarol}, 100, true);
  ASSERT_TRUE(WriteNetGameIni(dir.path(), in));
  EXPECT_EQ(dir.ReadFile("netgame.ini"), Fixture("netgame-host.ini"));
  // Makes the first write from here on fail; the 0 below switches this off again so that later
  // writes work.
  pfs::FailNthWrite(1);
  // The guest's text is attempted over the host's. The two differ, so finding the host's text
  // afterwards proves that the old file survived.
  EXPECT_FALSE(WriteNetGameIni(dir.path(), Input(ThreePlayerRoom(), {kAlice, kBob, kCarol}, 200, false)));
  pfs::FailNthWrite(0);
  EXPECT_EQ(dir.ReadFile("netgame.ini"), Fixture("netgame-host.ini"));
  // The temporary file must not stay behind after the failure either.
  EXPECT_FALSE(pfs::HostFileSize(dir.path() + "/netgame.ini.tmp") >= 0);
  EXPECT_FALSE(WriteNetGameIni(dir.path() + "/missing", in));
}

TEST(GameInstall, EditionKeysInOrder) {
  testsupport::TempProgramDir dir;
  // Keeps the keys inside the temporary folder; the empty name at the end of the test undoes it.
  preg::SetRegistryDir(dir.path() + "/registry");
  const std::string full = "Software\\Harwick\\Korvane-TVC-Full", plain = "Software\\Harwick\\Korvane-TVC",
                    demo = "Software\\Harwick\\Korvane-TVC-VARiza";
  // The contents do not matter, but the files must exist: a key whose program file is absent is
  // passed over.
  for (const char* game : {"full", "plain", "demo"}) dir.WriteFile(std::string(game) + "/KORVC.EXE", "x");
  auto install = [&](const std::string& key, const char* folder, const char* program, uint32_t version) {
    preg::CreateKey(preg::Root::LocalMachine, key);
    preg::SetString(preg::Root::LocalMachine, key, "Path", dir.path() + "/" + folder);
    preg::SetString(preg::Root::LocalMachine, key, "Program", program);
    preg::SetDword(preg::Root::LocalMachine, key, "Version", version);
  };
  struct Case {
    const char* what;
    bool full, plain, demo;
    const char* fullProgram;  // "missing.exe": the key names a file that is not there
    // The rows give each edition its own version, so the version also tells which key was used.
    // With "missing.exe" the full key (3) is skipped and the plain one gives version 2.
    const char* expect;       // the folder found, "" for none
    uint32_t version;
  } cases[] = {
      {"all three", true, true, true, "KORVC.EXE", "full", 3},
      {"the plain key before the demo", false, true, true, "", "plain", 2},
      {"a missing program skips a key", true, true, true, "missing.exe", "plain", 2},
      {"only the demo key", false, false, true, "", "demo", 1},
      {"the program compared without case", true, false, false, "korvc.exe", "full", 3},
      {"none", false, false, false, "", "", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Keys left from the previous row would otherwise still be found.
    for (const std::string& key : {full, plain, demo}) preg::DeleteKey(preg::Root::LocalMachine, key);
    if (c.full) install(full, "full", c.fullProgram, 3);
    if (c.plain) install(plain, "plain", "KORVC.EXE", 2);
    if (c.demo) install(demo, "demo", "KORVC.EXE", 1);
    const GameInstall found = FindGameInstall();
    EXPECT_EQ(found.path, *c.expect ? dir.path() + "/" + c.expect : std::string());
    EXPECT_EQ(found.program.empty(), !*c.expect);
    EXPECT_EQ(found.version, c.version);
  }
  // A key without "Program", and one whose path is too long for the value buffer, do not qualify.
  for (const std::string& key : {full, plain, demo}) preg::DeleteKey(preg::Root::LocalMachine, key);
  preg::SetString(preg::Root::LocalMachine, full, "Path", dir.path() + "/full");
  install(plain, "plain", "KORVC.EXE", 2);
  // Replaces the path that install() just wrote. The full key has no program and this path exceeds
  // 300 characters, so only the demo key remains.
  preg::SetString(preg::Root::LocalMachine, plain, "Path", dir.path() + "/" + std::string(300, 'p'));
  install(demo, "demo", "KORVC.EXE", 1);
  EXPECT_EQ(FindGameInstall().path, dir.path() + "/demo");
  preg::SetRegistryDir("");
}

}  // namespace
