// A saved network game resumed by the players who saved it. Four game processes play "skirmish"
// (net_mission_peer: a host and three clients, each in a program directory of its own), move
// units on the first two turns and save together on the third. Then four room peers
// (net_room_peer --resume) take each one's saved folder back through the menu's pages: the host
// from its save, the clients joining with the save's credentials in another order than they saved.
// They meet in the room on their saved islands and alliances, the host starts, and every peer goes
// on as its saved player at the saved turn with the saved state. A save changed after saving, or
// of another session tag, is refused with its message.
// Logs, turn tables, state texts and the room pictures: build/test-output/net/resume/.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "PeerLogs.h"
#include "RoomRun.h"
#include "platform/process/Process.h"
#include "support/ProcessWait.h"
#include "support/TestSupport.h"

namespace {
// Unity batches put this file beside the other tests of the folder.
namespace netresume {

constexpr int kPeers = 4;

using peerlogs::Name;
using peerlogs::ReadLines;
using peerlogs::ReadText;
using peerlogs::Tail;

// A run of peer processes (room or mission peers) in a fresh folder of build/test-output/net/resume.
nettest::RoomRun PeerRun(const std::string& name, int firstHost, const std::string& program) {
  nettest::RoomRun run;
  run.dir = testsupport::TestOutputRoot() + "/net/resume/" + name + "/";
  std::error_code ec;
  std::filesystem::remove_all(run.dir, ec);
  std::filesystem::create_directories(run.dir);
  run.firstHost = firstHost;
  run.program = program;
  return run;
}

void EndAll(nettest::RoomRun& run) {
  for (pproc::Process& p : run.procs)
    if (p.pid > 0) kill(p.pid, SIGTERM);
}

// The turn whose start came last before the host's save began, from the host's log.
int SavedTurn(const std::string& hostLog) {
  const size_t save = hostLog.find("\n GS:  START NET SAVE !!!");
  if (save == std::string::npos) return -1;
  const size_t turn = hostLog.rfind("PEER: turn ", save);
  return turn == std::string::npos ? -1 : std::atoi(hostLog.c_str() + turn + 11);
}

// "T A H" of turn T in a peer's turn table.
std::string TurnLine(const std::string& path, int turn) {
  for (const std::string& l : ReadLines(path))
    if (l.rfind(std::to_string(turn) + " ", 0) == 0) return l;
  return "none";
}

// What a save holds of a state text: the entities but the tube centres (a save leaves them out for
// the tube nets to make anew), the weather records without their forecasts (drawn again from the
// records at the start), and the turn's line.
std::vector<std::string> Saved(std::vector<std::string> lines) {
  std::erase_if(lines, [](const std::string& l) { return l.find(" type 72 ") != std::string::npos; });
  for (std::string& l : lines)
    if (l.rfind("weather ", 0) == 0) l = l.substr(0, l.find(" | "));
  return lines;
}

// The lines of one text that the other lacks.
std::string Difference(const std::vector<std::string>& saved, const std::vector<std::string>& resumed) {
  std::string out;
  for (const std::string& l : saved)
    if (std::find(resumed.begin(), resumed.end(), l) == resumed.end()) out += "saved only:   " + l + "\n";
  for (const std::string& l : resumed)
    if (std::find(saved.begin(), saved.end(), l) == saved.end()) out += "resumed only: " + l + "\n";
  return out;
}

// "name id island alliance;" of every row a room peer said it saw, by name.
std::string Rows(const std::string& log) {
  std::string out;
  for (int peer = 0; peer < kPeers; ++peer) {
    const size_t at = log.find("PEER: row " + Name(peer) + " id ");
    if (at == std::string::npos) continue;
    std::istringstream row(log.substr(at, log.find('\n', at) - at));
    std::string word, id, island, alliance;
    while (row >> word)
      if (word == "id") row >> id;
      else if (word == "island") row >> island;
      else if (word == "alliance") row >> alliance;
    out += Name(peer) + " " + id + " " + island + " " + alliance + ";";
  }
  return out;
}

// Four mission peers play and save once; the saved folders stay in DIR/peer<N>/save/network.
::testing::AssertionResult MakeSave(nettest::RoomRun& save, int* savedTurn) {
  // Units move on turns 1 and 2; client 1 asks for the save on turn 3; turn 5 waits for its limit
  // (a minute), so that nothing saves again before the test ends the peers.
  save.extra = {"--peers", "4", "--turns", "4", "--move-turn", "1", "--wait-turn", "5"};
  save.own[1] = {"--save-turn", "3"};
  for (int id = 0; id < kPeers; ++id) {
    if (!save.Start(id) || !save.WaitFor(id, id ? peerlogs::kJoined : "PEER: listening", 60000))
      return ::testing::AssertionFailure() << Name(id) << " did not start:\n" << Tail(ReadText(save.LogOf(id)));
  }
  for (int id = 0; id < kPeers; ++id)
    if (!save.WaitFor(id, "PEER: save over in turn", testsupport::kStartupTimeoutMs) || !save.WaitFor(id, "PEER: turn 5 ", 60000))
      return ::testing::AssertionFailure() << Name(id) << " did not save:\n" << Tail(ReadText(save.LogOf(id)));
  EndAll(save);
  for (int id = 0; id < kPeers; ++id)
    if (testsupport::WaitOrKill(&save.procs[size_t(id)], testsupport::kEndTimeoutMs) != 0)
      return ::testing::AssertionFailure() << Name(id) << " did not end well:\n" << Tail(ReadText(save.LogOf(id)));
  for (int id = 0; id < kPeers; ++id) {
    const std::string log = ReadText(save.LogOf(id));
    if (log.find("\nGS: Network save written into save\\network\\skirmish") == std::string::npos)
      return ::testing::AssertionFailure() << Name(id) << " wrote no save:\n" << Tail(log);
  }
  *savedTurn = SavedTurn(ReadText(save.LogOf(0)));
  if (*savedTurn < 3) return ::testing::AssertionFailure() << "no saved turn:\n" << Tail(ReadText(save.LogOf(0)));
  return ::testing::AssertionSuccess();
}

std::string SavedFolder(const nettest::RoomRun& save, int id) { return save.dir + Name(id) + "/save/network/skirmish"; }

TEST(NetResume, TheSavedGameGoesOnThroughTheRoomAtTheSavedTurnWithTheSavedState) {
  nettest::RoomRun save = PeerRun("save", 200, testsupport::TestProgram("net_mission_peer"));
  int turn = -1;
  ASSERT_TRUE(MakeSave(save, &turn));

  nettest::RoomRun resume = PeerRun("room", 210, testsupport::TestProgram("net_room_peer"));
  resume.extra = {"--resume-turn", std::to_string(turn)};
  for (int id = 0; id < kPeers; ++id) resume.own[id] = {"--resume", SavedFolder(save, id)};
  // The clients join in another order than they saved, so that their network ids (1, 2, 3 by
  // joining) are not their saved players: client 3 first, then 1, then 2.
  for (int id : {0, 3, 1, 2}) {
    ASSERT_TRUE(resume.Start(id));
    ASSERT_TRUE(resume.WaitFor(id, id ? "PEER: connecting" : "PEER: listening", 60000))
        << Name(id) << ":\n" << Tail(ReadText(resume.LogOf(id)));
    ASSERT_TRUE(id == 0 || resume.WaitFor(id, peerlogs::kJoined, 60000))
        << Name(id) << ":\n" << Tail(ReadText(resume.LogOf(id)));
  }
  // The saved turn's line of the turn table: "T A H".
  std::istringstream saved(TurnLine(save.dir + Name(0) + "_turns.txt", turn));
  int savedNumber = -1, alliance = -1;
  saved >> savedNumber >> alliance;
  ASSERT_EQ(savedNumber, turn);
  for (int id = 0; id < kPeers; ++id)
    ASSERT_TRUE(resume.WaitFor(id, "PEER: later state written", 2 * testsupport::kStartupTimeoutMs))
        << Name(id) << ":\n" << Tail(ReadText(resume.LogOf(id)));
  EndAll(resume);
  for (int id = 0; id < kPeers; ++id)
    EXPECT_EQ(testsupport::WaitOrKill(&resume.procs[size_t(id)], testsupport::kEndTimeoutMs), 0) << Name(id);

  for (int id = 0; id < kPeers; ++id) {
    SCOPED_TRACE(Name(id));
    const std::string log = ReadText(resume.LogOf(id));
    EXPECT_EQ(log.find("PEER: failed"), std::string::npos) << Tail(log);
    // The room gave every player its saved island and alliance.
    EXPECT_EQ(Rows(log), "peer0 0 0 0;peer1 2 1 1;peer2 3 2 0;peer3 1 3 1;") << Tail(log);
    EXPECT_NE(log.find("PEER: mission running as player " + std::to_string(id) + ": multi skirmish"), std::string::npos)
        << Tail(log);
    // At the saved turn, with what the save holds: every entity where it was, the weather records
    // and the turn's alliance.
    const std::vector<std::string> before = Saved(ReadLines(save.dir + Name(id) + "_state" + std::to_string(turn) + ".txt"));
    const std::vector<std::string> after = Saved(ReadLines(resume.dir + Name(id) + "_resumed.txt"));
    ASSERT_GT(before.size(), 40u);
    EXPECT_TRUE(before == after) << Difference(before, after);
    EXPECT_NE(log.find("PEER: resumed at turn " + std::to_string(turn) + " of alliance " + std::to_string(alliance)),
              std::string::npos)
        << Tail(log);
    // At the start of the next turn, which the host begins a while later, the peers still agree,
    // weather forecasts and all: the host's records of the start left every client's table as it
    // was.
    EXPECT_EQ(ReadLines(resume.dir + Name(id) + "_later.txt"), ReadLines(resume.dir + Name(0) + "_later.txt"));
  }
  const std::string host = ReadText(resume.LogOf(0));
  EXPECT_NE(host.find("PEER: pressing start, the room's check gives 0"), std::string::npos) << Tail(host);
  // Each client was let in by the join check with its saved credentials.
  size_t accepted = 0;
  for (size_t at = host.find("\tTest5: accepted"); at != std::string::npos; at = host.find("\tTest5: accepted", at + 1))
    ++accepted;
  EXPECT_EQ(accepted, size_t(kPeers - 1)) << Tail(host);
}

// A small saved game as the page reads it: "net_save", "control" and one file. The host's (peer 0)
// lists peer1 as the other player, a client's (peer 1) peer0. The checksum is the XOR of the words
// of every file but "control" and "name", in name order, a short last word keeping the bytes of
// the word before it.
void WriteSmallSave(const std::string& folder, int peer) {
  std::filesystem::create_directories(folder);
  const std::string data = "ABCDEFGH";
  std::ostringstream text;
  text << "8\n" << (peer ? 0 : 1) << "\n2\nNormal\n" << Name(peer) << "\n" << peer << "\n" << peer << "\n"
       << Name(1 - peer) << "\n600\n0\n0\n";
  if (!peer) text << 4242 << "\n";
  uint32_t sum = 0;
  uint8_t word[4] = {0, 0, 0, 0};
  for (const std::string& bytes : {data, text.str()})
    for (size_t i = 0; i < bytes.size(); i += 4) {
      for (size_t k = 0; k < 4 && i + k < bytes.size(); ++k) word[k] = static_cast<uint8_t>(bytes[i + k]);
      sum ^= uint32_t(word[0]) | uint32_t(word[1]) << 8 | uint32_t(word[2]) << 16 | uint32_t(word[3]) << 24;
    }
  std::ofstream(folder + "/generic_data", std::ios::binary) << data;
  std::ofstream(folder + "/net_save", std::ios::binary) << text.str();
  std::ofstream(folder + "/control") << int32_t(sum) << "\n";
}

struct Spoiled {
  const char* name;
  int peer;  // 0 the host's save, else a client's
  void (*spoil)(const std::string& folder);
  int box;  // 0: not refused
};

class NetResumeRefused : public ::testing::TestWithParam<Spoiled> {};

TEST_P(NetResumeRefused, ShowsWhyAndMakesNoRoom) {
  const Spoiled& c = GetParam();
  nettest::RoomRun resume = PeerRun(std::string("refused-") + c.name, 230, testsupport::TestProgram("net_room_peer"));
  const std::string folder = resume.dir + "saved/skirmish";
  WriteSmallSave(folder, c.peer);
  c.spoil(folder);
  resume.extra = {"--resume", folder, "--resume-turn", "1"};
  ASSERT_TRUE(resume.Start(c.peer));
  const std::string log = resume.LogOf(c.peer);
  if (c.box == 0) {
    // The sound save opens the room: what refuses the others is what was changed.
    EXPECT_TRUE(testsupport::WaitForTextWhileRunning(resume.procs[size_t(c.peer)], log, "PEER: listening", 60000))
        << Tail(ReadText(log));
    EXPECT_EQ(ReadText(log).find("ShowNetMessageBox"), std::string::npos) << Tail(ReadText(log));
    return;
  }
  EXPECT_EQ(testsupport::WaitOrKill(&resume.procs[size_t(c.peer)], testsupport::kStartupTimeoutMs), 3) << Tail(ReadText(log));
  EXPECT_NE(ReadText(log).find("ShowNetMessageBox: " + std::to_string(c.box)), std::string::npos) << Tail(ReadText(log));
  EXPECT_NE(ReadText(log).find("PEER: resume refused"), std::string::npos) << Tail(ReadText(log));
}

INSTANTIATE_TEST_SUITE_P(
    Table, NetResumeRefused,
    ::testing::Values(
        Spoiled{"Sound", 0, [](const std::string&) {}, 0},
        // A file of the host's save changed after saving: "lm_savefilecorupt".
        Spoiled{"ChangedAfterSaving", 0,
                [](const std::string& folder) { std::ofstream(folder + "/generic_data", std::ios::app) << "IJKL"; }, 16},
        // A client's save of another session tag: "lm_savebadver".
        Spoiled{"OtherSessionTag", 1,
                [](const std::string& folder) {
                  std::vector<std::string> lines = ReadLines(folder + "/net_save");
                  lines[0] = "9";
                  std::ofstream out(folder + "/net_save", std::ios::trunc);
                  for (const std::string& l : lines) out << l << "\n";
                },
                17}),
    [](const ::testing::TestParamInfo<Spoiled>& i) { return std::string(i.param.name); });

}  // namespace netresume
}  // namespace
