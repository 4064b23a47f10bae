/*
 * Builds what one lobby test runs on: a channel server inside the test's process, and players who
 * each have their own folders, registry and scripted client run. StartServer has to come before
 * MakePlayer, which writes the current server's ports into the player's channel ini; a player made
 * earlier would keep the old ones. Start then launches the client and Wait collects it, and the
 * pair can be repeated on the same player.
 */
#include "LobbyRunFixture.h"

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "SeedMaker.h"
#include "UpdateSupport.h"
#include "platform/registry/Registry.h"
#include "support/TestSupport.h"

namespace fs = std::filesystem;

namespace lobbyrun {

// A file that can't be opened gives an empty string, the same as an empty file.
std::string Slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

size_t Count(const std::string& text, const std::string& what) {
  size_t n = 0;
  // The search resumes one character after each hit, so overlapping hits count too: "aa" is found
  // twice in "aaa".
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

std::string GameSection(int n, const std::string& name, int port, int maxPlayers, int players) {
  return "[Game " + std::to_string(n) + "]\nname=" + name + "\ndescription=" + name + "\naddress=127.0.0.1\nport=" +
         std::to_string(port) + "\nlag=0\nmaxPlayers=" + std::to_string(maxPlayers) + "\nplayers=" +
         std::to_string(players) + "\n\n";
}

Player::~Player() {
  // The client is ended first, since it may still be using the game folder removed below.
  if (process.pid > 0) testsupport::WaitOrKill(&process, 0);
  std::error_code ec;
  if (!game.empty()) fs::remove_all(game, ec);
}

void Player::Install(const std::string& program) {
  preg::SetRegistryDir(run.work + "/registry");
  // Deleting first lets a test call Install again after MakePlayer: an empty program leaves no
  // key, and another one inherits no old values.
  preg::DeleteKey(preg::Root::LocalMachine, kGameKey);
  if (!program.empty()) {
    preg::CreateKey(preg::Root::LocalMachine, kGameKey);
    preg::SetString(preg::Root::LocalMachine, kGameKey, "Path", game);
    preg::SetString(preg::Root::LocalMachine, kGameKey, "Program", program);
    preg::SetDword(preg::Root::LocalMachine, kGameKey, "Version", 1);
  }
  preg::SetRegistryDir("");
}

bool Player::Start(const std::string& script) {
  // The caller's script is appended as it stands, so it brings its own line ends.
  run.script = "set 1012 " + name + "\nset 1004 " + hwgctest::DemoPassword(name) +
               "\nend ok\nwait-line channel open:\nclick 1032 125 15\nwait-line (current Games)\n" + script;
  return testsupport::StartUiRun(display, &run, &process);
}

int Player::Wait() { return testsupport::WaitOrKill(&process, testsupport::kUiRunMs); }

void LobbyRun::StartServer(const std::string& games) {
  server.reset();
  if (!dir) dir = std::make_unique<testsupport::TempProgramDir>();
  // The demo seed's users and rooms; its games give way to the test's, and it offers no update (the
  // lobby's check for one would raise its boxes in the middle of a script).
  std::ifstream in(std::string(KORV_CHANNEL_DATA) + "/server-seed.ini");
  std::string line, source;
  bool dropped = false;
  while (std::getline(in, line)) {
    // The flag holds from one header to the next: after "[Game 1]" each line is skipped until a
    // header with neither prefix.
    if (!line.empty() && line[0] == '[') dropped = line.rfind("[Game ", 0) == 0 || line.rfind("[Update ", 0) == 0;
    if (!dropped) source += line + "\n";
  }
  source += "\n" + games;
  // SetUp's server takes number 1 and a test's own StartServer 2, so each server logs to a file of
  // its own.
  const std::string n = std::to_string(++starts_);
  const std::string sourcePath = dir->path() + "/seed-source" + n + ".ini", seedPath = dir->path() + "/seed" + n + ".ini";
  std::ofstream(sourcePath) << source;
  std::string error;
  ASSERT_TRUE(MakeSeed(sourcePath, std::string(KORV_CHANNEL_DATA) + "/demo-logins.txt", seedPath, &error)) << error;
  ServerSeed seed;
  ASSERT_TRUE(seed.load(seedPath, &error)) << error;
  server = std::make_unique<ChannelServer>(seed);
  logPath = dir->path() + "/requests" + n + ".log";
  ASSERT_TRUE(server->openLog(logPath));
  ASSERT_TRUE(server->start("127.0.0.1", 0, 0, &error)) << error;
}

std::unique_ptr<Player> LobbyRun::MakePlayer(const std::string& name, const std::string& address) {
  auto p = std::make_unique<Player>();
  p->name = name;
  p->address = address;
  EXPECT_TRUE(p->display.ok()) << "Xvfb did not start";
  for (const char* file : {HWGCHAN, TESSERA_LIBRARY, HWGC_LIBRARY, WXUI_LIBRARY, HWGCG_LIBRARY, LOBBY_KORVC})
    EXPECT_TRUE(p->folder.add(file)) << file;
  std::ofstream(p->folder.path() + "/LobbyKORVC.ini")
      << "[HWGC]\ntitle=Korvane\nlobbyDll=libLobbyKORVC.so\nchatServer=127.0.0.1\nchatPort=" << server->chatPort()
      << "\nchatRoom=2\nmetaServer=127.0.0.1\nmetaPort=" << server->metaPort() << "\n";
  p->run.program = p->folder.path() + "/hwgchan";
  p->run.work = p->folder.path() + "/work";
  p->run.args = {"LobbyKORVC.ini"};
  p->run.env = {"KORVANE_NET_ADDRESS=" + address};
  fs::create_directories(p->run.work + "/registry");
  EXPECT_TRUE(updatetest::PrepareClientRun(*server, p->folder, p->run.work + "/registry", dir->path() + "/mirror"));

  std::string folder = "/tmp/korv-game-XXXXXX";
  // Replaces the X's in place, so the name is final only after this call.
  EXPECT_TRUE(::mkdtemp(folder.data()));
  p->game = folder;
  fs::create_directories(folder + "/data/map_desc");
  fs::copy_file(STAND_IN_GAME, folder + "/korvc");
  const std::string maps = testsupport::RunDir() + "/data/map_desc";
  EXPECT_TRUE(fs::is_directory(maps)) << maps << " is missing (make data)";
  std::error_code ec;
  // With an error code, a missing folder gives an empty loop instead of an exception; the check
  // above has already reported it.
  for (const auto& entry : fs::directory_iterator(maps, ec))
    fs::copy_file(entry.path(), folder + "/data/map_desc/" + entry.path().filename().string());
  // Needs run.work and game set, and names the program just copied in.
  p->Install("korvc");
  return p;
}

}  // namespace lobbyrun
