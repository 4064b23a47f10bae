/*
 * Runs real clients and servers against each other over loopback TCP, with raw sockets where a
 * peer must misbehave. Callbacks run on network threads, so the helper classes count in atomics
 * and guard their lists with a mutex, and the tests poll with WaitUntil instead of expecting an
 * immediate effect. Servers start on port 0, which lets the system choose a free port, and clients
 * read it back through port(). Fields must be read in the order in which the other end wrote them.
 */
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "platform/tessera/Client.h"
#include "platform/tessera/FrameReader.h"
#include "platform/tessera/Server.h"
#include "platform/tessera/Socket.h"
#include "support/LoopbackConnect.h"
#include "support/WaitUntil.h"

using namespace Tessera;

namespace {

constexpr uint8_t kEcho = 1, kAskJob = 2, kJobAnswer = 3, kNote = 4;

using testsupport::WaitUntil;

// Gives a fresh socket for each start() or open(). A socket that is handed to neither stays with
// the test, which must delete it.
Socket* Tcp() { return Socket::create(ClassKey(Socket::kTcpKey)); }

// Echoes kEcho (a string and a sequence number) to its sender and answers kAskJob with the job id.
class EchoServer : public Server {
 public:
  // Called here and not left to the base destructor: by the time that runs, the members and
  // overrides below are gone, and a callback could still want them.
  ~EchoServer() override { finish(); }
  std::atomic<int> connects{0}, disconnects{0}, rejects{0}, received{0};
  std::atomic<bool> lockInCallback{false};
  std::atomic<int> waitingForLock{0};
  std::mutex mutex;
  std::vector<std::string> rejected;

 protected:
  void onConnect(uint32_t) override { ++connects; }
  void onDisconnect(uint32_t) override { ++disconnects; }
  void onReject(const std::string& address) override {
    std::lock_guard<std::mutex> hold(mutex);
    rejected.push_back(address);
    // Raised after the address is stored, so a test that has seen the count can read the list
    // entry.
    ++rejects;
  }
  void onReceive(uint32_t id, uint8_t messageId, InStream& in) override {
    if (lockInCallback) {
      // Raised just before blocking, so a test that holds the lock knows that a callback has
      // reached this point.
      ++waitingForLock;
      lock();
      unlock();
    }
    if (messageId == kEcho) {
      String text;
      in >> text;
      // The number follows the text, as Echo() writes them; reading in another order would take
      // string bytes for the number.
      const uint32_t seq = in.streamIn<uint32_t>();
      OutMessage out = send(id, kEcho);
      out << text;
      out.streamOut(seq);
    } else if (messageId == kAskJob) {
      const uint32_t job = in.streamIn<uint32_t>();
      OutMessage out = send(id, kJobAnswer);
      out.streamOut(job);
    }
    ++received;
  }
};

class RecordingClient : public Client {
 public:
  ~RecordingClient() override { finish(); }
  std::atomic<int> connects{0}, disconnects{0};
  std::atomic<bool> lockInCallback{false};
  std::atomic<int> waitingForLock{0};
  std::mutex mutex;
  std::vector<std::pair<uint32_t, std::string>> echoes;
  std::vector<uint8_t> ids;

 protected:
  void onConnect() override { ++connects; }
  void onDisconnect() override { ++disconnects; }
  void onReceive(uint8_t messageId, InStream& in) override {
    if (lockInCallback) {
      ++waitingForLock;
      lock();
      unlock();
    }
    // Taken only after the optional wait above, so a test can still inspect the lists while the
    // callback is blocked on the client's lock.
    std::lock_guard<std::mutex> hold(mutex);
    // Every message is listed here, while echoes holds just the kEcho ones, so a test can count
    // plain notes too.
    ids.push_back(messageId);
    if (messageId == kEcho) {
      String text;
      in >> text;
      echoes.emplace_back(in.streamIn<uint32_t>(), text.str());
    } else if (messageId == kJobAnswer) {
      // The server returned the job id unchanged, so this wakes the thread that waits for that
      // job.
      signalJob(in.streamIn<uint32_t>(), true);
    }
  }
};

// Makes a text that can be rebuilt from its number, so a reply is checked without storing what was
// sent. Number 0 gives an empty text, 1 gives 997 times 'b', and 61 gives 60817 % 60000 = 817
// times 'j'.
std::string Text(uint32_t i) { return std::string((i * 997) % 60000, char('a' + i % 26)); }

void Echo(Client& c, uint32_t seq, const std::string& text) {
  OutMessage out = c.send(kEcho);
  out << String(text);
  out.streamOut(seq);
}

// True when the server closes the raw connection within the time.
bool ClosedByServer(int fd) {
  // Only whole seconds are set, and a zero time means no limit to the system, so kWaitMs must be
  // at least 1000. The limit applies to each recv, not to the whole loop.
  timeval t{testsupport::kWaitMs / 1000, 0};
  setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &t, sizeof t);
  char buf[256];
  for (;;) {
    const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
    // An orderly end and a reset both count as closed, since a system may reset a connection that
    // is closed with unread input. Received bytes are thrown away, and a time-out falls through to
    // false.
    if (n == 0 || (n < 0 && errno == ECONNRESET)) return true;
    if (n < 0) return false;
  }
}

// Gives each test a running server with one connected client, which is server.client(0). The
// client is declared last and so is destroyed first, while the server still exists.
struct Pair : ::testing::Test {
  EchoServer server;
  RecordingClient client;
  void SetUp() override {
    ASSERT_TRUE(server.start(Tcp(), 0, 32));
    ASSERT_TRUE(client.open(Tcp(), "127.0.0.1", server.port()));
    // open() may return before the server has counted the connection, and the tests rely on the
    // count and on client(0).
    ASSERT_TRUE(WaitUntil([&] { return server.clientCount() == 1; }));
  }
  // A client still gets its echo: the server lives.
  void ExpectServerServes() {
    RecordingClient probe;
    ASSERT_TRUE(probe.open(Tcp(), "127.0.0.1", server.port()));
    Echo(probe, 42, "still here");
    ASSERT_TRUE(WaitUntil([&] {
      std::lock_guard<std::mutex> hold(probe.mutex);
      return !probe.echoes.empty();
    }));
    EXPECT_EQ(probe.echoes[0].second, "still here");
  }
};

}  // namespace

TEST_F(Pair, MessagesArriveWholeAndInOrderBothWays) {
  EXPECT_EQ(client.connects, 1);
  EXPECT_EQ(server.connects, 1);
  constexpr uint32_t kCount = 300;
  // Two threads send through one client at the same time: numbers 0 to 299 come from the main
  // thread and 300 to 599 from this one.
  std::thread second([&] {
    for (uint32_t i = kCount; i < 2 * kCount; ++i) Echo(client, i, Text(i));
  });
  for (uint32_t i = 0; i < kCount; ++i) Echo(client, i, Text(i));
  second.join();
  ASSERT_TRUE(WaitUntil([&] {
    std::lock_guard<std::mutex> hold(client.mutex);
    return client.echoes.size() == 2 * kCount;
  }));
  // Each sender's messages come back whole and in its order.
  uint32_t next[2] = {0, kCount};
  for (const auto& [seq, text] : client.echoes) {
    // The two senders may interleave freely, so order is checked per sender. For 0, 300, 1 the
    // index goes 0, 1, 0, and each number matches its own counter.
    const int from = seq >= kCount;
    EXPECT_EQ(seq, next[from]++);
    EXPECT_EQ(text, Text(seq));
  }
  // The server's own messages, and one past the largest frame.
  server.send(server.client(0), kNote);
  OutMessage big = server.send(server.client(0), kNote);
  // The frame length also counts the message id byte, so a payload of kMaxFrame bytes makes a
  // frame one byte too long.
  EXPECT_THROW(big.streamOutRaw(std::vector<uint8_t>(FrameReader::kMaxFrame).data(), FrameReader::kMaxFrame), FileError);
  ASSERT_TRUE(WaitUntil([&] {
    std::lock_guard<std::mutex> hold(client.mutex);
    // 600 echoes and one note; the oversized message must not show up.
    return client.ids.size() == 2 * kCount + 1;
  }));
  EXPECT_FALSE(server.send(12345, kNote).release());  // an unknown connection: dropped
}

TEST_F(Pair, JobsAnsweredBeforeDuringAndNever) {
  const uint32_t early = client.createJob();
  // Signalled before anyone waits, so the job has to remember its answer for the wait that
  // follows.
  client.signalJob(early, true);
  EXPECT_TRUE(client.waitJob(early, testsupport::kWaitMs));

  const uint32_t during = client.createJob();
  std::thread answer([&] {
    // The pause makes it likely that the main thread is already waiting. The answer then travels
    // through the server and back to signalJob() in the client's receive callback.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    client.send(kAskJob).streamOut(during);
  });
  EXPECT_TRUE(client.waitJob(during, testsupport::kWaitMs));  // answered by the server's message
  answer.join();

  const uint32_t never = client.createJob();
  const auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(client.waitJob(never, 60));
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(60));
  client.signalJob(never, true);  // too late: ignored

  // A lost connection ends a wait at once.
  const uint32_t lost = client.createJob();
  server.stop();
  const auto lostAt = std::chrono::steady_clock::now();
  // The limit is twice the bound checked below, so a wait that merely ran out would fail the test;
  // only an early end through the lost connection passes.
  EXPECT_FALSE(client.waitJob(lost, 2 * testsupport::kWaitMs));
  EXPECT_LT(std::chrono::steady_clock::now() - lostAt, std::chrono::milliseconds(testsupport::kWaitMs));
  EXPECT_TRUE(WaitUntil([&] { return client.disconnects == 1; }));
  EXPECT_FALSE(client.isOpen());
}

TEST_F(Pair, RejectsPastTheMaximumAndReportsLostPeers) {
  EchoServer small;
  ASSERT_TRUE(small.start(Tcp(), 0, 1));
  RecordingClient first, second;
  ASSERT_TRUE(first.open(Tcp(), "127.0.0.1", small.port()));
  ASSERT_TRUE(WaitUntil([&] { return small.clientCount() == 1; }));
  // Opening succeeds even for the client over the limit, because the connection is made first; the
  // refusal reaches it later as a disconnect.
  ASSERT_TRUE(second.open(Tcp(), "127.0.0.1", small.port()));
  ASSERT_TRUE(WaitUntil([&] { return small.rejects == 1; }));
  EXPECT_EQ(small.rejected[0], "127.0.0.1");
  EXPECT_TRUE(WaitUntil([&] { return second.disconnects == 1; }));
  EXPECT_EQ(small.clientCount(), 1);

  // The client goes away: the server hears of it. The server drops a client: both hear of it.
  first.close();
  EXPECT_TRUE(WaitUntil([&] { return small.disconnects == 1 && small.clientCount() == 0; }));
  EXPECT_EQ(first.disconnects, 0);  // it asked for the close
  const uint32_t id = server.client(0);
  server.removeClient(id);
  // The count drops at once, whereas the callbacks on both sides are waited for.
  EXPECT_EQ(server.clientCount(), 0);
  EXPECT_TRUE(WaitUntil([&] { return server.disconnects == 1 && client.disconnects == 1; }));
}

TEST_F(Pair, DamagedFramesCloseOnlyTheirConnection) {
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
  } cases[] = {
      {"frame over the cap", {0x01, 0x00, 0x20, 0x00, kEcho}},  // 2 MiB + 1
      {"empty frame", {0, 0, 0, 0}},
      {"string past the end", {6, 0, 0, 0, kEcho, 10, 0, 0, 0, 'a'}},
  };
  // Raw sockets are used because these bytes break the framing. The first case sends only the
  // header and id, so the server must refuse on the length without waiting for the rest. The
  // second leaves no room for an id. In the third the length of 6 is right (id, four length bytes,
  // one character), but the string claims 10 characters.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Taken anew for each case, as the earlier cases have already raised the count.
    const int disconnects = server.disconnects;
    const int fd = testsupport::LoopbackConnect(server.port());
    ASSERT_GE(fd, 0);
    // MSG_NOSIGNAL turns a write to a closed connection into an error; otherwise SIGPIPE would end
    // the test program.
    ASSERT_EQ(::send(fd, c.bytes.data(), c.bytes.size(), MSG_NOSIGNAL), ssize_t(c.bytes.size()));
    EXPECT_TRUE(ClosedByServer(fd));
    ::close(fd);
    EXPECT_TRUE(WaitUntil([&] { return server.disconnects == disconnects + 1; }));
  }
  // The first connection never noticed.
  Echo(client, 7, "fine");
  ASSERT_TRUE(WaitUntil([&] {
    std::lock_guard<std::mutex> hold(client.mutex);
    return client.echoes.size() == 1;
  }));
  EXPECT_EQ(client.disconnects, 0);
}

TEST_F(Pair, RandomBytesAndFramesNeverBreakTheServer) {
  // The fixed seed makes every run send the same bytes, so a failure can be repeated.
  std::mt19937 random(12345);
  for (int round = 0; round < 200; ++round) {
    const int fd = testsupport::LoopbackConnect(server.port());
    ASSERT_GE(fd, 0);
    std::vector<uint8_t> bytes;
    // Zero to three well-formed frames come first, so that random payloads reach the message
    // handling, and up to 599 stray bytes follow to upset the framing.
    const int frames = int(random() % 4);
    for (int f = 0; f < frames; ++f) {
      // A frame whose length is right, with a random id and payload.
      std::vector<uint8_t> payload(random() % 300);
      for (auto& b : payload) b = uint8_t(random());
      uint8_t head[5];
      FrameReader::header(uint8_t(random() % 6), payload.size(), head);
      bytes.insert(bytes.end(), head, head + 5);
      bytes.insert(bytes.end(), payload.begin(), payload.end());
    }
    for (size_t n = random() % 600; n > 0; --n) bytes.push_back(uint8_t(random()));
    ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    // About half the rounds end their sending side before the close, which varies how the server
    // sees the connection finish.
    if (random() % 2) ::shutdown(fd, SHUT_WR);
    ::close(fd);
  }
  // Only the fixture's own client may remain once the raw connections have been cleared away.
  EXPECT_TRUE(WaitUntil([&] { return server.clientCount() == 1; }));
  ExpectServerServes();
}

// The test thread holds the lock while a callback blocks on it. If close() or stop() waited for
// that callback, neither thread could go on.
TEST_F(Pair, CloseWhileHoldingTheLockThatACallbackWaitsFor) {
  client.lockInCallback = true;
  client.lock();
  server.send(server.client(0), kNote);
  EXPECT_TRUE(WaitUntil([&] { return client.waitingForLock == 1; }));  // the callback waits for the lock
  client.close();  // returns although the receive thread is blocked
  client.unlock();
  server.send(server.client(0), kNote);
  // That something does not happen cannot be polled for, so a fixed pause gives the second note
  // time to arrive.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  {
    std::lock_guard<std::mutex> hold(client.mutex);
    // The first note's callback was already running and may still record its id; the second must
    // not.
    EXPECT_LE(client.ids.size(), 1u);  // nothing starts after close
  }
  EXPECT_EQ(client.disconnects, 0);

  // The same for the server's stop.
  RecordingClient other;
  ASSERT_TRUE(other.open(Tcp(), "127.0.0.1", server.port()));
  server.lockInCallback = true;
  server.lock();
  Echo(other, 1, "x");
  EXPECT_TRUE(WaitUntil([&] { return server.waitingForLock == 1; }));
  server.stop();
  server.unlock();
  EXPECT_TRUE(WaitUntil([&] { return other.disconnects == 1; }));
  // Both objects are destroyed at the end of the test, joining their finished threads.
}

TEST_F(Pair, ClientsBindTheAddressTheEnvironmentNames) {
  setenv("KORVANE_NET_ADDRESS", "127.0.0.2", 1);
  RecordingClient bound;
  const bool opened = bound.open(Tcp(), "127.0.0.1", server.port());
  // Cleared before the assertion, which would leave the test on failure and let the variable
  // affect later tests.
  unsetenv("KORVANE_NET_ADDRESS");
  ASSERT_TRUE(opened);
  ASSERT_TRUE(WaitUntil([&] { return server.clientCount() == 2; }));
  // Linux treats the whole 127 block as loopback, so a second local address needs no setup.
  // Connections are indexed in the order they joined, which puts the newer one at 1.
  EXPECT_EQ(server.clientAddress(server.client(1)), "127.0.0.2");
  EXPECT_EQ(server.clientAddress(server.client(0)), "127.0.0.1");
  EXPECT_EQ(bound.localAddress(), "127.0.0.2");

  setenv("KORVANE_NET_ADDRESS", "not an address", 1);
  RecordingClient refused;
  // An unusable value makes the open fail instead of falling back to the default address.
  EXPECT_FALSE(refused.open(Tcp(), "127.0.0.1", server.port()));
  unsetenv("KORVANE_NET_ADDRESS");
  EXPECT_FALSE(refused.open(Socket::create(ClassKey(1)), "127.0.0.1", server.port()));  // no such socket class
  // The variable is already cleared, so this failure comes from the host name alone.
  EXPECT_FALSE(refused.open(Tcp(), "no-such-host.invalid", server.port()));
}

TEST(ServerAddress, ListensOnlyWhereToldAndSaysWhenThePortIsTaken) {
  EchoServer local;
  Socket* socket = Tcp();
  ASSERT_TRUE(socket->setListenAddress("127.0.0.1"));
  ASSERT_TRUE(local.start(socket, 0, 4));
  RecordingClient client;
  EXPECT_TRUE(client.open(Tcp(), "127.0.0.1", local.port()));
  RecordingClient elsewhere;
  EXPECT_FALSE(elsewhere.open(Tcp(), "127.0.0.2", local.port()));  // nothing listens there

  EchoServer second;
  Socket* taken = Tcp();
  ASSERT_TRUE(taken->setListenAddress("127.0.0.1"));
  // Cleared first, so the value checked below must have been set by the failed start.
  errno = 0;
  EXPECT_FALSE(second.start(taken, local.port(), 4));
  EXPECT_EQ(errno, EADDRINUSE);

  Socket* unknown = Tcp();
  EXPECT_FALSE(unknown->setListenAddress("no-such-host.invalid"));
  // This socket was handed to no server, so the test still owns it.
  delete unknown;
}

namespace {

constexpr uint8_t kPing = 5, kPong = 6, kBlock = 7;

// On each ping sends a 64 KiB block to the silent connection, then answers the pinger with what it
// saw right after: whether the silent connection was still there and how much waited for it.
class BlockServer : public Server {
 public:
  ~BlockServer() override { finish(); }
  // The test sets silent before the first ping. In lost, zero stands for no connection ended so
  // far.
  std::atomic<uint32_t> silent{0}, lost{0};

 protected:
  void onDisconnect(uint32_t id) override { lost = id; }
  void onReceive(uint32_t id, uint8_t, InStream& in) override {
    const uint32_t seq = in.streamIn<uint32_t>();
    {
      // The inner scope ends the block message before the figures below are read, so they describe
      // the state after it was handed over.
      static const std::vector<uint8_t> block(64 * 1024, 0x5A);
      OutMessage out = send(silent, kBlock);
      out.streamOutRaw(block.data(), block.size());
    }
    // One snapshot, so that both figures in the answer are about the same connection.
    const uint32_t quiet = silent;
    OutMessage out = send(id, kPong);
    out.streamOut(seq);
    // An empty address means that the server no longer knows the connection.
    out.streamOut(uint8_t(!clientAddress(quiet).empty()));
    out.streamOut(uint32_t(pendingBytes(quiet)));
  }
};

class PongClient : public Client {
 public:
  struct Pong {
    bool silentThere;
    uint32_t pending;
  };
  ~PongClient() override { finish(); }
  // The answer to a ping, waited for as long as a loaded machine may need.
  bool ping(Pong* pong) {
    // Pings are numbered from 0 and answers are stored in order of arrival, so the answer to ping
    // n is pongs_[n] and exists once the size exceeds n.
    const uint32_t seq = sent_++;
    send(kPing).streamOut(seq);
    return WaitUntil(
        [&] {
          std::lock_guard<std::mutex> hold(mutex_);
          if (pongs_.size() <= seq) return false;
          *pong = pongs_[seq];
          return true;
        });
  }
  std::atomic<int> disconnects{0};

 protected:
  void onDisconnect() override { ++disconnects; }
  void onReceive(uint8_t, InStream& in) override {
    // The number is not needed, but it must be read to reach the two fields after it.
    in.streamIn<uint32_t>();
    Pong p;
    p.silentThere = in.streamIn<uint8_t>() != 0;
    p.pending = in.streamIn<uint32_t>();
    std::lock_guard<std::mutex> hold(mutex_);
    pongs_.push_back(p);
  }

 private:
  uint32_t sent_ = 0;
  std::mutex mutex_;
  std::vector<Pong> pongs_;
};

}  // namespace

// One peer reads nothing while another keeps asking: the asker's answers keep coming while data
// waits for the silent one, and the silent one is ended alone, by its full queue or by the time-out.
TEST(SilentPeer, IsEndedAloneWhileTheOthersAreAnswered) {
  struct Case {
    const char* what;
    int sendTimeoutMs;
    bool keepSending;  // or stop once data waits for the silent peer
  } cases[] = {{"its queue overflows", Socket::kSendTimeoutMs, true}, {"it takes nothing for the time-out", 500, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    BlockServer server;
    // Set before the start, so it is in place for every connection.
    server.setSendTimeout(c.sendTimeoutMs);
    ASSERT_TRUE(server.start(Tcp(), 0, 8));
    PongClient asker;
    ASSERT_TRUE(asker.open(Tcp(), "127.0.0.1", server.port()));
    // Waiting here makes the asker the first connection, so the silent one is sure to be
    // client(1).
    ASSERT_TRUE(WaitUntil([&] { return server.clientCount() == 1; }));
    const int silentFd = testsupport::LoopbackConnect(server.port(), 4096);
    ASSERT_GE(silentFd, 0);
    ASSERT_TRUE(WaitUntil([&] { return server.clientCount() == 2; }));
    const uint32_t silent = server.client(1);
    server.silent = silent;

    int answeredWhileHeldUp = 0;
    // Stops as soon as the silent connection is lost; the cap of 2000 rounds, or 125 MiB of
    // blocks, keeps a failing run finite.
    for (int round = 0; server.lost == 0 && round < 2000; ++round) {
      PongClient::Pong pong;
      ASSERT_TRUE(asker.ping(&pong)) << round;
      // Counts only answers given while bytes were queued for the silent peer, which shows that
      // the queue did not hold up the asker.
      if (pong.silentThere && pong.pending > 0) {
        ++answeredWhileHeldUp;
        // With no more blocks the queue cannot overflow, so only the time-out can end the silent
        // peer in this case.
        if (!c.keepSending) break;
      }
    }
    ASSERT_TRUE(WaitUntil([&] { return server.lost == silent; }));
    if (c.keepSending) EXPECT_GE(answeredWhileHeldUp, 10);
    else EXPECT_EQ(answeredWhileHeldUp, 1);
    EXPECT_EQ(server.clientCount(), 1);
    // Blocks that already reached the silent socket are read and dropped first; only then does the
    // close show.
    EXPECT_TRUE(ClosedByServer(silentFd));
    ::close(silentFd);
    // The asker never noticed.
    PongClient::Pong pong;
    // This ping also makes the server send a block to the lost connection, and the asker must
    // still get its answer.
    EXPECT_TRUE(asker.ping(&pong));
    EXPECT_FALSE(pong.silentThere);
    EXPECT_EQ(asker.disconnects, 0);
  }
}
