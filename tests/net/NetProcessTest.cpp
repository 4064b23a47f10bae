// Separate processes: a host and three clients of the peer program, each on its own loopback
// address, with faults on their data datagrams. The host is killed in the middle of a burst; the
// client with creation order 1 takes over, the others reconnect, and every process checks that
// each message it was sent arrived once and in order. Logs: build/test-output/net/transport/procs/.
#include <gtest/gtest.h>
#include <signal.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "NetTestPeer.h"
#include "PeerLogs.h"
#include "platform/process/Process.h"
#include "support/ProcessWait.h"
#include "support/TestSupport.h"

namespace {

std::string ReadText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Ends every started process, whatever the test's outcome.
struct Processes {
  std::vector<pproc::Process> list;
  ~Processes() {
    for (pproc::Process& p : list)
      if (p.pid > 0) testsupport::WaitOrKill(&p, 0);
  }
};

TEST(NetProcesses, AHostKilledInABurstIsReplacedAndEveryMessageArrivesOnceAndInOrder) {
  namespace fs = std::filesystem;
  const std::string dir = testsupport::TestOutputRoot() + "/net/transport/procs/";
  fs::remove_all(dir);
  fs::create_directories(dir);
  const char* faults = "seed=7;drop kind=3 p=10;dup kind=3 p=10;reorder kind=3 p=10";
  const uint32_t hostIp = nettest::BlockIp(100);
  Processes procs;
  auto start = [&](int id, const std::string& log) {
    const std::string address = pnet::IpText(nettest::BlockIp(100 + id));
    setenv("KORVANE_NET_ADDRESS", address.c_str(), 1);
    setenv("KORVANE_NET_FAULTS", faults, 1);
    std::vector<std::string> args = {"--id", std::to_string(id), "--peers", "4", "--log", log, "--unit", "250",
                                     "--heard", "20", "--count", "30", "--limit", std::to_string(peerlogs::kPeerLimitSeconds)};
    if (id != 0) {
      args.push_back("--server");
      args.push_back(pnet::IpText(hostIp));
    }
    pproc::Process p;
    const bool started = pproc::Start(testsupport::TestProgram("net_peer"), args, "", &p);
    unsetenv("KORVANE_NET_ADDRESS");
    unsetenv("KORVANE_NET_FAULTS");
    EXPECT_TRUE(started) << testsupport::TestProgram("net_peer");
    procs.list.push_back(p);
    return started;
  };
  const std::string hostLog = dir + "host.log";
  ASSERT_TRUE(start(0, hostLog));
  ASSERT_TRUE(testsupport::WaitForTextWhileRunning(procs.list[0], hostLog, "PEER: listening", testsupport::kWaitMs));
  // One client after the other, so that client1 gets creation order 1.
  for (int id = 1; id <= 3; ++id) {
    const std::string log = dir + "client" + std::to_string(id) + ".log";
    ASSERT_TRUE(start(id, log));
    ASSERT_TRUE(testsupport::WaitForTextWhileRunning(procs.list[size_t(id)], log, "Call CB_PlayerName: Name == peer", testsupport::kWaitMs))
        << ReadText(log);
  }
  for (int id = 1; id <= 3; ++id) {
    const std::string log = dir + "client" + std::to_string(id) + ".log";
    ASSERT_TRUE(testsupport::WaitForTextWhileRunning(procs.list[size_t(id)], log, "PEER: heard 20 from every peer", testsupport::kWaitMs))
        << ReadText(log);
  }
  // In the middle of the burst: every peer still sends.
  ASSERT_TRUE(pproc::IsRunning(procs.list[0]));
  kill(procs.list[0].pid, SIGKILL);
  pproc::Wait(&procs.list[0], testsupport::kEndTimeoutMs);
  std::ofstream(hostLog, std::ios::app) << "\n--- the test killed this process (SIGKILL) here ---\n";

  for (int id = 1; id <= 3; ++id) {
    const int code = testsupport::WaitOrKill(&procs.list[size_t(id)], 60000);
    const std::string log = ReadText(dir + "client" + std::to_string(id) + ".log");
    EXPECT_EQ(code, 0) << "client" << id << ":\n" << log.substr(log.size() > 4000 ? log.size() - 4000 : 0);
    EXPECT_NE(log.find("PEER: done ok"), std::string::npos) << "client" << id;
    EXPECT_EQ(log.find("outside 127.0.0.0/8"), std::string::npos);
  }
  const std::string first = ReadText(dir + "client1.log");
  EXPECT_NE(first.find("PEER: taking over as the new server"), std::string::npos);
  EXPECT_NE(first.find("Send NETMSG_FORCECON to"), std::string::npos);
  for (int id = 2; id <= 3; ++id) {
    const std::string log = ReadText(dir + "client" + std::to_string(id) + ".log");
    EXPECT_NE(log.find("PEER: probing the peers"), std::string::npos) << "client" << id;
    EXPECT_NE(log.find("Receive NETMSG_FORCECON"), std::string::npos) << "client" << id;
    EXPECT_NE(log.find("PEER: re-formed session established"), std::string::npos) << "client" << id;
  }
}

}  // namespace
