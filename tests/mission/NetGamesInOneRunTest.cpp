// Network games played one after the other in one program run, as a guest that stays in its
// program plays them: each game's statistics count from zero, a place set to "Not used" in the
// room is left out of the statistics screen once the session is over (whatever name its record
// still holds from an earlier game), and each game's view starts the same, whatever
// camera angles and height the earlier game left.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "core/PlayerTable.h"
#include "net/GameServer.h"
#include "screens/GameView.h"
#include "screens/StatisticsScreen.h"
#include "support/DemoMission.h"
#include "support/NetHostAlone.h"
#include "support/TestSupport.h"

namespace {
// Unity batches put this file beside the other tests of the folder.
namespace netgamesinonerun {

int Built(const GameServer::PlayerStatistics* s) {
  if (!s) return -1;
  int n = s->buildingsCreated;
  for (int c : s->created) n += c;
  return n;
}

TEST(NetGamesInOneRun, EachGameCountsFromZeroLeavesOutPlacesNotUsedAndStartsWithAFreshView) {
  testsupport::TempProgramDir dir{true};
  ASSERT_TRUE(testsupport::MountDemoArchive()) << "run `make build` first";
  testsupport::DemoMissionOptions options;
  options.scenario = "multi";
  options.mission = "skirmish";
  testsupport::DemoMission mission(options);
  ASSERT_TRUE(mission.started);

  GameServer& server = theGameServer();
  const testsupport::NetHostAlone host;

  // Two games as the room starts them: the host (player 0) and computer players 1 and 3; place 2
  // is set to "Not used".
  int built[2] = {-1, -1};
  float startView[2][3] = {};
  for (int game = 0; game < 2; ++game) {
    SCOPED_TRACE("game " + std::to_string(game + 1));
    testsupport::HostSkirmishWithComputers(server);
    // The view as the game before left it: the first game starts from a fresh program's, the
    // second from one turned, tilted and close to the ground.
    GameView& view = theGameView();
    const GameView fresh;
    view.yaw = game == 0 ? fresh.yaw : 2.5f;
    view.pitch = game == 0 ? fresh.pitch : 0.3f;
    view.heightAboveTerrain = game == 0 ? fresh.heightAboveTerrain : 20.0f;
    view.orientationOverride = game != 0;
    ASSERT_EQ(server.StartMission(nullptr, nullptr, nullptr), 0);
    ASSERT_TRUE(server.missionRunning);
    EXPECT_FALSE(view.orientationOverride);
    startView[game][0] = view.yaw;
    startView[game][1] = view.pitch;
    startView[game][2] = view.GetCameraHeight();
    built[game] = Built(server.GetPlayerStatistics(0)) + Built(server.GetPlayerStatistics(1)) +
                  Built(server.GetPlayerStatistics(3));
    ASSERT_GT(built[game], 0);
    // The place not used still holds the name that an earlier game gave its record.
    thePlayerTable().records[2].name = "peer2";
    server.EndSession();
    ASSERT_EQ(server.NetworkGameActive, 0);
    // The statistics screen comes after the session: the game's places, and no other.
    for (int p : {0, 1, 3}) EXPECT_NE(server.GetPlayerStatistics(p), nullptr) << p;
    EXPECT_EQ(server.GetPlayerStatistics(2), nullptr);
    for (int section = 0; section < 3; ++section) {
      StatSection s;
      BuildStatSection(section, &s);
      EXPECT_STREQ(s.names[2], "-") << "section " << section;
      for (int c = 0; c < 6; ++c) EXPECT_STREQ(s.values[c][2], "") << "section " << section;
      EXPECT_STRNE(s.values[0][1], "") << "section " << section;
    }
  }
  // The second game counted what it made, not the first's too.
  EXPECT_EQ(built[1], built[0]);
  // Each game's view started the same, whatever the game before left.
  for (int i = 0; i < 3; ++i) EXPECT_FLOAT_EQ(startView[1][i], startView[0][i]) << "view value " << i;
}

}  // namespace netgamesinonerun
}  // namespace
