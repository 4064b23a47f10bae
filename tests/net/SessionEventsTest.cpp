// The game's message layer without a transport: what each session event does in each phase, and
// the local connection that a server alone with a computer player talks through.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "core/CallTrace.h"
#include "screens/MainMenu.h"
#include "support/LogCapture.h"
#include "net/GameMessages.h"
#include "net/GameServer.h"

namespace {

// Feeds session events straight into the game server's handler, and messages through its local
// connection, then compares the state, the log and the sends that result. The game server is one
// shared object, so the fixture hangs its own sinks on it (log text, recorded sends, dispatched
// messages) and puts the session state back before and after each test. The first test walks a
// table whose rows arrange a phase, raise one event and check the outcome. The other two set a
// local sender, send, and pump the network to see what comes out.
struct SessionEvents : ::testing::Test {
  testsupport::LogCapture capture;  // the main menu's start says itself in the log when it cannot open
  std::string log;
  std::vector<GameServer::NetMessage> sent;
  std::vector<std::pair<std::vector<uint8_t>, int>> dispatched;

  void SetUp() override {
    GameServer& gs = theGameServer();
    gs.Session().log = [this](const char* text) { log += text; };
    gs.recordMessages = &sent;
    // The bytes are copied, because the checks read them after the pump has returned.
    gs.onDispatch = [this](const uint8_t* m, int n, int sender) { dispatched.push_back({{m, m + n}, sender}); };
    Reset(gs);
    CallTraceClear();
    CallTraceEnable(true);
  }
  void TearDown() override {
    CallTraceEnable(false);
    CallTraceClear();
    GameServer& gs = theGameServer();
    Reset(gs);
    // The sinks capture this fixture or point into it, while the game server outlives it: they
    // must be unhooked before the fixture goes.
    gs.Session().log = nullptr;
    gs.recordMessages = nullptr;
    gs.onDispatch = nullptr;
  }
  // Puts back each field that the table's rows set or the handler changes for them. It also runs
  // between rows, so a row that touches a further field of the game server needs that field added
  // here, or its value leaks into the rows after it.
  static void Reset(GameServer& gs) {
    gs.NetworkGameActive = 0;
    gs.startHandshake = false;
    gs.SessionPhase = 0;
    gs.missionRunning = 0;
    gs.syncExpected = gs.syncCounter = 0;
    gs.syncReached = 0;
    gs.loadingDoneSent = gs.eaiInitDoneSent = 0;
    for (GameServer::SessionPlayer& p : gs.sessionPlayers) p = GameServer::SessionPlayer();
    // Player ids start at 0, so an entry that names nobody has to be -1; a 0 would make player 0 a
    // computer player.
    for (int& id : gs.computerPlayers) id = -1;
    for (uint8_t& v : gs.hasVoice) v = 0;
    gs.SetServer(false);
    gs.SetShiftFlag(true);
    gs.Session().roomPhase = true;
    gs.SentStack().Clear();
    gs.RecvStack().Clear();
    gs.SetLocalConnection(-1);
  }
  bool Traced(const std::string& call) const {
    for (const std::string& line : CallTraceLog())
      if (line == call) return true;
    return false;
  }
  // Searches everything recorded since sent was last cleared, so a start sent by an earlier row
  // would count if the loop did not clear the list.
  bool SentStartMission() const {
    for (const GameServer::NetMessage& m : sent)
      if (m.bytes[0] == KVMSG_StartMission && m.destination == CNetDriver::kToOthers) return true;
    return false;
  }
};

TEST_F(SessionEvents, EachEventInEachPhase) {
  struct Row {
    const char* name;
    int event;
    // Fills in the game state and also what the transport would report with the event: the slot,
    // or the list of lost players.
    std::function<void(GameServer&, NetPollOut&)> setUp;
    // The result alone does not tell whether the session ended: a refusal gives 0 and a server
    // lost in the room gives -1, yet both end it. Hence the checks look at NetworkGameActive as
    // well.
    int result;
    std::function<void(SessionEvents&, GameServer&)> check;
  };
  const Row rows[] = {
      // Between the room's start and the mission's load nobody would wait for a lost peer's
      // handshake: the session ends and the main menu says why, on the host and on a client.
      {"the host loses a client between the room's start and the load", NDRV_PLAYER_LEFT,
       [](GameServer& gs, NetPollOut& out) {
         gs.SessionPhase = 2;
         gs.SetServer(true);
         // This flag is what sets the row apart from "a player left in the game": both are in
         // phase 2, but without the flag the departure only clears the player's entry and gives
         // -1.
         gs.startHandshake = true;
         out.slot = 1;
       },
       0,
       [](SessionEvents& t, GameServer& gs) {
         EXPECT_EQ(gs.NetworkGameActive, 0);
         EXPECT_FALSE(gs.startHandshake);
         EXPECT_NE(t.log.find("GS: A player was lost before the mission loaded; the session ends"), std::string::npos);
         EXPECT_NE(t.capture.text.find("ShowNetMessageBox: 19"), std::string::npos) << t.capture.text;
       }},
      {"a client loses the host between the room's start and the load", NDRV_SERVER_LEFT,
       [](GameServer& gs, NetPollOut&) {
         gs.SessionPhase = 2;
         gs.startHandshake = true;
       },
       0,
       [](SessionEvents& t, GameServer& gs) {
         EXPECT_EQ(gs.NetworkGameActive, 0);
         EXPECT_NE(t.capture.text.find("ShowNetMessageBox: 19"), std::string::npos) << t.capture.text;
       }},
      {"a player left in the game", NDRV_PLAYER_LEFT,
       [](GameServer& gs, NetPollOut& out) {
         gs.SessionPhase = 2;
         gs.sessionPlayers[2].present = 1;
         out.slot = 2;
       },
       -1,
       [](SessionEvents& t, GameServer& gs) {
         EXPECT_EQ(gs.sessionPlayers[2].present, 0);
         EXPECT_NE(t.log.find("GS: Player 2 has gone"), std::string::npos);
       }},
      {"a player left while the mission loads: the last one waited for starts it", NDRV_PLAYER_LEFT,
       [](GameServer& gs, NetPollOut& out) {
         gs.SessionPhase = 3;
         gs.SetServer(true);
         gs.sessionPlayers[2].present = 1;
         // Two reports are expected and one is in. The departure of player 2 settles the missing
         // one, so the wait ends and the start goes out without a further message.
         gs.syncExpected = 2;
         gs.syncCounter = 1;
         out.slot = 2;
       },
       -1,
       [](SessionEvents& t, GameServer& gs) {
         // Unlike a departure in phase 2, one during the load leaves the player's entry as
         // present.
         EXPECT_EQ(gs.sessionPlayers[2].present, 1);
         EXPECT_EQ(gs.syncReached, 1);
         EXPECT_TRUE(t.SentStartMission());
       }},
      {"the server loses two clients in the game", NDRV_CONNECTION_LOST,
       [](GameServer& gs, NetPollOut& out) {
         gs.SessionPhase = 2;
         gs.SetServer(true);
         for (int p : {1, 2, 3}) gs.sessionPlayers[p].present = 1;
         // The list holds player ids as values. Reading the positions instead would clear players
         // 0 and 1 and leave 3 present, which the checks on 1, 2 and 3 would show.
         out.lost[0] = 1;
         out.lost[1] = 3;
       },
       -1,
       [](SessionEvents&, GameServer& gs) {
         EXPECT_EQ(gs.sessionPlayers[1].present, 0);
         EXPECT_EQ(gs.sessionPlayers[2].present, 1);
         EXPECT_EQ(gs.sessionPlayers[3].present, 0);
         // The server stays in its phase when it loses clients; the next row has the same event on
         // a client, which drops to phase 1.
         EXPECT_EQ(gs.SessionPhase, 2);
       }},
      {"a client loses the server in the game", NDRV_CONNECTION_LOST,
       [](GameServer& gs, NetPollOut&) {
         gs.SessionPhase = 2;
         gs.Session().roomPhase = false;
       },
       -1, [](SessionEvents&, GameServer& gs) { EXPECT_EQ(gs.SessionPhase, 1); }},
      {"the server left in the room phase", NDRV_SERVER_LEFT,
       [](GameServer& gs, NetPollOut&) { gs.SessionPhase = 2; },
       -1,
       [](SessionEvents& t, GameServer& gs) {
         EXPECT_EQ(gs.NetworkGameActive, 0);
         // The line break ends the number, so a box 80 or 81 would not match.
         EXPECT_NE(t.capture.text.find("ShowNetMessageBox: 8\n"), std::string::npos) << t.capture.text;
         // Takes either outcome of the menu's start: it opened, or it logged that it could not.
         EXPECT_TRUE(theMainMenuOpen || t.capture.text.find("main menu:") != std::string::npos) << t.capture.text;
       }},
      {"the server left in the game", NDRV_SERVER_LEFT,
       [](GameServer& gs, NetPollOut&) {
         gs.SessionPhase = 2;
         // Reset leaves roomPhase true, so this line alone separates the row from the one before
         // the last event's room case: the game goes on in phase 1 and no menu is started.
         gs.Session().roomPhase = false;
       },
       1,
       [](SessionEvents& t, GameServer& gs) {
         EXPECT_EQ(gs.SessionPhase, 1);
         EXPECT_EQ(gs.NetworkGameActive, 1);
         EXPECT_EQ(t.capture.text.find("main menu:"), std::string::npos) << t.capture.text;
       }},
      {"refused: a foreign session tag", NDRV_REFUSED,
       [](GameServer&, NetPollOut& out) { out.slot = int(0xABCABCFFu); }, 0,
       [](SessionEvents&, GameServer& gs) { EXPECT_EQ(gs.NetworkGameActive, 0); }},
      {"refused: the join check", NDRV_REFUSED, [](GameServer&, NetPollOut& out) { out.slot = int(0xABCABCFEu); },
       0, [](SessionEvents&, GameServer& gs) { EXPECT_EQ(gs.NetworkGameActive, 0); }},
      {"refused: the session is full", NDRV_REFUSED, [](GameServer&, NetPollOut& out) { out.slot = 0; }, 0,
       [](SessionEvents&, GameServer& gs) { EXPECT_EQ(gs.NetworkGameActive, 0); }},
      {"the new server while the mission loads: one loading-done missing", NDRV_NEW_SERVER,
       [](GameServer& gs, NetPollOut&) {
         gs.SessionPhase = 3;
         gs.SetServer(true);
         for (int p : {0, 1, 2}) gs.sessionPlayers[p].present = 1;
         // This machine's own report went out before it became the server. The new count must
         // include it: three players present give 3 expected, and this one report gives 1 counted,
         // so two are still awaited.
         gs.loadingDoneSent = 1;
       },
       -1,
       [](SessionEvents& t, GameServer& gs) {
         EXPECT_EQ(gs.syncExpected, 3);
         EXPECT_EQ(gs.syncCounter, 1);
         EXPECT_EQ(gs.syncReached, 0);
         EXPECT_FALSE(t.SentStartMission());
       }},
      {"the new server while the mission loads: the rest are computer players", NDRV_NEW_SERVER,
       [](GameServer& gs, NetPollOut&) {
         gs.SessionPhase = 3;
         gs.SetServer(true);
         for (int p : {0, 1, 2}) gs.sessionPlayers[p].present = 1;
         gs.computerPlayers[0] = 1;
         gs.computerPlayers[1] = 2;
         // Computer players send no report of their own: 3 present less 2 leaves 1 expected. This
         // flag stands for that one report even though loadingDoneSent is still 0, so the mission
         // starts at once.
         gs.eaiInitDoneSent = 1;
       },
       -1,
       [](SessionEvents& t, GameServer& gs) {
         EXPECT_EQ(gs.syncExpected, 1);
         EXPECT_EQ(gs.syncReached, 1);
         EXPECT_TRUE(t.SentStartMission());
       }},
      {"the new server in the game", NDRV_NEW_SERVER,
       [](GameServer& gs, NetPollOut&) { gs.SessionPhase = 2; }, 1,
       [](SessionEvents&, GameServer& gs) { EXPECT_EQ(gs.SessionPhase, 1); }},
      {"a player joined the room: the rings start again", NDRV_PLAYER_CONNECTED,
       [](GameServer& gs, NetPollOut&) {
         gs.SetShiftFlag(true);
         const uint8_t m[5] = {KVMSG_ChatText, 0, 1, 0, 'a'};
         // Both rings need an entry first; Reset has emptied them, and the check for -1 would
         // otherwise pass without the event doing anything.
         gs.SentStack().Push(m, 5, 7, 1000, 0, 0);
         gs.RecvStack().Push(m, 5, 2, 1, -1, 0);
       },
       -1,
       [](SessionEvents&, GameServer& gs) {
         EXPECT_EQ(gs.SentStack().Find(7, 1), -1);
         EXPECT_EQ(gs.RecvStack().Find(2, 1), -1);
       }},
      {"a player reconnected while the mission runs: the rings are kept for the repair", NDRV_PLAYER_CONNECTED,
       [](GameServer& gs, NetPollOut&) {
         gs.missionRunning = 1;
         gs.SetShiftFlag(false);
         const uint8_t m[5] = {KVMSG_ChatText, 0, 1, 0, 'a'};
         gs.SentStack().Push(m, 5, 7, 1000, 0, 0);
         gs.RecvStack().Push(m, 5, 2, 1, -1, 0);
       },
       -1,
       [](SessionEvents&, GameServer& gs) {
         // Find gives -1 for an entry that is gone, so 0 counts as found.
         EXPECT_GE(gs.SentStack().Find(7, 1), 0);
         EXPECT_GE(gs.RecvStack().Find(2, 1), 0);
       }},
      {"a player reconnected after a server change while the mission loads: the rings are kept",
       NDRV_PLAYER_CONNECTED,
       [](GameServer& gs, NetPollOut&) {
         // missionRunning stays 0 here, unlike in the row above: the rings have to survive during
         // the load too, not just in a running mission.
         gs.SessionPhase = 3;
         gs.SetServer(true);
         gs.SetShiftFlag(false);
         const uint8_t m[5] = {KVMSG_ChatText, 0, 1, 0, 'a'};
         gs.SentStack().Push(m, 5, 7, 1000, 0, 0);
         gs.RecvStack().Push(m, 5, 2, 1, -1, 0);
       },
       -1,
       [](SessionEvents&, GameServer& gs) {
         EXPECT_GE(gs.SentStack().Find(7, 1), 0);
         EXPECT_GE(gs.RecvStack().Find(2, 1), 0);
       }},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    GameServer& gs = theGameServer();
    Reset(gs);
    // Must follow Reset, which sets it to 0: the rows that expect an ended session would otherwise
    // pass with no change made.
    gs.NetworkGameActive = 1;
    log.clear();
    sent.clear();
    capture.text.clear();
    CallTraceClear();
    // New for each row, so that no slot or lost player carries over from the row before.
    NetPollOut out;
    row.setUp(gs, out);
    EXPECT_EQ(gs.OnSessionEvent(row.event, out), row.result);
    row.check(*this, gs);
  }
}

TEST_F(SessionEvents, TheLocalConnectionArrivesAsTheComputerPlayerAndLeavesThePlayerTableAsItWas) {
  GameServer& gs = theGameServer();
  gs.NetworkGameActive = 1;
  gs.SetServer(true);
  gs.computerPlayers[0] = 3;
  // Player info of player 3, alliance 1, with voice.
  const uint8_t info[5] = {KVMSG_PlayerInfo, 0, 3, 1, 1};
  // Makes the next send arrive as if player 3 had sent it. The send uses the setting up, so it has
  // to be made again before each message.
  gs.SetLocalConnection(3);
  ASSERT_EQ(gs.SendMessage(info, sizeof info, 0), int(sizeof info));
  EXPECT_EQ(gs.LocalConnectionSender(), -1);  // one message each time it is set
  ASSERT_EQ(sent.size(), 1u);  // the test sink sees it as any other send
  gs.PumpNetwork();
  ASSERT_EQ(dispatched.size(), 1u);
  EXPECT_EQ(dispatched[0].second, 3);
  EXPECT_EQ(dispatched[0].first, std::vector<uint8_t>(info, info + 5));
  // The message carried alliance 1 and voice 1. The table still shows the values from Reset
  // because player 3 is listed as a computer player, although the message itself was dispatched.
  EXPECT_EQ(gs.sessionPlayers[3].alliance, 255);
  EXPECT_EQ(gs.sessionPlayers[3].present, 0);
  EXPECT_EQ(gs.hasVoice[3], 0);
  EXPECT_TRUE(gs.LocalBufferEmpty());

  // The same from a human player's machine is entered.
  gs.computerPlayers[0] = -1;
  gs.SetLocalConnection(3);
  gs.SendMessage(info, sizeof info, 0);
  gs.PumpNetwork();
  EXPECT_EQ(gs.sessionPlayers[3].alliance, 1);
  EXPECT_EQ(gs.sessionPlayers[3].present, 1);
}

TEST_F(SessionEvents, TheLocalConnectionRefusesAMessageTooLongForASlotAndAFifthWhileFourWait) {
  GameServer& gs = theGameServer();
  gs.NetworkGameActive = 1;
  gs.SetServer(true);
  std::vector<uint8_t> chat(1291, 'a');
  chat[0] = KVMSG_ChatText;
  chat[1] = 0;
  // The length field agrees with the size, 4 bytes of header and 1287 of text making 1291, so the
  // slot's size is the only ground for the refusal.
  PutNetU16(&chat[2], 1287);
  gs.SetLocalConnection(2);
  EXPECT_EQ(gs.SendMessage(chat.data(), int(chat.size()), 0), -1);
  EXPECT_NE(log.find("GS: Local connection: message type 18 of 1291 bytes does not fit; not sent"), std::string::npos);
  // The mask doubles as a serial number from 1 to 4, by which the order of arrival is checked
  // below.
  for (uint8_t mask = 1; mask <= 4; ++mask) {
    const uint8_t route[5] = {KVMSG_VoiceRoute, 0, 2, 2, mask};
    gs.SetLocalConnection(2);
    EXPECT_EQ(gs.SendMessage(route, sizeof route, 0), 5);
  }
  const uint8_t fifth[5] = {KVMSG_VoiceRoute, 0, 2, 2, 5};
  gs.SetLocalConnection(2);
  EXPECT_EQ(gs.SendMessage(fifth, sizeof fifth, 0), -1);
  EXPECT_NE(log.find("GS: Local connection: all 4 slots are full; message type 31 not sent"), std::string::npos);
  gs.PumpNetwork();
  // Four and not five or six: neither refused message left anything behind in the slots.
  ASSERT_EQ(dispatched.size(), 4u);
  // First in, first out: the message at index 0 carries mask 1, the one at index 3 carries mask 4.
  for (size_t k = 0; k < 4; ++k) EXPECT_EQ(dispatched[k].first[4], k + 1) << k;
  EXPECT_TRUE(gs.LocalBufferEmpty());
}

}  // namespace
