// A network game of four game processes (net_mission_peer), a host and three clients on
// "skirmish", each on its own loopback address, with data datagrams dropped, repeated and
// reordered in every process throughout. Units move through the server on crossing turns, and a
// client asks for a network save while they move: the first save fails on another client and is
// cancelled on every machine, the second is written by every machine at the same moment. Then a
// client is killed in the middle of a turn and the others play on in step. Logs, turn tables,
// pictures and each peer's saved folder: build/test-output/net/session/. Last the host is killed:
// the first client takes over and the two left play on in step.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "NetTestPeer.h"
#include "platform/process/Process.h"
#include "support/PngWriter.h"
#include "support/ProcessWait.h"
#include "PeerLogs.h"
#include "support/TestSupport.h"

namespace {
namespace netsession {

constexpr int kPeers = 4;

using peerlogs::Count;
using peerlogs::Name;
using peerlogs::ReadLines;
using peerlogs::ReadText;
using peerlogs::Tail;

struct Session {
  // KORVANE_SESSION_DIR lets several copies of the test run side by side (each process picks
  // loopback addresses of its own already).
  std::string dir = std::getenv("KORVANE_SESSION_DIR") ? std::string(std::getenv("KORVANE_SESSION_DIR")) + "/"
                                                       : testsupport::TestOutputRoot() + "/net/session/";
  int firstHost = 170;
  std::vector<pproc::Process> procs;
  std::vector<std::string> perPeer[kPeers];

  // A peer left over at the end (the test failed on the way) says in its log how it stood: still
  // running, or ended on its own and how.
  ~Session() {
    for (size_t id = 0; id < procs.size(); ++id) {
      pproc::Process& p = procs[id];
      if (p.pid <= 0) continue;
      const bool running = pproc::IsRunning(p);
      if (running) {
        kill(p.pid, SIGKILL);
        pproc::Wait(&p, testsupport::kEndTimeoutMs);
        std::ofstream(LogOf(int(id)), std::ios::app) << "\n--- still running when the test ended: killed ---\n";
        continue;
      }
      const pproc::Ending e = pproc::WaitEnding(&p, 0);
      std::ofstream(LogOf(int(id)), std::ios::app)
          << "\n--- had ended by itself: "
          << (e.how == pproc::Ending::How::Signaled ? "signal " + std::to_string(e.signal)
                                                     : "status " + std::to_string(e.code))
          << " ---\n";
    }
  }
  std::string LogOf(int id) const { return dir + Name(id) + ".log"; }
  std::vector<std::string> Turns(int id) const { return ReadLines(dir + Name(id) + "_turns.txt"); }
  bool Start(int id, const std::vector<std::string>& extra) {
    setenv("KORVANE_NET_ADDRESS", pnet::IpText(nettest::BlockIp(firstHost + id)).c_str(), 1);
    const std::string rules = "seed=" + std::to_string(31 + id) + ";drop kind=3 p=8;dup kind=3 p=8;reorder kind=3 p=8";
    setenv("KORVANE_NET_FAULTS", rules.c_str(), 1);
    std::vector<std::string> args = {"--id", std::to_string(id), "--out", dir, "--limit", std::to_string(peerlogs::kPeerLimitSeconds), "--peers", "4"};
    args.insert(args.end(), extra.begin(), extra.end());
    args.insert(args.end(), perPeer[id].begin(), perPeer[id].end());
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
  ::testing::AssertionResult StartAll(const std::vector<std::string>& extra) {
    namespace fs = std::filesystem;
    std::error_code ec;
    fs::remove_all(dir, ec);
    fs::create_directories(dir);
    if (!Start(0, extra) || !WaitFor(0, "PEER: listening", testsupport::kWaitMs))
      return ::testing::AssertionFailure() << "the host did not listen:\n" << Tail(ReadText(LogOf(0)));
    for (int id = 1; id < kPeers; ++id) {
      if (!Start(id, extra) || !WaitFor(id, peerlogs::kJoined, testsupport::kWaitMs))
        return ::testing::AssertionFailure() << Name(id) << " did not join:\n" << Tail(ReadText(LogOf(id)));
    }
    return ::testing::AssertionSuccess();
  }
  void Kill(int id) {
    kill(procs[size_t(id)].pid, SIGKILL);
    pproc::Wait(&procs[size_t(id)], testsupport::kEndTimeoutMs);
    std::ofstream(LogOf(id), std::ios::app) << "\n--- the test killed this process (SIGKILL) here ---\n";
  }
};

void ExpectSameTurns(const std::vector<std::string>& a, const std::vector<std::string>& b, size_t turns,
                     const std::string& what) {
  ASSERT_GE(a.size(), turns) << what;
  ASSERT_GE(b.size(), turns) << what;
  for (size_t i = 0; i < std::min(a.size(), b.size()); ++i) EXPECT_EQ(a[i], b[i]) << what << " line " << i + 1;
}

TEST(NetSession, FourProcessesMoveSaveTogetherAndPlayOnWithoutALostClientOrHost) {
  Session run;
  // Every peer moves a unit on turn 3 or 4; client 1 asks for a save on turn 3 while they move
  // and again on turn 6; client 2 cannot write the first one.
  run.perPeer[1] = {"--save-turn", "3"};
  run.perPeer[2] = {"--save-fails", "1", "--second-move", "1"};
  // Later client 2 moves its unit back; the host dies the moment that request reaches it.
  run.perPeer[0] = {"--die-on-move", "1"};
  // Turns end when their players end them: the peers' limit, a minute of real time, is not reached
  // even on a busy machine.
  ASSERT_TRUE(run.StartAll({"--turns", "7", "--move-turn", "3", "--picture", "1"}));
  for (int id = 0; id < kPeers; ++id)
    ASSERT_TRUE(run.WaitFor(id, "PEER: done after", testsupport::kStartupTimeoutMs) && run.WaitFor(id, "PEER: turn 8 ", testsupport::kWaitMs))
        << Name(id) << ":\n" << Tail(ReadText(run.LogOf(id)));
  // Client 3 dies in the middle of its alliance's turn 8; the others go on without it.
  run.Kill(3);
  ASSERT_TRUE(run.WaitFor(0, "\nGS: Player 3 has gone", testsupport::kWaitMs)) << Tail(ReadText(run.LogOf(0)));
  const std::string later = "PEER: turn " + std::to_string(run.Turns(0).size() + 3) + " ";
  for (int id = 0; id < 3; ++id)
    ASSERT_TRUE(run.WaitFor(id, later, testsupport::kWaitMs)) << Name(id) << ":\n" << Tail(ReadText(run.LogOf(id)));
  // Then the host dies with client 2's move request; client 1, the first to join, takes over, and
  // the request is carried out after all.
  kill(run.procs[0].pid, SIGUSR1);
  kill(run.procs[2].pid, SIGUSR1);
  ASSERT_TRUE(run.WaitFor(0, "PEER: dying with the move request of player 2", testsupport::kWaitMs)) << Tail(ReadText(run.LogOf(0)));
  pproc::Wait(&run.procs[0], testsupport::kEndTimeoutMs);
  const size_t hostTurns = run.Turns(0).size();
  const std::string afterHost = "PEER: turn " + std::to_string(hostTurns + 3) + " ";
  // Where the host died between two turn starts (a slow machine), the new server does not know
  // who had ended the turn it takes over, and the turns around the loss run out their time.
  const int afterHostMs = 4 * testsupport::kWaitMs;
  for (int id = 1; id < 3; ++id)
    ASSERT_TRUE(run.WaitFor(id, afterHost, afterHostMs)) << Name(id) << ":\n" << Tail(ReadText(run.LogOf(id)));
  const std::string client2 = ReadText(run.LogOf(2));
  const size_t second = client2.find("PEER: ordering a second move of unit 536870916 from ");
  ASSERT_NE(second, std::string::npos) << Tail(client2);
  EXPECT_NE(client2.find("\nGS: Request type 2 with SafeID == ", second), std::string::npos) << Tail(client2);
  // The request was carried out once on each survivor: the unit went back where it came from.
  EXPECT_EQ(Count(client2.substr(second), "\nMove: Unit 20000004 moves !"), 1) << Tail(client2);
  const std::string client1 = ReadText(run.LogOf(1));
  EXPECT_EQ(Count(client1.substr(client1.find("\nNDRV: New server listening!")), "\nMove: Unit 20000004 moves !"), 1);
  for (int id = 1; id < 3; ++id) kill(run.procs[size_t(id)].pid, SIGTERM);
  for (int id = 1; id < 3; ++id) EXPECT_EQ(testsupport::WaitOrKill(&run.procs[size_t(id)], testsupport::kEndTimeoutMs), 0) << Name(id);

  const std::vector<std::string> survivor = run.Turns(1);
  const std::vector<std::string> other = run.Turns(2);
  ASSERT_GE(other.size(), hostTurns + 3);
  // The turns a survivor began before it lost the host: the old server's. A survivor may have
  // missed the old server's last ends of turn and begun those turns later from the new server,
  // whose weather table had moved on meanwhile: there only their entities agree.
  const auto TurnsBeforeTheLoss = [&run](int id) {
    const std::string log = ReadText(run.LogOf(id));
    const size_t lost = log.find("\nNet: Connection lost!");
    return static_cast<size_t>(Count(log.substr(0, lost), "PEER: turn "));
  };
  const size_t before1 = TurnsBeforeTheLoss(1), before2 = TurnsBeforeTheLoss(2);
  const size_t whole = std::min({hostTurns - 1, before1, before2});
  // Up to there everybody's whole hash agrees.
  std::vector<std::string> upToTheHost = other;
  upToTheHost.resize(whole);
  std::vector<std::string> hostTable = run.Turns(0);
  hostTable.resize(whole);
  ExpectSameTurns(survivor, upToTheHost, whole, Name(2));
  ExpectSameTurns(survivor, hostTable, whole, Name(0));
  // The host's last turns begun on both survivors from the same server: there too their entities
  // agree. A turn begun on one survivor from the old server and on the other from the new one is
  // taken at two moments, between which the new server may carry out the request that killed the
  // host; the turns after it show that both carried it out. From the next turn on their whole
  // states agree, weather included.
  const auto State = [&run](int id, size_t turn) {
    return ReadLines(run.dir + Name(id) + "_state" + std::to_string(turn) + ".txt");
  };
  const auto Entities = [](std::vector<std::string> lines) {
    std::erase_if(lines, [](const std::string& l) { return l.rfind("entity ", 0) != 0; });
    return lines;
  };
  for (size_t turn = whole + 1; turn <= hostTurns; ++turn) {
    ASSERT_FALSE(Entities(State(1, turn)).empty()) << "turn " << turn;
    if ((turn <= before1) != (turn <= before2)) continue;
    EXPECT_EQ(Entities(State(1, turn)), Entities(State(2, turn))) << "turn " << turn;
  }
  const size_t both = std::min(survivor.size(), other.size());
  for (size_t turn = hostTurns + 1; turn <= both; ++turn) {
    EXPECT_EQ(survivor[turn - 1], other[turn - 1]) << "turn " << turn;
    EXPECT_EQ(State(1, turn), State(2, turn)) << "turn " << turn;
  }
  const auto unitLine = [&run](int id, size_t turn) {
    for (const std::string& l : ReadLines(run.dir + Name(id) + "_state" + std::to_string(turn) + ".txt"))
      if (l.rfind("entity 20000004 ", 0) == 0) return l;
    return std::string("none");
  };
  const size_t last = std::min(run.Turns(1).size(), run.Turns(2).size());
  EXPECT_EQ(unitLine(1, last), unitLine(1, 1));
  EXPECT_EQ(unitLine(2, last), unitLine(1, 1));
  ExpectSameTurns(survivor, run.Turns(3), 8, Name(3));
  std::vector<std::string> checksums;
  for (int id = 0; id < kPeers; ++id) {
    SCOPED_TRACE(Name(id));
    const std::string log = ReadText(run.LogOf(id));
    EXPECT_EQ(log.find("PEER: failed"), std::string::npos) << Tail(log);
    EXPECT_NE(log.find("PEER: picture written"), std::string::npos);
    std::error_code ec;
    EXPECT_GT(std::filesystem::file_size(run.dir + Name(id) + ".png", ec), 10000u);
    // Both saves ended here: the first unsaved, the second written.
    EXPECT_EQ(Count(log, "PEER: save over in turn "), 2) << Tail(log);
    EXPECT_EQ(Count(log, "\nGS: Network save cancelled"), 1) << Tail(log);
    EXPECT_EQ(Count(log, "\nGS: Network save written into save\\network\\skirmish"), 1) << Tail(log);
    const std::string saved = run.dir + Name(id) + "/save/network/skirmish/";
    const std::vector<std::string> netSave = ReadLines(saved + "net_save");
    ASSERT_GE(netSave.size(), 12u);
    EXPECT_EQ(netSave[0], "8");
    EXPECT_EQ(netSave[1], id == 0 ? "1" : "0");
    EXPECT_EQ(netSave[2], "4");
    EXPECT_EQ(netSave[3], "Normal");
    EXPECT_EQ(netSave[4], Name(id));
    EXPECT_EQ(netSave[5], std::to_string(id));
    EXPECT_EQ(netSave[6], std::to_string(id & 1));
    EXPECT_EQ(netSave[10], "1800");
    const std::vector<std::string> control = ReadLines(saved + "control");
    ASSERT_EQ(control.size(), 1u);
    if (id == 0) {
      // The host's lists every client's checksum behind its own lines.
      ASSERT_EQ(netSave.size(), 16u);
      checksums.assign(netSave.begin() + 13, netSave.end());
      EXPECT_NE(log.find("\n GS:  START NET SAVE !!!"), std::string::npos);
      // The save waited for the moves that ran when it was asked for (whether one still ran then
      // depends on the machine's pace): the last wait line before the save says none is left.
      const size_t begun = log.find("\nGS: Send KVMSG_SaveBegin");
      ASSERT_NE(begun, std::string::npos);
      const size_t started = log.find("\n GS:  START NET SAVE !!!", begun);
      ASSERT_NE(started, std::string::npos);
      const size_t lastWait = log.rfind("synchrolist.ListSize() = ", started);
      ASSERT_TRUE(lastWait != std::string::npos && lastWait > begun) << Tail(log);
      EXPECT_EQ(log.compare(lastWait, 26, "synchrolist.ListSize() = 0"), 0) << Tail(log);
    } else {
      EXPECT_EQ(netSave.size(), 13u);
      ASSERT_EQ(checksums.size(), 3u);
      EXPECT_EQ(control[0], checksums[size_t(id - 1)]);
    }
    EXPECT_FALSE(std::filesystem::exists(saved + "units_to_move"));
  }
  EXPECT_NE(ReadText(run.LogOf(2)).find("PEER: this save fails (forced)"), std::string::npos);
  // Every peer drew the isle after its last turn from the same camera: the middle of each picture
  // (the isle's buildings and units) is mostly like the host's. Light and clouds follow each
  // machine's own clock (on a loaded machine the peers' days drift apart), so each peer's picture is
  // first brought to the host's mean brightness per channel, and a pixel counts as alike within a margin.
  std::vector<uint32_t> first;
  for (int id = 0; id < kPeers; ++id) {
    uint32_t w = 0, h = 0;
    std::vector<uint32_t> px;
    ASSERT_TRUE(testsupport::ReadPng(run.dir + Name(id) + ".png", &w, &h, &px)) << Name(id);
    ASSERT_EQ(w, 480u);
    ASSERT_EQ(h, 360u);
    if (id == 0) {
      // The isle, not the sky or the sea: sand and grass are warmer than blue.
      int land = 0;
      for (uint32_t y = 110; y < 300; ++y)
        for (uint32_t x = 60; x < 420; ++x) {
          const uint32_t c = px[y * w + x];
          land += int((c >> 16) & 0xFF) > int(c & 0xFF) + 10 ? 1 : 0;
        }
      std::printf("%s: %d pixels of land in the middle\n", Name(id).c_str(), land);
      EXPECT_GT(land, 360 * 190 / 5);
      first = px;
      continue;
    }
    double hostSum[3] = {}, peerSum[3] = {};
    for (uint32_t y = 110; y < 300; ++y)
      for (uint32_t x = 60; x < 420; ++x)
        for (int c = 0; c < 3; ++c) {
          hostSum[c] += (first[y * w + x] >> (8 * c)) & 0xFF;
          peerSum[c] += (px[y * w + x] >> (8 * c)) & 0xFF;
        }
    int alike = 0, all = 0;
    for (uint32_t y = 110; y < 300; ++y)
      for (uint32_t x = 60; x < 420; ++x, ++all) {
        const uint32_t a = first[y * w + x], b = px[y * w + x];
        double most = 0;
        for (int c = 0; c < 3; ++c) {
          const double scale = peerSum[c] > 0 ? hostSum[c] / peerSum[c] : 1.0;
          most = std::max(most, std::abs(double((a >> (8 * c)) & 0xFF) - double((b >> (8 * c)) & 0xFF) * scale));
        }
        alike += most <= 48 ? 1 : 0;
      }
    std::printf("%s: %d of %d pixels in the middle alike to the host's\n", Name(id).c_str(), alike, all);
    EXPECT_GT(alike, all * 3 / 4) << Name(id);
  }
}

}  // namespace netsession
}  // namespace
