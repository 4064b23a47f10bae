// The poll of the long searches on the game's own session: it receives and queues, and leaves the
// session's events and the messages to the next pump.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <thread>

#include "NetTestPeer.h"
#include "support/ProcessWait.h"
#include "net/GameMessages.h"
#include "net/GameServer.h"
#include "platform/net/NetStack.h"

namespace {

struct PollTransport : ::testing::Test {
  pnet::Stack clientStack;
  std::unique_ptr<NetSession> clientSession;
  std::unique_ptr<CNetDriver> client;
  std::vector<int> dispatched;
  std::vector<int> clientCodes;

  void SetUp() override {
    GameServer& gs = theGameServer();
    gs.Session().stack.SetLocalIp(nettest::BlockIp(70));
    gs.Session().stack.SetLoopbackOnly(true);
    gs.Session().log = [](const char*) {};
    gs.onDispatch = [this](const uint8_t* m, int, int sender) { dispatched.push_back(m[0] << 8 | sender); };
    clientStack.SetLocalIp(nettest::BlockIp(71));
    clientStack.SetLoopbackOnly(true);
    clientSession = std::make_unique<NetSession>(clientStack);
    clientSession->log = [](const char*) {};
    client = std::make_unique<CNetDriver>(*clientSession);
    client->SetPlayerName("client");
  }
  void TearDown() override {
    client.reset();
    GameServer& gs = theGameServer();
    gs.DestroyTransport();
    gs.SetServer(false);
    gs.SetShiftFlag(true);
    gs.ResetIdTable();
    gs.Session().roomPhase = true;
    gs.NetworkGameActive = 0;
    gs.onDispatch = nullptr;
    gs.Session().log = nullptr;
  }
  void ClientFrame() {
    NetPollOut out;
    if (const int code = client->Update(&out)) clientCodes.push_back(code);
    uint8_t buffer[CNetDriver::kMessageBuffer];
    int sender;
    while (client->Receive(buffer, &sender) >= 0) {
    }
  }
};

TEST_F(PollTransport, AnEventWaitsForTheNextUpdateAndAMessageForTheNextPump) {
  GameServer& gs = theGameServer();
  ASSERT_EQ(gs.Create(0, 1), 1);
  ASSERT_EQ(gs.StartListening(), 1);
  gs.NetworkGameActive = 1;
  ASSERT_TRUE(client->Create(0, 0));
  ASSERT_TRUE(client->ConnectToIp(gs.Session().stack.LocalIp()));
  // Only the searches' poll runs on the server while the client joins.
  ASSERT_TRUE(testsupport::WaitUntil([&] {
    gs.PollTransport();
    ClientFrame();
    return client->IsConnected() && gs.GetConnectedCount() == 1;
  }));
  NetPollOut out;
  std::vector<int> codes;
  for (int code; (code = gs.Update(&out)) != 0;) codes.push_back(code);
  EXPECT_NE(std::find(codes.begin(), codes.end(), int(NDRV_PLAYER_CONNECTED)), codes.end());

  gs.StartSession(2);
  bool established = false;
  ASSERT_TRUE(testsupport::WaitUntil([&] {
    if (gs.Update(&out) == NDRV_ESTABLISHED) established = true;
    ClientFrame();
    return established && client->IsEstablished();
  }));
  ASSERT_EQ(client->GetID(), 1);

  // A message that arrives during a search is taken in but not handled there.
  const uint8_t chat[6] = {KVMSG_ChatText, 0, 2, 0, 'h', 'i'};
  ASSERT_GT(client->Send(chat, sizeof chat, CNetDriver::kToServer), 0);
  ASSERT_TRUE(testsupport::WaitUntil([&] {
    gs.PollTransport();
    ClientFrame();
    return gs.HasMessage();
  }));
  EXPECT_TRUE(dispatched.empty());
  // Inside a poll a second poll does nothing, and the pump's own frame is never entered.
  int polls = 0;
  gs.onPoll = [&] {
    ++polls;
    gs.PollTransport();
  };
  gs.PollTransport();
  gs.onPoll = nullptr;
  EXPECT_EQ(polls, 1);
  EXPECT_TRUE(dispatched.empty());
  ASSERT_TRUE(testsupport::WaitUntil([&] {
    gs.ProcessFrame();
    return !dispatched.empty();
  }));
  EXPECT_EQ(dispatched[0], KVMSG_ChatText << 8 | 1);
}

}  // namespace
