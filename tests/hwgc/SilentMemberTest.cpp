// A room member who logs in and joins, then reads nothing: the room talks on, every line answered in
// time, and the server ends that member's connection alone.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "ChannelFixture.h"
#include "platform/hwgc/Protocol.h"
#include "support/LoopbackConnect.h"

using namespace hwgctest;

namespace {

std::vector<uint8_t> Frame(const hwgc::ChatMessage& m) {
  Tessera::OutStream payload;
  hwgc::Write(payload, m);
  return testsupport::RawFrame(m.id, payload.bytes());
}

}  // namespace

TEST_F(Channel, AMemberWhoReadsNothingIsDroppedAloneWhileTheRoomTalksOn) {
  auto alice = chatAs("alice");
  const int bob = testsupport::LoopbackConnect(server->chatPort(), 4096);
  ASSERT_GE(bob, 0);
  hwgc::ChatMessage login, join;
  login.id = hwgc::kChatLogin;
  login.job = 1;
  login.text = "bob";
  login.password = DemoPassword("bob").c_str();
  join.id = hwgc::kChatJoinRoom;
  join.job = 2;
  join.room = 2;
  for (const hwgc::ChatMessage* m : {&login, &join}) {
    const std::vector<uint8_t> frame = Frame(*m);
    ASSERT_EQ(::send(bob, frame.data(), frame.size(), MSG_NOSIGNAL), ssize_t(frame.size()));
  }
  ASSERT_TRUE(Eventually([&] { return MemberFlags(*alice, "bob") >= 0; }, 60000));

  // Each line goes to bob too and piles up for him; alice's calls are answered all the same (a
  // call gives up after hwgc::kAnswerTimeoutMs), until the server has ended bob's connection.
  const std::string line(hwgc::kMaxTyped, 'x');
  int said = 0;
  while (MemberFlags(*alice, "bob") >= 0 && said < 200000) {
    ASSERT_TRUE(alice->sendChat(line.c_str())) << "line " << said;
    ++said;
  }
  EXPECT_EQ(MemberFlags(*alice, "bob"), -1) << said << " lines";
  EXPECT_NE(log().find(" disconnected"), std::string::npos);
  EXPECT_TRUE(alice->sendChat("still here"));
  EXPECT_TRUE(alice->isConnected());
  ::close(bob);
}
