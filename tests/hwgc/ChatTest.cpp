// The chat client against a channel server of the test's own, over real TCP on 127.0.0.1.
#include <gtest/gtest.h>

#include <string>

#include "ChannelFixture.h"
#include "platform/hwgc/Protocol.h"

using namespace hwgctest;

namespace {

// Drives real chat clients through the fixture's server: logins, rooms, whispers, operator and
// chat commands, and the end of a session. What a client asked for itself is checked by the result
// of the call; what reaches another client comes in its own time and is awaited with WaitUntil or
// SeesText. That a line does not arrive is shown by sending a marker after it and searching the
// text once the marker is there. Clients made without a room number meet in room 2.
std::string Text(ChatClient& c) { return c.getChat(false).str(); }

// Lines pushed to a client arrive in order: once it has the marker that `from` said after
// something else, it has everything it was going to get before.
void Flush(ChatClient& from, ChatClient& to, const std::string& marker) {
  // A failed ASSERT leaves only Flush, not the test that called it, which then goes on to search.
  // The marker must be text that `to` does not hold yet, because SeesText is content with an older
  // line that contains it.
  ASSERT_TRUE(from.sendChat(marker.c_str()));
  ASSERT_TRUE(SeesText(to, marker));
}

}  // namespace

TEST_F(Channel, RefusedLoginsLeaveTheClientConnectedAndNotLoggedIn) {
  ChatClient client;
  ASSERT_TRUE(client.open("127.0.0.1", server->chatPort()));
  // One connection takes every refusal and then the valid login, so a refusal that left something
  // behind would show in the next case. "Alice" comes with alice's valid password: the capital
  // letter is the one thing wrong with it, so user names are compared by case.
  const struct {
    const char* user;
    std::string password;
  } refused[] = {{"alice", "wrong"}, {"alice", ""}, {"mallory", "x"}, {"", ""}, {"Alice", DemoPassword("alice")},
                 {"bob", DemoPassword("alice")}};
  for (const auto& r : refused) {
    EXPECT_FALSE(client.login(r.user, r.password.c_str())) << r.user << "/" << r.password;
    EXPECT_TRUE(client.isConnected());
    EXPECT_FALSE(client.isLoggedIn());
    EXPECT_TRUE(client.userKey().empty());
  }
  EXPECT_FALSE(client.joinRoom(2));  // nothing but a login before one
  ASSERT_TRUE(client.login("alice", DemoPassword("alice").c_str()));
  EXPECT_TRUE(client.isLoggedIn());
  EXPECT_EQ(client.userName(), "alice");
  EXPECT_EQ(client.userKey().length(), 32u);
  // The local is already in scope in its own initializer and hides the fixture's method of the
  // same name, so the call needs this->.
  const std::string log = this->log();
  EXPECT_NE(log.find("Login mallory: refused"), std::string::npos) << log;
  EXPECT_NE(log.find("Login alice: ok"), std::string::npos);
  EXPECT_EQ(log.find(DemoPassword("alice")), std::string::npos);  // no password is logged
  // The key alone is enough for a login at the meta service, so it is kept out of the log as the
  // password is.
  EXPECT_EQ(log.find(client.userKey().str()), std::string::npos);
}

TEST_F(Channel, UsersInARoomSeeEachOtherAndEachOthersLines) {
  auto alice = chatAs("alice"), bob = chatAs("bob"), carol = chatAs("carol", 1);
  // alice was in the room before bob, so she learns of him by a pushed message that may come after
  // chatAs has returned. MemberFlags gives -1 until then.
  ASSERT_TRUE(WaitUntil([&] { return MemberFlags(*alice, "bob") >= 0; }));
  EXPECT_TRUE(alice->membersChanged().signaled());
  EXPECT_EQ(MemberFlags(*alice, "bob"), int(hwgc::kMemberRegistered));
  EXPECT_EQ(MemberFlags(*alice, "alice"), int(hwgc::kMemberRegistered | hwgc::kMemberStaff | hwgc::kMemberOperator));
  EXPECT_EQ(MemberFlags(*bob, "alice"), MemberFlags(*alice, "alice"));  // as bob sees them too
  EXPECT_EQ(MemberFlags(*alice, "carol"), -1);  // in another room

  alice->getChat(false);
  ASSERT_TRUE(bob->sendChat("hello alice"));
  ASSERT_TRUE(SeesText(*alice, "<B>bob:</B> hello alice\n"));
  EXPECT_TRUE(SeesText(*bob, "<B>bob:</B> hello alice\n"));  // the sender's own line
  // Typed text cannot open a tag nor start a line of its own.
  ASSERT_TRUE(alice->sendChat("a<b <B>x\nfake: line"));
  // Each less-than sign is doubled and the line break becomes a space: a<b turns into a<<b, and
  // "fake: line" stays behind alice's name instead of looking like a line from a user "fake".
  ASSERT_TRUE(SeesText(*bob, "<B>alice:</B> a<<b <<B>x fake: line\n"));
  EXPECT_EQ(alice->getChat(true).str(), "<B>alice:</B> a<<b <<B>x fake: line\n");  // only what is new
  // The read before took all that was new, so this one is empty and the change event is down until
  // the next line comes.
  EXPECT_EQ(alice->getChat(true).str(), "");
  EXPECT_FALSE(alice->chatChanged().signaled());

  // carol is alone in room 1, so she sends the marker to herself. bob's line was sent long before
  // it and would be in her text by now if it crossed rooms.
  Flush(*carol, *carol, "marker");
  EXPECT_EQ(Text(*carol).find("hello alice"), std::string::npos);
  // A room's last lines greet whoever comes in.
  ASSERT_TRUE(carol->joinRoom(2));
  // There is no wait here: the room's history has to be in carol's text by the time joinRoom
  // returns.
  EXPECT_NE(Text(*carol).find("<B>bob:</B> hello alice\n"), std::string::npos);
  ASSERT_TRUE(SeesText(*alice, "carol enters the room."));
  // One character past the cap. The server drops a connection that sends such a line, so alice
  // would lose hers if the client let it out.
  EXPECT_FALSE(alice->sendChat(std::string(hwgc::kMaxTyped + 1, 'x').c_str()));  // never sent
  EXPECT_TRUE(alice->isConnected());
}

TEST_F(Channel, CreatedRoomsHoldTheirMakerAreListedAndGoWhenEmpty) {
  auto alice = chatAs("alice"), bob = chatAs("bob");
  ASSERT_TRUE(WaitUntil([&] { return MemberFlags(*bob, "alice") >= 0; }));
  const int room = alice->createRoom(0, "alice's Room");
  // Rooms 1 and 2 come from the seed, so a created room gets a higher number.
  ASSERT_GT(room, 2);
  {
    // The hold keeps the member list still between the size check and the access to its first
    // element; the braces end it before the test goes on.
    std::lock_guard<Tessera::Client> hold(*alice);
    ASSERT_EQ(alice->members().size(), 1u);
    EXPECT_EQ(alice->members()[0].name, "alice");
  }
  // Making a room moves its maker there, so alice drops out of the list bob has of room 2.
  EXPECT_TRUE(WaitUntil([&] { return MemberFlags(*bob, "alice") < 0; }));

  ASSERT_TRUE(bob->getRooms());
  ASSERT_EQ(bob->rooms().size(), 3u);
  EXPECT_EQ(bob->rooms()[0].name, "Lobby");
  EXPECT_EQ(bob->rooms()[1].name, "Korvane");
  EXPECT_EQ(bob->rooms()[2].id, room);
  EXPECT_EQ(bob->rooms()[2].name, "alice's Room");

  ASSERT_TRUE(bob->joinRoom(room));
  EXPECT_TRUE(WaitUntil([&] { return MemberFlags(*alice, "bob") >= 0; }));
  // The order matters: bob is still inside when alice leaves, so the room lives on until he moves
  // to room 1. Only then is it empty, gone from the list and closed to a join by its old number.
  ASSERT_TRUE(alice->leaveRoom());
  ASSERT_TRUE(bob->joinRoom(1));
  ASSERT_TRUE(bob->getRooms());
  EXPECT_EQ(bob->rooms().size(), 2u);
  EXPECT_FALSE(bob->joinRoom(room));

  // Refused names are the empty one, blanks alone, one character past the cap and one with a line
  // break. createRoom answers 0 for a refusal, which is no room's number.
  for (const std::string& name : {std::string(""), std::string("   "), std::string(hwgc::kMaxName + 1, 'r'),
                                 std::string("a\nb")})
    EXPECT_EQ(alice->createRoom(0, name.c_str()), 0) << name;
  EXPECT_EQ(alice->createRoom(1, "other kind"), 0);
}

TEST_F(Channel, AWhisperReachesItsTargetAlone) {
  auto alice = chatAs("alice"), bob = chatAs("bob"), carol = chatAs("carol");
  ASSERT_TRUE(alice->sendChat("/whisper 'bob' hi there"));
  EXPECT_TRUE(SeesText(*bob, "<B>alice whispers:</B> hi there"));
  EXPECT_TRUE(SeesText(*alice, "<B>To bob:</B> hi there"));
  // The whisper and the marker both come from alice, and carol shares her room, so a whisper that
  // leaked to the room would stand before the marker.
  Flush(*alice, *carol, "after the whisper");
  EXPECT_EQ(Text(*carol).find("hi there"), std::string::npos);
  // Whispers cross rooms; an unknown name is refused.
  ASSERT_TRUE(carol->joinRoom(1));
  // The quotes around a name may be left out.
  ASSERT_TRUE(bob->sendChat("/whisper carol psst"));
  EXPECT_TRUE(SeesText(*carol, "<B>bob whispers:</B> psst"));
  EXPECT_FALSE(bob->sendChat("/whisper 'nobody' hello"));
  EXPECT_TRUE(SeesText(*bob, "No user 'nobody' is logged in."));
}

TEST_F(Channel, OperatorCommandsAreRefusedToOthers) {
  auto alice = chatAs("alice"), bob = chatAs("bob"), carol = chatAs("carol");
  for (const char* command : {"disconnect", "mute", "op", "push"}) {
    EXPECT_FALSE(bob->sendChat(("/" + std::string(command) + " 'carol'").c_str())) << command;
    EXPECT_TRUE(SeesText(*bob, "Only operators may use /" + std::string(command) + ".")) << command;
  }
  // All four commands were aimed at carol. She is still connected, and the exact flags below show
  // that /op gave her nothing either.
  EXPECT_TRUE(carol->isConnected());
  // carol's arrival reaches alice's member list in its own time.
  EXPECT_TRUE(WaitUntil([&] { return MemberFlags(*alice, "carol") == int(hwgc::kMemberRegistered); }))
      << MemberFlags(*alice, "carol");

  // alice is one: mute, op, push and disconnect take effect.
  ASSERT_TRUE(alice->sendChat("/mute 'carol'"));
  EXPECT_FALSE(carol->sendChat("anyone?"));
  EXPECT_TRUE(SeesText(*carol, "You are muted."));
  ASSERT_TRUE(alice->sendChat("/op 'bob'"));
  EXPECT_TRUE(WaitUntil([&] { return MemberFlags(*carol, "bob") == int(hwgc::kMemberRegistered | hwgc::kMemberOperator); }));
  // /mute on somebody already muted lifts it, so this one line proves bob's new right and gives
  // carol her voice back for the next.
  EXPECT_TRUE(bob->sendChat("/mute 'carol'"));  // bob may now, and lets carol speak
  EXPECT_TRUE(carol->sendChat("thanks"));
  ASSERT_TRUE(alice->sendChat("/push 'carol'"));
  EXPECT_TRUE(SeesText(*carol, "alice pushed you into Lobby."));
  EXPECT_TRUE(WaitUntil([&] { return MemberFlags(*alice, "carol") < 0; }));
  // carol was pushed into the Lobby above, so the command also reaches a user in another room.
  ASSERT_TRUE(alice->sendChat("/disconnect 'carol'"));
  EXPECT_TRUE(WaitUntil([&] { return !carol->isConnected(); }));
  EXPECT_FALSE(carol->isLoggedIn());
  EXPECT_FALSE(alice->sendChat("/disconnect 'alice'"));  // not on oneself
}

TEST_F(Channel, CommandsAnswerInTheRoomOrToTheUserAlone) {
  auto alice = chatAs("alice"), bob = chatAs("bob");
  // The cases run in order and share alice's session: "in red" comes out coloured because "/color
  // red" went before it. "/HUG" shows that the case of a command does not matter.
  const struct {
    const char* line;
    bool ok;
    bool bobSees;  // else only alice
    const char* text;
  } cases[] = {
      {"/clap 'bob'", true, true, "<COLOR;ffff00>* <B>alice</B> claps for bob.</COLOR>"},
      {"/wave", true, true, "* <B>alice</B> waves."},
      {"/HUG bob", true, true, "* <B>alice</B> hugs bob."},
      {"/me dances a <jig>", true, true, "* <B>alice</B> dances a <<jig></COLOR>"},
      {"/slap 'nobody'", false, false, "No user 'nobody' is logged in."},
      {"/?", true, false, "/whisper 'name' text - to that user alone"},
      {"/who 'bob'", true, false, "bob: registered; in Korvane; speaks english."},
      {"/language german", true, false, "Sprache: Deutsch."},
      {"/language klingon", false, false, "Languages: english, german."},
      {"/color puce", false, false, "Colours: blue, green, red,"},
      {"/color red", true, false, "Your lines are <COLOR;0000ff>red</COLOR> now."},
      {"in red", true, true, "<B>alice:</B> <COLOR;0000ff>in red</COLOR>"},
      {"/frobnicate now", false, false, "Unknown command /frobnicate; /? lists the commands."},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(alice->sendChat(c.line), c.ok) << c.line;
    // Read without a wait: the answer must be in alice's text once sendChat returns. The whole
    // text is searched, older lines included, so each case needs a fragment of its own.
    EXPECT_NE(alice->getChat(false).str().find(c.text), std::string::npos) << c.line;
    if (c.bobSees) {
      EXPECT_TRUE(SeesText(*bob, c.text)) << c.line;
    }
  }
  // The loop checks what bob sees, not what he must not see; the marker makes the two searches
  // after it final.
  Flush(*alice, *bob, "all said");
  EXPECT_EQ(Text(*bob).find("Unknown command"), std::string::npos);
  EXPECT_EQ(Text(*bob).find("Sprache"), std::string::npos);

  // Away is the list's overlay; a friend is marked in the friend's list of its maker only.
  ASSERT_TRUE(alice->sendChat("/away"));
  // Masked, because alice carries other flags besides this one.
  EXPECT_TRUE(WaitUntil([&] { return (MemberFlags(*bob, "alice") & int(hwgc::kMemberAway)) != 0; }));
  ASSERT_TRUE(alice->sendChat("/friend 'bob'"));
  EXPECT_TRUE(WaitUntil([&] { return (MemberFlags(*alice, "bob") & int(hwgc::kMemberFriend)) != 0; }));
  EXPECT_EQ(MemberFlags(*bob, "alice") & int(hwgc::kMemberFriend), 0);
  ASSERT_TRUE(alice->sendChat("/friend"));
  EXPECT_TRUE(SeesText(*alice, "Your friends: bob."));
  // Whom alice ignores reaches her no more, in the room or by whisper.
  auto carol = chatAs("carol");
  ASSERT_TRUE(alice->sendChat("/ignore 'bob'"));
  // bob's calls still succeed: their result does not tell him that alice ignores him.
  ASSERT_TRUE(bob->sendChat("can you hear me"));
  ASSERT_TRUE(bob->sendChat("/whisper 'alice' or now"));
  // The marker comes from carol because nothing of bob's reaches alice now. It still follows his
  // lines, as his calls had returned before she spoke.
  Flush(*carol, *alice, "carol was here");
  EXPECT_EQ(Text(*alice).find("can you hear me"), std::string::npos);
  EXPECT_EQ(Text(*alice).find("or now"), std::string::npos);
  EXPECT_TRUE(SeesText(*carol, "can you hear me"));
}

TEST_F(Channel, ALaterLoginOfTheSameUserEndsTheEarlierOne) {
  // Declarators are initialized from left to right, so `first` is logged in before `second` takes
  // its place.
  auto first = chatAs("bob"), second = chatAs("bob");
  EXPECT_TRUE(WaitUntil([&] { return !first->isConnected(); }));
  EXPECT_TRUE(second->isLoggedIn());
  EXPECT_NE(first->userKey(), second->userKey());
}

TEST_F(Channel, TheServerGoingAwayClearsConnected) {
  auto alice = chatAs("alice");
  ASSERT_TRUE(alice->isConnected());
  server->stop();
  EXPECT_TRUE(WaitUntil([&] { return !alice->isConnected(); }));
  EXPECT_FALSE(alice->isLoggedIn());
  // A lost connection clears the key as well as the two states.
  EXPECT_TRUE(alice->userKey().empty());
  EXPECT_FALSE(alice->sendChat("anyone?"));  // at once: nobody to wait for
  EXPECT_FALSE(alice->open("127.0.0.1", server->chatPort()));
}
