// Both ends against a hostile other end: random frames at the two services, and a fake server
// whose answers break the protocol's caps.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <functional>
#include <random>
#include <string>
#include <vector>

#include "ChannelFixture.h"
#include "platform/hwgc/Protocol.h"
#include "platform/tessera/FrameReader.h"
#include "platform/tessera/Server.h"
#include "platform/tessera/Socket.h"
#include "support/LoopbackConnect.h"

using namespace hwgctest;

namespace {

using Bytes = std::vector<uint8_t>;

// Sends give up after two seconds: a server that stops reading does not hang the test.
int RawConnect(int port) {
  const int fd = testsupport::LoopbackConnect(port);
  // The caller gets -1 and has to check it; there is then no socket to close.
  if (fd < 0) return -1;
  timeval t{2, 0};
  setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &t, sizeof t);
  return fd;
}

Bytes Frame(uint8_t id, const Bytes& payload) {
  uint8_t head[5];
  Tessera::FrameReader::header(id, payload.size(), head);
  // The header is five bytes, made by FrameReader from the message id and the payload's size, so
  // the frame is well formed whatever the payload holds.
  Bytes out(head, head + 5);
  out.insert(out.end(), payload.begin(), payload.end());
  return out;
}

template <class M>
Bytes Encoded(const M& m) {
  Tessera::OutStream out;
  hwgc::Write(out, m);
  return out.bytes();
}

// Little builder of payloads that break the rules on purpose.
struct Payload {
  Bytes b;
  Payload& u8(uint8_t v) {
    b.push_back(v);
    return *this;
  }
  Payload& u32(uint32_t v) {
    // Lowest byte first: 0x80000000 goes out as 00 00 00 80.
    for (int i = 0; i < 4; ++i) b.push_back(uint8_t(v >> (8 * i)));
    return *this;
  }
  Payload& text(const std::string& s) {
    // A text is its length as four bytes and then its characters, with no cap applied. A length
    // without characters can be written with u32 alone.
    u32(uint32_t(s.size()));
    b.insert(b.end(), s.begin(), s.end());
    return *this;
  }
};

// Answers every request with the frames of the current case; each frame's payload gets the
// request's job number in front when `job` is set.
class FakeServer : public Tessera::Server {
 public:
  struct Reply {
    uint8_t id;
    bool job;
    Bytes payload;
  };
  // Called here while replies and onReceive still exist; when the base destructor runs, both are
  // gone.
  ~FakeServer() override { finish(); }
  // Has no lock and is read when a request comes in, so it is filled before start().
  std::vector<Reply> replies;

 protected:
  void onReceive(uint32_t conn, uint8_t, Tessera::InStream& in) override {
    // Every request begins with its job number, and nothing else of it is read: any request gets
    // the same replies. An answer has to carry that number back to reach the call that waits for
    // it.
    const uint32_t job = in.streamIn<uint32_t>();
    for (const Reply& r : replies) {
      Payload p;
      if (r.job) p.u32(job);
      p.b.insert(p.b.end(), r.payload.begin(), r.payload.end());
      Tessera::OutMessage out = send(conn, r.id);
      out.streamOutRaw(p.b.data(), p.b.size());
    }
  }
};

}  // namespace

TEST_F(Channel, RandomFramesNeverBreakEitherService) {
  // A fixed seed gives the same frames on every run, so a failure can be met again.
  std::mt19937 rng(83);
  auto byte = [&] { return uint8_t(rng() & 0xFF); };
  // A valid login first in some rounds, so that garbage also meets the handlers of a session.
  hwgc::ChatMessage login;
  login.id = hwgc::kChatLogin;
  login.text = "bob";
  login.password = DemoPassword("bob").c_str();
  // Encoded by the protocol's own Write, so this frame is valid and opens a real session as bob on
  // the chat port.
  const Bytes loginFrame = Frame(login.id, Encoded(login));
  const uint8_t requestIds[] = {0x10, 0x11, 0x12, 0x13, 0x14, 0x15, 0x20, 0x21, 0x22, 0x23, 0x24, 0x25, 0x26};
  for (const int port : {server->chatPort(), server->metaPort()}) {
    for (int round = 0; round < 120; ++round) {
      const int fd = RawConnect(port);
      ASSERT_GE(fd, 0);
      Bytes out;
      if (round % 3 == 0) out = loginFrame;
      for (int n = 0; n < 6; ++n) {
        Bytes payload(rng() % 80);
        for (uint8_t& b : payload) b = byte();
        if (n % 2 == 0 && payload.size() >= 4) payload[1] = payload[2] = payload[3] = 0;  // lengths that fit
        // Three times in four the id comes from the table, so that most frames get as far as a
        // handler; otherwise it is any byte.
        const uint8_t id = rng() % 4 ? requestIds[rng() % sizeof requestIds] : byte();
        const Bytes frame = Frame(id, payload);
        out.insert(out.end(), frame.begin(), frame.end());
      }
      // This replaces all that was gathered, the login too: round 9 is a multiple of three and
      // starts with one, yet sends just these five bytes.
      if (round % 10 == 9) out = Payload().u32(0x7FFFFFFF).u8(0x15).b;  // a length past the largest frame
      // Half of the whole buffer goes, not half of one frame, so complete frames may stand before
      // the cut.
      if (round % 10 == 5) out.resize(out.size() / 2);  // cut off mid-frame
      // The result does not matter, since the server may close the connection while it is still
      // being written to. MSG_NOSIGNAL turns that into an error return; a SIGPIPE would end the
      // whole test program.
      [[maybe_unused]] const ssize_t sent = ::send(fd, out.data(), out.size(), MSG_NOSIGNAL);
      ::close(fd);
    }
  }
  // Both services still serve.
  auto alice = chatAs("alice"), bob = chatAs("bob");
  ASSERT_TRUE(alice->sendChat("still here"));
  EXPECT_TRUE(SeesText(*bob, "<B>alice:</B> still here"));
  std::vector<MetaServer::Game> games;
  EXPECT_TRUE(metaFor(*alice)->getGames(games));
  EXPECT_NE(log().find("dropped: "), std::string::npos);
}

TEST_F(Channel, AClientThatSendsTooMuchIsDroppedAlone) {
  auto alice = chatAs("alice");
  const int fd = RawConnect(server->chatPort());
  ASSERT_GE(fd, 0);
  // A chat line past the typed cap: the reader refuses it before it allocates a byte.
  const Bytes frame = Frame(hwgc::kChatSay, Payload().u32(1).text(std::string(hwgc::kMaxTyped + 1, 'x')).b);
  // This connection never logged in, so the cap holds before any login. A short send would leave
  // the server waiting for the rest, hence the check of the full size.
  ASSERT_EQ(::send(fd, frame.data(), frame.size(), MSG_NOSIGNAL), ssize_t(frame.size()));
  // The division gives whole seconds. A result of 0 would mean no time limit to the socket, and
  // recv could then block for good.
  timeval t{testsupport::kWaitMs / 1000, 0};
  setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &t, sizeof t);
  char c;
  // 0 is an orderly close by the other end; a time-out or an error would give -1.
  EXPECT_EQ(::recv(fd, &c, 1, 0), 0);  // closed by the server
  ::close(fd);
  EXPECT_NE(log().find("dropped: a text longer than its cap (message 0x15)"), std::string::npos) << log();
  EXPECT_TRUE(alice->sendChat("unharmed"));
}

TEST(FakeServer, AnswersPastTheCapsFailTheCallAndNeverHang) {
  const std::string big(hwgc::kMaxName + 1, 'n');
  struct Case {
    const char* what;
    bool meta;
    std::vector<FakeServer::Reply> replies;
  };
  // A good chat login answer here is a flag byte of 1, a key, a name and a number; the first cases
  // spoil one of these at a time. The key of 4 GB is just a length of 0xFFFFFFF0 with no
  // characters behind it. Where a pushed message is the bad one, it comes before a valid login
  // answer, so the client meets the damage first.
  const Case cases[] = {
      {"a key of 4 GB", false, {{hwgc::kChatLoginAnswer, true, Payload().u8(1).u32(0xFFFFFFF0).b}}},
      {"a name past its cap", false, {{hwgc::kChatLoginAnswer, true, Payload().u8(1).text("k").text(big).u32(0).b}}},
      {"a flag that is no flag", false, {{hwgc::kChatLoginAnswer, true, Payload().u8(7).text("k").text("n").u32(0).b}}},
      {"bytes after the answer", false, {{hwgc::kChatLoginAnswer, true, Payload().u8(1).text("k").text("n").u32(0).u8(0).b}}},
      {"a room count of 2^31", false, {{hwgc::kChatRoomList, true, Payload().u8(1).u32(0x80000000).b}}},
      {"more members than the cap", false,
       {{hwgc::kChatMembers, false,
         [] {
           Payload p;
           p.u32(2).u32(hwgc::kMaxMembers + 1);
           // Runs to kMaxMembers inclusive and so writes as many members as the count claims. The
           // payload is complete, and only the cap is broken.
           for (uint32_t i = 0; i <= hwgc::kMaxMembers; ++i) p.text("m").u32(0);
           return p.b;
         }()},
        {hwgc::kChatLoginAnswer, true, Payload().u8(1).text("k").text("n").u32(0).b}}},
      {"a history line past its cap", false,
       {{hwgc::kChatEntered, false, Payload().u32(2).u32(1).text(std::string(hwgc::kMaxLine + 1, 'l')).b},
        {hwgc::kChatLoginAnswer, true, Payload().u8(1).text("k").text("n").u32(0).b}}},
      {"an unknown message", false, {{0x7F, true, Payload().u8(1).b}}},
      {"a request sent back", false, {{hwgc::kChatLogin, true, Payload().text("a").text("b").b}}},
      {"a game count of 2^32-1", true, {{hwgc::kMetaLoginAnswer, true, Payload().u8(1).u32(1).text("n").u32(0x70).text("").b},
                                        {hwgc::kMetaGameList, true, Payload().u8(1).u32(0xFFFFFFFF).b}}},
      {"news past its cap", true, {{hwgc::kMetaNews, false, Payload().text(std::string(hwgc::kMaxNews + 1, 'x')).b},
                                   {hwgc::kMetaLoginAnswer, true, Payload().u8(1).u32(1).text("n").u32(0).text("").b}}},
      {"a description past its cap", true,
       {{hwgc::kMetaLoginAnswer, true,
         Payload().u8(1).u32(1).text("n").u32(0x70).text("").b},
        {hwgc::kMetaGameList, true,
         Payload().u8(1).u32(1).text("g").text(std::string(hwgc::kMaxDescription + 1, 'd')).text("a").u32(1).u32(0).u32(2).u32(1).b}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FakeServer fake;
    fake.replies = c.replies;
    // Port 0 lets the system pick a free port, which port() then tells.
    ASSERT_TRUE(fake.start(Tessera::Socket::create(Tessera::ClassKey(Tessera::Socket::kTcpKey)), 0, 4));
    if (c.meta) {
      MetaClient meta;
      ASSERT_TRUE(meta.open("127.0.0.1", fake.port()));
      std::vector<MetaServer::Game> games;
      // The fake server sends all replies to the first request, so the bad list comes right behind
      // a good login answer. The login may succeed or not, depending on which is handled first;
      // what counts is that the two calls together fail.
      EXPECT_FALSE(meta.login("key") && meta.getGames(games));
      // A refused list leaves no half-read games with the caller.
      EXPECT_TRUE(games.empty());
      EXPECT_TRUE(WaitUntil([&] { return !meta.isConnected(); }));
      EXPECT_FALSE(meta.isLoggedIn());
    } else {
      ChatClient chat;
      ASSERT_TRUE(chat.open("127.0.0.1", fake.port()));
      EXPECT_FALSE(chat.login("alice", "pw") && chat.getRooms());
      EXPECT_TRUE(WaitUntil([&] { return !chat.isConnected(); }));
      EXPECT_FALSE(chat.isLoggedIn());
      // Declared after chat, so it lets go of the client before that is destroyed.
      std::lock_guard<Tessera::Client> hold(chat);
      EXPECT_TRUE(chat.members().empty());
    }
  }
}

TEST(FakeServer, NoAnswerOrAnotherJobsEndsTheCallAtItsTimeOut) {
  FakeServer fake;  // answers with a job number nobody waits for, then nothing
  // With `job` false the payload's own first number, 0x7777, stands where the client looks for the
  // job number.
  fake.replies = {{hwgc::kChatSayAnswer, false, Payload().u32(0x7777).u8(1).b}};
  ASSERT_TRUE(fake.start(Tessera::Socket::create(Tessera::ClassKey(Tessera::Socket::kTcpKey)), 0, 4));
  ChatClient chat;
  ASSERT_TRUE(chat.open("127.0.0.1", fake.port()));
  // Returns only when the call's own time is up, as no answer for its job ever comes.
  EXPECT_FALSE(chat.sendChat("hello?"));
  EXPECT_TRUE(chat.isConnected());  // a stray answer is no damage
}
