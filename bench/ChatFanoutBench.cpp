// Chat fan-out: one member of a room of 50 says a line (sendChat, which waits for the server's
// answer) and the line reaches all 50 clients, on loopback. Beside it the yardstick: the class
// library's bare server sending each received frame on to 50 clients, with no chat in between.
#include <benchmark/benchmark.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "ChannelServer.h"
#include "Passwords.h"
#include "platform/hwgc/ChatClient.h"
#include "platform/hwgc/Protocol.h"
#include "platform/tessera/Client.h"
#include "platform/tessera/Server.h"
#include "platform/tessera/Socket.h"

namespace {

// Lines received by all clients; the benchmark's thread sleeps until the count it waits for.
std::atomic<int64_t> gReceived{0}, gTarget{-1};
std::mutex gMutex;
std::condition_variable gDone;

// Runs for each line on whichever thread received it. Only the call that hits the target exactly
// takes the lock: with 50 clients, the second line wakes the waiter at the hundredth call. Holding
// the mutex keeps the notification from falling between the waiter's check and its sleep.
void Count() {
  if (++gReceived == gTarget.load()) {
    std::lock_guard<std::mutex> hold(gMutex);
    gDone.notify_all();
  }
}

void WaitFor(int64_t count) {
  // Set before the count is checked: a line arriving in between either sees the new target or is
  // already in the count that the check reads.
  gTarget = count;
  std::unique_lock<std::mutex> hold(gMutex);
  // Returns at once when the lines have already arrived, and a wake-up for an older target just
  // leads to another check.
  gDone.wait(hold, [&] { return gReceived.load() >= count; });
}

class CountingChat : public ChatClient {
 public:
  void onReceive(uint8_t messageId, Tessera::InStream& in) override {
    // The base class handles the message first, so a line counts only after the client's own work
    // on it. Other message kinds are not counted.
    ChatClient::onReceive(messageId, in);
    if (messageId == hwgc::kChatLine) Count();
  }
};

void BM_ChatFanout(benchmark::State& state) {
  const int members = int(state.range(0));
  passwords::Start();
  ServerSeed seed;
  seed.rooms = {{1, "Bench"}};
  // All users share one password, so it is hashed once and not once per member.
  const std::string hash = passwords::Hash("pw", true);
  for (int i = 0; i < members; ++i)
    seed.users.push_back({"user" + std::to_string(i), 100 + i, "user" + std::to_string(i), hash, 0x02, 0});
  ChannelServer server(seed);
  std::string error;
  if (!server.start("127.0.0.1", 0, 0, &error)) {
    state.SkipWithError(error.c_str());
    return;
  }
  // Declared after the server, so the clients are destroyed first.
  std::vector<std::unique_ptr<CountingChat>> clients;
  for (int i = 0; i < members; ++i) {
    auto c = std::make_unique<CountingChat>();
    if (!c->open("127.0.0.1", server.chatPort()) || !c->login(("user" + std::to_string(i)).c_str(), "pw") ||
        !c->joinRoom(1)) {
      state.SkipWithError("no chat session");
      return;
    }
    clients.push_back(std::move(c));
  }
  // The library may call this function several times with different iteration counts, so the
  // global count starts over after each set-up.
  gReceived = 0;
  int64_t expected = 0;
  for (auto _ : state) {
    clients[0]->sendChat("a line of about the length people type in a chat room");
    // The sender gets its own line back, so all members count. Waiting here keeps a single line in
    // flight: this times one delivery round, not a queue.
    expected += members;
    WaitFor(expected);
  }
  state.SetItemsProcessed(state.iterations());
  state.counters["deliveries/s"] = benchmark::Counter(double(expected), benchmark::Counter::kIsRate);
}
// Wall time is needed because the measuring thread sleeps while other threads deliver; its
// processor time would leave most of that out.
BENCHMARK(BM_ChatFanout)->Arg(50)->UseRealTime()->Unit(benchmark::kMicrosecond);

// The yardstick: the same frames through the class library alone.
class RelayServer : public Tessera::Server {
 public:
  // Called here because the overrides and ids_ still exist; in the base destructor, virtual calls
  // would no longer reach this class.
  ~RelayServer() override { finish(); }

 protected:
  void onConnect(uint32_t id) override { ids_.push_back(id); }  // the network thread's alone
  void onReceive(uint32_t, uint8_t messageId, Tessera::InStream& in) override {
    // The payload is copied out once, as the same bytes go to each client, the sender included.
    std::vector<uint8_t> bytes(in.left());
    in.streamInRaw(bytes.data(), bytes.size());
    for (uint32_t id : ids_) {
      Tessera::OutMessage out = send(id, messageId);
      out.streamOutRaw(bytes.data(), bytes.size());
    }
  }

 private:
  std::vector<uint32_t> ids_;
};

class CountingClient : public Tessera::Client {
 public:
  ~CountingClient() override { finish(); }

 protected:
  void onReceive(uint8_t, Tessera::InStream&) override { Count(); }
};

void BM_BareRelayFanout(benchmark::State& state) {
  const int members = int(state.range(0));
  RelayServer server;
  if (!server.start(Tessera::Socket::create(Tessera::ClassKey(Tessera::Socket::kTcpKey)), 0, 256)) {
    state.SkipWithError("no server");
    return;
  }
  std::vector<std::unique_ptr<CountingClient>> clients;
  for (int i = 0; i < members; ++i) {
    auto c = std::make_unique<CountingClient>();
    if (!c->open(Tessera::Socket::create(Tessera::ClassKey(Tessera::Socket::kTcpKey)), "127.0.0.1", server.port())) {
      state.SkipWithError("no connection");
      return;
    }
    clients.push_back(std::move(c));
  }
  while (server.clientCount() < members) std::this_thread::yield();
  // The relay adds nothing to a frame, so the name prefix has to be part of the text sent.
  const std::string line = "<B>user0:</B> a line of about the length people type in a chat room";
  gReceived = 0;
  int64_t expected = 0;
  for (auto _ : state) {
    Tessera::OutMessage out = clients[0]->send(1);
    out.streamOutRaw(line.data(), line.size());
    // The message object lives until the end of the pass, beyond the wait, so it is released by
    // hand first.
    out.release();
    expected += members;
    WaitFor(expected);
  }
  state.SetItemsProcessed(state.iterations());
  state.counters["deliveries/s"] = benchmark::Counter(double(expected), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_BareRelayFanout)->Arg(50)->UseRealTime()->Unit(benchmark::kMicrosecond);

}  // namespace
