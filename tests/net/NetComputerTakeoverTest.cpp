// A network game of a host, one guest and a computer player (net_mission_peer --peers 2) on
// "skirmish": the host and the computer in alliance 0, the guest in alliance 1. The host leaves the
// game, in the turn of its alliance (the computer's) or in the guest's, and the guest goes on as the
// server: from then on it steers the computer player, whose AI plays the rest of its turn and every
// turn after, and ends each by itself, long before the turn's limit. Logs:
// build/test-output/net/computer-takeover/<case>/.
#include <gtest/gtest.h>
#include <signal.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "PeerLogs.h"
#include "RoomRun.h"
#include "support/ProcessWait.h"
#include "support/TestSupport.h"

namespace {
// Unity batches put this file beside the other tests of the folder.
namespace netcomputertakeover {

using peerlogs::Count;
using peerlogs::Name;
using peerlogs::ReadText;
using peerlogs::Tail;

struct Leave {
  const char* name;
  int turn;      // the turn in which the host leaves
  int alliance;  // whose turn that is
  int firstHost;
};

// What the guest said of the computer player at the start of a turn: whether it steers it, and
// how many real-time steps its AI has taken here (-1: no such turn).
int StepsAtTurn(const std::string& log, int turn, bool* steered) {
  const size_t start = log.find("\nPEER: turn " + std::to_string(turn) + " ");
  if (start == std::string::npos) return -1;
  const size_t line = log.find("\nPEER: computer 3 ", start + 1);
  if (line == std::string::npos) return -1;
  *steered = log.compare(line, 31, "\nPEER: computer 3 steered here,") == 0;
  const size_t steps = log.find("real-time steps ", line);
  return steps == std::string::npos ? -1 : std::atoi(log.c_str() + steps + 16);
}

class NetComputerTakeover : public ::testing::TestWithParam<Leave> {};

TEST_P(NetComputerTakeover, TheNewServerSteersTheComputerPlayerWhichEndsItsTurnsByItself) {
  const Leave& c = GetParam();
  nettest::RoomRun run;
  run.peers = 2;
  run.dir = testsupport::TestOutputRoot() + "/net/computer-takeover/" + c.name + "/";
  run.firstHost = c.firstHost;
  run.program = testsupport::TestProgram("net_mission_peer");
  // A turn's limit is three minutes of real time: longer than the waits below give a game that
  // does not get on.
  run.extra = {"--peers", "2", "--computer-alliance", "0", "--turns", "3", "--turn-minutes", "90"};
  run.own[0] = {"--leave-turn", std::to_string(c.turn)};
  std::error_code ec;
  std::filesystem::remove_all(run.dir, ec);
  std::filesystem::create_directories(run.dir);
  ASSERT_TRUE(run.StartAll());

  peerlogs::PeerProgress progress({run.LogOf(0), run.LogOf(1)});
  const std::string left = "PEER: leaving in turn " + std::to_string(c.turn) + " of alliance " + std::to_string(c.alliance);
  ASSERT_TRUE(peerlogs::WaitForTextWhilePeersGetOn(run.procs[0], run.LogOf(0), left, &progress))
      << Tail(ReadText(run.LogOf(0)));
  EXPECT_EQ(testsupport::WaitOrKill(&run.procs[0], testsupport::kEndTimeoutMs), 0) << Tail(ReadText(run.LogOf(0)));
  // Two of the computer's turns on the new server, each ended by itself.
  const int last = c.turn + 4;
  ASSERT_TRUE(peerlogs::WaitForTextWhilePeersGetOn(run.procs[1], run.LogOf(1), "PEER: turn " + std::to_string(last) + " ",
                                                   &progress))
      << Tail(ReadText(run.LogOf(1)));
  kill(run.procs[1].pid, SIGTERM);
  EXPECT_EQ(testsupport::WaitOrKill(&run.procs[1], testsupport::kEndTimeoutMs), 0);

  const std::string guest = ReadText(run.LogOf(1));
  ASSERT_NE(guest.find("\nPEER: mission running as player 1"), std::string::npos) << Tail(guest);
  // No turn waited for its limit.
  EXPECT_EQ(Count(guest, "has expired"), 0) << Tail(guest);
  // From the turn after the leave on, the guest steers the computer player; each of the computer's
  // turns (alliance 0: the odd ones) ran its AI here, the one of the leave too.
  for (int turn = c.turn; turn < last; ++turn) {
    SCOPED_TRACE("turn " + std::to_string(turn));
    bool steered = false, steeredNext = false;
    const int steps = StepsAtTurn(guest, turn, &steered), next = StepsAtTurn(guest, turn + 1, &steeredNext);
    ASSERT_GE(steps, 0) << Tail(guest);
    ASSERT_GE(next, 0) << Tail(guest);
    EXPECT_TRUE(steeredNext) << Tail(guest);
    if (turn % 2 == 1) {
      EXPECT_GT(next, steps) << Tail(guest);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(HostLeaves, NetComputerTakeover,
                         ::testing::Values(Leave{"InTheComputersTurn", 3, 0, 250}, Leave{"InTheGuestsTurn", 2, 1, 252}),
                         [](const ::testing::TestParamInfo<Leave>& i) { return std::string(i.param.name); });

}  // namespace netcomputertakeover
}  // namespace
