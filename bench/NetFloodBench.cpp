// Turn pace of a network game under a datagram flood from an address outside the session. A host
// and a client (session drivers on loopback sockets) play turns: the side whose turn it is sends
// its orders and its end of turn, which the other side must have received before its own turn
// starts. Each frame polls both drivers, takes what arrived, and then gives the game's own work
// kFrameWorkMs. Beside the quiet turns, the same turns while a thread floods the host's game port
// (argument 0; 1: the client's) with 61,000 datagrams a second from another address: this session's data datagrams, with its
// tag, a client's slot as sender and a good checksum. Reported: the quiet and the flooded turn in
// ms, flood_over_quiet (their ratio), the flood rate reached, the datagrams the host refused, and
// the flooded side's network log in bytes per second of each run (written to a file, as the game's log is).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

#include "BenchNetPeer.h"
#include "net/CNetDriver.h"
#include "net/GameMessages.h"
#include "net/NetDatagram.h"

namespace {

constexpr int kOrdersPerTurn = 8;
constexpr int kTurns = 300;
constexpr double kFrameWorkMs = 4.0;
constexpr int kFloodPerSecond = 61000;
// A flood that slows the turns a hundredfold would keep the run going for hours.
constexpr double kMaxTurnsMs = 60000;

using Clock = std::chrono::steady_clock;

double MsSince(Clock::time_point t) { return std::chrono::duration<double, std::milli>(Clock::now() - t).count(); }

struct Peer : BenchNetPeer {
  explicit Peer(int host) : BenchNetPeer(host) {}
  CNetDriver driver{session};
  bool established = false;
  int orders = 0;
  bool ended = false;
};

// Sends datagrams to the target at a steady rate from an address of its own until stopped.
class Flood {
 public:
  Flood(uint32_t fromIp, pnet::Address target) : target_(target) {
    stack_.SetLocalIp(fromIp);
    stack_.SetLoopbackOnly(true);
    socket_ = stack_.Open(0);
  }
  ~Flood() {
    Stop();
    stack_.Close(socket_);
  }
  void Start() {
    stop_ = false;
    sent_ = 0;
    thread_ = std::thread([this] { Run(); });
  }
  void Stop() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
  }
  uint64_t Sent() const { return sent_; }
  bool Ok() const { return socket_ >= 0; }

 private:
  void Run() {
    uint8_t data[100];
    for (size_t i = 0; i < sizeof data; ++i) data[i] = uint8_t(i * 7);
    NetHeader h;
    h.kind = NETMSG_DATA;
    h.destination = kNetServerSlot;
    h.sender = 0;
    h.length = sizeof data;
    h.checksum = NetChecksum(data, sizeof data);
    uint8_t bytes[kNetHeaderSize + sizeof data];
    std::copy(data, data + sizeof data, bytes + kNetHeaderSize);
    const Clock::time_point start = Clock::now();
    uint64_t n = 0;
    while (!stop_) {
      const uint64_t due = uint64_t(MsSince(start) * kFloodPerSecond / 1000.0);
      if (n >= due) {
        std::this_thread::sleep_for(std::chrono::microseconds(200));
        continue;
      }
      for (; n < due && !stop_; ++n) {
        h.id = uint32_t(1000 + n);
        WriteNetHeader(h, bytes);
        stack_.SendTo(socket_, bytes, int(sizeof bytes), target_);
      }
      sent_ = n;
    }
  }
  pnet::Stack stack_;
  int socket_ = -1;
  pnet::Address target_;
  std::thread thread_;
  std::atomic<bool> stop_{false};
  std::atomic<uint64_t> sent_{0};
};

struct Game {
  Game() {
    for (int i = 0; i < 2; ++i) peers.push_back(std::make_unique<Peer>(70 + i));
    // The network logs go to a file, as the game's does.
    log = std::tmpfile();
    for (size_t i = 0; i < peers.size(); ++i)
      peers[i]->session.log = [this, i](const char* text) {
        const size_t n = std::strlen(text);
        logBytes[i] += n;
        if (log) std::fwrite(text, 1, n, log);
      };
    CNetDriver& host = peers[0]->driver;
    host.Create(0, 1);
    host.StartListening();
    CNetDriver& client = peers[1]->driver;
    client.Create(0, 0);
    client.ConnectToIp(peers[0]->stack.LocalIp());
    for (int round = 0; round < 2000 && host.GetConnectedCount() < 1; ++round) Frame(false);
    for (int round = 0; round < 50; ++round) Frame(false);
    host.StartSession(2);
    for (int round = 0; round < 2000 && !(peers[0]->established && peers[1]->established); ++round) Frame(false);
  }
  ~Game() {
    if (log) std::fclose(log);
  }
  bool Established() const { return peers[0]->established && peers[1]->established; }

  // One frame of both sides: the network pump, what arrived, then the game's own work.
  void Frame(bool work = true) {
    uint8_t buffer[CNetDriver::kMessageBuffer];
    for (auto& p : peers) {
      NetPollOut out;
      if (p->driver.Update(&out) == NDRV_ESTABLISHED) p->established = true;
      int sender;
      for (int n; (n = p->driver.Receive(buffer, &sender)) >= 0;) {
        if (n >= 5 && buffer[4] == 'E') p->ended = true;
        else ++p->orders;
      }
    }
    if (work) std::this_thread::sleep_for(std::chrono::microseconds(int(kFrameWorkMs * 1000)));
  }
  // Turns in turn: the mover's orders and end of turn, until the other side has them all; at most
  // kMaxTurnsMs of them. The mean time of a turn in ms.
  double PlayTurns(int turns) {
    const Clock::time_point start = Clock::now();
    int t = 0;
    for (; t < turns && (t < 3 || MsSince(start) < kMaxTurnsMs); ++t) {
      Peer& mover = *peers[size_t(t % 2)];
      Peer& other = *peers[size_t(1 - t % 2)];
      other.orders = 0;
      other.ended = false;
      const int to = other.driver.GetID();
      uint8_t order[64] = {KVMSG_ChatText, 0, 60, 0, 'O'};
      for (int i = 0; i < kOrdersPerTurn; ++i) mover.driver.Send(order, sizeof order, to);
      uint8_t end[64] = {KVMSG_ChatText, 0, 60, 0, 'E'};
      mover.driver.Send(end, sizeof end, to);
      while (!(other.ended && other.orders >= kOrdersPerTurn)) Frame();
    }
    return MsSince(start) / t;
  }

  std::vector<std::unique_ptr<Peer>> peers;
  std::FILE* log = nullptr;
  size_t logBytes[2] = {};
};

void BM_TurnPaceUnderFlood(benchmark::State& state) {
  Game game;
  if (!BenchSessionFormed(state, game.Established())) return;
  // Argument 0 floods the host's game port, 1 the client's.
  const bool host = state.range(0) == 0;
  const size_t side = host ? 0 : 1;
  CNetIPBase* flooded = host ? static_cast<CNetIPBase*>(game.peers[0]->driver.Server())
                             : static_cast<CNetIPBase*>(game.peers[1]->driver.Client());
  const pnet::Address target = host ? pnet::Address{game.peers[0]->stack.LocalIp(), kNetGamePort}
                                    : game.peers[1]->driver.Client()->GameAddress();
  Flood flood(pnet::MakeIp(127, 100 + int((getpid() >> 8) & 0x7F), int(getpid() & 0xFF), 99), target);
  if (!flood.Ok()) {
    state.SkipWithError("no flood socket");
    return;
  }
  double quiet = 0, floodTurn = 0, rate = 0, logPerSecond = 0, quietLogPerSecond = 0;
  uint64_t refused = 0;
  for (auto _ : state) {
    game.PlayTurns(20);  // warm
    size_t logBefore = game.logBytes[side];
    const Clock::time_point quietStart = Clock::now();
    quiet = game.PlayTurns(kTurns);
    quietLogPerSecond = double(game.logBytes[side] - logBefore) / (MsSince(quietStart) / 1000.0);
    logBefore = game.logBytes[side];
    const uint64_t refusedBefore = flooded->StrangersRefused();
    flood.Start();
    const Clock::time_point start = Clock::now();
    floodTurn = game.PlayTurns(kTurns);
    const double seconds = MsSince(start) / 1000.0;
    flood.Stop();
    rate = double(flood.Sent()) / seconds;
    // The last second's refusals are told by the next poll a second on.
    const Clock::time_point tail = Clock::now();
    while (MsSince(tail) < 1100) game.Frame();
    logPerSecond = double(game.logBytes[side] - logBefore) / seconds;
    refused = flooded->StrangersRefused() - refusedBefore;
  }
  state.counters["quiet_turn_ms"] = quiet;
  state.counters["flood_turn_ms"] = floodTurn;
  state.counters["flood_over_quiet"] = quiet > 0 ? floodTurn / quiet : 0;
  state.counters["flood_per_s"] = rate;
  state.counters["refused"] = double(refused);
  // The game's own lines are the same in both runs; the rest is what the flood added.
  state.counters["log_bytes_per_s_quiet"] = quietLogPerSecond;
  state.counters["log_bytes_per_s_flood"] = logPerSecond;
}
BENCHMARK(BM_TurnPaceUnderFlood)->Arg(0)->Arg(1)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace
