// Every place of every network map can build. A human seated in any place, as the room seats it
// (the host alone in that place), places a first building from its headquarters on open ground
// near it, through the preview's judgement and the host's check of the place, and sees it finished
// within its first turns: each place's isle is its own, and its start makes the steel that a
// building costs. The skirmish started offline as "multi" from the single player list does the
// same for its player. A click on another player's isle is refused with a message that says so, and
// every place has room for more than one building near its headquarters.
// Each place's building and its time go to build/test-output/mission/network_places.txt.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "buildings/BHQEconomyMode.h"
#include "buildings/BuildingBase.h"
#include "core/EntityLookups.h"
#include "core/PlacementMap.h"
#include "core/PlayerTable.h"
#include "gui/MessageLines.h"
#include "net/GameServer.h"
#include "scenario/GameStateStruct.h"
#include "scenario/UnitTemplate.h"
#include "screens/PlacementState.h"
#include "services/TextDatabase.h"
#include "support/DemoMission.h"
#include "support/HeadquartersPlacement.h"
#include "support/NetHostAlone.h"
#include "support/TestSupport.h"

namespace {
// Unity batches put this file beside the other tests of the folder.
namespace networkplacesbuild {

using testsupport::Format;

// What a player may take for a first building: near its headquarters, finished within the first
// turns of a game (three turns of a minute).
constexpr int kNear = 480;
constexpr float kFirstTurns = 180.0f;

// A network map of the demo archive, started as from the single player list.
testsupport::DemoMissionOptions MapOptions(const char* map) {
  testsupport::DemoMissionOptions options;
  options.scenario = "multi";
  options.mission = map;
  options.aiLogFiles = false;
  return options;
}

// The room's start on the host, seated alone in the given place of a network map.
::testing::AssertionResult HostAloneInPlace(GameServer& server, testsupport::NetHostAlone& host, const char* map,
                                            int place) {
  host.roster.ownId = host.roster.serverId = place;
  for (bool& c : host.roster.connected) c = false;
  host.roster.connected[place] = true;
  server.SetServer(true);
  server.NetworkGameActive = 1;
  for (int& id : server.computerPlayers) id = -1;
  for (GameServer::SessionPlayer& p : server.sessionPlayers) p = GameServer::SessionPlayer();
  server.sessionPlayers[place] = {0, 1, 0};
  std::snprintf(server.scenarioName, sizeof server.scenarioName, "multi");
  std::snprintf(server.missionName, sizeof server.missionName, "%s", map);
  server.syncExpected = 1;
  if (server.StartMission(nullptr, nullptr, nullptr) != 0 || !server.missionRunning)
    return ::testing::AssertionFailure() << "the network game does not start";
  if (thePlayerTable().local_player != place)
    return ::testing::AssertionFailure() << "the host plays place " << thePlayerTable().local_player;
  return ::testing::AssertionSuccess();
}

// The local player places a power plant near its headquarters and the game runs until it stands
// finished; what came of it, or an empty string with the failure in *why.
std::string FirstBuilding(testsupport::DemoMission& mission, std::string* why) {
  const int local = thePlayerTable().local_player;
  auto* hq = dynamic_cast<BHQEconomyMode*>(FindEconomyHQ(local));
  if (!hq) return *why = "no headquarters", std::string();
  BuildingBase* b = testsupport::PlaceFromHeadquarters(hq, "powerplant", hq, kNear);
  if (!b) return *why = "no click within reach of the headquarters placed a power plant", std::string();
  const float placedAt = mission.time;
  testsupport::RunLimits finished = testsupport::RunLimits::Frames(int(kFirstTurns / 0.25f), 0.25f);
  finished.until = [b] { return b->state == Working; };
  const std::string what = Format("power plant at (%d, %d), %d from the headquarters", b->props.x, b->props.y,
                                  int(std::hypot(float(b->props.x - hq->props.x), float(b->props.y - hq->props.y))));
  if (!mission.Run(finished)) {
    const float* stock = thePlayerTable().records[local].resources;
    return *why = what + Format(" not finished after %.0f s: state %d, steel %.0f, energy %.0f, water %.0f",
                                mission.time - placedAt, b->state, stock[RES_STEEL], stock[RES_ENERGY], stock[RES_WATER]),
           std::string();
  }
  return what + Format(", finished after %.0f s", mission.time - placedAt);
}

TEST(NetworkPlacesBuild, AHumanInEveryPlaceOfEveryNetworkMapFinishesAFirstBuildingNearItsHeadquarters) {
  std::ofstream out(testsupport::TestOutputDir("mission") + "/network_places.txt");
  const struct {
    const char* map;
    int places;
  } maps[] = {{"skirmish", 4}, {"Demo Isles", 4}, {"Eight Isles", 8}};
  for (const auto& m : maps)
    for (int place = 0; place < m.places; ++place) {
      const std::string where = Format("%s, place %d", m.map, place);
      SCOPED_TRACE(where);
      testsupport::TempProgramDir dir{true};
      ASSERT_TRUE(testsupport::MountDemoArchive()) << "run `make build` first";
      testsupport::DemoMission mission(MapOptions(m.map));
      ASSERT_TRUE(mission.started);
      GameServer& server = theGameServer();
      testsupport::NetHostAlone host;
      ASSERT_TRUE(HostAloneInPlace(server, host, m.map, place));
      std::string why;
      const std::string done = FirstBuilding(mission, &why);
      EXPECT_FALSE(done.empty()) << why;
      out << where << ": " << (done.empty() ? why : done) << "\n";
      server.EndSession();
    }
}

// Room to build near the headquarters: the cursor positions, in steps of 16 within kNear of it,
// at which the preview judges a power plant good. One site seen by many positions is one building;
// room for several shows as many dozens of positions (each place of Demo Isles has over 800).
int PowerPlantPositions(BHQEconomyMode* hq) {
  const UnitTemplate* t = GetUnitTemplate("powerplant", true);
  if (!t) return -1;
  hq->OnBuildingTabClick(static_cast<int>(t->item_id), 0, 0);
  PlacementState ps = thePlacementState();
  ps.on_terrain = 1;
  int good = 0;
  for (int dz = -kNear; dz <= kNear; dz += 16)
    for (int dx = -kNear; dx <= kNear; dx += 16) {
      if (dx * dx + dz * dz > kNear * kNear) continue;
      ps.cursor[0] = float(hq->props.x + dx);
      ps.cursor[2] = float(hq->props.y + dz);
      PlacementJudgement j;
      if (JudgePlacement(ps, hq->props.owner, &j) && std::find(j.map.begin(), j.map.end(), 0) == j.map.end()) ++good;
    }
  return good;
}

TEST(NetworkPlacesBuild, EveryPlaceOfEveryNetworkMapHasRoomForSeveralBuildingsNearItsHeadquarters) {
  constexpr int kRoom = 64;
  std::ofstream out(testsupport::TestOutputDir("mission") + "/network_places_room.txt");
  const struct {
    const char* map;
    int places;
  } maps[] = {{"skirmish", 4}, {"Demo Isles", 4}, {"Eight Isles", 8}};
  for (const auto& m : maps) {
    testsupport::TempProgramDir dir{true};
    ASSERT_TRUE(testsupport::MountDemoArchive()) << "run `make build` first";
    testsupport::DemoMission mission(MapOptions(m.map));
    ASSERT_TRUE(mission.started);
    for (int place = 0; place < m.places; ++place) {
      SCOPED_TRACE(Format("%s, place %d", m.map, place));
      thePlayerTable().local_player = place;
      auto* hq = dynamic_cast<BHQEconomyMode*>(FindEconomyHQ(place));
      ASSERT_NE(hq, nullptr);
      const int positions = PowerPlantPositions(hq);
      out << m.map << ", place " << place << ": a power plant fits at " << positions << " positions\n";
      EXPECT_GE(positions, kRoom);
    }
  }
}

TEST(NetworkPlacesBuild, MultiStartedOfflineFinishesAFirstBuildingNearTheHeadquarters) {
  testsupport::TempProgramDir dir;
  ASSERT_TRUE(testsupport::MountDemoArchive()) << "run `make build` first";
  testsupport::DemoMission mission(MapOptions("skirmish"));
  ASSERT_TRUE(mission.started);
  std::string why;
  EXPECT_FALSE(FirstBuilding(mission, &why).empty()) << why;
}

TEST(NetworkPlacesBuild, AClickOnAnotherPlayersIsleIsRefusedWithAMessage) {
  testsupport::TempProgramDir dir{true};
  ASSERT_TRUE(testsupport::MountDemoArchive()) << "run `make build` first";
  testsupport::DemoMission mission(MapOptions("skirmish"));
  ASSERT_TRUE(mission.started);
  GameServer& server = theGameServer();
  testsupport::NetHostAlone host;
  ASSERT_TRUE(HostAloneInPlace(server, host, "skirmish", 1));
  auto* hq = dynamic_cast<BHQEconomyMode*>(FindEconomyHQ(1));
  const Entity* neighbours = FindEconomyHQ(0);
  ASSERT_NE(hq, nullptr);
  ASSERT_NE(neighbours, nullptr);
  // The messages in the player's words, not their keys' stand-in.
  TextDatabase& texts = theTextDatabase();
  const bool ownTexts = texts.GetCount() == 0;
  if (ownTexts) {
    ASSERT_GT(texts.LoadTextFile("data\\texts\\game.eng"), 0);
  }
  theMessageLines().Clear();
  // Open flat ground of place 0, west of its steel works: a good place for place 0's own buildings.
  EXPECT_EQ(testsupport::PlaceFromHeadquarters(hq, "powerplant", neighbours, 160), nullptr);
  const std::vector<std::string> lines = theMessageLines().Lines();
  ASSERT_FALSE(lines.empty()) << "the refusal says nothing";
  EXPECT_NE(std::find(lines.begin(), lines.end(), "This land is another player's isle."), lines.end())
      << "the refusal does not say whose land it is: " << lines.front();
  if (ownTexts) texts.Clear();
  server.EndSession();
}

}  // namespace networkplacesbuild
}  // namespace
