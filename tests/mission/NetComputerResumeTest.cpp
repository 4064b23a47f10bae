// A network game of the host and two computer players on "skirmish" (as the room starts it: the
// host alone in alliance 0, the computers in alliance 1), saved on the network while the computers
// have the turn, and resumed by the host as the room's start does: the computer players play the
// saved turn and end it themselves, as they did their turn before the save, long before the turn's
// limit.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>

#include "core/GameState.h"
#include "net/GameRoom.h"
#include "net/GameServer.h"
#include "net/NetSaveInfo.h"
#include "platform/fs/Fs.h"
#include "scenario/GameStateStruct.h"
#include "support/DemoMission.h"
#include "support/NetHostAlone.h"
#include "support/TestSupport.h"

namespace {
// Unity batches put this file beside the other tests of the folder.
namespace netcomputerresume {

// The room's start on the host, with ten minutes of game time a turn: 6000 frames of the runs below.
void HostWithComputers(GameServer& server) {
  testsupport::HostSkirmishWithComputers(server);
  server.lobbyTurnMinutes = 10;
}

TEST(NetComputerResume, TheComputersTurnOfAResumedGameIsPlayedAndEndedByTheComputers) {
  testsupport::TempProgramDir dir{true};
  ASSERT_TRUE(testsupport::MountDemoArchive()) << "run `make build` first";
  testsupport::DemoMissionOptions options;
  options.scenario = "multi";
  options.mission = "skirmish";
  testsupport::DemoMission mission(options);
  ASSERT_TRUE(mission.started);
  GameServer& server = theGameServer();
  const testsupport::NetHostAlone host;
  HostWithComputers(server);
  ASSERT_EQ(server.StartMission(nullptr, nullptr, nullptr), 0);
  ASSERT_TRUE(server.missionRunning);
  GameStateStruct& gs = theGameStateStruct();
  auto computersEnded = [&gs] { return gs.TurnAlliance() == 0; };

  // The host ends its turn at once; the computers' turn is saved at its start.
  ASSERT_EQ(gs.TurnAlliance(), 0);
  server.EndTurn(0, -1);
  ASSERT_EQ(gs.TurnAlliance(), 1);
  theGameState = GS_NetworkSave;
  server.RequestNetSave();
  // Nothing moves and nothing flies: the next update writes it.
  server.PeriodicUpdate();
  ASSERT_EQ(server.savePhase, 0);
  ASSERT_EQ(theGameState, GS_InGame);
  ASSERT_TRUE(pfs::Exists("save\\network\\skirmish\\control"));
  ASSERT_EQ(gs.TurnAlliance(), 1);
  // The game goes on: the computers end that turn by themselves.
  testsupport::RunLimits untilEnded = testsupport::RunLimits::Frames(3000);
  untilEnded.until = computersEnded;
  ASSERT_TRUE(mission.Run(untilEnded)) << "the computers' turn before the save";
  server.EndSession();

  // Resumed by the host alone, as the room's start loads it.
  HostWithComputers(server);
  theResumedNetSave() = std::make_unique<NetSaveInfo>();
  theResumedNetSave()->saveName = "skirmish";
  server.SendLoadMission();
  ASSERT_TRUE(server.missionRunning);
  ASSERT_EQ(gs.TurnAlliance(), 1);
  ASSERT_TRUE(mission.Run(untilEnded)) << "the resumed computers' turn";
}

}  // namespace netcomputerresume
}  // namespace
