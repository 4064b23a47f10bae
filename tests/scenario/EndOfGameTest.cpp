// The end of a game (texts and the statistics dump), the cheat word and key, the player options
// and the unit limit count.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "core/GameState.h"
#include "core/ObjectFactory.h"
#include "core/PlayerTable.h"
#include "gui/MessageLines.h"
#include "net/GameServer.h"
#include "objects/Entity.h"
#include "scenario/EndOfGame.h"
#include "scenario/GameOptions.h"
#include "scenario/GameStateStruct.h"
#include "scenario/UnitCreation.h"
#include "scenario/UnitTemplate.h"
#include "screens/GameView.h"
#include "services/GoalList.h"
#include "services/TextDatabase.h"
#include "support/EntityLists.h"
#include "support/LogCapture.h"
#include "units/UnitClasses.h"

namespace {

// Sets the global game state by hand, calls the end-of-game, cheat, option and unit-limit
// functions directly, and reads their results back from the same globals. The fixture puts a game
// in progress with no session players and empty message and goal lists, then Seats decides who
// plays and whether the game is networked. State carries over from call to call within a test, so
// several steps put theGameState back before the next call. The last test needs no fixture, as it
// only reads a fresh GameOptions.
struct Seat {
  int player, alliance;
};

class EndOfGame : public ::testing::Test {
 protected:
  void SetUp() override {
    testsupport::ResetPlayers();
    // Each text contains its own key, so a check on EndOfGameText shows which key was chosen.
    for (const char* key : {"st_won", "st_lost", "st_allwon", "st_lostcont", "st_alllost"})
      theTextDatabase().SetText(key, (std::string("text of ") + key).c_str());
    theGameServer().NetworkGameActive = 0;
    for (GameServer::SessionPlayer& p : theGameServer().sessionPlayers) p = {};
    theGameState = GS_InGame;
    theMessageLines().Clear();
    theGoalList().Clear();
    ResetCheatInput();
    theGameView().keyStates[56] = theGameView().keyStates[184] = 0;
  }
  void TearDown() override {
    theGameServer().NetworkGameActive = 0;
    for (GameServer::SessionPlayer& p : theGameServer().sessionPlayers) p = {};
    // UnitSpeedSelectionModeAndTurn points this at a vector on its own stack; the server outlives
    // that vector, so the pointer must not stay.
    theGameServer().recordPlayerValues = nullptr;
    theGameView().keyStates[56] = theGameView().keyStates[184] = 0;
    theGoalList().Clear();
    ResetCheatInput();
    theGameState = GS_MainMenu;
  }
  // Human players in their alliances; player 0 is the local one.
  static void Seats(std::initializer_list<Seat> seats, bool network) {
    // Only the listed players are written, so this relies on SetUp having reset the others. In a
    // network game the alliance goes into the session slot as well as the player record.
    for (const Seat& s : seats) {
      thePlayerTable().records[s.player].control = PLAYER_HUMAN;
      thePlayerTable().records[s.player].alliance = s.alliance;
      if (network) theGameServer().sessionPlayers[s.player] = {static_cast<uint8_t>(s.alliance), 1, 0};
    }
    theGameServer().NetworkGameActive = network ? 1 : 0;
  }
  // Feeds one character per call and can collect each return value. Progress through the word is
  // kept between calls, so two Type calls in a row act as one run of typing.
  static void Type(const std::string& text, std::vector<int>* results = nullptr) {
    for (char c : text) {
      const int r = CheatKeyInput(c);
      if (results) results->push_back(r);
    }
  }
  static bool MessageShown(const std::string& text) {
    // The lines are held in one local vector so that begin and end belong to the same object. A
    // line must match whole, and its position does not matter.
    const std::vector<std::string> lines = theMessageLines().Lines();
    return std::find(lines.begin(), lines.end(), text) != lines.end();
  }
};

TEST_F(EndOfGame, SinglePlayerWinsOnAnyDefeatAndLosesOnItsOwn) {
  Seats({{0, 0}, {1, 1}, {2, 1}}, false);
  SetEndOfGameText(1);  // an enemy remains, yet single play ends here
  EXPECT_EQ(EndOfGameText(), "text of st_won");
  EXPECT_EQ(theGameState, GS_Statistics);
  // Put back by hand, so that the second GS_Statistics can only come from the second call.
  theGameState = GS_InGame;
  SetEndOfGameText(-1);
  EXPECT_EQ(EndOfGameText(), "text of st_lost");
  EXPECT_EQ(theGameState, GS_Statistics);
}

TEST_F(EndOfGame, NetworkDefeatsOfTwoAlliances) {
  // Local 0 with ally 1 against 2 and 3.
  Seats({{0, 0}, {1, 0}, {2, 1}, {3, 1}}, true);
  // Ally 1 has not lost yet, so the text is the one for a defeat with the game going on; the last
  // step below repeats the call with the ally gone.
  SetEndOfGameText(-1);
  EXPECT_EQ(EndOfGameText(), "text of st_lostcont");

  theGameState = GS_InGame;
  OnPlayerDefeated(2);  // enemy 3 is still in the game
  EXPECT_EQ(theGameState, GS_InGame);
  // Still the text of the call before: the defeat of one enemy out of two writes none.
  EXPECT_EQ(EndOfGameText(), "text of st_lostcont");
  EXPECT_EQ(thePlayerTable().records[2].lost, 1);

  // Player 2 already carries the lost flag, so with player 3 the whole enemy alliance is out.
  OnPlayerDefeated(3);
  EXPECT_EQ(EndOfGameText(), "text of st_allwon");
  EXPECT_EQ(theGameState, GS_Statistics);

  thePlayerTable().records[1].lost = 1;  // the ally went before us
  theGameState = GS_InGame;
  SetEndOfGameText(-1);
  EXPECT_EQ(EndOfGameText(), "text of st_alllost");
}

TEST_F(EndOfGame, DefeatOutsideThePlayedGameLeavesTheLostFlag) {
  Seats({{0, 0}, {2, 1}, {3, 1}}, true);
  theGameState = GS_Connecting;
  OnPlayerDefeated(2);
  EXPECT_EQ(thePlayerTable().records[2].lost, 0);
}

TEST_F(EndOfGame, NetworkStatisticsDumpThenOwnDefeat) {
  Seats({{0, 0}, {1, 1}}, true);
  GameServer& server = theGameServer();
  // The values follow the index order of resources, while the dump prints by name: index 3 holds
  // 14 and comes first as Aldinium, index 0 holds 11 and comes fourth as Iron.
  const int iron_steel_high_ald_energy_water[6] = {11, 12, 13, 14, 15, 16};
  std::copy(std::begin(iron_steel_high_ald_energy_water), std::end(iron_steel_high_ald_energy_water),
            server.playerStatistics[1].resources);
  server.playerStatistics[1].created[2] = 7;
  server.playerStatistics[1].destroyed[5] = 3;
  // Must exist before the dump is printed, or there is nothing to search.
  testsupport::LogCapture log;
  PrintGameStatistics();
  const std::string& t = log.text;
  EXPECT_NE(t.find("\n---------------------------------------  S T A T I S T I C ------------------------------------------"),
            std::string::npos);
  const std::string player1 = "\n\n * Player ID == 1 \nAldinium............ 14\nEnergy.............. 15"
                              "\nHighSteel........... 13\nIron................ 11\nSteel............... 12"
                              "\nWater............... 16\nCreated unit type 0    == 0  ";
  EXPECT_NE(t.find(player1), std::string::npos) << t;
  EXPECT_NE(t.find("\nCreated unit type 2    == 7  \nDestroyed unit type 2  == 0\n "), std::string::npos);
  // Type 5 is the last pair in a player's block: a line with one space and a rule of 100 dashes
  // follow it.
  EXPECT_NE(t.find("\nDestroyed unit type 5  == 3\n \n" + std::string(100, '-')), std::string::npos);
  EXPECT_NE(t.find(" * Player ID == 0 "), std::string::npos);
  EXPECT_EQ(t.find(" * Player ID == 2 "), std::string::npos);  // no one sits there
  // In a network game the dump also counts as the local defeat. Player 0 has no ally here, so the
  // text is st_alllost and not st_lostcont.
  EXPECT_EQ(EndOfGameText(), "text of st_alllost");
  // Neither SetUp nor TearDown clears the statistics, so the test empties the entry it filled.
  server.playerStatistics[1] = {};
}

TEST_F(EndOfGame, SinglePlayerStatisticsLoseTheMission) {
  Seats({{0, 0}, {1, 1}}, false);
  // The same call in single play ends in GS_MissionLost, whereas SetEndOfGameText(-1) leads to
  // GS_Statistics.
  PrintGameStatistics();
  EXPECT_EQ(theGameState, GS_MissionLost);
}

TEST_F(EndOfGame, CheatWordTogglesInAnyCaseAfterAnyPrefix) {
  std::vector<int> results;
  Type("abcdefghijkl", &results);  // twelve characters first: the word wraps round the ring
  Type("qUoRbEx", &results);
  // Of the 19 results only the last, for the final x, may be 1.
  EXPECT_EQ(std::count(results.begin(), results.end(), 1), 1);
  EXPECT_EQ(results.back(), 1);
  EXPECT_TRUE(CheatModeOn());
  EXPECT_TRUE(MessageShown("Cheats activated"));

  Type("QUORBEX");
  EXPECT_FALSE(CheatModeOn());
  EXPECT_TRUE(MessageShown("Cheats deactivated"));

  // Six right letters and a wrong seventh; cheats are off at this point, so a false match would
  // turn them on.
  Type("Quorbe");
  Type("y");
  EXPECT_FALSE(CheatModeOn());
  // 'q' + 0x100 has the same low byte as 'q'. Were it cut to a char it would count as the first
  // letter, and the "uorbex" that follows would complete the word.
  EXPECT_EQ(CheatKeyInput('q' + 0x100), 0);  // a wide character is no letter of the word
  Type("uorbex");
  EXPECT_FALSE(CheatModeOn());
}

TEST_F(EndOfGame, AltMEndsTheMissionOnlyWithCheatsInSinglePlay) {
  // The first row meets every condition, and each later row breaks exactly one of them. The value
  // of fired is both the expected return and the switch for the side effects checked below.
  struct Case {
    const char* name;
    bool cheats, network, alt;
    int state, code;
    int fired;
  } cases[] = {
      {"fires", true, false, true, GS_InGame, 50, 1},
      {"cheats off", false, false, true, GS_InGame, 50, 0},
      {"network game", true, true, true, GS_InGame, 50, 0},
      {"no Alt", true, false, false, GS_InGame, 50, 0},
      {"other key", true, false, true, GS_InGame, 49, 0},
      {"not in game", true, false, true, GS_Statistics, 50, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The word toggles, so cheats left on by the row before would be switched off by typing it
    // again, and the "cheats off" row would start with them on.
    ResetCheatInput();
    if (c.cheats) Type("quorbex");
    // Both goals are added afresh for each row, as a row that fires leaves them reached.
    theGoalList().Clear();
    theGoalList().Add("goal_a");
    theGoalList().Add("goal_b");
    theMessageLines().Clear();
    theGameServer().NetworkGameActive = c.network;
    theGameView().keyStates[184] = c.alt ? 1 : 0;
    theGameState = c.state;
    EXPECT_EQ(CheatMissionEnd(c.code, 1), c.fired);
    EXPECT_EQ(theGoalList().AllReached(), c.fired == 1);
    EXPECT_EQ(MessageShown("Cheat - mission end"), c.fired == 1);
    EXPECT_EQ(theGameState, c.fired ? GS_MissionWon : c.state);
  }
}

TEST_F(EndOfGame, UnitSpeedSelectionModeAndTurn) {
  Seats({{0, 0}, {1, 1}}, false);
  std::vector<GameServer::PlayerValueRecord> sent;
  theGameServer().recordPlayerValues = &sent;
  SetLocalUnitSpeed(3);
  EXPECT_EQ(theGameOptions().unitSpeed, 3);
  // A speed out of range becomes 0 instead of being clamped or ignored. It is still sent, and the
  // record carries the stored 0, not the 7.
  SetLocalUnitSpeed(7);
  EXPECT_EQ(theGameOptions().unitSpeed, 0);
  EXPECT_EQ(thePlayerTable().records[0].unit_speed, 0);
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[1].player, 0);
  EXPECT_EQ(sent[1].kind, 0);
  EXPECT_EQ(sent[1].value, 0);

  PlayerRecord& remote = thePlayerTable().records[1];
  // The arguments are player, kind and value; kind 0 is the unit speed, the same kind that
  // SetLocalUnitSpeed sends.
  ApplyPlayerUnitSpeed(1, 0, 2);
  EXPECT_EQ(remote.unit_speed, 2);
  ApplyPlayerUnitSpeed(1, 1, 3);  // another kind of value
  EXPECT_EQ(remote.unit_speed, 2);
  ApplyPlayerUnitSpeed(1, 0, 9);
  EXPECT_EQ(remote.unit_speed, 0);
  // Set to a value other than the echoed 3, so that an applied echo would show.
  thePlayerTable().records[0].unit_speed = 1;
  ApplyPlayerUnitSpeed(0, 0, 3);  // our own echo
  EXPECT_EQ(thePlayerTable().records[0].unit_speed, 1);

  SetUnitSelectionMode(2);
  // Unlike the unit speed, a mode out of range is ignored and the old one stays.
  SetUnitSelectionMode(3);
  SetUnitSelectionMode(-1);
  EXPECT_EQ(theGameOptions().unitSelectionMode, 2);
  // The options and the turn word are global and not covered by TearDown, so the test restores
  // both itself.
  theGameOptions() = GameOptions{};

  theGameStateStruct().turnWord = 1;
  EXPECT_TRUE(IsAllianceOnTurn(1));
  EXPECT_FALSE(IsAllianceOnTurn(0));
  EXPECT_FALSE(IsAllianceOnTurn(13));
  theGameStateStruct().turnWord = 0;
}

TEST_F(EndOfGame, UnitLimitCountsLivingUnitsOnly) {
  RegisterUnitClasses();
  // These templates live on the stack while the global lists hold their addresses, so the lists
  // must be emptied before the test returns.
  UnitTemplate tank, creator, mine, building;
  auto add = [](UnitTemplate& t, const char* name, int kind, int type) {
    t.name = name;
    t.class_name = GetClassNameByType(type);
    t.kind = kind;
    t.type_id = type;
    theTemplateLists().Push(kind, &t);
  };
  add(tank, "tank", TEMPLATE_UNIT, 33);
  add(creator, "creator", TEMPLATE_UNIT, 10);
  add(mine, "mine", TEMPLATE_UNIT, 80);
  add(building, "ore_mine", TEMPLATE_BUILDING, 48);
  for (const UnitTemplate* t : {&creator, &mine, &building}) EXPECT_FALSE(CountsAgainstUnitLimit(t)) << t->name;
  EXPECT_TRUE(CountsAgainstUnitLimit(&tank));

  Entity* living = CreateUnit("tank", 3, kNoEntityId);
  Entity* dying = CreateUnit("tank", 3, kNoEntityId);
  ASSERT_TRUE(living && dying && CreateUnit("creator", 3, kNoEntityId));
  // A destruction time above zero marks the unit as dying, though it is still in the entity list.
  dying->props.destruction_time = 1.0f;
  thePlayerTable().records[3].unit_limit_count = -1;
  // Player 3 owns two tanks and a creator: the dying tank and the creator drop out, which leaves
  // 1.
  EXPECT_EQ(CountUnitsForLimit(3), 1);
  // Entities go first, while the templates they were made from are still listed.
  testsupport::DeleteAllEntities();
  theTemplateLists().Clear();
}

TEST(GameOptionsStart, Values) {
  const GameOptions o;
  // The constructor takes doubles, so options of different arithmetic types convert on the call
  // and fit one table.
  struct Row {
    Row(const char* n, double v, double s) : name(n), value(v), start(s) {}
    const char* name;
    double value, start;
  };
  const Row table[] = {
      Row("turnTimePreset", o.turnTimePreset, 0),
      Row("mpGameSpeed", o.mpGameSpeed, 0),
      Row("MPUnitLimit", o.MPUnitLimit, -1),
      Row("autoPause", o.autoPause, 0),
      Row("lowWaterMark", o.lowWaterMark, 60),
      Row("highWaterMark", o.highWaterMark, 90),
      Row("wheelup", o.wheelup, 1),
      Row("speedUp", o.speedUp, 0),
      Row("airmark", o.airmark, 2),
      Row("unitMessages", o.unitMessages, 1),
      Row("difficulty", o.difficulty, 0),
      Row("water_quality", o.water_quality, 0),
      Row("video_size", o.video_size, 1),
      Row("buildDelay", o.buildDelay, 0),
      Row("mover", o.mover, 0),
      Row("invertx", o.invertx, 0),
      Row("inverty", o.inverty, 0),
      Row("camera_fx", o.camera_fx, 1),
      Row("unit_bars", o.unit_bars, 0),
      Row("mouse_yax", o.mouse_yax, 0),
      Row("cam_center", o.cam_center, 0),
      Row("mouse_sensitivity", o.mouse_sensitivity, 1),
      Row("unitSpeed", o.unitSpeed, 0),
      Row("cammode", o.cammode, 0),
      Row("autoMove", o.autoMove, 1),
      Row("cam_dyn", o.cam_dyn, 1),
      Row("show_unit_ranges", o.show_unit_ranges, 1),
      Row("stratcam", o.stratcam, 1),
      Row("unitSelectionMode", o.unitSelectionMode, 0),
  };
  // The comparison is exact, which works because every start value is a small whole number that a
  // double holds without rounding.
  for (const auto& row : table) EXPECT_EQ(row.value, row.start) << row.name;
}

}  // namespace
