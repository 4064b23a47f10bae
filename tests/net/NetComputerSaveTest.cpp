// A network game of a host, one guest and a computer player (net_mission_peer --peers 2) on
// "skirmish", each process on its own loopback address, with data datagrams dropped, repeated and
// reordered throughout. Units turn where they stand (a path of one turn and no move): the host's
// own, the guest's (a request to the server) and the computer player's (the server's order, as the
// computer's titan ends its fights). Every move so entered must be ended by every peer that heard
// of it, so that the network saves asked for by the guest and by the host start at once and are
// written by both machines, none cancelled for a game that never comes to rest. Logs:
// build/test-output/net/computer-save/.
#include <gtest/gtest.h>
#include <signal.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "PeerLogs.h"
#include "RoomRun.h"
#include "support/ProcessWait.h"
#include "support/TestSupport.h"

namespace {
// Unity batches put this file beside the other tests of the folder.
namespace netcomputersave {

using peerlogs::Count;
using peerlogs::Name;
using peerlogs::ReadText;
using peerlogs::Tail;

TEST(NetComputerSave, TurnsOfAHumanAndOfTheComputerEndEverywhereAndTheGameSavesOnBothMachines) {
  nettest::RoomRun run;
  run.peers = 2;
  run.dir = testsupport::TestOutputRoot() + "/net/computer-save/";
  run.firstHost = 230;
  run.program = testsupport::TestProgram("net_mission_peer");
  run.faults = "drop kind=3 p=8;dup kind=3 p=8;reorder kind=3 p=8";
  run.seed = 61;
  // Turn 1 is the host's (alliance 0), turn 2 the guest's and the computer's (alliance 1).
  run.extra = {"--peers", "2", "--turns", "5", "--turn-move", "1"};
  // Each asks for a save on a turn of its own alliance (which it ends only later): the guest on
  // turn 4, the host on turn 5. (Each asks again three turns later, when it still sees that turn
  // running: that save is to be written as well.)
  run.own[1] = {"--save-turn", "4"};
  run.own[0] = {"--save-turn", "5"};
  std::error_code ec;
  std::filesystem::remove_all(run.dir, ec);
  std::filesystem::create_directories(run.dir);
  ASSERT_TRUE(run.StartAll());

  peerlogs::PeerProgress progress({run.LogOf(0), run.LogOf(1)});
  for (int save = 1; save <= 2; ++save) {
    const int asker = save == 1 ? 1 : 0;
    const std::string asked = "PEER: asking for a network save in turn " + std::to_string(save == 1 ? 4 : 5);
    ASSERT_TRUE(peerlogs::WaitForTextWhilePeersGetOn(run.procs[size_t(asker)], run.LogOf(asker), asked, &progress))
        << Tail(ReadText(run.LogOf(asker)));
    // The save ends on both machines (in the turn of the request, or in the next when the other
    // machine ended the turn first): written, not cancelled after the save's time limit.
    for (int id = 0; id < 2; ++id) {
      ASSERT_TRUE(peerlogs::WaitForTextWhilePeersGetOn(run.procs[size_t(id)], run.LogOf(id), "PEER: save over in turn ", &progress, 180000, save))
          << "save " << save << ", " << Name(id) << ":\n" << Tail(ReadText(run.LogOf(id)));
      const std::string log = ReadText(run.LogOf(id));
      ASSERT_EQ(Count(log, "\nGS: Network save cancelled"), 0) << "save " << save << ", " << Name(id) << ":\n" << Tail(log);
    }
  }
  // A save asked for later (see above) ends too before the peers are ended.
  for (int id = 0; id < 2; ++id)
    ASSERT_TRUE(peerlogs::WaitForTextWhilePeersGetOn(run.procs[size_t(id)], run.LogOf(id), "PEER: turn 10 ", &progress))
        << Name(id) << ":\n" << Tail(ReadText(run.LogOf(id)));
  for (pproc::Process& p : run.procs) kill(p.pid, SIGTERM);
  for (pproc::Process& p : run.procs) testsupport::WaitOrKill(&p, testsupport::kEndTimeoutMs);

  const std::string host = ReadText(run.LogOf(0)), guest = ReadText(run.LogOf(1));
  // The turns happened: the host's own unit on turn 1, the guest's and the computer's on turn 2.
  EXPECT_EQ(Count(host, " of player 0 to direction "), 1) << Tail(host);
  EXPECT_EQ(Count(host, " of player 3 to direction "), 1) << Tail(host);
  EXPECT_EQ(Count(guest, " of player 1 to direction "), 1) << Tail(guest);
  // Every save begun was written on both machines (a request that comes while a save runs is
  // refused); none waited for a move that nobody would end.
  const int asked = Count(host, "\nGS: Send KVMSG_SaveBegin");
  EXPECT_GE(asked, 2);
  for (const std::string* log : {&host, &guest}) {
    EXPECT_EQ(Count(*log, "\nGS: Network save written into save\\network\\skirmish"), asked) << Tail(*log);
    EXPECT_EQ(Count(*log, "\nGS: Network save cancelled"), 0) << Tail(*log);
  }
  EXPECT_EQ(Count(host, "did not come to rest"), 0) << Tail(host);
  EXPECT_EQ(Count(host, "\n GS:  START NET SAVE !!!"), asked) << Tail(host);
  // The last wait line before each save says that no move is left.
  for (size_t at = host.find("\n GS:  START NET SAVE !!!"); at != std::string::npos;
       at = host.find("\n GS:  START NET SAVE !!!", at + 1)) {
    const size_t wait = host.rfind("\nsynchrolist.ListSize() = ", at);
    ASSERT_NE(wait, std::string::npos) << Tail(host);
    EXPECT_EQ(host.compare(wait, 28, "\nsynchrolist.ListSize() = 0,"), 0) << host.substr(wait, 120);
  }
}

}  // namespace netcomputersave
}  // namespace

namespace {
namespace netsavetwice {

using peerlogs::Count;
using peerlogs::Name;
using peerlogs::ReadText;
using peerlogs::Tail;

// Three players and a computer (net_mission_peer --peers 3) with a fifth of the data datagrams
// lost. Client 1 asks for a save; client 2 asks for the next one as soon as that one is over,
// within a second, while client 1, a busy machine, takes the end of the first save only once the
// server has begun the second: the second save reaches it still finishing the first. Both saves are written on every
// machine, none waits out the save's time limit. Logs: build/test-output/net/save-twice/.
TEST(NetSaveTwice, ASaveAskedForAsTheLastOneEndsIsWrittenEverywhere) {
  nettest::RoomRun run;
  run.peers = 3;
  run.dir = testsupport::TestOutputRoot() + "/net/save-twice/";
  run.firstHost = 240;
  run.program = testsupport::TestProgram("net_mission_peer");
  run.faults = "drop kind=3 p=20";
  run.seed = 13;
  // Turn 4 waits for its limit (a minute): no save is asked for after the two.
  run.extra = {"--peers", "3", "--turns", "4", "--wait-turn", "4"};
  const std::string secondBegun = run.dir + "second-save-begun";
  run.own[1] = {"--save-turn", "2", "--late-save-done", secondBegun};
  run.own[2] = {"--save-again", "1"};
  std::error_code ec;
  std::filesystem::remove_all(run.dir, ec);
  std::filesystem::create_directories(run.dir);
  ASSERT_TRUE(run.StartAll());

  peerlogs::PeerProgress progress({run.LogOf(0), run.LogOf(1), run.LogOf(2)});
  ASSERT_TRUE(peerlogs::WaitForTextWhilePeersGetOn(run.procs[2], run.LogOf(2), "PEER: asking for the next network save", &progress))
      << Tail(ReadText(run.LogOf(2)));
  ASSERT_TRUE(testsupport::WaitUntil([&] { return Count(ReadText(run.LogOf(0)), "\nGS: Send KVMSG_SaveBegin") >= 2; }))
      << Tail(ReadText(run.LogOf(0)));
  std::ofstream{secondBegun};
  for (int id = 0; id < 3; ++id)
    ASSERT_TRUE(peerlogs::WaitForTextWhilePeersGetOn(run.procs[size_t(id)], run.LogOf(id), "PEER: turn 4 ", &progress))
        << Name(id) << ":\n" << Tail(ReadText(run.LogOf(id)));
  for (pproc::Process& p : run.procs) kill(p.pid, SIGTERM);
  for (pproc::Process& p : run.procs) testsupport::WaitOrKill(&p, testsupport::kEndTimeoutMs);

  const std::string host = ReadText(run.LogOf(0));
  EXPECT_EQ(Count(host, "\nGS: Send KVMSG_SaveBegin"), 2) << Tail(host);
  EXPECT_EQ(Count(ReadText(run.LogOf(1)), "PEER: taking the end of the save late"), 1);
  for (int id = 0; id < 3; ++id) {
    const std::string log = ReadText(run.LogOf(id));
    EXPECT_EQ(Count(log, "\nGS: Network save written into save\\network\\skirmish"), 2) << Name(id) << ":\n" << Tail(log);
    EXPECT_EQ(Count(log, "\nGS: Network save cancelled"), 0) << Name(id) << ":\n" << Tail(log);
  }
  EXPECT_EQ(Count(host, "checksums within"), 0) << Tail(host);
}

}  // namespace netsavetwice
}  // namespace
