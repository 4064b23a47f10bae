// The game room with one game process per peer (net_room_peer: the game on headless OpenGL and
// the demo data), each on its own loopback address: a host and three clients meet in the room,
// choose their islands and alliances, chat, and the host starts "skirmish" on every peer. Logs and
// each peer's picture of its room (peer<N>.png): build/test-output/net/room/.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "NetTestPeer.h"
#include "PeerLogs.h"
#include "platform/process/Process.h"
#include "support/PngWriter.h"
#include "support/ProcessWait.h"

namespace {
// Unity batches put this file beside the other tests of the folder.
namespace netroom {

constexpr int kPeers = 4;

using peerlogs::Name;
using peerlogs::ReadText;
using peerlogs::Tail;

// The flags of the four rows in a peer's picture (800 x 600; rows 38 apart from 114 on the room's
// 1024 x 768 grid, the flag's cloth at x 214-224): 'b' blue (alliance 0), 'r' red, '?' neither.
std::string FlagColours(const std::string& png) {
  uint32_t w = 0, h = 0;
  std::vector<uint32_t> px;
  if (!testsupport::ReadPng(png, &w, &h, &px) || w != 800 || h != 600) return "no picture";
  auto near = [](uint32_t a, uint32_t rgb) {
    for (int shift : {0, 8, 16})
      if (std::abs(int((a >> shift) & 0xff) - int((rgb >> shift) & 0xff)) > 40) return false;
    return true;
  };
  std::string out;
  for (int p = 0; p < kPeers; ++p) {
    int blue = 0, red = 0;
    for (int y = (118 + 38 * p) * 600 / 768; y < (126 + 38 * p) * 600 / 768; ++y)
      for (int x = 214 * 800 / 1024; x < 224 * 800 / 1024; ++x) {
        blue += near(px[size_t(y) * w + size_t(x)], 0x2060E0);
        red += near(px[size_t(y) * w + size_t(x)], 0xE03020);
      }
    out += blue > 10 ? 'b' : red > 10 ? 'r' : '?';
  }
  return out;
}

// Pixels near the colour in the rows' logo column (x 420-456, y 114-266 on the grid).
int LogoPixels(const std::string& png, uint32_t rgb) {
  uint32_t w = 0, h = 0;
  std::vector<uint32_t> px;
  if (!testsupport::ReadPng(png, &w, &h, &px) || w != 800 || h != 600) return -1;
  int n = 0;
  for (int y = 114 * 600 / 768; y < 266 * 600 / 768; ++y)
    for (int x = 420 * 800 / 1024; x < 456 * 800 / 1024; ++x) {
      const uint32_t a = px[size_t(y) * w + size_t(x)];
      bool near = true;
      for (int shift : {0, 8, 16}) near = near && std::abs(int((a >> shift) & 0xff) - int((rgb >> shift) & 0xff)) <= 30;
      n += near;
    }
  return n;
}

struct RoomRun {
  std::string dir = std::string(KORV_TEST_OUTPUT_DIR) + "/net/room/";
  int firstHost = 160;
  std::vector<pproc::Process> procs;
  ~RoomRun() {
    for (pproc::Process& p : procs)
      if (p.pid > 0) {
        if (pproc::IsRunning(p)) kill(p.pid, SIGTERM);
        testsupport::WaitOrKill(&p, 5000);
      }
  }
  std::string LogOf(int id) const { return dir + Name(id) + ".log"; }
  bool Start(int id) {
    const std::string address = pnet::IpText(nettest::BlockIp(firstHost + id));
    setenv("KORVANE_NET_ADDRESS", address.c_str(), 1);
    std::vector<std::string> args = {"--id", std::to_string(id), "--out", dir, "--limit", "150"};
    if (id != 0) {
      args.push_back("--server");
      args.push_back(pnet::IpText(nettest::BlockIp(firstHost)));
    }
    pproc::Process p;
    const bool started = pproc::Start(KORV_NET_ROOM_PEER, args, dir, &p);
    unsetenv("KORVANE_NET_ADDRESS");
    EXPECT_TRUE(started) << KORV_NET_ROOM_PEER;
    procs.push_back(p);
    return started;
  }
  bool WaitFor(int id, const std::string& text, int ms) {
    return testsupport::WaitForTextWhileRunning(procs[size_t(id)], LogOf(id), text, ms);
  }
};

TEST(NetRoom, FourPeersMeetChatChooseAndStartTheMission) {
  RoomRun run;
  namespace fs = std::filesystem;
  fs::create_directories(run.dir);
  std::error_code ec;
  for (int id = 0; id < kPeers; ++id) {
    fs::remove(run.LogOf(id), ec);
    fs::remove(run.dir + Name(id) + ".png", ec);
  }
  ASSERT_TRUE(run.Start(0));
  ASSERT_TRUE(run.WaitFor(0, "PEER: listening", 60000)) << Tail(ReadText(run.LogOf(0)));
  // One after the other, so that client k gets game id k.
  for (int id = 1; id < kPeers; ++id) {
    ASSERT_TRUE(run.Start(id));
    ASSERT_TRUE(run.WaitFor(id, "PEER: connecting", 60000)) << Tail(ReadText(run.LogOf(id)));
    usleep(500000);
  }
  for (int id = 0; id < kPeers; ++id)
    ASSERT_TRUE(run.WaitFor(id, "PEER: mission running as player " + std::to_string(id), 120000))
        << Name(id) << ":\n" << Tail(ReadText(run.LogOf(id)));
  for (pproc::Process& p : run.procs) kill(p.pid, SIGTERM);
  for (int id = 0; id < kPeers; ++id)
    EXPECT_EQ(testsupport::WaitOrKill(&run.procs[size_t(id)], 10000), 0) << Name(id);

  for (int id = 0; id < kPeers; ++id) {
    SCOPED_TRACE(Name(id));
    const std::string log = ReadText(run.LogOf(id));
    EXPECT_EQ(log.find("PEER: failed"), std::string::npos) << Tail(log);
    // Every peer saw every row on its island and in its alliance, and the chat line of peer 2.
    for (int row = 0; row < kPeers; ++row)
      EXPECT_NE(log.find("PEER: row " + Name(row) + " id " + std::to_string(row) + " "), std::string::npos) << Tail(log);
    EXPECT_NE(log.find("island 3 alliance 1"), std::string::npos);
    EXPECT_NE(log.find("PEER: chat [peer2] hello from peer2"), std::string::npos) << Tail(log);
    EXPECT_NE(log.find(": multi skirmish"), std::string::npos) << Tail(log);
    // The host's position 0 comes first (blue); the others' in the order they joined here.
    const std::string flags = FlagColours(run.dir + Name(id) + ".png");
    EXPECT_EQ(flags[0], 'b') << flags;
    EXPECT_EQ(std::count(flags.begin(), flags.end(), 'b'), 2) << flags;
    EXPECT_EQ(std::count(flags.begin(), flags.end(), 'r'), 2) << flags;
    // Each row shows its island's logo: islands 0-3 are red, blue, green and yellow.
    for (uint32_t field : {0xC03030u, 0x3060C0u, 0x30A040u, 0xC0A030u})
      EXPECT_GT(LogoPixels(run.dir + Name(id) + ".png", field), 50) << std::hex << field;
  }
  // The host sent the start, every client acknowledged it.
  const std::string host = ReadText(run.LogOf(0));
  EXPECT_NE(host.find("PEER: pressing start, the room's check gives 0"), std::string::npos) << Tail(host);
  EXPECT_NE(host.find("the room starts with 4 players"), std::string::npos) << Tail(host);
}

}  // namespace netroom
}  // namespace
