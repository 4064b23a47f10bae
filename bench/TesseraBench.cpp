// The class library's messages: round trips of 1 KB payloads between a Client and a Server on
// loopback, beside a plain TCP echo of the same bytes (the yardstick), and the stream form of a
// message of 1,000 strings.
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <thread>
#include <vector>

#include "platform/tessera/Client.h"
#include "platform/tessera/Event.h"
#include "platform/tessera/InStream.h"
#include "platform/tessera/OutStream.h"
#include "platform/tessera/Server.h"
#include "platform/tessera/Socket.h"

using namespace Tessera;

namespace {

constexpr size_t kPayload = 1024;

class EchoServer : public Server {
 public:
  // finish() is called while the object is still an EchoServer. After this destructor, a virtual
  // call would no longer reach the onReceive below.
  ~EchoServer() override { finish(); }

 protected:
  void onReceive(uint32_t id, uint8_t messageId, InStream& in) override {
    // Takes whatever is left in the message, so the echo has the length of the request, and it
    // goes back to the sender under the same message id.
    std::vector<uint8_t> bytes(in.left());
    in.streamInRaw(bytes.data(), bytes.size());
    send(id, messageId).streamOutRaw(bytes.data(), bytes.size());
  }
};

class WaitingClient : public Client {
 public:
  // The body runs before members are destroyed, so answered still exists during finish().
  ~WaitingClient() override { finish(); }
  Event answered;

 protected:
  void onReceive(uint8_t, InStream& in) override {
    // An answer of another length does not signal, and the benchmark then runs into its timeout.
    if (in.left() == kPayload) answered.signal();
  }
};

void BM_ClientServerRoundTrip(benchmark::State& state) {
  EchoServer server;
  WaitingClient client;
  // The client is opened only after the server has started, because it connects to the port that
  // the server reports.
  if (!server.start(Socket::create(ClassKey(Socket::kTcpKey)), 0, 4) ||
      !client.open(Socket::create(ClassKey(Socket::kTcpKey)), "127.0.0.1", server.port())) {
    state.SkipWithError("no loopback connection");
    return;
  }
  const std::vector<uint8_t> payload(kPayload, 0x5A);
  for (auto _ : state) {
    // Clearing must come before sending. Done afterwards, it could wipe out the signal of a quick
    // answer; left out, the previous round's signal could end the wait early.
    client.answered.clear();
    client.send(1).streamOutRaw(payload.data(), payload.size());
    // A true result is treated as the failure here, and it ends the run.
    if (client.answered.wait(10000)) {
      state.SkipWithError("no answer");
      break;
    }
  }
  state.SetItemsProcessed(state.iterations());
}

// TCP is a byte stream and may deliver a payload in pieces, say 600 and then 424 bytes, so this
// loops until n bytes are in. A closed connection or an error returns false, even after part of
// the data.
bool ReadAll(int fd, uint8_t* p, size_t n) {
  while (n > 0) {
    const ssize_t r = ::recv(fd, p, n, 0);
    if (r <= 0) return false;
    p += r;
    n -= size_t(r);
  }
  return true;
}

void BM_PlainTcpEcho(benchmark::State& state) {
  const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
  // Zeroed, so the port is 0 and the system picks a free one at bind. getsockname then writes it
  // back into this struct for the connect below.
  sockaddr_in at{};
  at.sin_family = AF_INET;
  at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof at;
  ::bind(listener, reinterpret_cast<sockaddr*>(&at), sizeof at);
  ::listen(listener, 1);
  ::getsockname(listener, reinterpret_cast<sockaddr*>(&at), &len);
  // The socket is already listening, so the connect below can complete before this thread reaches
  // accept. It serves a single connection.
  std::thread echo([listener] {
    const int fd = ::accept(listener, nullptr, nullptr);
    const int one = 1;
    // Turns off Nagle's algorithm, which could hold back small writes until earlier data is
    // acknowledged. The other end does the same.
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    std::vector<uint8_t> buf(kPayload);
    // Runs until the peer closes. MSG_NOSIGNAL makes a send to a closed peer return an error
    // instead of raising SIGPIPE.
    while (ReadAll(fd, buf.data(), buf.size()) && ::send(fd, buf.data(), buf.size(), MSG_NOSIGNAL) > 0) {
    }
    ::close(fd);
  });
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  const int one = 1;
  setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  ::connect(fd, reinterpret_cast<sockaddr*>(&at), sizeof at);
  std::vector<uint8_t> payload(kPayload, 0x5A), back(kPayload);
  for (auto _ : state) {
    ::send(fd, payload.data(), payload.size(), MSG_NOSIGNAL);
    // The whole echo is awaited before the next send, so one payload is under way at a time, as in
    // the client and server round trip.
    if (!ReadAll(fd, back.data(), back.size())) {
      state.SkipWithError("echo failed");
      break;
    }
  }
  ::close(fd);
  // Closing fd first makes the thread's recv return 0 and its loop end; joining before that would
  // wait forever.
  echo.join();
  ::close(listener);
  state.SetItemsProcessed(state.iterations());
}

std::vector<String> Strings() {
  std::vector<String> strings;
  for (int i = 0; i < 1000; ++i) strings.push_back(String::printf("player %d of the room \"Twin Isles\"", i));
  return strings;
}

void BM_StreamOut1000Strings(benchmark::State& state) {
  const std::vector<String> strings = Strings();
  size_t bytes = 0;
  for (auto _ : state) {
    // A new stream per iteration, so the time includes building it up from empty.
    OutStream out;
    for (const String& s : strings) out << s;
    bytes += out.size();
    benchmark::DoNotOptimize(out.bytes().data());
  }
  state.SetBytesProcessed(int64_t(bytes));
}

void BM_StreamIn1000Strings(benchmark::State& state) {
  OutStream out;
  for (const String& s : Strings()) out << s;
  size_t bytes = 0;
  for (auto _ : state) {
    // Reads from the bytes owned by out, which stays unchanged during the loop. Each new InStream
    // starts again at the first string.
    InStream in(out.bytes().data(), out.bytes().size());
    String s;
    // This count has to match the number of strings that Strings() makes.
    for (int i = 0; i < 1000; ++i) in >> s;
    bytes += out.size();
    benchmark::DoNotOptimize(s.c_str());
  }
  state.SetBytesProcessed(int64_t(bytes));
}

}  // namespace

// Wall time is used because the measuring thread spends much of a round trip waiting for other
// threads, which its own processor time would not show.
BENCHMARK(BM_ClientServerRoundTrip)->UseRealTime();
BENCHMARK(BM_PlainTcpEcho)->UseRealTime();
BENCHMARK(BM_StreamOut1000Strings);
BENCHMARK(BM_StreamIn1000Strings);
