// The game-setup protocol on loopback: a room's server and its clients in one process, with real
// sockets.
#include <gtest/gtest.h>
#include <poll.h>

#include <map>
#include <memory>

#include "LobbyTestSupport.h"
#include "support/IdleAttacker.h"

using namespace lobby;
using namespace lobbytest;

namespace {

struct Room : ::testing::Test {
  // The server's thread traces into these until the server is gone: they are destroyed after it,
  // and the clients (whose leaving it traces) before it.
  std::mutex traceLock;
  std::vector<std::string> serverLines;
  LobbySetupServer server;
  std::vector<std::unique_ptr<TracedClient>> clients;

  void open(LobbyRoomSettings settings = SkirmishRoom()) {
    server.setTrace([this](const std::string& line) {
      std::lock_guard<std::mutex> hold(traceLock);
      serverLines.push_back(line);
    });
    ASSERT_TRUE(server.start(settings, 7, 0, 32));
  }
  // True once the server has traced a line ending in the text.
  bool serverTraced(const std::string& end) {
    return WaitUntil([&] {
      std::lock_guard<std::mutex> hold(traceLock);
      for (const std::string& line : serverLines)
        if (line.size() >= end.size() && line.compare(line.size() - end.size(), end.size(), end) == 0) return true;
      return false;
    });
  }
  TracedClient& add() { return *clients.emplace_back(std::make_unique<TracedClient>()); }
  // Connects and logs in a guest.
  TracedClient& join(const std::string& name, int32_t id, const std::string& password = "") {
    TracedClient& c = add();
    EXPECT_TRUE(c.connect("127.0.0.1", server.port())) << name;
    EXPECT_TRUE(c.login(name, "127.0.0." + std::to_string(clients.size()), id, password)) << name;
    return c;
  }
  bool allSee(const std::vector<std::string>& names) {
    return WaitUntil([&] {
      for (auto& c : clients)
        if (c->connected() && c->names() != names) return false;
      return true;
    });
  }
};

TEST_F(Room, MaximumPlayersCountsLoggedInPlayersAndDropsTheOneTooMany) {
  LobbyRoomSettings s = SkirmishRoom();
  s.maxPlayers = 2;
  open(s);
  TracedClient& host = add();
  ASSERT_TRUE(HostConnect(server, host));
  EXPECT_EQ(host.chatRoomId(), 7);
  EXPECT_FALSE(host.passwordRequired());
  TracedClient& bob = add();
  ASSERT_TRUE(bob.connect("127.0.0.1", server.port()));
  // Connected, not logged in: a third one still finds room, but the seats go to the first logins.
  TracedClient& early = add();
  ASSERT_TRUE(early.connect("127.0.0.1", server.port()));
  ASSERT_TRUE(host.login("alice", "127.0.0.1", 100, "x"));
  ASSERT_TRUE(bob.login("bob", "127.0.0.2", 200, ""));
  EXPECT_FALSE(early.login("carol", "127.0.0.3", 300, ""));
  EXPECT_TRUE(serverTraced("refused: the room is full"));
  // Two players in: the next connection is told the room is full and dropped.
  TracedClient& third = add();
  EXPECT_FALSE(third.connect("127.0.0.1", server.port()));
  EXPECT_TRUE(third.full());
  EXPECT_TRUE(WaitUntil([&] { return !third.connected(); }));
  EXPECT_EQ(server.players().size(), 2u);
}

// Sockets that connect and never log in: they neither fill a room nor stay in it.
TEST_F(Room, ConnectionsThatNeverLogInTakeNoSeatAndAreEnded) {
  LobbyRoomSettings s = SkirmishRoom();
  s.maxPlayers = 4;
  server.setLoginTime(1000);
  open(s);
  TracedClient& host = add();
  ASSERT_TRUE(HostConnect(server, host));
  ASSERT_TRUE(host.login("alice", "127.0.0.1", 100, ""));
  std::vector<std::unique_ptr<RawClient>> idle;
  for (int i = 0; i < 3; ++i) {
    idle.push_back(std::make_unique<RawClient>());
    ASSERT_TRUE(idle.back()->open(Tcp(), "127.0.0.1", server.port()));
  }
  // Four connections in a room for four: a guest still gets in.
  TracedClient& bob = add();
  ASSERT_TRUE(bob.connect("127.0.0.1", server.port()));
  EXPECT_FALSE(bob.full());
  ASSERT_TRUE(bob.login("bob", "127.0.0.2", 200, ""));
  ASSERT_TRUE(allSee({"alice", "bob"}));
  // The idle ones go at the login time; the players stay.
  EXPECT_TRUE(WaitUntil([&] {
    for (auto& c : idle)
      if (c->isOpen()) return false;
    return true;
  }));
  EXPECT_TRUE(serverTraced("no login in time"));
  EXPECT_TRUE(WaitUntil([&] { return server.clientCount() == 2; }));
  EXPECT_TRUE(host.connected());
  EXPECT_TRUE(bob.connected());
}

// True once the server has closed the connection (what it sent before is read and dropped).
bool ClosedByServer(int fd) {
  return WaitUntil([&] {
    char buf[256];
    ssize_t n;
    while ((n = ::recv(fd, buf, sizeof buf, MSG_DONTWAIT)) > 0) {
    }
    return n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR);
  });
}

// Connections without a login are kept to a few per address and below the connection limit in all:
// a fifth idle one from an address is closed at once without a welcome; once half the limit waits, a
// newcomer is welcomed in the place of the oldest waiting connection of the address that holds the
// most. Players do not count.
TEST_F(Room, ConnectionsWithoutALoginStayBelowTheLimitInAllAndPerAddress) {
  server.setLoginTime(600000);  // only newcomers end idle connections here
  open();
  TracedClient& host = add();
  ASSERT_TRUE(HostConnect(server, host));
  ASSERT_TRUE(host.login("alice", "127.0.0.1", 100, ""));
  std::map<std::string, std::vector<int>> idle;
  const auto idleFrom = [&](const std::string& address) {
    const int fd = testsupport::ConnectFrom(address.c_str(), server.port());
    EXPECT_GE(fd, 0) << address;
    idle[address].push_back(fd);
    return testsupport::FirstAnswer(fd, testsupport::kWaitMs);
  };
  // 32 connections: 16 may wait for a login, 4 of them from one address.
  for (int a = 3; a <= 6; ++a) {
    const std::string address = "127.0.0." + std::to_string(a);
    for (int i = 0; i < LobbySetupServer::kMaxWaitingPerAddress; ++i)
      EXPECT_EQ(idleFrom(address), 1) << address << " #" << i;
    EXPECT_EQ(idleFrom(address), 0) << address << ": one too many";
  }
  EXPECT_TRUE(serverTraced(": refused, 4 connections from 127.0.0.3 wait for a login"));
  EXPECT_TRUE(WaitUntil([&] { return server.clientCount() == 17; }));

  // All 16 wait: the newcomers end the oldest of the addresses that hold four, one after the other.
  EXPECT_EQ(idleFrom("127.0.0.7"), 1);
  EXPECT_TRUE(ClosedByServer(idle["127.0.0.3"][0]));
  EXPECT_TRUE(serverTraced(" from 127.0.0.7, 16 connections wait for a login"));
  EXPECT_EQ(idleFrom("127.0.0.7"), 1);
  EXPECT_TRUE(ClosedByServer(idle["127.0.0.4"][0]));
  EXPECT_TRUE(WaitUntil([&] { return server.clientCount() == 17; }));
  // A guest takes the next place and logs in, and then no longer waits.
  TracedClient& bob = join("bob", 200);
  EXPECT_TRUE(bob.loggedIn());
  EXPECT_TRUE(ClosedByServer(idle["127.0.0.5"][0]));
  EXPECT_TRUE(WaitUntil([&] { return server.clientCount() == 17; }));
  // The ones still waiting were left alone, and the idle ones are in nobody's list.
  for (int fd : {idle["127.0.0.3"][1], idle["127.0.0.6"][0], idle["127.0.0.7"][0], idle["127.0.0.7"][1]})
    EXPECT_EQ(testsupport::FirstAnswer(fd, 0), 1) << fd;
  EXPECT_TRUE(allSee({"alice", "bob"}));
  for (const auto& [address, fds] : idle)
    for (int fd : fds) ::close(fd);
}

// Idle connections from five addresses, each kept at four and replaced at once whenever the room
// ends one, ask for more places than the room keeps for connections without a login. Guests with
// the room's password still get in, one after the other.
TEST_F(Room, GuestsLogInWhileFiveAddressesHoldAndReplaceIdleConnections) {
  LobbyRoomSettings s = SkirmishRoom();
  s.maxPlayers = 8;
  s.password = "Secret";
  server.setLoginTime(600000);  // the idle ones outlast the test
  open(s);
  TracedClient& host = add();
  ASSERT_TRUE(HostConnect(server, host));
  ASSERT_TRUE(host.login("alice", "127.0.0.1", 100, "Secret"));
  std::vector<std::unique_ptr<testsupport::IdleAttacker>> attackers;
  for (int a = 3; a <= 7; ++a)
    attackers.push_back(std::make_unique<testsupport::IdleAttacker>(server.port(), "127.0.0." + std::to_string(a),
                                                                   LobbySetupServer::kMaxWaitingPerAddress));
  // Every place is taken and the attackers fight over them.
  ASSERT_TRUE(WaitUntil([&] { return server.clientCount() >= 17; }));
  ASSERT_TRUE(serverTraced(", 16 connections wait for a login"));
  std::vector<std::string> names = {"alice"};
  for (const char* name : {"bob", "carol", "dave"}) {
    TracedClient& guest = join(name, 200 + int32_t(names.size()), "Secret");
    EXPECT_TRUE(guest.loggedIn()) << name;
    names.push_back(name);
  }
  EXPECT_TRUE(allSee(names));
  // The attackers were ended for the guests and came again.
  EXPECT_TRUE(WaitUntil([&] {
    int ended = 0;
    for (auto& a : attackers) ended += a->ended();
    return ended >= 3;
  }));
  EXPECT_TRUE(WaitUntil([&] { return server.clientCount() == 4 + 16; }));
  attackers.clear();
}

// A guest whose login reaches the room `delayMs` after its welcome, as one with that round trip
// would. True once the login is accepted; false when the room ends the connection first. The
// connection stays open in *fd.
bool LogsInAfterWelcome(LobbySetupServer& server, const std::string& from, int delayMs, const LobbyPlayer& player,
                        int* fd) {
  *fd = testsupport::ConnectFrom(from.c_str(), server.port());
  if (*fd < 0 || testsupport::FirstAnswer(*fd, testsupport::kWaitMs) != 1) return false;
  const auto ended = [&](int waitMs) {
    pollfd p{*fd, POLLRDHUP, 0};
    return ::poll(&p, 1, waitMs) > 0;
  };
  using Clock = std::chrono::steady_clock;
  const auto sendAt = Clock::now() + std::chrono::milliseconds(delayMs);
  for (auto now = Clock::now(); now < sendAt; now = Clock::now())
    if (ended(int(std::chrono::ceil<std::chrono::milliseconds>(sendAt - now).count()))) return false;
  const std::vector<uint8_t> login = LoginFrame(player);
  if (::send(*fd, login.data(), login.size(), MSG_NOSIGNAL) != ssize_t(login.size())) return false;
  return WaitUntil([&] { return HasPlayer(server, player.name) || ended(0); }) && HasPlayer(server, player.name);
}

// More addresses than the room keeps places for without a login, each with one idle connection
// that it opens again whenever the room ends it: every address holds as many as a guest's. Guests
// whose login comes a round trip after the welcome (a slow LAN, the internet) still get in, one
// after the other, at their first try.
TEST(RoomUnderIdleSources, GuestsARoundTripAwayGetInWhileManyAddressesHoldOneIdleConnectionEach) {
  const struct {
    int addresses, roundTripMs;
  } cases[] = {{16, 500}, {32, 100}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.addresses) + " addresses, " + std::to_string(c.roundTripMs) + " ms");
    LobbyRoomSettings s = SkirmishRoom();
    s.maxPlayers = 8;
    LobbySetupServer server;
    ASSERT_TRUE(server.start(s, 7, 0, kSetupMaxConnections));
    TracedClient host;
    ASSERT_TRUE(HostConnect(server, host));
    ASSERT_TRUE(host.login("alice", "127.0.0.1", 100, ""));
    std::vector<std::unique_ptr<testsupport::IdleAttacker>> attackers;
    for (int a = 0; a < c.addresses; ++a)
      attackers.push_back(
          std::make_unique<testsupport::IdleAttacker>(server.port(), "127.0.0." + std::to_string(3 + a), 1));
    ASSERT_TRUE(WaitUntil([&] {
      int opened = 0;
      for (auto& a : attackers) opened += a->opened() > 0;
      return opened == c.addresses && server.clientCount() == 1 + kSetupMaxConnections / 2;
    }));
    std::vector<int> fds;
    for (int g = 0; g < 3; ++g) {
      const LobbyPlayer guest{"guest" + std::to_string(g), 200 + g, "127.0.1." + std::to_string(2 + g), 0, 0};
      int fd = -1;
      EXPECT_TRUE(LogsInAfterWelcome(server, guest.address, c.roundTripMs, guest, &fd)) << guest.name;
      fds.push_back(fd);
    }
    EXPECT_EQ(server.players().size(), 4u);
    attackers.clear();
    for (int fd : fds)
      if (fd >= 0) ::close(fd);
  }
}

// An attacker keeps 31 idle connections open from one address and opens a new one whenever the
// room ends one (after the login time). Guests from other addresses still get in and log in, before
// and after the room has ended the attacker's first ones.
TEST_F(Room, GuestsLogInWhileOneSourceHoldsAndReplacesIdleConnections) {
  LobbyRoomSettings s = SkirmishRoom();
  s.maxPlayers = 8;
  server.setLoginTime(1000);
  open(s);
  TracedClient& host = add();
  ASSERT_TRUE(HostConnect(server, host));
  ASSERT_TRUE(host.login("alice", "127.0.0.1", 100, ""));
  testsupport::IdleAttacker attacker(server.port(), "127.0.0.3", 31);
  ASSERT_TRUE(WaitUntil([&] { return attacker.opened() >= 31; }));
  join("bob", 200);
  ASSERT_TRUE(allSee({"alice", "bob"}));
  // The room has ended idle connections at the login time, and the attacker has opened others.
  ASSERT_TRUE(serverTraced(": no login in time"));
  const int ended = attacker.ended();
  ASSERT_TRUE(WaitUntil([&] { return attacker.ended() > ended; }));
  join("carol", 300);
  EXPECT_TRUE(allSee({"alice", "bob", "carol"}));
}

TEST_F(Room, PasswordIsComparedExactly) {
  struct Case {
    const char* room;
    const char* given;
    bool accepted;
  } cases[] = {{"", "anything", true}, {"", "", true}, {"Secret", "Secret", true}, {"Secret", "secret", false},
               {"Secret", "", false}, {"Secret", "Secret ", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.room) + " / " + c.given);
    LobbyRoomSettings s = SkirmishRoom();
    s.password = c.room;
    ASSERT_TRUE(server.start(s, 7, 0, 32));
    LobbySetupClient client(testsupport::kWaitMs);
    ASSERT_TRUE(client.connect("127.0.0.1", server.port()));
    EXPECT_EQ(client.passwordRequired(), *c.room != 0);
    EXPECT_EQ(client.login("alice", "127.0.0.1", 100, c.given), c.accepted);
    EXPECT_EQ(client.loggedIn(), c.accepted);
    // A refused login keeps the connection; the settings arrive only with an accepted one.
    EXPECT_TRUE(client.connected());
    client.lock();
    EXPECT_EQ(client.settings() == s, c.accepted);
    client.unlock();
    client.close();
    server.stop();
  }
}

TEST_F(Room, HostLeadsTheListAndOnlyTheHostKicksAndStarts) {
  open();
  TracedClient& host = add();
  ASSERT_TRUE(HostConnect(server, host));
  // A guest that logs in first still follows the host: the list is in connection order.
  TracedClient& bob = join("bob", 200);
  ASSERT_TRUE(host.login("alice", "127.0.0.1", 100, ""));
  TracedClient& carol = join("carol", 300);
  ASSERT_TRUE(allSee({"alice", "bob", "carol"}));
  EXPECT_EQ(server.hostConnection(), server.client(0));

  // Team and island reach everyone.
  bob.setTeam(1);
  bob.setIsland(3);
  ASSERT_TRUE(WaitUntil([&] {
    for (auto& c : clients) {
      auto list = c->playersNow();
      if (list.size() != 3 || list[1].team != 1 || list[1].island != 3) return false;
    }
    return true;
  }));

  // A guest's kick and start are ignored; a kick of an id nobody has changes nothing. The guest's
  // start waits for an acknowledgement that never comes, until the guest is kicked below.
  carol.kick(100);
  std::thread guestStart([&] { carol.start(); });
  host.kick(12345);
  EXPECT_TRUE(serverTraced("kick 100 ignored"));
  EXPECT_TRUE(serverTraced("start ignored"));
  EXPECT_TRUE(serverTraced("kick 12345"));
  EXPECT_FALSE(server.started());
  EXPECT_FALSE(host.startEvent().signaled());
  EXPECT_EQ(server.players().size(), 3u);

  // The host's kick drops carol; everyone left gets the shorter list.
  host.kick(300);
  EXPECT_TRUE(WaitUntil([&] { return !carol.connected(); }));
  guestStart.join();
  ASSERT_TRUE(allSee({"alice", "bob"}));

  // The start reaches every connection, then the acknowledgement reaches the host.
  host.start();
  EXPECT_TRUE(server.started());
  EXPECT_TRUE(WaitUntil([&] { return bob.startEvent().signaled() && host.startEvent().signaled(); }));
  const auto lines = host.lines();
  ASSERT_GE(lines.size(), 2u);
  EXPECT_EQ(lines[lines.size() - 2], "start");
  EXPECT_EQ(lines.back().rfind("start acknowledged", 0), 0u) << lines.back();

  // After the start: a login is refused, and a player who leaves gets no list sent after him.
  TracedClient& late = add();
  ASSERT_TRUE(late.connect("127.0.0.1", server.port()));
  EXPECT_FALSE(late.login("dave", "127.0.0.4", 400, ""));
  const size_t before = host.lines().size();
  bob.close();
  ASSERT_TRUE(WaitUntil([&] { return server.players().size() == 1; }));
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_EQ(host.lines().size(), before);
  EXPECT_EQ(host.names(), (std::vector<std::string>{"alice", "bob"}));
}

// Another program on the host's machine that reaches the room before the host's own client does:
// it stays a guest.
TEST_F(Room, TheHostIsTheConnectionTheHostsClientOpened) {
  open();
  TracedClient& mallory = add();
  ASSERT_TRUE(mallory.connect("127.0.0.1", server.port()));
  ASSERT_TRUE(mallory.login("mallory", "127.0.0.1", 666, ""));
  TracedClient& host = add();
  ASSERT_TRUE(HostConnect(server, host));
  ASSERT_TRUE(host.login("alice", "127.0.0.1", 100, ""));
  ASSERT_TRUE(allSee({"mallory", "alice"}));
  EXPECT_EQ(server.hostConnection(), server.client(1));
  mallory.kick(100);
  std::thread malloryStart([&] { mallory.start(); });
  EXPECT_TRUE(serverTraced("kick 100 ignored"));
  EXPECT_TRUE(serverTraced("start ignored"));
  EXPECT_FALSE(server.started());
  EXPECT_TRUE(host.connected());
  host.kick(666);
  EXPECT_TRUE(WaitUntil([&] { return !mallory.connected(); }));
  malloryStart.join();
  ASSERT_TRUE(allSee({"alice"}));
}

TEST_F(Room, MessagesWithoutAnAcceptedLoginChangeNothing) {
  LobbyRoomSettings s = SkirmishRoom();
  s.password = "pw";
  s.maxPlayers = 32;
  open(s);
  TracedClient& host = add();
  ASSERT_TRUE(HostConnect(server, host));
  ASSERT_TRUE(host.login("alice", "127.0.0.1", 100, "pw"));
  ASSERT_TRUE(allSee({"alice"}));
  // A connection that never logs in, and one whose password was refused.
  RawClient never, refused;
  ASSERT_TRUE(never.open(Tcp(), "127.0.0.1", server.port()));
  ASSERT_TRUE(refused.open(Tcp(), "127.0.0.1", server.port()));
  {
    Tessera::OutMessage out = refused.send(kLogin);
    WriteLoginRequest(out, LobbyLoginRequest{1, "PW", LobbyPlayer{"mallory", 666, "127.0.0.3", 0, 0}});
  }
  for (RawClient* c : {&never, &refused}) {
    c->sendI32(kSetIsland, 2);
    c->sendI32(kSetTeam, 1);
    c->sendI32(kKick, 100);
    c->sendI32(kStart, 1);
    c->sendI32(2, 0);  // unused ids
    c->sendI32(99, 0);
  }
  // The server has read all that once it has answered a later login on a fresh connection.
  join("bob", 200, "pw");
  ASSERT_TRUE(allSee({"alice", "bob"}));
  EXPECT_FALSE(server.started());
  EXPECT_TRUE(host.connected());
  EXPECT_TRUE(WaitUntil([&] { return never.ids().size() == 2 && refused.ids().size() == 3; }));
  EXPECT_EQ(never.ids(), (std::vector<uint8_t>{kWelcome, kPlayerList}));  // bob's list only
  EXPECT_EQ(refused.ids(), (std::vector<uint8_t>{kWelcome, kLogin, kPlayerList}));
}

TEST_F(Room, ServerRefusesHostileRecords) {
  LobbyRoomSettings s = SkirmishRoom();
  s.maxPlayers = 32;
  open(s);
  join("alice", 100);
  struct Case {
    std::string name, address;
    int32_t id;
  } cases[] = {{"eve\r\nLocalPlayerCreator=true", "127.0.0.2", 666},
               {"eve\x7f", "127.0.0.2", 666},
               {"eve", "127.0.0.2\r\nPlayerIP0=10.0.0.1", 666},
               {"eve", "256.0.0.1", 666},
               {"eve", "1.2.3", 666},
               {"eve", "1.2.3.4.5", 666},
               {"eve", "a.b.c.d", 666},
               {"eve", "", 666},
               // The host's seat: its id, its name in another case, or both.
               {"alice", "127.0.0.2", 100},
               {"eve", "127.0.0.2", 100},
               {"ALICE", "127.0.0.2", 666}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name + " @ " + c.address + " #" + std::to_string(c.id));
    LobbySetupClient eve(testsupport::kWaitMs);
    ASSERT_TRUE(eve.connect("127.0.0.1", server.port()));
    EXPECT_FALSE(eve.login(c.name, c.address, c.id, ""));
  }
  EXPECT_EQ(server.players().size(), 1u);
  // A second login of the same connection replaces its own record.
  EXPECT_TRUE(clients.front()->login("Alice", "127.0.0.1", 100, ""));
  EXPECT_TRUE(WaitUntil([&] { return server.players().size() == 1u && server.players().front().name == "Alice"; }));
}

TEST(RoomClient, ConnectFailsWithoutAWelcome) {
  FakeServer silent;
  ASSERT_TRUE(silent.start(Tcp(), 0, 4));
  LobbySetupClient client(300);
  EXPECT_FALSE(client.connect("127.0.0.1", silent.port()));
  EXPECT_FALSE(client.connected());
  EXPECT_FALSE(client.login("alice", "127.0.0.1", 1, ""));
}

// A server that closes the connection before its welcome ends the client's wait for it at once, not
// at the end of the wait, and the client can tell that from a room that never answers.
TEST(RoomClient, AConnectionClosedBeforeTheWelcomeEndsTheWaitAtOnce) {
  FakeServer dropping;
  dropping.greet = [](FakeServer& s, uint32_t id) { s.removeClient(id); };
  ASSERT_TRUE(dropping.start(Tcp(), 0, 4));
  FakeServer atItsLimit;
  ASSERT_TRUE(atItsLimit.start(Tcp(), 0, 1));
  RawClient holder;
  ASSERT_TRUE(holder.open(Tcp(), "127.0.0.1", atItsLimit.port()));
  ASSERT_TRUE(WaitUntil([&] { return atItsLimit.clientCount() == 1; }));
  LobbySetupServer room;
  room.setLoginTime(600000);  // its idle connections stay
  ASSERT_TRUE(room.start(SkirmishRoom(), 7, 0, 32));
  std::vector<std::unique_ptr<RawClient>> idle;
  for (int i = 0; i < LobbySetupServer::kMaxWaitingPerAddress; ++i) {
    idle.push_back(std::make_unique<RawClient>());
    ASSERT_TRUE(idle.back()->open(Tcp(), "127.0.0.1", room.port()));
  }
  ASSERT_TRUE(WaitUntil([&] { return room.clientCount() == LobbySetupServer::kMaxWaitingPerAddress; }));

  const struct {
    const char* what;
    int port;
  } cases[] = {
      {"a server that drops the connection", dropping.port()},
      {"a server at its connection limit", atItsLimit.port()},
      {"a room whose places for this address are taken", room.port()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    LobbySetupClient client;  // the plug-in's wait
    const auto begun = std::chrono::steady_clock::now();
    EXPECT_FALSE(client.connect("127.0.0.1", c.port));
    EXPECT_LT(std::chrono::steady_clock::now() - begun, std::chrono::milliseconds(kDefaultWaitMs));
    EXPECT_TRUE(client.refused());
    EXPECT_FALSE(client.full());
    EXPECT_FALSE(client.connected());
    EXPECT_FALSE(client.login("bob", "127.0.0.1", 2, ""));
  }
  // A full room still says so, and a silent one is not taken for a refusal.
  LobbyRoomSettings one = SkirmishRoom();
  one.maxPlayers = 1;
  LobbySetupServer fullRoom;
  ASSERT_TRUE(fullRoom.start(one, 7, 0, 32));
  LobbySetupClient host(testsupport::kWaitMs);
  ASSERT_TRUE(HostConnect(fullRoom, host));
  ASSERT_TRUE(host.login("alice", "127.0.0.1", 1, ""));
  LobbySetupClient late(testsupport::kWaitMs);
  EXPECT_FALSE(late.connect("127.0.0.1", fullRoom.port()));
  EXPECT_TRUE(late.full());
  EXPECT_FALSE(late.refused());
  FakeServer silent;
  ASSERT_TRUE(silent.start(Tcp(), 0, 4));
  LobbySetupClient waiting(300);
  EXPECT_FALSE(waiting.connect("127.0.0.1", silent.port()));
  EXPECT_FALSE(waiting.refused());
}

// A fake server whose answers break the rules: the client ends the connection, the login fails.
TEST(RoomClient, ClosesOnHostileAnswers) {
  struct Case {
    const char* what;
    std::function<void(Tessera::OutStream&, uint32_t job)> write;  // after the welcome, as message 1 or 3
    uint8_t id;
  };
  auto settingsWith = [](std::function<void(LobbyRoomSettings&)> change) {
    return [change](Tessera::OutStream& out, uint32_t job) {
      LobbyLoginReply reply;
      reply.job = job;
      reply.accepted = true;
      reply.settings = SkirmishRoom();
      change(reply.settings);
      WriteLoginReply(out, reply);
    };
  };
  const Case cases[] = {
      {"player count 0xFFFFFFFF", [](Tessera::OutStream& out, uint32_t) { out.streamOut<uint32_t>(0xFFFFFFFFu); }, kPlayerList},
      {"33 players", [](Tessera::OutStream& out, uint32_t) {
         WritePlayerList(out, std::vector<LobbyPlayer>(33, LobbyPlayer{"p", 1, "127.0.0.1", 0, 0}));
       }, kPlayerList},
      {"truncated record", [](Tessera::OutStream& out, uint32_t) {
         out.streamOut<uint32_t>(1);
         out << Tessera::String("bob");
         out.streamOut<int32_t>(5);
       }, kPlayerList},
      {"name with CR LF", [](Tessera::OutStream& out, uint32_t) {
         WritePlayerList(out, {LobbyPlayer{"bob\r\nLocalPlayerCreator=true", 1, "127.0.0.1", 0, 0}});
       }, kPlayerList},
      {"game name with CR LF", settingsWith([](LobbyRoomSettings& s) { s.gameName = "g\r\nGameID=1"; }), kLogin},
      {"map name with a path", settingsWith([](LobbyRoomSettings& s) { s.mapName = "..\\..\\x"; }), kLogin},
      {"saved game with a colon", settingsWith([](LobbyRoomSettings& s) { s.savedGame = "c:x"; }), kLogin},
      {"nine islands", settingsWith([](LobbyRoomSettings& s) { s.islandNames.assign(9, "i"); }), kLogin},
      {"island count 0xFFFFFFFF", [](Tessera::OutStream& out, uint32_t job) {
         out.streamOut<uint32_t>(job);
         out.streamOut<uint8_t>(1);
         for (int i = 0; i < 4; ++i) out << Tessera::String("x");
         for (int i = 0; i < 6; ++i) out.streamOut<int32_t>(0);
         out.streamOut<uint32_t>(0xFFFFFFFFu);
       }, kLogin},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FakeServer fake;
    fake.greet = [](FakeServer& s, uint32_t id) {
      Tessera::OutMessage out = s.send(id, kWelcome);
      WriteWelcome(out, LobbyWelcome{});
    };
    fake.answer = [&](FakeServer& s, uint32_t id, uint8_t messageId, Tessera::InStream& in) {
      if (messageId != kLogin) return;
      const LobbyLoginRequest request = ReadLoginRequest(in);
      if (c.id == kPlayerList) {
        Tessera::OutMessage reply = s.send(id, kLogin);
        WriteLoginReply(reply, LobbyLoginReply{request.job, true, SkirmishRoom()});
      }
      Tessera::OutMessage out = s.send(id, c.id);
      c.write(out, request.job);
    };
    ASSERT_TRUE(fake.start(Tcp(), 0, 4));
    LobbySetupClient client(testsupport::kWaitMs);
    ASSERT_TRUE(client.connect("127.0.0.1", fake.port()));
    const bool loggedIn = client.login("alice", "127.0.0.1", 1, "");
    EXPECT_EQ(loggedIn, c.id == kPlayerList);
    EXPECT_TRUE(WaitUntil([&] { return !client.connected(); }));
    client.lock();
    EXPECT_TRUE(client.players().empty());
    client.unlock();
  }
}

}  // namespace
