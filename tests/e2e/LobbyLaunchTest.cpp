// The game as the lobby plug-in starts it: two programs, each in a program directory of its own with
// its netgame.ini and its own loopback address, started with "-P netgame.ini -IP <lobby>", next to a
// fake lobby endpoint of the test. Each reads its file and opens its session on its own: the host
// listens, the guest connects to the first player's address. Logs and the endpoint's record of
// datagrams: build/test-output/net/lobby/launch/.
#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/net/NetAddress.h"
#include "platform/net/NetStack.h"
#include "platform/process/Process.h"
#include "platform/registry/Registry.h"
#include "support/ProcessWait.h"
#include "support/TestSupport.h"

namespace {
namespace lobbylaunch {

namespace fs = std::filesystem;

std::string ReadText(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// An address of this process's own 127.x.y.0/24 block, so that test runs side by side never meet.
uint32_t BlockIp(int host) {
  const unsigned pid = unsigned(getpid());
  int x = int((pid >> 8) & 0xFF), y = int(pid & 0xFF);
  if (x == 0 && y < 2) x = 200;
  return pnet::MakeIp(127, x, y, host);
}

// What the plug-in writes for a room of two, the host first.
std::string NetGameIni(bool host, uint32_t hostIp, uint32_t guestIp) {
  std::string t;
  auto line = [&t](const std::string& key, const std::string& value) { t += key + "=" + value + "\r\n"; };
  line("GameID", "0");
  line("GameName", "Evening");
  line("MapSet", "multi");
  line("GameParamName", "skirmish");
  line("ProductID", "4");
  line("NumberOfPlayers", "2");
  line("ViewModeAllowed", "false");
  line("MaximumNumberOfPlayers", "4");
  line("PlayerID0", "1000");
  line("PlayerIP0", pnet::IpText(hostIp));
  line("Player0", "");
  line("PlayerID1", "1001");
  line("PlayerIP1", pnet::IpText(guestIp));
  line("Player1", "");
  line("LocalPlayerNickname", host ? "Anna" : "Bert");
  line("LocalPlayerCreator", host ? "true" : "false");
  line("LocalPlayerTeamID", host ? "0" : "1");
  line("LocalPlayerIslandID", host ? "0" : "1");
  line("TurnTime", "0");
  line("CombatMode", "Normal");
  line("TechLevel", "Basic");
  line("GameSpeed", "0");
  line("UnitLimit", "-1");
  return t;
}

const char* kSettings = "Software\\Harwick\\Korvane-TVC-VARiza\\Settings";

void StoreDisplaySettings(const fs::path& registry) {
  preg::SetRegistryDir(registry.string());
  ASSERT_TRUE(preg::CreateKey(preg::Root::CurrentUser, kSettings));
  preg::SetDword(preg::Root::CurrentUser, kSettings, "RunWindowed", 1);
  preg::SetString(preg::Root::CurrentUser, kSettings, "DirectDrawDevice", "display (Primary Display Driver)");
  preg::SetString(preg::Root::CurrentUser, kSettings, "Direct3DDevice", "Direct3D HAL");
  preg::SetString(preg::Root::CurrentUser, kSettings, "GraphicsMode", "640x480");
  preg::SetDword(preg::Root::CurrentUser, kSettings, "ZBuffer", 0);
  preg::SetDword(preg::Root::CurrentUser, kSettings, "RenderDepth", 0);
  preg::SetDword(preg::Root::CurrentUser, kSettings, "Refresh", 0);
  preg::SetRegistryDir("");
}

TEST(LobbyLaunch, EachGameReadsItsFileAndConnectsOnItsOwn) {
  const fs::path runDir = fs::path(pproc::ExecutableDir()) / ".." / "run";
  if (!fs::exists(runDir / "korvc") || !fs::exists(runDir / "data" / "system.fs"))
    GTEST_SKIP() << "korvc or the demo data is not built";
  const fs::path out = testsupport::TestOutputDir("net/lobby/launch");
  testsupport::TempProgramDir root;
  const uint32_t ip[2] = {BlockIp(40), BlockIp(41)};

  pnet::Stack lobbyStack;
  lobbyStack.SetLocalIp(BlockIp(39));
  const int lobbySocket = lobbyStack.Open(0);
  pnet::Address lobbyAt;
  ASSERT_GE(lobbySocket, 0);
  ASSERT_TRUE(lobbyStack.BoundAddress(lobbySocket, &lobbyAt));
  std::mutex lock;
  std::vector<std::pair<pnet::Address, std::vector<uint8_t>>> record;
  std::atomic<bool> stop{false};
  std::thread listener([&] {
    while (!stop) {
      uint8_t buffer[256];
      pnet::Address from;
      const int n = lobbyStack.RecvFrom(lobbySocket, buffer, sizeof buffer, &from);
      if (n < 0) {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        continue;
      }
      std::lock_guard<std::mutex> hold(lock);
      record.push_back({from, std::vector<uint8_t>(buffer, buffer + n)});
    }
  });

  pproc::Process procs[2];
  fs::path dirs[2];
  const std::string endpoint = pnet::IpText(lobbyAt.ip) + ":" + std::to_string(lobbyAt.port);
  for (int id = 0; id < 2; ++id) {
    dirs[id] = fs::path(root.path()) / (id == 0 ? "host" : "guest");
    fs::create_directories(dirs[id] / "data");
    fs::copy_file(runDir / "korvc", dirs[id] / "korvc");
    fs::copy_file(runDir / "data" / "system.fs", dirs[id] / "data" / "system.fs");
    std::ofstream(dirs[id] / "netgame.ini", std::ios::binary) << NetGameIni(id == 0, ip[0], ip[1]);
    StoreDisplaySettings(dirs[id] / "registry");
    setenv("KORVANE_REGISTRY_DIR", (dirs[id] / "registry").c_str(), 1);
    setenv("KORVANE_NET_ADDRESS", pnet::IpText(ip[id]).c_str(), 1);
    setenv("KORVANE_NO_SHELL", "1", 1);
    setenv("KORVANE_NO_DIALOGS", "1", 1);
    ASSERT_TRUE(pproc::Start((dirs[id] / "korvc").string(), {"-P", "netgame.ini", "-IP", endpoint}, dirs[id].string(),
                             &procs[id]));
  }
  for (const char* v : {"KORVANE_REGISTRY_DIR", "KORVANE_NET_ADDRESS"}) unsetenv(v);
  bool up = true;
  for (int id = 0; id < 2; ++id)
    up = up && testsupport::WaitForPathWhileRunning(procs[id], (dirs[id] / "save" / "save0010").string(),
                                                    testsupport::kStartupTimeoutMs);
  // A few seconds of frames: the pump's connection steps.
  std::this_thread::sleep_for(std::chrono::seconds(3));
  int codes[2];
  for (int id = 0; id < 2; ++id) {
    if (procs[id].pid > 0 && pproc::IsRunning(procs[id])) kill(procs[id].pid, SIGTERM);
    codes[id] = testsupport::WaitOrKill(&procs[id], testsupport::kEndTimeoutMs);
  }
  stop = true;
  listener.join();
  lobbyStack.Close(lobbySocket);

  std::ofstream lines(out / "lobby_datagrams.txt");
  for (const auto& [from, bytes] : record)
    lines << "from " << pnet::IpText(from.ip) << ":" << from.port << " bytes " << bytes.size() << " type "
          << (bytes.size() >= 4 ? bytes[2] | bytes[3] << 8 : -1) << "\n";
  lines.close();
  std::string net[2];
  for (int id = 0; id < 2; ++id) {
    const std::string name = id == 0 ? "host" : "guest";
    for (const char* log : {"net.log", "log.log"})
      fs::copy_file(dirs[id] / "logs" / log, out / (name + "_" + log), fs::copy_options::overwrite_existing);
    net[id] = ReadText(dirs[id] / "logs" / "net.log");
  }
  ASSERT_TRUE(up) << net[0] << "\n" << net[1];
  for (int id = 0; id < 2; ++id) {
    SCOPED_TRACE(id == 0 ? "host" : "guest");
    EXPECT_EQ(codes[id], 0);
    EXPECT_NE(net[id].find("\nLobby: Number of players = 2"), std::string::npos) << net[id];
    EXPECT_NE(net[id].find("\nLOBBY: MyLobby ID = " + std::to_string(1000 + id)), std::string::npos) << net[id];
  }
  EXPECT_NE(net[0].find("\nLOBBY: Server listening !"), std::string::npos) << net[0];
  EXPECT_NE(net[1].find("\nLOBBY: Trying connect to " + pnet::IpText(ip[0]) + "!"), std::string::npos) << net[1];
  // Whatever reached the lobby came from the two games, as notifications of 24 bytes.
  for (const auto& [from, bytes] : record) {
    EXPECT_TRUE(from.ip == ip[0] || from.ip == ip[1]) << pnet::IpText(from.ip);
    EXPECT_EQ(bytes.size(), 24u);
  }
}

}  // namespace lobbylaunch
}  // namespace
