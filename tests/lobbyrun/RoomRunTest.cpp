// The plug-in in one client: the New Game dialog and failed creates against the channel server, and
// joins, the room view and launch failures against rooms that the test serves itself.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>

#include "LobbyRunFixture.h"
#include "lobbyplugin/LobbySetupClient.h"
#include "lobbyplugin/LobbySetupServer.h"
#include "platform/hwgc/MetaClient.h"
#include "support/IdleAttacker.h"
#include "support/XTestInput.h"

namespace fs = std::filesystem;
using namespace lobbyrun;

namespace {

const char* const kCreate = "command 32781\n";
const char* const kJoinFirstGame = "command 32779\nselect 1033 0\ncommand 32780\n";

// A room served in the test's process, its host a client of the test logged in as carol.
struct TestRoom {
  lobby::LobbySetupServer server;
  lobby::LobbySetupClient host{5000};
  bool Open(const lobby::LobbyRoomSettings& settings) {
    if (!server.start(settings, 7, 0) || !host.connect("127.0.0.1", server.port())) return false;
    server.setHostClient(host.localAddress(), host.localPort());
    return host.login("carol", "127.0.0.1", 1003, settings.password);
  }
  bool Sees(const std::string& name, int team, int island) {
    return testsupport::WaitUntil([&] {
      std::lock_guard<lobby::LobbySetupClient> hold(host);
      for (const lobby::LobbyPlayer& p : host.players())
        if (p.name == name && p.team == team && p.island == island) return true;
      return false;
    });
  }
};

lobby::LobbyRoomSettings Skirmish() {
  lobby::LobbyRoomSettings s;
  s.gameName = "Carol's Skirmish";
  s.mapName = "Skirmish";
  s.mapSetName = "multi";
  s.maxPlayers = 4;
  s.islandNames = {"North", "South", "East", "West"};
  return s;
}

// Port 3000 taken by a listener of the test.
struct PortTaken {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  PortTaken() {
    sockaddr_in at{};
    at.sin_family = AF_INET;
    at.sin_port = htons(3000);
    at.sin_addr.s_addr = htonl(INADDR_ANY);
    // Connections of earlier rooms may linger on the port; a listener still keeps others off.
    const int on = 1;
    ok = fd >= 0 && ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on) == 0 && ::bind(fd, reinterpret_cast<sockaddr*>(&at), sizeof at) == 0 && ::listen(fd, 1) == 0;
  }
  ~PortTaken() {
    if (fd >= 0) ::close(fd);
  }
  bool ok = false;
};


}  // namespace

TEST_F(LobbyRun, NewGameDialogAndFailedCreates) {
  // The dialog: maps, saved games, the player counts, the greyed lists, refused names, cancel.
  auto alice = MakePlayer("alice", "127.0.0.2");
  fs::create_directories(alice->game + "/save/network/war1");
  fs::create_directories(alice->game + "/save/network/.hidden");
  // Beside the demo's maps, one for a single player, which the dialog offers no player count for.
  {
    // Its strings are UTF-16LE units ended by a zero unit: map, map set, three bytes, the island.
    std::string solo;
    auto put = [&solo](const char* text) {
      for (const char* c = text; *c; ++c) solo += std::string{*c, '\0'};
      solo += std::string(2, '\0');
    };
    put("Solo");
    put("multi");
    solo += std::string{'\1', '\0', '\1'};
    put("Alone");
    std::ofstream(alice->game + "/data/map_desc/solo.def", std::ios::binary) << solo;
  }
  std::ofstream(alice->game + "/save/network/war1/savegame.ini", std::ios::binary)
      << testsupport::FixtureText("lobbyplugin/savegame.ini");
  ASSERT_TRUE(alice->Start(std::string(kCreate) +
                           "list 21002\nlist 21009\ntext 21011\nlist 21011\ntext 21013\ntext 21014\n"
                           "select 21009 3\nlist 21011\n"  // Solo, for one player
                           "select 21002 1\nselect 21002 0\n"
                           "set 21015 a/b\ncommand 5100\n"  // OK: refused, the dialog stays
                           "set 21015 \ncommand 5100\n"
                           "end cancel\n"
                           "quit\n"));
  ASSERT_EQ(alice->Wait(), 0) << alice->Output() << alice->Transcript();
  std::string t = alice->Transcript();
  for (const char* line :
       {"list 21002: 2 rows\n", "list 21002[0]: None\n", "list 21002[1]: war1\n", "list 21009: 4 rows\n",
        "list 21009[1]: Eight Isles\n", "list 21009[2]: Skirmish\n", "list 21009[3]: Solo\n", "text 21011: 4\n",
        "list 21011: 3 rows\n",
        "text 21013: NORMAL\n", "text 21014: BASIC\n", "list 21011: 0 rows\n",
        "note: new game lists: disabled\nnote: new game lists: enabled\n",
        "box: Error | Please enter a valid name for the game!", "dialog: Create KORVC Game -> cancel\n"})
    EXPECT_NE(t.find(line), std::string::npos) << line << " in:\n" << t;
  EXPECT_EQ(Count(t, "box: Error | Please enter a valid name for the game!"), 2u) << t;
  // Nothing went to the chat and no room was made.
  EXPECT_EQ(logAfter("alice").find("CreateRoom"), std::string::npos) << log();
  EXPECT_EQ(log().find("Chat "), std::string::npos) << log();

  // Without map descriptions the dialog does not open.
  fs::remove_all(alice->game + "/data/map_desc");
  ASSERT_TRUE(alice->Start(std::string(kCreate) + "wait-line box: Error | Error: Failed to find KORVC maps!\nquit\n"));
  ASSERT_EQ(alice->Wait(), 0) << alice->Output() << alice->Transcript();
  t = alice->Transcript();
  EXPECT_NE(t.find("box: Error | Error: Failed to find KORVC maps!"), std::string::npos) << t;
  EXPECT_EQ(t.find("dialog: Create KORVC Game"), std::string::npos) << t;
}

TEST_F(LobbyRun, HostingAContinuedGameAndWithPort3000Taken) {
  auto alice = MakePlayer("alice", "127.0.0.2");
  fs::create_directories(alice->game + "/save/network/war1");
  std::ofstream(alice->game + "/save/network/war1/savegame.ini", std::ios::binary)
      << testsupport::FixtureText("lobbyplugin/savegame.ini");
  {
    PortTaken taken;
    ASSERT_TRUE(taken.ok) << "port 3000 is in use";
    ASSERT_TRUE(alice->Start(std::string(kCreate) + "end ok\nwait-line box: Error | ERROR: Failed to start new game!\nquit\n"));
    ASSERT_EQ(alice->Wait(), 0) << alice->Output() << alice->Transcript();
  }
  std::string t = alice->Transcript();
  EXPECT_NE(t.find("box: Error | ERROR: Failed to start new game!"), std::string::npos) << t;
  std::string server = logAfter("alice");
  EXPECT_NE(server.find("CreateRoom 'alice's Game': ok"), std::string::npos) << server;
  // Back into the channel's room after the made room.
  EXPECT_NE(server.find("JoinRoom 2: ok", server.find("CreateRoom")), std::string::npos) << server;

  // A continued Combat game with a password: its settings come from its savegame.ini, the host is
  // alone (Start stays disabled) and the room is announced; Cancel leaves it once the test has seen
  // the announcement.
  const std::string seen = alice->run.work + "/announcement seen";
  ASSERT_TRUE(alice->Start(std::string(kCreate) +
                           "select 21002 1\nset 21000 secret\nend ok\n"
                           "wait-line room players: alice Blue North\n"
                           "text 21015\ntext 21009\ntext 21011\ntext 21013\ntext 21016\ntext 21012\ntext 21014\ntext 21017\n"
                           "list 21008\n"
                           "command 21002\n"
                           "command 21019\n"
                           // On the Games tab, whose page takes the commands: in a room the plug-in
                           // neither creates nor joins (its own game is listed).
                           "click 1032 125 15\n"
                           "wait-line (current Games)\n"
                           "command 32779\n"
                           "select 1033 0\n"
                           "command 32780\n"
                           "command 32781\n"
                           "wait-file " + seen + "\n"
                           "click 1032 190 15\n"
                           "wait-line (current New Game)\n"
                           "command 21003\n" +
                           kCreate + "end cancel\nquit\n"));
  ASSERT_TRUE(testsupport::WaitForTextWhileRunning(alice->process, alice->run.transcript, "room players: alice", testsupport::kUiRunMs))
      << alice->Output() << alice->Transcript();
  auto bob = chatAs("bob", 0);
  auto meta = metaFor(*bob);
  MetaServer::Game announced;
  EXPECT_TRUE(testsupport::WaitUntil([&] {
    std::vector<MetaServer::Game> games;
    if (!meta->getGames(games)) return false;
    for (const MetaServer::Game& g : games)
      if (g.name.str() == "alice's Game") announced = g;
    return !announced.name.empty();
  }));
  EXPECT_EQ(announced.description.str(),
            "Name: alice's Game\nMap: Skirmish (war1)\nCombat Mode: Combat\nTech Level: Level 1\nTurn Time: 6\n"
            "Game Speed: Very Fast\nUnit Limit: 80\nPassword: YES");
  EXPECT_EQ(announced.address.str(), "127.0.0.2");
  EXPECT_EQ(announced.port, 3000);
  EXPECT_EQ(announced.maxPlayers, 3);
  EXPECT_EQ(announced.players, 1);
  std::ofstream{seen};
  ASSERT_EQ(alice->Wait(), 0) << alice->Output() << alice->Transcript();
  t = alice->Transcript();
  for (const char* line : {"text 21015: alice's Game\n", "text 21009: Skirmish (war1)\n", "text 21011: 1 / 3\n",
                           "text 21013: Combat\n", "text 21016: Level 1\n", "text 21012: 6\n", "text 21014: Very Fast\n",
                           "text 21017: 80\n", "list 21008: 4 rows\n", "list 21008[1]: South\n", "command 21002: disabled\n",
                           "command 21019: disabled\n", "command 32780: disabled\n", "command 32781: disabled\n",
                           "dialog: Create KORVC Game -> cancel\n"})
    EXPECT_NE(t.find(line), std::string::npos) << line << " in:\n" << t;
  server = logAfter("alice");
  EXPECT_NE(server.find("RemoveGame"), std::string::npos) << server;
  EXPECT_EQ(Count(server, "JoinRoom 2: ok"), 4u) << server;  // two logins, two rooms left
}

TEST_F(LobbyRun, JoiningRoomsThatRefuseOrLoseThePlayer) {
  struct Case {
    const char* what;
    std::function<void(lobby::LobbyRoomSettings&)> settings;
    bool start;  // the room's host starts before the join
    std::string script;
    std::vector<std::string> lines;
  } cases[] = {
      {"a full room", [](lobby::LobbyRoomSettings& s) { s.maxPlayers = 1; }, false,
       "wait-line box: Failed | Failed join game, game is full!\n", {"box: Failed | Failed join game, game is full!"}},
      {"a wrong password", [](lobby::LobbyRoomSettings& s) { s.password = "secret"; }, false,
       "set 21000 wrong\nend ok\nwait-line box: Failed | Failed to login to game server!\n",
       {"dialog: Game Password -> ok", "box: Failed | Failed to login to game server!"}},
      {"a started room", [](lobby::LobbyRoomSettings&) {}, true, "wait-line box: Failed | Failed to login to game server!\n",
       {"box: Failed | Failed to login to game server!"}},
      {"the password dialog cancelled", [](lobby::LobbyRoomSettings& s) { s.password = "secret"; }, false,
       std::string("end cancel\n") + kCreate + "end cancel\n",
       {"dialog: Game Password -> cancel", "dialog: Create KORVC Game -> cancel"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TestRoom room;
    lobby::LobbyRoomSettings settings = Skirmish();
    c.settings(settings);
    ASSERT_TRUE(room.Open(settings));
    if (c.start) room.host.start();
    StartServer(GameSection(1, settings.gameName, room.server.port(), settings.maxPlayers, 1));
    auto alice = MakePlayer("alice", "127.0.0.2");
    ASSERT_TRUE(alice->Start(std::string(kJoinFirstGame) + c.script + "quit\n"));
    ASSERT_EQ(alice->Wait(), 0) << alice->Output() << alice->Transcript();
    const std::string t = alice->Transcript();
    for (const std::string& line : c.lines) EXPECT_NE(t.find(line), std::string::npos) << line << " in:\n" << t;
    // Nobody but the room's host is in it, and no chat line says so.
    EXPECT_EQ(room.server.players().size(), 1u);
    EXPECT_EQ(logAfter("alice").find("Chat "), std::string::npos) << log();
  }

  // An open room with a password, which the player takes longer to type than the room waits for a
  // login: the client comes in again after the dialog. Team and island reach the host's rows, Kick is
  // the host's only, and a kicked guest is back in the channel with "Games" selected.
  // The guest's first connection (the room's second) has ended, by the guest or by the room.
  std::atomic<bool> firstEnded{false};
  TestRoom room;
  lobby::LobbyRoomSettings withPassword = Skirmish();
  withPassword.password = "secret";
  room.server.setLoginTime(2000);
  room.server.setTrace([&firstEnded, connections = 0, guest = std::string()](const std::string& line) mutable {
    const size_t from = line.find(" from ");
    if (line.rfind("connection ", 0) == 0 && from != std::string::npos && ++connections == 2) guest = line.substr(0, from);
    if (!guest.empty() && (line == guest + " lost" || line == guest + ": no login in time")) firstEnded = true;
  });
  ASSERT_TRUE(room.Open(withPassword));
  StartServer(GameSection(1, "Carol's Skirmish", room.server.port(), 4, 1));
  auto alice = MakePlayer("alice", "127.0.0.2");
  // The password dialog stays open until the connection it came from has ended, longer than the
  // room's login time if the guest held it while typing.
  const std::string ended = alice->run.work + "/first connection ended";
  ASSERT_TRUE(alice->Start(std::string(kJoinFirstGame) + "set 21000 secret\nwait-file " + ended + "\nend ok\n" +
                           "wait-line room players: carol Blue North | alice Blue North\n"
                           "select 21001 1\nselect 21008 2\n"
                           "wait-line room players: carol Blue North | alice Red East\n"
                           "select 21010 0\ncommand 21019\n"
                           "answer ok\n"  // lost connection
                           "wait-new-line (current Games)\n"
                           "quit\n"));
  ASSERT_TRUE(testsupport::WaitUntil([&] { return firstEnded.load(); })) << alice->Transcript();
  std::ofstream{ended};
  ASSERT_TRUE(room.Sees("alice", 1, 2)) << alice->Transcript();
  ASSERT_TRUE(testsupport::WaitForTextWhileRunning(alice->process, alice->run.transcript,
                                                   "room players: carol Blue North | alice Red East", testsupport::kUiRunMs))
      << alice->Transcript();
  room.host.kick(1001);
  ASSERT_EQ(alice->Wait(), 0) << alice->Output() << alice->Transcript();
  const std::string t = alice->Transcript();
  for (const char* line : {"command 21019: disabled\n", "box: Error | Lost connection to game host! -> ok\n"})
    EXPECT_NE(t.find(line), std::string::npos) << line << " in:\n" << t;
  // The room's tab went, "Games" is current again.
  const size_t last = t.rfind("note: tabs: ");
  ASSERT_NE(last, std::string::npos) << t;
  const std::string tabs = t.substr(last, t.find('\n', last) - last);
  EXPECT_GT(last, t.find("Lost connection to game host!")) << t;
  EXPECT_EQ(tabs.find("New Game"), std::string::npos) << tabs;
  EXPECT_NE(tabs.find("(current Games)"), std::string::npos) << tabs;
  const std::string server = logAfter("alice");
  EXPECT_NE(server.find("Chat /me: ok"), std::string::npos) << server;
  EXPECT_NE(server.find("JoinRoom 7"), std::string::npos) << server;
  EXPECT_EQ(Count(server, "JoinRoom 2: ok"), 2u) << server;
}

// An attacker holds idle connections to a room from the host's machine and from bob's address, 39 in
// all, and opens a new one whenever the room ends one. alice, from an address of her own, joins and
// logs in; bob, whose address has no place left, is told at once that the game is full or refused
// the connection. The room's login time outlasts the test, so that bob's address stays at its limit.
TEST_F(LobbyRun, JoiningARoomThatIdleConnectionsBesiege) {
  TestRoom room;
  room.server.setLoginTime(600000);
  ASSERT_TRUE(room.Open(Skirmish()));
  testsupport::IdleAttacker fromHost(room.server.port(), "127.0.0.1", 31);
  testsupport::IdleAttacker fromBob(room.server.port(), "127.0.0.3", 8);
  ASSERT_TRUE(testsupport::WaitUntil([&] { return fromHost.opened() >= 31 && fromBob.opened() >= 8; }));
  StartServer(GameSection(1, "Carol's Skirmish", room.server.port(), 4, 1));

  auto alice = MakePlayer("alice", "127.0.0.2");
  ASSERT_TRUE(alice->Start(std::string(kJoinFirstGame) +
                           "wait-line room players: carol Blue North | alice Blue North\n"
                           "command 21003\n"
                           "wait-new-line (current Games)\n"
                           "quit\n"));
  ASSERT_EQ(alice->Wait(), 0) << alice->Output() << alice->Transcript();
  EXPECT_EQ(alice->Transcript().find("box: "), std::string::npos) << alice->Transcript();

  auto bob = MakePlayer("bob", "127.0.0.3");
  const std::string refused = "box: Failed | Failed join game, the game is full or refused the connection!";
  ASSERT_TRUE(bob->Start(std::string(kJoinFirstGame) + "wait-line " + refused + "\nquit\n"));
  ASSERT_EQ(bob->Wait(), 0) << bob->Output() << bob->Transcript();
  EXPECT_EQ(Count(bob->Transcript(), "box: "), 1u) << bob->Transcript();
  EXPECT_EQ(room.server.players().size(), 1u);
  EXPECT_TRUE(room.Sees("carol", 0, 0));
}

// The tool bar's Join Game, pressed as a click on the tool does: off without a selected game, and
// with one it takes the player into that game's room, as a double click on the row does.
TEST_F(LobbyRun, TheJoinGameToolTakesThePlayerIntoTheSelectedGame) {
  TestRoom room;
  ASSERT_TRUE(room.Open(Skirmish()));
  StartServer(GameSection(1, "Carol's Skirmish", room.server.port(), 4, 1));
  auto alice = MakePlayer("alice", "127.0.0.2");
  const std::string refreshTool = std::to_string(32779 - 0x8000), joinTool = std::to_string(32780 - 0x8000);
  ASSERT_TRUE(alice->Start("tool " + refreshTool + "\nwait-new-line game list: 1 rows\n"
                           "tool " + joinTool + "\n"
                           "select 1033 0\n"
                           "tool " + joinTool + "\n"
                           "wait-line room players: carol Blue North | alice Blue North\n"
                           "command 21003\n"
                           "wait-new-line (current Games)\n"
                           "quit\n"));
  ASSERT_EQ(alice->Wait(), 0) << alice->Output() << alice->Transcript();
  const std::string t = alice->Transcript();
  EXPECT_EQ(Count(t, "tool " + joinTool + ": disabled\n"), 1u) << t;
  EXPECT_EQ(t.find("box: "), std::string::npos) << t;
  EXPECT_TRUE(room.Sees("carol", 0, 0));
}

// The pointer rests on the game's row until its tip shows, and the player clicks the row: the tip,
// which holds the pointer while it shows, hands the click to the rows, so that the row is selected
// and Join Game takes the player into that game. A real click: the tip's hold of the pointer is the
// display's.
TEST_F(LobbyRun, AClickOnARowUnderItsTipSelectsTheGameForJoinGame) {
  TestRoom room;
  ASSERT_TRUE(room.Open(Skirmish()));
  StartServer(GameSection(1, "Carol's Skirmish", room.server.port(), 4, 1));
  auto alice = MakePlayer("alice", "127.0.0.2");
  const std::string clicked = alice->run.work + "/clicked";
  // The pointer goes to the row once the window has its final layout (the member list comes after it).
  ASSERT_TRUE(alice->Start("tool " + std::to_string(32779 - 0x8000) + "\nwait-new-line game list: 1 rows\n"
                           "wait-line note: player list: alice\n"
                           "move 1033 100 40\n"
                           "wait-line note: data tip: drawn\n"
                           "wait-file " + clicked + "\n"
                           "tool " + std::to_string(32780 - 0x8000) + "\n"
                           "wait-line room players: carol Blue North | alice Blue North\n"
                           "command 21003\n"
                           "wait-new-line (current Games)\n"
                           "quit\n"));
  ASSERT_TRUE(testsupport::WaitForTextWhileRunning(alice->process, alice->run.transcript, "note: data tip: drawn", testsupport::kUiRunMs))
      << alice->Output() << alice->Transcript();
  testsupport::XTestInput input(alice->display.name());
  if (!input.Click()) {
    std::ofstream{clicked};
    GTEST_SKIP() << "no XTest library";
  }
  ASSERT_TRUE(testsupport::WaitForTextWhileRunning(alice->process, alice->run.transcript, "note: data tip: hidden", testsupport::kUiRunMs))
      << alice->Output() << alice->Transcript();
  std::ofstream{clicked};
  ASSERT_EQ(alice->Wait(), 0) << alice->Output() << alice->Transcript();
  const std::string t = alice->Transcript();
  EXPECT_EQ(t.find(": disabled"), std::string::npos) << t;
  EXPECT_TRUE(room.Sees("carol", 0, 0));
}

// The host's Start with both players in one team, then with both on one island: the room says why
// the game would refuse and starts nothing; the room stays open for the players to choose again.
TEST_F(LobbyRun, StartSaysWhatTheGameWouldRefuse) {
  auto alice = MakePlayer("alice", "127.0.0.2");
  const std::string noRed = "box: Start | Nobody plays in the Red team: each team needs a player to start.";
  const std::string sameIsland =
      "box: Start | alice and bob have chosen the same island, North cape: each player needs an island of his own.";
  ASSERT_TRUE(alice->Start("command 32781\nselect 21009 2\nend ok\n"
                           "wait-line room players: alice Blue North cape | bob Blue North cape\n"
                           "command 21002\n"
                           "wait-line " + noRed + "\n"
                           "wait-line room players: alice Blue North cape | bob Red North cape\n"
                           "command 21002\n"
                           "wait-line " + sameIsland + "\n"
                           "command 21003\n"
                           "wait-new-line (current Games)\n"
                           "quit\n"));
  ASSERT_TRUE(testsupport::WaitForTextWhileRunning(alice->process, alice->run.transcript, "room players: alice Blue North cape",
                                                   testsupport::kUiRunMs))
      << alice->Output() << alice->Transcript();
  lobby::LobbySetupClient bob;
  ASSERT_TRUE(bob.connect("127.0.0.1", lobby::kSetupPort));
  ASSERT_TRUE(bob.login("bob", "127.0.0.3", 1002, ""));
  ASSERT_TRUE(testsupport::WaitForTextWhileRunning(alice->process, alice->run.transcript, noRed, testsupport::kUiRunMs))
      << alice->Output() << alice->Transcript();
  bob.setTeam(1);
  ASSERT_EQ(alice->Wait(), 0) << alice->Output() << alice->Transcript();
  const std::string t = alice->Transcript();
  EXPECT_EQ(Count(t, "box: "), 2u) << t;
  EXPECT_EQ(t.find("game started"), std::string::npos) << t;
  EXPECT_FALSE(bob.startEvent().signaled());
}

TEST_F(LobbyRun, LaunchFailuresLeaveThePlayerInTheChannel) {
  struct Case {
    const char* what;
    std::function<void(Player&)> install;
    std::string box;
    bool fileWritten;
  } cases[] = {
      {"no installed game", [](Player& p) { p.Install(""); },
       "box: Error | Error: Failed to find registry settings for KORVC!", false},
      {"netgame.ini taken by a folder", [](Player& p) { fs::create_directories(p.game + "/netgame.ini"); },
       "| Error: Failed to open netgame.ini!", false},
      {"a program that does not start",
       [](Player& p) {
         std::ofstream(p.game + "/broken") << "not a program";
         p.Install("broken");
       },
       "box: Error | Error: Failed to start KORVC.EXE!", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TestRoom room;
    ASSERT_TRUE(room.Open(Skirmish()));
    StartServer(GameSection(1, "Carol's Skirmish", room.server.port(), 4, 1));
    auto alice = MakePlayer("alice", "127.0.0.2");
    c.install(*alice);
    ASSERT_TRUE(alice->Start(std::string(kJoinFirstGame) + "wait-line box: \nquit\n"));
    ASSERT_TRUE(testsupport::WaitForTextWhileRunning(alice->process, alice->run.transcript,
                                                     "room players: carol Blue North | alice Blue North", testsupport::kUiRunMs))
        << alice->Transcript();
    room.host.start();
    ASSERT_EQ(alice->Wait(), 0) << alice->Output() << alice->Transcript();
    const std::string t = alice->Transcript();
    EXPECT_NE(t.find(c.box), std::string::npos) << t;
    if (c.what == std::string("netgame.ini taken by a folder")) {
      EXPECT_NE(t.find("box: " + alice->game + "/netgame.ini | Error: Failed to open netgame.ini!"), std::string::npos) << t;
    }
    EXPECT_EQ(fs::is_regular_file(alice->game + "/netgame.ini"), c.fileWritten);
    EXPECT_EQ(t.find("game started"), std::string::npos) << t;
    EXPECT_EQ(Count(logAfter("alice"), "JoinRoom 2: ok"), 2u) << log();
  }
}
