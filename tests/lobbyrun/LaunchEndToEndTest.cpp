// Two players in two channel clients meet: the host creates a game, the guest joins it from the list,
// both pick team and island, the host starts, and each plug-in writes netgame.ini into its own game's
// folder and runs the stand-in game with it, hidden until the game ends.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "LobbyRunFixture.h"
#include "lobbyplugin/LobbyNetGameIni.h"
#include "support/PngWriter.h"

namespace fs = std::filesystem;
using namespace lobbyrun;

namespace {

// What the stand-in game recorded: its command line, folder and address, and the file it found.
std::string Record(const Player& p, const std::string& netgame) {
  return "args: -P netgame.ini -IP 127.0.0.1:3000\ncwd: " + fs::canonical(p.game).string() + "\naddress: " + p.address +
         "\nnetgame.ini:\n" + netgame;
}

}  // namespace

TEST_F(LobbyRun, HostAndGuestMeetInTheRoomAndStartTheGame) {
  auto host = MakePlayer("alice", "127.0.0.2");
  auto guest = MakePlayer("bob", "127.0.0.3");
  const std::string out = testsupport::TestOutputDir("channel/launch");
  for (const char* f : {"new-game-dialog.png", "room-view.png", "host-netgame.ini", "guest-netgame.ini"}) fs::remove(out + "/" + f);

  // The host takes the preset name, the map Skirmish (its four players preselected) and, once the
  // guest has chosen red, the second island; the guest joins from the list.
  ASSERT_TRUE(host->Start("command 32781\n"
                          "text 21015\n"
                          "select 21009 2\n"
                          "list 21011\n"
                          "shot " + out + "/new-game-dialog.png\n"
                          "end ok\n"
                          "wait-line room players: alice Blue North cape\n"
                          "text 21011\n"
                          "command 21002\n"  // alone: disabled
                          "wait-line room players: alice Blue North cape | bob Red North cape\n"
                          "select 21010 1\n"  // bob's row: the host may kick him
                          "wait-line room kick: enabled\n"
                          "select 21008 1\n"
                          "wait-line room players: alice Blue South | bob Red North cape\n"
                          "text 21011\n"
                          "text 21009\n"
                          "shot " + out + "/room-view.png\n"
                          "command 21002\n"
                          "wait-line game ended\n"
                          "quit\n"));
  ASSERT_TRUE(testsupport::WaitForTextWhileRunning(host->process, host->run.transcript, "room players: alice", testsupport::kUiRunMs))
      << host->Output() << host->Transcript();
  ASSERT_TRUE(testsupport::WaitUntil([&] { return log().find("RegisterGame 'alice's Game'") != std::string::npos; }))
      << log();
  ASSERT_TRUE(guest->Start("command 32779\n"
                           "list 1033\n"
                           "select 1033 0\n"
                           "command 32780\n"
                           "wait-line room players: alice Blue North cape | bob Blue North cape\n"
                           "select 21001 1\n"
                           "wait-line room players: alice Blue South | bob Red North cape\n"
                           "wait-line game ended\n"
                           "quit\n"));

  // Both games run, recorded what they were given, and the clients wait hidden.
  for (Player* p : {host.get(), guest.get()}) {
    SCOPED_TRACE(p->name);
    ASSERT_TRUE(testsupport::WaitForTextWhileRunning(p->process, p->run.transcript, "game started:", testsupport::kUiRunMs))
        << p->Output() << p->Transcript();
    EXPECT_TRUE(testsupport::WaitUntil([&] { return fs::exists(p->game + "/standin-record.txt"); }));
    const std::string t = p->Transcript();
    EXPECT_NE(t.find("note: game started: " + p->game + "/korvc -P netgame.ini -IP 127.0.0.1:3000 in " + p->game +
                     ", main window hidden, room lock free"),
              std::string::npos)
        << t;
  }
  lobby::NetGameIniInput input;
  input.settings.gameName = "alice's Game";
  input.settings.mapName = "Skirmish";
  input.settings.mapSetName = "multi";
  input.settings.maxPlayers = 4;
  input.settings.islandNames = {"North cape", "South", "East bay", "West hill"};
  input.players = {{"alice", 1001, "127.0.0.2", 0, 1}, {"bob", 1002, "127.0.0.3", 1, 0}};
  std::string hostIni, guestIni;
  input.localUserId = 1001;
  input.host = true;
  ASSERT_TRUE(lobby::FormatNetGameIni(input, &hostIni));
  input.localUserId = 1002;
  input.host = false;
  ASSERT_TRUE(lobby::FormatNetGameIni(input, &guestIni));
  EXPECT_EQ(host->InGame("standin-record.txt"), Record(*host, hostIni));
  EXPECT_EQ(guest->InGame("standin-record.txt"), Record(*guest, guestIni));
  fs::copy_file(host->game + "/netgame.ini", out + "/host-netgame.ini", fs::copy_options::overwrite_existing);
  fs::copy_file(guest->game + "/netgame.ini", out + "/guest-netgame.ini", fs::copy_options::overwrite_existing);

  // The games end; the clients show again and go back into the channel's room.
  for (Player* p : {host.get(), guest.get()}) std::ofstream(p->game + "/standin-end");
  for (Player* p : {host.get(), guest.get()}) {
    SCOPED_TRACE(p->name);
    ASSERT_EQ(p->Wait(), 0) << p->Output() << p->Transcript();
    EXPECT_NE(p->Transcript().find("note: game ended, main window shown"), std::string::npos) << p->Transcript();
  }
  const std::string h = host->Transcript();
  for (const char* line : {"text 21015: alice's Game\n", "list 21011: 3 rows\n", "list 21011[2]: 4\n", "text 21011: 1 / 4\n",
                           "command 21002: disabled\n", "text 21011: 2 / 4\n", "text 21009: Skirmish\n",
                           "dialog: Create KORVC Game -> ok\n"})
    EXPECT_NE(h.find(line), std::string::npos) << line << " in:\n" << h;
  EXPECT_NE(guest->Transcript().find("list 1033[0]: alice's Game | 127.0.0.2 : 3000"), std::string::npos)
      << guest->Transcript();

  logAfter("alice");
  const std::string server = logAfter("bob");
  EXPECT_NE(server.find("CreateRoom 'alice's Game': ok"), std::string::npos) << server;
  // Each client: into the channel's room at the login and after the game; the guest also into the
  // game's room.
  EXPECT_EQ(Count(server, "JoinRoom 2: ok"), 4u) << server;
  for (const char* png : {"new-game-dialog.png", "room-view.png"}) {
    uint32_t width = 0, height = 0;
    std::vector<uint32_t> pixels;
    EXPECT_TRUE(testsupport::ReadPng(out + "/" + png, &width, &height, &pixels)) << png;
    EXPECT_GT(width * height, 10000u) << png;
  }
}
