// A network mission with one game process per peer (net_mission_peer: the game headless on the demo
// data), each on its own loopback address: a host with a computer player and two clients start
// "skirmish" through the join handshake and the two loading barriers, and play turns ended by
// every player, by the one-minute limit and by a break, while the weather changes. Every peer
// writes the state hash of every turn start; they agree. A second run has faults on every data
// datagram and kills a client in the middle of the game: the others go on without it and still
// agree. Logs, turn tables and each peer's last world frame (peer<N>.png):
// build/test-output/net/mission/ and .../mission/killed/.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "NetTestPeer.h"
#include "platform/process/Process.h"
#include "support/ProcessWait.h"
#include "PeerLogs.h"
#include "support/TestSupport.h"

namespace {
// Unity batches put this file beside the other tests of the folder.
namespace netmission {

constexpr int kPeers = 3;

using peerlogs::Name;
using peerlogs::ReadLines;
using peerlogs::ReadText;
using peerlogs::Tail;

struct Processes {
  std::vector<pproc::Process> list;
  ~Processes() {
    for (pproc::Process& p : list)
      if (p.pid > 0) testsupport::WaitOrKill(&p, 0);
  }
};

struct MissionRun {
  std::string dir;
  int firstHost;
  bool faults;
  Processes procs;
  std::string rules = {};  // fault rules in place of the data datagrams' ones
  std::vector<std::string> perPeer[3] = {};  // arguments of one peer

  std::string LogOf(int id) const { return dir + Name(id) + ".log"; }
  std::vector<std::string> Turns(int id) const { return ReadLines(dir + Name(id) + "_turns.txt"); }

  bool Start(int id, std::vector<std::string> extra) {
    const std::string address = pnet::IpText(nettest::BlockIp(firstHost + id));
    setenv("KORVANE_NET_ADDRESS", address.c_str(), 1);
    if (faults) {
      const std::string text = !rules.empty() ? "seed=" + std::to_string(11 + id) + ";" + rules
                                              : "seed=" + std::to_string(11 + id) + ";drop kind=3 p=10;dup kind=3 p=10;reorder kind=3 p=10";
      setenv("KORVANE_NET_FAULTS", text.c_str(), 1);
    }
    std::vector<std::string> args = {"--id", std::to_string(id), "--out", dir, "--limit", std::to_string(peerlogs::kPeerLimitSeconds)};
    args.insert(args.end(), extra.begin(), extra.end());
    args.insert(args.end(), perPeer[id].begin(), perPeer[id].end());
    if (id != 0) {
      args.push_back("--server");
      args.push_back(pnet::IpText(nettest::BlockIp(firstHost)));
    }
    pproc::Process p;
    const bool started = pproc::Start(testsupport::TestProgram("net_mission_peer"), args, dir, &p);
    unsetenv("KORVANE_NET_ADDRESS");
    unsetenv("KORVANE_NET_FAULTS");
    EXPECT_TRUE(started) << testsupport::TestProgram("net_mission_peer");
    procs.list.push_back(p);
    return started;
  }
  bool WaitFor(int id, const std::string& text, int ms) {
    return testsupport::WaitForTextWhileRunning(procs.list[size_t(id)], LogOf(id), text, ms);
  }
  // The host, then the clients one after the other (client k gets game id k).
  ::testing::AssertionResult StartAll(const std::vector<std::string>& extra, const std::string& lateClient) {
    namespace fs = std::filesystem;
    // Only this run's files go: another run may be writing in a folder below this one.
    fs::create_directories(dir);
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(dir, ec))
      if (!entry.is_directory()) fs::remove(entry.path(), ec);
    if (!Start(0, extra) || !WaitFor(0, "PEER: listening", testsupport::kWaitMs))
      return ::testing::AssertionFailure() << "the host did not listen:\n" << Tail(ReadText(LogOf(0)));
    for (int id = 1; id < kPeers; ++id) {
      std::vector<std::string> args = extra;
      if (id == 2 && !lateClient.empty()) args.insert(args.end(), {"--late-load", lateClient});
      if (!Start(id, args) || !WaitFor(id, peerlogs::kJoined, testsupport::kWaitMs))
        return ::testing::AssertionFailure() << Name(id) << " did not join:\n" << Tail(ReadText(LogOf(id)));
    }
    return ::testing::AssertionSuccess();
  }
  void EndAll() {
    for (pproc::Process& p : procs.list)
      if (p.pid > 0 && pproc::IsRunning(p)) kill(p.pid, SIGTERM);
  }
};

// The turn tables agree line by line as far as both go; at least `turns` lines each.
void ExpectSameTurns(const std::vector<std::string>& a, const std::vector<std::string>& b, size_t turns,
                     const std::string& what) {
  ASSERT_GE(a.size(), turns) << what;
  ASSERT_GE(b.size(), turns) << what;
  for (size_t i = 0; i < std::min(a.size(), b.size()); ++i) EXPECT_EQ(a[i], b[i]) << what << " line " << i + 1;
}

TEST(NetMission, ThreeProcessesLoadInStepAndAgreeAtEveryTurnStart) {
  MissionRun run{testsupport::TestOutputRoot() + "/net/mission/", 140, false, {}};
  // Turn 2 waits for its time limit, two seconds of real time (client 1 does not end it); the host
  // breaks turn 5. The other turns' limit is long: their players end them, however busy the machine.
  // After the last turn each peer draws its world frame from the same camera into peer<N>.png.
  // On turn 3 or 4, whichever is its alliance's, each peer moves a unit through the server.
  const std::vector<std::string> extra = {"--turns", "8", "--wait-turn", "2", "--wait-minutes", "1", "--break-turn", "5",
                                          "--picture", "1", "--move-turn", "3"};
  ASSERT_TRUE(run.StartAll(extra, "1500"));
  for (int id = 0; id < kPeers; ++id)
    ASSERT_TRUE(run.WaitFor(id, "PEER: done after", testsupport::kStartupTimeoutMs)) << Name(id) << ":\n"
                                                                                      << Tail(ReadText(run.LogOf(id)));
  // The weather moves on within a minute of game time (frames of a quarter second); a few turns
  // after that, the test ends.
  ASSERT_TRUE(run.WaitFor(0, "\n\nGenerated new weather ! Time = ", testsupport::kStartupTimeoutMs)) << Tail(ReadText(run.LogOf(0)));
  const std::string later = "PEER: turn " + std::to_string(run.Turns(0).size() + 2) + " ";
  for (int id = 0; id < kPeers; ++id)
    ASSERT_TRUE(run.WaitFor(id, later, testsupport::kWaitMs)) << Name(id) << ":\n" << Tail(ReadText(run.LogOf(id)));
  run.EndAll();
  for (int id = 0; id < kPeers; ++id) EXPECT_EQ(testsupport::WaitOrKill(&run.procs.list[size_t(id)], testsupport::kEndTimeoutMs), 0) << Name(id);

  for (int id = 0; id < kPeers; ++id) {
    const std::string log = ReadText(run.LogOf(id));
    SCOPED_TRACE(Name(id));
    EXPECT_NE(log.find("\nMission loaded on all computers !\n"), std::string::npos);
    EXPECT_NE(log.find("\nEAI intitialized on all computers !\n"), std::string::npos);
    EXPECT_NE(log.find("PEER: mission running as player " + std::to_string(id) + ", game state 2, alliances 0:0,2 1:1,3"),
              std::string::npos)
        << Tail(log);
    EXPECT_EQ(log.find("PEER: failed"), std::string::npos) << Tail(log);
    EXPECT_NE(log.find("PEER: picture written"), std::string::npos);
    // Every peer's move came back from the server and ended here; the others' moves ran here too.
    EXPECT_NE(log.find("PEER: ordering a move of unit"), std::string::npos) << Tail(log);
    EXPECT_NE(log.find("PEER: move over at"), std::string::npos) << Tail(log);
    int moves = 0;
    for (size_t at = log.find("\nMove: Unit "); at != std::string::npos; at = log.find("\nMove: Unit ", at + 1)) ++moves;
    EXPECT_EQ(moves, kPeers) << Tail(log);
    std::error_code ec;
    EXPECT_GT(std::filesystem::file_size(run.dir + Name(id) + ".png", ec), 10000u);
    if (id == 0) {
      EXPECT_NE(log.find("\nGS: Send KVMSG_StartMission to all players at "), std::string::npos);
      EXPECT_NE(log.find("\nGS: Send KVMSG_ShowMission to all players at "), std::string::npos);
      // The late client kept the host at the first barrier.
      EXPECT_NE(log.find("PEER: waiting at a loading barrier"), std::string::npos);
      EXPECT_NE(log.find("\nTurn time for alliance 1 has expired !\n"), std::string::npos);
      EXPECT_NE(log.find("PEER: breaking turn 5"), std::string::npos);
      EXPECT_NE(log.find("\n\nGenerated new weather ! Time = "), std::string::npos);
      // The mission start made everything alike on every machine: no client asked for another
      // player's entities.
      EXPECT_EQ(log.find("\nGS: Creation request of player"), std::string::npos) << Tail(log);
    } else {
      // Nothing of the mission's start waits for the server's answer.
      bool turnWithoutRequests = false;
      const std::string head = "PEER: turn 2 of alliance 1 hash ";
      for (size_t at = log.find(head); at != std::string::npos && !turnWithoutRequests; at = log.find(head, at + 1)) {
        const size_t end = log.find('\n', at);
        const std::string line = log.substr(at, end == std::string::npos ? std::string::npos : end - at);
        char hash[64];
        int records = -1, requests = -1, used = 0;
        turnWithoutRequests = end != std::string::npos &&
                              std::sscanf(line.c_str(), "PEER: turn 2 of alliance 1 hash %63s weather records %d requests %d%n",
                                          hash, &records, &requests, &used) == 3 &&
                              static_cast<size_t>(used) == line.size() && records >= 0 && requests == 0;
      }
      EXPECT_TRUE(turnWithoutRequests) << Tail(log);
      EXPECT_NE(log.find("\nGS: Receive KVMSG_StartMission at "), std::string::npos);
      EXPECT_NE(log.find("\nGS: Receive KVMSG_ShowMission at "), std::string::npos);
      // The first table, then at least one advance of the host's.
      int records = 0;
      for (size_t at = log.find("\n Received KVMSG_ChangeWeather: weather rec index "); at != std::string::npos;
           at = log.find("\n Received KVMSG_ChangeWeather: weather rec index ", at + 1))
        ++records;
      EXPECT_GT(records, 3 + 35);
    }
  }
  // Who ended turn 2: nobody of alliance 1 but the time. A match followed by a digit is a later
  // turn (20, 22, ...), which a slow weather change lets the peers reach.
  const std::string client1 = ReadText(run.LogOf(1));
  const std::string ending2 = "PEER: ending turn 2";
  for (size_t at = client1.find(ending2); at != std::string::npos; at = client1.find(ending2, at + 1))
    EXPECT_TRUE(std::isdigit(static_cast<unsigned char>(client1[at + ending2.size()]))) << "client 1 ended turn 2";
  const std::vector<std::string> host = run.Turns(0);
  for (int id = 1; id < kPeers; ++id) ExpectSameTurns(host, run.Turns(id), 8, Name(id));
  // The alliances alternate.
  for (size_t i = 0; i < host.size(); ++i)
    EXPECT_EQ(host[i].substr(0, host[i].find(' ', host[i].find(' ') + 1)), std::to_string(i + 1) + " " + std::to_string(i % 2));
}

TEST(NetMission, WithLostDatagramsAKilledClientLeavesTheOthersInStep) {
  MissionRun run{testsupport::TestOutputRoot() + "/net/mission/killed/", 150, true, {}};
  ASSERT_TRUE(run.StartAll({"--turns", "6"}, ""));
  for (int id = 0; id < kPeers; ++id)
    ASSERT_TRUE(run.WaitFor(id, "PEER: turn 4 ", testsupport::kStartupTimeoutMs)) << Name(id) << ":\n"
                                                                                  << Tail(ReadText(run.LogOf(id)));
  // In the middle of its alliance's turn.
  ASSERT_TRUE(run.WaitFor(2, "PEER: turn 5 of alliance 0", testsupport::kWaitMs));
  kill(run.procs.list[2].pid, SIGKILL);
  pproc::Wait(&run.procs.list[2], testsupport::kEndTimeoutMs);
  std::ofstream(run.LogOf(2), std::ios::app) << "\n--- the test killed this process (SIGKILL) here ---\n";
  // The host finds it lost after ten silent time units and takes it out of the turns.
  ASSERT_TRUE(run.WaitFor(0, "\nGS: Player 2 has gone", testsupport::kWaitMs)) << Tail(ReadText(run.LogOf(0)));
  const size_t lostAt = run.Turns(0).size();
  const std::string later = "PEER: turn " + std::to_string(lostAt + 4) + " ";
  for (int id = 0; id < 2; ++id)
    ASSERT_TRUE(run.WaitFor(id, later, testsupport::kWaitMs)) << Name(id) << ":\n" << Tail(ReadText(run.LogOf(id)));
  run.EndAll();
  for (int id = 0; id < 2; ++id) EXPECT_EQ(testsupport::WaitOrKill(&run.procs.list[size_t(id)], testsupport::kEndTimeoutMs), 0) << Name(id);

  for (int id = 0; id < 2; ++id) EXPECT_EQ(ReadText(run.LogOf(id)).find("PEER: failed"), std::string::npos) << Name(id);
  // Alliance 0's turns go on with the host alone: ended by its own press, not by the time.
  const std::string host = ReadText(run.LogOf(0));
  const size_t gone = host.find("\nGS: Player 2 has gone");
  const size_t ownTurn = (lostAt + 1) % 2 == 1 ? lostAt + 1 : lostAt + 2;  // odd turns are alliance 0's
  EXPECT_NE(host.find("PEER: ending turn " + std::to_string(ownTurn), gone), std::string::npos);
  EXPECT_NE(host.find("Start new turn with alliance 1", gone), std::string::npos);
  const std::vector<std::string> hostTurns = run.Turns(0);
  ExpectSameTurns(hostTurns, run.Turns(1), lostAt + 4, "peer1");
  // The killed client agreed as long as it lived.
  ExpectSameTurns(hostTurns, run.Turns(2), 5, "peer2");
}

// A listener's file: 8000 Hz mono, after a 44-byte header.
std::vector<int16_t> ReadWav(const std::string& path) {
  const std::string bytes = ReadText(path);
  std::vector<int16_t> pcm;
  if (bytes.size() <= 44) return pcm;
  pcm.resize((bytes.size() - 44) / 2);
  std::memcpy(pcm.data(), bytes.data() + 44, pcm.size() * 2);
  return pcm;
}

// The share of one frequency in the samples [from, to) (Goertzel over 0.1 s windows, averaged).
double Share(const std::vector<int16_t>& s, size_t from, size_t to, double hz) {
  const double w = 2 * 3.14159265358979 * hz / 8000.0, c = 2 * std::cos(w);
  double total = 0, power = 0;
  for (size_t at = from; at + 800 <= std::min(to, s.size()); at += 800) {
    double a = 0, b = 0;
    for (size_t i = at; i < at + 800; ++i) {
      const double y = s[i] + c * a - b;
      b = a;
      a = y;
      power += double(s[i]) * s[i];
    }
    total += (a * a + b * b - c * a * b) / 400.0;
  }
  return power > 0 ? total / power : 0;
}

// Voice: the host (300 Hz) talks to 1; client 1 (500 Hz) to 0 and 2; client 2 (700 Hz) to 0 and
// to itself. Some voice datagrams are lost or reordered. Each listener must hear exactly its
// speakers; when client 2 is killed the host goes on hearing client 1.
TEST(NetMission, EachListenerHearsTheSpeakersRoutedToItAndNobodyElse) {
  MissionRun run{testsupport::TestOutputRoot() + "/voice/", 160, true, {}};
  run.rules = "drop kind=15 p=5;reorder kind=15 p=5";
  run.perPeer[0] = {"--voice", "2"};
  run.perPeer[1] = {"--voice", "5"};
  run.perPeer[2] = {"--voice", "5"};
  ASSERT_TRUE(run.StartAll({"--turns", "1"}, ""));
  for (int id = 0; id < kPeers; ++id)
    ASSERT_TRUE(run.WaitFor(id, "PEER: voice on, recording 1", testsupport::kStartupTimeoutMs)) << Name(id) << ":\n"
                                                                                                 << Tail(ReadText(run.LogOf(id)));
  // Each listener's file holds all it heard since its own mission ran, rewritten every second. The
  // first second is the start of the speech; from then on each hears its speakers: a lone speaker's
  // tone holds a fifth of what is heard at the least, each of two a tenth. On a loaded machine the
  // speech comes late and with gaps, whose edges spread a part of its power over other frequencies:
  // the test waits until every listener hears its speakers and five seconds of everybody talking
  // are there.
  const auto heard = [&run](int id) { return ReadWav(run.dir + "listener" + std::to_string(id) + ".wav"); };
  const size_t from = 8000;
  const size_t talking = heard(2).size();
  std::vector<int16_t> heard0, heard1, heard2;
  const auto shares = [&] {
    std::ostringstream text;
    text << "host hears 500 Hz " << Share(heard0, from, heard0.size(), 500) << ", 700 Hz " << Share(heard0, from, heard0.size(), 700)
         << "; client 1 hears 300 Hz " << Share(heard1, from, heard1.size(), 300) << "; client 2 hears 500 Hz "
         << Share(heard2, from, heard2.size(), 500) << " (" << heard2.size() << " samples, " << talking << " at the start)";
    return text.str();
  };
  ASSERT_TRUE(testsupport::WaitUntil(
      [&] {
        heard0 = heard(0);
        heard1 = heard(1);
        heard2 = heard(2);
        return heard2.size() >= talking + 8000u * 6 && heard1.size() >= 8000u * 6 && Share(heard0, from, heard0.size(), 500) > 0.1 &&
               Share(heard0, from, heard0.size(), 700) > 0.1 && Share(heard1, from, heard1.size(), 300) > 0.2 &&
               Share(heard2, from, heard2.size(), 500) > 0.2;
      },
      testsupport::kWaitMs, 250))
      << shares();
  const size_t bothTalked = heard0.size();
  kill(run.procs.list[2].pid, SIGKILL);
  pproc::Wait(&run.procs.list[2], testsupport::kEndTimeoutMs);
  // Lost after ten silent time units; the next voice pass closes its channel. What the host's file
  // holds once it has been written after that is the time of the kill.
  ASSERT_TRUE(run.WaitFor(0, "\nGS: Player 2 has gone", testsupport::kWaitMs)) << Tail(ReadText(run.LogOf(0)));
  ASSERT_TRUE(run.WaitFor(0, "\nVC: channel of player 2 closed", testsupport::kWaitMs)) << Tail(ReadText(run.LogOf(0)));
  const size_t closedAt = heard(0).size();
  ASSERT_TRUE(testsupport::WaitUntil([&] { return heard(0).size() > closedAt; }, testsupport::kWaitMs, 100));
  const size_t killedAt = heard(0).size();
  // After the kill: client 1 alone, for three seconds at the least.
  ASSERT_TRUE(testsupport::WaitUntil(
      [&] {
        heard0 = heard(0);
        return heard0.size() >= killedAt + 8000 * 3 && Share(heard0, killedAt + 4000, heard0.size(), 500) > 0.2;
      },
      testsupport::kWaitMs, 250))
      << "the host hears 500 Hz " << Share(heard0, killedAt + 4000, heard0.size(), 500) << " after the kill";
  run.EndAll();
  for (int id = 0; id < 2; ++id) EXPECT_EQ(testsupport::WaitOrKill(&run.procs.list[size_t(id)], testsupport::kEndTimeoutMs), 0) << Name(id);

  // Nobody hears what is not routed to it, over all it heard.
  heard0 = ReadWav(run.dir + "listener0.wav");
  heard1 = ReadWav(run.dir + "listener1.wav");
  ASSERT_GT(heard0.size(), killedAt + 8000 * 2);
  EXPECT_GT(Share(heard0, from, bothTalked, 500), 0.1);
  EXPECT_GT(Share(heard0, from, bothTalked, 700), 0.1);
  EXPECT_LT(Share(heard0, from, killedAt, 300), 0.08) << "the host heard itself";
  EXPECT_GT(Share(heard1, from, heard1.size(), 300), 0.2);
  EXPECT_LT(Share(heard1, from, heard1.size(), 500), 0.08);
  EXPECT_LT(Share(heard1, from, heard1.size(), 700), 0.08);
  EXPECT_LT(Share(heard2, from, heard2.size(), 700), 0.08) << "client 2 heard itself";
  EXPECT_LT(Share(heard2, from, heard2.size(), 300), 0.08);
  EXPECT_GT(Share(heard0, killedAt + 4000, heard0.size(), 500), 0.2);
  EXPECT_LT(Share(heard0, killedAt + 4000, heard0.size(), 700), 0.08);
}

// A peer whose microphone cannot be opened says so at start-up, gives up voice chat at the
// mission start and plays on with the others.
TEST(NetMission, WithoutAMicrophoneAPeerPlaysOnWithoutVoice) {
  MissionRun run{testsupport::TestOutputRoot() + "/voice/nomic/", 180, false, {}};
  run.perPeer[0] = {"--voice", "2"};
  run.perPeer[1] = {"--voice", "1", "--mic-fails", "1"};
  run.perPeer[2] = {"--voice", "1"};
  ASSERT_TRUE(run.StartAll({"--turns", "2"}, ""));
  for (int id = 0; id < kPeers; ++id)
    ASSERT_TRUE(run.WaitFor(id, "PEER: done after", testsupport::kStartupTimeoutMs)) << Name(id) << ":\n"
                                                                                      << Tail(ReadText(run.LogOf(id)));
  run.EndAll();
  for (int id = 0; id < kPeers; ++id) EXPECT_EQ(testsupport::WaitOrKill(&run.procs.list[size_t(id)], testsupport::kEndTimeoutMs), 0) << Name(id);
  const std::string broken = ReadText(run.LogOf(1));
  EXPECT_NE(broken.find("\nVC - Init Error: AIL_open_input failed !"), std::string::npos) << Tail(broken);
  EXPECT_NE(broken.find("\nVC - Error number: no microphone (forced)"), std::string::npos) << Tail(broken);
  EXPECT_NE(broken.find("\nGS: Voice chat initialization error !"), std::string::npos) << Tail(broken);
  for (int id : {0, 2}) {
    const std::string log = ReadText(run.LogOf(id));
    EXPECT_EQ(log.find("VC - Init Error"), std::string::npos) << Name(id);
    EXPECT_EQ(log.find("Voice chat initialization error"), std::string::npos) << Name(id);
  }
}

}  // namespace netmission
}  // namespace
