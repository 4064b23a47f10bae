// The session driver over loopback sockets, the network layer's headline figures: 64-byte game
// messages from Send to Receive between a server and a client (with their SafeIDs, the sent and
// received records and the repeat check), and a client's broadcast relayed by the server to the
// other seven players (each delivery counted); beside them the transport alone carrying the same
// messages, the yardstick. Validation of a mixed stream of messages of every type.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "BenchNetPeer.h"
#include "net/CNetDriver.h"
#include "net/GameMessages.h"
#include "support/GameMessageSamples.h"

namespace {

struct BenchPeer : BenchNetPeer {
  explicit BenchPeer(int host) : BenchNetPeer(host) {}
  CNetDriver driver{session};
  int established = 0;
};

struct Session {
  explicit Session(int clients) {
    for (int i = 0; i <= clients; ++i) peers.push_back(std::make_unique<BenchPeer>(60 + i));
    CNetDriver& host = peers[0]->driver;
    host.Create(0, 1);
    host.StartListening();
    for (int i = 1; i <= clients; ++i) {
      CNetDriver& c = peers[size_t(i)]->driver;
      c.Create(0, 0);
      c.ConnectToIp(peers[0]->stack.LocalIp());
      // One after the other, so that client i takes slot i - 1.
      for (int round = 0; round < 2000 && host.GetConnectedCount() < i; ++round) UpdateAll();
    }
    for (int round = 0; round < 50; ++round) UpdateAll();
    host.StartSession(clients + 1);
    for (int round = 0; round < 2000 && !Established(); ++round) UpdateAll();
  }
  bool Established() const {
    for (const auto& p : peers)
      if (!p->established) return false;
    return true;
  }
  void UpdateAll() {
    for (auto& p : peers) {
      NetPollOut out;
      if (p->driver.Update(&out) == NDRV_ESTABLISHED) p->established = 1;
    }
  }
  std::vector<std::unique_ptr<BenchPeer>> peers;
};

void BM_DriverServerToClient(benchmark::State& state) {
  Session s(1);
  if (!BenchSessionFormed(state, s.Established())) return;
  CNetDriver& server = s.peers[0]->driver;
  CNetDriver& client = s.peers[1]->driver;
  const int to = client.GetID();
  uint8_t message[64] = {KVMSG_ChatText, 0, 60, 0};
  uint8_t buffer[CNetDriver::kMessageBuffer];
  int sender;
  for (auto _ : state) {
    server.Send(message, sizeof message, to);
    while (client.Receive(buffer, &sender) < 0) s.UpdateAll();
  }
  state.SetItemsProcessed(int64_t(state.iterations()));
}
BENCHMARK(BM_DriverServerToClient)->UseRealTime();

// The same exchange through the transport objects the drivers hold, without the driver.
void BM_TransportServerToClient(benchmark::State& state) {
  Session s(1);
  if (!BenchSessionFormed(state, s.Established())) return;
  CNetIPServer* server = s.peers[0]->driver.Server();
  CNetIPClient* client = s.peers[1]->driver.Client();
  uint8_t message[68] = {KVMSG_ChatText, 0, 60, 0};
  uint8_t buffer[kNetMaxData];
  int sender;
  for (auto _ : state) {
    server->SendData(message, sizeof message, 0, kNetDriverSender);
    while (client->TakeMessage(buffer, sizeof buffer, &sender) < 0) s.UpdateAll();
  }
  state.SetItemsProcessed(int64_t(state.iterations()));
}
BENCHMARK(BM_TransportServerToClient)->UseRealTime();

void BM_DriverBroadcastRelayedToSeven(benchmark::State& state) {
  Session s(7);
  if (!BenchSessionFormed(state, s.Established())) return;
  uint8_t message[64] = {KVMSG_ChatText, 0, 60, 0};
  uint8_t buffer[CNetDriver::kMessageBuffer];
  int sender;
  for (auto _ : state) {
    s.peers[1]->driver.Send(message, sizeof message, CNetDriver::kToOthers);
    int delivered = 0;
    while (delivered < 7) {
      s.UpdateAll();
      for (size_t p = 0; p < s.peers.size(); ++p)
        if (p != 1)
          while (s.peers[p]->driver.Receive(buffer, &sender) >= 0) ++delivered;
    }
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * 7);
}
BENCHMARK(BM_DriverBroadcastRelayedToSeven)->UseRealTime();

void BM_ValidateMixedStream(benchmark::State& state) {
  std::vector<std::vector<uint8_t>> stream;
  for (int type = 0; type <= 38; ++type) stream.push_back(testsupport::SampleGameMessage(type));
  // A long chat text and a full parameter list, as a game sends them.
  std::vector<uint8_t> chat = {KVMSG_ChatText, 0, 200, 0};
  chat.resize(204, 'a');
  stream.push_back(chat);
  std::vector<uint8_t> params(12 + 106 * 12, 0);
  params[0] = KVMSG_ParamList;
  PutNetU16(&params[2], 106);
  PutNetU32(&params[8], 1u << 16 | 1u);
  stream.push_back(params);
  int ok = 0;
  for (auto _ : state) {
    for (const auto& m : stream) ok += CheckGameMessage(m.data(), int(m.size()), nullptr) == GameMessageCheck::Ok;
    benchmark::DoNotOptimize(ok);
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(stream.size()));
}
BENCHMARK(BM_ValidateMixedStream);

}  // namespace
