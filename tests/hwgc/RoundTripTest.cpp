// Two users through a whole visit of the channel, written down for a person to read in
// build/test-output/channel/chat-round-trip.log. The messages that crossed the wire are kept in
// build/test-output/channel/messages/ (the message id, then the payload), where the fuzz run's
// seed maker finds them.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "ChannelFixture.h"
#include "platform/hwgc/Protocol.h"

using namespace hwgctest;
using testsupport::Format;

namespace {

// Plays one visit of alice and bob from login to the end of a hosted game, and gathers a readable
// account of it in one string. A recorder on the server saves samples of the messages meanwhile.
// Lists and texts are written down only after a wait for the push that completes them, so that the
// account does not depend on timing. The account goes to its file first and is then searched for a
// few lines.
std::string Members(ChatClient& c) {
  // Held for the whole loop, since a push could change the list while it is walked.
  std::lock_guard<Tessera::Client> hold(c);
  std::string out;
  for (const ChatClient::Member& m : c.members()) out += Format("    %s (flags 0x%02X)\n", m.name.c_str(), m.flags);
  return out;
}

std::string Indented(const std::string& text) {
  // Every line break is followed by the indent of the next line, so a text ending in one leaves
  // four blanks too many, which the last line cuts off: "a\n" gives "    a\n". A text without a
  // final break would lose its own last four characters, which is why the news gets one added
  // below. An empty text gives an empty result.
  std::string out = "    ";
  for (char c : text) out += c == '\n' ? std::string("\n    ") : std::string(1, c);
  return out.substr(0, out.size() - 4);
}

}  // namespace

TEST_F(Channel, RoundTripOfTwoUsersIsWrittenDown) {
  const std::filesystem::path messages = std::filesystem::path(testsupport::TestOutputDir("channel")) / "messages";
  // Samples of an earlier run would mix with the new ones and make the last check pass without any
  // recording.
  std::filesystem::remove_all(messages);
  std::filesystem::create_directories(messages);
  // Shared with the server's threads, which may outlive this body when an assertion ends it.
  struct Kept {
    std::mutex mutex;
    // The number of files written for each message id, and so also the number in the next file's
    // name.
    std::map<uint8_t, int> count;
    std::set<std::vector<uint8_t>> seen;
  };
  auto kept = std::make_shared<Kept>();
  server->setRecorder([kept, messages](uint8_t id, const std::vector<uint8_t>& payload) {
    std::lock_guard<std::mutex> hold(kept->mutex);
    // At most six samples are kept for an id, and no payload twice. The count is tested first, so
    // a payload that comes too late is not remembered either.
    if (kept->count[id] >= 6 || !kept->seen.insert(payload).second) return;
    // The id 0x10 gives 10-0.bin up to 10-5.bin. The lock is held through the writing, so two
    // threads cannot take the same number.
    std::ofstream file(messages / Format("%02x-%d.bin", id, kept->count[id]++), std::ios::binary);
    file.put(char(id));
    file.write(reinterpret_cast<const char*>(payload.data()), std::streamsize(payload.size()));
  });

  std::string out = "Two users visit the local channel server (chat and meta service on 127.0.0.1).\n\n";
  // Both start outside any room, so that the login and the joining appear as separate steps in the
  // account.
  auto alice = chatAs("alice", 0), bob = chatAs("bob", 0);
  out += Format("alice logs in: %s, name \"%s\", a user key of %zu digits\n", alice->isLoggedIn() ? "logged in" : "refused",
                alice->userName().c_str(), alice->userKey().length());
  out += Format("bob logs in: %s, name \"%s\"\n", bob->isLoggedIn() ? "logged in" : "refused", bob->userName().c_str());
  ASSERT_TRUE(alice->joinRoom(2));
  ASSERT_TRUE(bob->joinRoom(2));
  ASSERT_TRUE(WaitUntil([&] { return MemberFlags(*alice, "bob") >= 0; }));
  out += "\nBoth join room 2. Members alice sees:\n" + Members(*alice);
  out += "Members bob sees:\n" + Members(*bob);

  ASSERT_TRUE(bob->sendChat("hello alice"));
  ASSERT_TRUE(alice->sendChat("hi bob, is 3 < 4?"));
  ASSERT_TRUE(alice->sendChat("/wave 'bob'"));
  ASSERT_TRUE(bob->sendChat("/whisper 'alice' a secret"));
  ASSERT_TRUE(alice->sendChat("/who 'bob'"));
  // alice's wave reaches bob as a push, so his text is complete for the account only after this.
  ASSERT_TRUE(SeesText(*bob, "waves to bob."));
  out += "\nThey chat; alice's chat text (the client's markup):\n" + Indented(alice->getChat(false).str());
  out += "bob's chat text:\n" + Indented(bob->getChat(false).str());

  const int room = alice->createRoom(0, "alice's Room");
  ASSERT_GT(room, 0);
  ASSERT_TRUE(bob->getRooms());
  out += Format("\nalice creates \"alice's Room\": room %d. The rooms bob lists:\n", room);
  for (const ChatClient::Room& r : bob->rooms()) out += Format("    %d %s\n", r.id, r.name.c_str());
  ASSERT_TRUE(bob->joinRoom(room));
  ASSERT_TRUE(WaitUntil([&] { return MemberFlags(*alice, "bob") >= 0; }));
  ASSERT_TRUE(bob->sendChat("/away"));
  // Without this wait the list could be written before the flag has reached alice, and the search
  // for 0x12 below would fail now and then.
  ASSERT_TRUE(WaitUntil([&] { return (MemberFlags(*alice, "bob") & int(hwgc::kMemberAway)) != 0; }));
  out += "bob follows and goes away. Members alice sees:\n" + Members(*alice);

  auto aliceMeta = metaFor(*alice), bobMeta = metaFor(*bob);
  out += Format("\nMeta logins with the chat keys: alice id %d rights 0x%02X, bob id %d rights 0x%02X\n",
                aliceMeta->userId(), aliceMeta->rights(), bobMeta->userId(), bobMeta->rights());
  // No address is set, so the list shows the one the server saw, 127.0.0.1.
  MetaServer::Game hosted;
  hosted.name = "bob's Game";
  hosted.port = 3000;
  hosted.lag = 0;
  hosted.maxPlayers = 2;
  hosted.players = 1;
  ASSERT_TRUE(bobMeta->registerGame(hosted));
  std::vector<MetaServer::Game> games;
  ASSERT_TRUE(aliceMeta->getGames(games));
  out += "bob announces a game. The game list alice gets:\n";
  for (const MetaServer::Game& g : games)
    out += Format("    %s  %s : %d  lag %d  players %d / %d\n", g.name.c_str(), g.address.c_str(), g.port, g.lag,
                  g.players, g.maxPlayers);
  out += "The news text:\n" + Indented(aliceMeta->news().str() + "\n");
  ASSERT_TRUE(aliceMeta->sendMOTD("<B>News:</B> bob hosts a game."));
  // alice's call returns before bob need have the push, and his copy is what gets written down.
  ASSERT_TRUE(WaitUntil([&] { return bobMeta->news() == "<B>News:</B> bob hosts a game."; }));
  out += "alice publishes news; bob's news text now:\n" + Indented(bobMeta->news().str() + "\n");
  Tessera::String address;
  ASSERT_TRUE(bobMeta->getAddress(address));
  MetaServer::Update update;
  ASSERT_TRUE(bobMeta->getUpdate(1, update));
  out += Format("bob's address as the server sees it: %s; the update for version 1: %s\n", address.c_str(),
                update.address().c_str());
  ASSERT_TRUE(bobMeta->removeGame());

  const std::string path = testsupport::TestOutputDir("channel") + "/chat-round-trip.log";
  // The temporary stream is closed at the end of the statement, so the account is on disk before
  // the checks below and can be read when one of them fails.
  std::ofstream(path) << out;
  server->setRecorder(nullptr);

  // A few lines a person would look for.
  EXPECT_NE(out.find("alice logs in: logged in, name \"alice\", a user key of 32 digits"), std::string::npos) << out;
  // alice typed one less-than sign; the chat text holds it doubled, and the account shows the text
  // as the client has it.
  EXPECT_NE(out.find("    <B>alice:</B> hi bob, is 3 << 4?\n"), std::string::npos) << out;
  EXPECT_NE(out.find("<B>bob whispers:</B> a secret"), std::string::npos);
  // Only the list written after /away can hold this line, since bob had no away flag in the
  // earlier one.
  EXPECT_NE(out.find("    bob (flags 0x12)\n"), std::string::npos);
  EXPECT_NE(out.find("    Far Away Isles  far-away.invalid : 3000  lag -1  players 1 / 2\n"), std::string::npos);
  EXPECT_NE(out.find("    bob's Game  127.0.0.1 : 3000  lag 0  players 1 / 2\n"), std::string::npos);
  EXPECT_FALSE(std::filesystem::is_empty(messages));
}
