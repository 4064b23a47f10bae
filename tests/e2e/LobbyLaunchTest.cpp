// The game as the lobby plug-in starts it: two programs, each in a program directory of its own with
// its netgame.ini and its own loopback address, started with "-P netgame.ini -IP <lobby>", next to a
// fake lobby endpoint of the test. Each reads its file and opens its session on its own: the host
// listens, the guest connects to the first player's address, both meet in the room, the host's start
// button takes both into the mission and closing the windows ends the game. Logs and the endpoint's
// record of datagrams: build/test-output/net/lobby/launch/.
#include <gtest/gtest.h>

#include <dlfcn.h>
#include <signal.h>
#include <unistd.h>

#include <cstring>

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
#include "support/OwnDisplay.h"
#include "support/PngWriter.h"
#include "support/ProcessWait.h"
#include "support/TestSupport.h"

// Xlib's macros (None, Bool, Status) last, after every other header.
#include <X11/Xlib.h>
#include <X11/Xatom.h>
#include <X11/Xutil.h>

#include "e2e/GameWindows.h"

namespace {
namespace lobbylaunch {

using e2ewin::FindGameWindow;
using e2ewin::GrabWindow;
using e2ewin::IgnoreXError;
using e2ewin::XTestMouse;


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

// Writes the window's picture to `file`.
void Picture(Display* dpy, Window win, const std::string& file) {
  XRaiseWindow(dpy, win);
  XSync(dpy, False);
  // The game draws the raised window anew on its next frames.
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  int width = 0, height = 0;
  const std::vector<uint32_t> shot = GrabWindow(dpy, win, &width, &height);
  if (!shot.empty()) testsupport::WritePng(file, uint32_t(width), uint32_t(height), shot.data());
}

void CloseWindow(Display* dpy, Window win) {
  XEvent close{};
  close.xclient.type = ClientMessage;
  close.xclient.window = win;
  close.xclient.message_type = XInternAtom(dpy, "WM_PROTOCOLS", False);
  close.xclient.format = 32;
  close.xclient.data.l[0] = long(XInternAtom(dpy, "WM_DELETE_WINDOW", False));
  XSendEvent(dpy, win, False, NoEventMask, &close);
  XSync(dpy, False);
}

// The notification's type (the 16 bits after the first two).
int DatagramType(const std::vector<uint8_t>& bytes) { return bytes.size() >= 4 ? bytes[2] | bytes[3] << 8 : -1; }

TEST(LobbyLaunch, BothGamesMeetInTheRoomStartTheMissionAndReportTheEnd) {
  const fs::path runDir = fs::path(pproc::ExecutableDir()) / ".." / "run";
  if (!fs::exists(runDir / "korvc") || !fs::exists(runDir / "data" / "system.fs"))
    GTEST_SKIP() << "korvc or the demo data is not built";
  XTestMouse mouse;
  if (!mouse.button) GTEST_SKIP() << "no XTest library";
  // Both windows on a display of the test's own: no other run's window takes the click.
  testsupport::OwnDisplay own;
  ASSERT_TRUE(own.ok()) << "Xvfb did not start";
  const char* oldDisplay = std::getenv("DISPLAY");
  const std::string keptDisplay = oldDisplay ? oldDisplay : "";
  setenv("DISPLAY", own.name().c_str(), 1);
  Display* dpy = XOpenDisplay(nullptr);
  ASSERT_NE(dpy, nullptr);
  XSetErrorHandler(&IgnoreXError);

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
  // True once the endpoint has a datagram of the type from each game; gives up after the time.
  auto waitForType = [&](int type, int timeoutMs) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
      bool seen[2] = {false, false};
      {
        std::lock_guard<std::mutex> hold(lock);
        for (const auto& [from, bytes] : record)
          for (int id = 0; id < 2; ++id) seen[id] = seen[id] || (from.ip == ip[id] && DatagramType(bytes) == type);
      }
      if (seen[0] && seen[1]) return true;
      if (std::chrono::steady_clock::now() > until) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
  };

  pproc::Process procs[2];
  fs::path dirs[2];
  const std::string endpoint = pnet::IpText(lobbyAt.ip) + ":" + std::to_string(lobbyAt.port);
  setenv("KORVANE_LOG_STDERR", "1", 1);  // the log's lines on stderr as they are written
  for (int id = 0; id < 2; ++id) {
    dirs[id] = fs::path(root.path()) / (id == 0 ? "host" : "guest");
    fs::create_directories(dirs[id]);
    fs::copy_file(runDir / "korvc", dirs[id] / "korvc");
    // The archive and what is read beside it (map descriptions among them).
    fs::copy(runDir / "data", dirs[id] / "data", fs::copy_options::recursive);
    std::ofstream(dirs[id] / "netgame.ini", std::ios::binary) << NetGameIni(id == 0, ip[0], ip[1]);
    StoreDisplaySettings(dirs[id] / "registry");
    setenv("KORVANE_REGISTRY_DIR", (dirs[id] / "registry").c_str(), 1);
    setenv("KORVANE_NET_ADDRESS", pnet::IpText(ip[id]).c_str(), 1);
    setenv("KORVANE_NO_SHELL", "1", 1);
    setenv("KORVANE_NO_DIALOGS", "1", 1);
    ASSERT_TRUE(pproc::Start("/bin/bash", {"-c", "exec ./korvc -P netgame.ini -IP " + endpoint + " 2>stderr.txt"},
                             dirs[id].string(), &procs[id]));
  }
  for (const char* v : {"KORVANE_REGISTRY_DIR", "KORVANE_NET_ADDRESS", "KORVANE_LOG_STDERR"}) unsetenv(v);
  const std::string err[2] = {(dirs[0] / "stderr.txt").string(), (dirs[1] / "stderr.txt").string()};
  const int kWaitMs = testsupport::kStartupTimeoutMs;

  // The room: the host has the guest's row with the guest's alliance (1, from its file).
  const bool met =
      testsupport::WaitForTextWhileRunning(procs[0], err[0], "WS: Receive WSMSG_CHNG_ALLIANCE from == 1 , alliance = 1",
                                           kWaitMs) &&
      testsupport::WaitForTextWhileRunning(procs[1], err[1], "WS: Receive WSMSG_CHNG_ALLIANCE from == 0", kWaitMs) &&
      testsupport::WaitForTextWhileRunning(procs[0], err[0], "crBeginFrame: used ", kWaitMs);
  Window win[2] = {0, 0};
  for (int tries = 0; met && tries < 100 && !(win[0] && win[1]); ++tries) {
    for (int id = 0; id < 2; ++id)
      if (!win[id]) win[id] = FindGameWindow(dpy, DefaultRootWindow(dpy), procs[id].pid);
    if (!(win[0] && win[1])) std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  if (win[0]) Picture(dpy, win[0], (out / "host_room.png").string());
  // The host's start button (611, 617 to 791, 657 on the 1024 x 768 grid) on its 640 x 480 window.
  // A click that went nowhere (the window not yet taking input) is given again.
  bool started = false;
  for (int tries = 0; win[0] && tries < 10 && !started && pproc::IsRunning(procs[0]); ++tries) {
    mouse.Click(dpy, win[0], 701 * 640 / 1024, 637 * 480 / 768);
    started = testsupport::WaitForTextWhileRunning(procs[0], err[0], "GS: the room starts with 2 players", 5000);
  }
  // Both set up the mission and report it to the lobby.
  const bool running = started && waitForType(600, 4 * kWaitMs);
  for (int id = 0; id < 2; ++id)
    if (win[id]) Picture(dpy, win[id], (out / (id == 0 ? "host_end.png" : "guest_end.png")).string());
  // Closing the windows ends the game, each program telling the lobby.
  for (int id = 0; id < 2; ++id)
    if (win[id]) CloseWindow(dpy, win[id]);
  int codes[2];
  for (int id = 0; id < 2; ++id) codes[id] = testsupport::WaitOrKill(&procs[id], testsupport::kEndTimeoutMs);
  const bool ended = running && waitForType(2001, 10000);
  XCloseDisplay(dpy);
  if (keptDisplay.empty())
    unsetenv("DISPLAY");
  else
    setenv("DISPLAY", keptDisplay.c_str(), 1);
  stop = true;
  listener.join();
  lobbyStack.Close(lobbySocket);

  std::ofstream lines(out / "lobby_datagrams.txt");
  for (const auto& [from, bytes] : record)
    lines << "from " << pnet::IpText(from.ip) << ":" << from.port << " bytes " << bytes.size() << " type "
          << DatagramType(bytes) << "\n";
  lines.close();
  std::string net[2];
  for (int id = 0; id < 2; ++id) {
    const std::string name = id == 0 ? "host" : "guest";
    if (fs::exists(dirs[id] / "stderr.txt"))
      fs::copy_file(dirs[id] / "stderr.txt", out / (name + "_stderr.txt"), fs::copy_options::overwrite_existing);
    for (const char* log : {"net.log", "log.log"})
      if (fs::exists(dirs[id] / "logs" / log))
        fs::copy_file(dirs[id] / "logs" / log, out / (name + "_" + log), fs::copy_options::overwrite_existing);
    net[id] = ReadText(dirs[id] / "logs" / "net.log");
  }
  ASSERT_TRUE(met) << net[0] << "\n" << net[1];
  for (int id = 0; id < 2; ++id) {
    SCOPED_TRACE(id == 0 ? "host" : "guest");
    EXPECT_NE(win[id], 0u) << "no game window on the display";
    EXPECT_EQ(codes[id], 0);
    EXPECT_NE(net[id].find("\nLobby: Number of players = 2"), std::string::npos) << net[id];
    EXPECT_NE(net[id].find("\nLOBBY: MyLobby ID = " + std::to_string(1000 + id)), std::string::npos) << net[id];
  }
  EXPECT_NE(net[0].find("\nLOBBY: Server listening !"), std::string::npos) << net[0];
  EXPECT_NE(net[1].find("\nLOBBY: Trying connect to " + pnet::IpText(ip[0]) + "!"), std::string::npos) << net[1];
  EXPECT_TRUE(started) << "the host's start button did not start the room (see " << out.string() << ")";
  EXPECT_TRUE(running) << "not both games reported status 600 (see " << out.string() << "/lobby_datagrams.txt)";
  EXPECT_TRUE(ended) << "not both games reported the end, 2001 (see " << out.string() << "/lobby_datagrams.txt)";
  // Whatever reached the lobby came from the two games, as notifications of 24 bytes; each game
  // reported its status once, with its own lobby id, before its end.
  for (int id = 0; id < 2; ++id) {
    int status = 0, endAt = -1, statusAt = -1, at = 0;
    for (const auto& [from, bytes] : record) {
      ++at;
      if (from.ip != ip[id] || bytes.size() != 24) continue;
      if (DatagramType(bytes) == 600) {
        ++status;
        statusAt = at;
        uint32_t value = 0;
        std::memcpy(&value, bytes.data() + 20, 4);
        EXPECT_EQ(value, uint32_t(1000 + id));
      }
      if (DatagramType(bytes) == 2001) endAt = at;
    }
    EXPECT_EQ(status, 1) << "game " << id;
    EXPECT_LT(statusAt, endAt) << "game " << id;
  }
  for (const auto& [from, bytes] : record) {
    EXPECT_TRUE(from.ip == ip[0] || from.ip == ip[1]) << pnet::IpText(from.ip);
    EXPECT_EQ(bytes.size(), 24u);
  }
}

}  // namespace lobbylaunch
}  // namespace
