// The mission directory's text files and the saved game data: res, sounds, snd_cache,
// briefing.def, mission.def, game_data.def and event_flags.def.
#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "ai/AITSettings.h"
#include "core/PlayerTable.h"
#include "net/GameServer.h"
#include "platform/fs/Fs.h"
#include "services/FileLibrary.h"
#include "render/MapEnvironment.h"
#include "scenario/BriefingPlayer.h"
#include "scenario/GameOptions.h"
#include "scenario/GameStateStruct.h"
#include "scenario/MissionRes.h"
#include "scenario/MissionServices.h"
#include "screens/LoadingScreen.h"
#include "services/GameRandom.h"
#include "services/LogCapture.h"
#include "sound/SoundManager.h"
#include "support/TestSound.h"
#include "support/TestSupport.h"
#include "terrain/Grid.h"
#include "terrain/GridCluster.h"

namespace {

std::string Res(const std::string& lines) { return "resource {\n" + lines + "}\n"; }

class MissionRes : public ::testing::Test {
 protected:
  void SetUp() override {
    thePlayerTable().Create();
    for (int i = 0; i < PlayerTable::kPlayers; ++i) thePlayerTable().get(i)->Reset();
    thePlayerTable().local_player = 0;
    theGameStateStruct() = GameStateStruct();
    theMissionLoader().continuation = false;
    theGameServer().NetworkGameActive = false;
    env_ = theMapEnvironment();
  }
  void TearDown() override {
    theGrid = nullptr;
    grid_.reset();
    theMapEnvironment() = env_;
    theGameStateStruct() = GameStateStruct();
    theMissionLoader().continuation = false;
    theGameServer().NetworkGameActive = false;
    theGameOptions().soundCache = false;
    theAITSettings().Reset();
  }
  void Write(const std::string& name, const std::string& text) { dir.WriteFile("m/" + name, text); }
  static PlayerRecord& P(int i) { return *thePlayerTable().get(i); }
  Grid& MakeGrid() {
    grid_ = std::make_unique<Grid>("m", "m", "default");
    theGrid = grid_.get();
    return *grid_;
  }

  testsupport::TempProgramDir dir;
  LogCapture log;
  testsupport::TestSound sound;
  MapEnvironment env_;
  std::unique_ptr<Grid> grid_;
};

TEST_F(MissionRes, ResConversions) {
  Write("res", Res("start_resources 1 2 3 4 5;\n"
                   "surface_ambient 250 0 0;\n"
                   "sun_rot 180;\n"
                   "day_time 1000 0.25;\n"
                   "times 0.1 0.2 0.7 0.8;\n"
                   "cloud_layer 1 2 3 \"a\" 5 5 100;\n"
                   "cloud_layer 1 2 3 \"b\" 5 9 200;\n"
                   "cloud_layer 1 2 3 \"c\" 0 1 300;\n"
                   "tileset \"rocky\";\n"
                   "add_isle \"isle3\" 3;\n"
                   "music \"theme\";\n"));
  P(0).resources[RES_IRON] = 77;
  std::string tileset;
  theLoadingProgress().value = 0.3f;
  LoadMissionRes("m", "m", &tileset, 0.12f);
  EXPECT_NEAR(theLoadingProgress().value, 0.42f, 1e-5f);  // the span over the file's commands
  const float* r = P(0).resources;
  // The file's order is amounts 5, 2, 3, 4, 6 (and 1 when given): iron stays.
  EXPECT_EQ(r[RES_ENERGY], 1);
  EXPECT_EQ(r[RES_ALDINIUM], 2);
  EXPECT_EQ(r[RES_STEEL], 3);
  EXPECT_EQ(r[RES_SPECIAL_STEEL], 4);
  EXPECT_EQ(r[RES_WATER], 5);
  EXPECT_EQ(r[RES_IRON], 77);
  const MapEnvironment& env = theMapEnvironment();
  EXPECT_FLOAT_EQ(env.surface_ambient[0], 1.0f);
  EXPECT_FLOAT_EQ(env.surface_ambient[1], 24.0f / 255.0f);
  EXPECT_FLOAT_EQ(env.surface_ambient[2], 24.0f / 255.0f);
  EXPECT_FLOAT_EQ(env.sun_rot, 3.14159265f / 2.0f);
  EXPECT_FLOAT_EQ(env.times[2], 700.0f);  // fractions of the day become seconds
  // "a" (equal fade edges) is overwritten by "b"; sorted highest first.
  ASSERT_EQ(env.layer_count, 2);
  EXPECT_FLOAT_EQ(env.cloud_layers[env.layer_order[0]].height, 300.0f);
  EXPECT_FLOAT_EQ(env.cloud_layers[env.layer_order[1]].height, 200.0f);
  EXPECT_EQ(tileset, "rocky");
  EXPECT_EQ(P(3).isle_directory, "isle3");
  EXPECT_EQ(theMissionRes().music, "theme");
}

TEST_F(MissionRes, BrokenResKeepsDefaults) {
  Write("res", "resource { day_time 5 ");
  std::string tileset = "x";
  LoadMissionRes("m", "demo", &tileset, 0);
  EXPECT_EQ(log.Count("Map demo has invalid res file\n"), 1) << log.Text();
  EXPECT_EQ(log.Count("Parser exited with syntax error: "), 1);
  EXPECT_EQ(tileset, "default");
  Write("res", Res("") + Res(""));
  LoadMissionRes("m", "demo", &tileset, 0);
  EXPECT_EQ(log.Count("res file has invalid block count: 2\n"), 1) << log.Text();
}

TEST_F(MissionRes, RefillMinesOnlyOnContinuation) {
  Write("res", Res("refill_mines;\n"));
  for (bool continuation : {false, true}) {
    theMissionLoader().continuation = continuation;
    LoadMissionRes("m", "m", nullptr, 0);
    EXPECT_EQ(theRefillMines(), continuation);
  }
}

TEST_F(MissionRes, MissionDefPlayersFlagsAndLimits) {
  MakeGrid();
  Write("mission.def", Res("player_control \"Human\" 0 0;\n"
                           "player_control \"Computer\" 3 1;\n"
                           "erase_all 3;\n"
                           "undestroyable_ehq 0;\n"
                           "limit_border x_left 10;\n"
                           "limit_border Y_BOTTOM 20;\n"
                           "turn_time_limit 3 30 90;\n"
                           "set_average_level 3 2;\n"
                           "tai_setting \"tai_max_unit_count\" 2 40;\n"
                           "tai_setting \"tai_max_unit_count\" 7 41;\n"
                           "set_tai_flag \"no_eisle_attack\";\n"
                           "multiplayer_flag \"fast_fight\";\n"
                           "speed_up_time 4;\n"
                           "tech_level_limit \"tl1\";\n"
                           "mission_name \"Landfall\";\n"));
  P(5).mission_flags[0] = 0xFF;  // cleared by every load
  EXPECT_EQ(LoadMissionDefFile("m"), 0);
  EXPECT_EQ(P(0).control, PLAYER_HUMAN);
  EXPECT_EQ(P(3).control, PLAYER_COMPUTER);
  EXPECT_EQ(P(3).alliance, 1);
  EXPECT_EQ(theGameStateStruct().alliances[1].count, 1);
  EXPECT_EQ(theGameStateStruct().alliances[1].members[0], 3);
  EXPECT_EQ(P(3).mission_flags[0], MF_ERASE_UNITS | MF_ERASE_INFRASTRUCTURE | MF_ERASE_RESEARCH);
  EXPECT_EQ(P(0).mission_flags[0], MF_UNDESTROYABLE_EHQ);
  EXPECT_EQ(P(5).mission_flags[0], 0);
  EXPECT_EQ(theGrid->limit_border[0], 10);
  EXPECT_EQ(theGrid->limit_border[3], 20);
  EXPECT_EQ(P(3).min_turn_time, 30u);
  EXPECT_EQ(P(3).max_turn_time, 90u);
  // A player without its own limits takes the game's (a limit of 0 would end every turn at once).
  EXPECT_EQ(P(0).min_turn_time, 120u);
  EXPECT_EQ(P(0).max_turn_time, 600u);
  EXPECT_EQ(P(3).average_level_set, 1);
  EXPECT_EQ(P(3).average_level, 2);
  EXPECT_EQ(theAITSettings().values[2][AITSettings::kMaxUnitCount], 40);
  EXPECT_FALSE(theAITSettings().enemyIsleAttackAllowed);
  EXPECT_FALSE(theAITSettings().waterAttackMilitaryHq);
  EXPECT_EQ(theAITSettings().values[7][AITSettings::kMaxUnitCount], 0);  // players 7 and up are ignored
  EXPECT_EQ(theAITSettings().Get(2, AITSettings::kMaxUnitCount), 40);
  EXPECT_EQ(theAITSettings().Get(3, AITSettings::kMaxUnitCount), 50);
  EXPECT_EQ(theMissionRes().computerMode, 3);
  EXPECT_EQ(theMissionLoader().speedUpTime, 4);
  EXPECT_EQ(theMissionRes().techLimitComputer, "data\\game\\c_tl1");
  EXPECT_EQ(theMissionRes().title, "Landfall");
  EXPECT_EQ(log.Count("LoadMissionDefFile: Done\n\n"), 1);

  // A network game takes players from the session: the file changes nothing.
  theGameServer().NetworkGameActive = true;
  P(3).control = PLAYER_PASSIVE;
  LoadMissionDefFile("m");
  EXPECT_EQ(P(3).control, PLAYER_PASSIVE);
}

// Player, alliance and slot indices come from the file: each out-of-range one is refused.
TEST_F(MissionRes, OutOfRangeIndicesRefused) {
  const char* const kLines[] = {
      "player_control \"Human\" 13 0;",  "player_control \"Computer\" -1 0;",
      "player_control \"Computer\" 2 2;", "player_control \"Computer\" 2 -1;",
      "erase_units 13;",                 "enable_hq_save -1;",
      "turn_time_limit 40 1 1;",         "set_average_level 13 3;",
      "set_average_upgrade -2 1;",       "add_player_icon 13 \"logo.tga\";",
  };
  for (const char* line : kLines) {
    Write("mission.def", Res(std::string(line) + "\n"));
    log.Reset();
    LoadMissionDefFile("m");
    EXPECT_EQ(log.Count("refused"), 1) << line << "\n" << log.Text();
    for (int p = 0; p < PlayerTable::kPlayers; ++p) EXPECT_EQ(P(p).mission_flags[0], 0) << line;
  }
  for (const char* line : {"add_isle \"x\" 13;", "add_isle \"x\" -1;"}) {
    Write("res", Res(std::string(line) + "\n"));
    log.Reset();
    LoadMissionRes("m", "m", nullptr, 0);
    EXPECT_EQ(log.Count("refused"), 1) << line << "\n" << log.Text();
  }
}

TEST_F(MissionRes, PlayerIconTakesPlainNamesOnly) {
  dir.WriteFile("data/textures/logos/eagle.tga", std::string("TGA!"));
  dir.WriteFile("data/secret.tga", std::string("SECRET"));
  Write("mission.def", Res("add_player_icon 2 \"eagle.tga\";\n"
                           "add_player_icon 3 \"..\\\\secret.tga\";\n"
                           "add_player_icon 4 \"../../secret.tga\";\n"));
  LoadMissionDefFile("m");
  EXPECT_EQ(dir.ReadFile("data/temp/player2.tga"), "TGA!");
  EXPECT_EQ(dir.ReadFile("data/temp/player3.tga"), "");
  EXPECT_EQ(dir.ReadFile("data/temp/player4.tga"), "");
  EXPECT_EQ(log.Count("logo name"), 2) << log.Text();
}

TEST_F(MissionRes, SoundsFile) {
  Write("sounds", Res("env_sound 100 200 10 50 \"MP\" \"surf\" \"-\" \"-\" \"wind\";\n"
                      "env_sound -5 200 10 50 \"\" \"surf\" \"-\" \"-\" \"-\";\n"
                      "rnd_sound 10 20 \"P\" \"bird\" \"-\" \"-\" \"-\";\n"
                      "isle_atmosphere \"2\" \"rainy\" \"-\" \"drops\" \"thunder\";\n"
                      "isle_atmosphere \"20\" \"sunny\" \"loop\";\n"));
  LoadMissionRes("m", "m", nullptr, 0);  // resets the tables
  LoadMissionSounds("m");
  SoundManager& sm = theSoundManager();
  ASSERT_EQ(sm.GetEnvSourceCount(), 1);
  EXPECT_EQ(sm.envSources[0].flags, 3);
  EXPECT_EQ(sm.envSources[0].x, 100);
  EXPECT_EQ(sm.envSources[0].outer_radius, 50);
  EXPECT_EQ(sm.envSources[0].sample[1], -1);
  ASSERT_GE(sm.envSources[0].sample[3], 0);
  EXPECT_EQ(sm.envSamples[static_cast<size_t>(sm.envSources[0].sample[3])].name, "wind");
  ASSERT_EQ(sm.randomPoints.size(), 1u);
  EXPECT_EQ(sm.randomPoints[0].flags, 1);
  EXPECT_EQ(sm.atmospheres[2][3].loop, -1);
  ASSERT_EQ(sm.atmospheres[2][3].sounds.size(), 2u);
  EXPECT_EQ(sm.randomNames[static_cast<size_t>(sm.atmospheres[2][3].sounds[1])], "thunder");
  EXPECT_EQ(log.Count("refused"), 2) << log.Text();
}

std::vector<uint8_t> CacheFile(int lists, int16_t entry, uint8_t tile, size_t trim = 0) {
  std::vector<uint8_t> d = {static_cast<uint8_t>(lists), 0};
  for (int i = 0; i < lists * 8; ++i) {
    d.push_back(static_cast<uint8_t>(entry));
    d.push_back(static_cast<uint8_t>(static_cast<uint16_t>(entry) >> 8));
  }
  d.resize(d.size() + 1024, 255);
  d[2 + static_cast<size_t>(lists) * 16] = tile;
  d.resize(d.size() - trim);
  return d;
}

TEST_F(MissionRes, SoundCacheChecksNameAndSize) {
  Grid& grid = MakeGrid();
  grid.ensure_cluster(0x12, 0x34);
  theGameOptions().soundCache = true;
  const char* none[4] = {"surf", nullptr, nullptr, nullptr};
  theSoundManager().AddEnvSource(none, 10, 10, 0, 1, 2, false);
  struct Case {
    const char* name;
    std::vector<uint8_t> data;
    int rc;
  } cases[] = {
      {"snd1234", CacheFile(2, 0, 1), 0},
      {"snd1234.bin", CacheFile(1, -1, 0), 0},
      {"sndzz34", CacheFile(1, 0, 0), -1},
      {"snd12", CacheFile(1, 0, 0), -1},
      {"snd1234x", CacheFile(1, 0, 0), -1},
      {"snd1234", CacheFile(2, 0, 1, 1), -3},   // truncated
      {"snd1234", CacheFile(200, 0, 0), -3},    // more lists than a cluster holds
      {"snd1234", CacheFile(1, 5, 0), -4},      // a source that does not exist
      {"snd1234", CacheFile(1, 0, 3), -4},      // a tile naming a missing list
      {"snd5678", CacheFile(1, 0, 0), 0},       // no such cluster: skipped
  };
  GridCluster* c = grid.get_cluster_at(0x12, 0x34);
  for (const Case& k : cases) {
    dir.WriteFile(std::string("m/snd_cache/") + k.name, k.data);
    const std::string path = std::string("m\\snd_cache\\") + k.name;
    EXPECT_EQ(LoadSoundCacheFile(path.c_str(), k.name), k.rc) << k.name << " " << k.data.size();
    dir.WriteFile(std::string("m/snd_cache/") + k.name, std::string());
    if (k.rc != 0) {
      EXPECT_EQ(c->sound_list_count, 2) << "a refused file leaves the cluster as it was";
    }
    if (std::strcmp(k.name, "snd1234") == 0 && k.rc == 0) {
      EXPECT_EQ(c->sound_map[0], 1);
      EXPECT_EQ(c->sound_lists[8], 0);
    }
    if (std::strcmp(k.name, "snd1234.bin") == 0) {
      EXPECT_EQ(c->sound_list_count, 1);
      c->sound_list_count = 2;
    }
  }
}

// Every value keeps the 32 bits of its token: kind, C, D and E in hexadecimal, the rest decimal.
TEST_F(MissionRes, BriefingSteps) {
  Write("briefing.def", Res("briefing_cmnd 0x0 10 20 30 1.5 -2 0x4 0xffffffff 0x1 \"-\";\n"
                            "briefing_cmnd 0x2 0 0 0 0 0 0x0 0x0 0x0 \"i_brief\";\n"
                            "briefing_cmnd 1 0 0 0 0 0 1 0 0 \"x\";\n"
                            "music \"x\";\n"));
  LoadBriefing("m");
  ASSERT_EQ(BriefingPlayer::GetStepCount(), 3);
  const BriefingStep* s = BriefingPlayer::GetStep(0);
  EXPECT_EQ(s->kind, BriefingPlayer::kCameraFlight);
  EXPECT_FLOAT_EQ(s->z, 30);
  EXPECT_FLOAT_EQ(s->A, 1.5f);
  EXPECT_FLOAT_EQ(s->B, -2.0f);
  EXPECT_EQ(s->C, 4u);
  EXPECT_EQ(s->D, -1);
  EXPECT_EQ(s->E, 1);
  EXPECT_EQ(s->text, "");
  EXPECT_EQ(BriefingPlayer::GetStep(1)->kind, BriefingPlayer::kText);
  EXPECT_EQ(BriefingPlayer::GetStep(1)->text, "i_brief");
  // A kind written in decimal is a float's bits: a step of no known kind.
  EXPECT_EQ(BriefingPlayer::GetStep(2)->kind, 0x3F800000);
  EXPECT_EQ(BriefingPlayer::GetStep(2)->C, 0x3F800000u);
  // A reload replaces the steps.
  Write("briefing.def", Res("briefing_cmnd 0x3 0 0 0 2 0 0x0 0x0 0x0 \"-\";\n"));
  LoadBriefing("m");
  ASSERT_EQ(BriefingPlayer::GetStepCount(), 1);
  EXPECT_EQ(BriefingPlayer::GetStep(0)->kind, BriefingPlayer::kWait);
}

class GameData : public MissionRes {
 protected:
  void SetUp() override {
    MissionRes::SetUp();
    theGameStateStruct().CreateKeyTable(5);
  }
  static WeatherKey Key(int type, float start) {
    WeatherKey k;
    k.type = type;
    k.startTime = start;
    k.windStrength = 3.5f;
    k.temperature = -4.0f;
    return k;
  }
};

TEST_F(GameData, SaveLoadRoundTrip) {
  GameStateStruct& gs = theGameStateStruct();
  ASSERT_EQ(gs.AddWeatherKey(Key(WEATHER_CLOUDY, 0)), 0);
  ASSERT_EQ(gs.AddWeatherKey(Key(WEATHER_RAINY, 360)), 0);
  ASSERT_EQ(gs.AddWeatherKey(Key(WEATHER_SNOWY, 720)), 0);
  gs.key_start = 12.5f;
  gs.turnWord = 1;
  gs.turnCounter = 9;
  for (int i = 0; i < RES_COUNT; ++i) P(0).resources[i] = 100.0f + static_cast<float>(i);
  P(0).statistics[2] = 7;
  dir.WriteFile("m/res", Res(""));  // the save directory exists
  ASSERT_EQ(SaveEngineAndGameData("m", false, false), 0);
  const std::string text = dir.ReadFile("m/game_data.def");
  EXPECT_EQ(text.rfind("#\n# File generated with fast script technology. Do not edit.\n#\n\nresource {\n", 0), 0u);
  EXPECT_NE(text.find("\tweather_data 0x1 3.500000 0.000000 -4.000000 0x02 360.000000"), std::string::npos) << text;

  GameStateStruct fresh;
  gs = fresh;
  gs.CreateKeyTable(5);
  P(0).resources[0] = 0;
  P(0).statistics[2] = 0;
  korv::srand(77);
  EXPECT_EQ(LoadEngineAndGameData("m"), 0);
  ASSERT_EQ(gs.key_count, 3);
  EXPECT_EQ(gs.keys[2].type, WEATHER_SNOWY);
  EXPECT_FLOAT_EQ(gs.keys[1].startTime, 360);
  EXPECT_FLOAT_EQ(gs.key_start, 12.5f);
  EXPECT_EQ(gs.turnCounter, 9);
  EXPECT_EQ(theMissionRes().pendingAlliance, 1);
  EXPECT_EQ(theMissionRes().pendingTurnTimer, 4);
  EXPECT_FLOAT_EQ(P(0).resources[0], 100);
  EXPECT_FLOAT_EQ(P(0).statistics[2], 7);
  // The forecasts are drawn again, the same for the same seed.
  const WeatherKey f = *gs.get_forecast(1);
  gs = fresh;
  gs.CreateKeyTable(5);
  korv::srand(77);
  LoadEngineAndGameData("m");
  EXPECT_EQ(gs.get_forecast(1)->type, f.type);
  EXPECT_FLOAT_EQ(gs.get_forecast(1)->temperature, f.temperature);
  EXPECT_EQ(log.Count("LoadEngineAndGameData: Done\n\n"), 2);
}

TEST_F(GameData, BadKeysAndContinuation) {
  GameStateStruct& gs = theGameStateStruct();
  Write("game_data.def", Res("resources_cur 1 2 3 4 5 6;\n"
                             "resources_stats 1 1 1 1 1 1;\n"
                             "weather_data 0x0 1 0 10 0x01 0 0 0 0;\n"
                             "weather_data 0x7 1 0 10 0x01 400 0 0 0;\n"      // beyond capacity 5
                             "weather_data 0xffffffff 1 0 10 0x01 400 0 0 0;\n"  // negative
                             "weather_data 0x1 1 0 10 0x09 400 0 0 0;\n"      // bad type
                             "weather_data 0x1 1 0 10 0x01 -5 0 0 0;\n"       // before key 0
                             "weather_data 0x3 1 0 10 0x01 900 0 0 0;\n"      // a gap
                             "weather_data 0x1 1 0 10 0x02 360 0 0 0;\n"
                             "weather_start_time 50;\n"
                             "alliance_turn 0x01 0x20;\n"
                             "turn 0x05;\n"));
  theMissionLoader().continuation = true;
  LoadEngineAndGameData("m");
  EXPECT_EQ(gs.key_count, 2);
  EXPECT_EQ(gs.keys[1].type, WEATHER_RAINY);
  EXPECT_EQ(log.Count("refused"), 5) << log.Text();
  EXPECT_FLOAT_EQ(P(0).resources[RES_WATER], 6);  // resources_cur is read on a continuation
  EXPECT_FLOAT_EQ(P(0).statistics[0], 0);
  EXPECT_FLOAT_EQ(gs.key_start, 0);
  EXPECT_EQ(theMissionRes().pendingAlliance, 0);
  EXPECT_EQ(theMissionRes().pendingTurnTimer, 4);
  EXPECT_EQ(gs.turnCounter, 0);
}

// A NaN or an infinity is neither written (the reader would refuse the whole file for it) nor taken
// from a file (a hexadecimal number read as a float can be either).
TEST_F(GameData, NumbersThatAreNotFiniteAreNeitherWrittenNorRead) {
  GameStateStruct& gs = theGameStateStruct();
  WeatherKey k = Key(WEATHER_CLOUDY, 0);
  k.windStrength = std::numeric_limits<float>::quiet_NaN();
  EXPECT_EQ(gs.AddWeatherKey(k), -4);  // refused at the door
  k.windStrength = 1.0f;
  ASSERT_EQ(gs.AddWeatherKey(k), 0);
  gs.keys[0].windStrength = std::numeric_limits<float>::quiet_NaN();  // and should one get in all the same
  gs.key_start = std::numeric_limits<float>::infinity();
  for (int i = 0; i < RES_COUNT; ++i) P(0).resources[i] = 10.0f;
  P(0).resources[RES_IRON] = std::numeric_limits<float>::quiet_NaN();
  P(0).statistics[0] = -std::numeric_limits<float>::infinity();
  dir.WriteFile("m/res", Res(""));
  ASSERT_EQ(SaveEngineAndGameData("m", false, false), 0);
  const std::string text = dir.ReadFile("m/game_data.def");
  EXPECT_EQ(text.find("nan"), std::string::npos) << text;
  EXPECT_EQ(text.find("inf"), std::string::npos) << text;
  gs.key_count = 0;
  EXPECT_EQ(LoadEngineAndGameData("m"), 0);
  EXPECT_EQ(log.Count("Parser exited"), 0) << log.Text();
  EXPECT_EQ(gs.key_count, 1);
  EXPECT_FLOAT_EQ(P(0).resources[RES_STEEL], 10.0f);

  Write("game_data.def", Res("resources_cur 1 2 3 0x7fc00000 5 6;\n"
                             "resources_stats 1 1 1 1 1 1e39;\n"
                             "weather_data 0x0 0x7f800000 0 10 0x01 0 0 0 0;\n"
                             "weather_start_time 0xff800000;\n"
                             "game_time 0x7fc00000 1;\n"));
  for (int i = 0; i < RES_COUNT; ++i) P(0).resources[i] = P(0).statistics[i] = 7.0f;
  gs.key_count = 0;
  gs.key_start = 3.0f;
  log.Reset();
  LoadEngineAndGameData("m");
  EXPECT_EQ(log.Count("refused"), 5) << log.Text();
  for (int i = 0; i < RES_COUNT; ++i) {
    EXPECT_FLOAT_EQ(P(0).resources[i], 7.0f);
    EXPECT_FLOAT_EQ(P(0).statistics[i], 7.0f);
  }
  EXPECT_EQ(gs.key_count, 0);
  EXPECT_FLOAT_EQ(gs.key_start, 3.0f);
  EXPECT_FLOAT_EQ(theMissionRes().realClockBase, 0.0f);
}

// The clocks of a save lie between -1 and a million seconds; a line outside keeps the defaults
// (real clock 0, game clock -1) and says so.
TEST_F(GameData, ClockValuesOutOfRangeAreRefused) {
  struct Row {
    const char* line;
    bool read;
    float real, game, keyStart;
  } rows[] = {
      {"game_time 1e30 -1e30;\n", false, 0.0f, -1.0f, 3.0f},
      {"game_time 12.5 -1;\n", true, 12.5f, -1.0f, 3.0f},
      {"game_time 1000000 1000000;\n", true, 1.0e6f, 1.0e6f, 3.0f},
      {"game_time 5 1000001;\n", false, 0.0f, -1.0f, 3.0f},
      {"game_time 5 -1.5;\n", false, 0.0f, -1.0f, 3.0f},
      {"weather_start_time 1e30;\n", false, 0.0f, -1.0f, 3.0f},
      {"weather_start_time 400;\n", true, 0.0f, -1.0f, 400.0f},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.line);
    Write("game_data.def", Res(r.line));
    theGameStateStruct().key_start = 3.0f;
    log.Reset();
    LoadEngineAndGameData("m");
    EXPECT_EQ(log.Count(" refused: value "), r.read ? 0 : 1) << log.Text();
    EXPECT_EQ(log.Count("is out of range\n"), r.read ? 0 : 1) << log.Text();
    EXPECT_FLOAT_EQ(theMissionRes().realClockBase, r.real);
    EXPECT_FLOAT_EQ(theMissionRes().gameClockBase, r.game);
    EXPECT_FLOAT_EQ(theGameStateStruct().key_start, r.keyStart);
  }
}

TEST_F(GameData, WritersFailWithoutReplacingTheFile) {
  dir.WriteFile("m/game_data.def", std::string("old"));
  // A directory where the temporary file would go makes the write fail.
  dir.WriteFile("m/game_data.def.tmp/x", std::string());
  dir.WriteFile("m/event_flags.def.tmp/x", std::string());
  EXPECT_LT(SaveEngineAndGameData("m", false, false), 0);
  EXPECT_EQ(dir.ReadFile("m/game_data.def"), "old");
  EXPECT_LT(SaveEventsFlags("m"), 0);
  EXPECT_EQ(SaveEventsFlags("nowhere\\deeper"), -1);
  EXPECT_EQ(SaveEngineAndGameData("m", true, false), 0);
  EXPECT_EQ(dir.ReadFile("m/game_data.def"), "");
}

}  // namespace

namespace {

// The demo mission m1 as `make build` packs it: every reader takes its file without a complaint.
TEST(DemoMission, FilesReadCleanly) {
  std::string oldDir = pfs::ProgramDir();
  pfs::SetProgramDir(testsupport::RunDir());
  FileLibrary& lib = theFileLibrary();
  lib.UnmountAll();
  ASSERT_EQ(lib.Mount("data\\system.fs", 0), 1) << "run `make build` first";
  thePlayerTable().Create();
  for (int i = 0; i < PlayerTable::kPlayers; ++i) thePlayerTable().get(i)->Reset();
  const MapEnvironment env = theMapEnvironment();
  LogCapture log;
  const char* m1 = "data\\scenarios\\demo\\m1";
  auto grid = std::make_unique<Grid>(m1, m1, "default");
  theGrid = grid.get();
  grid->ensure_cluster(4130 / 32, 4128 / 32);
  testsupport::TestSound sound;
  std::string tileset;
  LoadMissionRes(m1, "m1", &tileset, 0.12f);
  LoadMissionSounds(m1);
  theGameOptions().soundCache = true;
  LoadSoundCache(m1);
  LoadBriefing(m1);
  EXPECT_EQ(LoadMissionDefFile(m1), 0);
  theGameStateStruct() = GameStateStruct();
  EXPECT_EQ(LoadWeatherParams("data\\scenarios\\demo\\m1\\weather.def"), 0);
  EXPECT_EQ(LoadWeatherKeys("data\\scenarios\\demo\\m1\\weather.def"), 0);

  EXPECT_EQ(log.Count("refused"), 0) << log.Text();
  EXPECT_EQ(log.Count("error"), 0) << log.Text();
  EXPECT_EQ(tileset, "default");
  EXPECT_EQ(thePlayerTable().get(0)->isle_directory, "data\\isles\\demo");
  EXPECT_EQ(thePlayerTable().get(1)->control, PLAYER_COMPUTER);
  EXPECT_EQ(theMissionRes().title, "m1_title");
  EXPECT_EQ(theSoundManager().GetEnvSourceCount(), 2);
  EXPECT_EQ(theSoundManager().GetRandomSoundCount(), 2);
  EXPECT_EQ(BriefingPlayer::GetStepCount(), 12);
  EXPECT_EQ(theGameStateStruct().key_count, 3);
  // The grove's tile lists it first.
  const GridCluster* c = grid->get_cluster_at(4130 / 32, 4128 / 32);
  ASSERT_NE(c->sound_map, nullptr);
  const uint8_t list = c->sound_map[(4128 % 32) * 32 + 4130 % 32];
  ASSERT_LT(list, c->sound_list_count);
  EXPECT_EQ(c->sound_lists[list * 8], 0);

  theGrid = nullptr;
  grid.reset();
  theGameOptions().soundCache = false;
  theGameStateStruct() = GameStateStruct();
  theMapEnvironment() = env;
  lib.UnmountAll();
  pfs::SetProgramDir(oldDir);
}

}  // namespace
