// A room with a guest that logs in and then reads nothing: the others keep getting their lists and
// the host's kick is carried out while the lists pile up for that guest, who is ended alone.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <memory>

#include "LobbyTestSupport.h"

using namespace lobby;
using namespace lobbytest;

TEST(SilentGuest, TheRoomGoesOnAndTheHostKicksWhileListsPileUpForHer) {
  LobbySetupServer server;
  ASSERT_TRUE(server.start(SkirmishRoom(), 7, 0, 32));
  TracedClient host, bob, carol;
  ASSERT_TRUE(HostConnect(server, host));
  ASSERT_TRUE(host.login("alice", "127.0.0.1", 100, ""));
  ASSERT_TRUE(bob.connect("127.0.0.1", server.port()));
  ASSERT_TRUE(bob.login("bob", "127.0.0.2", 200, ""));
  ASSERT_TRUE(carol.connect("127.0.0.1", server.port()));
  ASSERT_TRUE(carol.login("carol", "127.0.0.3", 300, ""));

  // eve logs in, then never reads again.
  const int eve = testsupport::LoopbackConnect(server.port(), 4096);
  ASSERT_GE(eve, 0);
  const std::vector<uint8_t> login = LoginFrame(LobbyPlayer{"eve", 400, "127.0.0.4", 0, 0});
  ASSERT_EQ(::send(eve, login.data(), login.size(), MSG_NOSIGNAL), ssize_t(login.size()));
  const std::vector<std::string> everyone{"alice", "bob", "carol", "eve"};
  ASSERT_TRUE(WaitUntil([&] { return host.names() == everyone && bob.names() == everyone; }));
  const uint32_t eveConnection = server.client(3);

  // bob picks island after island until the room's lists wait for eve: her socket takes no more.
  // Every few picks he waits for the list with his last one, so the server keeps up with him.
  int changes = 0;
  while (server.pendingBytes(eveConnection) == 0 && changes < 1000000) {
    bob.setIsland(++changes);
    if (changes % 64 == 0) {
      ASSERT_TRUE(WaitUntil([&] {
        const auto list = bob.playersNow();
        return list.size() == 4 && list[1].island == changes;
      }));
    }
  }
  ASSERT_GT(server.pendingBytes(eveConnection), 0u) << changes << " island picks";

  // The host kicks carol; the room hears of it while eve is still in it.
  host.kick(300);
  const std::vector<std::string> withoutCarol{"alice", "bob", "eve"};
  ASSERT_TRUE(WaitUntil([&] { return !carol.connected() && host.names() == withoutCarol && bob.names() == withoutCarol; }));
  EXPECT_TRUE(HasPlayer(server, "eve"));
  EXPECT_GT(server.pendingBytes(eveConnection), 0u);

  // She takes nothing, so she goes at the send time-out, alone.
  ASSERT_TRUE(WaitUntil([&] { return !HasPlayer(server, "eve"); }));
  const std::vector<std::string> left{"alice", "bob"};
  EXPECT_TRUE(WaitUntil([&] { return host.names() == left && bob.names() == left; }));
  EXPECT_TRUE(host.connected());
  EXPECT_TRUE(bob.connected());
  ::close(eve);
}
