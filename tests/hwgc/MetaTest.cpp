// The meta client against a channel server of the test's own, over real TCP on 127.0.0.1.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "ChannelFixture.h"
#include "platform/hwgc/Protocol.h"

using namespace hwgctest;

namespace {

// Checks the meta service through real clients: logins, the life of a user key, the game list,
// updates and news. A meta login rests on a chat session: chatAs logs a user in, metaFor hands
// that client's key to a meta client, and the tests keep the chat client beside it because the key
// ends with the session. What each user may do follows from the seeded rights, so alice, bob and
// carol stand for different grants. Effects of another connection are awaited with Eventually.
MetaServer::Game HostedGame(const char* name, int players) {
  MetaServer::Game g;
  g.name = name;
  g.description = "Name: hosted\nMap: Twin Isles";
  g.port = 3000;
  g.lag = 0;
  g.maxPlayers = 4;
  g.players = players;
  return g;
}

const MetaServer::Game* Find(const std::vector<MetaServer::Game>& games, const char* name) {
  // The result points into the vector given, so it is good only until that vector is filled again;
  // nullptr when no game has exactly that name.
  for (const MetaServer::Game& g : games)
    if (g.name == name) return &g;
  return nullptr;
}

}  // namespace

TEST_F(Channel, MetaLoginWithTheChatKeyGivesTheSeededUser) {
  // alice's 0x71 has bit 0 set, which news needs; bob's 0x10 does not, but is enough to list and
  // register games; carol's 0 allows neither.
  const struct {
    const char* user;
    int id;
    uint32_t rights;
  } users[] = {{"alice", 1001, 0x71}, {"bob", 1002, 0x10}, {"carol", 1003, 0}};
  for (const auto& u : users) {
    // Room 0 means no room: a meta login needs the chat login only.
    auto chat = chatAs(u.user, 0);
    auto meta = metaFor(*chat);
    EXPECT_TRUE(meta->isLoggedIn()) << u.user;
    EXPECT_EQ(meta->userId(), u.id);
    EXPECT_EQ(meta->userName(), u.user);
    EXPECT_EQ(meta->rights(), u.rights);
    // rfind from position 0 can match at the start alone, so this asks whether the news begins
    // with the text.
    EXPECT_EQ(meta->news().str().rfind("<B>Welcome to the Korvane channel!</B>\n<COLOR;00ffff>", 0), 0u) << meta->news().str();
  }
  // A key that was never handed out, or that a newer chat login replaced, is refused.
  auto chat = chatAs("bob", 0);
  // Kept before the same client logs in again, which gives its session a new key.
  const Tessera::String oldKey = chat->userKey();
  ASSERT_TRUE(chat->login("bob", DemoPassword("bob").c_str()));
  MetaClient meta;
  ASSERT_TRUE(meta.open("127.0.0.1", server->metaPort()));
  // A refusal does not end the connection, so one client can try the keys one after another.
  for (const std::string& key : {std::string(""), std::string(32, '0'), oldKey.str()}) {
    EXPECT_FALSE(meta.login(key.c_str())) << key;
    EXPECT_FALSE(meta.isLoggedIn());
    EXPECT_TRUE(meta.isConnected());
  }
  std::vector<MetaServer::Game> games;
  EXPECT_FALSE(meta.getGames(games));  // nothing without a login
}

// The key goes with its user's chat session: when the client leaves, and when the session logs in
// as somebody else. No meta login takes it afterwards.
TEST_F(Channel, AUserKeyEndsWithItsUsersChatSession) {
  MetaClient meta;
  ASSERT_TRUE(meta.open("127.0.0.1", server->metaPort()));
  // Counts the ends of connections in the log. Only the growth is of use, since the log is one
  // text for the whole server.
  auto disconnects = [&] {
    const std::string text = log();
    size_t n = 0;
    for (size_t at = text.find(" disconnected"); at != std::string::npos; at = text.find(" disconnected", at + 1)) ++n;
    return n;
  };
  auto carol = chatAs("carol", 0);
  const std::string carolKey = carol->userKey().str();
  ASSERT_FALSE(carolKey.empty());
  const size_t before = disconnects();
  carol->close();
  // close() returns before the server has noticed, and until then the key may still be good. The
  // meta client stays open, so the new line can only be carol's.
  ASSERT_TRUE(Eventually([&] { return disconnects() > before; }, 60000)) << log();
  EXPECT_FALSE(meta.login(carolKey.c_str()));

  auto chat = chatAs("bob", 0);
  const std::string bobKey = chat->userKey().str();
  // No wait is needed here: the session itself goes on, and bob's key is void by the time the
  // login as carol is answered.
  ASSERT_TRUE(chat->login("carol", DemoPassword("carol").c_str()));
  EXPECT_FALSE(meta.login(bobKey.c_str()));
  // The same meta connection was refused twice before, which does not count against a good key.
  EXPECT_TRUE(meta.login(chat->userKey().c_str()));
  EXPECT_EQ(meta.userName(), "carol");
}

TEST_F(Channel, TheGameListNeedsItsRightsAndHoldsTheSeededGames) {
  auto bob = chatAs("bob", 0), carol = chatAs("carol", 0);
  auto bobMeta = metaFor(*bob), carolMeta = metaFor(*carol);
  std::vector<MetaServer::Game> games;
  ASSERT_TRUE(bobMeta->getGames(games));
  ASSERT_EQ(games.size(), 2u);
  EXPECT_EQ(games[0].name, "Loopback Skirmish");
  EXPECT_EQ(games[0].address, "127.0.0.1");
  EXPECT_EQ(games[0].port, 3000);
  EXPECT_EQ(games[0].lag, 0);
  EXPECT_EQ(games[0].maxPlayers, 4);
  EXPECT_EQ(games[0].players, 1);
  EXPECT_EQ(games[0].description.str().rfind("Name: Loopback Skirmish\nMap: Twin Isles\n", 0), 0u);
  EXPECT_EQ(games[1].address, "far-away.invalid");
  EXPECT_EQ(games[1].lag, -1);
  // The vector still holds the two games bob got, so the check after this one shows that a refused
  // call empties it.
  EXPECT_FALSE(carolMeta->getGames(games));  // rights 0
  EXPECT_TRUE(games.empty());
  EXPECT_FALSE(carolMeta->registerGame(HostedGame("carol's Game", 1)));
}

TEST_F(Channel, ARegisteredGameShowsTheAddressTheServerSawAndGoesWithItsHost) {
  auto alice = chatAs("alice", 0), bob = chatAs("bob", 0);
  auto aliceMeta = metaFor(*alice);
  // bob's client is bound to another loopback address, as a second machine would be.
  setenv("KORVANE_NET_ADDRESS", "127.0.0.2", 1);
  // The variable is set around this one call, so alice's client, opened before, keeps the usual
  // address.
  auto bobMeta = metaFor(*bob);
  unsetenv("KORVANE_NET_ADDRESS");
  Tessera::String address;
  ASSERT_TRUE(bobMeta->getAddress(address));
  EXPECT_EQ(address, "127.0.0.2");
  ASSERT_TRUE(aliceMeta->getAddress(address));
  EXPECT_EQ(address, "127.0.0.1");

  ASSERT_TRUE(bobMeta->registerGame(HostedGame("bob's Game", 1)));
  // A second record from the same host replaces the first: two seeded games and this one make
  // three, with the player count of the later call.
  ASSERT_TRUE(bobMeta->registerGame(HostedGame("bob's Game", 2)));  // refreshed, still one
  std::vector<MetaServer::Game> games;
  ASSERT_TRUE(aliceMeta->getGames(games));
  ASSERT_EQ(games.size(), 3u);
  const MetaServer::Game* hosted = Find(games, "bob's Game");
  ASSERT_NE(hosted, nullptr);
  // HostedGame sets no address, so the server fills in the one it saw the host come from.
  EXPECT_EQ(hosted->address, "127.0.0.2");
  EXPECT_EQ(hosted->players, 2);
  EXPECT_EQ(hosted->description, "Name: hosted\nMap: Twin Isles");

  MetaServer::Game named = HostedGame("alice's Game", 1);
  // An address the host gives itself is kept, although the server sees alice at 127.0.0.1.
  named.address = "game-host.example";
  ASSERT_TRUE(aliceMeta->registerGame(named));
  // Fills `games` anew, after which `hosted` must not be used.
  ASSERT_TRUE(aliceMeta->getGames(games));
  ASSERT_NE(Find(games, "alice's Game"), nullptr);
  EXPECT_EQ(Find(games, "alice's Game")->address, "game-host.example");

  // Records that no host could serve are refused.
  MetaServer::Game bad[5] = {HostedGame("", 1), HostedGame("port", 1), HostedGame("players", 5),
                             HostedGame("address", 1), HostedGame("max", 0)};
  // Each record has one fault: no name, port 0, five players where four fit, a blank in the
  // address, no places at all. The last has 0 players, so that its count is not over the maximum
  // too.
  bad[1].port = 0;
  bad[3].address = "a b";
  bad[4].maxPlayers = 0;
  for (const MetaServer::Game& g : bad) EXPECT_FALSE(aliceMeta->registerGame(g)) << g.name.str();

  // That the first call succeeds also shows that the refused records above did not cost alice her
  // good game.
  ASSERT_TRUE(aliceMeta->removeGame());
  EXPECT_FALSE(aliceMeta->removeGame());
  bobMeta->close();  // the host is gone: so is its game
  // The server learns of the close in its own time. Each try fetches the list again, until just
  // the two seeded games are left.
  EXPECT_TRUE(Eventually([&] { return aliceMeta->getGames(games) && games.size() == 2u; }));
  EXPECT_EQ(Find(games, "bob's Game"), nullptr);
}

TEST_F(Channel, UpdatesExistForTheSeededVersionsOnly) {
  auto bob = chatAs("bob", 0);
  auto meta = metaFor(*bob);
  MetaServer::Update update;
  ASSERT_TRUE(meta->getUpdate(0, update));
  EXPECT_EQ(update.address(), "ftp://127.0.0.1:8021/korvane/korvc_setup.exe");
  ASSERT_TRUE(meta->getUpdate(1, update));
  // The parts are kept apart so that they join without changes: no slash at the end of the server,
  // one at each end of the path.
  EXPECT_EQ(update.server, "ftp://127.0.0.1:8021");
  EXPECT_EQ(update.path, "/korvane/updates/");
  EXPECT_EQ(update.file, "korvc_update_1.exe");
  for (int version : {2, -1, 1000}) EXPECT_FALSE(meta->getUpdate(version, update)) << version;
}

TEST_F(Channel, NewsNeedsRightBitZeroAndReachesEveryone) {
  auto alice = chatAs("alice", 0), bob = chatAs("bob", 0);
  auto aliceMeta = metaFor(*alice), bobMeta = metaFor(*bob);
  const Tessera::String before = bobMeta->news();
  EXPECT_FALSE(bobMeta->sendMOTD("<B>bob was here</B>"));
  EXPECT_EQ(bobMeta->news(), before);
  // Read at once, so this shows the state right after the refusal; the wait further down is what
  // proves that news does travel between clients.
  EXPECT_EQ(aliceMeta->news(), before);

  const char* news = "<B>Tournament</B> tonight\n<COLOR;0000ff>Sign up in the Lobby</COLOR>";
  ASSERT_TRUE(aliceMeta->sendMOTD(news));
  // The sender's own copy is there when the call returns; bob's comes as a push.
  EXPECT_EQ(aliceMeta->news(), news);
  EXPECT_TRUE(Eventually([&] { return bobMeta->news() == news; }));
  auto carol = chatAs("carol", 0);
  EXPECT_EQ(metaFor(*carol)->news(), news);  // and whoever logs in later
  // Refused although alice has the right: the cap is one character less.
  EXPECT_FALSE(aliceMeta->sendMOTD(std::string(hwgc::kMaxNews + 1, 'n').c_str()));
}
