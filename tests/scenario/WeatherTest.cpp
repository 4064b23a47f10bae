// The weather model of the session: weather.def, the key table and its forecasts, the draws of
// new keys and the per-frame interpolation.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <memory>
#include <string>

#include "core/PlayerTable.h"
#include "core/RunFrame.h"
#include "net/GameServer.h"
#include "objects/Entity.h"
#include "render/MapEnvironment.h"
#include "render/Particle.h"
#include "scenario/GameStateStruct.h"
#include "scenario/UnitTemplate.h"
#include "services/FileLibrary.h"
#include "services/GameRandom.h"
#include "services/LogCapture.h"
#include "support/TestSupport.h"
#include "terrain/Grid.h"

namespace {

// Exercises the weather held in GameStateStruct, from the parameters in weather.def to the values
// shown each frame. LoadWeatherParams sizes the key table, LoadWeatherKeys or AddWeatherKey fills
// it, and weather_frame interpolates between the first two keys. In single play that call also
// moves the table on and draws a new last key, while a client only interpolates and logs this
// message when its keys have run out. Game time, the environment, the random seed and the network
// flags are global, so the fixture sets them before each test and resets most of them after it.
constexpr const char* kSyncLost = "GameStateStruct::weather_frame: weather sync lost\n";

// Wind comes before temperature here, the reverse of an add_weather line, which gives the
// temperature first.
WeatherKey Key(int type, float start, float wind = 0, float temperature = 0, float direction = 0) {
  WeatherKey k;
  k.type = type;
  k.startTime = start;
  k.windStrength = wind;
  k.temperature = temperature;
  k.windDirection = direction;
  return k;
}

class Weather : public ::testing::Test {
 protected:
  void SetUp() override {
    theGameStateStruct() = GameStateStruct();
    theGameServer().NetworkGameActive = false;
    theGameServer().SetServer(false);
    // The copy is taken before the day times are overwritten; TearDown puts it back.
    env_ = theMapEnvironment();
    MapEnvironment& env = theMapEnvironment();
    env.times[0] = 0, env.times[1] = 0, env.times[2] = 1000, env.times[3] = 1000;  // always day
    env.time_of_day = 10;
    korv::srand(1234);
    SetTime(0);
  }
  void TearDown() override {
    theGameStateStruct() = GameStateStruct();
    theGameServer().NetworkGameActive = false;
    theMapEnvironment() = env_;
    // The wave test points theGrid at a Grid on its own stack, which is gone by now.
    theGrid = nullptr;
    SetTime(0);
  }
  static void SetTime(float t) { theFrameClock().gameTime = t; }
  // The key table as a network client holds it: no keys are drawn here, the frame only
  // interpolates.
  static void AsClient() {
    theGameServer().NetworkGameActive = true;
    theGameServer().SetServer(false);
  }
  static GameStateStruct& Gs() { return theGameStateStruct(); }
  // The table is made exactly as large as the list, so it is full afterwards. The ASSERT leaves
  // only this helper, not the calling test, and key_start would then stay unset.
  static void Keys(std::initializer_list<WeatherKey> keys) {
    Gs().CreateKeyTable(static_cast<int>(keys.size()));
    for (const WeatherKey& k : keys) ASSERT_EQ(Gs().AddWeatherKey(k), 0);
    // Elapsed time is measured from key_start, so it has to match the first key for the
    // interpolation to begin there.
    Gs().key_start = keys.begin()->startTime;
  }
  // Writes a weather.def of the mission "m" and returns its game path.
  std::string File(const std::string& text) {
    dir.WriteFile("m/weather.def", text);
    return "m\\weather.def";
  }

  testsupport::TempProgramDir dir;
  LogCapture log;

 private:
  MapEnvironment env_;
};

// The capacities fit 1500 divided by the duration, cut to a whole number, plus one: 360 gives 4 +
// 1 = 5, 100 gives 16 and 1 gives 1501. A duration below 1 is refused and leaves the table empty,
// yet the load still returns 0.
TEST_F(Weather, TheKeyDurationSizesTheTableAndIsAtLeastOneSecond) {
  const struct {
    const char* n;
    int capacity;
  } cases[] = {{"360", 5}, {"100", 16}, {"1", 1501}, {"0x43b40000", 5} /* 360.0f */,
               {"0", 0},   {"-5", 0},   {"0.5", 0}};
  for (const auto& c : cases) {
    Gs() = GameStateStruct();
    log.Reset();
    EXPECT_EQ(LoadWeatherParams(File(std::string("weather {\n  time ") + c.n + ";\n}\n").c_str()), 0) << c.n;
    EXPECT_EQ(Gs().key_capacity, c.capacity) << c.n;
    EXPECT_EQ(Gs().keys.size(), static_cast<size_t>(c.capacity)) << c.n;
    EXPECT_EQ(Gs().forecasts.size(), static_cast<size_t>(c.capacity)) << c.n;
    EXPECT_EQ(log.Count("refused, a key lasts at least 1 second"), c.capacity ? 0 : 1) << c.n << log.Text();
  }
}

TEST_F(Weather, BrokenFilesGiveTheirCodesAndKeepTheParameters) {
  // -1 stands for a file that is missing or does not parse, -2 for a block inside the weather
  // block, and -3 for any number of weather blocks other than one, none included.
  const struct {
    const char* text;  // null: no file
    int rc;
  } cases[] = {{nullptr, -1},
               {"weather {\n  time 100\n}\n", -1},  // no ';'
               {"weather {\n  weather {\n  }\n}\n", -2},
               {"weather {\n}\nweather {\n}\n", -3},
               {"", -3}};
  for (const auto& c : cases) {
    Gs() = GameStateStruct();
    const std::string path = c.text ? File(c.text) : std::string("m\\none.def");
    EXPECT_EQ(LoadWeatherParams(path.c_str()), c.rc) << (c.text ? c.text : "missing");
    EXPECT_EQ(LoadWeatherKeys(path.c_str()), c.rc) << (c.text ? c.text : "missing");
    // 360 and 0.5 are the start values. A failed load returns before the parameters are cleared.
    EXPECT_EQ(Gs().time, 360.0f);
    EXPECT_EQ(Gs().prob[0][1], 0.5f);
  }
}

TEST_F(Weather, ParamsClearTheBlockAndKeysFollowTheFile) {
  const std::string path = File(
      "weather {\n"
      "  time 1000;\n"  // capacity 2
      "  change_time 30;\n"
      "  prob \"CLOUDY\" 0.25 0.25 0.5 0;\n"
      "  temper snowy -10 -2;\n"
      "  wind rainy 1 3 0.2 0.4;\n"
      "  temper_night -4;\n"
      "  add_weather rainy 12 3 1.5 999;\n"
      "  add_weather fog 20 1 0.5 0;\n"     // not after the key before
      "  add_weather cloudy 15 2 0.25 40;\n"
      "  add_weather snowy -5 1 0 40;\n"    // beyond the capacity
      "}\n");
  SetTime(50);
  ASSERT_EQ(LoadWeatherParams(path.c_str()), 0);
  GameStateStruct& gs = Gs();
  // Loading the parameters makes room for keys but adds none, even though the file has add_weather
  // lines.
  EXPECT_EQ(gs.key_count, 0);
  EXPECT_EQ(gs.time, 1000.0f);
  EXPECT_EQ(gs.change_time, 30.0f);
  EXPECT_EQ(gs.temper_night, -4.0f);
  EXPECT_EQ(gs.prob[0][0], 0.0f);  // cleared, not the start value
  // The row is named "CLOUDY" in the file, quoted and in capitals, and still reaches index 1.
  EXPECT_EQ(gs.prob[1][2], 0.5f);
  EXPECT_EQ(gs.temper[3][0], -10.0f);
  EXPECT_EQ(gs.temper[0][1], 0.0f);
  EXPECT_EQ(gs.wind[2][1], 3.0f);
  EXPECT_EQ(gs.wind_step[2][0], 0.2f);

  ASSERT_EQ(LoadWeatherKeys(path.c_str()), 0);
  ASSERT_EQ(gs.key_count, 2);
  EXPECT_EQ(gs.keys[0].type, WEATHER_RAINY);
  EXPECT_EQ(gs.keys[0].startTime, 50.0f);  // the first key starts now, its last number unused
  EXPECT_EQ(gs.keys[0].temperature, 12.0f);
  EXPECT_EQ(gs.keys[0].windStrength, 3.0f);
  EXPECT_EQ(gs.keys[0].windDirection, 1.5f);
  EXPECT_EQ(gs.keys[1].type, WEATHER_CLOUDY);
  // The last number of a line counts from the key accepted before it: 50 + 40 = 90. The refused
  // fog line does not shift it.
  EXPECT_EQ(gs.keys[1].startTime, 90.0f);
  EXPECT_EQ(gs.key_start, 50.0f);
  EXPECT_EQ(log.Count("refused: start"), 1) << log.Text();
  // Each key that was taken has a forecast of its own with one of the four real types.
  for (int i = 0; i < 2; ++i) {
    EXPECT_GE(gs.forecasts[i].type, 0);
    EXPECT_LT(gs.forecasts[i].type, 4);
  }
  // Only an empty table takes the file's keys.
  gs.keys[0].temperature = 99;
  ASSERT_EQ(LoadWeatherKeys(path.c_str()), 0);
  EXPECT_EQ(gs.keys[0].temperature, 99.0f);
}

TEST_F(Weather, KeysOfUnknownTypesAndBadStartsAreRefused) {
  GameStateStruct& gs = Gs();
  gs.CreateKeyTable(3);
  EXPECT_EQ(gs.AddWeatherKey(Key(WEATHER_SUNNY, 10)), 0);
  EXPECT_EQ(gs.AddWeatherKey(Key(4, 20)), -2);
  EXPECT_EQ(gs.AddWeatherKey(Key(kWeatherTypeNone, 20)), -2);  // 5 counts only when drawing
  EXPECT_EQ(gs.AddWeatherKey(Key(-1, 20)), -2);
  EXPECT_EQ(gs.AddWeatherKey(Key(WEATHER_RAINY, 10)), -3);
  // Comparisons with NaN are false, so a plain test for a start that is not later would let this
  // key in.
  EXPECT_EQ(gs.AddWeatherKey(Key(WEATHER_RAINY, NAN)), -3);
  // A save's raw bits or a peer's key that is no number: wind, temperature or direction.
  EXPECT_EQ(gs.AddWeatherKey(Key(WEATHER_RAINY, 11, NAN)), -4);
  EXPECT_EQ(gs.AddWeatherKey(Key(WEATHER_RAINY, 11, 0, INFINITY)), -4);
  EXPECT_EQ(gs.AddWeatherKey(Key(WEATHER_RAINY, 11, 0, 0, NAN)), -4);
  EXPECT_EQ(gs.AddWeatherKey(Key(WEATHER_RAINY, 11)), 0);
  EXPECT_EQ(gs.AddWeatherKey(Key(WEATHER_RAINY, 12)), 0);
  EXPECT_EQ(gs.AddWeatherKey(Key(WEATHER_RAINY, 13)), -1);  // full
  EXPECT_EQ(gs.key_count, 3);
  // Three refused types, two starts and three values make eight. The ninth failure, the full
  // table, returns -1 without this message.
  EXPECT_EQ(log.Count("refused"), 8) << log.Text();
}

TEST_F(Weather, KeyFactorsAndForecastTypesAtTheirBoundaries) {
  // The first three keys have a falling weight, 0.9, 0.75 and 0.6. From index 3 on, and for a
  // negative index, it is 0 and the forecast is pure chance.
  const float factors[][2] = {{0, 0.9f}, {1, 0.75f}, {2, 0.6f}, {3, 0}, {10, 0}, {-1, 0}};
  for (const auto& f : factors) EXPECT_EQ(GameStateStruct::weather_key_factor(int(f[0])), f[1]) << f[0];

  // The limits belong to the lower band. For cloudy, a value up to 0.25 gives sunny, up to 0.6
  // snowy, up to 0.85 rainy, and above that it stays cloudy. A high value thus keeps the type.
  // Types outside the table, such as 5 and -1, give cloudy.
  const struct {
    int type;
    float a;
    int next;
  } cases[] = {
      {0, 0.7f, 1},     {0, 0.7001f, 0},  {0, 0.0f, 1},     {0, 1.0f, 0},
      {1, 0.85f, 2},    {1, 0.8501f, 1},  {1, 0.6f, 3},     {1, 0.6001f, 2},
      {1, 0.25f, 0},    {1, 0.2501f, 3},  {2, 0.66f, 3},    {2, 0.6601f, 2},
      {2, 0.33f, 1},    {2, 0.3301f, 3},  {3, 0.66f, 2},    {3, 0.6601f, 3},
      {3, 0.33f, 1},    {3, 0.3301f, 2},  {5, 0.99f, 1},    {-1, 0.1f, 1},
  };
  for (const auto& c : cases) EXPECT_EQ(WeatherForecastType(c.type, c.a), c.next) << c.type << " " << c.a;
}

TEST_F(Weather, ForecastsStayNearThePlannedKeyByTheFactor) {
  GameStateStruct& gs = Gs();
  Keys({Key(WEATHER_RAINY, 0, -4, 10)});
  gs.randomize_weather_key(0, 1.0f);  // a = 1: the key's own type and values
  EXPECT_EQ(gs.forecasts[0].type, WEATHER_RAINY);
  EXPECT_EQ(gs.forecasts[0].temperature, 10.0f);
  // The planned -4 comes back as 4: the sign is dropped rather than the value cut to 0.
  EXPECT_EQ(gs.forecasts[0].windStrength, 4.0f);  // a strength is never negative
  for (int i = 0; i < 20; ++i) {
    gs.randomize_weather_key(0, 0.0f);  // pure chance within the new type's ranges
    const WeatherKey& f = gs.forecasts[0];
    EXPECT_GE(f.temperature, gs.temper[f.type][0]);
    EXPECT_LE(f.temperature, gs.temper[f.type][1]);
    EXPECT_GE(f.windStrength, gs.wind[f.type][0]);
    EXPECT_LE(f.windStrength, gs.wind[f.type][1]);
  }
  // Index 1 is just past the single key of this table.
  gs.randomize_weather_key(1, 1.0f);  // outside the table: nothing
  gs.randomize_weather_key(-1, 1.0f);
}

TEST_F(Weather, DrawsFollowTheTransitionRows) {
  GameStateStruct& gs = Gs();
  gs.time = 200;
  // With every chance at zero no type can be picked from the row, which forces the fallback to
  // cloudy.
  for (float& p : gs.prob[WEATHER_SUNNY]) p = 0;
  gs.prob[WEATHER_CLOUDY][0] = gs.prob[WEATHER_CLOUDY][1] = gs.prob[WEATHER_CLOUDY][3] = 0;
  gs.prob[WEATHER_CLOUDY][2] = 1;
  for (int i = 0; i < 50; ++i) {
    WeatherKey k;
    ASSERT_EQ(gs.generate_weather_record(&k, WEATHER_SUNNY), 0);
    EXPECT_EQ(k.type, WEATHER_CLOUDY);  // no interval holds r
    EXPECT_EQ(k.startTime, 200.0f);     // the duration, for the caller to place
    EXPECT_GE(k.temperature, 5.0f);
    EXPECT_LE(k.temperature, 25.0f);
    ASSERT_EQ(gs.generate_weather_record(&k, kWeatherTypeNone), 0);
    EXPECT_EQ(k.type, WEATHER_RAINY);  // 5 draws as cloudy
    EXPECT_GE(k.windStrength, 2.0f);
    EXPECT_LE(k.windStrength, 6.0f);
  }
  // Filled with recognisable values, to show that a refused type leaves the caller's key as it
  // was.
  WeatherKey untouched = Key(WEATHER_SNOWY, 7);
  EXPECT_EQ(gs.generate_weather_record(&untouched, 4), -1);
  EXPECT_EQ(gs.generate_weather_record(&untouched, -3), -1);
  EXPECT_EQ(untouched.type, WEATHER_SNOWY);
  EXPECT_EQ(untouched.startTime, 7.0f);
}

TEST_F(Weather, WindDirectionTurnsFromTheKeyBeforeIntoOneTurn) {
  GameStateStruct& gs = Gs();
  gs.prob[WEATHER_SUNNY][0] = 0, gs.prob[WEATHER_SUNNY][1] = 1;
  // Equal limits fix the size of the turn at 0.5, so only its sign is left to chance.
  gs.wind_step[WEATHER_CLOUDY][0] = gs.wind_step[WEATHER_CLOUDY][1] = 0.5f;
  const struct {
    // Results are brought back into 0 to 2 pi: 6.2 + 0.5 = 6.7, less 6.28319, gives 0.41681, and
    // 0.2 - 0.5 = -0.3 becomes 5.98319.
    float from, plus, minus;
  } cases[] = {{6.2f, 0.41681f, 5.7f}, {0.2f, 0.7f, 5.98319f}};
  for (const auto& c : cases) {
    Keys({Key(WEATHER_SUNNY, 0, 0, 0, c.from), Key(WEATHER_SUNNY, 100)});
    // Takes the second key out of the count again, so that keys[0] is the last valid key and its
    // direction is the one turned from.
    gs.key_count = 1;
    bool plus = false, minus = false;
    for (int i = 0; i < 40; ++i) {
      ASSERT_EQ(gs.generate_weather_record(&gs.keys[1], WEATHER_SUNNY), 0);
      const float d = gs.keys[1].windDirection;
      plus |= std::fabs(d - c.plus) < 1e-4f;
      minus |= std::fabs(d - c.minus) < 1e-4f;
      EXPECT_TRUE(std::fabs(d - c.plus) < 1e-4f || std::fabs(d - c.minus) < 1e-4f) << c.from << " -> " << d;
    }
    EXPECT_TRUE(plus && minus) << c.from;
  }
}

TEST_F(Weather, InterpolationBetweenKeysAndSyncLost) {
  AsClient();
  Keys({Key(WEATHER_SUNNY, 100, 2, 10, 1), Key(WEATHER_CLOUDY, 460, 8, 40, 2)});
  // The keys are 360 seconds apart. At 190, 90 seconds or a quarter have passed, so the wind is 2
  // + 0.25 * 6 = 3.5 and the temperature 10 + 0.25 * 30 = 17.5. Before the first key and after the
  // second the values hold at that key. The end itself, 460, does not yet count as lost.
  const struct {
    float t, wind, temperature, direction;
    int syncLost;
  } cases[] = {{100, 2, 10, 1, 0}, {190, 3.5f, 17.5f, 1.25f, 0}, {460, 8, 40, 2, 0},
               {460.5f, 8, 40, 2, 1}, {821, 8, 40, 2, 1}, {50, 2, 10, 1, 0}};
  for (const auto& c : cases) {
    log.Reset();
    SetTime(c.t);
    Gs().weather_frame();
    const WeatherRecord& w = *Gs().get_current_weather();
    EXPECT_FLOAT_EQ(w.windStrength, c.wind) << c.t;
    EXPECT_FLOAT_EQ(w.temperature, c.temperature) << c.t;
    EXPECT_FLOAT_EQ(w.windDirection, c.direction) << c.t;
    EXPECT_EQ(w.type, WEATHER_SUNNY) << c.t;  // the current key's type until the table moves on
    EXPECT_EQ(log.Count(kSyncLost), c.syncLost) << c.t;
  }
  // Once per frame while behind; the client's table waits for the server's key.
  log.Reset();
  SetTime(821);
  for (int i = 0; i < 3; ++i) Gs().weather_frame();
  EXPECT_EQ(log.Count(kSyncLost), 3);
  EXPECT_EQ(Gs().key_count, 2);
}

TEST_F(Weather, PrecipitationBlendsOnlyBetweenDifferentKinds) {
  AsClient();
  // The blend covers the last changeTime seconds before the next key. With 120 it starts at 240,
  // so 300 gives 60 / 120 = 0.5 and 360 gives 1. Rainy and snowy share kind 5, so nothing blends
  // between them, and a change time of zero or less keeps the blend at 0.
  const struct {
    int now, next;
    float changeTime, elapsed, blend;
    int kind, nextKind;
  } cases[] = {
      {WEATHER_RAINY, WEATHER_SNOWY, 120, 350, 0, 5, 5}, {WEATHER_SUNNY, WEATHER_CLOUDY, 120, 200, 0, 6, 4},
      {WEATHER_SUNNY, WEATHER_CLOUDY, 120, 240, 0, 6, 4}, {WEATHER_SUNNY, WEATHER_CLOUDY, 120, 300, 0.5f, 6, 4},
      {WEATHER_SUNNY, WEATHER_CLOUDY, 120, 360, 1, 6, 4}, {WEATHER_CLOUDY, WEATHER_RAINY, 0, 359, 0, 4, 5},
      {WEATHER_CLOUDY, WEATHER_RAINY, -30, 359, 0, 4, 5}, {WEATHER_SNOWY, WEATHER_SUNNY, 60, 330, 0.5f, 5, 6},
  };
  for (const auto& c : cases) {
    Keys({Key(c.now, 0), Key(c.next, 360)});
    Gs().change_time = c.changeTime;
    SetTime(c.elapsed);
    Gs().weather_frame();
    EXPECT_FLOAT_EQ(Gs().precip_blend, c.blend) << c.now << "->" << c.next << " at " << c.elapsed;
    EXPECT_EQ(Gs().precip_kind, c.kind);
    EXPECT_EQ(Gs().precip_next_kind, c.nextKind);
  }
}

TEST_F(Weather, EqualKeyStartsAndNoChangeTimeAreSafe) {
  AsClient();
  Keys({Key(WEATHER_SUNNY, 100, 2, 10, 1), Key(WEATHER_RAINY, 200, 6, 4, 3)});
  // Written directly into the table, because AddWeatherKey refuses a start that is not later than
  // the one before.
  Gs().keys[1].startTime = 100;  // as a saved table could bring it
  Gs().change_time = 0;
  for (float t : {100.0f, 150.0f}) {
    SetTime(t);
    Gs().weather_frame();
    const WeatherRecord& w = *Gs().get_current_weather();
    // With no time between the keys there is nothing to divide by, so the second key's values are
    // taken whole, both at the common start and after it.
    EXPECT_EQ(w.windStrength, 6.0f) << t;
    EXPECT_EQ(w.temperature, 4.0f) << t;
    EXPECT_EQ(Gs().precip_blend, 0.0f) << t;
  }
  // One key only: it is its own next.
  Keys({Key(WEATHER_CLOUDY, 0, 5, 5, 5)});
  Gs().weather_frame();
  EXPECT_EQ(Gs().get_current_weather()->windStrength, 5.0f);
}

TEST_F(Weather, SinglePlayMovesTheTableOnAndAppliesTheKey) {
  GameStateStruct& gs = Gs();
  gs.time = 100;
  Keys({Key(WEATHER_SUNNY, 0, 1, 20, 0.5f), Key(WEATHER_SNOWY, 100, 3, -20, 1.0f), Key(WEATHER_RAINY, 200)});
  SetTime(99.5f);
  gs.weather_frame();
  // Half a second before the second key is due, the table must not have moved.
  EXPECT_EQ(gs.keys[0].startTime, 0.0f);
  SetTime(100.25f);
  gs.weather_frame();
  ASSERT_EQ(gs.key_count, 3);
  // The first key is dropped, the others move down by one, and a newly drawn key takes the free
  // last place.
  EXPECT_EQ(gs.keys[0].type, WEATHER_SNOWY);
  EXPECT_EQ(gs.keys[1].startTime, 200.0f);
  EXPECT_EQ(gs.keys[2].startTime, 300.0f);  // the key before's start plus the duration
  // This is the time of the frame that made the move, not the planned start of 100.
  EXPECT_EQ(gs.key_start, 100.25f);
  EXPECT_EQ(gs.get_current_weather()->type, WEATHER_SNOWY);
  // The new first key is applied in the same frame: the global wind takes its strength of 3 and
  // the direction becomes a unit vector at angle 1.
  EXPECT_EQ(theWindStrength, 3.0f);
  EXPECT_NEAR(theWindDirection.x, std::cos(1.0f), 1e-6f);
  EXPECT_NEAR(theWindDirection.y, std::sin(1.0f), 1e-6f);
  EXPECT_EQ(gs.weatherChanged, 1);
  EXPECT_EQ(log.Count(kSyncLost), 0);
}

TEST_F(Weather, WavesFollowTheWindUpToTen) {
  theFileLibrary().UnmountAll();
  Grid grid("data\\maps\\m", "data\\maps\\m", "default");
  theGrid = &grid;
  AsClient();
  // The first two wave values share 1.5 times the wind, at most 10, in the proportion 2 to 1. Wind
  // 4 gives 6, split into 4 and 2; wind 8 would give 12, is cut to 10 and gives 20/3 and 10/3, the
  // same as wind 100.
  const float cases[][3] = {{4, 4, 2}, {6, 6, 3}, {8, 20.0f / 3, 10.0f / 3}, {100, 20.0f / 3, 10.0f / 3}};
  for (const auto& c : cases) {
    // Both keys carry the same wind, so the interpolation cannot alter the value under test.
    Keys({Key(WEATHER_SUNNY, 0, c[0]), Key(WEATHER_SUNNY, 100, c[0])});
    Gs().weather_frame();
    const float* w = grid.get_weather_waves();
    EXPECT_FLOAT_EQ(w[0], c[1]) << c[0];
    EXPECT_FLOAT_EQ(w[1], c[2]) << c[0];
    EXPECT_EQ(w[2], 0.02f);
    EXPECT_EQ(w[3], 0.037f);
    EXPECT_EQ(w[4], 1.0f);
    EXPECT_EQ(w[5], 0.3f);
  }
  // A snowy key switches the snow textures on, another kind off.
  Keys({Key(WEATHER_SNOWY, 0)});
  Gs().apply_weather_key();
  EXPECT_TRUE(grid.get_snow_textures());
  Keys({Key(WEATHER_RAINY, 0)});
  Gs().apply_weather_key();
  EXPECT_FALSE(grid.get_snow_textures());
}

// Day runs from the middle of the first pair of times to the middle of the second, with 150
// included and 750 not. At night the sight of 100 is multiplied by 0.6, which gives 60.
TEST_F(Weather, TheDayFlagSwitchRecomputesSight) {
  PlayerTable& players = thePlayerTable();
  players.Create();
  for (int p = 0; p < players.count; ++p) players.records[p].Reset();
  UnitTemplate t;
  t.sight[0] = 100;
  t.night_sight = 0.6f;
  Entity own, neutral;
  own.tmpl = neutral.tmpl = &t;
  neutral.props.owner = kNeutralPlayer;
  players.records[0].first_entity = &own;
  players.records[kNeutralPlayer].first_entity = &neutral;

  MapEnvironment& env = theMapEnvironment();
  env.times[0] = 100, env.times[1] = 200, env.times[2] = 700, env.times[3] = 800;  // day 150 .. 750
  const struct {
    float tod;
    bool day;
    int sight;
    // Refers to the neutral entity's seen_mask alone. It is written in the frame that turns to
    // day, at 150, but not at 750, although the player's own entity drops to 60 there.
    bool recomputed;
  } cases[] = {{100, false, 60, false}, {150, true, 100, true}, {749, true, 100, false},
               {750, false, 60, false}, {10, false, 60, false}};
  for (const auto& c : cases) {
    env.time_of_day = c.tod;
    // Zeroed before each frame, so any other value afterwards was written by that frame.
    neutral.props.seen_mask = 0;
    Gs().weather_frame();
    EXPECT_EQ(Gs().IsDay(), c.day) << c.tod;
    EXPECT_EQ(own.props.sight_range, c.sight) << c.tod;
    EXPECT_EQ(neutral.props.seen_mask != 0, c.recomputed) << c.tod;
  }
  // Both entities live on this test's stack, so the global records must let go of them before it
  // ends.
  players.records[0].first_entity = nullptr;
  players.records[kNeutralPlayer].first_entity = nullptr;
}

// A day of weather for a person to read: the keys and forecasts each time the table moves on and
// the interpolated weather every minute.
TEST_F(Weather, AGeneratedDayIsWrittenOut) {
  const std::string path = File(
      "weather {\n"
      "  time 360;\n"
      "  change_time 120;\n"
      "  prob sunny 0.6 0.4 0 0;\n"
      "  prob cloudy 0.3 0.3 0.3 0.1;\n"
      "  prob rainy 0 0.5 0.5 0;\n"
      "  prob snowy 0 0.5 0 0.5;\n"
      "  temper sunny 20 30;\n  temper cloudy 10 20;\n  temper rainy 5 15;\n  temper snowy -10 0;\n"
      "  wind sunny 0 4 0.1 0.5;\n  wind cloudy 2 8 0.5 1.5;\n  wind rainy 4 12 0.1 0.3;\n"
      "  wind snowy 1 4 1 1.5;\n"
      "  add_weather sunny 24 2 0 0;\n"
      "  add_weather cloudy 16 5 0.5 360;\n"
      "}\n");
  ASSERT_EQ(LoadWeatherParams(path.c_str()), 0);
  ASSERT_EQ(LoadWeatherKeys(path.c_str()), 0);
  GameStateStruct& gs = Gs();
  // The file supplies only two keys; this draws the rest up to the capacity of 1500 / 360 + 1 = 5.
  theGameServer().FillWeatherRecords();  // as the mission start does
  ASSERT_EQ(gs.key_count, 5);
  gs.apply_weather_key();

  static const char* const kNames[] = {"sunny", "cloudy", "rainy", "snowy"};
  const std::string out = testsupport::TestOutputDir("weather") + "/day.txt";
  FILE* f = std::fopen(out.c_str(), "w");
  ASSERT_NE(f, nullptr);
  // No key starts at -1, so the first minute already counts as a move and prints the initial
  // table.
  float tableStart = -1;
  int moves = 0;
  // The last minute is included because a key is due exactly at 86,400 seconds. Steps of 60
  // seconds meet every start, as keys are 360 apart, so none is jumped over or found late.
  for (int minute = 0; minute <= 24 * 60; ++minute) {
    SetTime(static_cast<float>(minute) * 60.0f);
    gs.weather_frame();
    if (gs.keys[0].startTime != tableStart) {
      tableStart = gs.keys[0].startTime;
      ++moves;
      std::fprintf(f, "keys at %02d:%02d\n", minute / 60, minute % 60);
      for (int i = 0; i < gs.key_count; ++i) {
        const WeatherKey& k = gs.keys[i];
        const WeatherKey& p = gs.forecasts[i];
        std::fprintf(f, "  key %d start %7.1f %-6s %6.1f C wind %5.2f dir %5.3f | forecast %-6s %6.1f C wind %5.2f\n", i,
                     k.startTime, kNames[k.type], k.temperature, k.windStrength, k.windDirection, kNames[p.type],
                     p.temperature, p.windStrength);
      }
    }
    const WeatherRecord& w = *gs.get_current_weather();
    std::fprintf(f, "%02d:%02d %-6s %6.1f C wind %5.2f dir %5.3f precip %d>%d %.2f\n", minute / 60, minute % 60,
                 kNames[w.type], w.temperature, w.windStrength, w.windDirection, gs.precip_kind, gs.precip_next_kind,
                 gs.precip_blend);
  }
  // Closed before the file is read again, so that buffered text has been written out.
  std::fclose(f);
  // 86,400 / 360 = 240 moves and one for the initial table, 241 in all.
  EXPECT_EQ(moves, 24 * 60 * 60 / 360 + 1);  // every key of the day, from the first on
  EXPECT_EQ(log.Count(kSyncLost), 0);

  std::ifstream in(out);
  std::string first, second, minute0;
  std::getline(in, first);
  std::getline(in, second);
  EXPECT_EQ(first, "keys at 00:00");
  // Only the start of the line is compared, since the forecast after it is random.
  EXPECT_EQ(second.rfind("  key 0 start     0.0 sunny    24.0 C wind  2.00 dir 0.000", 0), 0u) << second;
  // Skips the remaining key lines, which do not begin with a time, up to the weather of the first
  // minute.
  while (std::getline(in, minute0))
    if (minute0.rfind("00:00 ", 0) == 0) break;
  // 6>4 is sunny going to cloudy. The blend is 0 because the change begins only at 360 - 120 = 240
  // seconds.
  EXPECT_EQ(minute0, "00:00 sunny    24.0 C wind  2.00 dir 0.000 precip 6>4 0.00");
}

}  // namespace
