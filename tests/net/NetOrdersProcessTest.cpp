// Every kind of order across the network: three game processes (net_mission_peer --orders 1), a
// host and two clients on "skirmish", each on its own loopback address, with data datagrams
// dropped, repeated and reordered in every process throughout. Over six turns the peers order
// unloads, enters and carrier changes, two shots at once by one attacker, a tube route and a
// parameter batch, services by the service unit, the airport and the Titan, a tower from its
// builder, a unit destroyed by its owner, and a move of another player's unit, which the server
// refuses. Every peer must see each result, and the state hashes must agree at every turn start.
// Logs and turn tables: build/test-output/net/orders/.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "NetTestPeer.h"
#include "PeerLogs.h"
#include "platform/net/NetStack.h"
#include "platform/process/Process.h"
#include "support/ProcessWait.h"
#include "support/TestSupport.h"

namespace {

using peerlogs::Count;
using peerlogs::Name;
using peerlogs::ReadLines;
using peerlogs::ReadText;
using peerlogs::Tail;

constexpr int kPeers = 3;
constexpr int kTurns = 6;

struct OrdersRun {
  std::string dir = testsupport::TestOutputRoot() + "/net/orders/";
  int firstHost = 190;
  std::vector<pproc::Process> procs;

  ~OrdersRun() {
    for (pproc::Process& p : procs)
      if (p.pid > 0) testsupport::WaitOrKill(&p, 0);
  }
  std::string LogOf(int id) const { return dir + Name(id) + ".log"; }
  bool Start(int id) {
    setenv("KORVANE_NET_ADDRESS", pnet::IpText(nettest::BlockIp(firstHost + id)).c_str(), 1);
    const std::string rules = "seed=" + std::to_string(41 + id) + ";drop kind=3 p=8;dup kind=3 p=8;reorder kind=3 p=8";
    setenv("KORVANE_NET_FAULTS", rules.c_str(), 1);
    std::vector<std::string> args = {"--id", std::to_string(id), "--out",    dir,
                                     "--limit", std::to_string(peerlogs::kPeerLimitSeconds),            "--turns", std::to_string(kTurns),
                                     "--orders", "1"};
    if (id != 0) args.insert(args.end(), {"--server", pnet::IpText(nettest::BlockIp(firstHost))});
    pproc::Process p;
    const bool started = pproc::Start(testsupport::TestProgram("net_mission_peer"), args, dir, &p);
    unsetenv("KORVANE_NET_ADDRESS");
    unsetenv("KORVANE_NET_FAULTS");
    procs.push_back(p);
    return started;
  }
  bool WaitFor(int id, const std::string& text, int ms) {
    return testsupport::WaitForTextWhileRunning(procs[size_t(id)], LogOf(id), text, ms);
  }
};

TEST(NetOrders, EveryKindOfOrderReachesEveryPeerAndTheStatesAgreeAtEveryTurnStart) {
  OrdersRun run;
  std::error_code ec;
  std::filesystem::remove_all(run.dir, ec);
  std::filesystem::create_directories(run.dir);
  ASSERT_TRUE(run.Start(0) && run.WaitFor(0, "PEER: listening", testsupport::kStartupTimeoutMs)) << Tail(ReadText(run.LogOf(0)));
  for (int id = 1; id < kPeers; ++id) {
    ASSERT_TRUE(run.Start(id) && run.WaitFor(id, peerlogs::kJoined, testsupport::kStartupTimeoutMs))
        << Tail(ReadText(run.LogOf(id)));
  }
  // Six turns of orders take minutes under the sanitizers on a loaded machine: the wait lasts as
  // long as the peers get on with them.
  peerlogs::PeerProgress progress({run.LogOf(0), run.LogOf(1), run.LogOf(2)});
  for (int id = 0; id < kPeers; ++id)
    ASSERT_TRUE(peerlogs::WaitForTextWhilePeersGetOn(run.procs[size_t(id)], run.LogOf(id), "PEER: done after", &progress))
        << Name(id) << ":\n" << Tail(ReadText(run.LogOf(id)));
  for (pproc::Process& p : run.procs) kill(p.pid, SIGTERM);
  for (pproc::Process& p : run.procs) testsupport::WaitOrKill(&p, testsupport::kEndTimeoutMs);

  std::string logs[kPeers];
  for (int id = 0; id < kPeers; ++id) logs[id] = ReadText(run.LogOf(id));
  // The ids every peer named alike.
  char tankId[32] = "", orionId[32] = "", buggyId[32] = "";
  bool named = false;
  for (size_t at = logs[0].find("tank "); at != std::string::npos && !named; at = logs[0].find("tank ", at + 1))
    named = std::sscanf(logs[0].c_str() + at, "tank %31[0-9a-f], orion %31[0-9a-f], buggy %31[0-9a-f]", tankId, orionId,
                        buggyId) == 3;
  ASSERT_TRUE(named) << Tail(logs[0]);
  const std::string tank = tankId, orion = orionId, buggy = buggyId;

  const char* const kinds[] = {"unload", "carrier change", "enter", "tube route", "parameter batch",
                               "repair by the service unit", "service by the airport", "tower", "destruction"};
  for (int id = 0; id < kPeers; ++id) {
    for (const char* kind : kinds)
      EXPECT_EQ(Count(logs[id], std::string("PEER: seen ") + kind + "\n"), 1) << Name(id) << " " << kind;
    // Two shots each, the second asked for while the first still flew; no peer applies one
    // twice or misses one.
    EXPECT_EQ(Count(logs[id], "Attack: Unit " + orion + " attacked unit " + tank + " "), 2) << Name(id);
    EXPECT_EQ(Count(logs[id], "Attack: Unit " + tank + " attacked unit " + orion + " "), 2) << Name(id);
  }
  // The Titan's repair came with its amount: the same health on every peer.
  const std::string serviceHead = "PEER: seen service by the titan: health ";
  const size_t serviceAt = logs[0].find(serviceHead);
  int healthBefore = -1, healthAfter = -1;
  ASSERT_NE(serviceAt, std::string::npos) << Tail(logs[0]);
  ASSERT_EQ(std::sscanf(logs[0].c_str() + serviceAt + serviceHead.size(), "%d -> %d", &healthBefore, &healthAfter), 2)
      << Tail(logs[0]);
  const std::string serviceLine =
      serviceHead + std::to_string(healthBefore) + " -> " + std::to_string(healthAfter) + "\n";
  ASSERT_EQ(logs[0].compare(serviceAt, serviceLine.size(), serviceLine), 0) << Tail(logs[0]);
  EXPECT_GT(healthAfter, healthBefore);
  for (int id = 1; id < kPeers; ++id) EXPECT_EQ(Count(logs[id], serviceLine), 1) << Name(id);
  // Nobody asked the server to create for another player, at the mission's start or later.
  EXPECT_EQ(Count(logs[0], "GS: Creation request of player"), 0) << Tail(logs[0]);
  // The second shot waited on the server until the first was over.
  EXPECT_GT(Count(logs[0], "Previous attack on progres"), 0);
  // Player 1 asked to move player 2's buggy: the host refused, and player 1 heard of it.
  EXPECT_EQ(Count(logs[0], "GS: Request of player 1 for unit " + buggy + " of player 2 refused"), 1) << Tail(logs[0]);
  EXPECT_EQ(Count(logs[1], "PEER: seen refusal\n"), 1);

  // The same world on every peer at every turn start.
  const std::vector<std::string> host = ReadLines(run.dir + Name(0) + "_turns.txt");
  ASSERT_GE(host.size(), size_t(kTurns));
  for (int id = 1; id < kPeers; ++id) {
    const std::vector<std::string> turns = ReadLines(run.dir + Name(id) + "_turns.txt");
    ASSERT_GE(turns.size(), size_t(kTurns)) << Name(id);
    for (size_t i = 0; i < std::min(host.size(), turns.size()); ++i)
      EXPECT_EQ(turns[i], host[i]) << Name(id) << " turn " << i + 1;
  }
}

}  // namespace
