// Network games of two players from the game's own menus, each player a whole game in a process of
// its own (net_menu_peer): every map of the create page starts its mission with its isle on both
// peers, games with computer players start with them, and a saved game that the host left, and the
// guest won, is resumed by both and starts.
// Logs and pictures: build/test-output/net/menu/.
#include <gtest/gtest.h>
#include <signal.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "PeerLogs.h"
#include "platform/net/NetAddress.h"
#include "platform/process/Process.h"
#include "support/BlockIp.h"
#include "support/ProcessWait.h"
#include "support/TestSupport.h"

namespace {
// Unity batches put this file beside the other tests of the folder.
namespace netmenu {

using peerlogs::ReadText;
using peerlogs::Tail;

constexpr int kHost = 10, kGuest = 11;

struct Player {
  std::string dir, role, phase;
  pproc::Process proc;
  std::string LogPath() const { return dir + role + "-" + phase + ".log"; }
  std::string Log() const { return ReadText(LogPath()); }
  bool WaitFor(const std::string& text, int ms = testsupport::kStartupTimeoutMs) const {
    return testsupport::WaitForTextWhileRunning(proc, LogPath(), text, ms);
  }
  ~Player() {
    if (proc.pid > 0) {
      if (pproc::IsRunning(proc)) kill(proc.pid, SIGTERM);
      testsupport::WaitOrKill(&proc, testsupport::kEndTimeoutMs);
    }
  }
};

std::string RunDirOf(const std::string& name) {
  std::string dir = testsupport::TestOutputRoot() + "/net/menu/" + name + "/";
  std::error_code ec;
  std::filesystem::remove_all(dir, ec);
  std::filesystem::create_directories(dir);
  return dir;
}

::testing::AssertionResult Start(Player* p, const std::string& dir, const std::string& role, const std::string& phase,
                                 const std::string& map, const std::vector<std::string>& extra = {}) {
  p->dir = dir;
  p->role = role;
  p->phase = phase;
  setenv("KORVANE_NET_ADDRESS", pnet::IpText(testsupport::BlockIp(role == "host" ? kHost : kGuest)).c_str(), 1);
  setenv("KORVANE_NET_SCAN", pnet::IpText(testsupport::BlockIp(kHost)).c_str(), 1);
  std::vector<std::string> args = {"--role", role, "--phase", phase, "--out", dir, "--map", map,
                                   "--limit", std::to_string(peerlogs::kPeerLimitSeconds)};
  args.insert(args.end(), extra.begin(), extra.end());
  const bool started = pproc::Start(testsupport::TestProgram("net_menu_peer"), args, dir, &p->proc);
  unsetenv("KORVANE_NET_ADDRESS");
  unsetenv("KORVANE_NET_SCAN");
  if (!started) return ::testing::AssertionFailure() << "net_menu_peer did not start";
  return ::testing::AssertionSuccess();
}

// "PEER: mission M as player P: N entities, C clusters, D entities drawn": the player's own units
// and buildings, the isles' terrain and what the first frames drew around its headquarters.
void ExpectWorld(const Player& p, const std::string& mission, int player) {
  const std::string log = p.Log();
  const std::string said = "PEER: mission " + mission + " as player " + std::to_string(player) + ": ";
  const size_t at = log.find(said);
  ASSERT_NE(at, std::string::npos) << Tail(log);
  int entities = 0, clusters = 0, drawn = 0;
  ASSERT_EQ(std::sscanf(log.c_str() + at + said.size(), "%d entities, %d clusters, %d", &entities, &clusters, &drawn), 3);
  EXPECT_GT(entities, 0) << "no units or buildings of its own";
  EXPECT_GT(clusters, 0) << "an empty world";
  EXPECT_GT(drawn, 0) << "nothing drawn around the headquarters";
}

// Both in the mission with their worlds, then ended as the test ends a peer.
void ExpectBothInTheMissionAndEnd(Player* host, Player* guest, const std::string& map) {
  for (const Player* p : {host, guest})
    ASSERT_TRUE(p->WaitFor("PEER: in the mission", 2 * testsupport::kStartupTimeoutMs)) << p->role << ":\n" << Tail(p->Log());
  ExpectWorld(*host, map, 0);
  ExpectWorld(*guest, map, 1);
  for (Player* p : {host, guest}) {
    kill(p->proc.pid, SIGTERM);
    EXPECT_EQ(testsupport::WaitOrKill(&p->proc, testsupport::kEndTimeoutMs), 0) << p->role << ":\n" << Tail(p->Log());
  }
}

class NetMenuMap : public ::testing::TestWithParam<const char*> {};

TEST_P(NetMenuMap, StartsItsMissionWithItsIsleOnBothPeers) {
  if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no display";
  const std::string map = GetParam();
  const std::string dir = RunDirOf(map);
  Player host, guest;
  ASSERT_TRUE(Start(&host, dir, "host", "start", map));
  ASSERT_TRUE(host.WaitFor("PEER: listening on " + map)) << Tail(host.Log());
  ASSERT_TRUE(Start(&guest, dir, "guest", "start", map));
  ExpectBothInTheMissionAndEnd(&host, &guest, map);
}

INSTANTIATE_TEST_SUITE_P(CreatePage, NetMenuMap, ::testing::Values("Demo Isles", "Eight Isles", "Skirmish"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                           std::string name = info.param;
                           std::erase(name, ' ');
                           return name;
                         });

// The host runs the computer players; they send the session nothing. A host alone with three and a
// host and guest with one start the mission, and every peer has the computer players with their
// units and buildings.
struct ComputerGame {
  const char* name;
  const char* map;
  int players, computers;
};

void PrintTo(const ComputerGame& g, std::ostream* os) { *os << g.name; }

class NetMenuComputers : public ::testing::TestWithParam<ComputerGame> {};

// "PEER: computer players: P (E entities) ...": the count of them, each with entities of its own.
void ExpectComputers(const Player& p, int computers) {
  const std::string log = p.Log();
  const std::string said = "PEER: computer players:";
  const size_t at = log.find(said);
  ASSERT_NE(at, std::string::npos) << Tail(log);
  std::istringstream line(log.substr(at + said.size(), log.find('\n', at) - at - said.size()));
  int found = 0, id = 0, entities = 0;
  char open = 0;
  std::string word;
  while (line >> id >> open >> entities >> word) {
    ++found;
    EXPECT_GT(entities, 0) << p.role << ": computer player " << id << " has nothing";
  }
  EXPECT_EQ(found, computers) << p.role << ":\n" << Tail(log);
}

TEST_P(NetMenuComputers, StartTheMissionWithTheComputerPlayersInIt) {
  if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no display";
  const ComputerGame& g = GetParam();
  const std::string dir = RunDirOf(std::string("computers-") + g.name);
  const std::vector<std::string> extra = {"--players", std::to_string(g.players), "--computers",
                                          std::to_string(g.computers)};
  const bool guestToo = g.players - g.computers > 1;
  Player host, guest;
  ASSERT_TRUE(Start(&host, dir, "host", "start", g.map, extra));
  ASSERT_TRUE(host.WaitFor("PEER: computer players in the room")) << Tail(host.Log());
  if (guestToo) {
    ASSERT_TRUE(Start(&guest, dir, "guest", "start", g.map, extra));
  }
  std::vector<Player*> peers = {&host};
  if (guestToo) peers.push_back(&guest);
  for (Player* p : peers) {
    ASSERT_TRUE(p->WaitFor("PEER: in the mission", 2 * testsupport::kStartupTimeoutMs)) << p->role << ":\n" << Tail(p->Log());
    ExpectComputers(*p, g.computers);
  }
  ExpectWorld(host, g.map, 0);
  if (guestToo) ExpectWorld(guest, g.map, 1);
  for (Player* p : peers) {
    kill(p->proc.pid, SIGTERM);
    EXPECT_EQ(testsupport::WaitOrKill(&p->proc, testsupport::kEndTimeoutMs), 0) << p->role << ":\n" << Tail(p->Log());
  }
}

INSTANTIATE_TEST_SUITE_P(CreatePage, NetMenuComputers,
                         ::testing::Values(ComputerGame{"HostAloneWithThree", "Skirmish", 4, 3},
                                           ComputerGame{"HostGuestAndOne", "Demo Isles", 3, 1}),
                         [](const ::testing::TestParamInfo<ComputerGame>& info) { return std::string(info.param.name); });

// Host and guest play, save together, the host leaves the game (its program ends); the guest sees
// its alliance's victory and goes back to the main menu, where nothing of the ended mission may be
// pointed at any more; then the host starts again and both resume the save through "Resume a game"
// and go into the mission.
TEST(NetMenu, AResumeAfterTheHostLeftStartsOnBothPeers) {
  if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no display";
  const std::string map = "Demo Isles";
  const std::string dir = RunDirOf("resume");
  Player host, guest, resumedHost;
  ASSERT_TRUE(Start(&host, dir, "host", "play", map));
  ASSERT_TRUE(host.WaitFor("PEER: listening on " + map)) << Tail(host.Log());
  ASSERT_TRUE(Start(&guest, dir, "guest", "victory", map));
  ASSERT_TRUE(guest.WaitFor("PEER: the mouse is on an entity of its own", 2 * testsupport::kStartupTimeoutMs))
      << Tail(guest.Log());
  for (const Player* p : {&host, &guest})
    ASSERT_TRUE(p->WaitFor("PEER: saved", testsupport::kStartupTimeoutMs)) << p->role << ":\n" << Tail(p->Log());
  std::ofstream(dir + "host-may-leave").put('\n');
  ASSERT_TRUE(host.WaitFor("PEER: left", testsupport::kStartupTimeoutMs)) << Tail(host.Log());
  EXPECT_EQ(testsupport::WaitOrKill(&host.proc, testsupport::kEndTimeoutMs), 0) << Tail(host.Log());
  ASSERT_TRUE(guest.WaitFor("PEER: main menu after the victory", testsupport::kStartupTimeoutMs)) << Tail(guest.Log());
  EXPECT_NE(guest.Log().find("PEER: statistics: Your alliance has won."), std::string::npos) << Tail(guest.Log());
  EXPECT_NE(guest.Log().find("the ended mission's entities forgotten"), std::string::npos) << Tail(guest.Log());

  ASSERT_TRUE(Start(&resumedHost, dir, "host", "resume", map));
  ExpectBothInTheMissionAndEnd(&resumedHost, &guest, map);
}

}  // namespace netmenu
}  // namespace
