// The mission peers learn their slots from the host, as a room's clients do: here the second
// client's CONNECT reaches the host first (it is started first), so that it gets network id 1 and
// plays player 1 on every machine, and the first client plays player 2. Every peer has the same
// alliance tables and the same state hash at every turn start. Logs: build/test-output/net/slots/.
#include <gtest/gtest.h>
#include <signal.h>

#include <filesystem>
#include <string>
#include <vector>

#include "PeerLogs.h"
#include "RoomRun.h"
#include "support/ProcessWait.h"
#include "support/TestSupport.h"

namespace {
// Unity batches put this file beside the other tests of the folder.
namespace netmissionslots {

using peerlogs::Name;
using peerlogs::ReadLines;
using peerlogs::ReadText;
using peerlogs::Tail;

// "mission running as player P, game state S, alliances ..." of a peer's log, from "player" on.
std::string RunningLine(const std::string& log) {
  const std::string mark = "PEER: mission running as player ";
  const size_t at = log.find(mark);
  if (at == std::string::npos) return "";
  const size_t from = at + mark.size() - std::string("player ").size();
  return log.substr(from, log.find('\n', from) - from);
}

std::string Alliances(const std::string& line) {
  const size_t at = line.find("alliances");
  return at == std::string::npos ? "" : line.substr(at);
}

TEST(NetMissionSlots, AClientWhoseConnectCameFirstPlaysTheFirstClientsPlaceOnEveryMachine) {
  nettest::RoomRun run;
  run.peers = 3;
  run.dir = testsupport::TestOutputRoot() + "/net/slots/";
  run.firstHost = 240;
  run.program = testsupport::TestProgram("net_mission_peer");
  run.extra = {"--turns", "3"};
  std::error_code ec;
  std::filesystem::remove_all(run.dir, ec);
  std::filesystem::create_directories(run.dir);
  ASSERT_TRUE(run.Start(0) && run.WaitFor(0, "PEER: listening", testsupport::kStartupTimeoutMs))
      << Tail(ReadText(run.LogOf(0)));
  for (int id : {2, 1})
    ASSERT_TRUE(run.Start(id) && run.WaitFor(id, peerlogs::kJoined, testsupport::kStartupTimeoutMs))
        << Name(id) << ":\n" << Tail(ReadText(run.LogOf(id)));
  peerlogs::PeerProgress progress({run.LogOf(0), run.LogOf(1), run.LogOf(2)});
  for (int id = 0; id < 3; ++id)
    ASSERT_TRUE(peerlogs::WaitForTextWhilePeersGetOn(run.procs[size_t(id)], run.LogOf(id), "PEER: done after", &progress))
        << Name(id) << ":\n" << Tail(ReadText(run.LogOf(id)));
  for (pproc::Process& p : run.procs) kill(p.pid, SIGTERM);
  for (pproc::Process& p : run.procs) testsupport::WaitOrKill(&p, testsupport::kEndTimeoutMs);

  std::string lines[3];
  for (int id = 0; id < 3; ++id) lines[id] = RunningLine(ReadText(run.LogOf(id)));
  EXPECT_EQ(lines[0].rfind("player 0,", 0), 0u) << lines[0];
  EXPECT_EQ(lines[2].rfind("player 1,", 0), 0u) << lines[2];
  EXPECT_EQ(lines[1].rfind("player 2,", 0), 0u) << lines[1];
  for (int id = 1; id < 3; ++id) {
    EXPECT_FALSE(Alliances(lines[id]).empty()) << lines[id];
    EXPECT_EQ(Alliances(lines[id]), Alliances(lines[0])) << Name(id);
  }
  const std::vector<std::string> host = ReadLines(run.dir + Name(0) + "_turns.txt");
  ASSERT_GE(host.size(), 3u);
  for (int id = 1; id < 3; ++id) {
    const std::vector<std::string> turns = ReadLines(run.dir + Name(id) + "_turns.txt");
    ASSERT_GE(turns.size(), 3u) << Name(id);
    for (size_t i = 0; i < std::min(host.size(), turns.size()); ++i) EXPECT_EQ(turns[i], host[i]) << Name(id) << " turn " << i + 1;
  }
}

}  // namespace netmissionslots
}  // namespace
