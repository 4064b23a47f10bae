/*
 * Prepares the global game server for one test and returns it to idle afterwards. SetUp points the
 * server's clocks, log, message record and roster at this header's tick and the test object's
 * members, so a test changes the roster or tick directly and reads back what was logged and sent.
 * TearDown detaches them, because the server outlives the test object. A derived fixture that
 * overrides either method has to call the base one too.
 */
#pragma once
// One process standing in for a machine of a network game: the game server with a fixed player
// roster, the messages it sends recorded, its log kept, and a fake tick that the tests move.
#include <gtest/gtest.h>

#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "buildings/BuildingClasses.h"
#include "core/GameState.h"
#include "core/RunFrame.h"
#include "net/GameServer.h"
#include "objects/Entity.h"
#include "objects/ObjectClasses.h"
#include "platform/net/NetStack.h"
#include "scenario/GameStateStruct.h"
#include "scenario/UnitTemplate.h"
#include "support/EntityLists.h"
#include "support/TemplateFixture.h"
#include "units/UnitClasses.h"

namespace nettest {

// Being inline, this is one variable for all files that include the header. The clock lambdas read
// it on each call, so adding to it moves the server's time at once.
inline uint32_t netTick = 1000;

struct NetSession : ::testing::Test {
  std::string log;
  std::vector<GameServer::NetMessage> sent;
  CNetDriver::Roster roster;
  // A deque does not move its elements when it grows at the end, so references to earlier
  // templates stay valid.
  std::deque<UnitTemplate> templates;

  GameServer& gs() { return theGameServer(); }

  void SetUp() override {
    RegisterObjectClasses();
    RegisterUnitClasses();
    RegisterBuildingClasses();
    testsupport::ResetPlayers();
    theGameStateStruct().ResetSession();
    theFrameClock().gameTime = 10.0f;
    netTick = 1000;
    GameServer& s = gs();
    s.Session().stack.SetClock([] { return netTick; });
    s.Session().log = [this](const char* text) { log += text; };
    s.traceClock = [] { return netTick; };
    s.recordMessages = &sent;
    roster = CNetDriver::Roster();
    s.roster = &roster;
    testsupport::AddListedTemplate(templates, "tank", TEMPLATE_UNIT, 5, UNIT_HEAVY_GROUND).state_points = 100;
  }
  void TearDown() override {
    GameServer& s = gs();
    s.FreeMoveTraces();
    s.clientRequests.clear();
    s.NetworkGameActive = 0;
    s.missionRunning = 0;
    s.SetServer(false);
    s.turnManager.reset();
    s.combatMode = 0;
    s.ownDefeated = 0;
    s.statisticsClockStarted = false;
    s.SessionPhase = 0;
    s.syncExpected = s.syncCounter = 0;
    s.syncReached = 0;
    s.loadingBarrier = 0;
    s.syncFrom = 0;
    s.ownTurnEnded = 0;
    s.breakTurnRequested = 0;
    for (int64_t& id : s.takenEndSafeIds) id = -1;
    s.endTurnPending = 0;
    s.attackRejected = 0;
    for (int p = 0; p < 8; ++p) {
      s.sessionPlayers[p] = GameServer::SessionPlayer();
      s.defeatTime[p] = 0xFFFFFFFFu;
      s.lostAnnounced[p] = 0;
      s.playerStatistics[p] = {};
    }
    // Player 0 is a real id, so an empty slot is marked with -1.
    for (int& id : s.computerPlayers) id = -1;
    s.roster = nullptr;
    s.recordMessages = nullptr;
    s.traceClock = nullptr;
    s.Session().log = nullptr;
    s.Session().stack.SetClock(nullptr);
    s.DropHeldMessage();
    testsupport::DeleteAllEntities();
    s.ClearEntityIds();
    // The lists are global, so they are emptied while the templates above still exist.
    theTemplateLists().Clear();
    theGameStateStruct().ResetSession();
    theFrameClock().gameTime = 0.0f;
    theGameState = GS_MainMenu;
  }
  // A tank as the mission's load makes it, on every machine alike.
  Entity* Tank(int owner, int x, int y) {
    EntityCreateParams r;
    r.class_name = "tank";
    r.owner = owner;
    r.x = x;
    r.y = y;
    const uint8_t running = gs().missionRunning;
    // The flag is down only for this call, so that the entity is created as during loading, and
    // the test's own value is put back afterwards.
    gs().missionRunning = 0;
    Entity* e = gs().CreateEntity(r);
    gs().missionRunning = running;
    EXPECT_NE(e, nullptr);
    return e;
  }
};

}  // namespace nettest
