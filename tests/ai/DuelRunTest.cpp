// The headless mission runner: the AI duel with two computer players and no human one, frames of
// the game's own driver on fixed clock steps, and a run whose condition never holds failing at
// its frame bound.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "ai/EAIController.h"
#include "core/EntityLookups.h"
#include "core/PlayerTable.h"
#include "scenario/GameStateStruct.h"
#include "services/GameConstants.h"
#include "support/DemoDevice.h"
#include "support/DemoMission.h"
#include "support/TestSupport.h"
#include "support/TopView.h"
#include "terrain/Grid.h"

namespace {

TEST(DuelRun, TwoComputerPlayersRunHeadlessAndTheRunIsSaved) {
  testsupport::TempProgramDir dir;
  ASSERT_TRUE(testsupport::MountDemoArchive()) << "run `make build` first";
  testsupport::DemoMissionOptions options;
  options.mission = "ai_duel";
  options.constants = {{"EaiResourcesCheat", 1}};
  std::filesystem::remove(testsupport::TestOutputDir("ai/duel_start") + "/eai.log");
  {
    testsupport::DemoMission duel(options);
    ASSERT_TRUE(duel.started);
    EXPECT_EQ(EaiResourcesCheat, 1);
    PlayerTable& players = thePlayerTable();
    EXPECT_EQ(players.local_player, 0);
    EXPECT_EQ(players.records[0].control, PLAYER_COMPUTER);
    EXPECT_EQ(players.records[1].control, PLAYER_COMPUTER);
    ASSERT_NE(FindEconomyHQ(0), nullptr);
    ASSERT_NE(FindEconomyHQ(1), nullptr);
    // The three isles: the west one is 0, the east one 1, the rock 10.
    for (int isle : {0, 1, 10}) EXPECT_GT(testsupport::TopView::OfIsle(isle, 1).width(), 0) << isle;

    // Half a minute of game time in steps of a tenth, fast-forwarded.
    ASSERT_TRUE(duel.Run(testsupport::RunLimits::Frames(300, 0.1f, true)));
    EXPECT_EQ(duel.frames, 300);
    // The economy ticks for both players though neither is human.
    for (int p : {0, 1}) {
      ASSERT_NE(players.records[p].economy, nullptr);
      EXPECT_GT(players.records[p].economy->ticks, 0) << p;
    }

    testsupport::TopView view = testsupport::TopView::OfIsle(-1, 2);
    view.DrawTerrain();
    view.DrawEntities();
    const std::string out = duel.SaveRun("duel_start", view, "The AI duel after 300 frames.\n");
    ASSERT_FALSE(out.empty());
    int hx, hy;
    EntityTile(FindEconomyHQ(1), &hx, &hy);
    EXPECT_EQ(view.At(hx, hy), testsupport::TopView::OwnerColour(1));
  }
  // The constant is back, and the logs lie beside the picture.
  EXPECT_EQ(EaiResourcesCheat, 0);
  EXPECT_TRUE(std::filesystem::exists(testsupport::TestOutputDir("ai/duel_start") + "/eai.log"));
}

TEST(DuelRun, ARunWhoseConditionNeverHoldsFailsAtItsBound) {
  testsupport::TempProgramDir dir;
  ASSERT_TRUE(testsupport::MountDemoArchive()) << "run `make build` first";
  testsupport::DemoMission m1{testsupport::DemoMissionOptions()};
  ASSERT_TRUE(m1.started);
  testsupport::RunLimits never = testsupport::RunLimits::Frames(20, 0.05f);
  never.until = [] { return false; };
  const ::testing::AssertionResult r = m1.Run(never);
  EXPECT_FALSE(r);
  EXPECT_NE(std::string(r.message()).find("bound of 20 frames"), std::string::npos) << r.message();
  EXPECT_EQ(m1.frames, 20);
  // A turn count that is not reached within the bound fails the same way.
  testsupport::RunLimits turns = testsupport::RunLimits::Frames(5, 0.05f);
  turns.turns = 1000;
  EXPECT_FALSE(m1.Run(turns));
}

}  // namespace
