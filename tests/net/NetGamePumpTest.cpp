// The game message pump with one game process per peer (net_game_peer: the game library, its one
// GameServer), each on its own loopback address and with faults on its data datagrams: four peers
// chat to all and to one player, peer 3 sends malformed messages, every peer changes its unit,
// and the host is killed in the middle of the changes. The survivors change host, send their
// changes again with their old SafeIDs, and nobody applies one twice; a self-destruct of another
// player's unit is refused. Chat transcripts and logs: build/test-output/net/pump/.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "NetTestPeer.h"
#include "PeerLogs.h"
#include "net/GameMessages.h"
#include "platform/process/Process.h"
#include "support/GameMessageSamples.h"
#include "support/ProcessWait.h"
#include "support/TestSupport.h"

namespace {
// Unity batches put this file beside the other tests of the folder.
namespace gamepump {

constexpr int kPeers = 4;
constexpr int kLines = 12;
constexpr int kChanges = 100;

std::string ReadText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

std::vector<std::string> ReadLines(const std::string& path) {
  std::ifstream in(path);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

std::string Tail(const std::string& text) { return text.substr(text.size() > 4000 ? text.size() - 4000 : 0); }

std::string Name(int id) { return "peer" + std::to_string(id); }

// Ends every started process, whatever the test's outcome.
struct Processes {
  std::vector<pproc::Process> list;
  ~Processes() {
    for (pproc::Process& p : list)
      if (p.pid > 0) testsupport::WaitOrKill(&p, 0);
  }
};

// What peer id's chat shows: every line to all, its own line to the next player and the line of
// the one before it.
std::multiset<std::string> ExpectedChat(int id) {
  std::multiset<std::string> lines;
  for (int p = 0; p < kPeers; ++p)
    for (int k = 1; k <= kLines; ++k) lines.insert("[" + Name(p) + "] " + Name(p) + " to all: line " + std::to_string(k));
  const int next = (id + 1) % kPeers, before = (id + kPeers - 1) % kPeers;
  lines.insert("[" + Name(id) + "] " + Name(id) + " to " + Name(next) + ": a word for you alone");
  lines.insert("[" + Name(before) + "] " + Name(before) + " to " + Name(id) + ": a word for you alone");
  return lines;
}

// The drop lines of peer 3's malformed messages, as the peer program makes them.
std::vector<std::string> BadMessageLines() {
  struct Bad {
    int type, at, value, resize;
  };
  const Bad bads[] = {{31, -1, 0, 1}, {18, 2, 3, 0}, {0, 2, 8, 0}, {17, 2, 2, 0}, {15, -1, 0, -1}, {22, 4, 8, 0}};
  std::vector<std::string> lines;
  for (const Bad& b : bads) {
    const size_t size = testsupport::SampleGameMessage(b.type).size() + size_t(b.resize);
    lines.push_back("\nGS: Message type " + std::to_string(b.type) + " (" + GameMessageName(b.type) + ", " +
                    std::to_string(size) + " bytes) from player 3 dropped: ");
  }
  return lines;
}

TEST(NetGamePump, FourGameProcessesChatChangeAndSurviveTheKilledHostWithNothingAppliedTwice) {
  namespace fs = std::filesystem;
  const std::string dir = testsupport::TestOutputRoot() + "/net/pump/";
  fs::remove_all(dir);
  fs::create_directories(dir);
  auto logOf = [&](int id) { return dir + Name(id) + ".log"; };
  const uint32_t hostIp = nettest::BlockIp(120);
  Processes procs;
  auto start = [&](int id) {
    const std::string address = pnet::IpText(nettest::BlockIp(120 + id));
    const std::string faults = "seed=" + std::to_string(7 + id) + ";drop kind=3 p=10;dup kind=3 p=10;reorder kind=3 p=10";
    setenv("KORVANE_NET_ADDRESS", address.c_str(), 1);
    setenv("KORVANE_NET_FAULTS", faults.c_str(), 1);
    std::vector<std::string> args = {"--id", std::to_string(id), "--peers", std::to_string(kPeers), "--out", dir,
                                     "--lines", std::to_string(kLines), "--changes", std::to_string(kChanges),
                                     "--unit", "250", "--limit", std::to_string(peerlogs::kPeerLimitSeconds)};
    if (id != 0) {
      args.push_back("--server");
      args.push_back(pnet::IpText(hostIp));
    }
    pproc::Process p;
    const bool started = pproc::Start(testsupport::TestProgram("net_game_peer"), args, "", &p);
    unsetenv("KORVANE_NET_ADDRESS");
    unsetenv("KORVANE_NET_FAULTS");
    EXPECT_TRUE(started) << testsupport::TestProgram("net_game_peer");
    procs.list.push_back(p);
    return started;
  };
  auto waitFor = [&](int id, const std::string& text, int ms) {
    return testsupport::WaitForTextWhileRunning(procs.list[size_t(id)], logOf(id), text, ms);
  };

  ASSERT_TRUE(start(0));
  ASSERT_TRUE(waitFor(0, "PEER: listening", testsupport::kWaitMs)) << ReadText(logOf(0));
  // One client after the other: client k gets slot k-1 (game id k), and client 1 creation order 1.
  for (int id = 1; id < kPeers; ++id) {
    ASSERT_TRUE(start(id));
    ASSERT_TRUE(waitFor(id, "PEER: connected to the host", testsupport::kWaitMs)) << Tail(ReadText(logOf(id)));
  }
  for (int id = 0; id < kPeers; ++id)
    ASSERT_TRUE(waitFor(id, "PEER: chat complete", testsupport::kWaitMs)) << Name(id) << ":\n" << Tail(ReadText(logOf(id)));
  // Everybody has dropped peer 3's malformed messages (what the host relays may die with it), and
  // everybody is in the middle of the changes.
  for (int id = 0; id < 3; ++id)
    for (const std::string& line : BadMessageLines())
      ASSERT_TRUE(waitFor(id, line, testsupport::kWaitMs)) << Name(id) << line << "\n" << Tail(ReadText(logOf(id)));
  for (int id = 0; id < kPeers; ++id)
    ASSERT_TRUE(waitFor(id, "PEER: changes sent 20", testsupport::kWaitMs)) << Name(id) << ":\n" << Tail(ReadText(logOf(id)));
  ASSERT_TRUE(pproc::IsRunning(procs.list[0]));
  kill(procs.list[0].pid, SIGKILL);
  pproc::Wait(&procs.list[0], testsupport::kEndTimeoutMs);
  std::ofstream(logOf(0), std::ios::app) << "\n--- the test killed this process (SIGKILL) here ---\n";

  // Each survivor says when it is done; once one has failed, the others are not waited for.
  bool failed = false;
  for (int id = 1; id < kPeers; ++id) {
    testsupport::WaitUntil(
        [&] {
          for (int other = 1; other < kPeers; ++other)
            failed = failed || ReadText(logOf(other)).find("PEER: failed") != std::string::npos;
          return failed || !pproc::IsRunning(procs.list[size_t(id)]) || ReadText(logOf(id)).find("PEER: done") != std::string::npos;
        },
        testsupport::kWaitMs, 50);
    EXPECT_NE(ReadText(logOf(id)).find("PEER: done"), std::string::npos) << Name(id) << ":\n" << Tail(ReadText(logOf(id)));
  }
  for (int id = 1; id < kPeers; ++id) {
    if (pproc::IsRunning(procs.list[size_t(id)])) kill(procs.list[size_t(id)].pid, SIGTERM);
    EXPECT_EQ(testsupport::WaitOrKill(&procs.list[size_t(id)], testsupport::kEndTimeoutMs), 0) << Name(id);
  }

  // Every transcript holds every line it should once, the host's too (it was complete before the kill).
  size_t count = 0;
  for (int id = 0; id < kPeers; ++id) {
    const std::vector<std::string> lines = ReadLines(dir + Name(id) + "_chat.txt");
    if (id == 0) count = lines.size();
    EXPECT_EQ(lines.size(), count) << Name(id);
    EXPECT_EQ(std::multiset<std::string>(lines.begin(), lines.end()), ExpectedChat(id)) << Name(id);
  }
  EXPECT_EQ(count, size_t(kPeers * kLines + 2));

  const std::string host = ReadText(logOf(0));
  for (const std::string& line : BadMessageLines()) EXPECT_NE(host.find(line), std::string::npos) << line;
  for (int id = 1; id < kPeers; ++id) {
    const std::string log = ReadText(logOf(id));
    EXPECT_EQ(log.find("PEER: failed"), std::string::npos) << Name(id) << ":\n" << Tail(log);
    EXPECT_NE(log.find("PEER: established again as game id " + std::to_string(id) + ", server 1"), std::string::npos)
        << Name(id);
    // Every survivor still knows the others' names (the chat bar shows no line of a nameless sender).
    EXPECT_NE(log.find("PEER: players: 1=peer1 2=peer2 3=peer3"), std::string::npos) << Name(id);
    // The changes of the survivors all arrived, in order, and the lost host's up to the kill.
    EXPECT_NE(log.find("PEER: changes complete"), std::string::npos) << Name(id);
    const size_t at = log.find("upgrade/speed by player:");
    std::istringstream values(at == std::string::npos ? "" : log.substr(at + 24));
    std::vector<std::string> byPlayer;
    for (std::string value; byPlayer.size() < size_t(kPeers) && values >> value;) byPlayer.push_back(value);
    const std::string last = std::to_string(kChanges) + "/" + std::to_string(kChanges / 10 % 4);
    ASSERT_EQ(byPlayer.size(), size_t(kPeers)) << Name(id);
    for (int p = 1; p < kPeers; ++p) EXPECT_EQ(byPlayer[size_t(p)], last) << Name(id) << " player " << p;
    EXPECT_NE(log.find("PEER: player 3's unit is whole"), std::string::npos) << Name(id);
    if (id != 3) {
      for (const std::string& line : BadMessageLines()) EXPECT_NE(log.find(line), std::string::npos) << Name(id) << line;
      // The good voice route after each bad message was taken.
      EXPECT_NE(log.find("\nGS: Voice routes: 00 00 00 05 00 00 00 00"), std::string::npos) << Name(id);
    }
    if (id != 2) {
      EXPECT_NE(log.find("GS: Self-destruct of entity 30000001 (player 3) from player 2 refused"), std::string::npos)
          << Name(id);
    }
  }
  // Creation order 1 took over; the others were called back to it, and every survivor sent its
  // own changes again, which whoever had them already dropped by their SafeIDs.
  const std::string first = ReadText(logOf(1));
  EXPECT_NE(first.find("NDRV: New server listening!"), std::string::npos);
  EXPECT_NE(first.find("SendAllSavedMsg: Resend sent message with SafeID"), std::string::npos);
  int skipped = 0;
  for (int id = 1; id < kPeers; ++id) {
    const std::string log = ReadText(logOf(id));
    if (id > 1) {
      EXPECT_NE(log.find("NDRV: Create new client !"), std::string::npos) << Name(id);
      EXPECT_NE(log.find("Receive NETMSG_FORCECON"), std::string::npos) << Name(id);
      // With the SafeID it had the first time.
      const size_t resend = log.find("GS: Resend own message with SafeID == ");
      ASSERT_NE(resend, std::string::npos) << Name(id);
      const std::string safeId = std::to_string(std::atoi(log.c_str() + resend + 38));
      EXPECT_LT(log.find("*** Used safeID " + safeId + " (to player 1000) ***"), resend) << Name(id) << " " << safeId;
    }
    for (size_t at = 0; (at = log.find("data skiped", at)) != std::string::npos; ++at) ++skipped;
  }
  EXPECT_GT(skipped, 0);
}

}  // namespace gamepump
}  // namespace
