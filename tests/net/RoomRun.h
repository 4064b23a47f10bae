#pragma once
// The room peers of a test, one net_room_peer process each on its own loopback address: started,
// waited for by their log lines, and ended with the test.
#include <signal.h>
#include <unistd.h>

#include <fstream>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "NetTestPeer.h"
#include "PeerLogs.h"
#include "platform/net/NetStack.h"
#include "platform/process/Process.h"
#include "support/ProcessWait.h"
#include "support/TestSupport.h"

namespace nettest {

struct RoomRun {
  int peers = 4;
  std::string dir = testsupport::TestOutputRoot() + "/net/room/";
  int firstHost = 160;
  int limit = peerlogs::kPeerLimitSeconds;
  std::string faults;              // rules behind each peer's seed; empty: none
  int seed = 1;                    // of peer 0; peer N has seed + N
  std::vector<std::string> extra;  // every peer's further options
  std::map<int, std::vector<std::string>> own;  // one peer's own further options
  std::string program = testsupport::TestProgram("net_room_peer");  // or another peer program of the same options
  std::vector<pproc::Process> procs;
  ~RoomRun() {
    for (pproc::Process& p : procs)
      if (p.pid > 0) {
        if (pproc::IsRunning(p)) kill(p.pid, SIGTERM);
        testsupport::WaitOrKill(&p, testsupport::kEndTimeoutMs);
      }
  }
  std::string LogOf(int id) const { return dir + peerlogs::Name(id) + ".log"; }
  bool Start(int id) {
    const std::string address = pnet::IpText(nettest::BlockIp(firstHost + id));
    setenv("KORVANE_NET_ADDRESS", address.c_str(), 1);
    if (!faults.empty()) setenv("KORVANE_NET_FAULTS", ("seed=" + std::to_string(seed + id) + ";" + faults).c_str(), 1);
    std::vector<std::string> args = {"--id", std::to_string(id), "--out", dir, "--limit", std::to_string(limit)};
    args.insert(args.end(), extra.begin(), extra.end());
    if (own.count(id)) args.insert(args.end(), own[id].begin(), own[id].end());
    if (id != 0) {
      args.push_back("--server");
      args.push_back(pnet::IpText(nettest::BlockIp(firstHost)));
    }
    pproc::Process p;
    const bool started = pproc::Start(program, args, dir, &p);
    unsetenv("KORVANE_NET_ADDRESS");
    unsetenv("KORVANE_NET_FAULTS");
    EXPECT_TRUE(started) << program;
    // By id, so that peers may start in any order.
    if (procs.size() <= size_t(id)) procs.resize(size_t(id) + 1);
    procs[size_t(id)] = p;
    return started;
  }
  bool WaitFor(int id, const std::string& text, int ms) {
    return testsupport::WaitForTextWhileRunning(procs[size_t(id)], LogOf(id), text, ms);
  }
  // The host, then the clients one after the other, so that client k gets game id k.
  ::testing::AssertionResult StartAll() {
    if (!Start(0) || !WaitFor(0, "PEER: listening", 60000))
      return ::testing::AssertionFailure() << "the host did not listen:\n" << peerlogs::Tail(peerlogs::ReadText(LogOf(0)));
    for (int id = 1; id < peers; ++id) {
      if (!Start(id) || !WaitFor(id, peerlogs::kJoined, 60000))
        return ::testing::AssertionFailure() << peerlogs::Name(id) << " did not join:\n" << peerlogs::Tail(peerlogs::ReadText(LogOf(id)));
    }
    return ::testing::AssertionSuccess();
  }
  void Kill(int id) {
    kill(procs[size_t(id)].pid, SIGKILL);
    pproc::Wait(&procs[size_t(id)], testsupport::kEndTimeoutMs);
    std::ofstream(LogOf(id), std::ios::app) << "\n--- the test killed this process (SIGKILL) here ---\n";
  }
};

}  // namespace nettest
