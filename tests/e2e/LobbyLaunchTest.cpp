// The game as the lobby plug-in starts it: two programs, each in a program directory of its own with
// its netgame.ini and its own loopback address, started with "-P netgame.ini -IP <lobby>", next to a
// fake lobby endpoint of the test. Each reads its file and opens its session on its own: the host
// listens, the guest connects to the first player's address, both meet in the room, the host's start
// button takes both into the mission and closing the windows ends the game. Logs and the endpoint's
// record of datagrams: build/test-output/net/lobby/launch/. With logos named by the files in the
// logo cache and islands of their own: build/test-output/net/lobby/logos/.
#include <gtest/gtest.h>

#include <dlfcn.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/net/NetAddress.h"
#include "platform/net/NetStack.h"
#include "platform/process/Process.h"
#include "platform/registry/Registry.h"
#include "support/BlockIp.h"
#include "support/OwnDisplay.h"
#include "support/PngWriter.h"
#include "support/ProcessWait.h"
#include "support/TestSupport.h"
#include "support/WindowedSettings.h"

// Xlib's macros (None, Bool, Status) last, after every other header.
#include <X11/Xlib.h>
#include <X11/Xatom.h>
#include <X11/Xutil.h>

#include "e2e/GameWindows.h"

namespace {
namespace lobbylaunch {

using e2ewin::CloseWindow;
using e2ewin::FindGameWindow;
using e2ewin::GrabWindow;
using e2ewin::IgnoreXError;
using e2ewin::XTestMouse;
using testsupport::BlockIp;


namespace fs = std::filesystem;

std::string ReadText(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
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

// The file with one key's value replaced (the key added at the end when it has none).
std::string WithValue(std::string text, const std::string& key, const std::string& value) {
  const size_t at = text.find("\n" + key + "=");
  if (at == std::string::npos) return text + key + "=" + value + "\r\n";
  const size_t from = at + 2 + key.size();
  return text.replace(from, text.find('\r', from) - from, value);
}

void StoreDisplaySettings(const fs::path& registry) {
  preg::SetRegistryDir(registry.string());
  ASSERT_TRUE(testsupport::StoreWindowedSettings(640, 480));
  preg::SetRegistryDir("");
}

// A window's picture (ARGB, rows top-down; empty when it cannot be read), also written to `file`.
struct Shot {
  int width = 0, height = 0;
  std::vector<uint32_t> px;
  // Pixels of the rectangle within 40 of the colour in each channel.
  int CountNear(int l, int t, int r, int b, uint32_t rgb) const {
    int n = 0;
    for (int y = std::max(0, t); y < std::min(b, height); ++y)
      for (int x = std::max(0, l); x < std::min(r, width); ++x) {
        const uint32_t a = px[size_t(y) * size_t(width) + size_t(x)];
        bool near = true;
        for (int shift : {0, 8, 16}) near = near && std::abs(int((a >> shift) & 0xff) - int((rgb >> shift) & 0xff)) <= 40;
        n += near;
      }
    return n;
  }
};
// Taken once `ready` holds for it, as the game draws the raised window anew on its next frames; the
// last one when it does not within a minute.
Shot Picture(Display* dpy, Window win, const std::string& file, const std::function<bool(const Shot&)>& ready = nullptr) {
  Shot shot;
  testsupport::WaitUntil(
      [&] {
        XRaiseWindow(dpy, win);
        XSync(dpy, False);
        shot.px = GrabWindow(dpy, win, &shot.width, &shot.height);
        return !shot.px.empty() && (!ready || ready(shot));
      },
      testsupport::kWaitMs, 100);
  if (!shot.px.empty()) testsupport::WritePng(file, uint32_t(shot.width), uint32_t(shot.height), shot.px.data());
  return shot;
}

// The notification's type (the 16 bits after the first two).
int DatagramType(const std::vector<uint8_t>& bytes) { return bytes.size() >= 4 ? bytes[2] | bytes[3] << 8 : -1; }

// A 32 x 32 picture of one colour with a white frame, as an uncompressed 32-bit TGA.
std::string LogoTga(uint32_t rgb) {
  std::string t(18, '\0');
  t[2] = 2;
  t[12] = 32;
  t[14] = 32;
  t[16] = 32;
  t[17] = 8;
  for (int y = 0; y < 32; ++y)
    for (int x = 0; x < 32; ++x) {
      const uint32_t c = x < 2 || y < 2 || x >= 30 || y >= 30 ? 0xFFFFFFu : rgb;
      t += char(c & 0xFF);
      t += char((c >> 8) & 0xFF);
      t += char((c >> 16) & 0xFF);
      t += char(0xFF);
    }
  return t;
}

// Two games as the plug-in starts them on a display of the test's own, beside a fake lobby
// endpoint that records what reaches it: the host (0) and the guest (1).
struct LobbyLaunch : ::testing::Test {
  const fs::path runDir = fs::path(pproc::ExecutableDir()) / ".." / "run";
  XTestMouse mouse;
  std::unique_ptr<testsupport::OwnDisplay> own;
  std::string keptDisplay;
  Display* dpy = nullptr;
  testsupport::TempProgramDir root;
  const uint32_t ip[2] = {BlockIp(40), BlockIp(41)};
  pnet::Stack lobbyStack;
  int lobbySocket = -1;
  pnet::Address lobbyAt;
  std::mutex lock;
  std::vector<std::pair<pnet::Address, std::vector<uint8_t>>> record;
  std::atomic<bool> stop{false};
  std::thread listener;
  pproc::Process procs[2];
  fs::path dirs[2];
  std::string err[2];
  Window win[2] = {0, 0};

  void SetUp() override {
    if (!fs::exists(runDir / "korvc") || !fs::exists(runDir / "data" / "system.fs"))
      GTEST_SKIP() << "korvc or the demo data is not built";
    if (!mouse.button) GTEST_SKIP() << "no XTest library";
    // Both windows on a display of the test's own: no other run's window takes the click.
    own = std::make_unique<testsupport::OwnDisplay>();
    ASSERT_TRUE(own->ok()) << "Xvfb did not start";
    const char* oldDisplay = std::getenv("DISPLAY");
    keptDisplay = oldDisplay ? oldDisplay : "";
    setenv("DISPLAY", own->name().c_str(), 1);
    dpy = XOpenDisplay(nullptr);
    ASSERT_NE(dpy, nullptr);
    XSetErrorHandler(&IgnoreXError);
    lobbyStack.SetLocalIp(BlockIp(39));
    lobbySocket = lobbyStack.Open(0);
    ASSERT_GE(lobbySocket, 0);
    ASSERT_TRUE(lobbyStack.BoundAddress(lobbySocket, &lobbyAt));
    listener = std::thread([this] {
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
  }
  void TearDown() override {
    for (pproc::Process& p : procs)
      if (p.pid > 0 && pproc::IsRunning(p)) testsupport::WaitOrKill(&p, 1);
    if (dpy) XCloseDisplay(dpy);
    dpy = nullptr;
    if (own) {
      if (keptDisplay.empty())
        unsetenv("DISPLAY");
      else
        setenv("DISPLAY", keptDisplay.c_str(), 1);
    }
    stop = true;
    if (listener.joinable()) listener.join();
    if (lobbySocket >= 0) lobbyStack.Close(lobbySocket);
  }

  // Starts both games, each in a program folder of its own with its netgame.ini, the demo data and
  // the files given (relative path, bytes).
  void Start(const std::string (&ini)[2], const std::vector<std::pair<std::string, std::string>>& files = {}) {
    const std::string endpoint = pnet::IpText(lobbyAt.ip) + ":" + std::to_string(lobbyAt.port);
    setenv("KORVANE_LOG_STDERR", "1", 1);  // the log's lines on stderr as they are written
    for (int id = 0; id < 2; ++id) {
      dirs[id] = fs::path(root.path()) / (id == 0 ? "host" : "guest");
      fs::create_directories(dirs[id]);
      fs::copy_file(runDir / "korvc", dirs[id] / "korvc");
      // The archive and what is read beside it (map descriptions among them).
      fs::copy(runDir / "data", dirs[id] / "data", fs::copy_options::recursive);
      for (const auto& [rel, bytes] : files) {
        fs::create_directories((dirs[id] / rel).parent_path());
        std::ofstream(dirs[id] / rel, std::ios::binary) << bytes;
      }
      std::ofstream(dirs[id] / "netgame.ini", std::ios::binary) << ini[id];
      StoreDisplaySettings(dirs[id] / "registry");
      setenv("KORVANE_REGISTRY_DIR", (dirs[id] / "registry").c_str(), 1);
      setenv("KORVANE_NET_ADDRESS", pnet::IpText(ip[id]).c_str(), 1);
      setenv("KORVANE_NO_SHELL", "1", 1);
      setenv("KORVANE_NO_DIALOGS", "1", 1);
      ASSERT_TRUE(pproc::Start("/bin/bash", {"-c", "exec ./korvc -P netgame.ini -IP " + endpoint + " 2>stderr.txt"},
                               dirs[id].string(), &procs[id]));
      err[id] = (dirs[id] / "stderr.txt").string();
    }
    for (const char* v : {"KORVANE_REGISTRY_DIR", "KORVANE_NET_ADDRESS", "KORVANE_LOG_STDERR"}) unsetenv(v);
  }
  // Both games in the room, the host with the guest's row: their windows.
  bool MeetInTheRoom() {
    const int waitMs = testsupport::kStartupTimeoutMs;
    const bool met =
        testsupport::WaitForTextWhileRunning(procs[0], err[0],
                                             "WS: Receive WSMSG_CHNG_ALLIANCE from == 1 , alliance = 1", waitMs) &&
        testsupport::WaitForTextWhileRunning(procs[1], err[1], "WS: Receive WSMSG_CHNG_ALLIANCE from == 0", waitMs) &&
        testsupport::WaitForTextWhileRunning(procs[0], err[0], "crBeginFrame: used ", waitMs);
    if (met)
      testsupport::WaitUntil(
          [&] {
            for (int id = 0; id < 2; ++id)
              if (!win[id]) win[id] = FindGameWindow(dpy, DefaultRootWindow(dpy), procs[id].pid);
            return win[0] && win[1];
          },
          testsupport::kWaitMs, 100);
    return met;
  }
  // Clicks the host's start button (611, 617 to 791, 657 on the room's 1024 x 768 grid) on its
  // 640 x 480 window until the room starts; a click that went nowhere (the window not yet taking
  // input) is given again.
  bool PressStart() {
    bool started = false;
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(testsupport::kStartupTimeoutMs);
    while (win[0] && !started && pproc::IsRunning(procs[0]) && std::chrono::steady_clock::now() < end) {
      mouse.Click(dpy, win[0], 701 * 640 / 1024, 637 * 480 / 768);
      started = testsupport::WaitForTextWhileRunning(procs[0], err[0], "GS: the room starts with 2 players", testsupport::kWaitMs / 4);
    }
    return started;
  }
  // True once the endpoint has a datagram of the type from each game; gives up after the time.
  bool WaitForType(int type, int timeoutMs) {
    return testsupport::WaitUntil(
        [&] {
          bool seen[2] = {false, false};
          std::lock_guard<std::mutex> hold(lock);
          for (const auto& [from, bytes] : record)
            for (int id = 0; id < 2; ++id) seen[id] = seen[id] || (from.ip == ip[id] && DatagramType(bytes) == type);
          return seen[0] && seen[1];
        },
        timeoutMs, 50);
  }
  // Closes both windows (each game tells the lobby its end) and waits for the programs: their codes.
  void End(int codes[2]) {
    for (int id = 0; id < 2; ++id)
      if (win[id]) CloseWindow(dpy, win[id]);
    for (int id = 0; id < 2; ++id) codes[id] = testsupport::WaitOrKill(&procs[id], testsupport::kEndTimeoutMs);
  }
  // Keeps the logs under `out`; the programs' net.log texts.
  void KeepLogs(const fs::path& out, std::string net[2]) {
    for (int id = 0; id < 2; ++id) {
      const std::string name = id == 0 ? "host" : "guest";
      if (fs::exists(dirs[id] / "stderr.txt"))
        fs::copy_file(dirs[id] / "stderr.txt", out / (name + "_stderr.txt"), fs::copy_options::overwrite_existing);
      for (const char* log : {"net.log", "log.log"})
        if (fs::exists(dirs[id] / "logs" / log))
          fs::copy_file(dirs[id] / "logs" / log, out / (name + "_" + log), fs::copy_options::overwrite_existing);
      net[id] = ReadText(dirs[id] / "logs" / "net.log");
    }
  }
};

TEST_F(LobbyLaunch, BothGamesMeetInTheRoomStartTheMissionAndReportTheEnd) {
  const fs::path out = testsupport::TestOutputDir("net/lobby/launch");
  Start({NetGameIni(true, ip[0], ip[1]), NetGameIni(false, ip[0], ip[1])});
  const bool met = MeetInTheRoom();
  // The room fills the 640 x 480 window: its start button stands lettered above the legal strip.
  const int startL = 611 * 640 / 1024, startT = 617 * 480 / 768, startR = 791 * 640 / 1024, startB = 657 * 480 / 768;
  Shot room;
  if (win[0])
    room = Picture(dpy, win[0], (out / "host_room.png").string(), [&](const Shot& s) {
      return s.CountNear(0, 460, 320, 480, 0x3060C0) > 500 && s.CountNear(startL + 2, startT + 2, startR - 2, startB - 2, 0xD0D0D0) > 5;
    });
  const bool started = PressStart();
  // Both set up the mission and report it to the lobby.
  const bool running = started && WaitForType(600, 4 * testsupport::kStartupTimeoutMs);
  for (int id = 0; id < 2; ++id)
    if (win[id]) Picture(dpy, win[id], (out / (id == 0 ? "host_end.png" : "guest_end.png")).string());
  // Closing the windows ends the game, each program telling the lobby.
  int codes[2];
  End(codes);
  const bool ended = running && WaitForType(2001, testsupport::kWaitMs);
  stop = true;
  listener.join();

  std::ofstream lines(out / "lobby_datagrams.txt");
  for (const auto& [from, bytes] : record)
    lines << "from " << pnet::IpText(from.ip) << ":" << from.port << " bytes " << bytes.size() << " type "
          << DatagramType(bytes) << "\n";
  lines.close();
  std::string net[2];
  KeepLogs(out, net);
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
  ASSERT_EQ(room.width, 640);
  ASSERT_EQ(room.height, 480);
  EXPECT_EQ(room.CountNear(startL, startT, startR, startB, 0x3060C0), 0) << "the legal strip under the start button";
  EXPECT_GT(room.CountNear(startL + 2, startT + 2, startR - 2, startB - 2, 0xD0D0D0), 5) << "no text on the start button";
  EXPECT_GT(room.CountNear(0, 460, 320, 480, 0x3060C0), 500) << "no legal strip at the foot";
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

// The lobby's own choices reach the room: each player's logo from the lobby's list, found in the
// logo cache, and each one's island from its file; the mission gets the lobby's logos, and the
// islands' defaults for the other players.
TEST_F(LobbyLaunch, TheRoomShowsTheLobbysLogosAndIslandsAndTheMissionGetsTheLogos) {
  const fs::path out = testsupport::TestOutputDir("net/lobby/logos");
  const std::string logos[2] = {LogoTga(0xE020E0), LogoTga(0x20E0E0)};  // magenta, cyan
  std::string ini[2];
  for (int id = 0; id < 2; ++id) {
    ini[id] = NetGameIni(id == 0, ip[0], ip[1]);
    ini[id] = WithValue(ini[id], "Player0", "Anna_emblem.tga");
    ini[id] = WithValue(ini[id], "Player1", "bert-emblem.tga");
    ini[id] = WithValue(ini[id], "LocalPlayerIslandID", id == 0 ? "2" : "3");
  }
  Start(ini, {{"data/logos/logocache/Anna_emblem.tga", logos[0]}, {"data/logos/logocache/bert-emblem.tga", logos[1]}});
  const bool met = MeetInTheRoom();
  // The guest's island reaches the host before the pictures.
  const bool islands =
      met && testsupport::WaitForTextWhileRunning(procs[0], err[0], "NNN Change island for player == 1");
  // Every room shows both lobby logos in the rows' logo column (x 420-456 of the 1024 grid), Anna's
  // in the first row, Bert's in the second.
  const int l = 420 * 640 / 1024, r = 456 * 640 / 1024;
  auto row = [](int p) { return (114 + 38 * p) * 480 / 768; };
  Shot shots[2];
  for (int id = 0; id < 2; ++id)
    if (win[id])
      shots[id] = Picture(dpy, win[id], (out / (id == 0 ? "host_room.png" : "guest_room.png")).string(), [&](const Shot& s) {
        return s.CountNear(l, row(0), r, row(0) + 20, 0xE020E0) > 100 && s.CountNear(l, row(1), r, row(1) + 20, 0x20E0E0) > 100;
      });
  const bool started = PressStart();
  const bool running = started && WaitForType(600, 4 * testsupport::kStartupTimeoutMs);
  // What the mission took for its players' logos, before the programs end. A player's number in
  // the mission is its island: Anna plays 2, Bert 3, and the others have the islands' defaults.
  std::string missionLogos[2][4];
  for (int id = 0; id < 2; ++id)
    for (int player = 0; player < 4; ++player)
      missionLogos[id][player] = ReadText(dirs[id] / "data" / "temp" / ("player" + std::to_string(player) + ".tga"));
  int codes[2];
  End(codes);
  std::string net[2];
  KeepLogs(out, net);

  ASSERT_TRUE(met) << net[0] << "\n" << net[1];
  EXPECT_TRUE(islands) << net[0];
  // At its start the host's room lists Anna on "East bay" (2) and Bert on "West hill" (3).
  EXPECT_NE(net[0].find("\n WS check: Player 0 has island 2 alliance == 0"), std::string::npos) << net[0];
  EXPECT_NE(net[0].find("\n WS check: Player 1 has island 3 alliance == 1"), std::string::npos) << net[0];
  for (int id = 0; id < 2; ++id) {
    SCOPED_TRACE(id == 0 ? "host" : "guest");
    ASSERT_EQ(shots[id].width, 640);
    EXPECT_GT(shots[id].CountNear(l, row(0), r, row(0) + 20, 0xE020E0), 100);
    EXPECT_GT(shots[id].CountNear(l, row(1), r, row(1) + 20, 0x20E0E0), 100);
    EXPECT_EQ(shots[id].CountNear(l, row(0), r, row(2), 0xC03030), 0) << "a default logo in the rows";
  }
  EXPECT_TRUE(started);
  EXPECT_TRUE(running) << "not both games set up the mission";
  for (int id = 0; id < 2; ++id) {
    SCOPED_TRACE(id == 0 ? "host" : "guest");
    EXPECT_TRUE(missionLogos[id][2] == logos[0]) << "Anna's logo";
    EXPECT_TRUE(missionLogos[id][3] == logos[1]) << "Bert's logo";
    for (int player : {0, 1}) {
      EXPECT_GT(missionLogos[id][player].size(), 18u) << "player " << player << " has no default logo";
      EXPECT_NE(missionLogos[id][player], logos[0]);
    }
    EXPECT_EQ(net[id].find("CopyPlayerLogo: cannot read"), std::string::npos) << net[id];
  }
  for (int id = 0; id < 2; ++id) EXPECT_EQ(codes[id], 0);
}


// The host's start with everyone in one alliance: the room's message box stands in the host's game.
// The game draws that box in its own frames, which go on behind it: the host goes on answering, so
// the guest stays in the room past the time after which it would count the host as lost, and SIGTERM
// at the box ends the host as at any other time. The display's own boxes are another matter: these
// games answer them at once (no one watches them); GameProgram.SigtermEndsTheProgramAtAMessageBox
// keeps one standing.
TEST_F(LobbyLaunch, TheHostsRoomMessageBoxKeepsTheGuestAndSigtermEndsTheHost) {
  const fs::path out = testsupport::TestOutputDir("net/lobby/one_alliance");
  Start({NetGameIni(true, ip[0], ip[1]), WithValue(NetGameIni(false, ip[0], ip[1]), "LocalPlayerTeamID", "0")});
  const int waitMs = testsupport::kStartupTimeoutMs;
  const bool met =
      testsupport::WaitForTextWhileRunning(procs[0], err[0], "WS: Receive WSMSG_CHNG_ALLIANCE from == 1 , alliance = 0",
                                           waitMs) &&
      testsupport::WaitForTextWhileRunning(procs[1], err[1], "WS: Receive WSMSG_CHNG_ALLIANCE from == 0", waitMs) &&
      testsupport::WaitForTextWhileRunning(procs[0], err[0], "crBeginFrame: used ", waitMs);
  if (met)
    testsupport::WaitUntil([&] { return (win[0] = FindGameWindow(dpy, DefaultRootWindow(dpy), procs[0].pid)) != 0; },
                           testsupport::kWaitMs, 100);
  // The start button (as in PressStart) until the box comes.
  bool box = false;
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
  while (win[0] && !box && pproc::IsRunning(procs[0]) && std::chrono::steady_clock::now() < end) {
    mouse.Click(dpy, win[0], 701 * 640 / 1024, 637 * 480 / 768);
    box = testsupport::WaitForTextWhileRunning(procs[0], err[0], "ShowNetMessageBox: 2", testsupport::kWaitMs / 4);
  }
  if (box) Picture(dpy, win[0], (out / "host_box.png").string());
  // A guest whose host answers nothing counts it as lost after about 35 s: the wait is that time with
  // a margin, and ends early on a loss.
  const bool lost = box && testsupport::WaitUntil(
                               [&] {
                                 const std::string guest = ReadText(err[1]);
                                 return guest.find("ShowNetMessageBox: 8") != std::string::npos ||
                                        guest.find("CheckTimeouts == true") != std::string::npos ||
                                        !pproc::IsRunning(procs[0]) || !pproc::IsRunning(procs[1]);
                               },
                               45000, 200);
  const bool bothRun = pproc::IsRunning(procs[0]) && pproc::IsRunning(procs[1]);
  kill(procs[0].pid, SIGTERM);
  const int hostCode = testsupport::WaitOrKill(&procs[0], testsupport::kEndTimeoutMs);
  std::string net[2];
  KeepLogs(out, net);
  ASSERT_TRUE(met) << net[0] << "\n" << net[1];
  ASSERT_TRUE(box) << "the host's start gave no box (see " << out.string() << ")";
  EXPECT_FALSE(lost) << "the guest lost the host behind the box (see " << out.string() << ")";
  EXPECT_TRUE(bothRun);
  EXPECT_EQ(hostCode, 0) << "the host did not end on SIGTERM at the box (-2: it was killed)";
  EXPECT_NE(ReadText(err[0]).find("Ending application"), std::string::npos);
}
}  // namespace lobbylaunch
}  // namespace
