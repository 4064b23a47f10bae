// The multiplayer pages against a recording network link: the create page's lists, creating a
// game, the player-name check, resuming a saved network game, scanning and joining, and the two
// option lists.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <strings.h>
#include <string>
#include <vector>

#include "core/GameState.h"
#include "gui/GuiDialog.h"
#include "gui/GuiListBox.h"
#include "gui/GuiSlider.h"
#include "gui/GuiTextInput.h"
#include "gui/WidgetFixture.h"
#include "net/CNetIPBase.h"
#include "net/GameRoom.h"
#include "net/GameServer.h"
#include "net/NetSaveInfo.h"
#include "net/PlayerNameFile.h"
#include "platform/fs/Fs.h"
#include "scenario/GameOptions.h"
#include "scenario/MissionServices.h"
#include "screens/MainMenu.h"
#include "screens/MenuCallbacks.h"
#include "screens/MultiplayerMenus.h"
#include "services/TextDatabase.h"
#include "editor/EditorSaveDialog.h"

namespace {

// A room that only remembers that it was opened.
struct RecordingRoom : GameRoom {
  using GameRoom::GameRoom;
  // GameRoom::Open is not called from here, so the rest of the room keeps what the page set on it
  // and the tests can read those fields afterwards.
  void Open() override { opened = true; }
};

// Records what the pages ask; a session opens unless told otherwise, the scan finds the servers
// given, and a save reads as the info given.
struct RecordingLink : MultiplayerLink {
  // One string per recorded call: the method's name, then its arguments separated by spaces. The
  // polling and query methods NextFoundServer, SessionTag and HostName leave no entry, so an empty
  // list does not rule them out.
  std::vector<std::string> calls;
  bool sessionOpens = true;
  std::vector<NetFoundServer> servers;
  // Cursor into servers: ScanForServers rewinds it and NextFoundServer moves it on, so a second
  // scan lists the same servers again.
  size_t nextServer = 0;
  int readResult = 1;
  NetSaveInfo save;
  // Answer of MakeCheckSum whatever the name. A resume passes when it equals save.controlChecksum.
  uint32_t checksum = 0;
  std::vector<int> messages;
  // Borrowed from ownedRoom. Tests set it to null before an action, so a non-null value afterwards
  // means that this action created a room; ownedRoom still holds the earlier one meanwhile.
  GameRoom* room = nullptr;
  struct Credentials {
    uint32_t a, b, c;
  };
  // Kept apart from calls so that the three numbers can be compared one by one, and so that
  // clearing one list leaves the other alone.
  std::vector<Credentials> credentials;

  int OpenSession(int a, int b, int lobby) override {
    calls.push_back("OpenSession " + std::to_string(a) + " " + std::to_string(b) + " " + std::to_string(lobby));
    return sessionOpens ? 1 : 0;
  }
  void PumpNetwork() override { calls.push_back("PumpNetwork"); }
  void Sleep(int ms) override { calls.push_back("Sleep " + std::to_string(ms)); }
  int ScanForServers() override {
    calls.push_back("ScanForServers");
    nextServer = 0;
    return 1;
  }
  // Hands out pointers into servers, which stay valid only while the vector is not changed; null
  // ends the scan and also stands for an empty list.
  const NetFoundServer* NextFoundServer() override {
    return nextServer < servers.size() ? &servers[nextServer++] : nullptr;
  }
  void ResetIdTable() override { calls.push_back("ResetIdTable"); }
  int StartListening() override {
    calls.push_back("StartListening");
    return 1;
  }
  void SetPlayerCount(int n) override { calls.push_back("SetPlayerCount " + std::to_string(n)); }
  void SetPlayerName(const char* name) override { calls.push_back(std::string("SetPlayerName ") + name); }
  // The same 8 that ResumePage puts into save.sessionTag; a save carrying 9 is refused with
  // message 17.
  uint8_t SessionTag() override { return 8; }
  int ConnectToServer(const char* address) override {
    calls.push_back(std::string("ConnectToServer ") + address);
    return 1;
  }
  void SetJoinCredentials(uint32_t a, uint32_t b, uint32_t c) override { credentials.push_back({a, b, c}); }
  void DestroyTransport() override { calls.push_back("DestroyTransport"); }
  int ReadNetSaveInfo(const char* netSave, const char* control, NetSaveInfo* out) override {
    calls.push_back(std::string("ReadNetSaveInfo ") + netSave + " " + control);
    // On a failed read the caller's info stays untouched, so a page must go by the result and not
    // by what is in out.
    if (readResult) *out = save;
    return readResult;
  }
  uint32_t MakeCheckSum(const char* name) override {
    calls.push_back(std::string("MakeCheckSum ") + name);
    return checksum;
  }
  GameRoom* CreateGameRoom(int expected) override {
    calls.push_back("CreateGameRoom " + std::to_string(expected));
    // The new room is built before the assignment destroys the previous one; pointers to the
    // previous room dangle from here on.
    ownedRoom = std::make_unique<RecordingRoom>(expected);
    room = ownedRoom.get();
    return room;
  }
  void ShowMessage(int index) override { messages.push_back(index); }
  std::string HostName() override { return "hosty"; }
  std::unique_ptr<GameRoom> ownedRoom;

  // Compares whole strings, arguments included: "OpenSession 0 1 0" does not match a session
  // opened with other numbers.
  bool Called(const std::string& call) const {
    for (const std::string& c : calls)
      if (c == call) return true;
    return false;
  }
};

NetFoundServer Server(const char* name, uint8_t a, uint8_t b, uint8_t c, uint8_t d) {
  NetFoundServer s{};
  std::snprintf(s.name, sizeof s.name, "%s", name);
  const uint8_t ip[4] = {a, b, c, d};
  std::memcpy(&s.ip, ip, sizeof ip);
  return s;
}

// The menus, options, server and text database are globals that outlive a test, so SetUp and
// TearDown both put them back; a test may change them freely.
struct MultiplayerPages : guitest::WidgetFixture {
  void SetUp() override {
    guitest::WidgetFixture::SetUp();
    pfs::MakeDir("save");
    pfs::MakeDir("save\\config");
    pfs::MakeDir("save\\work");
    // The mode names are looked up in this database by the pages and by the expectations. A failed
    // assertion here keeps the test body from running, but TearDown still does.
    ASSERT_EQ(theTextDatabase().LoadTextFile("data\\texts\\game.eng"), 1);
    SetMultiplayerLink(&link);
    theMultiplayerMenus().netLoadMode = theMultiplayerMenus().netMenu = theMultiplayerMenus().netBackground = 0;
    theMultiplayerMenus().saveInfo.reset();
    theGameOptions() = GameOptions();
  }
  void TearDown() override {
    // The link is a member of the fixture and is destroyed after TearDown; without the null the
    // global would keep a dangling pointer.
    SetMultiplayerLink(nullptr);
    theMultiplayerMenus().saveInfo.reset();
    theMultiplayerMenus().netLoadMode = theMultiplayerMenus().netMenu = theMultiplayerMenus().netBackground = 0;
    theMapDescription().Clear();
    // ThePagesCloseWhileANetworkGameRuns sets this and the game state; left over, they would make
    // the pages of a later test refuse to open.
    theGameServer().NetworkGameActive = 0;
    theGameState = GS_MainMenu;
    theTextDatabase().Clear();
    guitest::WidgetFixture::TearDown();
    // A page that could not open a session went back to the main menu, which the fixture removed.
    theMainMenu = nullptr;
    theMainMenuOpen = 0;
  }
  // The number of isles decides the player counts offered: four give 2, 3 and 4, none gives an
  // empty list. Modes 3 leads to the normal and combat entries, modes 1 to normal alone.
  void Map(const char* file, const char* name, uint8_t modes, const std::vector<std::string>& isles) {
    dir.WriteFile(std::string("data/map_desc/") + file, MakeMapDescriptionFile(name, "set", modes, isles));
  }
  static std::vector<std::string> Items(const GuiListBox& l) {
    std::vector<std::string> out;
    for (int i = 0; i < l.GetCount(); ++i) out.emplace_back(l.GetItem(i));
    return out;
  }
  RecordingLink link;
};

TEST_F(MultiplayerPages, TheCreatePageOffersTheMapsPlayerCountsAndModes) {
  Map("b.def", "Four Isles", 3, {"a", "b", "c", "d"});
  Map("a.def", "alone", 1, {});
  // Each letter is followed by a zero byte, but the last one lacks its zero. A reader that
  // accepted the partial name would list it as "Bro", which is checked for below.
  dir.WriteFile("data/map_desc/c.def", std::vector<uint8_t>{'B', 0, 'r', 0, 'o'});  // cut short
  ASSERT_TRUE(testsupport::MountDemoArchive());
  GuiListBox maps(GuiRect{0, 0, 100, 100}, 32), players(GuiRect{0, 0, 100, 100}, 32),
      modes(GuiRect{0, 0, 100, 100}, 32);
  GuiTextInput& name = *new GuiTextInput(GuiRect{0, 0, 100, 20});
  GuiDialog owner(GuiRect{0, 0, 10, 10});
  owner.AddChild(&name);
  int changes = 0;
  name.SetCallback(guitest::CountCall, &changes);
  // The pages take their widgets as an array ended by null, and find each one by its position; the
  // order is part of the contract with the callback.
  GuiWidget* mapArgs[] = {&maps, nullptr};
  enter_cr_mission(nullptr, mapArgs);
  std::vector<std::string> listed = Items(maps);
  // The demo's own maps stand among them; the broken file never does.
  EXPECT_NE(std::find(listed.begin(), listed.end(), "Four Isles"), listed.end());
  EXPECT_NE(std::find(listed.begin(), listed.end(), "alone"), listed.end());
  EXPECT_EQ(std::find(listed.begin(), listed.end(), "Bro"), listed.end());
  // The order ignores case: "alone" comes before "Four Isles", although a plain byte comparison
  // would put the capital F first. Equal names are allowed.
  for (size_t i = 1; i < listed.size(); ++i) EXPECT_LE(strcasecmp(listed[i - 1].c_str(), listed[i].c_str()), 0);

  GuiWidget* args[] = {&name, &players, &maps, &modes, nullptr};
  // The selection has to stand before enter_create, which derives the player counts and modes from
  // the selected map.
  maps.SetSelection(maps.Find("Four Isles"));
  enter_create(nullptr, args);
  EXPECT_EQ(Items(players), (std::vector<std::string>{"2", "3", "4"}));
  // An index, not a count: entry 2 of "2", "3", "4" is the map's full four players.
  EXPECT_EQ(players.GetSelection(), 2);
  EXPECT_EQ(Items(modes), (std::vector<std::string>{theTextDatabase().GetText("mode_normal"),
                                                     theTextDatabase().GetText("mode_combat")}));
  // No saved name: the host name, with the input's callback.
  EXPECT_EQ(name.Text(), "hosty");
  EXPECT_EQ(changes, 1);
  // A map for nobody offers no player count; a saved name comes first.
  ASSERT_EQ(WritePlayerName("Saved one"), 0);
  maps.SetSelection(maps.Find("alone"));
  // The same lists are passed a second time, so this also shows that the page empties them first:
  // the players go from three entries to none, the modes from two to one.
  enter_create(nullptr, args);
  EXPECT_EQ(players.GetCount(), 0);
  EXPECT_EQ(Items(modes), (std::vector<std::string>{theTextDatabase().GetText("mode_normal")}));
  EXPECT_EQ(name.Text(), "Saved one");
}

TEST_F(MultiplayerPages, CreatingAGameOpensAHostRoomWithTheSettings) {
  ASSERT_TRUE(testsupport::MountDemoArchive());
  // Stands in for choosing a map on the page. The map name must arrive as the server's missionName
  // and the set name as its scenarioName.
  theMapDescription().mapName = "Demo Isles";
  theMapDescription().setName = "demo";
  GuiListBox players(GuiRect{0, 0, 100, 100}, 32), modes(GuiRect{0, 0, 100, 100}, 32),
      limit(GuiRect{0, 0, 100, 100}, 32), tech(GuiRect{0, 0, 100, 100}, 32);
  // The turn length in minutes, from 1 to 20. It counts only while the limit list stands on its
  // first entry; the second entry gives -1 whatever the slider says.
  GuiSlider slider(GuiRect{0, 0, 100, 20}, 1, 20, 1, false);
  GuiDialog owner(GuiRect{0, 0, 10, 10});
  GuiTextInput& name = *new GuiTextInput(GuiRect{0, 0, 100, 20});
  owner.AddChild(&name);
  for (const char* n : {"2", "3", "4"}) players.AddItem(n);
  modes.AddItem(theTextDatabase().GetText("mode_normal"));
  modes.AddItem(theTextDatabase().GetText("mode_combat"));
  limit.AddItem("lm_ttlimityes");
  limit.AddItem("lm_ttlimitno");
  for (const char* n : {"a", "b", "c"}) tech.AddItem(n);
  slider.SetValue(7);
  GuiWidget* args[] = {&name, &players, &modes, &limit, &slider, &tech, nullptr};
  // Goals left by an earlier game must not reach a new one, so creating a game has to delete this
  // file. It is written once, before the first row.
  dir.WriteFile("save/work/goals.def", "the last game's");

  struct Row {
    const char* name;
    // List positions, not values. The first row picks players 1, which is "3" and so expects 3,
    // mode 1, which becomes combatMode 2, and limit 0, which takes the slider's 7 minutes.
    int players, mode, limit, tech;
    int expected, combat, turnTime;
    int message;  // 0: a room
  } rows[] = {
      {"Hostess", 1, 1, 0, 2, 3, 2, 7, 0},
      {"1a", 0, 0, 1, 0, 2, 1, -1, 0},
      {"12345678abc", 2, 0, 1, 0, 0, 0, 0, 15},
      {"", 2, 0, 1, 0, 0, 0, 0, 15},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    // Every row runs against the same link, so the recorder is emptied to make the checks speak of
    // this row alone.
    link.calls.clear();
    link.messages.clear();
    link.room = nullptr;
    name.SetText(r.name);
    players.SetSelection(r.players);
    modes.SetSelection(r.mode);
    limit.SetSelection(r.limit);
    tech.SetSelection(r.tech);
    create_cb(nullptr, args);
    EXPECT_EQ(theMultiplayerMenus().netMenu, 1);
    // Checked for the refused names as well: the session is opened for them too, and message 15
    // comes on top of that.
    EXPECT_TRUE(link.Called("OpenSession 0 1 0"));
    if (r.message) {
      EXPECT_EQ(link.messages, std::vector<int>{r.message});
      EXPECT_EQ(link.room, nullptr);
      continue;
    }
    EXPECT_TRUE(link.messages.empty());
    ASSERT_NE(link.room, nullptr);
    EXPECT_EQ(link.room->expectedPlayers, r.expected);
    EXPECT_TRUE(link.room->opened);
    EXPECT_TRUE(link.room->hostRegistered);
    EXPECT_EQ(link.room->ownAlliance, 0);
    EXPECT_EQ(theGameServer().combatMode, r.combat);
    EXPECT_EQ(theGameServer().lobbyTurnMinutes, r.turnTime);
    EXPECT_EQ(theGameServer().techLevel, r.tech);
    EXPECT_STREQ(theGameServer().scenarioName, "demo");
    EXPECT_STREQ(theGameServer().missionName, "Demo Isles");
    // The link is given 8 players in both accepted rows, although the rooms expect 3 and 2; the
    // chosen count goes to the room only.
    for (const char* c : {"ResetIdTable", "StartListening", "SetPlayerCount 8"}) EXPECT_TRUE(link.Called(c)) << c;
    EXPECT_TRUE(link.Called(std::string("SetPlayerName ") + r.name));
    char saved[64];
    // The name is also written to disk, which is where the create page looks before it falls back
    // on the host name.
    EXPECT_TRUE(ReadPlayerName(saved, sizeof saved));
    EXPECT_STREQ(saved, r.name);
    EXPECT_FALSE(pfs::Exists("save\\work\\goals.def"));
    EXPECT_TRUE(theMissionLoader().freshStart);
  }

  // A session that cannot open: message 10 and nothing else.
  link.calls.clear();
  link.messages.clear();
  link.sessionOpens = false;
  // The last row left an empty name behind. A valid one makes sure that the refusal comes from the
  // session and not from the name check.
  name.SetText("Hostess");
  create_cb(nullptr, args);
  EXPECT_EQ(link.messages, std::vector<int>{10});
  EXPECT_FALSE(link.Called("StartListening"));
}

TEST_F(MultiplayerPages, TheSavedGamesListOnlyPlainFolderNames) {
  // Writing a file inside each folder creates the folder. The hex escape ends at the n, so the
  // third name holds the control character 1 and must be left out.
  for (const char* d : {"save/network/zeta/x", "save/network/Alpha/x", "save/network/bad\x01name/x"})
    dir.WriteFile(d, "x");
  GuiListBox saves(GuiRect{0, 0, 100, 100}, 32);
  GuiWidget* args[] = {&saves, nullptr};
  enter_loadmp_cb(nullptr, args);
  EXPECT_EQ(theMultiplayerMenus().netLoadMode, 1);
  // Sorted by name, since zeta was created first.
  EXPECT_EQ(Items(saves), (std::vector<std::string>{"Alpha", "zeta"}));
  leave_loadmp_cb(nullptr, nullptr);
  EXPECT_EQ(theMultiplayerMenus().netLoadMode, 0);
}

// Holds a save that resumes without complaint as a host: tag, checksum and files all agree. Each
// test changes only the fields it is about.
struct ResumePage : MultiplayerPages {
  void SetUp() override {
    MultiplayerPages::SetUp();
    page.AddChild(&name);
    page.AddChild(&servers);
    page.AddChild(&saves);
    saves.AddItem("war");
    saves.SetSelection(0);
    // What enter_loadmp_cb sets when the saved games page opens; with it enter_connect resumes the
    // selected save instead of only scanning for servers.
    theMultiplayerMenus().netLoadMode = 1;
    link.save.sessionTag = 8;
    link.save.serverFlag = 1;
    link.save.playerCount = 3;
    link.save.ownName = "Keeper";
    link.save.ownAlliance = 1;
    link.save.controlChecksum = 0x1234;
    link.save.combatMode = 2;
    link.save.turnTime = 240;  // seconds: 4 minutes
    link.save.techLevel = 1;
    link.save.gameSpeed = 2;
    link.checksum = 0x1234;
    link.servers = {Server("Alpha game", 192, 168, 1, 20), Server("Beta", 10, 0, 0, 7)};
  }
  // Opens the page the way a visit does and then runs its enter callback. The page must be shown
  // first, because a refused save closes it again.
  void Open() {
    link.calls.clear();
    link.messages.clear();
    link.room = nullptr;
    page.Open(nullptr);
    GuiWidget* args[] = {&name, &servers, &saves, nullptr};
    enter_connect(&page, args);
  }
  void TearDown() override {
    // A refused save has already closed the page. Closing comes before the base TearDown, while
    // the link and the texts are still there.
    if (page.IsShown()) page.Close();
    MultiplayerPages::TearDown();
  }
  GuiDialog page{GuiRect{0, 0, 400, 400}};
  GuiTextInput& name = *new GuiTextInput(GuiRect{0, 0, 100, 20});
  GuiListBox& servers = *new GuiListBox(GuiRect{0, 0, 100, 100}, 32);
  GuiListBox& saves = *new GuiListBox(GuiRect{0, 0, 100, 100}, 32);
};

TEST_F(ResumePage, AHostSaveComesBackAsAResumedRoom) {
  Open();
  // Both paths are built from the selected entry, "war", while the checksum is asked for by the
  // bare folder name.
  EXPECT_TRUE(link.Called("ReadNetSaveInfo save\\network\\war\\net_save save\\network\\war\\control"));
  EXPECT_TRUE(link.Called("MakeCheckSum war"));
  EXPECT_TRUE(link.messages.empty());
  ASSERT_NE(link.room, nullptr);
  EXPECT_EQ(link.room->expectedPlayers, 3);
  EXPECT_TRUE(link.room->resumed);
  EXPECT_TRUE(link.room->opened);
  EXPECT_EQ(link.room->ownAlliance, 1);
  EXPECT_TRUE(link.room->hostRegistered);
  EXPECT_EQ(theGameServer().combatMode, 2);
  EXPECT_EQ(theGameServer().techLevel, 1);
  // The save keeps seconds and the lobby minutes: 240 / 60 = 4.
  EXPECT_EQ(theGameServer().lobbyTurnMinutes, 4);
  EXPECT_EQ(theGameOptions().mpGameSpeed, 2);
  EXPECT_TRUE(link.Called("SetPlayerName Keeper"));
  // The clients are told to load the save, not a map.
  EXPECT_STREQ(theGameServer().scenarioName, "Saved Game");
  EXPECT_STREQ(theGameServer().missionName, "war");
  ASSERT_NE(theMultiplayerMenus().saveInfo, nullptr);
  EXPECT_EQ(theMultiplayerMenus().saveInfo->saveName, "war");
}

TEST_F(ResumePage, ABadSaveIsRefusedWithItsMessage) {
  struct Row {
    const char* what;
    bool opens;
    int read, tag;
    uint32_t checksum;
    int message;
  } rows[] = {
      {"the session cannot open", false, 1, 8, 0x1234, 10},
      {"the files cannot be read", true, 0, 8, 0x1234, 16},
      {"another session tag", true, 1, 9, 0x1234, 17},
      {"files changed after saving", true, 1, 8, 0x9999, 16},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    // All four inputs are set in every row, so nothing spoiled by one row carries over into the
    // next.
    link.sessionOpens = r.opens;
    link.readResult = r.read;
    link.save.sessionTag = r.tag;
    link.checksum = r.checksum;
    Open();
    EXPECT_EQ(link.messages, std::vector<int>{r.message});
    EXPECT_EQ(link.room, nullptr);
    EXPECT_FALSE(page.IsShown());
    // A refused save must leave no info behind, or a later join would send its credentials.
    EXPECT_EQ(theMultiplayerMenus().saveInfo, nullptr);
  }
}

TEST_F(ResumePage, AClientSaveAndAPlainJoinScanAndConnect) {
  // Marks the save as a client's: the page then looks for the host's server instead of creating a
  // room itself.
  link.save.serverFlag = 0;
  link.save.ownName = "Guest";
  link.save.saveName = "ignored: the folder's name counts";
  Open();
  EXPECT_TRUE(link.Called("OpenSession 0 0 0"));
  EXPECT_EQ(theMultiplayerMenus().netBackground, 1);
  // 20 pumps of 10 ms after the scan; the servers listed and the first selected.
  int pumps = 0, sleeps = 0;
  for (const std::string& c : link.calls) {
    // Each comparison adds 0 or 1. The recorder returns at once from Sleep, so the 20 waits, 200
    // ms in the game, cost the test no time.
    pumps += c == "PumpNetwork";
    sleeps += c == "Sleep 10";
  }
  EXPECT_EQ(pumps, 20);
  EXPECT_EQ(sleeps, 20);
  EXPECT_EQ(Items(servers), (std::vector<std::string>{"Alpha game", "Beta"}));
  EXPECT_EQ(servers.GetSelection(), 0);
  EXPECT_EQ(name.Text(), "Guest");

  GuiTextInput& address = *new GuiTextInput(GuiRect{0, 0, 100, 20});
  page.AddChild(&address);
  GuiWidget* pick[] = {&servers, &address, nullptr};
  servers.SetSelection(1);
  // Turns the selected server's stored address into dotted text for the address field, which is
  // all that connect_cb gets to see of the choice.
  selectserver(&servers, pick);
  EXPECT_EQ(address.Text(), "10.0.0.7");
  servers.SetSelection(0);
  selectserver(&servers, pick);
  EXPECT_EQ(address.Text(), "192.168.1.20");

  // Joining passes the save's credentials for the one connection, then none again.
  GuiWidget* join[] = {&name, &address, nullptr};
  connect_cb(nullptr, join);
  EXPECT_TRUE(link.Called("ConnectToServer 192.168.1.20"));
  ASSERT_EQ(link.credentials.size(), 2u);
  EXPECT_EQ(link.credentials[0].a, 0x1234u);
  // The letters of the save's name combined by exclusive or: 0x77 ^ 0x61 = 0x16, and 0x16 ^ 0x72 =
  // 0x64. The order of the letters does not matter to it.
  EXPECT_EQ(link.credentials[0].b, uint32_t('w' ^ 'a' ^ 'r'));
  EXPECT_EQ(link.credentials[0].c, 1u);
  EXPECT_EQ(link.credentials[1].a + link.credentials[1].b + link.credentials[1].c, 0u);
  ASSERT_NE(link.room, nullptr);
  // A room entered by joining is created with 0 expected players, where the hosting paths pass the
  // chosen or saved count.
  EXPECT_EQ(link.room->expectedPlayers, 0);
  EXPECT_EQ(theMultiplayerMenus().netLoadMode, 0);
  EXPECT_EQ(theMultiplayerMenus().netBackground, 0);

  // Without a save: (0, 0, 0); a bad name or an empty address joins nothing.
  theMultiplayerMenus().saveInfo.reset();
  link.credentials.clear();
  link.calls.clear();
  connect_cb(nullptr, join);
  // Still two calls: the credentials are set before the connection and cleared after it even when
  // they were zero all along.
  ASSERT_EQ(link.credentials.size(), 2u);
  EXPECT_EQ(link.credentials[0].a + link.credentials[0].b + link.credentials[0].c, 0u);
  // Cleared once for both refused attempts, so the empty list at the end covers the bad name and
  // the empty address together.
  link.calls.clear();
  name.SetText("12345678abc");
  connect_cb(nullptr, join);
  EXPECT_EQ(link.messages.back(), 15);
  name.SetText("Guest");
  address.SetText("");
  connect_cb(nullptr, join);
  EXPECT_TRUE(link.calls.empty());
}

// Behind the in-game menu a network game runs: every page that would open or join a session (and
// end that game at once) closes again and says why, without its leave callback, which would destroy
// the game's transport; the multiplayer page's Back goes back to the in-game menu.
TEST_F(ResumePage, ThePagesCloseWhileANetworkGameRuns) {
  theGameState = GS_MenuWeather;
  theGameServer().NetworkGameActive = 1;
  int leaves = 0;
  // The lambda captures nothing and reaches its counter through data; the comma expression counts
  // the call and returns 0.
  page.SetCloseCallback([](GuiWidget*, void* data) { return ++*static_cast<int*>(data), 0; }, &leaves);
  GuiListBox maps(GuiRect{0, 0, 100, 100}, 32);
  GuiWidget* mapArgs[] = {&maps, nullptr};
  GuiWidget* savedArgs[] = {&saves, nullptr};
  const std::vector<std::pair<const char*, std::function<void()>>> pages = {
      {"create", [&] { enter_cr_mission(&page, mapArgs); }},
      {"saved games", [&] { enter_loadmp_cb(&page, savedArgs); }},
      {"join and resume", [&] {
         GuiWidget* args[] = {&name, &servers, &saves, nullptr};
         enter_connect(&page, args);
       }},
  };
  for (const auto& [what, enter] : pages) {
    SCOPED_TRACE(what);
    link.calls.clear();
    link.messages.clear();
    // Each entry closes the page, so it has to be opened again before the next one.
    page.Open(nullptr);
    enter();
    EXPECT_FALSE(page.IsShown());
    EXPECT_EQ(link.messages, std::vector<int>{kNetMessageGameRuns});
    EXPECT_TRUE(link.calls.empty());  // no session opened, no transport destroyed
  }
  EXPECT_EQ(leaves, 0);
  EXPECT_EQ(theGameServer().NetworkGameActive, 1);
  // The refusal comes before the map list is filled, not after.
  EXPECT_EQ(maps.GetCount(), 0);
  // Set as if a multiplayer page had been entered; leave_netmenu must still keep the in-game
  // menu's state and not switch to the main menu.
  theMultiplayerMenus().netMenu = 1;
  leave_netmenu(nullptr, nullptr);
  EXPECT_EQ(theGameState, GS_MenuWeather);
}

TEST_F(MultiplayerPages, GameSpeedAndUnitLimit) {
  GuiListBox l(GuiRect{0, 0, 100, 100}, 32);
  for (const char* n : {"none", "40", "50", "80", "100", "150"}) l.AddItem(n);
  // The limits that belong to the entries by position; "none" is stored as -1, not as 0.
  const int limits[] = {-1, 40, 50, 80, 100, 150};
  for (int i = 0; i < 6; ++i) {
    l.SetSelection(i);
    MPUnitLimit_cb(&l, nullptr);
    EXPECT_EQ(theGameOptions().MPUnitLimit, limits[i]) << i;
  }
  l.SetSelection(2);
  MPGameSpeed_cb(&l, nullptr);
  // The speed is the list position itself: entry 2 gives 2, although its text here reads "50".
  EXPECT_EQ(theGameOptions().mpGameSpeed, 2);
  EXPECT_TRUE(IsValidPlayerName("1a"));
  EXPECT_FALSE(IsValidPlayerName("12345678abc"));
  // Leading digits alone do not make a name invalid: this one has seven of them and a letter,
  // eight characters in all, while the refused one has eleven.
  EXPECT_TRUE(IsValidPlayerName("1234567a"));
}

}  // namespace
