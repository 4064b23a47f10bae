// A whole room on loopback: a host and two guests log in, a wrong password is refused, teams and
// islands change, a fourth player is kicked, the host starts. The messages in order, the lists each
// client saw and the netgame.ini each player would write go to build/test-output/lobbyplugin/room.log.
#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <sstream>

#include "LobbyTestSupport.h"
#include "lobbyplugin/LobbyNetGameIni.h"
#include "support/TestSupport.h"

using namespace lobby;
using namespace lobbytest;

namespace {

std::string Fixture(const char* name) { return testsupport::FixtureText(std::string("lobbyplugin/") + name); }

// One log for the whole room, in the order things happen.
struct RoomLog {
  std::mutex mutex;
  std::vector<std::string> lines;
  // The callback keeps its own copy of who but only a pointer to this log, so the log must outlive
  // every server and client that traces into it. The test declares it first, and so it is
  // destroyed last. tap("bob")("start") stores "bob: start".
  std::function<void(const std::string&)> tap(const std::string& who) {
    return [this, who](const std::string& line) {
      std::lock_guard<std::mutex> hold(mutex);
      lines.push_back(who + ": " + line);
    };
  }
  void note(const std::string& line) { tap("test")(line); }
};

TEST(RoomLog, HostAndTwoGuestsPlayARoomToItsStart) {
  RoomLog log;
  LobbySetupServer server;
  server.setTrace(log.tap("server"));
  LobbyRoomSettings room = SkirmishRoom();
  room.turnTime = 0;
  room.unitLimit = -1;
  room.password = "pw";
  // The 7 comes back in the welcome line checked at the end. With port 0 the system picks a free
  // port, which the guests read from server.port().
  ASSERT_TRUE(server.start(room, 7, 0, 32));

  struct Player {
    std::string name;
    int32_t id;
    // A pointer, so that the client stays in place while the vector grows and moves its records.
    std::unique_ptr<LobbySetupClient> client;
  };
  std::vector<Player> players;
  // Only the first call goes through HostConnect, so the host has to join first. The last part of
  // the address follows the position: 1 for alice, 5 for dave. A player is added even when the
  // login fails, which leaves mallory at index 3 and dave at index 4.
  auto join = [&](const std::string& name, int32_t id, const std::string& password) {
    auto client = std::make_unique<LobbySetupClient>(testsupport::kWaitMs);
    client->setTrace(log.tap(name));
    log.note(name + " joins with password \"" + password + "\"");
    EXPECT_TRUE(players.empty() ? HostConnect(server, *client) : client->connect("127.0.0.1", server.port()));
    const bool in = client->login(name, "127.0.0." + std::to_string(players.size() + 1), id, password);
    players.push_back({name, id, std::move(client)});
    return in;
  };
  // Clients that are closed or not logged in are passed over, so mallory and later dave cannot
  // hold up the wait.
  auto sees = [&](size_t count) {
    return WaitUntil([&] {
      for (Player& p : players) {
        if (!p.client->connected() || !p.client->loggedIn()) continue;
        std::lock_guard<LobbySetupClient> hold(*p.client);
        if (p.client->players().size() != count) return false;
      }
      return true;
    });
  };

  ASSERT_TRUE(join("alice", 100, "pw"));
  ASSERT_TRUE(join("bob", 200, "pw"));
  ASSERT_TRUE(join("carol", 300, "pw"));
  ASSERT_TRUE(sees(3));
  // This differs from the room's password in case alone. A refused login leaves the connection
  // open, so the test closes it and waits for the count to fall back to 3 before dave joins.
  EXPECT_FALSE(join("mallory", 666, "PW"));
  players.back().client->close();
  ASSERT_TRUE(WaitUntil([&] { return server.clientCount() == 3; }));
  ASSERT_TRUE(join("dave", 400, "pw"));
  ASSERT_TRUE(sees(4));

  log.note("bob takes team 1 and island 3, carol island 1");
  players[1].client->setTeam(1);
  players[1].client->setIsland(3);
  players[2].client->setIsland(1);
  // The list leaves out mallory: bob and carol are entries 1 and 2, as in players, but dave is
  // entry 3 here and index 4 there.
  ASSERT_TRUE(WaitUntil([&] {
    std::lock_guard<LobbySetupClient> hold(*players[0].client);
    const auto& list = players[0].client->players();
    return list.size() == 4 && list[1].team == 1 && list[1].island == 3 && list[2].island == 1;
  }));
  log.note("alice kicks dave");
  players[0].client->kick(400);
  ASSERT_TRUE(WaitUntil([&] { return !players[4].client->connected(); }));
  ASSERT_TRUE(sees(3));

  log.note("alice starts");
  players[0].client->start();
  for (int i : {0, 1, 2}) EXPECT_TRUE(WaitUntil([&] { return players[i].client->startEvent().signaled(); }));

  // Each player's netgame.ini from what its own client received: only the host's is the creator's.
  std::vector<std::string> files;
  for (int i : {0, 1, 2}) {
    Player& p = players[i];
    NetGameIniInput in;
    {
      std::lock_guard<LobbySetupClient> hold(*p.client);
      in = NetGameIniInput{p.client->settings(), p.client->players(), p.id, p.name, i == 0};
    }
    // Alice leaves before bob's list is read. His still names all three, since the room sends no
    // new list when a player leaves after the start.
    p.client->close();
    std::string text;
    ASSERT_TRUE(FormatNetGameIni(in, &text)) << p.name;
    files.push_back(text);
  }
  server.stop();
  EXPECT_EQ(files[0], Fixture("netgame-host.ini"));
  EXPECT_EQ(files[1], Fixture("netgame-guest.ini"));
  // Carol never chose a team and so keeps 0; island 1 is the one she took above.
  EXPECT_NE(files[2].find("LocalPlayerNickname=carol\r\nLocalPlayerCreator=false\r\nLocalPlayerTeamID=0\r\n"
                          "LocalPlayerIslandID=1\r\n"),
            std::string::npos);

  std::ofstream out(testsupport::TestOutputDir("lobbyplugin") + "/room.log", std::ios::binary);
  {
    // The braces end this hold before the mutex is taken again further down: locking a std::mutex
    // twice from one thread is undefined.
    std::lock_guard<std::mutex> hold(log.mutex);
    for (const std::string& line : log.lines) out << line << "\n";
  }
  for (int i : {0, 1, 2}) {
    out << "\n--- netgame.ini of " << players[i].name << " ---\n";
    std::string lf = files[i];
    for (size_t at; (at = lf.find("\r\n")) != std::string::npos;) lf.replace(at, 2, "\n");
    out << lf;
  }
  // The order the host saw: its own list first, the start, then the acknowledgement.
  std::lock_guard<std::mutex> hold(log.mutex);
  std::vector<std::string> alice;
  for (const std::string& line : log.lines)
    if (line.rfind("alice: ", 0) == 0) alice.push_back(line.substr(7));
  // With fewer than two lines, size() - 2 below would wrap around.
  ASSERT_GE(alice.size(), 3u);
  EXPECT_EQ(alice[0], "welcome full=0 password=1 room=7");
  EXPECT_EQ(alice[alice.size() - 2], "start");
  EXPECT_EQ(alice.back().rfind("start acknowledged", 0), 0u);
}

}  // namespace
