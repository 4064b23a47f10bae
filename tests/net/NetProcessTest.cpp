// Separate processes: a host and three clients of the peer program, each on its own loopback
// address, with faults on their data datagrams. The host is killed in the middle of a burst; the
// client with creation order 1 takes over, the others reconnect, and every process checks that
// each message it was sent arrived once and in order. Then a host and two clients that form their
// session amid forged requests to join. Logs: build/test-output/net/transport/procs/ and
// build/test-output/net/transport/forged/.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "ForgedDatagrams.h"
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

// A peer program on its own address of the block.
bool StartPeer(Processes* procs, int id, int peers, const std::string& log, const char* faults) {
  const std::string address = pnet::IpText(nettest::BlockIp(100 + id));
  setenv("KORVANE_NET_ADDRESS", address.c_str(), 1);
  if (faults) setenv("KORVANE_NET_FAULTS", faults, 1);
  std::vector<std::string> args = {"--id", std::to_string(id), "--peers", std::to_string(peers), "--log", log,
                                   "--unit", "250", "--heard", "20", "--count", "30", "--limit",
                                   std::to_string(peerlogs::kPeerLimitSeconds)};
  if (id != 0) {
    args.push_back("--server");
    args.push_back(pnet::IpText(nettest::BlockIp(100)));
  }
  pproc::Process p;
  const bool started = pproc::Start(testsupport::TestProgram("net_peer"), args, "", &p);
  unsetenv("KORVANE_NET_ADDRESS");
  unsetenv("KORVANE_NET_FAULTS");
  EXPECT_TRUE(started) << testsupport::TestProgram("net_peer");
  procs->list.push_back(p);
  return started;
}

TEST(NetProcesses, AHostKilledInABurstIsReplacedAndEveryMessageArrivesOnceAndInOrder) {
  namespace fs = std::filesystem;
  const std::string dir = testsupport::TestOutputRoot() + "/net/transport/procs/";
  fs::remove_all(dir);
  fs::create_directories(dir);
  const char* faults = "seed=7;drop kind=3 p=10;dup kind=3 p=10;reorder kind=3 p=10";
  Processes procs;
  auto start = [&](int id, const std::string& log) { return StartPeer(&procs, id, 4, log, faults); };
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

// A host and two clients form their session and exchange their messages while, all along, the
// test forges requests to join with the session's tag: one a second from each of 8 addresses,
// 25 a second from each of 128 others, and two half a second apart from each of many ports at the
// first client's IP. The host names only its two clients, and every peer hears every other.
TEST(NetProcesses, ASessionFormsAndRunsAmidForgedRequestsToJoin) {
  namespace fs = std::filesystem;
  const std::string dir = testsupport::TestOutputRoot() + "/net/transport/forged/";
  fs::remove_all(dir);
  fs::create_directories(dir);
  const pnet::Address host{nettest::BlockIp(100), kNetGamePort};
  const uint32_t firstClient = nettest::BlockIp(101);
  // The forger sends a batch every 10 ms until it is told to stop.
  std::mutex m;
  std::condition_variable told;
  bool stop = false;
  std::thread forger([&] {
    const nettest::Bytes request = nettest::JoinRequest("forged");
    nettest::Sources sources(120, 128);
    pnet::Stack there;
    there.SetLocalIp(firstClient);
    there.SetLoopbackOnly(true);
    int thereSocket = -1;
    // A batch every 10 ms: 32 of the 128 sources in turn; every 125 ms one of the 8 addresses; every
    // 500 ms a request from a port of the first client's IP, a new port for every second one.
    std::unique_lock<std::mutex> lock(m);
    for (int tick = 0; !told.wait_for(lock, std::chrono::milliseconds(10), [&] { return stop; }); ++tick) {
      sources.Send(request, host, 32);
      if (tick % 13 == 0)
        nettest::SendFromAddress({nettest::BlockIp(60 + (tick / 13) % 8), uint16_t(45000 + (tick / 13) % 8)}, host, request);
      if (tick % 50 == 0) {
        if ((tick / 50) % 2 == 0) {
          if (thereSocket >= 0) there.Close(thereSocket);
          thereSocket = there.Open(0);
        }
        there.SendTo(thereSocket, request.data(), int(request.size()), host);
      }
    }
    if (thereSocket >= 0) there.Close(thereSocket);
  });
  struct StopForger {
    std::function<void()> stop;
    ~StopForger() { stop(); }
  } stopForger{[&] {
    {
      std::lock_guard<std::mutex> guard(m);
      stop = true;
    }
    told.notify_all();
    forger.join();
  }};
  Processes procs;
  const std::string hostLog = dir + "host.log";
  ASSERT_TRUE(StartPeer(&procs, 0, 3, hostLog, nullptr));
  ASSERT_TRUE(testsupport::WaitForTextWhileRunning(procs.list[0], hostLog, "PEER: listening", testsupport::kWaitMs));
  for (int id = 1; id <= 2; ++id) ASSERT_TRUE(StartPeer(&procs, id, 3, dir + "client" + std::to_string(id) + ".log", nullptr));
  for (int id = 0; id <= 2; ++id) {
    const std::string log = id == 0 ? hostLog : dir + "client" + std::to_string(id) + ".log";
    EXPECT_TRUE(testsupport::WaitForTextWhileRunning(procs.list[size_t(id)], log, "PEER: heard 20 from every peer",
                                                     testsupport::kWaitMs))
        << (id == 0 ? "host" : "client" + std::to_string(id)) << ":\n" << peerlogs::Tail(ReadText(log));
  }
  // The flood reached the host: its report of the requests it asked to show their address.
  EXPECT_TRUE(testsupport::WaitForTextWhileRunning(procs.list[0], hostLog, "requests to join asked to show their address",
                                                   testsupport::kWaitMs));
  const std::string hostText = ReadText(hostLog);
  EXPECT_EQ(peerlogs::Count(hostText, "Call CB_PlayerName: Name == "), 2) << peerlogs::Tail(hostText);
  EXPECT_EQ(peerlogs::Count(hostText, "Name == forged"), 0);
  for (int id = 1; id <= 2; ++id)
    EXPECT_EQ(ReadText(dir + "client" + std::to_string(id) + ".log").find("Connection lost"), std::string::npos);
}

}  // namespace
