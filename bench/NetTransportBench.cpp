// The session transport over loopback sockets: reliable data datagrams per second from the server
// to one client, and a client's broadcast relayed by the server to the six other clients of a
// full session (each of its seven deliveries counted); beside them the same exchange on bare
// sockets (a datagram and its 24-byte answer), the yardstick. The datagram checksum in bytes
// per second.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "BenchNetPeer.h"
#include "net/CNetIPClient.h"
#include "net/CNetIPServer.h"
#include "platform/net/NetStack.h"

namespace {

using BenchPeer = BenchNetPeer;

// Builds a server and its clients in one thread and drives them by hand: nothing moves unless
// PollAll is called, so every wait in the benchmarks polls in its loop. Peer 0 belongs to the
// server and peer i to clients[i - 1].
struct Session {
  explicit Session(int clients) {
    for (int i = 0; i <= clients; ++i) peers.push_back(std::make_unique<BenchPeer>(10 + i));
    server = std::make_unique<CNetIPServer>(peers[0]->session);
    server->Listen();
    for (int i = 1; i <= clients; ++i) {
      this->clients.push_back(std::make_unique<CNetIPClient>(peers[size_t(i)]->session));
      this->clients.back()->Connect(peers[0]->stack.LocalIp());
    }
    // The round limit lets a session that fails to form end the constructor instead of hanging it;
    // callers then learn of it from Established.
    for (int round = 0; round < 2000 && server->ConnectedCount() < clients; ++round) PollAll();
    for (int round = 0; round < 50; ++round) PollAll();
    // The player count includes the server, so seven clients start a session of eight.
    server->StartSession(clients + 1);
    for (int round = 0; round < 2000 && !Established(); ++round) PollAll();
  }
  // Both ends must agree: the server's state alone doesn't show that each client has reached its
  // established state.
  bool Established() const {
    if (!server->IsEstablished()) return false;
    for (const auto& c : clients)
      if (c->GetNetState() != NETSTATE_CONNESTABLISHED) return false;
    return true;
  }
  void PollAll() {
    NetPollOut out;
    // The server goes first, so what a client sends during this pass is met by the server's poll
    // in the next one at the earliest.
    server->Poll(&out);
    for (auto& c : clients) c->Poll(&out);
  }
  // Declared first so that it is destroyed last: the server and the clients are built on the
  // sessions these peers hold.
  std::vector<std::unique_ptr<BenchPeer>> peers;
  std::unique_ptr<CNetIPServer> server;
  std::vector<std::unique_ptr<CNetIPClient>> clients;
};

void BM_ServerToOneClient(benchmark::State& state) {
  Session s(1);
  if (!BenchSessionFormed(state, s.Established())) return;
  uint8_t message[64] = {3, 1, 2, 3};
  uint8_t buffer[kNetMaxData];
  int sender;
  for (auto _ : state) {
    // Slot 0 is the only client. The next message waits until this one is taken, so the figure is
    // paced by single deliveries, not by a filled queue.
    s.server->SendData(message, sizeof message, 0, kNetDriverSender);
    while (s.clients[0]->TakeMessage(buffer, sizeof buffer, &sender) < 0) s.PollAll();
  }
  while (s.server->HasPendingData()) s.PollAll();
  state.SetItemsProcessed(int64_t(state.iterations()));
}
BENCHMARK(BM_ServerToOneClient)->UseRealTime();

void BM_BroadcastRelayedToSeven(benchmark::State& state) {
  Session s(7);
  if (!BenchSessionFormed(state, s.Established())) return;
  uint8_t message[64] = {3, 1, 2, 3};
  uint8_t buffer[kNetMaxData];
  int sender;
  for (auto _ : state) {
    s.clients[0]->SendData(message, sizeof message, kNetEveryone);
    int delivered = 0;
    while (delivered < 7) {
      s.PollAll();
      // The client loops below share this variable, so it is set back to kNetAnySender before the
      // server's take.
      sender = kNetAnySender;
      while (s.server->TakeMessage(buffer, sizeof buffer, &sender) >= 0) ++delivered;
      // Starts at 1 because client 0 is the sender; the server's own copy and six clients make the
      // seven.
      for (size_t c = 1; c < s.clients.size(); ++c)
        while (s.clients[c]->TakeMessage(buffer, sizeof buffer, &sender) >= 0) ++delivered;
    }
  }
  // Counts deliveries, not broadcasts: 1,000 iterations report 7,000 items.
  state.SetItemsProcessed(int64_t(state.iterations()) * 7);
}
BENCHMARK(BM_BroadcastRelayedToSeven)->UseRealTime();

void BM_BareSocketsRoundTrip(benchmark::State& state) {
  BenchPeer a(10), b(11);
  // The asking side takes whatever port it is given, while the answering side needs a fixed one so
  // that its address can be written down beforehand.
  const int sa = a.stack.Open(0), sb = b.stack.Open(kNetGamePort);
  pnet::Address to{b.stack.LocalIp(), kNetGamePort}, from;
  uint8_t message[kNetHeaderSize + 64] = {3}, buffer[kNetMaxDatagram];
  for (auto _ : state) {
    a.stack.SendTo(sa, message, sizeof message, to);
    while (b.stack.RecvFrom(sb, buffer, sizeof buffer, &from) < 0) {
    }
    // Only the first kNetHeaderSize bytes go back, to the address RecvFrom has just filled in.
    b.stack.SendTo(sb, buffer, kNetHeaderSize, from);
    while (a.stack.RecvFrom(sa, buffer, sizeof buffer, &from) < 0) {
    }
  }
  a.stack.Close(sa);
  b.stack.Close(sb);
  state.SetItemsProcessed(int64_t(state.iterations()));
}
BENCHMARK(BM_BareSocketsRoundTrip)->UseRealTime();

void BM_NetChecksum(benchmark::State& state) {
  std::vector<uint8_t> data(kNetMaxData);
  // The bytes wrap at 256 (i = 37 gives 262, stored as 6), and since 7 is odd all 256 values occur
  // before the pattern repeats.
  for (size_t i = 0; i < data.size(); ++i) data[i] = uint8_t(i * 7 + 3);
  for (auto _ : state) benchmark::DoNotOptimize(NetChecksum(data.data(), int(data.size())));
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(data.size()));
}
BENCHMARK(BM_NetChecksum);

}  // namespace
