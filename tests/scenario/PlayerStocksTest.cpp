// The computer players' stocks of a saved game: written beside game_data.def, read back by the
// mission loader of a loaded game, each bad line skipped with a log line.
#include <gtest/gtest.h>

#include <string>

#include "core/PlayerTable.h"
#include "net/GameServer.h"
#include "platform/fs/Fs.h"
#include "scenario/MissionServices.h"
#include "scenario/PlayerStocksFile.h"
#include "scenario/ScenarioList.h"
#include "support/EntityLists.h"
#include "support/LogCapture.h"
#include "support/TestSupport.h"

namespace {

constexpr const char* kHeader = "#\n# File generated with fast script technology. Do not edit.\n#\n\n";
// What Reset gives every player.
constexpr float kDefaults[RES_COUNT] = {100.0f, 100.0f, 40000.0f, 0.0f, 80000.0f, 400.0f};

class PlayerStocks : public ::testing::Test {
 protected:
  void SetUp() override {
    testsupport::ResetPlayers();
    theGameServer().NetworkGameActive = false;
    theCurrentScenario() = nullptr;
    dir.WriteFile("save/work/keep", std::string());
    // Player 0 plays here, 1 and 2 are computer players, 3 stays passive.
    dir.WriteFile("data/scenarios/m/m/mission.def",
                  "resource {\n\tplayer_control \"Human\" 0 0;\n\tplayer_control \"Computer\" 1 1;\n"
                  "\tplayer_control \"Computer\" 2 1;\n}\n");
  }
  void TearDown() override {
    UnloadMission(true);
    theMissionLoader().continuation = false;
  }
  static PlayerRecord& Player(int p) { return thePlayerTable().records[p]; }
  static void SetStocks(int p, std::initializer_list<float> values) {
    int r = 0;
    for (float v : values) Player(p).resources[r++] = v;
  }
  static void ExpectStocks(int p, const float (&want)[RES_COUNT], const char* what) {
    for (int r = 0; r < RES_COUNT; ++r) EXPECT_EQ(Player(p).resources[r], want[r]) << what << ": player " << p << " stock " << r;
  }
  // Players 0-2 in the control the mission gives them.
  static void MissionControl() {
    Player(0).control = PLAYER_HUMAN;
    Player(1).control = PLAYER_COMPUTER;
    Player(2).control = PLAYER_COMPUTER;
  }
  testsupport::TempProgramDir dir;
  testsupport::LogCapture capture;
  const std::string& log = capture.text;
};

TEST_F(PlayerStocks, ComputerPlayersGetTheirStocksBackOnlyInALoadedGame) {
  MissionControl();
  SetStocks(0, {1.0f, 2.0f, 3.0f, 4.0f, 5.0f, 6.0f});
  SetStocks(1, {1234.5f, 0.25f, 98765.125f, 0.0f, 3.75f, 512.0f});
  SetStocks(2, {7.0f, 8.0f, 9.0f, 10.0f, 11.0f, 12.0f});
  SetStocks(3, {70.0f, 80.0f, 90.0f, 10.0f, 11.0f, 12.0f});
  ASSERT_EQ(SavePlayerStocks("save\\work", false), 0);
  // Neither the local player (game_data.def has those) nor the passive ones.
  EXPECT_EQ(dir.ReadFile("save/work/player_stocks.def"),
            std::string(kHeader) + "1 1234.500000 0.250000 98765.125000 0.000000 3.750000 512.000000\n"
                                   "2 7.000000 8.000000 9.000000 10.000000 11.000000 12.000000\n");
  const float one[RES_COUNT] = {1234.5f, 0.25f, 98765.125f, 0.0f, 3.75f, 512.0f};
  const float two[RES_COUNT] = {7.0f, 8.0f, 9.0f, 10.0f, 11.0f, 12.0f};

  struct Case {
    const char* what;
    const char* saveDir;
    bool continuation;
    bool file;
    bool restored;
  } cases[] = {
      {"a loaded game", "save\\work", false, true, true},
      // A save of an older build.
      {"a loaded game without the file", "save\\work", false, false, false},
      // The next campaign mission starts its computer players afresh.
      {"a campaign continuation", "save\\work", true, true, false},
      // save\work keeps the last game: a new mission must not take its stocks.
      {"a new mission", nullptr, false, true, false},
  };
  const std::string saved = dir.ReadFile("save/work/player_stocks.def");
  for (const Case& c : cases) {
    if (c.file)
      dir.WriteFile("save/work/player_stocks.def", saved);
    else
      ASSERT_TRUE(pfs::Delete("save\\work\\player_stocks.def"));
    theMissionLoader().continuation = c.continuation;
    ASSERT_EQ(LoadMission("m", c.saveDir), 0) << c.what;
    ASSERT_EQ(Player(1).control, PLAYER_COMPUTER) << c.what;
    ExpectStocks(1, c.restored ? one : kDefaults, c.what);
    ExpectStocks(2, c.restored ? two : kDefaults, c.what);
    ExpectStocks(0, kDefaults, c.what);
    ExpectStocks(3, kDefaults, c.what);
  }
}

TEST_F(PlayerStocks, BadLinesAreSkippedOneByOne) {
  MissionControl();
  Player(4).control = PLAYER_COMPUTER;
  // Every bad line names player 2, which has no good line: a line taken in part would show.
  struct Bad {
    const char* line;
    const char* logged;
  } bad[] = {
      {"0 5 5 5 5 5 5", "player 0 is the local player"},
      {"13 5 5 5 5 5 5", "player 13 is outside 0-12"},
      {"-1 5 5 5 5 5 5", "player -1 is outside 0-12"},
      {"3 5 5 5 5 5 5", "player 3 is passive"},
      {"2 5 5 5 5 5", "6 numbers instead of 7"},
      {"2 5 5 5 5 5 5 5", "8 numbers instead of 7"},
      {"2 5 nan 5 5 5 5", "stock 2 \"nan\""},
      {"2 5 5 inf 5 5 5", "stock 3 \"inf\""},
      {"2 5 5 5 -0.5 5 5", "stock 4 \"-0.5\""},
      {"2 5 5 5 5 1e39 5", "stock 5 \"1e39\""},
      {"2 5 5 5 5 5 5,5", "stock 6 \"5,5\""},
      {"2.0 5 5 5 5 5 5", "the player is not a whole number"},
      {"2 5 5 5 5 5 0x10", "stock 6 \"0x10\""},
  };
  std::string text = std::string(kHeader) + "1 10 20 30 40 50 60\n";
  for (const Bad& b : bad) text += std::string(b.line) + "\n";
  text += "2 " + std::string(400, '5') + " 1 1 1 1 1\r\n";
  text += "\t4 +1.5 2.5 3.5 4.5 5.5 6.5\r\n";
  dir.WriteFile("save/work/player_stocks.def", text);

  EXPECT_EQ(LoadPlayerStocks("save\\work"), 2);
  const float one[RES_COUNT] = {10.0f, 20.0f, 30.0f, 40.0f, 50.0f, 60.0f};
  const float four[RES_COUNT] = {1.5f, 2.5f, 3.5f, 4.5f, 5.5f, 6.5f};
  ExpectStocks(1, one, "good line");
  ExpectStocks(4, four, "good line with CR LF");
  ExpectStocks(2, kDefaults, "bad lines");
  ExpectStocks(0, kDefaults, "local player");
  ExpectStocks(3, kDefaults, "passive player");
  // The header takes lines 1-4 and the first good line line 5.
  int lineNo = 6;
  for (const Bad& b : bad) {
    const std::string want = testsupport::Format("player_stocks.def: line %d skipped: ", lineNo++) + b.logged;
    EXPECT_NE(log.find(want), std::string::npos) << want;
  }
  EXPECT_NE(log.find(testsupport::Format("player_stocks.def: line %d skipped: 412 characters", lineNo)),
            std::string::npos);
}

TEST_F(PlayerStocks, AFileTooLargeIsRefusedWhole) {
  MissionControl();
  dir.WriteFile("save/work/player_stocks.def", "1 10 20 30 40 50 60\n" + std::string(5 << 20, '#'));
  EXPECT_EQ(LoadPlayerStocks("save\\work"), -2);
  ExpectStocks(1, kDefaults, "refused file");
}

TEST_F(PlayerStocks, AContinuationSaveLeavesNoFile) {
  MissionControl();
  ASSERT_EQ(SavePlayerStocks("save\\work", false), 0);
  ASSERT_TRUE(pfs::Exists("save\\work\\player_stocks.def"));
  EXPECT_EQ(SavePlayerStocks("save\\work", true), 0);
  EXPECT_FALSE(pfs::Exists("save\\work\\player_stocks.def"));
  // A directory that cannot take the file fails the save and says so.
  EXPECT_LT(SavePlayerStocks("save\\nowhere", false), 0);
  EXPECT_NE(log.find("SavePlayerStocks: cannot write save\\nowhere\\player_stocks.def"), std::string::npos);
}

}  // namespace
