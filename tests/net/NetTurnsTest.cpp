// The network game's turns, weather, statistics and defeats through the game's own entry points,
// on one process with a fixed player roster and a fake tick.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include "core/GameState.h"
#include "core/PlayerTable.h"
#include "core/RunFrame.h"
#include "net/GameMessages.h"
#include "net/GameServer.h"
#include "platform/net/NetStack.h"
#include "objects/Entity.h"
#include "objects/ObjectClasses.h"
#include "scenario/GameStateStruct.h"
#include "scenario/UnitTemplate.h"
#include "services/GameRandom.h"
#include "support/EntityLists.h"
#include "support/GameMessageSamples.h"
#include "support/TemplateFixture.h"
#include "units/UnitClasses.h"
#include "buildings/BuildingClasses.h"

#include "NetSessionFixture.h"

namespace {

using Bytes = std::vector<uint8_t>;

struct NetTurns : nettest::NetSession {
  Entity* Tank(int owner) { return NetSession::Tank(owner, 1000 + 100 * owner, 1000); }

  // A running network game: players of alliances[p] (255: no player), own id, server or client;
  // the computer players are listed.
  void Session(std::vector<int> alliances, int own, bool server, std::vector<int> computers = {}) {
    GameServer& s = gs();
    s.NetworkGameActive = 1;
    s.missionRunning = 1;
    s.SessionPhase = 2;
    s.SetServer(server);
    roster.ownId = own;
    roster.serverId = server ? own : 0;
    for (int& id : s.computerPlayers) id = -1;
    for (size_t i = 0; i < computers.size(); ++i) s.computerPlayers[i] = computers[i];
    PlayerTable& players = thePlayerTable();
    players.local_player = own;
    for (int p = 0; p < static_cast<int>(alliances.size()); ++p) {
      if (alliances[p] == 255) continue;
      const bool computer = std::find(computers.begin(), computers.end(), p) != computers.end();
      s.sessionPlayers[p] = {static_cast<uint8_t>(alliances[p]), 1, 0};
      roster.connected[p] = p != own && !computer;
      roster.names[p] = "player" + std::to_string(p);
      players.records[p].alliance = alliances[p];
      players.records[p].control = computer ? PLAYER_COMPUTER : PLAYER_HUMAN;
    }
    s.ownAlliance = players.records[own].alliance;
    if (server) s.BuildTurnManager();
  }
  int Dispatch(const Bytes& m, int sender) {
    return gs().DispatchMessage(m.data(), static_cast<int>(m.size()), sender);
  }
  int SentOfType(int type) const {
    int n = 0;
    for (const GameServer::NetMessage& m : sent) n += m.bytes[0] == type ? 1 : 0;
    return n;
  }
  int Turn() const { return theGameStateStruct().TurnAlliance(); }
  bool Logged(const std::string& line) const { return log.find(line) != std::string::npos; }
};

TEST_F(NetTurns, TheTurnManagerMarksRemovesAndBreaks) {
  // Players 0, 1 (computer) in alliance 0; 2, 3 in alliance 1; the server is 0.
  Session({0, 0, 1, 1}, 0, true, {1});
  TurnManager& tm = *gs().turnManager;
  ASSERT_EQ(tm.Count(0), 2);
  ASSERT_EQ(tm.Count(1), 2);
  tm.MarkEnded(0, 0);  // the computer ally ends with it
  EXPECT_TRUE(tm.AllEnded(0));
  tm.ResetEnded();
  tm.MarkEnded(2, 0);  // not in alliance 0's list: nothing
  EXPECT_FALSE(tm.AllEnded(0));
  tm.MarkEnded(2, 1);
  EXPECT_FALSE(tm.AllEnded(1));
  // The last entry fills the gap of a removed one, with its ended byte.
  tm.RemovePlayer(2);
  ASSERT_EQ(tm.Count(1), 1);
  EXPECT_EQ(tm.PlayerAt(1, 0), 3);
  EXPECT_FALSE(tm.EndedAt(1, 0));
  tm.MarkEnded(3, 1);
  tm.RemovePlayer(3);
  EXPECT_EQ(tm.Count(1), 0);
  EXPECT_TRUE(tm.AllEnded(1));

  // Alliance 1 is empty: ending alliance 0's turn starts 1 and, in the same call, 0 again.
  theGameStateStruct().turnWord = 0;
  sent.clear();
  gs().EndTurn(0, -1);
  EXPECT_EQ(Turn(), 0);
  EXPECT_TRUE(Logged("\nBreak turn for alliance 1\n")) << log;
  // Both changes go to the clients: the second too, or they would keep alliance 1's turn.
  ASSERT_EQ(SentOfType(KVMSG_EndTurn), 2);
  EXPECT_EQ(sent[0].bytes[2], 0);
  EXPECT_EQ(sent[1].bytes[2], 1);
}

TEST_F(NetTurns, ServerEndsTheTurnWhenEveryoneHasAndOnTimeOrBreak) {
  Session({0, 1, 1, 0}, 0, true);
  theGameStateStruct().turnWord = 0;
  struct Step {
    const char* what;
    int kind, player, sender;  // sender >= 0: a KVMSG_EndTurn from that player
    int turnAfter;
  } steps[] = {
      {"the server ends its part", 0, -1, -1, 0},
      {"a player of the other alliance cannot end this turn", 0, 1, -1, 0},
      {"the last of the alliance (by message)", 0, 0, 3, 1},
      {"one of alliance 1", 0, 0, 1, 1},
      {"the same again: marked once", 0, 0, 1, 1},
      {"the time runs out", 1, -1, -1, 0},
      {"a stranger's message is ignored", 0, 0, 6, 0},
  };
  for (const Step& s : steps) {
    if (s.sender >= 0)
      Dispatch({KVMSG_EndTurn, 0, static_cast<uint8_t>(Turn())}, s.sender);
    else
      gs().EndTurn(s.kind, s.player);
    EXPECT_EQ(Turn(), s.turnAfter) << s.what;
  }
  EXPECT_TRUE(Logged("KVMSG_EndTurn from player 6, who is not connected; ignored"));
  // Every change went to the clients.
  EXPECT_EQ(SentOfType(KVMSG_EndTurn), 2);
}

// The old server's player went with it: the new server's turns do not wait for its ends.
TEST_F(NetTurns, AfterAServerChangeTheOldServersPlayerHasNoTurnsLeft) {
  // Players 0 (the old server) and 2 in alliance 0, player 1 (the new server) in alliance 1.
  Session({0, 1, 0}, 1, true);
  roster.connected[0] = false;
  roster.previousServerId = 0;
  theGameStateStruct().turnWord = 0;
  gs().SetShiftFlag(false);
  NetPollOut out;
  gs().OnSessionEvent(NDRV_ESTABLISHED, out);
  EXPECT_TRUE(Logged("\nGS: Player 0 has gone")) << log;
  ASSERT_TRUE(gs().turnManager);
  EXPECT_EQ(gs().turnManager->Count(0), 1);
  Dispatch({KVMSG_EndTurn, 0, 0}, 2);
  EXPECT_EQ(Turn(), 1);
}

// The old server went while its ends of turn were on their way: the new server, whose own turn
// ran out meanwhile, sends the old server's last two ends again, in their order, and only then its
// own, so that a client that missed them follows it turn by turn.
TEST_F(NetTurns, ANewServerSendsTheOldServersLastTwoEndsBeforeItsOwn) {
  // Players 0 (the old server) and 2 in alliance 0, player 1 (the new server) in alliance 1.
  Session({0, 1, 0}, 1, true);
  roster.connected[0] = false;
  roster.previousServerId = 0;
  theGameStateStruct().turnWord = 1;
  ASSERT_EQ(Turn(), 1);
  gs().RecvStack().Clear();
  gs().SentStack().Clear();
  const uint8_t end0[3] = {KVMSG_EndTurn, 0, 0}, end1[3] = {KVMSG_EndTurn, 0, 1}, chat[3] = {KVMSG_ChatText, 0, 0};
  gs().RecvStack().Push(end0, 3, 88, 0, -1, nettest::netTick);
  gs().RecvStack().Push(end1, 3, 96, 0, -1, nettest::netTick);
  gs().RecvStack().Push(chat, 3, 97, 2, -1, nettest::netTick);
  gs().RecvStack().Push(end0, 3, 104, 0, -1, nettest::netTick);
  // The turn's time ran out while there was no turn manager.
  gs().turnManager.reset();
  gs().EndTurn(1, -1);
  EXPECT_EQ(gs().endTurnPending, 1);
  gs().SetShiftFlag(false);
  NetPollOut out;
  gs().OnSessionEvent(NDRV_ESTABLISHED, out);
  const size_t second = log.find("Resend the old server's end of turn with SafeID == 96");
  const size_t last = log.find("Resend the old server's end of turn with SafeID == 104");
  const size_t own = log.find("Start new turn with alliance 0");
  ASSERT_NE(second, std::string::npos) << log;
  EXPECT_TRUE(second < last && last != std::string::npos && last < own && own != std::string::npos) << log;
  EXPECT_FALSE(Logged("SafeID == 88")) << log;
  EXPECT_EQ(Turn(), 0);
  ASSERT_EQ(SentOfType(KVMSG_EndTurn), 1);
  EXPECT_EQ(sent.back().bytes[2], 1);
}

// A client two ends behind takes the old server's ends from the new server; one that had them drops
// them by their SafeIDs, long after its received ring has forgotten them.
TEST_F(NetTurns, AClientTakesTheEndsItMissedAndDropsThoseItHad) {
  struct Case {
    const char* what;
    bool hadThem;
  } cases[] = {{"two ends behind", false}, {"had both", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Session({0, 1, 0}, 2, false);
    for (int64_t& id : gs().takenEndSafeIds) id = -1;
    roster.serverId = 0;
    theGameStateStruct().turnWord = 0;
    const Bytes end0 = {KVMSG_EndTurn, 0, 0}, end1 = {KVMSG_EndTurn, 0, 1};
    if (c.hadThem) {
      gs().DispatchReceived(end0.data(), 3, 0, 104);
      gs().DispatchReceived(end1.data(), 3, 0, 112);
    }
    ASSERT_EQ(Turn(), 0);
    int starts = 0;
    gs().onTurnStart = [&starts](int) { ++starts; };
    // The new server (player 1) sends them again, marked as sent again.
    roster.serverId = 1;
    roster.previousServerId = 0;
    const Bytes again0 = {KVMSG_EndTurn, 1, 0}, again1 = {KVMSG_EndTurn, 1, 1};
    gs().DispatchReceived(again0.data(), 3, 1, 104);
    gs().DispatchReceived(again1.data(), 3, 1, 112);
    EXPECT_EQ(starts, c.hadThem ? 0 : 2);
    EXPECT_EQ(Turn(), 0);
    EXPECT_EQ(Logged("KVMSG_EndTurn with SafeID == 104 taken before; ignored"), c.hadThem);
    // The new server's own next end is taken.
    gs().DispatchReceived(end0.data(), 3, 1, 9);
    EXPECT_EQ(Turn(), 1);
    gs().onTurnStart = nullptr;
    log.clear();
  }
}

TEST_F(NetTurns, AClientAsksTheServerAndFollowsIt) {
  Session({0, 0, 1}, 1, false);
  theGameStateStruct().turnWord = 0;
  gs().EndTurn(0, -1);
  EXPECT_EQ(gs().ownTurnEnded, 1);
  gs().EndTurn(0, -1);  // pressed again: sent again, the flag back
  EXPECT_EQ(gs().ownTurnEnded, 0);
  ASSERT_EQ(SentOfType(KVMSG_EndTurn), 2);
  EXPECT_EQ(sent[0].destination, CNetDriver::kToServer);
  EXPECT_EQ(Turn(), 0);  // only the server changes the turn
  gs().EndTurn(1, -1);   // the time ran out here: the server decides
  EXPECT_EQ(gs().breakTurnRequested, 1);
  EXPECT_EQ(Turn(), 0);
  Dispatch({KVMSG_EndTurn, 0, 0}, 2);  // not from the server
  EXPECT_EQ(Turn(), 0);
  Dispatch({KVMSG_EndTurn, 0, 0}, 0);
  EXPECT_EQ(Turn(), 1);
  EXPECT_EQ(gs().breakTurnRequested, 0);
  // After a server change the new server ends again the turn that the old one ended here already:
  // the turn stays.
  Dispatch({KVMSG_EndTurn, 0, 0}, 0);
  EXPECT_EQ(Turn(), 1);
  EXPECT_TRUE(Logged("KVMSG_EndTurn for alliance 0, whose turn is over here; ignored"));
  Dispatch({KVMSG_EndTurn, 0, 1}, 0);
  EXPECT_EQ(Turn(), 0);
  // An alliance byte past 1 never reaches the turn: the check drops it.
  Dispatch({KVMSG_EndTurn, 0, 2}, 0);
  EXPECT_EQ(Turn(), 0);
  EXPECT_TRUE(Logged("alliance other than 0 or 1"));
}

TEST_F(NetTurns, DefeatsOfComputerOwnAndOtherPlayers) {
  Session({0, 1, 1, 0}, 0, true, {2});
  theGameState = GS_InGame;
  Entity* computer = Tank(2);
  Entity* other = Tank(3);
  gs().OnPlayerLost(computer);
  EXPECT_EQ(gs().sessionPlayers[2].lost, 1);  // at once
  EXPECT_EQ(gs().lostAnnounced[2], 1);
  gs().OnPlayerLost(other);
  EXPECT_EQ(gs().sessionPlayers[3].lost, 0);  // scheduled: the next pump's
  EXPECT_EQ(gs().defeatTime[3], nettest::netTick);
  EXPECT_EQ(gs().lostAnnounced[3], 1);
  // The next pump's periodic update carries it out; player 1 of the other alliance is still there.
  nettest::netTick += 16;
  gs().PeriodicUpdate();
  EXPECT_EQ(gs().sessionPlayers[3].lost, 1);
  EXPECT_EQ(thePlayerTable().records[3].lost, 1);
  EXPECT_EQ(gs().defeatTime[3], 0xFFFFFFFFu);
  EXPECT_EQ(gs().NetworkGameActive, 1);
  // The last enemy gone: the game stops.
  gs().OnPlayerLost(Tank(1));
  gs().PeriodicUpdate();
  EXPECT_TRUE(Logged("\nGS: 0 players in alliance 1 - game stopped !")) << log;
  EXPECT_EQ(gs().NetworkGameActive, 0);
}

TEST_F(NetTurns, TheOwnDefeatEndsTheSessionAndItsStatistics) {
  Session({0, 1}, 1, false);
  gs().OnPlayerLost(Tank(1));
  EXPECT_EQ(gs().ownDefeated, 1);
  EXPECT_EQ(gs().sessionPlayers[1].lost, 1);
  EXPECT_EQ(gs().NetworkGameActive, 0);  // EndSession
  EXPECT_EQ(SentOfType(KVMSG_PlayerStatistics), 1);  // the last statistics on the way out
}

TEST_F(NetTurns, EliminationOnlyInCombatMode) {
  Session({0, 1, 1}, 0, true);
  Entity* last = Tank(2);
  Entity* second = Tank(2);
  gs().combatMode = 1;
  gs().CheckPlayerEliminated(last);
  EXPECT_EQ(gs().defeatTime[2], 0xFFFFFFFFu);  // "Normal": no elimination
  gs().combatMode = 2;
  gs().CheckPlayerEliminated(last);
  EXPECT_EQ(gs().defeatTime[2], 0xFFFFFFFFu);  // another unit remains
  second->props.is_dead = 1.0f;
  gs().CheckPlayerEliminated(last);
  EXPECT_EQ(gs().defeatTime[2], nettest::netTick);
}

TEST_F(NetTurns, StatisticsEveryTenSecondsWithTheMinesAndNoneAfterTheOwnDefeat) {
  testsupport::AddListedTemplate(templates, "ironmine", TEMPLATE_BUILDING, 48, UNIT_STATIC);
  testsupport::AddListedTemplate(templates, "aldmine", TEMPLATE_BUILDING, 49, UNIT_STATIC);
  Session({0, 1, 0}, 0, true, {2});
  for (const char* name : {"ironmine", "aldmine", "tank"})
    for (int owner : {0, 2}) {
      EntityCreateParams r;
      r.class_name = name;
      r.owner = owner;
      ASSERT_NE(gs().CreateEntity(r), nullptr);
    }
  EXPECT_EQ(gs().playerStatistics[0].buildingsCreated, 2);
  EXPECT_EQ(gs().playerStatistics[0].created[UNIT_HEAVY_GROUND], 1);
  sent.clear();  // the creations' records
  const float values[6] = {1, 2, 3, 4, 5, 6};  // economy order: iron, aldinium, steel, high steel, energy, water
  gs().SetPlayerStatistics(0, values);
  GameServer& pump = gs();
  pump.PeriodicUpdate();  // starts the clock
  nettest::netTick += 9999;
  pump.PeriodicUpdate();
  EXPECT_EQ(SentOfType(KVMSG_PlayerStatistics), 0);
  nettest::netTick += 1;
  pump.PeriodicUpdate();
  ASSERT_EQ(SentOfType(KVMSG_PlayerStatistics), 2);  // the own player and the computer player
  const Bytes& m = sent[0].bytes;
  ASSERT_EQ(m.size(), 88u + 2 * 12);
  EXPECT_EQ(m[84], 0);
  EXPECT_EQ(m[85], 2);
  EXPECT_EQ(GetNetU32(&m[4]), 1u);   // iron
  EXPECT_EQ(GetNetU32(&m[16]), 2u);  // aldinium is the fourth counter
  EXPECT_EQ(GetNetU32(&m[28]), 0u);  // the counts go as zero
  EXPECT_EQ(sent[1].bytes[84], 2);
  // What a peer receives lands in the sender's record.
  Bytes copy = m;
  copy[84] = 1;
  Dispatch(copy, 1);
  EXPECT_EQ(gs().playerStatistics[1].resources[3], 2);
  EXPECT_NE(gs().mineRecords[1][1].id, 0xFFFFFFFFu);
  EXPECT_EQ(gs().mineRecords[1][2].id, 0xFFFFFFFFu);
  // A player id past the table is dropped by the check.
  copy[84] = 8;
  Dispatch(copy, 1);
  EXPECT_TRUE(Logged("player id past 7"));
  sent.clear();
  gs().ownDefeated = 1;
  nettest::netTick += 20000;
  pump.PeriodicUpdate();
  EXPECT_EQ(SentOfType(KVMSG_PlayerStatistics), 0);
}

// ---- Weather ----

struct NetWeather : NetTurns {
  void SetUp() override {
    NetTurns::SetUp();
    GameStateStruct& w = theGameStateStruct();
    w.time = 30.0f;
    w.CreateKeyTable(4);
    korv::srand(7);
  }
  void Table(const std::vector<WeatherKey>& keys) {
    GameStateStruct& w = theGameStateStruct();
    w.CreateKeyTable(4);
    for (const WeatherKey& k : keys) w.keys[static_cast<size_t>(w.key_count++)] = k;
  }
  std::vector<Bytes> WeatherSent() const {
    std::vector<Bytes> out;
    for (const GameServer::NetMessage& m : sent)
      if (m.bytes[0] == KVMSG_ChangeWeather) out.push_back(m.bytes);
    return out;
  }
};

TEST_F(NetWeather, ServerAndClientKeepTheSameTableAndKeys) {
  GameStateStruct& w = theGameStateStruct();
  Session({0, 1}, 0, true);
  gs().DistributeWeather(0);
  ASSERT_EQ(w.key_count, 4);
  ASSERT_EQ(WeatherSent().size(), 4u);
  // The server's table advances once per passed record, one message each.
  for (int step = 0; step < 3; ++step) {
    theFrameClock().gameTime = w.keys[1].startTime + 0.5f;
    gs().WeatherStep();
    ASSERT_EQ(WeatherSent().size(), 5u + step);
    EXPECT_EQ(WeatherSent().back()[24], 3);
    gs().WeatherStep();  // the same frame again: nothing new
    EXPECT_EQ(WeatherSent().size(), 5u + step);
  }
  const std::vector<Bytes> history = WeatherSent();
  for (int i = 0; i < w.key_count; ++i) {
    EXPECT_GE(w.keys[i].windDirection, 0.0f);
    EXPECT_LT(w.keys[i].windDirection, 6.2831855f);
  }
  const std::vector<WeatherKey> serverKeys(w.keys.begin(), w.keys.begin() + w.key_count);
  const std::vector<WeatherKey> serverForecasts(w.forecasts.begin(), w.forecasts.begin() + w.key_count);
  // A client that got the first table and then every advance has the same records and keys.
  gs().SetServer(false);
  roster.ownId = 1;
  roster.serverId = 0;
  korv::srand(99);  // another sequence on another machine
  w.CreateKeyTable(4);
  for (const Bytes& m : history) Dispatch(m, 0);
  ASSERT_EQ(w.key_count, 4);
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(w.keys[i].startTime, serverKeys[i].startTime) << i;
    EXPECT_EQ(w.forecasts[i].type, serverForecasts[i].type) << i;
    EXPECT_EQ(w.forecasts[i].temperature, serverForecasts[i].temperature) << i;
    EXPECT_EQ(w.forecasts[i].windStrength, serverForecasts[i].windStrength) << i;
  }
}

TEST_F(NetWeather, AClientMirrorsShiftsReconnectionsAndRefusesAnIndexPastItsTable) {
  GameStateStruct& w = theGameStateStruct();
  Session({0, 1}, 1, false);
  auto Key = [](float start, int type) {
    WeatherKey k;
    k.startTime = start;
    k.type = type;
    k.windStrength = 2.0f;
    return k;
  };
  auto Message = [](const WeatherKey& k, int index) {
    Bytes m(28, 0);
    m[0] = KVMSG_ChangeWeather;
    std::memcpy(&m[4], &k.windStrength, 4);
    std::memcpy(&m[12], &k.temperature, 4);
    PutNetU32(&m[16], static_cast<uint32_t>(k.type));
    std::memcpy(&m[20], &k.startTime, 4);
    m[24] = static_cast<uint8_t>(index);
    return m;
  };
  // Four records; index 3 pushes record 0 out.
  Table({Key(0, 0), Key(30, 1), Key(60, 2), Key(90, 3)});
  Dispatch(Message(Key(120, 1), 3), 0);
  ASSERT_EQ(w.key_count, 4);
  EXPECT_EQ(w.keys[0].startTime, 30.0f);
  EXPECT_EQ(w.keys[3].startTime, 120.0f);
  // Index 7 of a table of four would write past it.
  Dispatch(Message(Key(500, 1), 7), 0);
  EXPECT_TRUE(Logged("record index 7 past the table of 4; ignored")) << log;
  EXPECT_EQ(w.key_count, 4);
  // A record from a client, not the server, is not taken.
  Dispatch(Message(Key(700, 1), 2), 2);
  EXPECT_EQ(w.keys[2].startTime, 90.0f);
  // Time passes record 0 before the server's record: the client applies its current key and waits.
  theFrameClock().gameTime = 70.0f;
  w.weatherChanged = 0;
  gs().WeatherStep();
  EXPECT_EQ(w.key_count, 4);
  EXPECT_EQ(w.keys[0].startTime, 30.0f);
  EXPECT_EQ(w.weatherChanged, 1);
  EXPECT_EQ(WeatherSent().size(), 0u);
  // After a reconnection the client drops its table and takes the server's whole, from record 0;
  // the last record of the full table does not shift it.
  w.CreateKeyTable(4);
  for (int i = 0; i < 4; ++i) w.keys[i] = Key(30.0f * i, i % 4);
  w.key_count = 4;
  gs().SetShiftFlag(false);
  NetPollOut out;
  gs().OnSessionEvent(NDRV_ESTABLISHED, out);
  EXPECT_EQ(w.key_count, 0);
  for (int i = 0; i < 4; ++i) Dispatch(Message(Key(200.0f + 30.0f * i, 2), i), 0);
  EXPECT_EQ(w.key_count, 4);
  EXPECT_EQ(w.keys[0].startTime, 200.0f);
  EXPECT_EQ(w.keys[3].startTime, 290.0f);
  // A resumed game's table comes full from the save, and the server sends it whole again at the
  // start: its last record, already there, shifts nothing.
  for (int i = 0; i < 4; ++i) Dispatch(Message(Key(200.0f + 30.0f * i, 2), i), 0);
  EXPECT_EQ(w.key_count, 4);
  EXPECT_EQ(w.keys[0].startTime, 200.0f);
  EXPECT_EQ(w.keys[3].startTime, 290.0f);
  // A server that ran late generates records that start no later than its last one: each still
  // comes alone and pushes the oldest out, as on the server.
  Dispatch(Message(Key(290.0f, 3), 3), 0);
  EXPECT_EQ(w.key_count, 4);
  EXPECT_EQ(w.keys[0].startTime, 230.0f);
  EXPECT_EQ(w.keys[2].startTime, 290.0f);
  EXPECT_EQ(w.keys[3].startTime, 290.0f);
}

// A new server plays on alone while the others reconnect: the records it makes meanwhile reach
// nobody, and its first records are no longer the clients'. Its whole table goes out again.
TEST_F(NetWeather, AfterAServerChangeEveryClientHasTheNewServersTable) {
  GameStateStruct& w = theGameStateStruct();
  Session({0, 1}, 0, true);
  gs().DistributeWeather(0);
  const std::vector<Bytes> first = WeatherSent();
  for (int step = 0; step < 2; ++step) {
    theFrameClock().gameTime = w.keys[1].startTime + 0.5f;
    gs().WeatherStep();
  }
  sent.clear();
  gs().SetShiftFlag(false);
  NetPollOut out;
  gs().OnSessionEvent(NDRV_ESTABLISHED, out);
  const std::vector<Bytes> again = WeatherSent();
  ASSERT_EQ(again.size(), 4u);
  EXPECT_EQ(again.front()[24], 0);
  const std::vector<WeatherKey> serverKeys(w.keys.begin(), w.keys.begin() + w.key_count);
  const std::vector<WeatherKey> serverForecasts(w.forecasts.begin(), w.forecasts.begin() + w.key_count);

  // The client had only the first table when the server changed.
  gs().SetServer(false);
  roster.ownId = 1;
  roster.serverId = 0;
  w.CreateKeyTable(4);
  for (const Bytes& m : first) Dispatch(m, 0);
  gs().SetShiftFlag(false);
  gs().OnSessionEvent(NDRV_ESTABLISHED, out);
  for (const Bytes& m : again) Dispatch(m, 0);
  ASSERT_EQ(w.key_count, 4);
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(w.keys[i].startTime, serverKeys[i].startTime) << i;
    EXPECT_EQ(w.keys[i].type, serverKeys[i].type) << i;
    EXPECT_EQ(w.forecasts[i].temperature, serverForecasts[i].temperature) << i;
  }
}

// ---- The join handshake's names ----

TEST_F(NetTurns, MissionNamesMustBePlainNames) {
  Session({0, 1}, 1, false);
  std::strcpy(gs().scenarioName, "multi");
  std::strcpy(gs().missionName, "skirmish");
  auto Names = [](const std::string& scenario, const std::string& mission) {
    Bytes m(8, 0);
    m[0] = KVMSG_MissionName;
    PutNetU32(&m[4], static_cast<uint32_t>(scenario.size()));
    m.insert(m.end(), scenario.begin(), scenario.end());
    m.insert(m.end(), mission.begin(), mission.end());
    return m;
  };
  const struct {
    const char *scenario, *mission;
    bool taken;
  } cases[] = {
      {"..\\..\\windows", "m1", false}, {"multi", "..", false}, {"multi", "a/b", false}, {"c:", "x", false},
      {"multi", "tab\there", false},    {"", "x", false},       {"Saved Game", "my save", true},
      {"multi", "skirmish", true},
  };
  for (const auto& c : cases) {
    Dispatch(Names(c.scenario, c.mission), 0);
    EXPECT_EQ(std::string(gs().scenarioName) == c.scenario && std::string(gs().missionName) == c.mission, c.taken)
        << c.scenario << " / " << c.mission;
  }
  EXPECT_TRUE(Logged("is no plain name; refused"));
}

}  // namespace

namespace {

// ---- The room's slots and the join handshake ----

TEST_F(NetTurns, TheRoomsSlotsMakeTheSessionAndEveryClientIsAnswered) {
  GameServer& s = gs();
  s.NetworkGameActive = 1;
  s.SetServer(true);
  roster.ownId = 0;
  roster.serverId = 0;
  for (int id : {0, 1, 3}) {
    roster.connected[id] = true;
    roster.names[id] = "p" + std::to_string(id);
  }
  GameServer::RoomStart& room = s.roomStart;
  room = GameServer::RoomStart();
  room.slots[0] = {0, 0, 0};    // the host
  room.slots[1] = {2, 1, 3};    // a client as player 3
  room.slots[2] = {100, 1, 2};  // a computer player
  room.slots[3] = {1, 0, 1};
  room.haveLogo[1] = 1;
  room.ownSlot = 0;
  s.ApplyRoomSlots();
  EXPECT_EQ(s.ownAlliance, 0);
  EXPECT_TRUE(s.IsComputerPlayer(2));
  EXPECT_FALSE(s.IsComputerPlayer(1));
  for (int p : {0, 1, 2, 3}) EXPECT_EQ(s.sessionPlayers[p].present, 1) << p;
  EXPECT_EQ(s.sessionPlayers[3].alliance, 1);
  EXPECT_EQ(s.sessionPlayers[4].present, 0);
  EXPECT_EQ(s.logoFlags[3], 1);
  EXPECT_TRUE(Logged("\ncopy logo to player 3, HaveLogo[ws_id] = 1"));
  EXPECT_TRUE(Logged("\ncopy default logo to player 2"));
  EXPECT_FALSE(Logged("\ncopy default logo to player 1"));
  EXPECT_EQ(s.ListSessionPlayers(), (std::vector<int>{0, 1, 2, 3}));
  EXPECT_TRUE(s.IsRemoteHuman(1));
  EXPECT_FALSE(s.IsRemoteHuman(2));
  EXPECT_TRUE(s.IsLocallyControlled(2));  // the server steers the computer player
  EXPECT_FALSE(s.IsLocallyControlled(1));

  // Both clients report; each is answered with the server's info and the names; with more than
  // two players each one's info goes on to the other.
  std::strcpy(s.scenarioName, "");
  std::strcpy(s.missionName, "");
  s.syncExpected = 2;
  s.syncCounter = 0;
  Dispatch({KVMSG_PlayerInfo, 0, 1, 0, 0}, 1);
  EXPECT_EQ(s.syncCounter, 1);
  Dispatch({KVMSG_PlayerInfo, 0, 3, 1, 1}, 3);
  std::vector<std::pair<int, int>> got;  // (type, destination)
  for (const GameServer::NetMessage& m : sent) got.push_back({m.bytes[0], m.destination});
  const std::vector<std::pair<int, int>> want = {
      {KVMSG_PlayerInfo, 1}, {KVMSG_MissionName, 1}, {KVMSG_PlayerInfo, 3}, {KVMSG_MissionName, 3},
      {KVMSG_PlayerInfo, 3}, {KVMSG_PlayerInfo, 1}};
  EXPECT_EQ(got, want);
  EXPECT_EQ(sent[0].bytes, (Bytes{KVMSG_PlayerInfo, 0, 0, 0, 0}));
  EXPECT_EQ(sent[4].bytes[2], 1);  // player 1's info, to player 3
  EXPECT_EQ(s.syncCounter, 0);
  EXPECT_EQ(s.syncExpected, s.GetPlayerCount());
  EXPECT_TRUE(Logged("no mission chosen, nothing to load"));
  s.SessionPhase = 0;
  room = GameServer::RoomStart();
}

}  // namespace

namespace {

// ---- The loading barriers ----

TEST_F(NetTurns, EachBarrierCountsEveryPlayerOnceAndEndsWithItsOwnMessage) {
  GameServer& s = gs();
  Session({0, 1, 0}, 0, true);
  s.missionRunning = 0;
  s.SessionPhase = 3;
  s.syncExpected = 3;
  s.syncReached = 0;
  struct Barrier {
    int report, answer;
  } barriers[] = {{KVMSG_LoadingDone, KVMSG_StartMission}, {KVMSG_EAIInitDone, KVMSG_ShowMission}};
  for (int b = 0; b < 2; ++b) {
    SCOPED_TRACE(b + 1);
    sent.clear();
    s.loadingBarrier = b + 1;
    s.syncFrom = 1;  // the server has counted itself
    s.syncCounter = 1;
    s.syncReached = 0;
    const Bytes report = {static_cast<uint8_t>(barriers[b].report), 0, 0, 0};
    EXPECT_EQ(Dispatch(report, 1), 0);
    EXPECT_EQ(Dispatch(report, 1), 0);  // sent again after a reconnection: counted once
    EXPECT_EQ(s.syncCounter, 2);
    EXPECT_EQ(Dispatch({static_cast<uint8_t>(barriers[b == 0 ? 1 : 0].report), 0, 0, 0}, 2), 0);  // the other barrier's
    EXPECT_EQ(s.syncCounter, 2);
    EXPECT_EQ(Dispatch(report, 2), 1);  // the last one ends the pump
    EXPECT_EQ(s.syncReached, 1);
    EXPECT_EQ(s.syncCounter, 0);
    ASSERT_EQ(SentOfType(barriers[b].answer), 1);
    EXPECT_EQ(SentOfType(barriers[b == 0 ? 1 : 0].answer), 0);
    EXPECT_EQ(sent.back().destination, CNetDriver::kToOthers);
  }
  // A client takes the barrier's end from the server only.
  s.SetServer(false);
  roster.ownId = 1;
  roster.serverId = 0;
  s.syncReached = 0;
  EXPECT_EQ(Dispatch({KVMSG_StartMission, 0, 0, 0, 0, 0, 0, 0}, 2), 0);
  EXPECT_EQ(s.syncReached, 0);
  EXPECT_EQ(Dispatch({KVMSG_ShowMission, 0, 0, 0, 0, 0, 0, 0}, 0), 1);
  EXPECT_EQ(s.syncReached, 1);
  s.loadingBarrier = 0;
  s.syncFrom = 0;
  s.syncReached = 0;
  s.SessionPhase = 0;
}

}  // namespace
