// The game room's rules without its window: rows, slot types, alliances and islands, the start
// check and the start, the room messages (and the malformed ones dropped), the chat's line
// breaking, and the join check of a resumed game.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <deque>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "support/SkirmishRoom.h"
#include "editor/EditorSaveDialog.h"
#include "net/FileTransfer.h"
#include "net/GameRoom.h"
#include "net/GameServer.h"
#include "net/LobbyLink.h"
#include "net/MapDescription.h"
#include "net/NetSaveInfo.h"
#include "net/NetSession.h"
#include "scenario/GameOptions.h"
#include "services/TextDatabase.h"
#include "support/LogCapture.h"
#include "support/TestSupport.h"

namespace {

using TestRoom = GameRoom;

// The rooms under test work on process-wide objects: the game server, the map description, the
// game options and the resumed save. This fixture points the server at its own roster and message
// list, and a test picks its role with Host or Client, feeds the room through Join and Receive,
// and reads the outcome from the room's fields, the sent messages and the captured log.
struct Room : ::testing::Test {
  testsupport::LogCapture capture;
  // Messages pile up here across Host and Client calls within one test, so a test that counts only
  // later traffic clears the list first.
  std::vector<GameServer::NetMessage> sent;
  CNetDriver::Roster roster;
  // Host and Client replace this room. The new one is built before the old one is destroyed, so
  // for a moment both exist.
  std::unique_ptr<TestRoom> room;

  // What the settings message and the menus change, given back to the tests that follow.
  int combatMode = 0, turnMinutes = 0, techLevel = 0;
  GameOptions options;

  void SetUp() override {
    // What the tests may change is copied before anything is attached, so that TearDown can put
    // back the values from before the test.
    GameServer& gs = theGameServer();
    combatMode = gs.combatMode;
    turnMinutes = gs.lobbyTurnMinutes;
    techLevel = gs.techLevel;
    options = theGameOptions();
    // The server keeps plain pointers to members of this fixture. TearDown has to set them to
    // null, because the server outlives the fixture.
    gs.recordMessages = &sent;
    gs.roster = &roster;
    gs.Session().roomPhase = true;
    testsupport::DescribeSkirmishMap();
    theResumedNetSave().reset();
  }
  void TearDown() override {
    // The room goes first, while the server still has a roster and a message list to offer it.
    room.reset();
    GameServer& gs = theGameServer();
    gs.recordMessages = nullptr;
    gs.roster = nullptr;
    gs.SetServer(false);
    // A full room closes the one game server to newcomers; the next test's host would stay closed.
    gs.SetRefuseConnections(false);
    gs.combatMode = combatMode;
    gs.lobbyTurnMinutes = turnMinutes;
    gs.techLevel = techLevel;
    theGameOptions() = options;
    theMapDescription().Clear();
    theResumedNetSave().reset();
  }
  // A host (own id 0) expecting players, its own row made.
  void Host(int expected) {
    // A host is the peer whose own id equals the server's id, here 0. The roster and the server
    // flag are set before the room is built and before the first row is added.
    roster.ownId = roster.serverId = 0;
    theGameServer().SetServer(true);
    room = std::make_unique<TestRoom>(expected);
    Join("Hanna", 0);
  }
  // A client with own id, its own row made after the host's.
  void Client(int own) {
    // The server's id stays 0 whatever the own id is. The room is built with 0 expected players,
    // since a client learns the number from the host's settings.
    roster.ownId = own;
    roster.serverId = 0;
    theGameServer().SetServer(false);
    room = std::make_unique<TestRoom>(0);
    Join("Hanna", 0);
    Join("Me", own);
  }
  void Join(const char* name, int id) {
    // The braces zero the record, so its remove field is 0 and the room takes it as an arrival.
    // The same record with remove set to 1 is a departure.
    NetPlayerNameRecord r{};
    r.name = name;
    r.id = id;
    room->OnPlayerName(r);
  }
  // The sender is the id of the peer the message comes from. The room weighs it: what it accepts
  // from host 0 it may drop from a client.
  void Receive(std::vector<uint8_t> m, int sender) { room->HandleMessage(m.data(), int(m.size()), sender); }
  // Returns copies, so a result stays usable after the list is cleared or grows. The first byte is
  // read unchecked, which relies on each recorded message having at least its type byte.
  std::vector<GameServer::NetMessage> SentOfType(int type) const {
    std::vector<GameServer::NetMessage> out;
    for (const auto& m : sent)
      if (m.bytes[0] == type) out.push_back(m);
    return out;
  }
  // Negative when no row has this id. Look the row up again after a join or a leave instead of
  // keeping the index.
  int Row(int id) const { return room->FindRow(id); }
};

// Builds a message with the type in byte 0, three zero bytes, the value in bytes 4 to 7 with the
// lowest byte first, and the tail from byte 8. The value 100 becomes 100, 0, 0, 0.
std::vector<uint8_t> U32(uint8_t type, uint32_t v, std::vector<uint8_t> tail = {}) {
  std::vector<uint8_t> m = {type, 0, 0, 0, uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
  for (uint8_t b : tail) m.push_back(b);
  return m;
}

// The id is in byte 2, the name's length in byte 3, alliance and island in bytes 8 and 9, and the
// name follows from byte 12 without a closing zero. "Otto" gives a length of 4 and 16 bytes in
// all.
std::vector<uint8_t> NewPlayer(int id, const std::string& name, int alliance, int island) {
  std::vector<uint8_t> m = {WSMSG_NEW_PLAYER, 0, uint8_t(id), uint8_t(name.size()), 0, 0, 0, 0,
                            uint8_t(alliance), uint8_t(island), 0, 0};
  m.insert(m.end(), name.begin(), name.end());
  return m;
}

TEST_F(Room, CanStartAnswersTheFirstRuleBroken) {
  struct Case {
    const char* name;
    std::function<void(Room&)> setUp;
    int result;
  };
  // Some cases break several rules at once, which pins the order of the checks. With nobody in
  // alliance 1 both players also share island 0, yet the answer is 2 and not 4; the running
  // transfer and the awaited position are likewise reported ahead of the empty alliance.
  const Case cases[] = {
      {"a logo transfer runs", [](Room& t) { t.room->fileTransfer->RequestFile(1, 500); }, 11},
      {"a position awaits a player", [](Room& t) { t.room->SetSlotType(2, GameRoom::kAwaiting); }, 3},
      {"nobody in alliance 0",
       [](Room& t) {
         t.room->ToggleAlliance(t.Row(0));
         // Otto's row is written directly, as if his own message had already been taken in.
         t.room->rows[t.Row(1)].alliance = 1;
       },
       1},
      {"nobody in alliance 1", [](Room&) {}, 2},
      {"two players on one island", [](Room& t) { t.room->ToggleAlliance(t.Row(0)); }, 4},
      {"ready",
       [](Room& t) {
         // Both players begin in alliance 0 on island 0. Moving the host to alliance 1 and island
         // 2 leaves Otto on 0 and 0, so both alliances are filled and the islands differ.
         t.room->ToggleAlliance(t.Row(0));
         t.room->ChooseIsland(2);
       },
       0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    sent.clear();
    capture.text.clear();
    // A new room for each case, so no slot type, alliance or transfer carries over from the one
    // before.
    Host(2);
    Join("Otto", 1);
    c.setUp(*this);
    EXPECT_EQ(room->CanStart(), c.result);
    // Only these two results are checked for a log line per player. The host's island is read from
    // its row because it differs: 0 in the shared island case, 2 in the ready one.
    if (c.result == 4 || c.result == 0) {
      EXPECT_NE(capture.text.find("\n WS check: Player 0 has island " + std::to_string(room->rows[Row(0)].island) +
                                  " alliance == 1"),
                std::string::npos)
          << capture.text;
      EXPECT_NE(capture.text.find("\n WS check: Player 1 has island 0 alliance == 0"), std::string::npos);
    }
  }
}

TEST_F(Room, TheHostAloneWithTwoComputersStartsWithoutStartMessage) {
  Host(3);
  room->SetSlotType(1, GameRoom::kComputer);
  room->SetSlotType(2, GameRoom::kComputer);
  // The computer rows are announced although no client is there yet. Their ids count up from 100
  // in the order the computers were added.
  ASSERT_EQ(SentOfType(WSMSG_PLAYER_STATE).size(), 2u);
  EXPECT_EQ(SentOfType(WSMSG_PLAYER_STATE)[0].bytes[4], 100);
  EXPECT_EQ(SentOfType(WSMSG_PLAYER_STATE)[1].bytes[4], 101);
  // Host and computer 100 stay in alliance 0 and computer 101 goes to alliance 1. With islands 0,
  // 1 and 2 no start rule is broken.
  room->ToggleAlliance(Row(101));
  room->ChooseComputerIsland(Row(100), 1);
  room->ChooseComputerIsland(Row(101), 2);
  room->PressStart();
  EXPECT_TRUE(SentOfType(WSMSG_START).empty());
  // There is no client whose ready could be awaited, so pressing start sets startNow at once.
  EXPECT_EQ(room->startNow, 1);
  EXPECT_EQ(room->startPressed, 1);
  // The record lists the rows in order: the host, then the computers.
  const RoomStartRecord& r = theRoomStartRecord();
  EXPECT_EQ(r.Id(0), 0);
  EXPECT_EQ(r.Id(1), 100);
  EXPECT_EQ(r.Id(2), 101);
  // 255 marks a place of the record that holds no player.
  EXPECT_EQ(r.Id(3), 255);
  EXPECT_EQ(r.Alliance(2), 1);
  EXPECT_EQ(r.Island(1), 1);
  EXPECT_EQ(r.Island(2), 2);
  EXPECT_EQ(room->OccupiedRows(), 3);
  // Switching a computer away afterwards is refused: the start was pressed.
  room->SetSlotType(1, GameRoom::kNotUsed);
  EXPECT_GE(Row(100), 0);
}

TEST_F(Room, TheStartWaitsForEveryClientsReady) {
  Host(3);
  Join("Otto", 1);
  Join("Paul", 2);
  // The rows are filled in directly to pass the start check: Otto alone in alliance 1, and islands
  // 0, 1 and 2 for the three players.
  room->rows[Row(1)].alliance = 1;
  room->rows[Row(1)].island = 1;
  room->rows[Row(2)].island = 2;
  room->PressStart();
  ASSERT_EQ(SentOfType(WSMSG_START).size(), 1u);
  // One message addressed to all the others carries the whole record, not one message per client.
  EXPECT_EQ(SentOfType(WSMSG_START)[0].destination, CNetDriver::kToOthers);
  EXPECT_EQ(SentOfType(WSMSG_START)[0].bytes.size(), size_t(kStartRecordSize));
  // The first ready must not start the game. Only when the second client has answered too does
  // startNow become 1.
  Receive({WSMSG_READY, 0}, 1);
  EXPECT_EQ(room->startNow, 0);
  Receive({WSMSG_READY, 0}, 2);
  EXPECT_EQ(room->startNow, 1);
}

TEST_F(Room, TheHostIntroducesAJoiningPlayer) {
  Host(4);
  room->SetSlotType(2, GameRoom::kComputer);
  Join("Otto", 1);
  // Dropped here so that the counts below cover Paul's arrival alone and not what Otto was sent.
  sent.clear();
  Join("Paul", 2);
  // Paul: the settings, the computer row, the others and the host's alliance; Otto: Paul.
  auto to = [&](int who, int type) {
    int n = 0;
    // Only messages addressed to exactly this player count. One sent to all the others would not
    // be included.
    for (const auto& m : sent) n += m.destination == who && m.bytes[0] == type;
    return n;
  };
  EXPECT_EQ(to(2, WSMSG_SETTINGS), 1);
  EXPECT_EQ(to(2, WSMSG_PLAYER_STATE), 1);
  EXPECT_EQ(to(2, WSMSG_CHNG_PLAYER), 1);
  // Paul gets one message for Hanna and one for Otto, while Otto, who knows the host already, gets
  // only the one about Paul.
  EXPECT_EQ(to(2, WSMSG_NEW_PLAYER), 2);
  EXPECT_EQ(to(2, WSMSG_CHNG_ALLIANCE), 1);
  EXPECT_EQ(to(1, WSMSG_NEW_PLAYER), 1);
  const auto settings = SentOfType(WSMSG_SETTINGS)[0].bytes;
  // The map's name takes up the rest of the message after the header, with no closing zero.
  EXPECT_EQ(std::string(settings.begin() + kRoomSettingsHeader, settings.end()), "Skirmish");
  // Positions 1 and 3 hold the humans, 2 the computer: the room is full and refuses more.
  EXPECT_EQ(room->slotTypes[3], GameRoom::kHuman);
  // A full room answers -1 and logs the refusal instead of adding a row.
  EXPECT_EQ(room->AddRow("Late", 4), -1);
  EXPECT_NE(capture.text.find("\nWS: no free place for player 4"), std::string::npos);
}

TEST_F(Room, AClientToldItLeftKeepsItsRows) {
  Client(2);
  Receive(NewPlayer(1, "Otto", 1, 3), 0);
  ASSERT_GE(Row(1), 0);
  EXPECT_EQ(room->rows[Row(1)].alliance, 1);
  EXPECT_EQ(room->rows[Row(1)].island, 3);
  // The default logo is numbered by the island and not by the player's id: player 1 on island 3
  // shows player3.tga.
  EXPECT_EQ(room->rows[Row(1)].logoFile, "player3.tga");
  // Another player leaves: its row goes.
  Receive(U32(WSMSG_PLAYER_LEFT, 1), 0);
  EXPECT_LT(Row(1), 0);
  EXPECT_EQ(room->leaveRequested, 0);
  // The client itself: it leaves, and its rows stay as they were.
  Receive(U32(WSMSG_PLAYER_LEFT, 2), 0);
  // The message only sets flags. Closing the room is left to the network pump, which finds them on
  // its next call, so the room is not destroyed inside its own message handler.
  EXPECT_EQ(room->leaveRequested, 1);
  EXPECT_EQ(room->kicked, 1);
  EXPECT_GE(Row(0), 0);
  EXPECT_GE(Row(2), 0);
}

TEST_F(Room, AClientFollowsTheHostsMessages) {
  Client(1);
  // Byte 8 says whether the computer is there: 1 adds its row, and the 0 sent at the end of this
  // test takes it away.
  Receive(U32(WSMSG_PLAYER_STATE, 100, {1}), 0);
  ASSERT_GE(Row(100), 0);
  EXPECT_TRUE(room->rows[Row(100)].computer);
  Receive(U32(WSMSG_CHNG_PLAYER, 100), 0);  // alliance 0, island 0 in bytes 2-3
  std::vector<uint8_t> change = U32(WSMSG_CHNG_PLAYER, 100);
  // Byte 2 is the alliance and byte 3 the island, while the computer's id stays in bytes 4 to 7.
  change[2] = 1;
  change[3] = 2;
  Receive(change, 0);
  EXPECT_EQ(room->rows[Row(100)].alliance, 1);
  EXPECT_EQ(room->rows[Row(100)].island, 2);
  // Byte 2 is the new alliance and byte 3 the player it is for, here alliance 1 for player 0.
  Receive({WSMSG_CHNG_ALLIANCE, 0, 1, 0}, 0);
  EXPECT_EQ(room->rows[Row(0)].alliance, 1);
  // An island message names no player. It applies to the sender's row, so sender 0 moves the host
  // to island 3.
  Receive({WSMSG_CHNG_ISLAND, 0, 3}, 0);
  EXPECT_EQ(room->rows[Row(0)].island, 3);
  // A record filled with 255 has no players. The ids start at byte 2, so the lines below list
  // players 0 and 1.
  std::vector<uint8_t> start(kStartRecordSize, 255);
  start[0] = WSMSG_START;
  start[1] = 0;
  start[2] = 0;
  start[3] = 1;
  Receive(start, 0);
  EXPECT_EQ(room->startReceived, 1);
  ASSERT_EQ(SentOfType(WSMSG_READY).size(), 1u);
  EXPECT_EQ(SentOfType(WSMSG_READY)[0].destination, CNetDriver::kToServer);
  EXPECT_EQ(theRoomStartRecord().Id(1), 1);
  Receive(U32(WSMSG_PLAYER_STATE, 100, {0}), 0);
  EXPECT_LT(Row(100), 0);
}

TEST_F(Room, ChangesAfterTheStartWasPressedAreIgnored) {
  Host(2);
  Join("Otto", 1);
  room->ToggleAlliance(Row(0));
  room->ChooseIsland(1);
  room->PressStart();
  ASSERT_EQ(room->startPressed, 1);
  // Both messages are well formed and concern Otto's own row, so they would be accepted before the
  // start. They are ignored because the record already sent holds his old alliance and island.
  Receive({WSMSG_CHNG_ALLIANCE, 0, 1, 1}, 1);
  Receive({WSMSG_CHNG_ISLAND, 0, 1}, 1);
  EXPECT_EQ(room->rows[Row(1)].alliance, 0);
  EXPECT_EQ(room->rows[Row(1)].island, 0);
  // The host's own controls are locked in the same way: its row keeps alliance 1 and island 1, and
  // Otto cannot be kicked.
  room->ToggleAlliance(Row(0));
  room->ChooseIsland(3);
  room->KickRow(Row(1));
  EXPECT_EQ(room->rows[Row(0)].alliance, 1);
  EXPECT_EQ(room->rows[Row(0)].island, 1);
  EXPECT_GE(Row(1), 0);
}

TEST_F(Room, MalformedMessagesAreDropped) {
  struct Case {
    const char* name;
    std::vector<uint8_t> message;
    int sender = 0;
  };
  // The length byte promises 50 characters and only two follow.
  std::vector<uint8_t> chatTooLong = {WSMSG_CHAT, 0, 50, 0, 'h', 'i'};
  // Byte 2 promises a map name of 30 characters, but a single one follows the 16 header bytes.
  std::vector<uint8_t> settingsName = {WSMSG_SETTINGS, 0, 30, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 'S'};
  std::vector<uint8_t> newName = NewPlayer(3, "Eve", 0, 0);
  // The name's length is raised from 3 to 40 while the message keeps its size.
  newName[3] = 40;
  // The cases fall into three kinds: a message shorter than its type or its length byte demands, a
  // value out of range such as island 8 or computer id 7, and a sender who may not say this. The
  // last kind comes from client 2, while the others come from host 0 and must fail on their
  // content.
  const Case cases[] = {
      {"player left of player 9", U32(WSMSG_PLAYER_LEFT, 9)},
      {"player left cut short", {WSMSG_PLAYER_LEFT, 0, 0, 0, 1}},
      {"alliance 2", {WSMSG_CHNG_ALLIANCE, 0, 2, 1}},
      {"island 8", {WSMSG_CHNG_ISLAND, 0, 8}},
      {"chat longer than its message", chatTooLong},
      {"settings name beyond the message", settingsName},
      {"new player 8", NewPlayer(8, "Eve", 0, 0)},
      {"new player name beyond the message", newName},
      {"logo offer of player 200", {WSMSG_LOGO_OFFER, 0, 200, 0, 0, 0, 0, 0, 0}},
      {"logo offer cut short", {WSMSG_LOGO_OFFER, 0, 1}},
      {"computer id 7", U32(WSMSG_PLAYER_STATE, 7, {1})},
      {"start cut short", {WSMSG_START, 0, 0, 1}},
      {"a client's alliance for another player", {WSMSG_CHNG_ALLIANCE, 0, 1, 0}, 2},
      {"a computer from a client", U32(WSMSG_PLAYER_STATE, 100, {1}), 2},
      {"a player left from a client", U32(WSMSG_PLAYER_LEFT, 1), 2},
  };
  // One room takes all the cases in turn, so the checks after the loop would show any trace that a
  // dropped message left behind.
  Client(1);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    capture.text.clear();
    Receive(c.message, c.sender);
    EXPECT_NE(capture.text.find("\nWS: "), std::string::npos);
    EXPECT_NE(capture.text.find("dropped"), std::string::npos) << capture.text;
  }
  EXPECT_EQ(room->OccupiedRows(), 2);
  EXPECT_EQ(room->leaveRequested, 0);
  EXPECT_EQ(room->startReceived, 0);
  EXPECT_EQ(room->rows[Row(0)].alliance, 0);
  for (int p = 0; p < 8; ++p) EXPECT_EQ(theRoomLogoFlags()[p], 0);
  // A client asks the host to take out only itself.
  Host(3);
  Join("Otto", 1);
  Join("Paul", 2);
  // Client 1 names player 2, so Paul stays. When it names itself, its row goes and position 1
  // waits for a player again.
  Receive(U32(WSMSG_REMOVE_PLAYER, 2), 1);
  EXPECT_GE(Row(2), 0);
  Receive(U32(WSMSG_REMOVE_PLAYER, 1), 1);
  EXPECT_LT(Row(1), 0);
  EXPECT_EQ(room->slotTypes[1], GameRoom::kAwaiting);
}

// With a fixed width of 8 pixels per byte the breaks can be worked out by hand, without a font.
int EightPixels(const std::string& s) { return int(s.size()) * 8; }

TEST_F(Room, ChatLinesBreakAfterSeparatorsAndLongWordsAreCut) {
  struct Case {
    const char* text;
    int width;
    std::vector<std::string> lines;
  };
  // Width 100: a line may hold up to 96 pixels (12 characters), a piece less than 88 (10).
  const Case cases[] = {
      {"short", 100, {"short"}},
      {"one two three four", 100, {"one two ", "three four"}},
      {"a,b;c:d e", 100, {"a,b;c:d e"}},
      {"alpha,beta;gamma", 100, {"alpha,beta;", "gamma"}},
      {"abcdefghijklmnopqrstuvwxyz", 100, {"abcdefghij", "klmnopqrst", "uvwxyz"}},
      {"go abcdefghijklmno", 100, {"go ", "abcdefghij", "klmno"}},
  };
  // In "one two three four" the first two words take 8 characters with their spaces. "three "
  // would make 14, or 112 pixels, which is over 96, so a new line begins. After "go " a cut piece
  // of 10 would make 13 characters, so it gets its own line.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // A separator stays at the end of the line it closes, spaces included, so joining the lines
    // gives back the original text.
    EXPECT_EQ(WrapChatText(c.text, c.width, &EightPixels), c.lines);
  }
}

TEST_F(Room, ChatLinesNameTheirSenderAndColourTheOwn) {
  Client(1);
  room->SendChat("hello");
  ASSERT_EQ(SentOfType(WSMSG_CHAT).size(), 0u);  // not connected: nothing goes out
  Receive({WSMSG_CHAT, 0, 3, 0, 'h', 'e', 'y'}, 0);
  // The new room starts with an empty chat, so the line the client received above is not among the
  // three counted below.
  Host(2);
  Join("Otto", 1);
  room->SendChat("hello");
  ASSERT_EQ(SentOfType(WSMSG_CHAT).size(), 1u);
  // The message holds the length in byte 2 and the bare text from byte 4. The sender's name is not
  // sent: the receiver puts it in front from the row of the sending player.
  EXPECT_EQ(SentOfType(WSMSG_CHAT)[0].bytes, (std::vector<uint8_t>{WSMSG_CHAT, 0, 5, 0, 'h', 'e', 'l', 'l', 'o'}));
  Receive({WSMSG_CHAT, 0, 3, 0, 'h', 'e', 'y'}, 1);
  // The sender -1 stands for no player, so the text is shown without a name in brackets.
  room->ShowChatLine("system", -1);
  ASSERT_EQ(room->chat.size(), 3u);
  EXPECT_EQ(room->chat[0].text, "[Hanna] hello");
  EXPECT_EQ(room->chat[0].colour, 0x0CDDFFu);
  EXPECT_EQ(room->chat[1].text, "[Otto] hey");
  EXPECT_EQ(room->chat[1].colour, 0xFFFFFFu);
  EXPECT_EQ(room->chat[2].text, "system");
  EXPECT_NE(capture.text.find("Chat: Whole -> [Otto] hey\n"), std::string::npos);
  // Of the 23 lines shown by now, the chat keeps no more than kChatLines.
  for (int i = 0; i < 20; ++i) room->ShowChatLine("x", -1);
  EXPECT_EQ(room->chat.size(), size_t(GameRoom::kChatLines));
}

TEST_F(Room, RemovingARowFreesItsPlaceAndTheStart) {
  Host(3);
  Join("Otto", 1);
  Join("Paul", 2);
  // Hanna goes to alliance 1 and keeps island 0, the other two stay in alliance 0 on islands 1 and
  // 2, so the start is accepted.
  room->ToggleAlliance(Row(0));
  room->rows[Row(2)].island = 2;
  room->rows[Row(1)].island = 1;
  room->PressStart();
  ASSERT_EQ(room->startPressed, 1);
  // Only one of the two clients has answered, so the start is pressed but still pending when Paul
  // leaves.
  Receive({WSMSG_READY, 0}, 1);
  Join("Paul", 2);  // already there: nothing changes
  NetPlayerNameRecord gone{};
  gone.name = "Paul";
  gone.id = 2;
  gone.remove = 1;
  room->OnPlayerName(gone);
  EXPECT_LT(Row(2), 0);
  EXPECT_EQ(room->slotTypes[2], GameRoom::kAwaiting);
  // The start is taken back, since the record that was sent still lists a player who is gone.
  EXPECT_EQ(room->startPressed, 0);
  EXPECT_EQ(room->startAcks, 1);
  // The host told everybody.
  ASSERT_FALSE(SentOfType(WSMSG_PLAYER_LEFT).empty());
  EXPECT_EQ(SentOfType(WSMSG_PLAYER_LEFT).back().bytes[4], 2);
}

TEST_F(Room, TheJoinCheckOfAResumedGame) {
  auto save = std::make_unique<NetSaveInfo>();
  save->saveName = "game1";
  save->otherCount = 2;
  save->otherNames[0] = "Otto";
  save->otherNames[1] = "Paul";
  save->clientChecksumCount = 2;
  // Each checksum belongs to the name at the same index. Being in the list is not enough: Paul is
  // refused with Otto's 0x1111 and accepted with his own 0x2222.
  save->clientChecksums[0] = 0x1111;
  save->clientChecksums[1] = 0x2222;
  const uint32_t hash = XorChecksum8("game1", 5);
  // In the table a is the joiner's checksum, b the hash of its save's name, and c is 1 for a
  // client that comes with a save and 0 for a fresh one.
  struct Case {
    const char* name;
    bool resumed;
    uint32_t a, b, c;
    const char* joiner;
    int accepted;
  };
  const Case cases[] = {
      {"a fresh client, no save", false, 0, 0, 0, "Otto", 1},
      {"a resuming client, no save", false, 0x1111, hash, 1, "Otto", 0},
      {"a fresh client while a save is resumed", true, 0, 0, 0, "Otto", 0},
      {"the matching client", true, 0x2222, hash, 1, "Paul", 1},
      {"a wrong checksum", true, 0x1111, hash, 1, "Paul", 0},
      {"another save name", true, 0x2222, hash ^ 1, 1, "Paul", 0},
      {"an unknown name", true, 0x2222, hash, 1, "Eve", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case gets its own copy of the save or none at all, so nothing is left over from the
    // case before.
    if (c.resumed)
      theResumedNetSave() = std::make_unique<NetSaveInfo>(*save);
    else
      theResumedNetSave().reset();
    // Only zero or not zero matters in the answer, so both sides are reduced to that before they
    // are compared.
    EXPECT_EQ(CheckSaveVersion(c.a, c.b, c.c, c.joiner) != 0, c.accepted != 0);
  }
  EXPECT_NE(capture.text.find("\nCheckSaveVersion:"), std::string::npos);
  EXPECT_NE(capture.text.find("\n\tTest5:"), std::string::npos);
}

TEST_F(Room, AClientTakesTheSettingsAndTheMap) {
  testsupport::TempProgramDir dir;
  dir.WriteFile("data/map_desc/skirmish.def",
                MakeMapDescriptionFile("Skirmish", "multi", 3, {"North cape", "South", "East bay", "West hill"}));
  // SetUp has already described a map. It is cleared so that the description checked below can
  // come only from the file the settings lead to.
  theMapDescription().Clear();
  Client(1);
  // Until a map is known the room allows 8 players. The map's description then brings this down to
  // its four islands.
  EXPECT_EQ(room->maxPlayers, 8);
  // Byte 2 is the length of the map's name, 8 for "skirmish", which follows from byte 16. The name
  // is sent in lower case, while the description shows "Skirmish" as its file has it.
  std::vector<uint8_t> m = {WSMSG_SETTINGS, 0, 8, 2, 5, 0, 0, 0, 1, 2, 0, 0, 40, 0, 0, 0};
  const std::string name = "skirmish";
  m.insert(m.end(), name.begin(), name.end());
  Receive(m, 0);
  EXPECT_EQ(theMapDescription().mapName, "Skirmish");
  EXPECT_EQ(room->maxPlayers, 4);
  EXPECT_EQ(theGameServer().combatMode, 2);
  EXPECT_EQ(theGameServer().techLevel, 1);
  // Islands count from 0, so 3 is the last one on a map of four.
  room->ChooseIsland(3);
  EXPECT_EQ(room->rows[Row(1)].island, 3);
  ASSERT_EQ(SentOfType(WSMSG_CHNG_ISLAND).size(), 1u);
  room->ChooseIsland(4);  // beyond the map's four
  EXPECT_EQ(room->rows[Row(1)].island, 3);
}

// The client's settings panel shows the game's number of players as the host's does: the host
// sends it with the settings, and again when a place changes it.
TEST_F(Room, TheClientsKnowTheHostsPlayerCount) {
  Host(4);
  Join("Otto", 1);
  ASSERT_EQ(SentOfType(WSMSG_SETTINGS).size(), 1u);
  // Byte 11 of the settings carries the number of players.
  EXPECT_EQ(SentOfType(WSMSG_SETTINGS)[0].bytes[11], 4);
  EXPECT_EQ(room->PlayerCount(), 4);
  room->SetSlotType(3, GameRoom::kNotUsed);
  ASSERT_EQ(SentOfType(WSMSG_SETTINGS).size(), 2u);
  // Closing position 3 changes the count from 4 to 3, and Otto is sent the settings again.
  EXPECT_EQ(SentOfType(WSMSG_SETTINGS)[1].destination, 1);
  EXPECT_EQ(SentOfType(WSMSG_SETTINGS)[1].bytes[11], 3);
  room->SetSlotType(3, GameRoom::kNotUsed);  // no change, nothing sent
  EXPECT_EQ(SentOfType(WSMSG_SETTINGS).size(), 2u);

  Client(1);
  EXPECT_EQ(room->PlayerCount(), 2);  // the rows it sees, until the settings come
  // The client is fed the very bytes the host produced, so this fails if the two sides disagree
  // about where the count is.
  Receive(SentOfType(WSMSG_SETTINGS)[1].bytes, 0);
  EXPECT_EQ(room->PlayerCount(), 3);
}

// A map whose mission's files are missing starts nowhere: the host's room refuses the start with
// its message, a client says so when the settings name it and leaves when the start comes anyway.
TEST_F(Room, AMissionWithoutItsFilesStartsNowhere) {
  GameServer& gs = theGameServer();
  std::snprintf(gs.missionName, sizeof gs.missionName, "%s", "Nowhere");
  Host(2);
  Join("Otto", 1);
  // Alliances 1 and 0 and islands 2 and 0 satisfy the other start rules, so the answer can only
  // come from the missing files.
  room->ToggleAlliance(Row(0));
  room->ChooseIsland(2);
  EXPECT_EQ(room->CanStart(), kNetMessageMissionFiles);
  EXPECT_NE(capture.text.find("WS: the game cannot start: data\\scenarios\\multi\\Nowhere\\res is missing"),
            std::string::npos)
      << capture.text;
  // The refusal shows a message box, sends no start and leaves the button free to be pressed
  // again.
  room->PressStart();
  EXPECT_TRUE(SentOfType(WSMSG_START).empty());
  EXPECT_EQ(room->startPressed, 0);
  EXPECT_NE(capture.text.find("ShowNetMessageBox: 18"), std::string::npos);

  sent.clear();
  capture.text.clear();
  Client(1);
  std::vector<uint8_t> settings = {WSMSG_SETTINGS, 0, 7, 1, 5, 0, 0, 0, 0, 1, 0, 2, 0xFF, 0xFF, 0xFF, 0xFF};
  const std::string map = "Nowhere";
  settings.insert(settings.end(), map.begin(), map.end());
  Receive(settings, 0);
  Receive(settings, 0);
  size_t boxes = 0;
  // The search resumes one character after each hit, so the loop counts all the boxes in the log.
  for (size_t at = capture.text.find("ShowNetMessageBox: 18"); at != std::string::npos;
       at = capture.text.find("ShowNetMessageBox: 18", at + 1))
    ++boxes;
  EXPECT_EQ(boxes, 1u) << capture.text;  // once, however often the settings come
  std::vector<uint8_t> start(kStartRecordSize, 255);
  start[0] = WSMSG_START;
  start[1] = 0;
  Receive(start, 0);
  // Without its files the client must not answer ready, or the host would count it in. It asks the
  // host to remove it and marks itself as leaving with the reason.
  EXPECT_TRUE(SentOfType(WSMSG_READY).empty());
  EXPECT_EQ(SentOfType(WSMSG_REMOVE_PLAYER).size(), 1u);
  EXPECT_EQ(room->startReceived, 0);
  EXPECT_EQ(room->leaveRequested, 1);
  EXPECT_EQ(room->leaveMessage, kNetMessageMissionFiles);
  // TearDown does not restore the mission name, so it is emptied here. The checks above are all
  // EXPECT, because a failing ASSERT would return before this line.
  std::memset(gs.missionName, 0, sizeof gs.missionName);
}

// A resumed game: the host's room brings back the saved computer player on its saved id and
// alliance and takes its own saved id as island; a client, which learns of the resume from the
// settings, takes its saved id and alliance. Neither may choose another island.
TEST_F(Room, AResumedRoomGivesEveryPlayerItsSavedPlace) {
  auto save = std::make_unique<NetSaveInfo>();
  save->saveName = "skirmish";
  save->playerCount = 3;
  save->computerCount = 1;
  // The saved computer has id 3 and alliance 1. The id becomes its island in the new room.
  save->computers[0] = {3, 1};
  save->ownId = 2;
  save->ownAlliance = 0;
  theResumedNetSave() = std::move(save);
  // Host is not used here because it adds the own row straight away, and the resumed flag must be
  // set before that: the host's arrival is what hands out the saved places.
  roster.ownId = roster.serverId = 0;
  theGameServer().SetServer(true);
  room = std::make_unique<TestRoom>(3);
  room->resumed = true;
  Join("Hanna", 0);
  EXPECT_EQ(room->rows[Row(0)].island, 2);
  const int computer = Row(GameRoom::kFirstComputerId);
  ASSERT_GE(computer, 0);
  EXPECT_EQ(room->rows[computer].island, 3);
  EXPECT_EQ(room->rows[computer].alliance, 1);
  ASSERT_FALSE(SentOfType(WSMSG_CHNG_PLAYER).empty());
  const std::vector<uint8_t> last = SentOfType(WSMSG_CHNG_PLAYER).back().bytes;
  EXPECT_EQ(last[2], 1);  // alliance
  EXPECT_EQ(last[3], 3);  // island: the saved id
  room->ChooseIsland(1);
  EXPECT_EQ(room->rows[Row(0)].island, 2);

  // The one process-wide save now plays the client's part, with its own id 1 in alliance 1.
  theResumedNetSave()->ownId = 1;
  theResumedNetSave()->ownAlliance = 1;
  sent.clear();
  Client(1);
  ASSERT_FALSE(room->resumed);
  // Byte 10 is 1 here, which tells the client that the game is a resumed one.
  std::vector<uint8_t> m = {WSMSG_SETTINGS, 0, 8, 1, 5, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0};
  const std::string name = "skirmish";
  m.insert(m.end(), name.begin(), name.end());
  Receive(m, 0);
  EXPECT_TRUE(room->resumed);
  EXPECT_EQ(room->rows[Row(1)].island, 1);
  EXPECT_EQ(room->rows[Row(1)].alliance, 1);
  // The client reports its saved place to the host by itself, with the island in byte 2.
  ASSERT_EQ(SentOfType(WSMSG_CHNG_ISLAND).size(), 1u);
  EXPECT_EQ(SentOfType(WSMSG_CHNG_ISLAND)[0].bytes[2], 1);
  room->ChooseIsland(2);
  EXPECT_EQ(room->rows[Row(1)].island, 1);
}

}  // namespace

namespace {

// The pump's side: the transport's player callback reaches the room, a kicked client leaves with
// message 9, and a start hands the record's players to the session and closes the room.
TEST_F(Room, ThePumpLeavesOrStartsWithTheRoom) {
  GameServer& gs = theGameServer();
  // From here on player names arrive through the session's callback and go to the shared room made
  // by CreateGameRoom. The fixture's own room stays empty in this test.
  InstallPlayerChangeHandler();
  roster.ownId = 2;
  roster.serverId = 0;
  gs.SetServer(false);
  CreateGameRoom(0);
  NetPlayerNameRecord me{};
  me.name = "Me";
  me.id = 2;
  gs.Session().callbacks.CB_PlayerName(me);
  ASSERT_GE(theGameRoom()->FindRow(2), 0);
  EXPECT_EQ(theGameRoom()->ownRow, theGameRoom()->FindRow(2));

  gs.NetworkGameActive = 1;
  // With nothing requested the pump leaves the room open. This is the baseline for the two calls
  // below, which close it.
  EXPECT_EQ(gs.PumpNetwork(), 0);
  ASSERT_NE(theGameRoom(), nullptr);
  // The temporary vector lives until the end of the full statement, so the pointer stays valid
  // while the message is handled.
  theGameRoom()->HandleMessage(U32(WSMSG_PLAYER_LEFT, 2).data(), kRoomPlayerLeftSize, 0);
  EXPECT_EQ(gs.PumpNetwork(), 0);
  // The pump acts on the flags the message set: it destroys the room, ends the network game and
  // shows the reason.
  EXPECT_EQ(theGameRoom(), nullptr);
  EXPECT_EQ(gs.NetworkGameActive, 0);
  EXPECT_NE(capture.text.find("ShowNetMessageBox: 9\n"), std::string::npos);

  // A client that received the start: the record's rows become the session's slots.
  gs.NetworkGameActive = 1;
  CreateGameRoom(0);
  gs.Session().callbacks.CB_PlayerName(me);
  std::vector<uint8_t> start(kStartRecordSize, 255);
  start[0] = WSMSG_START;
  start[1] = 0;
  const uint8_t ids[3] = {0, 2, 100}, alliances[3] = {0, 1, 1}, isles[3] = {3, 1, 0};
  // Ids start at byte 2, alliances at 10 and islands at 18, with eight places each. Player 2 is
  // entered second and so becomes slot 1, and places 3 to 7 stay at 255.
  for (int i = 0; i < 3; ++i) {
    start[2 + i] = ids[i];
    start[10 + i] = alliances[i];
    start[18 + i] = isles[i];
  }
  // The flag is indexed by the player's id, while haveLogo in the session is indexed by slot: flag
  // 2 turns up as haveLogo[1].
  theRoomLogoFlags()[2] = 1;
  theGameRoom()->HandleMessage(start.data(), kStartRecordSize, 0);
  EXPECT_EQ(gs.PumpNetwork(), 0);
  EXPECT_EQ(theGameRoom(), nullptr);
  EXPECT_EQ(gs.NetworkGameActive, 1);
  EXPECT_EQ(gs.roomStart.ownSlot, 1);
  EXPECT_EQ(gs.roomStart.slots[1].netId, 2);
  EXPECT_EQ(gs.roomStart.slots[1].alliance, 1);
  EXPECT_EQ(gs.roomStart.slots[1].playerId, 1);
  EXPECT_EQ(gs.roomStart.slots[2].netId, 100);
  EXPECT_EQ(gs.roomStart.slots[3].netId, 255);
  EXPECT_EQ(gs.roomStart.haveLogo[1], 1);
  EXPECT_EQ(gs.roomStart.names[1], "Me");
  // The active flag and the callback belong to the shared server and TearDown does not touch them,
  // so both are put back here.
  gs.NetworkGameActive = 0;
  gs.Session().callbacks.CB_PlayerName = nullptr;
}

}  // namespace

namespace {

TEST(RoomMessageBoxes, TextsByNumber) {
  EXPECT_STREQ(NetMessageText(5), "Computer not allowed in multiplayer yet");
  // A number without a text, below the range or above it, gives an empty string and not null.
  EXPECT_STREQ(NetMessageText(0), "");
  EXPECT_STREQ(NetMessageText(21), "");
  // Paired by index with the numbers below: number 1 belongs to lm_NoInAll0 and number 20 to
  // lm_gameruns. A new entry has to go into both lists and into the loop's count.
  const char* keys[] = {"lm_NoInAll0", "lm_Kicked", "lb_badname", "lm_savebadver", "lm_missionfiles", "lm_startlost",
                        "lm_gameruns"};
  // Texts of their own, so that each number is told from the others without the game's text files.
  for (const char* key : keys)
    if (!theTextDatabase().HasKey(key)) theTextDatabase().SetText(key, key);
  for (const char* key : {"lm_joinresumed", "lm_savebadversion"})
    if (!theTextDatabase().HasKey(key)) theTextDatabase().SetText(key, key);
  const int numbers[] = {1, 9, 15, 17, 18, 19, 20};
  for (int i = 0; i < 7; ++i) EXPECT_STREQ(NetMessageText(numbers[i]), theTextDatabase().GetText(keys[i])) << keys[i];
  // The join check refuses a player without a saved game only when the host resumes one: it says
  // where such a game is joined; a player who came with a save hears that it does not match.
  ASSERT_EQ(theResumedNetSave(), nullptr);
  EXPECT_STREQ(NetMessageText(14), theTextDatabase().GetText("lm_joinresumed"));
  theResumedNetSave() = std::make_unique<NetSaveInfo>();
  EXPECT_STREQ(NetMessageText(14), theTextDatabase().GetText("lm_savebadversion"));
  theResumedNetSave().reset();
}

}  // namespace

namespace {

// Three rooms in one process, each in turn taking the session's part of its peer (host 0,
// clients 1 and 2); what one sends is handed by the test to the others' message dispatch.
struct Peers : Room {
  // All three rooms read and write the same directory, so the host and Bert store Anna's logo
  // under the same path.
  testsupport::TempProgramDir dir;
  // Time for the transfers. It moves only in Frames, so a run does not depend on the machine's
  // speed.
  uint32_t clock = 70000;
  std::map<int, std::unique_ptr<GameRoom>> peers;
  // One entry per receiver: a message to all the others appears once for each of them.
  struct Delivery {
    int from, to;
    std::vector<uint8_t> bytes;
  };
  std::vector<Delivery> delivered;

  // The rooms look up who they are in the shared roster and server. Call this before touching a
  // peer's room directly, or it will act in the role of whoever was active last.
  void As(int id) {
    roster.ownId = id;
    roster.serverId = 0;
    theGameServer().SetServer(id == 0);
  }
  void Make(int id) {
    As(id);
    peers[id] = std::make_unique<GameRoom>(id == 0 ? 3 : 0);
    GameRoom* r = peers[id].get();
    // The lambda keeps a plain pointer to the room. That holds because the room owns the transfer
    // that uses it.
    FileTransfer::Links l = FileTransfer::SessionLinks([r](int p) { return r->RowName(p); });
    l.now = [this] { return clock; };
    l.callbacks = nullptr;
    r->fileTransfer = std::make_unique<FileTransfer>(l);
    const char* names[] = {"Hanna", "Anna", "Bert"};
    // Each room hears of all three players with the host first and finds its own row by the id set
    // through As. What this sends is not delivered; the messages wait in the list until they are
    // cleared.
    for (int p = 0; p < 3; ++p) {
      NetPlayerNameRecord rec{};
      rec.name = names[p];
      rec.id = p;
      r->OnPlayerName(rec);
    }
  }
  // Runs what a peer does, then hands out everything sent until nothing is left.
  void Do(int id, const std::function<void(GameRoom&)>& action) {
    std::deque<std::pair<int, GameServer::NetMessage>> queue;
    auto collect = [&](int from) {
      for (auto& m : sent) queue.emplace_back(from, m);
      sent.clear();
    };
    // Leftovers from setting up would otherwise be delivered as if this action had sent them.
    sent.clear();
    As(id);
    action(*peers.at(id));
    collect(id);
    // Messages are handed out in the order they were sent, and replies join the end of the queue.
    // The loop ends when a round of replies produces nothing new.
    while (!queue.empty()) {
      auto [from, m] = queue.front();
      queue.pop_front();
      std::vector<int> to;
      if (m.destination == CNetDriver::kToOthers) {
        for (auto& [p, unused] : peers)
          if (p != from) to.push_back(p);
      } else if (m.destination == CNetDriver::kToServer) {
        to.push_back(0);
      } else if (peers.count(m.destination)) {
        // A message to an id with no room here reaches nobody.
        to.push_back(m.destination);
      }
      for (int p : to) {
        delivered.push_back({from, p, m.bytes});
        // The role changes before the message is handled, and the replies are collected afterwards
        // under the receiver's id, so they carry the right sender.
        As(p);
        peers.at(p)->HandleMessage(m.bytes.data(), int(m.bytes.size()), from);
        collect(p);
      }
    }
  }
  void Frames(int n) {
    for (int i = 0; i < n; ++i) {
      // Time advances once per frame for all peers. They then step in order of id, and each one's
      // messages are delivered in full before the next one steps.
      clock += 40;
      for (auto& [id, r] : peers) Do(id, [](GameRoom& room) { room.Step(); });
    }
  }
  int Chunks(int from, int to) const {
    int n = 0;
    for (const Delivery& d : delivered) n += d.from == from && d.to == to && d.bytes[0] == WSMSG_FILE_CHUNK;
    return n;
  }
  void TearDown() override {
    // The rooms must go while the roster and the message list are still attached, which the base
    // TearDown undoes.
    peers.clear();
    Room::TearDown();
  }
};

std::vector<uint8_t> Logo(int size) {
  std::vector<uint8_t> b(size_t(size), 0);
  // The first term repeats every 256 bytes, and the second shifts it as the position grows: byte 0
  // is 0 but byte 1024 is 5. A chunk written to the wrong place therefore shows up in the
  // comparison.
  for (int i = 0; i < size; ++i) b[size_t(i)] = uint8_t(i * 13 + i / 200);
  return b;
}

TEST_F(Peers, AChosenLogoReachesTheHostInChunksAndIsPassedOnToTheThirdPeer) {
  const std::vector<uint8_t> logo = Logo(2500);
  dir.WriteFile("data/logos/mine.tga", logo);
  for (int id = 0; id < 3; ++id) Make(id);
  sent.clear();

  Do(1, [](GameRoom& r) { r.ChooseLogo("mine.tga"); });
  // The offer carries the size and the checksum, to everybody.
  const uint8_t checksum = FileTransfer::Checksum8(logo.data(), logo.size());
  int offers = 0;
  for (const Delivery& d : delivered) {
    if (d.bytes[0] != WSMSG_LOGO_OFFER) continue;
    ++offers;
    EXPECT_EQ(d.from, 1);
    EXPECT_EQ(d.bytes[2], 1);
    EXPECT_EQ(GetNetU32(d.bytes.data() + 4), 2500u);
    EXPECT_EQ(d.bytes[8], checksum);
  }
  // One offer to all the others, delivered to the host and to Bert.
  EXPECT_EQ(offers, 2);
  // The host asks Anna, Bert asks the host.
  ASSERT_EQ(peers[0]->fileTransfer->SendingSlot(1), -1);
  EXPECT_EQ(peers[1]->fileTransfer->CurrentSendTarget(), 0);
  EXPECT_EQ(peers[2]->fileTransfer->CurrentReceive(), 1);
  // The host has already noted that it owes Bert the logo in slot 1, although it is still fetching
  // the data from Anna.
  EXPECT_EQ(peers[0]->fileTransfer->SendingSlot(2), 1);
  // CanStart is called outside Do, so the host's role has to be taken by hand.
  As(0);
  EXPECT_EQ(peers[0]->CanStart(), 11);

  Frames(60);
  EXPECT_EQ(Chunks(1, 0), 3);
  EXPECT_EQ(Chunks(0, 2), 3);
  // The owner is never sent its own logo back.
  EXPECT_EQ(Chunks(0, 1), 0);
  EXPECT_EQ(dir.ReadFile("data/logos/logocache/Anna_KV4.tga"), std::string(logo.begin(), logo.end()));
  for (int id : {0, 2}) {
    SCOPED_TRACE(id);
    const GameRoom::Row& row = peers[id]->rows[peers[id]->FindRow(1)];
    EXPECT_EQ(row.logoDir, FileTransfer::kCacheDir);
    EXPECT_EQ(row.logoFile, "Anna_KV4.tga");
    EXPECT_FALSE(peers[id]->fileTransfer->Busy());
    EXPECT_EQ(peers[id]->fileTransfer->SlotData(1), logo);
  }
  EXPECT_EQ(peers[1]->rows[peers[1]->ownRow].logoFile, "mine.tga");
  As(0);
  // Only the 11 must be gone. All three players are still in alliance 0, so another rule keeps the
  // game from starting.
  EXPECT_NE(peers[0]->CanStart(), 11);

  // A cached logo offered again is taken from the cache: nothing more is asked.
  const size_t before = delivered.size();
  Do(1, [](GameRoom& r) { r.ChooseLogo("mine.tga"); });
  for (size_t i = before; i < delivered.size(); ++i) EXPECT_NE(delivered[i].bytes[0], WSMSG_FILE_ACK);
  EXPECT_FALSE(peers[0]->fileTransfer->Busy());
  EXPECT_EQ(peers[0]->fileTransfer->SlotData(1), logo) << "the host holds it to pass on";
}

TEST_F(Peers, ARowRemovedDuringATransferDropsIt) {
  // At 4000 bytes the logo is still under way after eight frames, which the two ASSERT lines below
  // make sure of.
  dir.WriteFile("data/logos/mine.tga", Logo(4000));
  for (int id = 0; id < 3; ++id) Make(id);
  Do(1, [](GameRoom& r) { r.ChooseLogo("mine.tga"); });
  Frames(8);
  As(0);
  ASSERT_TRUE(peers[0]->fileTransfer->Busy());
  ASSERT_EQ(peers[0]->CanStart(), 11);
  Do(0, [](GameRoom& r) { r.KickRow(r.FindRow(1)); });
  // The kick drops the half received data and cancels the copy promised to Bert, so the start is
  // no longer held up by the transfer.
  EXPECT_TRUE(peers[0]->fileTransfer->SlotData(1).empty());
  EXPECT_EQ(peers[0]->fileTransfer->SendingSlot(2), -1);
  EXPECT_FALSE(peers[0]->fileTransfer->Busy());
  EXPECT_NE(peers[0]->CanStart(), 11);
  // Bert, told that Anna left, gives up her logo too.
  ASSERT_LT(peers[2]->FindRow(1), 0);
  EXPECT_FALSE(peers[2]->fileTransfer->Busy());
}

TEST_F(Peers, OffersOfAnotherPlayerOrOfNoFileAreRefused) {
  dir.WriteFile("data/logos/mine.tga", Logo(100));
  for (int id = 0; id < 3; ++id) Make(id);
  // Bert speaks for Anna: dropped.
  Do(2, [](GameRoom&) {
    // Byte 2 names player 1, but the message leaves from Bert, who is player 2. The size of 100 is
    // a valid one, so only the sender can be the reason for the refusal.
    const uint8_t m[kRoomLogoOfferSize] = {WSMSG_LOGO_OFFER, 0, 1, 0, 100, 0, 0, 0, 7};
    theGameServer().SendMessage(m, sizeof m, CNetDriver::kToServer);
  });
  EXPECT_FALSE(peers[0]->fileTransfer->Busy());
  EXPECT_EQ(theRoomLogoFlags()[1], 0);
  // A size no logo has is not fetched.
  Do(1, [](GameRoom&) {
    // Bytes 4 to 7 read with the lowest first give 0x7F000000, about two thousand million bytes.
    const uint8_t m[kRoomLogoOfferSize] = {WSMSG_LOGO_OFFER, 0, 1, 0, 0, 0, 0, 0x7F, 7};
    theGameServer().SendMessage(m, sizeof m, CNetDriver::kToServer);
  });
  EXPECT_FALSE(peers[0]->fileTransfer->Busy());
  // A logo that cannot be read or is no plain name is not offered.
  const size_t before = delivered.size();
  Do(1, [](GameRoom& r) {
    r.ChooseLogo("none.tga");
    r.ChooseLogo("../mine.tga");
  });
  EXPECT_EQ(delivered.size(), before);
  // Neither attempt changed the row: it still shows the default logo of island 0.
  EXPECT_EQ(peers[1]->rows[peers[1]->ownRow].logoFile, "player0.tga");
}

}  // namespace

TEST(RoomLobbyLogos, APlayersLogoIsTheLobbysFileBeginningWithItsName) {
  // The list belongs to the process-wide lobby link. It is copied before the change and put back
  // at the end, which is reached because the loop uses EXPECT.
  std::vector<std::string>& names = theLobbyLink().logoNames;
  const std::vector<std::string> kept = names;
  // The first name begins with "anna" but contains a path and is passed over. Of the two that
  // remain for Anna, the earlier one in the list wins, and upper and lower case make no
  // difference. An empty or null player name matches nothing.
  names = {"anna\\..\\x.tga", "bert_logo.tga", "ANNA_1.tga", "anna.tga"};
  struct Case {
    const char* player;
    const char* logo;
  } cases[] = {{"Anna", "ANNA_1.tga"}, {"bert", "bert_logo.tga"}, {"Cora", ""}, {"", ""}, {nullptr, ""}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.player ? c.player : "null");
    EXPECT_EQ(LobbyLogoOf(c.player), c.logo);
  }
  names = kept;
}
