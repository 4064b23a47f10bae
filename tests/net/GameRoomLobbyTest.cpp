// The room's settings panel counts the game's players, and the room of a lobby-launched game,
// opened through the session as the plug-in starts it: the host finds the lobby's map and takes its
// own island from the file, and the players' logos come from the lobby's list in the logo cache.
// A continued game named by the file. Last, the logos the room hands the mission.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "NetTestPeer.h"
#include "editor/EditorSaveDialog.h"
#include "lobbyplugin/LobbyNetGameIni.h"
#include "net/FileTransfer.h"
#include "net/GameRoom.h"
#include "net/GameServer.h"
#include "net/LobbyLink.h"
#include "net/MapDescription.h"
#include "net/NetSaveInfo.h"
#include "net/NetSession.h"
#include "platform/net/NetStack.h"
#include "scenario/GameOptions.h"
#include "services/FileLibrary.h"
#include "support/DemoDevice.h"
#include "support/LogCapture.h"
#include "support/SkirmishRoom.h"
#include "support/TestSupport.h"

namespace {
// Unity batches put this file beside the other tests of the folder.
namespace roomlobby {

uint32_t OwnIp() { return nettest::BlockIp(91); }
uint32_t OtherIp(int i) { return nettest::BlockIp(92 + i); }

// The file the plug-in writes for a room of `players` on "Skirmish", the host first; player i is
// "player<i>" on island i, except this machine's player (own), which is on `ownIsland`.
std::string NetGameIni(int own, int players, int ownIsland) {
  lobby::NetGameIniInput in;
  in.settings.gameName = "Evening";
  in.settings.mapName = "Skirmish";
  in.settings.mapSetName = "multi";
  in.settings.maxPlayers = 4;
  for (int i = 0; i < players; ++i)
    in.players.push_back({"player" + std::to_string(i), 1000 + i, pnet::IpText(i == own ? OwnIp() : OtherIp(i)),
                          i % 2, i == own ? ownIsland : i});
  in.localUserId = 1000 + own;
  in.localUserName = "player" + std::to_string(own);
  in.host = own == 0;
  std::string text, why;
  EXPECT_TRUE(lobby::FormatNetGameIni(in, &text, &why)) << why;
  return text;
}

// The file with one key's value replaced.
std::string WithValue(std::string text, const std::string& key, const std::string& value) {
  const size_t at = text.find("\n" + key + "=");
  if (at == std::string::npos) return text + key + "=" + value + "\r\n";
  const size_t end = text.find('\r', at + 1);
  return text.replace(at + 2 + key.size(), end - at - 2 - key.size(), value);
}

// Saved network games: a client's (Bert, id 1, and Anna) and a host's (Anna, id 0, with a computer
// player of id 2 in alliance 1, and Bert); turn time 7, tech level 0, game speed 2.
constexpr const char* kClientSave = "8\n0\n2\nNormal\nBert\n1\n0\nAnna\n7\n0\n2\n";
constexpr const char* kHostSave = "8\n1\n3\nNormal\nComputer\n2\n1\nAnna\n0\n0\nBert\n7\n0\n2\n77\n";

struct RoomPlayers : ::testing::Test {
  testsupport::TempProgramDir dir;
  testsupport::LogCapture capture;
  CNetDriver::Roster roster;
  GameServer& gs = theGameServer();
  uint32_t savedIp = 0;
  GameOptions savedOptions;

  void SetUp() override {
    dir.WriteFile("save/config/.keep", std::string());
    dir.WriteFile("save/work/.keep", std::string());
    dir.WriteFile("data/map_desc/skirmish.def",
                  MakeMapDescriptionFile("Skirmish", "multi", 3, {"North cape", "South", "East bay", "West hill"}));
    savedIp = pnet::DefaultStack().LocalIp();
    savedOptions = theGameOptions();
    pnet::DefaultStack().SetLocalIp(OwnIp());
    theMapDescription().Clear();
    theResumedNetSave().reset();
    InstallPlayerChangeHandler();
  }
  void TearDown() override {
    DeleteGameRoom();
    theLobbyLink().CloseSocket();
    theLobbyLink().resumeInfo.reset();
    gs.DestroyTransport();
    gs.NetworkGameActive = 0;
    gs.lobbyConnect = 0;
    if (gs.IsLobbySession()) {
      // Back to a session of the menus, so that the tests after this one see no lobby game.
      gs.OpenSession(0, 0, 0);
      gs.DestroyTransport();
      gs.NetworkGameActive = 0;
    }
    gs.roster = nullptr;
    gs.SetServer(false);
    gs.Session().callbacks.CB_PlayerName = nullptr;
    theMapDescription().Clear();
    theResumedNetSave().reset();
    // What the session took from the lobby stays on the one game server: the next test's session
    // would carry its tag and settings.
    gs.SetSessionTag(0);
    gs.combatMode = gs.lobbyTurnMinutes = gs.techLevel = gs.ownAlliance = 0;
    gs.scenarioName[0] = gs.missionName[0] = '\0';
    theGameOptions() = savedOptions;
    pnet::DefaultStack().SetLocalIp(savedIp);
  }

  // ---- The menus' rooms, over a roster of the test ----
  void MenusRoom(bool host, int own, int expected) {
    roster.ownId = own;
    roster.serverId = 0;
    gs.roster = &roster;
    gs.SetServer(host);
    gs.Session().roomPhase = true;
    testsupport::DescribeSkirmishMap();
    CreateGameRoom(expected);
    Join("Hanna", 0);
    if (!host) Join("Me", own);
  }
  static void Join(const char* name, int id) {
    NetPlayerNameRecord r{};
    r.name = name;
    r.id = id;
    theGameRoom()->OnPlayerName(r);
  }

  // ---- A lobby launch: the file read, the session opened, the room made by the pump ----
  void LobbyRoom(const std::string& file) {
    ASSERT_TRUE(theLobbyLink().ReadParameterText(file.data(), file.size()));
    ASSERT_EQ(gs.OpenSession(0, 1, 1), 1);
    ASSERT_TRUE(gs.IsLobbySession());
    gs.PumpNetwork();
    ASSERT_NE(theGameRoom(), nullptr);
  }
  // A saved network game "save\\network\\<name>" whose control file holds the folder's sum.
  void WriteSave(const std::string& name, const std::string& netSave) {
    dir.WriteFile("save/network/" + name + "/net_save", netSave);
    dir.WriteFile("save/network/" + name + "/state.bin", std::string("state of the saved world"));
    dir.WriteFile("save/network/" + name + "/control", std::to_string(int32_t(MakeCheckSum(name.c_str(), false))) + "\n");
  }
  // The file of a continued game: the map set "Saved Game" and the save's name as the mission.
  static std::string Resumed(std::string file, const char* save) {
    file = WithValue(file, "MapSet", "Saved Game");
    return WithValue(file, "GameParamName", save);
  }
  // The host's settings as a client receives them.
  static void Settings(const std::string& map) {
    std::vector<uint8_t> m = {WSMSG_SETTINGS, 0, uint8_t(map.size()), 1, 0xFF, 0xFF, 0xFF, 0xFF,
                              0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF};
    m.insert(m.end(), map.begin(), map.end());
    theGameRoom()->HandleMessage(m.data(), int(m.size()), 0);
  }
};

TEST_F(RoomPlayers, ThePanelCountsTheGamesPlayersNotTheMaps) {
  struct Case {
    const char* name;
    std::function<void(RoomPlayers&)> open;
    int players;
  };
  const Case cases[] = {
      {"the menus' host expecting 3", [](RoomPlayers& t) { t.MenusRoom(true, 0, 3); }, 3},
      {"the host with a position made not used",
       [](RoomPlayers& t) {
         t.MenusRoom(true, 0, 3);
         theGameRoom()->SetSlotType(2, GameRoom::kNotUsed);
       },
       2},
      {"the host with a computer player",
       [](RoomPlayers& t) {
         t.MenusRoom(true, 0, 2);
         theGameRoom()->SetSlotType(2, GameRoom::kComputer);
       },
       3},
      {"a client of the menus counts the rows it sees", [](RoomPlayers& t) { t.MenusRoom(false, 2, 0); }, 2},
      {"a client resuming a save of 3",
       [](RoomPlayers& t) {
         theResumedNetSave() = std::make_unique<NetSaveInfo>();
         theResumedNetSave()->playerCount = 3;
         t.MenusRoom(false, 1, 0);
       },
       3},
      {"the lobby's host of 2 on a map of 4", [](RoomPlayers& t) { t.LobbyRoom(NetGameIni(0, 2, 0)); }, 2},
      {"the lobby's guest of 2, the map's settings taken",
       [](RoomPlayers& t) {
         t.LobbyRoom(NetGameIni(1, 2, 1));
         Settings("Skirmish");
         ASSERT_EQ(theGameRoom()->maxPlayers, 4);
       },
       2},
      {"the lobby's guest of 3", [](RoomPlayers& t) { t.LobbyRoom(NetGameIni(2, 3, 2)); }, 3},
      {"the lobby's guest of 3 resuming a save of 2",
       [](RoomPlayers& t) {
         t.WriteSave("friday", kClientSave);
         t.LobbyRoom(Resumed(NetGameIni(1, 3, 1), "friday"));
         ASSERT_TRUE(theGameRoom()->resumed);
       },
       2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.open(*this);
    ASSERT_NE(theGameRoom(), nullptr);
    EXPECT_EQ(theGameRoom()->PlayerCount(), c.players);
    TearDown();
    SetUp();
  }
}

TEST_F(RoomPlayers, TheLobbysHostFindsTheMapTakesItsIslandAndItsLogoFromTheCache) {
  dir.WriteFile("data/logos/logocache/player0_emblem.tga", std::string("a logo of the lobby"));
  std::string file = NetGameIni(0, 2, 2);
  file = WithValue(file, "Player0", "player0_emblem.tga");
  LobbyRoom(file);
  GameRoom& room = *theGameRoom();
  EXPECT_EQ(theMapDescription().mapName, "Skirmish");
  EXPECT_EQ(room.maxPlayers, 4);
  ASSERT_GE(room.ownRow, 0);
  const GameRoom::Row& own = room.rows[room.ownRow];
  EXPECT_EQ(own.name, "player0");
  EXPECT_EQ(own.island, 2);
  EXPECT_STREQ(theMapDescription().IslandName(own.island), "East bay");
  EXPECT_EQ(own.logoDir, FileTransfer::kCacheDir);
  EXPECT_EQ(own.logoFile, "player0_emblem.tga");
  EXPECT_EQ(theRoomLogoFlags()[0], 1);
}

// The lobby names a saved game: the save, not the lobby, says who hosts, how many play, which
// computer players come back and where everybody stands.
TEST_F(RoomPlayers, TheLobbysHostResumesTheSaveTheFileNames) {
  WriteSave("friday", kHostSave);
  LobbyRoom(Resumed(NetGameIni(0, 2, 3), "friday"));
  ASSERT_TRUE(gs.IsServer());
  GameRoom& room = *theGameRoom();
  EXPECT_TRUE(room.resumed);
  EXPECT_EQ(room.expectedPlayers, 3);
  EXPECT_EQ(room.PlayerCount(), 3);
  ASSERT_GE(room.ownRow, 0);
  EXPECT_EQ(room.rows[room.ownRow].name, "Anna");
  EXPECT_EQ(room.rows[room.ownRow].island, 0) << "the saved own id, not the file's island";
  EXPECT_TRUE(room.islandsLocked);
  int computers = 0;
  for (const GameRoom::Row& r : room.rows)
    if (r.valid && r.computer) {
      ++computers;
      EXPECT_EQ(r.island, 2);
      EXPECT_EQ(r.alliance, 1);
    }
  EXPECT_EQ(computers, 1);
  // The own island stays where the save has it.
  room.ChooseIsland(1);
  EXPECT_EQ(room.rows[room.ownRow].island, 0);
}

TEST_F(RoomPlayers, ALobbyMapWithoutADescriptionLeavesTheRoomOpenWithItsName) {
  std::string file = WithValue(NetGameIni(0, 2, 1), "GameParamName", "Nowhere");
  LobbyRoom(file);
  EXPECT_EQ(theMapDescription().mapName, "Nowhere");
  EXPECT_EQ(theGameRoom()->maxPlayers, 8);
  EXPECT_NE(capture.text.find("the lobby's map \"Nowhere\" has no description"), std::string::npos) << capture.text;
  EXPECT_EQ(theGameRoom()->PlayerCount(), 2);
}

// What the mission gets as a player's logo ("data\\temp\\player<N>.tga"): the island's default from
// the archive, the own chosen logo, another player's from the cache; a logo that never came is
// logged and copies nothing.
TEST(MissionLogos, EachPlayersLogoIsCopiedFromWhereTheRoomHasIt) {
  testsupport::TempProgramDir dir;
  ASSERT_TRUE(testsupport::MountDemoArchive()) << "run `make build` first";
  testsupport::LogCapture capture;
  dir.WriteFile("data/logos/logocache/Otto_KV4.tga", std::string("Otto's logo"));
  auto archived = [](const char* path) {
    std::vector<uint8_t> bytes;
    EXPECT_TRUE(theFileLibrary().ReadWholeFile(path, &bytes)) << path;
    return std::string(bytes.begin(), bytes.end());
  };
  struct Case {
    const char* name;
    const char* player;
    int id;
    bool custom, own;
    std::string own_file;
    bool ok;
    std::string bytes;
  };
  const Case cases[] = {
      {"the island's default, from the archive", "Hanna", 2, false, false, "", true, archived("data\\logos\\player2.tga")},
      {"the own chosen logo", "Hanna", 0, true, true, "falcon.tga", true, archived("data\\logos\\falcon.tga")},
      {"another player's, from the cache", "Otto", 1, true, false, "", true, "Otto's logo"},
      {"another player's that never came", "Paul", 3, true, false, "", false, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    theOwnLogoFile() = c.own_file;
    EXPECT_EQ(CopyPlayerLogo(c.player, c.id, c.custom, c.own), c.ok);
    const std::string copied = dir.ReadFile("data/temp/player" + std::to_string(c.id) + ".tga");
    EXPECT_EQ(copied, c.bytes);
    if (c.ok) {
      EXPECT_FALSE(copied.empty());
    }
  }
  EXPECT_NE(capture.text.find("CopyPlayerLogo: cannot read data\\logos\\logocache\\Paul_KV4.tga"), std::string::npos)
      << capture.text;
  theOwnLogoFile().clear();
  theFileLibrary().UnmountAll();
}

}  // namespace roomlobby
}  // namespace
